/*
 * Calls the two handlers directly with a commit event, so panelHandle must already name the loaded
 * panel.
 */
#include "app/user_settings.h"

#include "app/state.h"
#include "interaction/display_settings.h"
#include "interaction/scale.h"
#include "ui/panel.h"
#include "ui/userint.h"

void RestoreUserSettings(void) {
    RestorePanelSettings(panelHandle);
    scale(panelHandle, PANEL_DB_SWITCH, EVENT_COMMIT, pvoid, 0, 0);
    display_settings(panelHandle, PANEL_DB_RANGE, EVENT_COMMIT, pvoid, 0, 0);
}
