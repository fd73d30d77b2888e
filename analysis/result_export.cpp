// export_result: a picture of what the window shows, or the numbers behind
// the image, written where the user chooses.
#include "analysis/result_export.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analysis/tf_result.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/toolkit.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "signal/files/file_replacement.h"
#include "ui/file_replace.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

const char* const kMethodKeys[] = {"gabor", "stft", "wv", "cw", "cone"};
const char* const kMethodNames[] = {"Gabor spectrogram", "STFT spectrogram",
                                    "Wigner-Ville distribution", "Choi-Williams distribution",
                                    "cone-shaped distribution"};
const char* const kWindowKeys[] = {"rectangular", "hanning", "hamming", "blackman-harris",
                                   "blackman"};
const char* const kExtensionKeys[] = {"zero",         "symmetric",        "periodic",
                                      "spline",       "user-defined",     "first-derivative",
                                      "second-derivative"};

// The folder of the last export, where the next most likely belongs; before
// the first, "" for the folder of the signal file.
std::string lastExportFolder;

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

// Where Export proposes to write: the folder of the last export, the first
// time the folder of the signal file (the working folder without one).
std::string ExportFolder(void) {
    return lastExportFolder.empty() ? FolderOf(file_name) : lastExportFolder;
}

// The name Export proposes, without its extension: the signal file's stem
// and the method, "chirp_1024_1000Hz_stft"; "kestrel_stft" for an acquired
// signal.
std::string ExportName(int method) {
    std::string stem = file_name;
    const std::size_t cut = stem.find_last_of('/');
    if (cut != std::string::npos) stem.erase(0, cut + 1);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    if (stem.empty()) stem = "kestrel";
    return MethodKey(method) ? stem + "_" + MethodKey(method) : stem;
}

// failure says why and what was kept.
void ReportWriteFailure(const char* path, const std::string& failure) {
    MessagePopup("Error!", ("Could not write '" + std::string(path) + "': " + failure + ".").c_str());
}

// The detrending of the signal on show, for the sidecar.
ResultDetrending ShownDetrending(void) {
    if (is_detrend != 1) return {};
    return {detrendedWavelet, detrendedLevel, ExtensionKey(detrendedExtension)};
}

// Refuses (with a message) an export that would replace the signal file the
// result was computed from: the picture or array itself, or an NPY's sidecar.
bool ReplacesTheSignalFile(const ExportChoice& choice) {
    if (file_name[0] == '\0') return false;
    std::string clash;
    if (SameFile(choice.path, file_name)) {
        clash = "'" + std::string(choice.path) + "'";
    } else if (choice.format == VAL_EXPORT_NPY && SameFile(SidecarPath(choice.path), file_name)) {
        clash = "'" + SidecarPath(choice.path) + "', the sidecar of '" + choice.path + "',";
    }
    if (clash.empty()) return false;
    MessagePopup("Error!", (clash + " is the signal file that was read ('" + file_name +
                            "'): export to another file. The signal file is left as it was.")
                               .c_str());
    return true;
}

// 0, or a message already shown (as for ExportNumbers).
int ExportPicture(const ExportChoice& choice) {
    TakeWriteFailure();
    const int status =
        choice.graph == PANEL_TF_GRAPH
            ? SaveImagePicture(choice.path, choice.width)
            : SaveGraphPicture(panelHandle, choice.graph, 0, nullptr, choice.path, choice.width, 0);
    if (status != 0) {
        const std::string why = TakeWriteFailure();
        const std::string path = choice.path;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        ReportWriteFailure(choice.path, (why.empty() ? "the picture could not be drawn"
                                                     : name + " " + why) +
                                            "; a file that was there is left as it was");
    } else {
        lastExportFolder = FolderOf(choice.path);
    }
    return status;
}

// A numbers export: what is written where, and for the raw values the
// computation that gives them again, run off the event loop as Compute's is
// (progress bar, Cancel), so that the window goes on painting.
struct NumbersExport {
    ExportChoice choice;
    ResultGrid grid;
    ResultDescription description;
    TfRequest request;
    TfGeometry geometry;
    double* window = nullptr;  // the STFT's, for the raw values
    std::vector<double> raw;
    SptProgress progress;
    int status = 0;  // the toolkit's, of the raw values
    int written = 0;
    std::string failure;
};
NumbersExport numbersExport;

