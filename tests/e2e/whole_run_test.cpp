// A whole working run of Kestrel as a user makes it: read, the five methods,
// decibels, the cursor, detrending, Acquire and Quit (fixture and how the
// controls are found: kestrel_window.h).
#include "tests/e2e/kestrel_window.h"

namespace {

using namespace e2e;

using WholeRun = KestrelWindowTest;

// One program instance is carried through the whole run, so each step starts from the state the
// step before it left, and images kept early on are the baselines of later comparisons. A fatal
// ASSERT inside a helper returns from that helper alone; ASSERT_NO_FATAL_FAILURE is what ends the
// run here, before later steps work on a panel in an unknown state.
TEST_F(WholeRun, ReadComputeCursorDetrendAcquireQuit) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    Sleep(500);
    QImage start = Shot(QStringLiteral("start"));
    ASSERT_FALSE(start.isNull());
    ExpectOnlyPanel("start-up");
    EXPECT_LT(ImageFraction(start), 0.02) << "an image before any computation";

    // The layout check: the Read button's face differs from the panel's
    // background around it (its edge stands where the layout puts it).
    {
        const QRect b = Rect(QStringLiteral("readButton"));
        ASSERT_FALSE(b.isEmpty());
        const QRect outside = b.adjusted(-3, -3, 3, 3);
        const int edge = Count(start, outside, Dark) + Count(start, b.adjusted(1, 1, -1, -1), Dark);
        EXPECT_GT(edge, 10) << "nothing drawn where the Read button should be";
    }

    // ---- Read a sample signal: Samples and Sample rate match the file name.
    const QImage beforeRead = start;
    ASSERT_NO_FATAL_FAILURE(ReadSampleChirp(QStringLiteral("read-dialog")));
    Sleep(800);
    const QImage read = Shot(QStringLiteral("read"));
    ExpectOnlyPanel("read");
    // Changed counts pixels whose red, green and blue differences add up to more than 40, so
    // slight shade differences do not pass for a signal. An empty rectangle gives 0 and fails as
    // well.
    EXPECT_GT(Changed(beforeRead, read, Rect(QStringLiteral("signalGraph"))), 500)
        << "the signal graph shows no signal after reading " << kSampleChirp.toStdString();
    EXPECT_GT(Changed(beforeRead, read, Rect(QStringLiteral("spectrumGraph"))), 200)
        << "the spectrum graph shows no power spectrum after reading";
    EXPECT_GT(Changed(beforeRead, read, Rect(QStringLiteral("fileName"))), 20)
        << "the file name is not shown";
    // Kept as the width of the title without the cursor: the cursor steps below measure against
    // it, first as a ratio and then, with the cursor off, for equality.
    const int powerTitle = SpectrumAxisTitleWidth(read);

    // ---- Each of the five methods, chosen in the ring and computed.
    const char* steps[] = {"gabor", "stft", "wigner-ville", "choi-williams", "cone-shaped"};
    // Methods count from 1, as PanelLayout's method argument does, and the names from 0: m = 3
    // goes with steps[2], "wigner-ville".
    for (int m = 1; m <= 5; ++m) {
        ChooseMethod(m);
        // Grabbed before computing, so that an image left by the previous method cannot be taken
        // for the result of this one. On the first pass nothing has been computed yet.
        const QImage chosen = Grab();
        EXPECT_LT(ImageFraction(chosen), 0.02) << steps[m - 1] << ": the image is not cleared by the method ring";
        ASSERT_NO_FATAL_FAILURE(ComputeAndCheck(steps[m - 1]));
    }

    // ---- STFT again, then decibels and back: a redraw, no computation.
    ChooseMethod(2);
    ASSERT_NO_FATAL_FAILURE(ComputeAndCheck("stft-linear"));
    const QImage linear = Grab();
    Click(At(QStringLiteral("dbSwitch")));
    Park();
    Sleep(500);
    QImage db = WaitForImage("decibel");
    Shot(QStringLiteral("stft-decibel"));
    ExpectOnlyPanel("decibel");
    EXPECT_GT(Changed(linear, db, Rect(QStringLiteral("tfGraph"))), 5000)
        << "the decibel image looks like the linear one";
    Click(At(QStringLiteral("dbSwitch")));
    Park();
    Sleep(500);
    const QImage back = WaitForImage("linear again");
    // The scale is applied as the kept values are drawn: back on the linear
    // scale, the image and its colour bar are the first ones, pixel for pixel.
    EXPECT_EQ(Changed(linear, back, Rect(QStringLiteral("tfGraph"))), 0)
        << "switching back to linear does not give the linear image again";
    // Zero still leaves Changed its tolerance: a pixel off by 13 in each channel adds up to 39 and
    // is not counted, one off by 14 in each gives 42 and fails.
    EXPECT_EQ(Changed(linear, back, Rect(QStringLiteral("colorBar"))), 0)
        << "switching back to linear does not give the linear colour bar again";
    ExpectOnlyPanel("linear again");

