// Private to ui/: the run-time's bookkeeping of panels and controls.
// Handlers never include this header (it names Qt types).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "ui/userint.h"

class QApplication;
class QMessageBox;

namespace kui {

// One control of a loaded panel: its widget, its kind and its handler.
struct Control {
    int id = 0;
    std::string kind;          // "graph", "intensity", "button", ...
    QPointer<QWidget> widget;  // the control's widget
    CtrlCallbackPtr callback = nullptr;
    std::string callbackName;
};

struct Panel {
    int handle = 0;
    int resourceId = 0;
    QPointer<QWidget> top;
    std::map<int, Control> controls;
};

Panel* FindPanel(int panel);
Control* FindControl(int panel, int control);
// Calls the control's handler with (panel, control, event, nullptr, 0, 0);
// returns its result, or -1 when it has none.
int Deliver(int panel, int control, int event);
// Whether the run-time would let the control raise that event now (not
// dimmed, not hidden; the graph cursor's commit only with a cursor).
bool AcceptsEvent(const Control& c, int event);
// Runs code as a handler runs: Qt events raised meanwhile (a modal box's focus
// changes) reach no other handler.
void RunAsHandler(const std::function<void()>& code);
// True while a handler runs, also when the event loop turns inside it (a
// modal dialog's own loop).
bool HandlerRunning();
// The application, or null before InitUserInterface succeeded.
QApplication* App();
// The next export dialog offers this graph first (its context menu asked).
void RequestExportOf(int graph);
// True once seam::Enable has been called: nothing blocks.
bool TestMode();
// The box MessagePopup shows, not yet shown: an icon by its title, its long
// words (paths) free to break anywhere so that its width stays bounded.
std::unique_ptr<QMessageBox> MakeMessageBox(const char* title, const char* message);

}  // namespace kui
