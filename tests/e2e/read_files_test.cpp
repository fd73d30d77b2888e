// Reading the shipped audio sample in the real program, in a real X window:
// once through the file dialog, with a picture computed from it, and once by
// starting the program as `kestrel <that file>`, where the signal graph must
// show it without any click. Screenshots go to <build>/artifacts/e2e/.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/e2e/x_session.h"

namespace {

using namespace e2e;

const QString kSample = QStringLiteral("birdsong_16000_8000Hz.wav");

class ReadFilesRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This process only lays out the panel file: no display needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "e2e_read_files_test";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) new QApplication(argc, argv);
    }

    void SetUp() override {
        artifacts_ = QStringLiteral(KESTREL_BUILD_DIR "/artifacts/e2e");
        QDir().mkpath(artifacts_);
        QString why;
        ASSERT_TRUE(x_.Start(&why)) << why.toStdString();
        ASSERT_TRUE(work_.isValid());
        const QString data = QStringLiteral(KESTREL_DATA_DIR);
        for (const char* entry : {"kestrel.uir", "KolorPal", "wavelets", "Data"}) {
            const QString name = QString::fromLatin1(entry);
            ASSERT_TRUE(QFile::link(data + QLatin1Char('/') + name, work_.path() + QLatin1Char('/') + name));
        }
    }

    void TearDown() override {
        Stop();
        x_.Stop();
    }

    void Stop() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    // Starts the program with args and waits for its window, moved to the
    // screen's corner.
    void Start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x_.Display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // libxkbcommon-x11 trips AddressSanitizer's strict string checks at
        // start-up (see whole_run_test.cpp); the program keeps every other check.
        QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        asan.replace(QStringLiteral("strict_string_checks=1"), QStringLiteral("strict_string_checks=0"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
        program_.setProcessEnvironment(env);
        program_.setWorkingDirectory(work_.path());
        program_.setStandardErrorFile(artifacts_ + QStringLiteral("/read-files.stderr.txt"));
        program_.start(QStringLiteral(KESTREL_PROGRAM), args);
        ASSERT_TRUE(program_.waitForStarted(10000));
        pid_ = program_.processId();
        window_.clear();
        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& [id, name] : VisibleWindows(pid_)) {
                    if (name.startsWith(QStringLiteral("Kestrel"))) window_ = id;
                }
                return !window_.isEmpty() || program_.waitForFinished(0);
            },
            30000, 200));
        ASSERT_FALSE(window_.isEmpty()) << "the program ended before showing its window";
        Xdo({QStringLiteral("windowmove"), window_, QStringLiteral("0"), QStringLiteral("0")});
        ASSERT_TRUE(WaitUntil([&] { return WindowGeometry(window_).topLeft() == QPoint(0, 0); }, 5000));
        geometry_ = WindowGeometry(window_);
        QString why;
        layout_ = PanelLayout(QStringLiteral(KESTREL_DATA_DIR "/kestrel.uir"), geometry_.size(), 2, &why);
        ASSERT_FALSE(layout_.empty()) << why.toStdString();
        MoveMouse(QPoint(1595, 995));
    }

    QRect Rect(const QString& name) const {
        const auto it = layout_.find(name);
        return it == layout_.end() ? QRect() : it->second.translated(geometry_.topLeft());
    }

    QImage Shot(const QString& step) {
        const QImage screen = Screen(artifacts_ + QStringLiteral("/.read-files-screen.png"));
        if (!screen.isNull()) screen.copy(geometry_).save(artifacts_ + QStringLiteral("/read-files-") + step + ".png");
        return screen;
    }

    bool ErrorShown() {
        for (const auto& [id, name] : VisibleWindows(pid_)) {
            if (name == QLatin1String("Error!")) return true;
        }
        return false;
    }

    XServer x_;
    QTemporaryDir work_;
    QProcess program_;
    qint64 pid_ = 0;
    QString window_;
    QRect geometry_;
    std::map<QString, QRect> layout_;
    QString artifacts_;
};

TEST_F(ReadFilesRun, TheSampleReadThroughTheDialogGivesAPicture) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    Sleep(500);
    const QImage before = Shot(QStringLiteral("dialog-start"));

    Click(Rect(QStringLiteral("readButton")).center());
    QString dialog;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& [id, name] : VisibleWindows(pid_)) {
                if (name == QLatin1String("Name of File to Read")) dialog = id;
            }
            return !dialog.isEmpty();
        },
        15000, 150))
        << "Read... opens no dialog";
    Sleep(500);
    Type(kSample);
    Key(QStringLiteral("Return"));
    ASSERT_TRUE(WaitUntil([&] { return VisibleWindows(pid_).count(dialog) == 0; }, 10000, 150))
        << "the file dialog stays open after Return";
    MoveMouse(QPoint(1595, 995));
    QImage read;
    EXPECT_TRUE(WaitUntil(
        [&] {
            read = Shot(QStringLiteral("dialog-read"));
            return ErrorShown() ||
                   Changed(before, read, Rect(QStringLiteral("signalGraph"))) > 500;
        },
        15000, 300))
        << "the signal graph shows no signal after reading " << kSample.toStdString();
    ASSERT_FALSE(ErrorShown()) << "reading the sample gives an \"Error!\" message";

    Click(Rect(QStringLiteral("startButton")).center());
    MoveMouse(QPoint(1595, 995));
    const QRect image = Rect(QStringLiteral("tfGraph"));
    double coloured = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            const QImage screen = Shot(QStringLiteral("dialog-picture"));
            coloured = double(Count(screen, image, Coloured)) / std::max(1, image.width() * image.height());
            return ErrorShown() || coloured > 0.3;
        },
        90000, 300))
        << "no picture of the sample (coloured fraction " << coloured << ")";
    EXPECT_FALSE(ErrorShown()) << "computing the picture gives an \"Error!\" message";
}

TEST_F(ReadFilesRun, StartedOnTheSampleTheSignalGraphShowsItWithoutAClick) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    Sleep(800);
    const QImage empty = Shot(QStringLiteral("start-empty"));
    Stop();

    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("Data/") + kSample}));
    const QRect signal = Rect(QStringLiteral("signalGraph"));
    QImage shown;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shown = Shot(QStringLiteral("start-with-file"));
            return ErrorShown() || Changed(empty, shown, signal) > 500;
        },
        15000, 300))
        << "started with " << kSample.toStdString() << ", the signal graph stays empty";
    EXPECT_FALSE(ErrorShown()) << "starting with the sample gives an \"Error!\" message";
    EXPECT_GT(Changed(empty, shown, Rect(QStringLiteral("fileName"))), 20) << "the file name is not shown";
}

}  // namespace