    // ---- The cursor: on, dragged, off.
    Click(At(QStringLiteral("cursorSwitch")));
    Park();
    QPoint cross(-1, -1);
    QImage on;
    // The lambda fills both variables from the same grab, so after the wait the position belongs
    // to the picture that the drag is later compared with. A timeout is recorded but does not end
    // the run.
    EXPECT_TRUE(WaitUntil(
        [&] {
            on = Grab();
            cross = CursorCross(on);
            return cross.x() >= 0;
        },
        10000, 300))
        << "no cursor on the image after switching the cursor on";
    Shot(QStringLiteral("cursor-on"));
    ExpectOnlyPanel("cursor on");
    const int instantTitle = SpectrumAxisTitleWidth(on);
    {
        // The title is recognised by its width, not read. Dividing by the width of "Power" makes
        // the check depend on the proportion of the two words rather than on pixel sizes. If the
        // font gave 90 and 40 pixels, the expected ratio would be 2.25 and 1.69 to 2.81 would
        // pass; a title still reading "Power" gives about 1 and fails.
        QFont font = QApplication::font();
        font.setPointSize(10);
        const QFontMetrics fm(font);
        const double expected = double(fm.horizontalAdvance(QStringLiteral("Instantaneous"))) /
                                fm.horizontalAdvance(QStringLiteral("Power"));
        // Fatal because the width is the divisor of the next step.
        ASSERT_GT(powerTitle, 0) << "no title under the spectrum graph";
        const double measured = double(instantTitle) / powerTitle;
        EXPECT_NEAR(measured, expected, 0.25 * expected)
            << "the spectrum graph's power axis is not named \"Instantaneous\" with the cursor on"
            << " (title widths " << powerTitle << " and " << instantTitle << " pixels)";
    }
    // Without a cursor found there is nothing to take hold of, so the drag is left out and the run
    // goes on with switching the cursor off.
    if (cross.x() >= 0) {
        const QRect image = Rect(QStringLiteral("tfGraph"));
        // A quarter of the image to the right and up (y grows downwards), held 40 pixels inside
        // the right and top edges. With right() at 499 and a width of 400, a cursor at x = 300
        // goes to 400, but one at 420 stops at 459 instead of 520.
        const QPoint target(std::min(cross.x() + image.width() / 4, image.right() - 40),
                            std::max(cross.y() - image.height() / 4, image.top() + 40));
        MoveMouse(cross);
        Sleep(150);
        // Press, moves and release are separate commands so that the button stays down between
        // them; Click would release it at once.
        Xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
        for (int k = 1; k <= 10; ++k) {
            // Multiplying before dividing makes the last step, k = 10, land exactly on the target;
            // for a distance of 100 the steps are 10, 20 and so on up to 100.
            MoveMouse(cross + (target - cross) * k / 10);
            Sleep(40);
        }
        Sleep(150);
        Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
        Park();
        Sleep(600);
        const QImage moved = Shot(QStringLiteral("cursor-moved"));
        ExpectOnlyPanel("cursor moved");
        const QPoint now = CursorCross(moved);
        // The horizontal and vertical errors are added: 10 and 6 pass, 10 and 7 do not.
        EXPECT_LE((now - target).manhattanLength(), 16)
            << "the cursor is at (" << now.x() << ", " << now.y() << "), not where it was dragged ("
            << target.x() << ", " << target.y() << ")";
        // Compared with the grab taken before the drag, so a read-out that merely shows some value
        // is not enough; it has to follow the cursor.
        for (const char* readout : {"cursorTime", "cursorFreq", "cursorValue"}) {
            EXPECT_GT(Changed(on, moved, Rect(QString::fromLatin1(readout))), 10)
                << "the read-out " << readout << " did not change when the cursor moved";
        }
        EXPECT_GT(Changed(on, moved, Rect(QStringLiteral("spectrumGraph"))), 100)
            << "the instantaneous spectrum did not change when the cursor moved";
        EXPECT_NEAR(double(SpectrumAxisTitleWidth(moved)), double(instantTitle), 4.0)
            << "the spectrum graph's axis title changed when the cursor moved";
    }
    Click(At(QStringLiteral("cursorSwitch")));
    Park();
    Sleep(600);
    const QImage off = Shot(QStringLiteral("cursor-off"));
    EXPECT_EQ(CursorCross(off), QPoint(-1, -1)) << "the cursor stays on the image after switching it off";
    // The same title as after reading, give or take 4 pixels, which shows that switching the
    // cursor off also restores the axis.
    EXPECT_NEAR(double(SpectrumAxisTitleWidth(off)), double(powerTitle), 4.0)
        << "the spectrum graph's axis is not named \"Power\" again after the cursor is off";
    ExpectOnlyPanel("cursor off");

