// Private to ui/: the settings kept between runs, as the file dialogs and the
// test seam reach them. Handlers use the operations of ui/userint.h.
#pragma once

#include <string>

namespace kui {

// Keeps the folder of a file chosen in a file dialog (once settings are kept).
void RememberFolderOf(const std::string& path);
// Stops keeping settings until the next RestorePanelSettings.
void ForgetSettings();

}  // namespace kui
