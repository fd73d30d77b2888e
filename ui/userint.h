// The user-interface run-time that Kestrel's handlers are written against:
// panels, controls, graphs, graph cursors, dialogs and the event loop, plus the
// small formatting and I/O library (number files, string search and copy).
//
// The handlers see only this header. Qt and QCustomPlot stay behind it, in
// ui/*.cpp, so that the program's logic never includes a toolkit header.
//
// Every operation returns an int status: 0 (or a handle / count where stated)
// on success, a negative value on failure. Handlers do not examine them.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Events -----------------------------------------------------------------
// A handler acts on EVENT_COMMIT only; the others are delivered so that the
// handlers' indifference to them can be checked.
enum {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_GOT_FOCUS = 4,
    EVENT_LOST_FOCUS = 5,
    // A graph with a handler: the mouse pointer moved over its plot area or
    // left it (GetGraphPointer tells which, and where).
    EVENT_MOUSE_POINTER_MOVE = 6,
    // A graph with a handler: the range its x axis shows changed (a zoom, a
    // pan, Home, or a linked graph's), once per turn of the event loop.
    EVENT_VIEW_CHANGED = 7,
};

using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);

// ---- Control attributes ---------------------------------------------------------
enum {
    ATTR_DIMMED = 1,         // int 0/1: greyed out, takes no input
    ATTR_VISIBLE = 2,        // int 0/1
    ATTR_XNAME = 3,          // string: name of a graph's x axis
    ATTR_YNAME = 4,          // string: name of a graph's left y axis
    ATTR_NUM_CURSORS = 5,    // int 0/1: graph cursors on a graph
    ATTR_CURSOR_COLOR = 6,   // int 0xRRGGBB, for SetCursorAttribute
    ATTR_Y2NAME = 7,         // string: name of a graph's right y axis
    ATTR_GRAPH_TITLE = 8,    // string: title above a graph's plot area, "" for none
    ATTR_UNITS = 9,          // string: unit written after a numeric indicator's value
    ATTR_PLOT_WIDTH = 11,    // int, read only: a graph's plot area, in pixels across
    ATTR_MAX_VALUE = 10,     // int: the largest value a numeric control takes; a larger value shown is lowered to it
};

// ---- Graph constants --------------------------------------------------------------
enum {
    VAL_XAXIS = 0,
    VAL_LEFT_YAXIS = 1,
    VAL_RIGHT_YAXIS = 2,
};
enum {
    VAL_MANUAL = 0,     // fixed range [min, max]
    VAL_AUTOSCALE = 1,  // follows the data
};
enum {
    VAL_DOUBLE = 4,     // element type of plotted and file arrays
};
enum {
    VAL_THIN_LINE = 0,  // thin solid line through every point
    VAL_THICK_LINE = 1,
    VAL_DASH = 2,
};
enum {
    VAL_ALL_PLOTS = -1,
};
enum {
    VAL_IMMEDIATE_DRAW = 0,
    VAL_DELAYED_DRAW = 1,
    VAL_NO_DRAW = 2,
};

// 24-bit RGB, red in the high byte.
enum : int {
    VAL_BLACK = 0x000000,
    VAL_WHITE = 0xFFFFFF,
    VAL_RED = 0xFF0000,
    VAL_GREEN = 0x00FF00,
    VAL_BLUE = 0x0000FF,
    VAL_YELLOW = 0xFFFF00,
    VAL_CYAN = 0x00FFFF,
    VAL_MAGENTA = 0xFF00FF,
};

// ---- Colour maps ----------------------------------------------------------------
// One entry of an intensity plot's colour map: the colour applies at dataValue.
struct ColorMapEntry {
    union {
        char valChar;
        int valInt;
        std::int64_t valInt64;
        short valShort;
        float valFloat;
        double valDouble;
        unsigned char valUChar;
        unsigned long valULong;
        std::uint64_t valUInt64;
        unsigned short valUShort;
    } dataValue;
    int color;  // 0xRRGGBB
};

