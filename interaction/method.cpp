// method: choosing a time-frequency method shows the controls it reads, with
// their defaults, and takes away the image of the previous method.
#include "interaction/method.h"

#include <algorithm>

#include "analysis/power_spectrum.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// Which parameter controls each method shows, in the order they are set. The
// time step serves every method and is always shown.
const int kParameterCount = 8;
const int kParameterControls[kParameterCount] = {PANEL_WIN_LENGTH, PANEL_WIN_TYPE, PANEL_ORDER,
                                                 PANEL_VARIANCE,   PANEL_FREQ_BINS, PANEL_ANALYTIC,
                                                 PANEL_ALPHA,      PANEL_FFT_SIZE};
const int kShownByMethod[5][kParameterCount] = {
    {1, 0, 1, 1, 0, 1, 0, 0},  // 1 Gabor spectrogram
    {1, 1, 0, 0, 0, 0, 0, 1},  // 2 STFT spectrogram
    {0, 0, 0, 0, 1, 1, 0, 0},  // 3 Wigner-Ville
    {0, 0, 0, 0, 1, 1, 1, 0},  // 4 Choi-Williams
    {0, 0, 0, 0, 1, 1, 1, 0},  // 5 cone-shaped
};

void ShowParameterControls(int methodCode) {
    // Hide the old method's controls before showing the new one's: were both
    // shown for a moment, the controls column would outgrow the window and
    // the window would grow with it, for good.
    for (int shown = 0; shown <= 1; shown++) {
        for (int k = 0; k < kParameterCount; k++) {
            if (kShownByMethod[methodCode - 1][k] == shown) {
                SetCtrlAttribute(panelHandle, kParameterControls[k], ATTR_VISIBLE, shown);
            }
        }
    }
}

// The window length control offers what the chosen method takes: the Gabor
// spectrogram's cost grows with its window far faster than the STFT's (every
// pair of atoms within the order is a term; the toolkit gives the reasons),
// so its windows stop well below the STFT's. The order's control follows the
// toolkit's highest order.
void LimitParameters(int methodCode) {
    static int panelMaximum = 0;  // the panel file's own, for the STFT
    if (panelMaximum == 0) GetCtrlAttribute(panelHandle, PANEL_WIN_LENGTH, ATTR_MAX_VALUE, &panelMaximum);
    const int longest = methodCode == 1 ? std::min(panelMaximum, SptGaborMaxWindowLength()) : panelMaximum;
    SetCtrlAttribute(panelHandle, PANEL_WIN_LENGTH, ATTR_MAX_VALUE, longest);
    SetCtrlAttribute(panelHandle, PANEL_ORDER, ATTR_MAX_VALUE, SptGaborMaxOrder());
}

// The window type, the time step and the FFT size keep what the user chose;
// the analytic-signal switch, see KeepAnalyticSwitch.
void WriteDefaults(int methodCode) {
    switch (methodCode) {
        case 1:
            SetCtrlVal(panelHandle, PANEL_ORDER, 2);
            SetCtrlVal(panelHandle, PANEL_VARIANCE, 166.5);
            SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 128);
            break;
        case 2:
            SetCtrlVal(panelHandle, PANEL_WIN_LENGTH, 64);
            break;
        case 3:
            SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 256);
            break;
        case 4:
        case 5:
            SetCtrlVal(panelHandle, PANEL_FREQ_BINS, 256);
            SetCtrlVal(panelHandle, PANEL_ALPHA, 0.000001);
            break;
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
    if (Method >= 1 && Method <= 5) {
        ShowParameterControls(Method);
        LimitParameters(Method);
        WriteDefaults(Method);
        KeepAnalyticSwitch(shown >= 1 && shown <= 5 ? shown : 0, Method);
        ClearImageAndCursor();
        if (first_pspect) MPowerSpectrum();
    }
    first_method = 0;
    return 0;
}
