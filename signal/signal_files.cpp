// Reading a signal from a file and saving one.
//
// A text file is numbers, so the user sets the sample count and the rate on
// the panel to match it; an audio file carries both, and reading it writes
// them into the panel. The readers and the writer themselves live in
// signal/files/, shared with the command line.
#include "signal/signal_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/power_spectrum.h"
#include "analysis/visible_range.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "interaction/method.h"
#include "signal/files/signal_reader.h"
#include "signal/files/signal_writer.h"
#include "signal/signal_detail.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

const char* const kDataFolder = "./Data";
const char* const kSignalFileTypes =
    "Signals (*.txt *.csv *.dat *.wav *.flac *.ogg *.aiff);All files (*)";

// The name after the last slash of file_name: a backslash is part of a
// name, as the file was opened by it.
void ShowFileName(void) {
    ind_str = FindPattern(file_name, 0, -1, "/", 0, 1);
    CopyString(FileName, 0, file_name, ind_str + 1, 99);
    SetCtrlVal(panelHandle, PANEL_FILE_NAME, FileName);
}

// The dialogs open where the last file was read or saved, the first time
// where the last run left them, or in Data.
std::string DialogFolder(void) {
    const std::string last = file_name;
    const std::size_t slash = last.find_last_of('/');
    char remembered[sizeof file_name] = "";
    if (slash == std::string::npos && GetRememberedFolder(remembered) == 0) return remembered;
    if (slash == std::string::npos) return kDataFolder;
    return slash == 0 ? "/" : last.substr(0, slash);
}

// Shows the chosen file dialog; true when a path is in `path`. A path too
// long to hold is refused with a message rather than cut.
bool ChooseFile(const char* title, int button, char (&path)[sizeof file_name]) {
    const std::string folder = DialogFolder();
    const int chosen = FileSelectPopup(folder.c_str(), "*.txt", kSignalFileTypes, title, button, 0,
                                       1, 1, 0, path);
    if (chosen == UIEPathTooLong) {
        MessagePopup("Error!", ("The chosen path is longer than the " +
                                std::to_string(sizeof file_name - 1) +
                                " characters a path may have; choose a shorter one!")
                                   .c_str());
    }
    return chosen > 0;
}

}  // namespace

int FirstNonFiniteSample(const double* samples, int n) {
    for (int k = 0; k < n; ++k) {
        if (!std::isfinite(samples[k])) return k;
    }
    return -1;
}