// The colouring rule of intensity plots, shared by the image, the colour bar and
// the tests. Entries 0..numColors-1 are taken in ascending order of dataValue:
//  - at or below entry 0's value: entry 0's colour;
//  - between the values of entries k and k+1: with interpolateColors, the colour
//    blended linearly (per channel, rounded) by the value's position between
//    them; without, entry k's colour;
//  - above the value of the last entry used: hiColor.
// numColors < 1 or a null map gives hiColor.
int IntensityColor(double value, const ColorMapEntry* colors, int numColors, int hiColor,
                   int interpolateColors);

// ---- Run-time, panels and the event loop -----------------------------------------
// 0 when the run-time cannot be set up (no display can be had); 1 otherwise.
int InitUserInterface(int reserved1, char** argv, int reserved2);
// parent 0 = top level. A handle > 0, or a negative value: -1 when the file
// cannot be opened (GetSetUpFailure names the folder looked in), -2 when it is
// not a valid panel file, -3 when it has no panel with that resource id.
// Kestrel's own panel (PANEL) is refused too (-4) when one of the controls the
// program uses (kPanelControls, ui/panel.h) is missing or not what it expects.
int LoadPanel(int parentPanel, const char* fileName, int panelResourceId);
// Why InitUserInterface or LoadPanel last failed, in words for the user (one
// line, no final full stop); empty when neither has failed.
const char* GetSetUpFailure(void);
int DisplayPanel(int panel);
int DiscardPanel(int panel);
// Delivers events to the handlers until QuitUserInterface; returns its value.
int RunUserInterface(void);
int QuitUserInterface(int returnCode);

// ---- Control values and attributes --------------------------------------------
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, double* value);
// Copies at most bufferSize - 1 characters and terminates.
int GetCtrlVal(int panel, int control, char* buffer, std::size_t bufferSize);
template <std::size_t N>
int GetCtrlVal(int panel, int control, char (&buffer)[N]) {
    return GetCtrlVal(panel, control, buffer, N);
}
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);

// The control that has the keyboard focus in the panel's window (the one it
// gets back when the window is active again): its id, or a negative value
// when none of the panel's controls has it.
int GetActiveCtrl(int panel);
// Gives the control the keyboard focus (when its window is active; else when
// it becomes active). UIEBadArgument for a control that takes no keyboard
// focus (dimmed, hidden, or made never to take it, as Quit).
int SetActiveCtrl(int panel, int control);

// A ring's items: ClearListCtrl takes every one away; InsertListItem puts
// one with its label and value before index (-1: at the end). Neither is an
// event of the ring's.
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const char* label, int value);

// The label of a ring item (index from 0), at most textSize - 1 characters.
int GetLabelFromIndex(int panel, int control, int index, char* text, std::size_t textSize);
template <std::size_t N>
int GetLabelFromIndex(int panel, int control, int index, char (&text)[N]) {
    return GetLabelFromIndex(panel, control, index, text, N);
}

// ---- Graphs ----------------------------------------------------------------------
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
// Point k at (initialX + k * xIncrement, yGain * values[k] + yOffset). The
// graph reads values where they lie, for as long as the plot stays: whoever
// releases or rewrites them deletes the plot first (or plots them again).
int PlotWaveform(int panel, int control, const void* values, int numPoints, int dataType,
                 double yGain, double yOffset, double initialX, double xIncrement,
                 int lineStyle, int color);
int PlotXY(int panel, int control, const void* xArray, const void* yArray, int numPoints,
           int xDataType, int yDataType, int lineStyle, int color);
// z holds ny rows of nx values; z[iy][ix] is drawn at (ix, iy).
int PlotIntensity(int panel, int control, const void* zArray, int nx, int ny, int zDataType,
                  const ColorMapEntry* colors, int hiColor, int numColors,
                  int interpolateColors, int interpolatePixels);
