// The fixture of the end-to-end tests: the real program in a real X window
// (Xvfb), driven only by mouse and keyboard events (xdotool), checked on
// screenshots.
//
// Finding the controls: Qt's child widgets are not X windows, so the test
// loads the same panel file with QUiLoader (offscreen, in this process), lays
// it out at the size of the program's window with the method parameters shown
// that the method ring shows, and reads each control's rectangle by its object
// name. The program's window is moved to the screen's corner, so a control's
// screen position is the window's origin plus that rectangle. Both processes
// use the same fonts and style; the first screenshot confirms it (the Read
// button must stand where the layout puts it) and every later step confirms it
// again by its effect (a dialog opens, an image appears).
//
// Screenshots of the main steps go to <build>/artifacts/e2e/.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <tuple>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/e2e/x_session.h"

namespace e2e {

const QString kMainTitle = QStringLiteral("Kestrel");
// The sample chirp of the guide's walk-through: 1024 samples at 1000 Hz.
const QString kSampleChirp = QStringLiteral("chirp_1024_1000Hz.txt");

class KestrelWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This process only lays out the panel file: no display needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "e2e_test";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) new QApplication(argc, argv);
    }

    void SetUp() override {
        artifacts_ = QStringLiteral(KESTREL_BUILD_DIR "/artifacts/") + ArtifactFolder();
        QDir().mkpath(artifacts_);
        // The screenshots of an earlier run go; those of this run's earlier
        // tests stay, numbered on.
        if (ShotCount().emplace(artifacts_, 0).second) {
            for (const QString& old : QDir(artifacts_).entryList({QStringLiteral("*.png")})) {
                QFile::remove(artifacts_ + QLatin1Char('/') + old);
            }
        }
        QString why;
        ASSERT_TRUE(x_.Start(&why)) << why.toStdString();
        ASSERT_TRUE(work_.isValid());
        // The program opens its run-time files relative to its working folder.
        const QString data = QStringLiteral(KESTREL_DATA_DIR);
        for (const char* entry : {"kestrel.uir", "KolorPal", "wavelets", "Data"}) {
            const QString name = QString::fromLatin1(entry);
            ASSERT_TRUE(QFile::link(data + QLatin1Char('/') + name,
                                    work_.path() + QLatin1Char('/') + name))
                << "cannot link " << entry;
        }
    }

    void TearDown() override {
        StopProgram();
        x_.Stop();
    }

    // Screenshots taken so far in this process, by folder.
    static std::map<QString, int>& ShotCount() {
        static std::map<QString, int> count;
        return count;
    }

    // The folder below <build>/artifacts/ that keeps this test's screenshots.
    virtual QString ArtifactFolder() const { return QStringLiteral("e2e"); }

    // ---- Program and window ----

    // Starts the program with args (none: an empty panel) and waits for its
    // window, moved to the screen's corner.
    void StartProgram(const QStringList& args = {}) {
        window_.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x_.Display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Settings of its own, so that no earlier run's choices (the user's
        // or another test's) change what the window starts with.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), work_.path() + QStringLiteral("/config"));
        program_.setProcessEnvironment(env);
        program_.setWorkingDirectory(work_.path());
        program_.setStandardOutputFile(artifacts_ + QStringLiteral("/kestrel.stdout.txt"));
        program_.setStandardErrorFile(artifacts_ + QStringLiteral("/kestrel.stderr.txt"));
        program_.start(QStringLiteral(KESTREL_PROGRAM), args);
        ASSERT_TRUE(program_.waitForStarted(10000)) << "the program does not start";
        pid_ = program_.processId();

        ASSERT_TRUE(WaitUntil(
            [&] {
                for (const auto& [id, name] : VisibleWindows(pid_)) {
                    if (name.startsWith(kMainTitle)) {
                        window_ = id;
                        return true;
                    }
                }
                return program_.waitForFinished(0);
            },
            30000, 200))
            << "no window titled Kestrel within 30 s";
        ASSERT_FALSE(window_.isEmpty()) << "the program ended before showing its window";
        Xdo({QStringLiteral("windowmove"), window_, QStringLiteral("0"), QStringLiteral("0")});
        ASSERT_TRUE(WaitUntil([&] { return WindowGeometry(window_).topLeft() == QPoint(0, 0); },
                              5000))
            << "the window does not move to the corner";
        geometry_ = WindowGeometry(window_);
        initialSize_ = geometry_.size();
        ASSERT_GE(geometry_.width(), 800);
        ASSERT_GE(geometry_.height(), 600);
    }

    void StopProgram() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    // The rectangle of a control on the screen, for the method now selected
    // and the window's present size (the window may change its size).
    QRect Rect(const QString& name) {
        const QRect now = WindowGeometry(window_);
        if (!now.isEmpty() && now != geometry_) {
            std::printf("note: the window is now %dx%d at (%d, %d), was %dx%d\n", now.width(),
                        now.height(), now.x(), now.y(), geometry_.width(), geometry_.height());
            geometry_ = now;
        }
        auto& layout = layouts_[{method_ + (computing_ ? 10 : 0), geometry_.width(), geometry_.height()}];
        if (layout.empty()) {
            QString why;
            layout = PanelLayout(QStringLiteral(KESTREL_DATA_DIR "/kestrel.uir"), geometry_.size(),
                                 method_, &why, computing_);
            EXPECT_FALSE(layout.empty()) << why.toStdString();
        }
        const auto it = layout.find(name);
        EXPECT_NE(it, layout.end()) << "no visible control " << name.toStdString();
        if (it == layout.end()) return {};
        return it->second.translated(geometry_.topLeft());
    }
    QPoint At(const QString& name) { return Rect(name).center(); }
    // The program's working folder, where a file named without a folder is read.
    QString WorkFolder() const { return work_.path(); }

    // Moves the pointer to the far corner of the 1600 x 1000 screen, off the
    // window, so that no tool tip covers a screenshot.
    void Park() { MoveMouse(QPoint(1595, 995)); }

    // ---- Screenshots ----

    QImage Grab() {
        const QImage screen = Screen(artifacts_ + QStringLiteral("/.screen.png"));
        EXPECT_FALSE(screen.isNull()) << "import cannot take a screenshot";
        return screen;
    }

    // A screenshot of the window, kept as an artifact of the step.
    QImage Shot(const QString& step) {
        const QImage screen = Grab();
        if (!screen.isNull()) {
            screen.copy(WindowGeometry(window_)).save(
                QStringLiteral("%1/%2-%3.png").arg(artifacts_).arg(++ShotCount()[artifacts_], 2, 10, QLatin1Char('0')).arg(step));
        }
        return screen;
    }

    // A screenshot of another window of the program (a dialog, a message).
    void ShotOf(const QString& id, const QString& step) {
        const QImage screen = Grab();
        const QRect r = WindowGeometry(id);
        if (screen.isNull() || r.isEmpty()) return;
        screen.copy(r).save(
            QStringLiteral("%1/%2-%3.png").arg(artifacts_).arg(++ShotCount()[artifacts_], 2, 10, QLatin1Char('0')).arg(step));
    }

    // ---- What the window must show ----

    // No window of the program besides its panel: no message box left over.
    // A tool tip or a ring's list may take a moment to fade: allow 2 s.
    void ExpectOnlyPanel(const char* step) {
        std::map<QString, QString> windows;
        QStringList others;
        WaitUntil(
            [&] {
                windows = VisibleWindows(pid_);
                others.clear();
                for (const auto& [id, name] : windows) {
                    if (id != window_) others << name;
                }
                return others.isEmpty();
            },
            2000, 200);
        EXPECT_TRUE(others.isEmpty()) << step << ": unexpected windows: "
                                      << others.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(windows.count(window_)) << step << ": the panel is gone";
    }

    // Whether the program shows an "Error!" message now.
    bool ErrorShown() {
        for (const auto& [id, name] : VisibleWindows(pid_)) {
            if (name == QLatin1String("Error!")) return true;
        }
        return false;
    }

    // The visible window of the program titled `title`, waited for.
    QString WaitForWindow(const QString& title, int timeoutMs) {
        QString found;
        WaitUntil(
            [&] {
                for (const auto& [id, name] : VisibleWindows(pid_)) {
                    if (name == title) found = id;
                }
                return !found.isEmpty();
            },
            timeoutMs, 150);
        return found;
    }

    // Read... with `file` typed into its dialog and Return (typed once more
    // when a busy machine showed the dialog before giving it the keyboard);
    // `shot` names a screenshot of the dialog before Return (empty: none).
    void ReadFile(const QString& file, const QString& shot = QString()) {
        Click(At(QStringLiteral("readButton")));
        const QString dialog = WaitForWindow(QStringLiteral("Name of File to Read"), 15000);
        ASSERT_FALSE(dialog.isEmpty()) << "Read... opens no dialog titled \"Name of File to Read\"";
        Sleep(500);
        Type(file);
        Sleep(200);
        if (!shot.isEmpty()) ShotOf(dialog, shot);
        Key(QStringLiteral("Return"));
        if (!WindowGone(dialog, 5000)) {
            Key(QStringLiteral("ctrl+a"));
            Type(file);
            Key(QStringLiteral("Return"));
        }
        ASSERT_TRUE(WindowGone(dialog, 10000)) << "the file dialog stays open after Return";
        Park();
    }

    // The sample chirp read as a user does: Samples and Sample rate set to
    // match the file, then Read... (`shot`: as for ReadFile).
    void ReadSampleChirp(const QString& shot = QString()) {
        SetField(QStringLiteral("numSamples"), QStringLiteral("1024"));
        SetField(QStringLiteral("sampleRate"), QStringLiteral("1000"));
        ASSERT_NO_FATAL_FAILURE(ReadFile(kSampleChirp, shot));
    }

    // A numeric field set as a user does: click, select all, type, Tab.
    void SetField(const QString& control, const QString& value) {
        Click(At(control));
        Key(QStringLiteral("ctrl+a"));
        Type(value);
        Key(QStringLiteral("Tab"));
    }

    bool WindowGone(const QString& id, int timeoutMs) {
        return WaitUntil([&] { return VisibleWindows(pid_).count(id) == 0; }, timeoutMs, 150);
    }

    // The image graph holds an image when most of it is coloured, and is empty
    // when hardly anything is (axes, ticks and labels are grey).
    double ImageFraction(const QImage& screen) {
        const QRect r = Rect(QStringLiteral("tfGraph"));
        return double(Count(screen, r, Coloured)) / double(std::max(1, r.width() * r.height()));
    }

    // Waits for an image in the image graph; fails on an "Error!" message.
    QImage WaitForImage(const char* step, int timeoutMs = 90000) {
        QImage screen;
        bool error = false;
        const bool shown = WaitUntil(
            [&] {
                error = ErrorShown();
                if (error) return true;
                screen = Grab();
                return !screen.isNull() && ImageFraction(screen) > 0.3;
            },
            timeoutMs, 300);
        EXPECT_FALSE(error) << step << ": the program shows an \"Error!\" message";
        EXPECT_TRUE(shown) << step << ": no image in the image graph within " << timeoutMs / 1000
                           << " s (coloured fraction "
                           << (screen.isNull() ? 0.0 : ImageFraction(screen)) << ")";
        return screen;
    }

    // Where the cursor (white over a black outline) crosses the image: the
    // column and the row with the most cursor pixels; (-1, -1) when there is
    // no cursor.
    QPoint CursorCross(const QImage& screen) {
        const QRect r = Rect(QStringLiteral("tfGraph")).intersected(screen.rect());
        int bestX = -1, bestXn = 0, bestY = -1, bestYn = 0;
        for (int x = r.left(); x <= r.right(); ++x) {
            const int n = CursorLinePixels(screen, QRect(x, r.top(), 1, r.height()), true);
            if (n > bestXn) bestXn = n, bestX = x;
        }
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const int n = CursorLinePixels(screen, QRect(r.left(), y, r.width(), 1), false);
            if (n > bestYn) bestYn = n, bestY = y;
        }
        if (bestXn < r.height() / 3 || bestYn < r.width() / 3) return QPoint(-1, -1);
        return QPoint(bestX, bestY);
    }

    // Width in pixels of the power axis's title of the spectrum graph: the
    // lowest line of dark pixels in the graph.
    int SpectrumAxisTitleWidth(const QImage& screen) {
        const QRect r = Rect(QStringLiteral("spectrumGraph")).adjusted(2, 0, -2, -1);
        int bottom = r.bottom();
        while (bottom > r.top() && Count(screen, QRect(r.left(), bottom, r.width(), 1), Dark) == 0) --bottom;
        int top = bottom;
        while (top > r.top() && Count(screen, QRect(r.left(), top - 1, r.width(), 1), Dark) > 0) --top;
        int left = r.right(), right = r.left();
        for (int y = top; y <= bottom; ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (Dark(screen.pixel(x, y))) left = std::min(left, x), right = std::max(right, x);
            }
        }
        return right >= left ? right - left + 1 : 0;
    }

    // Chooses item `index` (from 0) of a ring: a click opens its list, then
    // Home and Down keys walk to the item and Return takes it.
    void ChooseRingItem(const QString& ring, int index) {
        Click(At(ring));
        // The list is a window of its own; keys typed before it opens would
        // walk the closed ring item by item instead.
        WaitUntil([&] { return VisibleWindows(pid_).size() > 1; }, 3000, 100);
        Sleep(200);
        QString keys = QStringLiteral("Home");
        for (int i = 0; i < index; ++i) keys += QStringLiteral(" Down");
        for (const QString& k : keys.split(QLatin1Char(' '))) Key(k);
        Key(QStringLiteral("Return"));
        Sleep(300);
    }

    void ChooseMethod(int method) {
        ChooseRingItem(QStringLiteral("method"), method - 1);
        method_ = method;
        Park();
        Sleep(300);
    }

    void ComputeAndCheck(const char* step) {
        Click(At(QStringLiteral("startButton")));
        Park();
        WaitForImage(step);
        Shot(QString::fromLatin1(step));
        ExpectOnlyPanel(step);
    }

    XServer x_;
    QTemporaryDir work_;
    QProcess program_;
    qint64 pid_ = 0;
    QString window_;
    QRect geometry_;
    QSize initialSize_;
    int method_ = 2;  // the ring's initial item
    bool computing_ = false;  // the progress bar and Cancel are shown
    std::map<std::tuple<int, int, int>, std::map<QString, QRect>> layouts_;
    QString artifacts_;
};

}  // namespace e2e