void WriteNumbers(NumbersExport& x) {
    x.written = x.choice.format == VAL_EXPORT_CSV
                    ? WriteResultCsv(x.choice.path, x.grid, &x.failure)
                    : WriteResultNpy(x.choice.path, x.grid, x.description, &x.failure);
}

// 0, or a message already shown.
int NumbersWritten(const NumbersExport& x) {
    if (x.written != 0) {
        ReportWriteFailure(x.choice.path, x.failure);
        return x.written;
    }
    lastExportFolder = FolderOf(x.choice.path);
    return 0;
}

// Off the event loop: the raw values, then the file. Touches no control.
int RawWork(void* data) {
    NumbersExport& x = *static_cast<NumbersExport*>(data);
    {
        SptProgressScope scope(&x.progress);
        x.status = TfCompute(x.request, x.geometry, detrendsignalData, x.window, x.raw.data());
    }
    if (x.status == 0 && !x.progress.stop) WriteNumbers(x);
    return x.status;
}

void RawCancel(void* data) { static_cast<NumbersExport*>(data)->progress.stop = true; }

void RawProgress(void* data) { ShowComputationProgress(static_cast<NumbersExport*>(data)->progress); }

void ReleaseRawBuffers(NumbersExport& x) {
    std::vector<double>().swap(x.raw);
    ReleaseBuffer(x.window);
}

// Back on the event loop: a cancelled export wrote nothing and says nothing.
void RawFinished(int status, void* data) {
    NumbersExport& x = *static_cast<NumbersExport*>(data);
    ComputingOff();
    BusyOff();
    if (!x.progress.stop && status != SptCancelled) {
        if (status != 0) {
            MessagePopup("Error!", "The raw values of this result could not be computed again: "
                                   "press Compute again, then export.");
        } else {
            NumbersWritten(x);
        }
    }
    ReleaseRawBuffers(x);
}

// The raw values computed again and written, off the event loop; 0 once
// started, or a message already shown. Never beside a computation under way,
// so that at most one result more than the image's is held.
int ExportRawNumbers(NumbersExport& x) {
    if (BackgroundJobRunning()) {
        MessagePopup("Error!", "A computation is under way: export the raw values once it has "
                               "ended or been cancelled.");
        return 1;
    }
    const int status = RawResultRequest(&x.request, &x.geometry, &x.window);
    if (status == kRawSignalChanged) {
        MessagePopup("Error!", "The signal has changed since the result was computed: "
                               "press Compute again to export its raw values.");
        return 1;
    }
    if (status != 0 && status != SptOutOfMemory) {
        MessagePopup("Error!", "The raw values of this result could not be computed again: "
                               "press Compute again, then export.");
        return 1;
    }
    bool memory = status == 0;
    try {
        if (memory) x.raw.assign(static_cast<std::size_t>(x.grid.rows) * x.grid.columns, 0.0);
    } catch (const std::bad_alloc&) {
        memory = false;
    }
    if (!memory) {
        ReleaseRawBuffers(x);
        MessagePopup("Error!", "There is not enough memory to compute the raw values of "
                               "this result: export the values as displayed instead.");
        return 1;
    }
    x.grid.values = x.raw.data();
    x.progress.done = 0;
    x.progress.total = 0;
    x.progress.stop = false;
    ObserveProgress(&x.progress);
    BusyOn();
    ComputingOn();
    static const JobFunctions functions = {RawWork, RawCancel, RawProgress, RawFinished};
    if (RunInBackground(&functions, &x) != 0) RawFinished(RawWork(&x), &x);
    return 0;
}

