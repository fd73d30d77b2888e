// scale: the linear/dB switch and the rule for values of 0 or below. The power
// spectrum is redrawn in the new scale; the image of the result on show is
// coloured again from the values it holds (nothing is computed), and the
// cursor's read-out follows.
#include "interaction/scale.h"

#include "analysis/power_spectrum.h"
#include "analysis/tf_display.h"
#include "analysis/time_frequency.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "interaction/cursor.h"
#include "ui/panel.h"
#include "ui/userint.h"

int scale(int panel, int control, int event, void* callbackData, int eventData1,
          int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    GetCtrlVal(panelHandle, PANEL_DB_SWITCH, &dB);
    GetCtrlVal(panelHandle, PANEL_NEGATIVE, &negativeRule);
    if (first_pspect) MPowerSpectrum();
    if (TimeFrequencyImageShown()) {
        if (RedrawTimeFrequencyImage() < 0) {
            MessagePopup("Error!", "While call to function 'getColorTable'!");
        }
        // The spectrum graph shows the row at the cursor again, in the new scale.
        if (is_cursor == 1) spectrog(panelHandle, PANEL_TF_GRAPH, EVENT_COMMIT, nullptr, 0, 0);
    } else if (first_spectrog) {
        // An image of another method than the one selected is not redrawn.
        ClearImageAndCursor();
    }
    SavePanelSettings(panelHandle);
    return 0;
}