// As PlotIntensity, with z[iy][ix] drawn at (xOffset + ix * xGain, yOffset + iy * yGain).
int PlotScaledIntensity(int panel, int control, const void* zArray, int nx, int ny,
                        int zDataType, double yGain, double yOffset, double xGain,
                        double xOffset, const ColorMapEntry* colors, int hiColor,
                        int numColors, int interpolateColors, int interpolatePixels);

// Where the mouse pointer is over the graph's plot area, in axis units: 0, or
// a negative value when it is not over the plot area.
int GetGraphPointer(int panel, int control, double* x, double* y);

// As PlotScaledIntensity, for a large matrix laid out the other way round and
// not copied: z holds nx rows of ny values (z[ix][iy], one row per x point, as
// a time-frequency result is stored). The graph reads z each time it builds the
// image again (a new size or visible range), so the caller keeps z alive and
// unchanged until the plot is deleted. The image costs the graph's pixels,
// whatever the size of z.
// With a value scale, each value is shown as scale->shown(scale->key(value))
// before its colour is chosen (and read back so through
// the test seam), so that a change of scale redraws z without rewriting it.
// A value is shown in two steps: its key (IntensityKey, for every cell a
// pixel covers) and shown(key), which never reverses the order of two keys,
// so that a pixel takes the largest key of its cells and shows it once.
struct IntensityValueScale {
    double (*shown)(double key, const double* parameters) = nullptr;   // null: as held
    double parameters[4] = {0, 0, 0, 0};
    bool magnitude = false;    // the key of v is |v| ...
    bool raiseToFloor = false; // ... and, when it is not above 0 (or not a number), floor
    double floor = 0;
};
inline double IntensityKey(const IntensityValueScale& s, double v) {
    if (s.magnitude) v = v < 0 ? -v : v;
    if (s.raiseToFloor && !(v > 0)) v = s.floor;
    return v;
}
int PlotScaledIntensityInPlace(int panel, int control, const void* zArray, int nx, int ny,
                               int zDataType, double yGain, double yOffset, double xGain,
                               double xOffset, const ColorMapEntry* colors, int hiColor,
                               int numColors, int interpolateColors, int interpolatePixels,
                               const IntensityValueScale* scale = nullptr);

// The range an axis of a graph shows now (the user's zoom included): 0, or
// UIEBadArgument for no such graph or axis.
int GetAxisRange(int panel, int control, int axis, double* min, double* max);

int GetGraphCursor(int panel, int control, int cursor, double* x, double* y);
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int SetCursorAttribute(int panel, int control, int cursor, int attribute, int value);

// ---- Work off the event loop -----------------------------------------------------
// A job's work runs on a worker thread while the event loop goes on delivering
// events (the window repaints, moves and resizes meanwhile). Only work runs
// there: it must touch no panel, control or graph. Everything else runs on
// the event loop.
using JobWorkPtr = int (*)(void* jobData);
struct JobFunctions {
    JobWorkPtr work;                                // worker thread: the long computation
    void (*cancel)(void* jobData);                  // asks work to return soon; may be null
    void (*tick)(void* jobData);                    // a few times a second while work runs; may be null
    void (*finished)(int workResult, void* jobData); // once, after work returned, as a handler runs
};
// Starts work(jobData) and returns at once: 0, UIEJobRunning while another job
// runs (one at a time), UIEBadArgument without a run-time or a work function.
int RunInBackground(const JobFunctions* functions, void* jobData);
// 1 from RunInBackground until the job's finished is called, else 0: a
// finished may start the next job.
int BackgroundJobRunning(void);
// Calls the running job's cancel. With wait 1, also waits until its work has
// returned and runs its finished before returning. 0 also when no job runs.
int CancelBackgroundJob(int wait);

