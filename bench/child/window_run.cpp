// What a user of the window waits for, as a program of its own: the window
// starts (offscreen, shown, with its panel file), reads FILE as Read does,
// and then Compute is pressed for METHOD at the defaults the
// panel sets for the file; once the first picture is drawn the image is
// zoomed to one second in the middle of the record. The process benchmark
// starts it as a fresh child, so that it pays what a first Compute pays, and
// reads its peak memory from the system.
//
//   window_run METHOD FILE
//
// Prints "picture_ms N" (Compute pressed until the first picture is drawn),
// "zoom_ms N" (the zoom until its range is drawn at its grid, the refinement
// still to come) and "signal_MiB N".
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <QApplication>

#include "analysis/time_frequency.h"
#include "analysis/visible_range.h"
#include "app/state.h"
#include "signal/signal_files.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs the event loop until done() holds, and once more so that what was
// scheduled to be drawn is drawn; false when a minute went by first.
template <typename Done>
bool RunUntil(Done done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1)) return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QApplication::processEvents();
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_run METHOD FILE\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The panel file, colour tables and wavelets, as the program finds them.
    if (chdir(KESTREL_SOURCE_DATA) != 0) return 1;
    if (InitUserInterface(0, argv, 0) == 0) return 1;
    panelHandle = LoadPanel(0, "kestrel.uir", PANEL);
    if (panelHandle < 0) return 1;
    DisplayPanel(panelHandle);
    QApplication::processEvents();
    ReadSignalFromPath(argv[2]);
    if (NrSignalSamples < 1) {
        std::fprintf(stderr, "window_run: %s was not read\n", argv[2]);
        return 1;
    }
    SetCtrlVal(panelHandle, PANEL_METHOD, std::atoi(argv[1]));
    seam::SendEvent(panelHandle, PANEL_METHOD, EVENT_COMMIT);
    QApplication::processEvents();

    const auto pressed = std::chrono::steady_clock::now();
    seam::SendEvent(panelHandle, PANEL_START, EVENT_COMMIT);
    const bool shown = RunUntil([] { return TimeFrequencyImageShown() == 1 || error != 0; });
    const double picture = MillisecondsSince(pressed);
    if (!shown || error != 0) {
        std::fprintf(stderr, "window_run: no picture\n");
        return 1;
    }

    if (ShownView() == nullptr) {
        // A result computed whole: a zoom computes nothing.
        std::printf("picture_ms %.1f\nzoom_ms 0\nsignal_MiB %.1f\n", picture, NrSignalSamples * 8.0 / (1 << 20));
        return 0;
    }
    const double middle = NrSignalSamples / signalSampleRate / 2;
    const auto zoomed = std::chrono::steady_clock::now();
    seam::ShowXRange(panelHandle, PANEL_TF_GRAPH, middle, middle + 1, false);
    // The range at its grid drawn; its refinement goes on behind.
    const bool drawn = RunUntil([middle] {
        const TfViewPiece* d = DrawnDetail();
        return d != nullptr && d->Serves(middle, middle + 1, d->grid.step);
    });
    if (!drawn) {
        ForgetView();
        std::fprintf(stderr, "window_run: the zoomed range was not drawn\n");
        return 1;
    }
    const double zoom = MillisecondsSince(zoomed);

    std::printf("picture_ms %.1f\nzoom_ms %.1f\nsignal_MiB %.1f\n", picture, zoom,
                NrSignalSamples * 8.0 / (1 << 20));
    // The refinement may still run: it stops before the panel goes.
    ForgetView();
    DiscardPanel(panelHandle);
    return 0;
}