// 0, or a message already shown; the raw values are written when their
// computation ends.
int ExportNumbers(const ExportChoice& choice) {
    NumbersExport& x = numbersExport;
    x.choice = choice;
    x.grid = {Spectrogram, rows, columns, dx, dy};
    x.failure.clear();
    x.written = 0;
    const char* values =
        choice.rawValues != 0 ? "raw" : (dB == 1 ? "dB re maximum" : "linear, re maximum");
    x.description =
        DescribeResult(TimeFrequencyResultRequest(), file_name, values, ShownDetrending());
    if (choice.rawValues != 0) return ExportRawNumbers(x);
    WriteNumbers(x);
    return NumbersWritten(x);
}

}  // namespace

const char* MethodKey(int method) {
    return method >= 1 && method <= 5 ? kMethodKeys[method - 1] : nullptr;
}

const char* MethodName(int method) {
    return method >= 1 && method <= 5 ? kMethodNames[method - 1] : nullptr;
}

const char* WindowKey(int type) {
    return type >= 0 && type <= 4 ? kWindowKeys[type] : kWindowKeys[0];
}

const char* ExtensionKey(int extension) {
    return extension >= 0 && extension <= 6 ? kExtensionKeys[extension] : "";
}

ResultDescription DescribeResult(const TfRequest& r, const char* source, const char* values,
                                 const ResultDetrending& detrending) {
    using P = ResultParameter;
    ResultDescription d;
    d.detrending = detrending;
    d.method = MethodKey(r.method) ? MethodKey(r.method) : "";
    d.methodName = MethodName(r.method) ? MethodName(r.method) : "";
    d.source = source ? source : "";
    d.values = values ? values : "";
    d.parameters.push_back({"rate", P::Number, r.sampleRate, ""});
    d.parameters.push_back({"samples", P::Number, static_cast<double>(r.samples), ""});
    switch (r.method) {
        case 1:
            d.parameters.push_back({"order", P::Number, static_cast<double>(r.order), ""});
            d.parameters.push_back(
                {"window-length", P::Number, static_cast<double>(r.winLength), ""});
            d.parameters.push_back({"variance", P::Number, r.variance, ""});
            d.parameters.push_back(
                {"analytic", P::Flag, static_cast<double>(r.analytic != 0), ""});
            break;
        case 2:
            d.parameters.push_back(
                {"window-length", P::Number, static_cast<double>(r.winLength), ""});
            d.parameters.push_back({"window", P::Text, 0, WindowKey(r.winType)});
            d.parameters.push_back({"fft-size", P::Number, static_cast<double>(r.fftSize), ""});
            break;
        case 3:
        case 4:
        case 5:
            d.parameters.push_back({"bins", P::Number, static_cast<double>(r.bins), ""});
            if (r.method != 3) d.parameters.push_back({"alpha", P::Number, r.alpha, ""});
            d.parameters.push_back(
                {"analytic", P::Flag, static_cast<double>(r.analytic != 0), ""});
            break;
        default: break;
    }
    d.parameters.push_back({"time-step", P::Number, static_cast<double>(r.timeStep), ""});
    return d;
}

int SaveImagePicture(const char* path, int width) {
    return SaveGraphPicture(panelHandle, PANEL_TF_GRAPH, PANEL_COLOR_BAR, nullptr, path, width, 0);
}

int export_result(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    static const ExportGraph graphs[] = {{PANEL_TF_GRAPH, "time-frequency image"},
                                         {PANEL_SIGNAL_GRAPH, "signal graph"},
                                         {PANEL_SPECTRUM_GRAPH, "spectrum graph"}};
    const int ready = TimeFrequencyResultReady();
    ExportChoice choice;
    const int method = ready ? TimeFrequencyResultRequest().method : Method;
    if (ExportPopup(panelHandle, graphs, 3, ready, ExportFolder().c_str(), ExportName(method).c_str(),
                    &choice) <= 0) {
        return 0;
    }

    const bool numbers = choice.format == VAL_EXPORT_CSV || choice.format == VAL_EXPORT_NPY;
    if (numbers && !TimeFrequencyResultReady()) {
        MessagePopup("Error!", "There is no time-frequency result to export: press Compute first.");
        return 0;
    }
    if (ReplacesTheSignalFile(choice)) return 0;
    if (numbers) {
        ExportNumbers(choice);
    } else {
        ExportPicture(choice);
    }
    return 0;
}