bool AdoptSignal(double* samples, int n) {
    // Every new block first: without memory for one of them, the signal on
    // show stays as it is.
    double *analysed = nullptr, *trend = nullptr, *spectrum = nullptr, *frequencies = nullptr;
    if (!ObtainBuffer(analysed, n) || !ObtainBuffer(trend, n) ||
        !ObtainBuffer(spectrum, n + 1) || !ObtainBuffer(frequencies, n + 1)) {
        ReleaseBuffer(analysed);
        ReleaseBuffer(trend);
        ReleaseBuffer(spectrum);
        ReleaseBuffer(frequencies);
        ReleaseBuffer(samples);
        MessagePopup("Error!", ("There is not enough memory for a signal of " + std::to_string(n) +
                                " samples: the signal on show stays.")
                                   .c_str());
        return false;
    }
    first_spectrog = 0;
    first_pspect = 1;
    is_detrend = 0;
    // The graphs, and the image's ranges being computed, read the signal and
    // spectrum buffers where they lie: they go first.
    ForgetView();
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    DeleteGraphPlot(panelHandle, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    ReleaseBuffer(signalData);
    ReleaseBuffer(detrendsignalData);
    ReleaseBuffer(trendData);
    signalData = samples;
    detrendsignalData = analysed;
    trendData = trend;
    std::copy(signalData, signalData + n, detrendsignalData);
    ReleaseBuffer(pspectr);
    ReleaseBuffer(xx);
    pspectr = spectrum;
    xx = frequencies;
    pspectrCapacity = n + 1;
    NrSignalSamples = n;
    return true;
}

void ShowNewSignal(int saveEnabled) {
    SuitStftToRate(signalSampleRate);
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    SetAxisScalingMode(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0.0,
                       static_cast<double>(NrSignalSamples) / signalSampleRate);
    ShowAnalysedSignal(VAL_BLACK, VAL_IMMEDIATE_DRAW);
    MPowerSpectrum();
    ShowSignalLoadedState(saveEnabled);
}

int ReadSignalFromPath(const char* path) {
    if (std::strlen(path) >= sizeof file_name) {
        MessagePopup("Error!", ("The path '" + std::string(path, 60) + "...' is longer than the " +
                                std::to_string(sizeof file_name - 1) +
                                " characters a path may have!")
                                   .c_str());
        return -1;
    }
    // Nothing of the loaded signal changes until the file has been read in
    // full: count, scale, rate, path and samples stay local until then.
    int n = 0;
    int scale = 0;
    int wantedChannel = 0;
    GetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, &n);
    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &scale);
    GetCtrlVal(panelHandle, PANEL_CHANNEL, &wantedChannel);

    // Samples counts a text file's numbers; an audio file is the signal
    // whole, as far as memory holds it (and one value short of the largest
    // int, so that the spectrum's n + 1 values still count in one).
    SignalFileRequest request;
    request.count = n;
    request.maxCount = kLargestSampleCount;
    request.channel = wantedChannel;
    request.wholeAudio = true;
    request.audioMaxCount = std::min(SignalSamplesMemoryHolds(kWindowBytesPerSample),
                                     std::numeric_limits<int>::max() - 1);
    request.bytesPerSample = kWindowBytesPerSample;
    SignalFile file = ReadSignalFile(path, request);
    // An audio file of one frame is no signal, and Samples could not show it.
    const std::string refusal = file.ok ? TooShortSignal(path, file.samples.size()) : file.error;
    if (!refusal.empty()) {
        MessagePopup("Error!", refusal.c_str());
        return -1;
    }
    n = static_cast<int>(file.samples.size());
    double* samples = nullptr;
    if (!ObtainBuffer(samples, n)) {
        MessagePopup("Error!", ("There is not enough memory for a signal of " + std::to_string(n) +
                                " samples: the signal on show stays.")
                                   .c_str());
        return -1;
    }
    std::copy(file.samples.begin(), file.samples.end(), samples);
    // Given back before the other buffers are made: what the window holds
    // per sample (kWindowBytesPerSample) counts one copy of the samples.
    std::vector<double>().swap(file.samples);
    if (!AdoptSignal(samples, n)) return -1;
    dB = scale;
    std::strcpy(file_name, path);
    ShowFileName();
    if (file.sampleRate > 0) {
        // An audio file knows its rate and length: the panel shows them, the
        // length where Samples can (a longer file is read whole all the same).
        int most = 0;
        GetCtrlAttribute(panelHandle, PANEL_NUM_SAMPLES, ATTR_MAX_VALUE, &most);
        SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, file.sampleRate);
        if (n <= most) {
            SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, n);
        } else {
            file.notes.insert(file.notes.begin(),
                              "the whole file, " + std::to_string(n) + " samples");
        }
    }
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &signalSampleRate);
    ShowNewSignal(0);
    SetCtrlVal(panelHandle, PANEL_STATUS, JoinNotes(file.notes).c_str());
    return 0;
}

int Read(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    char path[sizeof file_name];
    std::memcpy(path, file_name, sizeof path);
    if (ChooseFile("Name of File to Read", VAL_OK_BUTTON, path)) ReadSignalFromPath(path);
    return 0;
}

int save(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    std::string error;
    if (ChooseFile("Name of File to Save", VAL_SAVE_BUTTON, file_name) && signalData != nullptr) {
        // A name ending in .wav gives a WAV file at the loaded signal's rate;
        // any other a text file whose numbers read back exactly.
        WriteSignalFile(file_name, signalData, NrSignalSamples, signalSampleRate, &error);
    }
    ShowFileName();
    if (!error.empty()) MessagePopup("Error!", error.c_str());
    return 0;
}

void SignalFileDropped(int panel, const char* path) {
    int dimmed = 0;
    GetCtrlAttribute(panel, PANEL_READ, ATTR_DIMMED, &dimmed);
    if (!dimmed) ReadSignalFromPath(path);
}
