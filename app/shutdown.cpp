#include "app/shutdown.h"

#include "app/state.h"
#include "ui/userint.h"

int quit(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    ReleaseProgramBuffers();
    QuitUserInterface(0);
    return 0;
}
