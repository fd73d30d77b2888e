// The run-time: application set-up, panels loaded from the panel file with
// QUiLoader, the event loop and the delivery of events to the handlers.

#include <cstdlib>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QtUiTools/QUiLoader>

#include "ui/callbacks.h"
#include "ui/display_detection.h"
#include "ui/panel.h"
#include "ui/runtime.h"
#include "ui/widgets.h"

namespace kui {

namespace {

struct State {
    QApplication* app = nullptr;
    std::map<int, std::unique_ptr<Panel>> panels;
    int nextHandle = 1;
    QEventLoop* loop = nullptr;
    int qtDispatchDepth = 0;  // > 0 while a handler runs from a Qt signal or event
    int handlerDepth = 0;     // > 0 while any handler runs
};

State& S() {
    static State state;
    return state;
}

// Why the last set-up step failed, for the program to tell the user.
std::string& Failure() {
    static std::string reason;
    return reason;
}

// ---- Loading --------------------------------------------------------------------

class PanelLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        if (className == QLatin1String("KestrelGraph")) {
            w = new KGraph(false, parent);
        } else if (className == QLatin1String("KestrelIntensityGraph")) {
            w = new KGraph(true, parent);
        } else if (className == QLatin1String("KestrelSwitch")) {
            w = new KSwitch(parent);
        } else if (className == QLatin1String("KestrelLed")) {
            w = new KLed(parent);
        } else {
            w = QUiLoader::createWidget(className, parent, name);
        }
        if (w == nullptr) return nullptr;
        w->setObjectName(name);
        // The class the panel file names, for the check of the program's controls.
        w->setProperty("panelFileClass", className);
        return w;
    }
};

std::string KindOf(QWidget* w) {
    const QVariant declared = w->property("controlKind");
    if (declared.isValid() && !declared.toString().isEmpty()) return declared.toString().toStdString();
    if (auto* g = qobject_cast<KGraph*>(w)) return g->IsIntensity() ? "intensity" : "graph";
    if (qobject_cast<QPushButton*>(w)) return "button";
    if (qobject_cast<KSwitch*>(w)) return "switch";
    if (qobject_cast<KLed*>(w)) return "led";
    if (qobject_cast<QProgressBar*>(w)) return "progress";
    if (qobject_cast<QComboBox*>(w)) return "ring";
    if (qobject_cast<QSpinBox*>(w) || qobject_cast<QDoubleSpinBox*>(w)) return "numeric";
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->isReadOnly() ? "indicator" : "string";
    if (qobject_cast<QLabel*>(w)) return "text";
    return "unknown";
}

// Ring items carry their values as item data; the panel file lists them in the
// ring's "itemValues" property ("1,2,3"), else the value is the index.
void SetRingValues(QComboBox* ring) {
    const QStringList values = ring->property("itemValues").toString().split(
        QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < ring->count(); ++i) {
        bool ok = false;
        const int v = i < values.size() ? values[i].trimmed().toInt(&ok) : i;
        ring->setItemData(i, ok || i >= values.size() ? v : i, Qt::UserRole);
    }
}

// A ring whose panel-file entry names "itemsFolder" lists the files there that
// match "itemsPattern" (default "*.txt"), by name without the extension, in
// alphabetical order, with the values 1, 2, ...; "defaultItem" names the item
// chosen at first. Without such files the ring keeps the panel file's items.
void FillRingFromFolder(QComboBox* ring) {
    const QString folder = ring->property("itemsFolder").toString();
    if (folder.isEmpty()) return;
    QString pattern = ring->property("itemsPattern").toString();
    if (pattern.isEmpty()) pattern = QStringLiteral("*.txt");
    const QFileInfoList files =
        QDir(folder).entryInfoList({pattern}, QDir::Files | QDir::Readable, QDir::Name);
    if (files.isEmpty()) return;
    ring->clear();
    QStringList values;
    for (const QFileInfo& f : files) {
        ring->addItem(f.completeBaseName());
        values << QString::number(ring->count());
    }
    ring->setProperty("itemValues", values.join(QLatin1Char(',')));
    const int chosen = ring->findText(ring->property("defaultItem").toString());
    ring->setCurrentIndex(chosen >= 0 ? chosen : 0);
}

// Delivers an event that Qt raised (a click, a key, a drag). Handlers run one
// at a time and to completion: what Qt raises while one runs (focus moving to
// a modal dialog, for instance) is not delivered.
void QtDeliver(int panel, int control, int event) {
    if (S().handlerDepth > 0) return;
    Control* c = FindControl(panel, control);
    if (c == nullptr || !AcceptsEvent(*c, event)) return;
    ++S().qtDispatchDepth;
    Deliver(panel, control, event);
    --S().qtDispatchDepth;
}

