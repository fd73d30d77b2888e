// Private to ui/: whether a display can be had before QApplication exists.
#pragma once

#include <string>

namespace kui {

// True when a platform can be had: the one QT_QPA_PLATFORM names, or an X
// server or a Wayland compositor that answers (the Wayland platform is then
// named explicitly when it is the only one). False with *why saying what is
// missing. An X server that answers is held until ReleaseHeldDisplay: one
// that resets when its last client leaves (Xvfb's default) would otherwise
// reset between this check and Qt's own connection.
bool DisplayAvailable(std::string* why);

// Lets go of the X connection DisplayAvailable held, once Qt holds its own.
void ReleaseHeldDisplay();

}  // namespace kui
