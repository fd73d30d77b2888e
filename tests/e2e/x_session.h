// Helpers of the end-to-end tests: an X server of their own (Xvfb), the
// program in a real X window, real mouse and keyboard events through xdotool,
// screenshots through ImageMagick's import, and the panel's control geometry.
//
// Every wait is bounded: a helper that polls gives up after its timeout and
// reports it, and every external command runs under a time limit.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QUiLoader>
#include <QWidget>

namespace e2e {

// ---- Commands and waits -----------------------------------------------------------

// Runs a short command to its end within timeoutMs. Its exit code, or -1 when
// it could not start or overran (it is then killed). Standard output in *out.
inline int Run(const QString& program, const QStringList& args, int timeoutMs = 10000,
               QString* out = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted(5000)) return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (out != nullptr) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls until `done` holds or timeoutMs passes; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int stepMs = 100) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(stepMs);
    }
}

// ---- The X server ---------------------------------------------------------------

// Uses the display in DISPLAY when there is one; otherwise starts Xvfb on a
// free display number and sets DISPLAY for the commands started afterwards.
// Xvfb runs with -noreset: by default it resets whenever its last client
// leaves, and a test's own short-lived clients (xdotool, import) come and go.
// A test of start-up against a server that does reset asks for one
// (Reset::WhenLastClientLeaves) and then always gets a server of its own.
class XServer {
public:
    enum class Reset { Never, WhenLastClientLeaves };

    ~XServer() { Stop(); }

    bool Start(QString* why, Reset reset = Reset::Never) {
        const QByteArray given = qgetenv("DISPLAY");
        if (!given.isEmpty() && reset == Reset::Never) {
            display_ = QString::fromLocal8Bit(given);
            return true;
        }
        for (int n = 71; n < 200; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) {
                continue;
            }
            const QString d = QStringLiteral(":%1").arg(n);
            xvfb_ = new QProcess;
            xvfb_->setProcessChannelMode(QProcess::MergedChannels);
            QStringList args{d, QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")};
            if (reset == Reset::Never) args << QStringLiteral("-noreset");
            xvfb_->start(QStringLiteral("Xvfb"), args);
            if (!xvfb_->waitForStarted(5000)) {
                *why = QStringLiteral("Xvfb does not start (is it installed?)");
                delete xvfb_;
                xvfb_ = nullptr;
                return false;
            }
            const bool up = WaitUntil(
                [&] {
                    if (xvfb_->waitForFinished(0)) return true;  // it died: try the next number
                    return Run(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), d}, 3000) == 0;
                },
                15000, 200);
            if (up && xvfb_->state() == QProcess::Running) {
                display_ = d;
                previousDisplay_ = given;
                qputenv("DISPLAY", d.toLocal8Bit());
                return true;
            }
            Stop();
        }
        *why = QStringLiteral("no free display number for Xvfb, or it never answered");
        return false;
    }

    // Also gives DISPLAY back its value from before Start, so that a later
    // Start in the same process never takes this dead server for one given.
    void Stop() {
        if (xvfb_ == nullptr) return;
        if (qgetenv("DISPLAY") == display_.toLocal8Bit()) {
            if (previousDisplay_.isEmpty()) {
                qunsetenv("DISPLAY");
            } else {
                qputenv("DISPLAY", previousDisplay_);
            }
        }
        if (xvfb_->state() != QProcess::NotRunning) {
            xvfb_->terminate();
            if (!xvfb_->waitForFinished(5000)) {
                xvfb_->kill();
                xvfb_->waitForFinished(2000);
            }
        }
        delete xvfb_;
        xvfb_ = nullptr;
    }

    QString Display() const { return display_; }
    bool Owned() const { return xvfb_ != nullptr; }

private:
    QProcess* xvfb_ = nullptr;
    QString display_;
    QByteArray previousDisplay_;
};

// ---- xdotool ------------------------------------------------------------------

