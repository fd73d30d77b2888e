// The power spectrum of the analysed signal, drawn on its side: frequency up
// the left axis, power along the bottom, so that it stands beside the image
// and shares its frequency range once an image exists.
#include "analysis/power_spectrum.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "analysis/decibels.h"
#include "analysis/failure_reasons.h"
#include "analysis/tf_result.h"
#include "analysis/toolkit/spectrum.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// The spectrum of the signal it was computed from (its first ⌊n/2⌋ + 1
// values; Spectrum leaves the rest 0): the signal changes on a read, an
// acquisition or a detrending, not on a Compute, a change of scale or of
// method, so those redraw it without transforming the signal again.
struct KeptSpectrum {
    const double* signal = nullptr;
    int n = 0;
    unsigned long long print = 0;
    std::vector<double> values;
};
KeptSpectrum kept;
long long computations = 0;

// pspectr as Spectrum would leave it for the n samples of detrendsignalData:
// from the kept spectrum when it is that signal's. 0 or Spectrum's status.
int FillSpectrum(int n) {
    const unsigned long long print = TfSignalFingerprint(detrendsignalData, n);
    const std::size_t half = static_cast<std::size_t>(n / 2) + 1;
    if (kept.signal == detrendsignalData && kept.n == n && kept.print == print &&
        kept.values.size() == half) {
        std::copy(kept.values.begin(), kept.values.end(), pspectr);
        std::fill(pspectr + half, pspectr + n, 0.0);
        return 0;
    }
    kept = KeptSpectrum{};
    std::copy(detrendsignalData, detrendsignalData + n, pspectr);
    computations++;
    const int status = Spectrum(pspectr, n);
    if (status != 0) return status;
    try {
        kept.values.assign(pspectr, pspectr + half);
        kept.signal = detrendsignalData;
        kept.n = n;
        kept.print = print;
    } catch (const std::bad_alloc&) {
        kept = KeptSpectrum{};  // computed again next time
    }
    return 0;
}

}  // namespace

long long PowerSpectrumComputations(void) { return computations; }

int MPowerSpectrum(void) {
    // The count is the loaded signal's; the panel's count takes effect only
    // with the next signal, so the buffers are never overrun.
    const int n = NrSignalSamples;
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &signalSampleRate);
    if (detrendsignalData == nullptr || pspectr == nullptr || xx == nullptr || n < 1 ||
        pspectrCapacity < n + 1) {
        return 0;
    }

    const int status = FillSpectrum(n);
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    if (status != 0) {
        // What Spectrum refused is not a power spectrum: the graph stays empty.
        SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Power");
        ReportFailure("While call to function 'Spectrum'!", status);
        return status;
    }

    if (dB == 1) {
        int maxIndex = 0;
        int minIndex = 0;
        MaxMin1D(pspectr, n, &maxValue, &maxIndex, &minValue, &minIndex);
        for (int k = 0; k < n; ++k) {
            // A silent signal has no strongest value to refer to: all of it
            // lies at the floor, 10·log10(eps).
            const double ratio = maxValue > 0 ? pspectr[k] / maxValue : 0.0;
            pspectr[k] = PowerRatioDecibels(ratio + eps);
        }
    }

    xx[0] = 0;
    for (int k = 0; k < n / 2; ++k) xx[k + 1] = xx[k] + signalSampleRate / n;

    const double top = first_spectrog == 1 ? columns * dy - dy : signalSampleRate / 2.0;
    SetAxisScalingMode(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, top);
    PlotXY(panelHandle, PANEL_SPECTRUM_GRAPH, pspectr, xx, n / 2, VAL_DOUBLE, VAL_DOUBLE,
           VAL_THIN_LINE, VAL_BLACK);
    SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Power");
    return 0;
}

int power_spectr(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    MPowerSpectrum();
    SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Power");
    return 0;
}
