// The user's choices carried from one run to the next.
#pragma once

// Restores the choices of the last run as if the user had just made them: the
// panel's controls and window are set (RestorePanelSettings), then the
// handlers of the controls read them into the state variables they mirror
// (dB and negativeRule; dBRange and colorTableName), as after a user's change.
void RestoreUserSettings(void);
