// method: choosing a time-frequency method shows the controls it reads, with
// their defaults, and takes away the image of the previous method.
#include "interaction/method.h"

#include <algorithm>

#include "analysis/power_spectrum.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// Each parameter's control, by TfParameterId.
const int kControls[kTfParameterCount] = {PANEL_WIN_LENGTH, PANEL_WIN_TYPE, PANEL_ORDER,
                                          PANEL_VARIANCE,   PANEL_FREQ_BINS, PANEL_ANALYTIC,
                                          PANEL_ALPHA,      PANEL_FFT_SIZE,  PANEL_TIME_STEP};

void ShowParameterControls(const TfMethod& m) {
    // Hide the old method's controls before showing the new one's: were both
    // shown for a moment, the controls column would outgrow the window and
    // the window would grow with it, for good.
    for (int shown = 0; shown <= 1; shown++) {
        for (int k = 0; k < kTfParameterCount; k++) {
            const auto id = static_cast<TfParameterId>(k);
            if ((TfTakes(m, id) != nullptr ? 1 : 0) == shown) {
                SetCtrlAttribute(panelHandle, kControls[k], ATTR_VISIBLE, shown);
            }
        }
    }
}

// Each control offers what the chosen method takes: the Gabor spectrogram's
// cost grows with its window far faster than the STFT's (every pair of atoms
// within the order is a term; the toolkit gives the reasons), so its windows
// stop well below the STFT's. A method with no narrower limit gets the panel
// file's own back.
void LimitParameters(const TfMethod& m) {
    static int panelMaximum[kTfParameterCount] = {};  // the panel file's own
    for (const TfMethodParameter& p : m.parameters) {
        const TfParameter& parameter = TfParameterOf(p.id);
        if (parameter.kind != TfValueKind::Whole) continue;
        const int control = kControls[p.id];
        if (panelMaximum[p.id] == 0) GetCtrlAttribute(panelHandle, control, ATTR_MAX_VALUE, &panelMaximum[p.id]);
        const double highest = TfHighestOf(p);
        SetCtrlAttribute(panelHandle, control, ATTR_MAX_VALUE,
                         highest < panelMaximum[p.id] ? static_cast<int>(highest) : panelMaximum[p.id]);
    }
}

// What the user chose for a parameter the table keeps across methods stays
// (the window type, the time step, the FFT size; the analytic-signal switch,
// see KeepAnalyticSwitch); the others start at the method's defaults.
// The STFT's window starts at what suits the loaded signal's rate.
void WriteDefaults(const TfMethod& m) {
    for (const TfMethodParameter& p : m.parameters) {
        if (TfParameterOf(p.id).kept) continue;
        const bool suited = p.id == kTfWindowLength && TfTakes(m, kTfFftSize) != nullptr;
        WriteParameterControl(p.id, suited ? suitedWinLength : p.byDefault);
    }
}

// The analytic-signal switch holds one value for the Gabor spectrogram and
// one for the Wigner-Ville family, each as the user last left it there. The
// Gabor spectrogram's starts on: of a real signal it shows every tone again
// mirrored about fs/4, which no user wants by default. The family's starts as
// the panel has it. from is the method shown until now (0 none yet).
void KeepAnalyticSwitch(int from, int to) {
    int shown = 0;
    GetCtrlVal(panelHandle, PANEL_ANALYTIC, &shown);
    if (lag_analytic < 0 && from != 1) lag_analytic = shown;
    if (from == 1) gabor_analytic = shown;
    if (from >= 3) lag_analytic = shown;
    if (to == 1) SetCtrlVal(panelHandle, PANEL_ANALYTIC, gabor_analytic);
    if (to >= 3) SetCtrlVal(panelHandle, PANEL_ANALYTIC, lag_analytic);
}

}  // namespace

int method(int panel, int control, int event, void* callbackData, int eventData1,
           int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    const int shown = Method;
    GetCtrlVal(panelHandle, PANEL_METHOD, &Method);
    if (const TfMethod* chosen = TfMethodOf(Method)) {
        ShowParameterControls(*chosen);
        LimitParameters(*chosen);
        WriteDefaults(*chosen);
        KeepAnalyticSwitch(TfMethodOf(shown) != nullptr ? shown : 0, Method);
        ClearImageAndCursor();
        if (first_pspect) MPowerSpectrum();
    }
    first_method = 0;
    return 0;
}

void ListMethods(void) {
    int chosen = 0;
    GetCtrlVal(panelHandle, PANEL_METHOD, &chosen);
    ClearListCtrl(panelHandle, PANEL_METHOD);
    for (const TfMethod& m : TfMethods()) {
        InsertListItem(panelHandle, PANEL_METHOD, -1, m.label, m.code);
    }
    if (TfMethodOf(chosen) != nullptr) SetCtrlVal(panelHandle, PANEL_METHOD, chosen);
}

void SuitStftToRate(double sampleRate) {
    const TfStftResolution suited = TfStftResolutionFor(sampleRate);
    int shown = 0;
    GetCtrlVal(panelHandle, PANEL_METHOD, &shown);
    const TfMethod* stft = TfMethodOf(shown);
    const bool stftShown = stft != nullptr && TfTakes(*stft, kTfFftSize) != nullptr;
    // The window the STFT will use: the control's while the STFT is chosen,
    // else the one choosing it will write.
    TfRequest r = TfDefaultRequest(2);
    r.winLength = suited.winLength;
    if (stftShown) {
        if (ReadParameterControl(kTfWindowLength) == suitedWinLength) {
            WriteParameterControl(kTfWindowLength, suited.winLength);
        }
        r.winLength = static_cast<int>(ReadParameterControl(kTfWindowLength));
    }
    suitedWinLength = suited.winLength;
    if (ReadParameterControl(kTfFftSize) == suitedFftSize) {
        suitedFftSize = TfFittedFftSize(r);
        WriteParameterControl(kTfFftSize, suitedFftSize);
    }
}

int ParameterControl(TfParameterId id) { return kControls[id]; }

double ReadParameterControl(TfParameterId id) {
    if (TfParameterOf(id).kind == TfValueKind::Real) {
        double value = 0;
        GetCtrlVal(panelHandle, kControls[id], &value);
        return value;
    }
    int value = 0;
    GetCtrlVal(panelHandle, kControls[id], &value);
    return value;
}

void WriteParameterControl(TfParameterId id, double value) {
    if (TfParameterOf(id).kind == TfValueKind::Real) {
        SetCtrlVal(panelHandle, kControls[id], value);
    } else {
        SetCtrlVal(panelHandle, kControls[id], static_cast<int>(value));
    }
}