inline int Xdo(const QStringList& args, QString* out = nullptr) {
    return Run(QStringLiteral("xdotool"), args, 10000, out);
}

inline QStringList Ids(const QString& text) {
    QStringList ids;
    for (const QString& s : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) ids << s.trimmed();
    return ids;
}

// The visible top-level windows of a process that carry a name.
inline std::map<QString, QString> VisibleWindows(qint64 pid) {
    QString out;
    std::map<QString, QString> windows;
    Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")},
        &out);
    for (const QString& id : Ids(out)) {
        QString name;
        if (Xdo({QStringLiteral("getwindowname"), id}, &name) == 0) windows[id] = name.trimmed();
    }
    return windows;
}

inline QRect WindowGeometry(const QString& id) {
    QString out;
    if (Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, &out) != 0) return {};
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList kv = line.split(QLatin1Char('='));
        if (kv.size() != 2) continue;
        const int v = kv[1].toInt();
        if (kv[0] == QLatin1String("X")) x = v;
        if (kv[0] == QLatin1String("Y")) y = v;
        if (kv[0] == QLatin1String("WIDTH")) w = v;
        if (kv[0] == QLatin1String("HEIGHT")) h = v;
    }
    return QRect(x, y, w, h);
}

inline void MoveMouse(QPoint p) {
    Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}
inline void Click(QPoint p) {
    MoveMouse(p);
    Sleep(60);
    Xdo({QStringLiteral("click"), QStringLiteral("1")});
}
inline void Key(const QString& keys) { Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), keys}); }
inline void Type(const QString& text) {
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// ---- Screenshots and pixels ------------------------------------------------------

// The whole screen, or a null image when import fails.
inline QImage Screen(const QString& scratch) {
    if (Run(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:") + scratch},
            20000) != 0) {
        return {};
    }
    QImage image(scratch);
    return image.convertToFormat(QImage::Format_RGB32);
}

// Counts the pixels of r for which `is` holds.
inline int Count(const QImage& image, const QRect& r, const std::function<bool(QRgb)>& is) {
    const QRect c = r.intersected(image.rect());
    int n = 0;
    for (int y = c.top(); y <= c.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = c.left(); x <= c.right(); ++x) n += is(line[x]) ? 1 : 0;
    }
    return n;
}

// A colour of the image's colour table: clearly not grey.
inline bool Coloured(QRgb c) {
    const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
    const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
    return hi - lo > 60;
}
inline bool White(QRgb c) { return qRed(c) > 225 && qGreen(c) > 225 && qBlue(c) > 225; }

// Pixels of the cursor's lines along a column (vertical) or a row of r: the
// cursor is two white pixels between black ones (its outline), across the
// line. An axis line with white beside it has no black on the far side.
inline int CursorLinePixels(const QImage& image, const QRect& r, bool vertical) {
    const QRect c = r.intersected(image.rect().adjusted(1, 1, -2, -2));
    auto at = [&](int x, int y, int k) {
        return vertical ? image.pixel(x + k, y) : image.pixel(x, y + k);
    };
    int n = 0;
    for (int y = c.top(); y <= c.bottom(); ++y) {
        for (int x = c.left(); x <= c.right(); ++x) {
            n += qGray(at(x, y, -1)) < 60 && White(at(x, y, 0)) && White(at(x, y, 1)) &&
                 qGray(at(x, y, 2)) < 60;
        }
    }
    return n;
}
inline bool Red(QRgb c) { return qRed(c) > 190 && qGreen(c) < 90 && qBlue(c) < 90; }
inline bool Blue(QRgb c) { return qBlue(c) > 190 && qRed(c) < 90 && qGreen(c) < 90; }
inline bool Dark(QRgb c) { return qGray(c) < 110; }

// How many pixels of r differ (by more than a little) between two images.
inline int Changed(const QImage& a, const QImage& b, const QRect& r) {
    const QRect c = r.intersected(a.rect()).intersected(b.rect());
    int n = 0;
    for (int y = c.top(); y <= c.bottom(); ++y) {
        for (int x = c.left(); x <= c.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                  std::abs(qBlue(p) - qBlue(q))) > 40;
        }
    }
    return n;
}