// ---- Dialogs ------------------------------------------------------------------
enum {
    VAL_OK_BUTTON = 1,
    VAL_SAVE_BUTTON = 2,
    VAL_SELECT_BUTTON = 3,
    VAL_LOAD_BUTTON = 4,
};
enum {
    VAL_NO_FILE_SELECTED = 0,
    VAL_EXISTING_FILE_SELECTED = 1,
    VAL_NEW_FILE_SELECTED = 2,
};
// > 0 when a file was chosen (its path in pathName), 0 when cancelled, < 0 on
// failure: UIEPathTooLong when the chosen path has pathSize characters or more
// (a path is never cut). A cancelled or failed dialog leaves pathName as it
// was. fileTypeList holds filters separated by ';', each "*.txt" or
// "Name (*.a *.b)". With VAL_SAVE_BUTTON the dialog is one for saving: it asks
// before a chosen file that exists is replaced.
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char* pathName, std::size_t pathSize);
template <std::size_t N>
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char (&pathName)[N]) {
    return FileSelectPopup(defaultDirectory, defaultFileSpec, fileTypeList, title, buttonLabel,
                           restrictDirectory, restrictExtension, allowCancel, allowMakeDirectory,
                           pathName, N);
}
// ---- Settings kept between runs --------------------------------------------------
// The user's choices (the dB switch, the decibel range, the colour table, the
// window's place and size, the file dialogs' last folder) are kept in the
// user's configuration folder ($XDG_CONFIG_HOME/Kestrel/kestrel.conf) by a run
// that has restored them; a program that never calls RestorePanelSettings
// (kestrel-tf, the tests) neither reads nor writes them.
//
// Sets the panel's controls to the values kept, as SetCtrlVal does (no
// handler runs), and its window to the place and size kept; each value that
// is missing, not of its kind, or that the control or the screens cannot take
// now leaves the panel's own. From then on the settings are kept. 0, or
// UIEBadArgument for no such panel.
int RestorePanelSettings(int panel);
// Keeps the controls' values and the window's geometry as they are now; does
// nothing (0) before RestorePanelSettings. 0, UIEIOFileWrite, or
// UIEBadArgument for no such panel.
int SavePanelSettings(int panel);
// The folder of the last file chosen in a file dialog, in this run or an
// earlier one, when it is kept and still exists: 0 with its absolute path
// in folder; else UIEBadArgument (also when it has folderSize characters or more).
int GetRememberedFolder(char* folder, std::size_t folderSize);
template <std::size_t N>
int GetRememberedFolder(char (&folder)[N]) {
    return GetRememberedFolder(folder, N);
}

// ---- Files dropped on a panel ---------------------------------------------------
// Called on the event loop, after the drop has ended, with the path of a file
// dropped on the panel (the first local file when several are dropped).
using FileDropCallbackPtr = void (*)(int panel, const char* path);
// Lets the panel accept dropped files and hands each drop to callback (null:
// drops are refused again).
int InstallFileDropCallback(int panel, FileDropCallbackPtr callback);

// A modal box; returns when the user has dismissed it.
int MessagePopup(const char* title, const char* message);
// A modal question with Yes and No (No the default): 1 for Yes, 0 otherwise.
int ConfirmPopup(const char* title, const char* message);
// For programs without a user at the screen (kestrel-tf): with on 1, every
// later MessagePopup writes "title message" as one line on standard error
// and returns at once instead of showing a box.
void MessagesToStandardError(int on);

// ---- Pictures and export --------------------------------------------------------
// Saves a picture of a graph: PNG width × height pixels, or SVG or PDF of that
// size, the format chosen by the file name's extension (.png, .svg, .pdf);
// height < 1 takes 3/5 of the width. With colorBar > 0 (an intensity graph
// of the same panel) the colour bar stands at the graph's right; a title that
// is not null or empty is written above. The graph draws at the picture's own
// size; the cursor is left out. Written through a temporary file and a rename,
// so a failure leaves an existing file as it was. 0, UIEIOFileWrite, or
// UIEBadArgument (no such graph, an unknown extension, a side outside
// 100..20000 pixels for the width or 60..20000 for the height).
int SaveGraphPicture(int panel, int graph, int colorBar, const char* title, const char* fileName,
                     int width, int height);

