// A million-sample recording in the real window: the window is moved while
// the computation runs and must be painted at its new place, Cancel leaves the
// panel as it was, Compute once more gives the image, and Quit during a
// computation ends the program with status 0.
#include "tests/e2e/kestrel_window.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace {

using namespace e2e;

const int kSamples = 1048576;
const QString kSignalFile = QStringLiteral("chirp_1048576_100kHz.txt");

class ResponsiveWindow : public KestrelWindowTest {
protected:
    QString ArtifactFolder() const override { return QStringLiteral("e2e-responsive"); }

    void SetUp() override {
        KestrelWindowTest::SetUp();
        // A Data folder of its own, for the large signal.
        const QString data = work_.path() + QStringLiteral("/Data");
        ASSERT_TRUE(QFile::remove(data));
        ASSERT_TRUE(QDir().mkpath(data));
        std::FILE* f = std::fopen((data + QLatin1Char('/') + kSignalFile).toLocal8Bit().constData(), "w");
        ASSERT_NE(f, nullptr);
        // A chirp from 2 kHz to 40 kHz at 100 kHz, with noise.
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 0.3);
        const double pi = std::acos(-1.0), fs = 100000, span = kSamples / fs;
        for (int k = 0; k < kSamples; k++) {
            const double t = k / fs;
            std::fprintf(f, "%.6f\n", std::sin(2 * pi * (2000 * t + 38000 * t * t / (2 * span))) + noise(random));
        }
        ASSERT_EQ(std::fclose(f), 0);
    }


    void ReadSignal() {
        SetField(QStringLiteral("numSamples"), QString::number(kSamples));
        SetField(QStringLiteral("sampleRate"), QStringLiteral("100000"));
        const QRect signal = Rect(QStringLiteral("signalGraph"));
        const QImage before = Grab();
        ASSERT_NO_FATAL_FAILURE(ReadFile(kSignalFile));
        // A million numbers take a moment to read and plot.
        ASSERT_TRUE(WaitUntil([&] { return Changed(before, Grab(), signal) > 500; }, 60000, 500))
            << "the signal graph shows no signal after reading";
        Shot(QStringLiteral("read"));
    }

    // Whether the Cancel button is on the screen: its word and frame, where the layout with the progress bar puts it; idle,
    // the empty status line stands there.
    bool Computing(const QImage& screen) {
        computing_ = true;
        const QRect cancel = Rect(QStringLiteral("cancelButton")).adjusted(2, 2, -2, -2);
        computing_ = false;
        return Count(screen, cancel, Dark) > 15;
    }

    // The program's peak resident set (VmHWM) or its resident set now
    // (VmRSS), in bytes.
    double ResidentBytes(const char* field = "VmHWM:") {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid_));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        const QByteArray name(field);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(name)) {
                return line.mid(name.size()).trimmed().split(' ').first().toDouble() * 1024;
            }
        }
        return -1;
    }

    // Choi-Williams with 8192 bins every 64 samples: 16 384 rows of 4 096
    // columns. Each of its 4 095 lags is smoothed along all the million
    // samples whatever the time step: seconds of work, long enough to see the
    // computation run and to cancel it.
    void ChooseLongComputation() {
        ChooseMethod(4);
        SetField(QStringLiteral("freqBins"), QStringLiteral("8192"));
        SetField(QStringLiteral("timeStep"), QStringLiteral("64"));
        Park();
        Sleep(300);
    }

    // Cancel clicked, and the computation's end waited for.
    void CancelByClick(const char* step) {
        computing_ = true;
        Click(At(QStringLiteral("cancelButton")));
        computing_ = false;
        Park();
        EXPECT_TRUE(WaitUntil([&] { return !Computing(Grab()); }, 180000, 500))
            << step << ": the computation still runs after Cancel";
    }

    // Return typed: the program must still run and compute again, which only
    // Compute having the focus can make it do.
    void ReturnComputesAgain(const char* step) {
        // Without a window manager nothing gives the keyboard back to the
        // window after the file dialog; a desktop's would.
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
        Key(QStringLiteral("Return"));
        Sleep(300);
        ASSERT_EQ(program_.state(), QProcess::Running) << step << ": Return ended Kestrel";
        ASSERT_TRUE(WaitUntil([&] { return Computing(Grab()); }, 10000, 200))
            << step << ": Return does not compute again (Compute has not the focus)";
    }

    // The window at `corner`, waited for.
    void MoveWindowTo(QPoint corner) {
        Xdo({QStringLiteral("windowmove"), window_, QString::number(corner.x()), QString::number(corner.y())});
        ASSERT_TRUE(WaitUntil([&] { return WindowGeometry(window_).topLeft() == corner; }, 5000))
            << "the window does not move";
    }
};