    // ---- Another method: the image goes.
    ChooseMethod(3);
    const QImage cleared = Shot(QStringLiteral("method-changed"));
    EXPECT_LT(ImageFraction(cleared), 0.02) << "the image stays after a change of method";
    ExpectOnlyPanel("method changed");

    // ---- Detrending with two wavelets: the trend is drawn in red.
    QImage last = cleared;
    // The number is the item's place in the wavelet ring; the name serves the messages and the
    // screenshot's file name.
    for (const auto& [index, name] : {std::pair{3, "db4"}, std::pair{17, "coif1"}}) {
        ChooseRingItem(QStringLiteral("wavelet"), index);
        Park();
        Click(At(QStringLiteral("detrendButton")));
        Park();
        QImage detrended;
        // Polled because the trend appears some time after the click. A failed grab counts as not
        // yet drawn and is tried again.
        const bool red = WaitUntil(
            [&] {
                detrended = Grab();
                return !detrended.isNull() &&
                       Count(detrended, Rect(QStringLiteral("signalGraph")), Red) > 100;
            },
            15000, 300);
        EXPECT_TRUE(red) << "detrending with " << name << " draws no red trend";
        Shot(QStringLiteral("detrend-") + QString::fromLatin1(name));
        ExpectOnlyPanel("detrend");
        last = detrended;
    }
    // Method 3, chosen in the step before the detrending, is still set, hence the name of this
    // computation.
    ASSERT_NO_FATAL_FAILURE(ComputeAndCheck("detrended-wigner-ville"));
    EXPECT_GT(Count(Grab(), Rect(QStringLiteral("signalGraph")), Blue), 100)
        << "the detrended signal is not drawn in blue after the computation";

    // ---- Acquire without a board: one "Info!" message, dismissed with Return.
    const QImage beforeAcquire = Grab();
    Click(At(QStringLiteral("acquireButton")));
    const QString info = WaitForWindow(QStringLiteral("Info!"), 10000);
    EXPECT_FALSE(info.isEmpty()) << "Acquire without a board shows no \"Info!\" message";
    Sleep(400);
    if (!info.isEmpty()) ShotOf(info, QStringLiteral("acquire-info"));
    // The count covers the program's visible windows that have a name: a missing box gives 1, a
    // second message gives 3.
    EXPECT_EQ(VisibleWindows(pid_).size(), 2u) << "the panel and one message box are expected";
    // Return is sent when the box was seen and not otherwise, since the key would then reach some
    // other window.
    if (!info.isEmpty()) {
        Key(QStringLiteral("Return"));
        EXPECT_TRUE(WindowGone(info, 10000)) << "the \"Info!\" message stays after Return";
    }
    Park();
    Sleep(400);
    const QImage afterAcquire = Shot(QStringLiteral("after-acquire"));
    ExpectOnlyPanel("after acquire");
    // The image of the detrended computation has to survive the failed Acquire, as does the signal
    // checked next.
    EXPECT_GT(ImageFraction(afterAcquire), 0.3) << "the image is gone after Acquire without a board";
    EXPECT_LT(Changed(beforeAcquire, afterAcquire, Rect(QStringLiteral("signalGraph"))), 200)
        << "the signal changed after Acquire without a board";

    // The panel keeps the size it opened with, whatever the method shows.
    EXPECT_EQ(WindowGeometry(window_).size(), initialSize_) << "the window changed its size";

    // ---- Quit: the program ends with status 0.
    Click(At(QStringLiteral("quitButton")));
    // Fatal because the exit status and code below mean something only once the process has ended.
    ASSERT_TRUE(program_.waitForFinished(20000)) << "the program is still running 20 s after Quit";
    // Checked apart from the code, which is valid only after a normal exit.
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << "the program crashed";
    EXPECT_EQ(program_.exitCode(), 0) << "exit status after Quit";
}

}  // namespace
