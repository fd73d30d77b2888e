// The picture an analyst reads, in the real window: a wheel zoom on the image
// that the signal graph follows and a double click back, the pointer's
// read-out, another colour table and another decibel range (fixture and how
// the controls are found: kestrel_window.h).
#include "tests/e2e/kestrel_window.h"

namespace {

using namespace e2e;

class PictureRun : public KestrelWindowTest {
protected:
    QString ArtifactFolder() const override { return QStringLiteral("e2e-picture"); }

    // The window after a step, once it has drawn it, with the pointer away.
    QImage Settled(const char* step) {
        Park();
        Sleep(800);
        const QImage shot = Shot(QString::fromLatin1(step));
        ExpectOnlyPanel(step);
        return shot;
    }
    // Pixels of a control's area that differ between two screenshots, as a
    // share of the area.
    double ChangedShare(const QImage& a, const QImage& b, const QString& control) {
        const QRect r = Rect(control);
        return double(Changed(a, b, r)) / std::max(1, r.width() * r.height());
    }
};

TEST_F(PictureRun, ZoomReadOutColoursAndRange) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    ASSERT_NO_FATAL_FAILURE(ReadSampleChirp());
    ASSERT_NO_FATAL_FAILURE(ComputeAndCheck("computed"));
    Sleep(500);
    const QImage full = Shot(QStringLiteral("full-extent"));

    // ---- Three wheel notches over the image zoom in about the pointer; the
    // signal graph's time axis follows.
    MoveMouse(At(QStringLiteral("tfGraph")));
    Sleep(200);
    for (int notch = 0; notch < 3; ++notch) {
        Xdo({QStringLiteral("click"), QStringLiteral("4")});
        Sleep(150);
    }
    const QImage zoomed = Settled("zoomed");
    EXPECT_GT(ChangedShare(full, zoomed, QStringLiteral("tfGraph")), 0.05)
        << "the wheel over the image does not zoom it";
    EXPECT_GT(ChangedShare(full, zoomed, QStringLiteral("signalGraph")), 0.01)
        << "the signal graph's time axis does not follow the image's zoom";
    EXPECT_GT(ImageFraction(zoomed), 0.3) << "the zoomed image is not drawn over the plot area";

    // ---- A double click returns both graphs to the full extent.
    MoveMouse(At(QStringLiteral("tfGraph")));
    Sleep(200);
    Xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
         QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    const QImage back = Settled("double-click-back");
    EXPECT_LT(ChangedShare(full, back, QStringLiteral("tfGraph")), 0.01)
        << "a double click does not return the image to its full extent";
    EXPECT_LT(ChangedShare(full, back, QStringLiteral("signalGraph")), 0.01)
        << "a double click does not return the signal graph to its full extent";

    // ---- The pointer over the image shows time, frequency and value without a
    // click, and other values at another place.
    const QRect image = Rect(QStringLiteral("tfGraph"));
    MoveMouse(image.center());
    Sleep(600);
    const QImage hover = Shot(QStringLiteral("hover"));
    EXPECT_GT(Changed(back, hover, Rect(QStringLiteral("pointerReadout"))), 20)
        << "no read-out while the pointer is over the image";
    MoveMouse(image.center() + QPoint(image.width() / 4, -image.height() / 4));
    Sleep(600);
    const QImage hover2 = Grab();
    EXPECT_GT(Changed(hover, hover2, Rect(QStringLiteral("pointerReadout"))), 10)
        << "the read-out does not follow the pointer";
    Park();

    // ---- The decibel view, then another colour table and a narrower range:
    // each redraws the image at once.
    Click(At(QStringLiteral("dbSwitch")));
    Park();
    Sleep(300);
    WaitForImage("decibels");
    const QImage db = Settled("decibels-rainbow");
    EXPECT_GT(ChangedShare(back, db, QStringLiteral("tfGraph")), 0.05) << "the decibel view looks linear";
    ChooseRingItem(QStringLiteral("colors"), 0);
    const QImage otherColours = Settled("decibels-other-colours");
    EXPECT_GT(ChangedShare(db, otherColours, QStringLiteral("tfGraph")), 0.3)
        << "another colour table does not redraw the image";
    EXPECT_GT(ChangedShare(db, otherColours, QStringLiteral("colorBar")), 0.15)
        << "another colour table does not redraw the colour bar";
    SetField(QStringLiteral("dbRange"), QStringLiteral("30"));
    const QImage narrow = Settled("range-30-dB");
    EXPECT_GT(ChangedShare(otherColours, narrow, QStringLiteral("tfGraph")), 0.05)
        << "a narrower decibel range does not redraw the image";
}

}  // namespace