TEST_F(ResponsiveWindow, MovedWhileComputingCancelledComputedAgainQuitWhileComputing) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    Sleep(500);
    ASSERT_NO_FATAL_FAILURE(ReadSignal());

    ChooseLongComputation();
    const QImage idle = Shot(QStringLiteral("before-compute"));
    EXPECT_LT(ImageFraction(idle), 0.02);
    // What the window holds with its signal shown, before any result.
    const double before = ResidentBytes("VmRSS:");

    Click(At(QStringLiteral("startButton")));
    Park();
    QImage running;
    ASSERT_TRUE(WaitUntil([&] { return Computing(running = Grab()); }, 10000, 200))
        << "no Cancel button while computing";
    Shot(QStringLiteral("computing"));

    // ---- Moved while the kernel works: painted at once where it now stands.
    // The whole window stays on the 1600 x 1000 screen.
    const QPoint away(240, 80);
    ASSERT_NO_FATAL_FAILURE(MoveWindowTo(away));
    Sleep(400);
    const QImage moved = Grab();
    const QRect there = WindowGeometry(window_);
    ASSERT_EQ(there.topLeft(), away);
    moved.copy(there).save(artifacts_ + QStringLiteral("/moved-while-computing.png"));
    // The picture at the new place is the panel as it was, moved: the Read
    // button's face, the Compute button and the signal graph stand where they
    // stood, shifted by the move.
    const QImage atCorner = running.copy(QRect(QPoint(0, 0), there.size()));
    const QImage atAway = moved.copy(there);
    const QRect controls = Rect(QStringLiteral("readButton")).united(Rect(QStringLiteral("signalGraph")));
    EXPECT_LT(Changed(atCorner, atAway, controls), controls.width() * controls.height() / 20)
        << "the window is not painted at its new place while computing";
    EXPECT_LT(Count(atAway, atAway.rect(), [](QRgb c) { return qGray(c) < 8; }),
              atAway.width() * atAway.height() / 10)
        << "large black areas: the window was not repainted";
    EXPECT_TRUE(Computing(moved))
        << "the computation ended before the moved window could be checked";
    ASSERT_NO_FATAL_FAILURE(MoveWindowTo(QPoint(0, 0)));
    Sleep(300);

    // ---- Cancel once: nothing changes but the busy indication going.
    computing_ = true;
    Click(At(QStringLiteral("cancelButton")));
    computing_ = false;
    Park();
    QImage after;
    EXPECT_TRUE(WaitUntil([&] { return !Computing(after = Grab()); }, 180000, 500))
        << "the computation still runs after Cancel";
    Shot(QStringLiteral("cancelled"));
    ExpectOnlyPanel("cancelled");
    EXPECT_LT(ImageFraction(after), 0.02) << "an image after Cancel";
    // Compute takes presses again: its word is dark, not dimmed.
    EXPECT_GT(Count(after, Rect(QStringLiteral("startButton")).adjusted(4, 4, -4, -4), Dark), 20)
        << "Compute stays dimmed after Cancel";

    // ---- Compute once more: the image of the million samples.
    Click(At(QStringLiteral("startButton")));
    Park();
    WaitForImage("computed", 300000);
    Shot(QStringLiteral("computed"));
    ExpectOnlyPanel("computed");

    // ---- Memory: one result matrix beside what the display needs. The peak
    // of the whole run so far (reading, the cancelled and the finished
    // computation, drawing) stays within what the window held before its
    // first Compute, the result's own bytes, and 150 MB for the kernel's
    // scratch and the screen image: no second matrix, no copy of the values.
    const double values = 16384.0 * 4096.0;
    const double peak = ResidentBytes();
    const double bound = before + 8 * values + 150e6;
    std::printf("peak resident memory: %.0f MB; before Compute %.0f MB; result %.0f MB; "
                "over the two %.0f MB (bound %.0f MB)\n",
                peak / 1e6, before / 1e6, 8 * values / 1e6, (peak - before - 8 * values) / 1e6,
                bound / 1e6);
    EXPECT_GT(peak, 0) << "no peak memory in /proc";
    EXPECT_GT(before, 0) << "no resident memory in /proc";
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak, bound) << "more than one result's worth of memory";
#endif

    // ---- Quit while computing: the program stops its work and ends with 0.
    Click(At(QStringLiteral("startButton")));
    Park();
    EXPECT_TRUE(WaitUntil([&] { return Computing(Grab()); }, 10000, 200))
        << "no Cancel button while computing again";
    computing_ = true;
    Click(At(QStringLiteral("quitButton")));
    computing_ = false;
    ASSERT_TRUE(program_.waitForFinished(180000)) << "the program is still running after Quit";
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << "the program crashed";
    EXPECT_EQ(program_.exitCode(), 0) << "exit status after Quit during a computation";
}

// Return after Cancel computes again instead of ending Kestrel, and so does
// Return after a computation that finished: the focus is back on Compute
// each time. Ctrl+Q ends the run.
TEST_F(ResponsiveWindow, ReturnAfterCancelOrComputeComputesAgain) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    Sleep(500);
    ASSERT_NO_FATAL_FAILURE(ReadSignal());
    ChooseLongComputation();

    Click(At(QStringLiteral("startButton")));
    Park();
    ASSERT_TRUE(WaitUntil([&] { return Computing(Grab()); }, 10000, 200))
        << "no Cancel button while computing";
    CancelByClick("first Cancel");
    Shot(QStringLiteral("keys-cancelled"));
    ASSERT_NO_FATAL_FAILURE(ReturnComputesAgain("Return after Cancel"));
    Shot(QStringLiteral("keys-computing-after-return"));

    // Cancelled once more, then Return and the computation to its end.
    CancelByClick("second Cancel");
    ASSERT_NO_FATAL_FAILURE(ReturnComputesAgain("Return after the second Cancel"));
    WaitForImage("computed after Return", 300000);
    Shot(QStringLiteral("keys-computed"));
    ExpectOnlyPanel("computed after Return");
    ASSERT_NO_FATAL_FAILURE(ReturnComputesAgain("Return after Compute"));

    // Ctrl+Q ends the run, even while computing.
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
    Key(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(program_.waitForFinished(180000)) << "the program is still running after Ctrl+Q";
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit) << "the program crashed";
    EXPECT_EQ(program_.exitCode(), 0) << "exit status after Ctrl+Q";
}

}  // namespace
