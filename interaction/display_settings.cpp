// display_settings: the handler of the "Range (dB)" control and the "Colours"
// ring. Both change only how the result on show is coloured, so the picture
// is drawn again from the values already computed, at once; the next
// computation reads them from the panel too.
#include "interaction/display_settings.h"

#include "analysis/tf_display.h"
#include "ui/userint.h"

int display_settings(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2) {
    (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    if (RedrawTimeFrequencyImage() < 0) {
        MessagePopup("Error!", "While call to function 'getColorTable'!");
    }
    SavePanelSettings(panel);
    return 0;
}