// Mouse presses and focus changes of a control and of the widgets inside it.
class ControlFilter : public QObject {
public:
    ControlFilter(int panel, int control, QWidget* widget)
        : QObject(widget), panel_(panel), control_(control), widget_(widget) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() != Qt::LeftButton) break;
                if (me->timestamp() == lastPress_ && lastPress_ != 0) break;  // propagated copy
                lastPress_ = me->timestamp();
                if (widget_ && widget_->isEnabled()) QtDeliver(panel_, control_, EVENT_LEFT_CLICK);
                break;
            }
            case QEvent::FocusIn:
                if (watched == widget_) QtDeliver(panel_, control_, EVENT_GOT_FOCUS);
                break;
            case QEvent::FocusOut:
                if (watched == widget_) QtDeliver(panel_, control_, EVENT_LOST_FOCUS);
                break;
            default: break;
        }
        return false;
    }

private:
    int panel_, control_;
    QPointer<QWidget> widget_;
    quint64 lastPress_ = 0;
};

// The title-bar close ends the run like QuitUserInterface(0).
class CloseFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            QuitUserInterface(0);
            return true;
        }
        return false;
    }
};

void Wire(int handle, Control& c) {
    QWidget* w = c.widget;
    const int id = c.id;
    auto fire = [handle, id](int event) { QtDeliver(handle, id, event); };
    // A numeric control with a handler commits each value it settles on.
    const bool commits = c.callback != nullptr;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        // Return (and Enter) press the button that has the focus; the panel
        // file may give it keys of its own (a dimmed button ignores them). A
        // button the panel file keeps out of the keyboard focus (Quit) is
        // never pressed by Return, wherever the focus went.
        b->setAutoDefault(b->focusPolicy() != Qt::NoFocus);
        if (!b->autoDefault()) b->setDefault(false);
        const QString keys = b->property("shortcutKeys").toString();
        if (!keys.isEmpty()) b->setShortcut(QKeySequence(keys));
        QObject::connect(b, &QPushButton::clicked, b, [fire] { fire(EVENT_COMMIT); });
    } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
        FillRingFromFolder(ring);
        SetRingValues(ring);
        QObject::connect(ring, &QComboBox::currentIndexChanged, ring,
                         [fire] { fire(EVENT_VAL_CHANGED); });
        QObject::connect(ring, &QComboBox::activated, ring, [fire] { fire(EVENT_COMMIT); });
    } else if (auto* s = qobject_cast<QAbstractButton*>(w)) {
        QObject::connect(s, &QAbstractButton::toggled, s, [fire] { fire(EVENT_VAL_CHANGED); });
        QObject::connect(s, &QAbstractButton::clicked, s, [fire] { fire(EVENT_COMMIT); });
    } else if (auto* sb = qobject_cast<QSpinBox*>(w)) {
        QObject::connect(sb, &QSpinBox::valueChanged, sb, [fire, commits] {
            fire(EVENT_VAL_CHANGED);
            if (commits) fire(EVENT_COMMIT);
        });
    } else if (auto* db = qobject_cast<QDoubleSpinBox*>(w)) {
        QObject::connect(db, &QDoubleSpinBox::valueChanged, db, [fire, commits] {
            fire(EVENT_VAL_CHANGED);
            if (commits) fire(EVENT_COMMIT);
        });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QObject::connect(e, &QLineEdit::textEdited, e, [fire] { fire(EVENT_VAL_CHANGED); });
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        MakeEliding(l);
    } else if (auto* g = qobject_cast<KGraph*>(w)) {
        g->onCursorEvent = fire;
        g->onPointerEvent = fire;
        g->onViewEvent = fire;
        // The panel file names the control that exports a graph, and which
        // graph the export shows first (a colour bar stands for its image).
        bool ok = false;
        const int exporter = w->property("exportControl").toInt(&ok);
        if (ok && exporter > 0) {
            bool named = false;
            int shown = w->property("exportGraph").toInt(&named);
            if (!named || shown <= 0) shown = id;
            g->onExportRequest = [handle, exporter, shown] {
                RequestExportOf(shown);
                QtDeliver(handle, exporter, EVENT_COMMIT);
            };
        }
    }
    auto* filter = new ControlFilter(handle, id, w);
    w->installEventFilter(filter);
    for (QWidget* child : w->findChildren<QWidget*>()) child->installEventFilter(filter);
}

