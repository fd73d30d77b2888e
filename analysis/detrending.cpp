// Removing a wavelet trend from the signal.
//
// Every run starts again from signalData, the signal as read or acquired, so
// runs never accumulate. The result is computed aside and copied into
// detrendsignalData and trendData only when the toolkit succeeds; is_detrend
// then tells the analyses that they work on a detrended signal.
#include "analysis/detrending.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "analysis/failure_reasons.h"
#include "analysis/toolkit/detrend.h"
#include "analysis/toolkit/wavelet_filters.h"
#include "analysis/visible_range.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// Handles the panel's detrend command as a chain of gated steps. It reads the settings, turns the
// chosen label into a path under the wavelets folder, reloads both filter banks from that file,
// runs the toolkit on the signal, then redraws. The shared error code links the steps: each goes
// ahead only while it is 0, and the closing switch turns it into a message, with status giving the
// toolkit's reason. The filter banks are globals that outlive the call.
const char* const kWaveletFolder = "./wavelets/";

// A label names a file inside the wavelets folder, never a path out of it.
bool IsWaveletFileName(const char* label) {
    // An empty label is refused too, and ".." is refused anywhere in the name, so "db4" passes
    // while "a..b" does not.
    return label[0] != '\0' && std::strchr(label, '/') == nullptr &&
           std::strchr(label, '\\') == nullptr && std::strstr(label, "..") == nullptr;
}

}  // namespace

int detrend(int panel, int control, int event, void* callbackData, int eventData1,
            int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    error = 0;
    int status = SptSuccess;  // the toolkit's word on the failed step
    GetCtrlVal(panelHandle, PANEL_EXTENSION, &extension);
    GetCtrlVal(panelHandle, PANEL_TREND_LEVEL, &trendLevel);

    std::memset(prjDirPath, 0, sizeof prjDirPath);
    GetCtrlVal(panelHandle, PANEL_WAVELET, &analysisFilterSelect);
    // Emptied first, so that a lookup that writes nothing leaves a name the check below refuses.
    labelText[0] = '\0';
    // The control's value counts from 1 and the label index from 0: value 3 takes the label at
    // index 2.
    GetLabelFromIndex(panelHandle, PANEL_WAVELET, analysisFilterSelect - 1, labelText);
    // snprintf returns the length the full path needs without its terminator, so a result equal to
    // the buffer size already means truncation: "./wavelets/db4.txt" is 18 characters and needs 19
    // bytes.
    if (!IsWaveletFileName(labelText) ||
        std::snprintf(prjDirPath, sizeof prjDirPath, "%s%s.txt", kWaveletFolder, labelText) >=
            static_cast<int>(sizeof prjDirPath)) {
        prjDirPath[0] = '\0';
        error = 4;
    }

    if (error == 0) {
        // Each pointer is cleared as its bank is freed, so a failed allocation cannot leave a
        // dangling pointer for the next run to free again.
        if (analysisFilterBank != nullptr) {
            SptFreeCoeffWFBD(analysisFilterBank);
            analysisFilterBank = nullptr;
        }
        if (synthesisFilterBank != nullptr) {
            SptFreeCoeffWFBD(synthesisFilterBank);
            synthesisFilterBank = nullptr;
        }
        analysisFilterBank = SptAllocCoeffWFBD();
        if (analysisFilterBank == nullptr) error = 1;
    }
    if (error == 0) {
        synthesisFilterBank = SptAllocCoeffWFBD();
        if (synthesisFilterBank == nullptr) error = 1;
    }
    // A failed allocation yields only a null pointer, so the reason for the message is set here.
    if (error == 1) status = SptOutOfMemory;
    if (error == 0) {
        status = SptReadCoeffWFBD(prjDirPath, analysisFilterBank, synthesisFilterBank);
        if (status != SptSuccess) {
            MessagePopup("Error!", "Can not open the wavelets file!");
            error = 2;
        }
    }

    if (error == 0 && signalData != nullptr) {
        const int n = NrSignalSamples;
        double* detrended = nullptr;
        double* trend = nullptr;
        // If the first buffer fails, the second is not requested; both variables start as null and
        // reach the releases below on every path.
        if (!ObtainBuffer(detrended, n) || !ObtainBuffer(trend, n)) {
            status = SptOutOfMemory;
        } else {
            status = SptDetrend(signalData, n, trendLevel, extension, nullptr, nullptr,
                                analysisFilterBank, synthesisFilterBank, 1, detrended, trend);
        }
        if (status != SptSuccess) {
            error = 3;
        } else {
            // The image's ranges are computed from the signal being replaced.
            ForgetView();
            // Both destinations must already have room for NrSignalSamples values.
            std::copy(detrended, detrended + n, detrendsignalData);
            std::copy(trend, trend + n, trendData);
            is_detrend = 1;
            // Recorded only on success, so these describe the data now held even if the panel's
            // settings change or a later run fails.
            std::snprintf(detrendedWavelet, sizeof detrendedWavelet, "%s", labelText);
            detrendedLevel = trendLevel;
            detrendedExtension = extension;
        }
        ReleaseBuffer(detrended);
        ReleaseBuffer(trend);
    }

    if (error == 0 && signalData != nullptr) {
        DeleteGraphPlot(panelHandle, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
        PlotSignalWaveform(signalData, NrSignalSamples, VAL_BLACK);
        PlotSignalWaveform(trendData, NrSignalSamples, VAL_RED);
    }

    // Code 4 comes from the name check, before any toolkit call, so it has no status to explain
    // and builds its own text.
    switch (error) {
    case 1:
        ReportFailure("While call to function 'SptAllocCoeffWFBD'!", status);
        break;
    case 2:
        ReportFailure("While call to function 'SptReadCoeffWFBD'!", status);
        break;
    case 3:
        ReportFailure("While call to function 'SptDetrend'!", status);
        break;
    case 4: {
        char message[sizeof labelText + 100];
        std::snprintf(message, sizeof message,
                      "The wavelet name '%s' does not name a file in the wavelets folder!",
                      labelText);
        MessagePopup("Error!", message);
        break;
    }
    default:
        break;
    }
    return 0;
}
