// The graph cursor on the image: its time, frequency and value, and the row
// of the representation at its time as the instantaneous spectrum.
#include "interaction/cursor.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "analysis/power_spectrum.h"
#include "analysis/time_frequency.h"
#include "analysis/visible_range.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// The quotient truncated toward zero; positions far off the image (or not a
// number) give an index outside every row rather than an overflow.
int TruncatedIndex(double quotient) {
    if (!(quotient > INT_MIN && quotient < INT_MAX)) return quotient > 0 ? INT_MAX : INT_MIN;
    return static_cast<int>(quotient);
}

// Only a completed computation may be read, and only into spectrum buffers
// that hold a whole row.
bool ResultReadable(void) {
    return TimeFrequencyResultReady() && pspectr != nullptr && xx != nullptr &&
           pspectrCapacity >= columns + 1;
}

// The value's units; a value in decibels of a magnitude says that the value
// itself (as the kernel left it) was below zero, so the read-out always tells
// the sign.
const char* ValueUnits(double value) {
    if (dB != 1) return "";
    return value < 0 ? "dB, below 0" : "dB";
}

// The row at the cursor's time, at the time step the user set: read from the
// result when it holds every row, else computed for the cursor.
std::vector<double> cursorRow;

void ReadOut(void) {
    GetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, &c1x, &c1y);
    c1xi = TruncatedIndex(c1x / dx);
    c1yi = TruncatedIndex(c1y / dy);
    SetCtrlVal(panelHandle, PANEL_CURSOR_TIME, c1x);
    SetCtrlVal(panelHandle, PANEL_CURSOR_FREQ, c1y);

    // A frequency off the image reads the nearest column.
    if (c1yi < 0) c1yi = 0;
    if (c1yi > columns - 1) c1yi = columns - 1;
    // A time off the image copies nothing: the previous spectrum stays.
    cursorRow.resize(static_cast<std::size_t>(columns));
    double below = 0;
    if (FinestRowAt(c1x, cursorRow.data())) {
        const TfDisplayScale scale = ShownDisplayScale();
        for (int j = 0; j < columns; j++) pspectr[j] = TfShownValue(scale, cursorRow[j]);
        below = cursorRow[c1yi];
    }
    c1z = pspectr[c1yi];
    SetCtrlVal(panelHandle, PANEL_CURSOR_VALUE, c1z);
    SetCtrlAttribute(panelHandle, PANEL_CURSOR_VALUE, ATTR_UNITS, ValueUnits(below));

    xx[0] = 0;
    for (int k = 0; k < columns; k++) xx[k + 1] = xx[k] + dy;

    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    PlotXY(panelHandle, PANEL_SPECTRUM_GRAPH, pspectr, xx, columns, VAL_DOUBLE, VAL_DOUBLE,
           VAL_THIN_LINE, VAL_BLACK);
    SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Instantaneous");
}

}  // namespace

int cursor(int panel, int control, int event, void* callbackData, int eventData1,
           int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    GetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, &is_cursor);
    if (is_cursor == 0) {
        TakeCursorDown();
        if (first_pspect) MPowerSpectrum();
    } else if (is_cursor == 1) {
        if (!ResultReadable()) {
            // Nothing to read: the switch goes back off and out of reach.
            TakeCursorDown();
            SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 1);
            return 0;
        }
        SetCtrlAttribute(panelHandle, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
        // White over a black outline stands out on every colour map.
        SetCursorAttribute(panelHandle, PANEL_TF_GRAPH, 1, ATTR_CURSOR_COLOR, VAL_WHITE);
        // A quarter into the image; an image of one row (or one column) has no
        // extent to go into, and the cursor then stands on that row.
        SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, std::min(dx * rows / 4, dx * (rows - 1)),
                       std::min(dy * columns / 4, dy * (columns - 1)));
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_TIME, ATTR_DIMMED, 0);
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_FREQ, ATTR_DIMMED, 0);
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_VALUE, ATTR_DIMMED, 0);
        ReadOut();
    }
    return 0;
}

// The pointer's read-out: time, frequency and value of the cell under the
// pointer (the cursor's truncation rule), or nothing off the image.
static void ShowPointerReadOut(void) {
    double x = 0, y = 0;
    char text[160] = "";
    double held = 0;
    if (TimeFrequencyImageShown() && GetGraphPointer(panelHandle, PANEL_TF_GRAPH, &x, &y) == 0) {
        const int j = TruncatedIndex(y / dy);
        if (DrawnValueAt(x, j, &held)) {
            const double value = TfShownValue(ShownDisplayScale(), held);
            const char* units = ValueUnits(held);
            std::snprintf(text, sizeof text, "Time %.5g s   Frequency %.5g Hz   Value %.5g%s%s",
                          x, y, value, units[0] != '\0' ? " " : "", units);
        }
    }
    SetCtrlVal(panelHandle, PANEL_POINTER_READOUT, text);
}

int spectrog(int panel, int control, int event, void* callbackData, int eventData1,
             int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_MOUSE_POINTER_MOVE) {
        ShowPointerReadOut();
    } else if (event == EVENT_VIEW_CHANGED) {
        VisibleRangeChanged();
    } else if (event == EVENT_COMMIT && ResultReadable()) {
        ReadOut();
    }
    return 0;
}
