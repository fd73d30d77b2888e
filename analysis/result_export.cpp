// export_result: a picture of what the window shows, or the numbers behind
// the image, written where the user chooses.
#include "analysis/result_export.h"

#include <cstdio>
#include <string>

#include "analysis/tf_display.h"
#include "analysis/tf_picture.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/toolkit.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "signal/files/file_replacement.h"
#include "signal/files/file_replace.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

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
    std::string why;
    if (choice.graph == PANEL_TF_GRAPH) {
        why = SaveImagePicture(choice.path, choice.width);
    } else {
        TakeWriteFailure();
        if (SaveGraphPicture(panelHandle, choice.graph, 0, nullptr, choice.path, choice.width,
                             0) != 0) {
            why = TakeWriteFailure();
            if (why.empty()) why = "could not be drawn";
        }
    }
    if (!why.empty()) {
        const std::string path = choice.path;
        const std::string name = path.substr(path.find_last_of('/') + 1);
        ReportWriteFailure(choice.path, (why == "could not be drawn"
                                             ? std::string("the picture could not be drawn")
                                             : name + " " + why) +
                                            "; a file that was there is left as it was");
        return 1;
    }
    lastExportFolder = FolderOf(choice.path);
    return 0;
}

// The numbers of the result the window keeps, as the kernel left them (raw)
// or as the display shows them, each value scaled as it is written: nothing
// is computed again and no second matrix is made. 0, or a message already
// shown.
int ExportNumbers(const ExportChoice& choice) {
    const TfResult* result = ShownTimeFrequencyResult();
    if (result == nullptr) return 1;
    const TfDisplayScale scale = ShownDisplayScale();
    const TfGeometry& g = result->geometry;
    ResultGrid grid;
    grid.values = result->values.get();
    grid.rows = g.rows;
    grid.columns = g.columns;
    grid.dx = g.dx;
    grid.dy = g.dy;
    grid.scale = choice.rawValues != 0 ? nullptr : &scale;
    const char* values =
        choice.rawValues != 0 ? "raw" : (dB == 1 ? "dB re maximum" : "linear, re maximum");
    const TfSource& source = result->source;
    ResultDetrending detrending;
    if (!source.wavelet.empty()) {
        detrending = {source.wavelet, source.level, ExtensionKey(source.extension)};
    }
    const ResultDescription description =
        DescribeResult(result->request, source.file.c_str(), values, detrending);
    std::string failure;
    const int written = choice.format == VAL_EXPORT_CSV
                            ? WriteResultCsv(choice.path, grid, &failure)
                            : WriteResultNpy(choice.path, grid, description, &failure);
    if (written != 0) {
        ReportWriteFailure(choice.path, failure);
        return written;
    }
    lastExportFolder = FolderOf(choice.path);
    return 0;
}

}  // namespace

std::string SaveImagePicture(const char* path, int width) {
    const TfResult* result = ShownTimeFrequencyResult();
    if (result == nullptr || !TimeFrequencyImageShown()) {
        // No result behind the graph: the graph as it stands.
        TakeWriteFailure();
        if (SaveGraphPicture(panelHandle, PANEL_TF_GRAPH, PANEL_COLOR_BAR, nullptr, path, width,
                             0) == 0) {
            return "";
        }
        const std::string why = TakeWriteFailure();
        return why.empty() ? "could not be drawn" : why;
    }
    TfPictureStyle style;
    style.decibel = dB;
    style.negative = negativeRule;
    style.range = dBRange;
    style.colorTable = colorTableName;
    TfPictureView view;
    GetAxisRange(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS, &view.timeFrom, &view.timeTo);
    GetAxisRange(panelHandle, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, &view.frequencyFrom,
                 &view.frequencyTo);
    return SaveTfPicture(*result, style, view, TimeFrequencyTitle(), path, width);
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
