// Reading a signal from a text file and saving one.
//
// A signal file is nothing but numbers: no header, no count, no rate. The
// user sets the sample count and the rate on the panel to match the file.
#include "signal/signal_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "analysis/power_spectrum.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "signal/signal_detail.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

const char* const kDataFolder = "./Data";

// The name after the last separator of file_name; either separator counts,
// so a path typed with backslashes shows its name as well.
void ShowFileName(void) {
    const int slash = FindPattern(file_name, 0, -1, "/", 0, 1);
    const int backslash = FindPattern(file_name, 0, -1, "\\", 0, 1);
    ind_str = std::max(slash, backslash);
    CopyString(FileName, 0, file_name, ind_str + 1, 99);
    SetCtrlVal(panelHandle, PANEL_FILE_NAME, FileName);
}

// Reads the first n numbers of path into samples. On refusal, the reason
// goes into message and false is returned.
bool ReadSignalFile(const char* path, double* samples, int n, char* message,
                    std::size_t messageSize) {
    int numbersRead = 0;
    const int got = FileToArray(path, samples, VAL_DOUBLE, n, 1, VAL_GROUPS_TOGETHER,
                                VAL_GROUPS_AS_COLUMNS, VAL_ASCII, &numbersRead);
    if (got == UIEIONotANumber) {
        std::snprintf(message, messageSize,
                      "The file '%s' holds text that is not a number after %d numbers; "
                      "%d numbers were asked for!",
                      path, numbersRead, n);
        return false;
    }
    if (got < 0) {
        std::snprintf(message, messageSize, "Can not open the file '%s'!", path);
        return false;
    }
    if (got < n) {
        std::snprintf(message, messageSize,
                      "The file '%s' holds %d numbers; %d numbers were asked for!", path, got,
                      n);
        return false;
    }
    return true;
}

}  // namespace

void AdoptSignal(double* samples, int n) {
    first_spectrog = 0;
    first_pspect = 1;
    is_detrend = 0;
    ReleaseBuffer(signalData);
    ReleaseBuffer(detrendsignalData);
    ReleaseBuffer(trendData);
    signalData = samples;
    ObtainBuffer(detrendsignalData, n);
    ObtainBuffer(trendData, n);
    std::copy(signalData, signalData + n, detrendsignalData);
    ReleaseBuffer(pspectr);
    ReleaseBuffer(xx);
    ObtainBuffer(pspectr, n + 1);
    ObtainBuffer(xx, n + 1);
    pspectrCapacity = n + 1;
    NrSignalSamples = n;
}

void ShowNewSignal(int saveEnabled) {
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    SetAxisScalingMode(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0,
                       static_cast<double>(NrSignalSamples) / signalSampleRate);
    DeleteGraphPlot(panelHandle, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    PlotSignalWaveform(detrendsignalData, NrSignalSamples, VAL_BLACK);
    MPowerSpectrum();
    SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Power");
    ShowSignalLoadedState(saveEnabled);
}

int Read(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    // Nothing of the loaded signal changes until a file has been chosen and
    // read in full: count, scale, path and samples stay local until then.
    int n = 0;
    int scale = 0;
    GetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, &n);
    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &scale);

    char path[sizeof file_name];
    std::memcpy(path, file_name, sizeof path);
    if (FileSelectPopup(kDataFolder, "*.txt", "*.txt", "Name of File to Read", VAL_OK_BUTTON, 0,
                        1, 1, 0, path) <= 0) {
        return 0;
    }

    char message[sizeof path + 200];
    if (n < 1) {
        std::snprintf(message, sizeof message,
                      "The number of samples must be at least 1; %d numbers were asked for!", n);
        MessagePopup("Error!", message);
        return 0;
    }
    double* samples = nullptr;
    ObtainBuffer(samples, n);
    if (!ReadSignalFile(path, samples, n, message, sizeof message)) {
        ReleaseBuffer(samples);
        MessagePopup("Error!", message);
        return 0;
    }

    dB = scale;
    AdoptSignal(samples, n);
    std::memcpy(file_name, path, sizeof file_name);
    ShowFileName();
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &signalSampleRate);
    ShowNewSignal(0);
    return 0;
}

int save(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    int written = 0;
    if (FileSelectPopup(kDataFolder, "*.txt", "*.txt", "Name of File to Save", VAL_OK_BUTTON, 0,
                        1, 1, 0, file_name) > 0 &&
        signalData != nullptr) {
        // The writer picks as many digits as each value needs to read back
        // exactly, and replaces the target only once the whole file is out.
        written = ArrayToFile(file_name, signalData, VAL_DOUBLE, NrSignalSamples, 1,
                              VAL_GROUPS_TOGETHER, VAL_GROUPS_AS_COLUMNS, VAL_SEP_BY_SPACE, 10,
                              VAL_ASCII, VAL_TRUNCATE);
    }
    ShowFileName();
    if (written != 0) {
        char message[sizeof file_name + 64];
        std::snprintf(message, sizeof message, "Can not write the file '%s'!", file_name);
        MessagePopup("Error!", message);
    }
    return 0;
}
