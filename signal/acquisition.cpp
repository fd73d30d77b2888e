// Taking a signal from the data-acquisition board.
//
// The samples come into buffers of their own and replace the loaded signal
// only once the board has delivered all of them, so a failed acquisition
// leaves the signal, its graphs and its analyses as they were.
#include "signal/acquisition.h"

#include <cstdint>
#include <cstdio>

#include "analysis/failure_reasons.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "signal/daq.h"
#include "signal/signal_detail.h"
#include "ui/panel.h"
#include "ui/userint.h"

int acq_signal(int panel, int control, int event, void* callbackData, int eventData1,
               int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    error = 0;
    board = 1;
    // Asked at every press, so a board plugged in while the program runs is found.
    DAQ_BoardType(board, &board_type);
    if (board_type == -1) {
        MessagePopup("Info!", "Data Acquisition board must be installed to perform this operation!");
        return 0;
    }

    BusyOn();
    int n = 0;
    double fs = 0;
    int scale = 0;
    GetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, &n);
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &fs);
    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &scale);
    GetCtrlVal(panelHandle, PANEL_CHANNEL, &channel);
    GetCtrlVal(panelHandle, PANEL_GAIN, &gain);

    std::int16_t* counts = nullptr;
    if (!ObtainBuffer(counts, n)) {
        error = 3;
    } else if (n < 1 || DAQ_Op(board, channel, gain, counts, n, fs) != 0) {
        ReleaseBuffer(counts);
        error = 1;
    }

    // Sixteen-bit counts are always finite; the check guards what every
    // analysis assumes, should a reading ever come in another form.
    double* volts = nullptr;
    char refusal[160] = "";
    if (error == 0 && !ObtainBuffer(volts, n)) {
        ReleaseBuffer(counts);
        error = 3;
    }
    if (error == 0) {
        for (int k = 0; k < n; ++k) volts[k] = 5.0 * counts[k] / 2048.0;
        const int bad = FirstNonFiniteSample(volts, n);
        if (bad >= 0) {
            std::snprintf(refusal, sizeof refusal,
                          "The acquired signal was refused: sample %d is %g.", bad, volts[bad]);
            ReleaseBuffer(volts);
            ReleaseBuffer(counts);
            error = 2;
        }
    }

    // Without memory for the new signal's buffers the signal on show stays,
    // its counts too (AdoptSignal says so).
    if (error == 0 && !AdoptSignal(volts, n)) {
        ReleaseBuffer(counts);
        error = 4;
    }
    if (error == 0) {
        ReleaseBuffer(signalAcq);
        signalAcq = counts;
        SetCtrlVal(panelHandle, PANEL_FILE_NAME, "");
        dB = scale;
        signalSampleRate = fs;
        ShowNewSignal(1);
    }

    BusyOff();
    if (error == 1) MessagePopup("Error!", "While call to function 'DAQ_Op'!");
    if (error == 2) ReportFailure(refusal, SptNonFiniteInput);
    if (error == 3) ReportFailure("While call to function 'DAQ_Op'!", SptOutOfMemory);
    return 0;
}
