#include "app/shutdown.h"

#include "app/state.h"
#include "ui/userint.h"

int quit(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The order is fixed so that a run's releases are the same every time.
    ReleaseBuffer(xx);
    ReleaseBuffer(pspectr);
    ReleaseBuffer(signalAcq);
    ReleaseBuffer(signalData);
    ReleaseBuffer(detrendsignalData);
    ReleaseBuffer(trendData);
    ReleaseBuffer(Spectrogram);
    ReleaseBuffer(SpectrogramInv);
    ReleaseBuffer(analysisWindowInfo.win);
    QuitUserInterface(0);
    return 0;
}