QWidget* FindPanelWidget(QWidget* top, int resourceId) {
    auto matches = [resourceId](QWidget* w) {
        bool ok = false;
        const int id = w->property("panelResourceId").toInt(&ok);
        return ok && id == resourceId;
    };
    if (matches(top)) return top;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (matches(w)) return w;
    }
    return nullptr;
}

}  // namespace

QApplication* App() { return S().app; }

Panel* FindPanel(int panel) {
    auto it = S().panels.find(panel);
    if (it == S().panels.end() || !it->second->top) return nullptr;
    return it->second.get();
}

Control* FindControl(int panel, int control) {
    Panel* p = FindPanel(panel);
    if (p == nullptr) return nullptr;
    auto it = p->controls.find(control);
    if (it == p->controls.end() || !it->second.widget) return nullptr;
    return &it->second;
}

bool AcceptsEvent(const Control& c, int event) {
    QWidget* w = c.widget;
    if (w == nullptr || !w->isEnabled() || !w->isVisibleTo(w->window())) return false;
    if (event == EVENT_COMMIT) {
        if (auto* g = qobject_cast<KGraph*>(w)) return g->NumCursors() > 0;
    }
    return true;
}

void RunAsHandler(const std::function<void()>& code) {
    ++S().handlerDepth;
    ++S().qtDispatchDepth;
    code();
    --S().qtDispatchDepth;
    --S().handlerDepth;
}

bool HandlerRunning() { return S().handlerDepth > 0; }

int Deliver(int panel, int control, int event) {
    Control* c = FindControl(panel, control);
    if (c == nullptr || c->callback == nullptr) return -1;
    CtrlCallbackPtr callback = c->callback;
    ++S().handlerDepth;
    const int rc = callback(panel, control, event, nullptr, 0, 0);
    --S().handlerDepth;
    return rc;
}

}  // namespace kui

using namespace kui;

int InitUserInterface(int, char** argv, int) {
    if (S().app != nullptr) return 1;
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        S().app = existing;
        return 1;
    }
    if (QCoreApplication::instance() != nullptr) {
        Failure() = "a non-graphical application already runs in this process";
        return 0;
    }
    if (!DisplayAvailable(&Failure())) return 0;
    static char defaultName[] = "kestrel";
    static char* defaultArgv[] = {defaultName, nullptr};
    static int argc = 0;
    static char** args = nullptr;
    args = (argv != nullptr && argv[0] != nullptr) ? argv : defaultArgv;
    argc = 0;
    while (args[argc] != nullptr) ++argc;
    S().app = new QApplication(argc, args);
    // Qt now holds its own connection to the display.
    ReleaseHeldDisplay();
    S().app->setQuitOnLastWindowClosed(false);
    return 1;
}

namespace {

// The controls of Kestrel's own panel that are missing or not what the program
// expects, one clause each; empty when all are as expected.
std::string ControlsNotAsExpected(const Panel& panel) {
    std::string problems;
    auto add = [&problems](const std::string& what) {
        problems += (problems.empty() ? "" : "; ") + what;
    };
    for (const PanelControl& expected : kPanelControls) {
        const std::string name = expected.name;
        auto it = panel.controls.find(expected.id);
        if (it == panel.controls.end() || !it->second.widget) {
            add(name + " (control " + std::to_string(expected.id) + ") is missing");
            continue;
        }
        const Control& c = it->second;
        const std::string fileClass = c.widget->property("panelFileClass").toString().toStdString();
        if (fileClass != expected.widgetClass) {
            add(name + " is a " + fileClass + ", not a " + expected.widgetClass);
        } else if (c.kind != expected.kind) {
            add(name + " is a " + c.kind + ", not a " + expected.kind);
        } else if (c.callbackName != (expected.handler ? expected.handler : "")) {
            add(name + " runs '" + c.callbackName + "', not '" +
                (expected.handler ? expected.handler : "") + "'");
        }
    }
    return problems;
}

int RefusePanel(int code, const std::string& why) {
    Failure() = why;
    return code;
}

}  // namespace

