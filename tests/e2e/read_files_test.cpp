// Reading the shipped audio sample in the real program, in a real X window:
// once through the file dialog, with a picture computed from it, and once by
// starting the program as `kestrel <that file>`, where the signal graph must
// show it without any click (fixture: kestrel_window.h). Screenshots go to
// <build>/artifacts/e2e-read-files/.
#include "tests/e2e/kestrel_window.h"

namespace {

using namespace e2e;

const QString kSample = QStringLiteral("birdsong_16000_8000Hz.wav");

class ReadFilesRun : public KestrelWindowTest {
protected:
    QString ArtifactFolder() const override { return QStringLiteral("e2e-read-files"); }
};

TEST_F(ReadFilesRun, TheSampleReadThroughTheDialogGivesAPicture) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    Sleep(500);
    const QImage before = Shot(QStringLiteral("dialog-start"));

    ASSERT_NO_FATAL_FAILURE(ReadFile(kSample));
    QImage read;
    EXPECT_TRUE(WaitUntil(
        [&] {
            read = Grab();
            return ErrorShown() || Changed(before, read, Rect(QStringLiteral("signalGraph"))) > 500;
        },
        15000, 300))
        << "the signal graph shows no signal after reading " << kSample.toStdString();
    Shot(QStringLiteral("dialog-read"));
    ASSERT_FALSE(ErrorShown()) << "reading the sample gives an \"Error!\" message";

    ComputeAndCheck("dialog-picture");
}

TEST_F(ReadFilesRun, StartedOnTheSampleTheSignalGraphShowsItWithoutAClick) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    Sleep(800);
    const QImage empty = Shot(QStringLiteral("start-empty"));
    StopProgram();

    ASSERT_NO_FATAL_FAILURE(StartProgram({QStringLiteral("Data/") + kSample}));
    Park();
    const QRect signal = Rect(QStringLiteral("signalGraph"));
    QImage shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shown = Grab();
            return ErrorShown() || Changed(empty, shown, signal) > 500;
        },
        15000, 300))
        << "started with " << kSample.toStdString() << ", the signal graph stays empty";
    Shot(QStringLiteral("start-with-file"));
    EXPECT_FALSE(ErrorShown()) << "starting with the sample gives an \"Error!\" message";
    EXPECT_GT(Changed(empty, shown, Rect(QStringLiteral("fileName"))), 20) << "the file name is not shown";
}

}  // namespace
