#include "app/shutdown.h"

#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

int quit(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // A computation reads the signal: it stops before anything is released.
    CancelBackgroundJob(1);
    // The image reads Spectrogram, the signal graph the signal, in place:
    // they go before the buffers.
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    DeleteGraphPlot(panelHandle, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    ReleaseProgramBuffers();
    QuitUserInterface(0);
    return 0;
}