int LoadPanel(int parentPanel, const char* fileName, int panelResourceId) {
    if (S().app == nullptr || fileName == nullptr) {
        return RefusePanel(UIEBadArgument, "the user-interface run-time is not set up");
    }
    Panel* parent = nullptr;
    if (parentPanel != 0) {
        parent = FindPanel(parentPanel);
        if (parent == nullptr) return RefusePanel(UIEBadArgument, "no such parent panel");
    }
    QString path = QString::fromLocal8Bit(fileName);
    const std::string shown = path.toStdString();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        // Where it was looked for: a relative name means the working folder,
        // which depends on how the program was started.
        const QString folder = QFileInfo(path).absoluteDir().path();
        return RefusePanel(-1, "the panel file '" + shown + "' cannot be opened (looked in " +
                                   folder.toLocal8Bit().toStdString() + ")");
    }
    PanelLoader loader;
    QWidget* root = loader.load(&file, nullptr);
    if (root == nullptr) {
        return RefusePanel(-2, "the panel file '" + shown + "' is not a valid panel file");
    }
    QWidget* top = FindPanelWidget(root, panelResourceId);
    if (top == nullptr) {
        delete root;
        return RefusePanel(-3, "the panel file '" + shown + "' has no panel " +
                                   std::to_string(panelResourceId));
    }
    if (top != root) {
        top->setParent(nullptr);
        delete root;
    }

    auto panel = std::make_unique<Panel>();
    panel->resourceId = panelResourceId;
    panel->top = top;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        bool ok = false;
        const int id = w->property("controlId").toInt(&ok);
        if (!ok || id <= 0 || panel->controls.count(id)) continue;
        Control c;
        c.id = id;
        c.widget = w;
        c.kind = KindOf(w);
        c.callbackName = w->property("callbackFunction").toString().toStdString();
        panel->controls.emplace(id, std::move(c));
    }
    if (panelResourceId == PANEL) {
        const std::string problems = ControlsNotAsExpected(*panel);
        if (!problems.empty()) {
            delete top;
            return RefusePanel(-4, "the panel file '" + shown + "' is damaged: " + problems);
        }
    }
    // Only a panel that is kept is wired and shown.
    if (parent != nullptr) top->setParent(parent->top, Qt::Window);
    panel->handle = S().nextHandle++;
    for (auto& [id, c] : panel->controls) {
        if (!c.callbackName.empty()) c.callback = ResolveCtrlCallback(c.callbackName.c_str());
        Wire(panel->handle, c);
    }
    top->installEventFilter(new CloseFilter(top));
    const int handle = panel->handle;
    S().panels.emplace(handle, std::move(panel));
    // Initial visibility (hidden controls hide their labels too).
    for (auto& [id, c] : S().panels[handle]->controls) {
        const QVariant visible = c.widget->property("controlVisible");
        if (visible.isValid() && !visible.toBool()) SetCtrlAttribute(handle, id, ATTR_VISIBLE, 0);
    }
    return handle;
}

const char* GetSetUpFailure(void) { return Failure().c_str(); }

namespace {
// What a window manager's title bar and frame take, at most, on a usual desktop.
const int kTitleBarRoom = 40;
}  // namespace

int DisplayPanel(int panel) {
    Panel* p = FindPanel(panel);
    if (p == nullptr) return UIEBadArgument;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        // A panel larger than the screen (a 1366 x 768 laptop) starts at the
        // size the screen leaves it, room kept for a title bar; the panel's
        // controls scroll where they do not fit.
        if (const QScreen* screen = p->top->screen()) {
            const QSize room = screen->availableSize() - QSize(0, kTitleBarRoom);
            if (!room.isEmpty() && (p->top->width() > room.width() || p->top->height() > room.height())) {
                p->top->resize(p->top->size().boundedTo(room));
            }
        }
    }
    p->top->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        p->top->raise();
        p->top->activateWindow();
    }
    return 0;
}

int DiscardPanel(int panel) {
    auto it = S().panels.find(panel);
    if (it == S().panels.end()) return UIEBadArgument;
    QPointer<QWidget> top = it->second->top;
    S().panels.erase(it);
    if (top) {
        top->hide();
        if (S().qtDispatchDepth > 0) {
            top->deleteLater();  // a Qt signal of one of its widgets is on the stack
        } else {
            delete top.data();
        }
    }
    return 0;
}

int RunUserInterface(void) {
    if (S().app == nullptr) return UIEBadArgument;
    QEventLoop loop;
    QEventLoop* outer = S().loop;
    S().loop = &loop;
    const int rc = loop.exec();
    S().loop = outer;
    // A job still running (the window closed from its title bar) stops here,
    // before the program releases what its work reads.
    CancelBackgroundJob(1);
    return rc;
}

int QuitUserInterface(int returnCode) {
    if (S().loop != nullptr) S().loop->exit(returnCode);
    return 0;
}
