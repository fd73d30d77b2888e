// The PNG of kestrel-tf, drawn through the window's display steps.
#include "app/kestrel_tf/tf_picture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "analysis/result_export.h"
#include "analysis/tf_display.h"
#include "analysis/time_frequency.h"
#include "app/state.h"
#include "ui/file_replace.h"
#include "ui/panel.h"
#include "ui/userint.h"

std::string OpenPictureRuntime(const std::string& dataDir) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's remarks (no XDG_RUNTIME_DIR, fonts, ...) are no concern of a
    // command-line user and would be mistaken for kestrel-tf's own; a rule
    // the user set stays.
    setenv("QT_LOGGING_RULES", "*=false", 0);
    static char name[] = "kestrel-tf";
    static char* argv[] = {name, nullptr};
    if (InitUserInterface(0, argv, 0) == 0) return "the offscreen drawing platform cannot start";
    MessagesToStandardError(1);
    // The display steps open the colour tables relative to the working
    // folder, as the window does in its data folder; the Colours ring lists
    // them from there when the panel loads.
    std::error_code ec;
    std::filesystem::current_path(dataDir, ec);
    if (ec) return "cannot enter " + dataDir;
    const std::string panelFile = dataDir + "/kestrel.uir";
    panelHandle = LoadPanel(0, panelFile.c_str(), PANEL);
    if (panelHandle < 0) return "cannot load " + panelFile;
    return "";
}

namespace {

std::string Draw(const TfOptions& o, const TfFileResult& r, const std::string& output) {
    Method = o.method;
    order = o.order;
    winLength = r.result.geometry.winLength;
    winType = o.winType;
    var = o.variance;
    Num_of_Frequency_Bins = o.bins;
    analytical_sig = o.analytic;
    Alpha = o.alpha;
    timeInterval = o.timeStep;
    analysisWindowInfo.N = o.fftSize;
    analysisWindowInfo.dM = o.timeStep;
    dB = o.decibel ? 1 : 0;
    SetCtrlVal(panelHandle, PANEL_DB_SWITCH, dB);
    negativeRule = o.negative;
    SetCtrlVal(panelHandle, PANEL_NEGATIVE, negativeRule);
    // The display settings the window's Range (dB) and Colours hold.
    SetCtrlVal(panelHandle, PANEL_DB_RANGE, o.range);
    if (SetCtrlVal(panelHandle, PANEL_COLORS, o.colours.c_str()) != 0) {
        return "no colour map named " + o.colours;
    }
    signalSampleRate = r.rate;
    NrSignalSamples = static_cast<int>(r.signal.size());
    is_detrend = o.wavelet.empty() ? 0 : 1;
    std::snprintf(detrendedWavelet, sizeof detrendedWavelet, "%s", o.wavelet.c_str());
    detrendedLevel = o.level;
    detrendedExtension = o.extension;
    ReleaseBuffer(detrendsignalData);
    ObtainBuffer(detrendsignalData, NrSignalSamples);
    if (detrendsignalData == nullptr) throw std::bad_alloc();
    std::copy(r.signal.begin(), r.signal.end(), detrendsignalData);
    // The values are drawn where the kernel left them: no copy.
    KeepTimeFrequencyResult(r.result);
    if (ShowTimeFrequencyResult() < 0) return "the colour table cannot be read";
    TakeWriteFailure();
    if (SaveImagePicture(output.c_str(), o.width) != 0) return WriteFailureOf(output);
    return "";
}

}  // namespace

std::string DrawTfPicture(const TfOptions& o, const TfFileResult& r, const std::string& output) {
    try {
        return Draw(o, r, output);
    } catch (const std::bad_alloc&) {
        // The copies of the result go at once: the next picture may fit.
        ReleaseBuffer(detrendsignalData);
        ReleaseTimeFrequencyResult();
        return "there is not enough memory to draw the picture: lower --width, or raise "
               "--time-step";
    }
}

void ClosePictureRuntime() {
    if (panelHandle > 0) DiscardPanel(panelHandle);
    panelHandle = 0;
    ReleaseProgramBuffers();
}
