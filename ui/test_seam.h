// Test seam of the user-interface run-time: used only by tests.
//
// Once enabled, nothing blocks: file dialogs take their answers from a queue and
// message boxes are recorded and dismissed at once. Tests read back what the
// handlers drew and set: plots, axes, cursors, control values and states.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/userint.h"

namespace seam {

// Switches the run-time into test mode (dialogs and messages no longer block)
// and forgets recorded messages, dialog calls and queued answers.
void Enable();

// ---- File dialogs ------------------------------------------------------------
struct FileDialogCall {
    std::string defaultDirectory, defaultFileSpec, fileTypeList, title;
    int buttonLabel = 0, restrictDirectory = 0, restrictExtension = 0, allowCancel = 0,
        allowMakeDirectory = 0;
};
// The next FileSelectPopup returns result and, when result > 0, the path.
// An unqueued dialog returns 0 (cancelled) and is counted in UnexpectedDialogs.
void QueueFileDialog(int result, const std::string& path = "");
std::vector<FileDialogCall> FileDialogCalls();
int UnexpectedDialogs();

// ---- The export dialog ----------------------------------------------------------
struct ExportDialogCall {
    std::vector<int> graphs;   // the graphs offered
    bool numbersAvailable = false;
    int requestedGraph = 0;    // the graph whose context menu asked, or 0
    std::string folder, name;  // the file proposed: defaultDirectory, defaultName
};
// The next ExportPopup returns this choice; an unqueued one is cancelled and
// counted in UnexpectedExportDialogs.
void QueueExportDialog(const ExportChoice& choice);
std::vector<ExportDialogCall> ExportDialogCalls();
int UnexpectedExportDialogs();

// ---- Messages -----------------------------------------------------------------
struct Message {
    std::string title, text;
};
// Messages include the questions ConfirmPopup asked.
std::vector<Message> Messages();
void ClearMessages();
// The next ConfirmPopup answers this (1 Yes, 0 No); an unqueued one says No.
void QueueConfirmation(int answer);
// Called as each message is shown, before it is dismissed, so a test can look
// at the panel at that moment (for instance at the busy indicator).
void OnMessage(std::function<void(const Message&)> observer);

// ---- Graphs ---------------------------------------------------------------------
enum class PlotKind { Waveform, XY, Intensity, ScaledIntensity };
struct Plot {
    PlotKind kind = PlotKind::Waveform;
    // Waveform and XY: the points as drawn (x, y), after gain, offset and step.
    std::vector<double> x, y;
    // Intensity plots: z row-major, ny rows of nx values, and the geometry.
    std::vector<double> z;
    int nx = 0, ny = 0;
    double xGain = 1, xOffset = 0, yGain = 1, yOffset = 0;
    std::vector<ColorMapEntry> colors;  // the numColors entries used
    int hiColor = 0, interpolateColors = 0, interpolatePixels = 0;
    IntensityValueScale valueScale;  // z as held; Plots() gives it as shown
    int lineStyle = 0, color = 0;
};
std::vector<Plot> Plots(int panel, int graph);
struct AxisScaling {
    int mode = VAL_AUTOSCALE;
    double min = 0, max = 0;
};
AxisScaling Axis(int panel, int graph, int axis);
std::string AxisName(int panel, int graph, int axis);
std::string GraphTitle(int panel, int graph);
// Moves the mouse pointer over the graph's plot area to the axis coordinates
// (x, y), or off it (inside false), and reports the move as the run-time would.
void MovePointer(int panel, int graph, double x, double y, bool inside = true);
// Shows x from .. to on the graph's x axis as a user's zoom or pan does (the
// linked axes follow), and runs the event loop until the graph's handler has
// heard of it and, with wait, until no background job runs.
void ShowXRange(int panel, int graph, double from, double to, bool wait = true);
int CursorCount(int panel, int graph);
int CursorColor(int panel, int graph);

// ---- Controls ------------------------------------------------------------------
// The control's value: numeric controls, rings, switches, LEDs (as int or
// double); string and text indicators as text.
int IntValue(int panel, int control);
double DoubleValue(int panel, int control);
std::string TextValue(int panel, int control);
bool Dimmed(int panel, int control);
bool Visible(int panel, int control);
// Kind of the control as the panel file declares it: "graph", "intensity",
// "button", "numeric", "indicator", "string", "text", "ring", "switch", "led",
// "progress".
std::string Kind(int panel, int control);
// The ring's items as (value, label) pairs.
std::vector<std::pair<int, std::string>> RingItems(int panel, int control);
// The lower and upper bound a numeric control accepts.
std::pair<double, double> Range(int panel, int control);

// Drops a file on the panel as a user would: its drop callback, if any, is
// called with the path. 0 when a callback took it, -1 when none is installed.
int DropFile(int panel, const std::string& path);

// Runs the event loop until no background job runs (its finished included).
void WaitForJobs();
// Runs action on the event loop, after the events already queued; callable
// from any thread.
void Post(std::function<void()> action);

// Delivers an event to the control's handler as the run-time would.
int SendEvent(int panel, int control, int event);
// Renders the panel as it stands to a PNG file; true on success.
bool SavePanelImage(int panel, const std::string& path);

}  // namespace seam