// ---- The panel's geometry ----------------------------------------------------------

// The program's custom widget classes live in its user-interface library,
// which these tests do not link. Stand-ins take their places with the same
// size hints, so that the panel file lays out as it does in the program: the
// switch's hint mirrors the program's switch (track as wide as its longer
// text plus 34 pixels, at least 22 high, then its label), the LED is 22 by 22,
// and the graphs' sizes come from the panel file's minimum sizes and stretches.
class StandInSwitch : public QCheckBox {
public:
    explicit StandInSwitch(QWidget* parent) : QCheckBox(parent) {}
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        const int textW = std::max(fm.horizontalAdvance(property("onText").toString()),
                                   fm.horizontalAdvance(property("offText").toString()));
        int w = textW + 34;
        const int h = std::max(fm.height() + 8, 22);
        if (!text().isEmpty()) w += 6 + fm.horizontalAdvance(text());
        return QSize(w, h);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

class StandInLed : public QWidget {
public:
    explicit StandInLed(QWidget* parent) : QWidget(parent) {}
    QSize sizeHint() const override { return QSize(22, 22); }
};

class StandInLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (className == QLatin1String("KestrelSwitch")) {
            w = new StandInSwitch(parent);
        } else if (className == QLatin1String("KestrelLed")) {
            w = new StandInLed(parent);
        } else if (className == QLatin1String("KestrelGraph") ||
                   className == QLatin1String("KestrelIntensityGraph")) {
            w = new QWidget(parent);
        } else {
            return QUiLoader::createWidget(className, parent, name);
        }
        w->setObjectName(name);
        return w;
    }
};

// Rectangles of the panel's widgets (by object name), in window coordinates,
// for a window of the given size with the method parameters of `method`
// (1..5) shown and the others hidden, as the method ring leaves them; with
// `computing`, the progress bar and Cancel button shown as while a
// computation runs.
inline std::map<QString, QRect> PanelLayout(const QString& panelFile, QSize windowSize, int method,
                                            QString* why, bool computing = false) {
    std::map<QString, QRect> rects;
    QFile file(panelFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot open ") + panelFile;
        return rects;
    }
    StandInLoader loader;
    QWidget* top = loader.load(&file, nullptr);
    if (top == nullptr) {
        *why = QStringLiteral("QUiLoader cannot load ") + panelFile + QStringLiteral(": ") +
               loader.errorString();
        return rects;
    }
    const QList<QLabel*> labels = top->findChildren<QLabel*>();
    auto show = [&](const QString& name, bool on) {
        QWidget* w = top->findChild<QWidget*>(name);
        if (w == nullptr) return;
        w->setVisible(on);
        for (QLabel* l : labels) {
            if (l->buddy() == w) l->setVisible(on);
        }
    };
    // Which parameters each method shows (the method ring's visibility rule).
    const bool gabor = method == 1, stft = method == 2, kernel = method == 4 || method == 5;
    const bool lag = method >= 3;
    show(QStringLiteral("winLength"), gabor || stft);
    show(QStringLiteral("winType"), stft);
    show(QStringLiteral("order"), gabor);
    show(QStringLiteral("variance"), gabor);
    show(QStringLiteral("freqBins"), lag);
    show(QStringLiteral("analytic"), gabor || lag);
    show(QStringLiteral("alpha"), kernel);
    show(QStringLiteral("fftSize"), stft);
    show(QStringLiteral("progress"), computing);
    show(QStringLiteral("cancelButton"), computing);
    top->resize(windowSize);
    top->show();
    if (top->layout() != nullptr) top->layout()->activate();
    QApplication::processEvents();
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !w->isVisibleTo(top)) continue;
        rects[w->objectName()] = QRect(w->mapTo(top, QPoint(0, 0)), w->size());
    }
    delete top;
    return rects;
}

}  // namespace e2e
