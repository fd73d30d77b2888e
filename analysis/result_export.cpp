// export_result: a picture of what the window shows, or the numbers behind
// the image, written where the user chooses.
#include "analysis/result_export.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "analysis/failure_reasons.h"
#include "analysis/tf_display.h"
#include "analysis/tf_picture.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/toolkit.h"
#include "analysis/visible_range.h"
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

// Rows of a streamed export per block: about 4 MiB of values, so that memory
// follows the block, not the result.
constexpr long long kExportBlockBytes = 4LL << 20;
// A numbers file larger than this is announced before it is written.
constexpr double kLargeExportBytes = 1e9;
// About what a value takes in CSV ("-1.2345678901234567e-05,").
constexpr double kCsvBytesPerValue = 24;

// One numbers export: what is written, and, for a result the window shows
// through views, the finest rows computed block by block as they are
// written, off the event loop, with progress and Cancel.
struct NumbersExport {
    ExportChoice choice;
    ResultGrid grid;
    ResultDescription description;
    TfDisplayScale scale;
    std::shared_ptr<TfView> view;
    SptProgress progress;
    int status = 0;
    std::string failure;
};
// The export being written, kept until the next one begins.
std::unique_ptr<NumbersExport> numbers;
bool exporting = false;

int WriteNumbers(NumbersExport& e) {
    e.failure.clear();
    return e.choice.format == VAL_EXPORT_CSV
               ? WriteResultCsv(e.choice.path, e.grid, &e.failure)
               : WriteResultNpy(e.choice.path, e.grid, e.description, &e.failure);
}

int WorkNumbers(void* data) {
    NumbersExport& e = *static_cast<NumbersExport*>(data);
    SptProgressScope scope(&e.progress);
    e.status = WriteNumbers(e);
    return e.status;
}

void CancelNumbers(void* data) { static_cast<NumbersExport*>(data)->progress.stop = true; }

void ShowNumbersProgress(void* data) { ShowComputationProgress(static_cast<NumbersExport*>(data)->progress); }

void NumbersWritten(int status, void* data) {
    NumbersExport& e = *static_cast<NumbersExport*>(data);
    exporting = false;
    ComputingOff();
    BusyOff();
    e.view.reset();
    // A zoom made while the file was written is computed now.
    VisibleRangeChanged();
    if (e.progress.stop) {
        SetCtrlVal(panelHandle, PANEL_STATUS, "Export cancelled: a file that was there is left as it was.");
        return;
    }
    if (status != 0) {
        ReportWriteFailure(e.choice.path, e.failure);
        return;
    }
    lastExportFolder = FolderOf(e.choice.path);
}

// "2.1 GB", for the question before a large export.
std::string SizeText(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

// The numbers of the result the window keeps, as the kernel left them (raw)
// or as the display shows them, each value scaled as it is written: a result
// held whole is read where it lies; one shown through views is computed again
// at its finest step, a block of rows at a time, off the event loop. 0, or a
// message already shown (or the user declined a large file).
int ExportNumbers(const ExportChoice& choice) {
    const TfResult* result = ShownTimeFrequencyResult();
    if (result == nullptr) return 1;
    if (exporting) {
        MessagePopup("Error!", "An export is being written: wait for its end, or cancel it.");
        return 1;
    }
    numbers = std::make_unique<NumbersExport>();
    NumbersExport& e = *numbers;
    e.choice = choice;
    e.scale = ShownDisplayScale();
    e.view = ShownView();
    const TfGeometry& g = e.view ? e.view->Finest() : result->geometry;
    ResultGrid& grid = e.grid;
    grid.values = e.view ? nullptr : result->values.get();
    grid.rows = g.rows;
    grid.columns = g.columns;
    grid.dx = g.dx;
    grid.dy = g.dy;
    grid.scale = choice.rawValues != 0 ? nullptr : &e.scale;
    const double bytes = static_cast<double>(g.rows) * g.columns *
                         (choice.format == VAL_EXPORT_CSV ? kCsvBytesPerValue : sizeof(double));
    if (bytes > kLargeExportBytes) {
        char shape[96];
        std::snprintf(shape, sizeof shape, "%d rows of %d values", g.rows, g.columns);
        const std::string question = "'" + std::string(choice.path) + "' will be about " +
                                     SizeText(bytes) + " (" + shape + "). Write it?";
        if (ConfirmPopup("Export", question.c_str()) != 1) return 1;
    }
    const char* values =
        choice.rawValues != 0 ? "raw" : (dB == 1 ? "dB re maximum" : "linear, re maximum");
    const TfSource& source = result->source;
    ResultDetrending detrending;
    if (!source.wavelet.empty()) {
        detrending = {source.wavelet, source.level, ExtensionKey(source.extension)};
    }
    e.description = DescribeResult(result->request, source.file.c_str(), values, detrending);
    if (!e.view) {
        if (WriteNumbers(e) != 0) {
            ReportWriteFailure(choice.path, e.failure);
            return 1;
        }
        lastExportFolder = FolderOf(choice.path);
        return 0;
    }
    grid.rowsPerBlock = static_cast<int>(
        std::max<long long>(1, kExportBlockBytes / (static_cast<long long>(g.columns) * 8)));
    e.progress.total = g.rows;
    ObserveLikeAView(&e.progress);
    grid.rowSource = [&e](int first, int count, double* block, std::string* why) {
        const int status = e.view->Rows(first, count, block);
        if (e.progress.stop) {
            *why = "the export was cancelled";
            return false;
        }
        if (status != 0) {
            *why = "its rows could not be computed: " + SptStatusReason(status);
            return false;
        }
        // The kernel counted its own rows; the bar follows the file.
        e.progress.total = e.grid.rows;
        e.progress.done = first + count;
        return true;
    };
    // The rows the image was computing give way to the file's.
    StopViewWork();
    BusyOn();
    ComputingOn();
    exporting = true;
    static const JobFunctions functions = {WorkNumbers, CancelNumbers, ShowNumbersProgress, NumbersWritten};
    if (RunInBackground(&functions, &e) != 0) NumbersWritten(WorkNumbers(&e), &e);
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
