// scale: the linear/dB switch and the rule for values of 0 or below. The power
// spectrum is redrawn in the new scale, and a representation of the method
// still selected is computed again, since Spectrogram holds it in the old
// scale (or rule) only.
#include "interaction/scale.h"

#include "analysis/power_spectrum.h"
#include "analysis/time_frequency.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

int scale(int panel, int control, int event, void* callbackData, int eventData1,
          int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &dB);
    GetCtrlVal(panelHandle, PANEL_NEGATIVE, &negativeRule);
    if (first_pspect) {
        ClearImageAndCursor();
        MPowerSpectrum();
    }
    if (first_spectrog) {
        ClearImageAndCursor();
        // start enables the cursor switch again only when it succeeds.
        if (first_method == 1) start(panelHandle, 1, EVENT_COMMIT, pvoid, 1, 1);
    }
    SavePanelSettings(panelHandle);
    return 0;
}
