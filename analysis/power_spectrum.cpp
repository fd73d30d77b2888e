// The power spectrum of the analysed signal, drawn on its side: frequency up
// the left axis, power along the bottom, so that it stands beside the image
// and shares its frequency range once an image exists.
#include "analysis/power_spectrum.h"

#include <cmath>

#include "analysis/decibels.h"
#include "analysis/failure_reasons.h"
#include "analysis/toolkit/spectrum.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

int MPowerSpectrum(void) {
    // The count is the loaded signal's; the panel's count takes effect only
    // with the next signal, so the buffers are never overrun.
    const int n = NrSignalSamples;
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &signalSampleRate);
    if (detrendsignalData == nullptr || pspectr == nullptr || xx == nullptr || n < 1 ||
        pspectrCapacity < n + 1) {
        return 0;
    }

    for (int k = 0; k < n; ++k) pspectr[k] = detrendsignalData[k];
    const int status = Spectrum(pspectr, n);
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
