#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/start_options.h"
#include "app/state.h"
#include "app/user_settings.h"
#include "interaction/method.h"
#include "signal/files/file_replacement.h"
#include "signal/signal_files.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// The launcher starts Kestrel in its data folder and says in
// KESTREL_CALLER_DIR where it was called from, so that a relative FILE means
// what the caller meant.
std::string CallerPath(const std::string& file) {
    const char* caller = std::getenv("KESTREL_CALLER_DIR");
    if (file.empty() || file.front() == '/' || caller == nullptr || *caller == '\0') return file;
    return std::string(caller) + "/" + file;
}

// Reads the start file as Read would once its dialog had chosen it, with the
// options in place of the panel's values.
void ReadStartFile(const StartOptions& options) {
    if (options.samples > 0) SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, options.samples);
    if (options.rate > 0) SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, options.rate);
    if (options.channel >= 0) SetCtrlVal(panelHandle, PANEL_CHANNEL, options.channel);
    ReadSignalFromPath(CallerPath(options.file).c_str());
}

// Besides its usage line, the one place where the program speaks outside its
// window: when it cannot set itself up there is no window to speak in.
int CannotStart(void) {
    std::fprintf(stderr, "kestrel: cannot start: %s.\n", GetSetUpFailure());
    return -1;
}

// The panel file is looked for in the working folder: started from another
// folder, the program says how it is meant to be started.
int CannotFindPanel(void) {
    CannotStart();
    std::fprintf(stderr,
                 "kestrel: start Kestrel with 'bash scripts/run' in its source folder, or with the "
                 "installed launcher 'kestrel': both start it in its data folder, where kestrel.uir "
                 "is.\n");
    return -1;
}

const int kPanelFileNotOpened = -1;  // LoadPanel: the file cannot be opened

}  // namespace

int main(int argc, char* argv[]) {
    StartOptions options;
    const int status = ParseStartOptions(argc, argv, &options, std::cout, std::cerr);
    if (status >= 0) return status;
    // Ctrl+C in the terminal that started Kestrel, or a TERM from the
    // session, ends it during an export too: its half-written file goes.
    RemoveTemporariesOnInterrupt();

    if (InitUserInterface(0, argv, 0) == 0) return CannotStart();
    panelHandle = LoadPanel(0, "kestrel.uir", PANEL);
    if (panelHandle == kPanelFileNotOpened) return CannotFindPanel();
    if (panelHandle < 0) return CannotStart();
    ListMethods();
    RestoreUserSettings();
    DisplayPanel(panelHandle);
    InstallFileDropCallback(panelHandle, SignalFileDropped);
    if (!options.file.empty()) ReadStartFile(options);
    RunUserInterface();
    // Quit and the title bar's close both end here, the window still whole.
    SavePanelSettings(panelHandle);
    DiscardPanel(panelHandle);
    return 0;
}
