// export_result: a picture of what the window shows, or the numbers behind
// the image, written where the user chooses.
#include "analysis/result_export.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analysis/tf_result.h"
#include "analysis/time_frequency.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

const char* const kMethodKeys[] = {"gabor", "stft", "wv", "cw", "cone"};
const char* const kMethodNames[] = {"Gabor spectrogram", "STFT spectrogram",
                                    "Wigner-Ville distribution", "Choi-Williams distribution",
                                    "cone-shaped distribution"};
const char* const kWindowKeys[] = {"rectangular", "hanning", "hamming", "blackman-harris",
                                   "blackman"};

// The folder of the signal file, where its results most likely belong; the
// working folder without one.
std::string ExportFolder(void) {
    const std::string path = file_name;
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? "." : path.substr(0, cut);
}

void ReportWriteFailure(const char* path) {
    char message[1200];
    std::snprintf(message, sizeof message,
                  "Could not write '%s'. Check that its folder exists and can be written "
                  "to; a file that was there is left as it was.",
                  path);
    MessagePopup("Error!", message);
}

// 0, or a message already shown (as for ExportNumbers).
int ExportPicture(const ExportChoice& choice) {
    const int status =
        choice.graph == PANEL_TF_GRAPH
            ? SaveImagePicture(choice.path, choice.width)
            : SaveGraphPicture(panelHandle, choice.graph, 0, nullptr, choice.path, choice.width, 0);
    if (status != 0) ReportWriteFailure(choice.path);
    return status;
}

// 0, or a message already shown.
int ExportNumbers(const ExportChoice& choice) {
    const long long m = static_cast<long long>(rows) * columns;
    std::vector<double> raw;
    if (choice.rawValues != 0) {
        try {
            raw.resize(static_cast<std::size_t>(m));
        } catch (const std::bad_alloc&) {
            MessagePopup("Error!", "There is not enough memory to compute the raw values of "
                                   "this result: export the values as displayed instead.");
            return 1;
        }
        const int status = ComputeRawResult(raw.data());
        if (status == kRawSignalChanged) {
            MessagePopup("Error!", "The signal has changed since the result was computed: "
                                   "press Compute again to export its raw values.");
            return 1;
        }
        if (status != 0) {
            MessagePopup("Error!", "The raw values of this result could not be computed again: "
                                   "press Compute again, then export.");
            return 1;
        }
    }
    const ResultGrid grid{raw.empty() ? Spectrogram : raw.data(), rows, columns, dx, dy};
    int written = 0;
    if (choice.format == VAL_EXPORT_CSV) {
        written = WriteResultCsv(choice.path, grid);
    } else {
        const char* values =
            !raw.empty() ? "raw" : (dB == 1 ? "dB re maximum" : "linear, re maximum");
        written = WriteResultNpy(choice.path, grid,
                                 DescribeResult(TimeFrequencyResultRequest(), file_name, values));
    }
    if (written != 0) ReportWriteFailure(choice.path);
    return written;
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

ResultDescription DescribeResult(const TfRequest& r, const char* source, const char* values) {
    using P = ResultParameter;
    ResultDescription d;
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
    if (ExportPopup(panelHandle, graphs, 3, ready, ExportFolder().c_str(), &choice) <= 0) return 0;

    const bool numbers = choice.format == VAL_EXPORT_CSV || choice.format == VAL_EXPORT_NPY;
    if (numbers && !TimeFrequencyResultReady()) {
        MessagePopup("Error!", "There is no time-frequency result to export: press Compute first.");
        return 0;
    }
    if (numbers) {
        ExportNumbers(choice);
    } else {
        ExportPicture(choice);
    }
    return 0;
}