enum {
    VAL_EXPORT_PNG = 1,
    VAL_EXPORT_SVG = 2,
    VAL_EXPORT_PDF = 3,
    VAL_EXPORT_CSV = 4,
    VAL_EXPORT_NPY = 5,
};
// A graph the export dialog offers: its control and what to call it.
struct ExportGraph {
    int control;
    const char* label;
};
// What the user chose in the export dialog.
struct ExportChoice {
    int graph = 0;        // the graph of a picture (one of those offered); 0 for numbers
    int format = 0;       // VAL_EXPORT_...: PNG, SVG, PDF for a picture, CSV, NPY for numbers
    int width = 1600;     // PNG width, pixels
    int rawValues = 0;    // numbers: 1 the result as computed, 0 as displayed
    char path[1024] = {};
};
// The export dialog: a picture of one of the graphs offered (the one whose
// context menu asked first, when one did), or, when numbersAvailable, the
// numbers of the result. The file proposed is defaultName (without an
// extension: the chosen format's is added) in defaultDirectory. Before a
// file that exists is replaced (for NPY, also its sidecar) the dialog asks.
// > 0 when the user chose (choice filled in; the path ends in the format's
// extension), 0 when cancelled.
int ExportPopup(int panel, const ExportGraph* graphs, int numGraphs, int numbersAvailable,
                const char* defaultDirectory, const char* defaultName, ExportChoice* choice);

// ---- Formatting and I/O -------------------------------------------------------
enum {
    VAL_GROUPS_TOGETHER = 0,
    VAL_DATA_MULTIPLEXED = 1,
};
enum {
    VAL_GROUPS_AS_COLUMNS = 0,
    VAL_GROUPS_AS_ROWS = 1,
};
enum {
    VAL_ASCII = 0,
};
enum {
    VAL_SEP_BY_COMMA = 0,
    VAL_SEP_BY_TAB = 1,
    VAL_SEP_BY_SPACE = 2,
};
enum {
    VAL_TRUNCATE = 0,
    VAL_APPEND = 1,
};
// FileToArray statuses (besides counts >= 0).
enum {
    UIEIOFileOpen = -1,        // the file cannot be opened
    UIEIONotANumber = -2,      // text that is not a number before the count was reached
    UIEIOFileWrite = -3,       // the file cannot be written (ArrayToFile)
    UIEBadArgument = -4,
    UIEPathTooLong = -5,       // a chosen path longer than the buffer for it (FileSelectPopup)
    UIEJobRunning = -6,        // RunInBackground while a job runs
};
// Reads numbers (separated by blanks, tabs, commas or line ends, CRLF included)
// into array, at most numElements * numGroups of them. Returns how many were
// read (fewer when the file ends first), UIEIOFileOpen, or UIEIONotANumber with
// *numbersRead (when given) holding how many came before the bad text.
int FileToArray(const char* fileName, void* array, int dataType, int numElements,
                int numGroups, int arrayDataOrder, int fileLayout, int fileType,
                int* numbersRead = nullptr);
// Writes the values, each in the shortest form that reads back exactly,
// right-aligned in a field at least fieldWidth wide, one per line when one
// group is written. The file is written to a temporary file beside the target
// and renamed over it, so a failure leaves an existing file untouched.
// 0 on success, UIEIOFileWrite on failure.
int ArrayToFile(const char* fileName, const void* array, int dataType, int numElements,
                int numGroups, int arrayDataOrder, int fileLayout, int separator,
                int fieldWidth, int fileType, int fileAction);
// Index of the first (or, startFromRight, last) match of pattern in
// buffer[startingIndex .. startingIndex + numberOfBytes) (numberOfBytes -1: to
// the end), or -1.
int FindPattern(const char* buffer, int startingIndex, int numberOfBytes, const char* pattern,
                int caseSensitive, int startFromRight);
// Copies at most maxChars characters of source from sourceIndex into target at
// targetIndex and terminates; target must have room for them and the terminator.
int CopyString(char* target, int targetIndex, const char* source, int sourceIndex, int maxChars);
