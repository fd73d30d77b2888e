// The power spectrum of the analysed signal, drawn on its side: frequency up
// the left axis, power along the bottom, so that it stands beside the image
// and shares its frequency range once an image exists.
#include "analysis/power_spectrum.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "analysis/decibels.h"
#include "analysis/failure_reasons.h"
#include "analysis/tf_compute.h"
#include "analysis/tf_result.h"
#include "analysis/toolkit/spectrum.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// Where the spectrum turns from one transform of the whole signal to Welch's
// average, and Welch's segment: the toolkit's, unless a test lowered them.
long long longestWhole = kWholeSpectrumLongest;
int welchSegment = kWelchSegmentLength;

// The spectrum of the signal it was computed from (its first length/2 + 1
// values): the signal changes on a read, an acquisition or a detrending, not
// on a Compute, a change of scale or of method, so those redraw it without
// transforming the signal again.
struct KeptSpectrum {
    const double* signal = nullptr;
    int n = 0;
    unsigned long long print = 0;
    SpectrumShape shape;
    std::vector<double> values;
};
KeptSpectrum kept;
long long computations = 0;
std::string axisName = "Power";

// pspectr as the spectrum of the n samples of detrendsignalData in the given
// shape: length/2 + 1 values (a whole spectrum's other values 0, as
// Spectrum leaves them), from the kept spectrum when it is that signal's.
// 0, or the toolkit's status.
int FillSpectrum(int n, const SpectrumShape& shape) {
    const unsigned long long print = TfSignalFingerprint(detrendsignalData, n);
    const std::size_t half = static_cast<std::size_t>(shape.length / 2) + 1;
    const bool whole = shape.segments == 1;
    if (kept.signal == detrendsignalData && kept.n == n && kept.print == print &&
        kept.shape.length == shape.length && kept.shape.segments == shape.segments &&
        kept.values.size() == half) {
        std::copy(kept.values.begin(), kept.values.end(), pspectr);
        if (whole) std::fill(pspectr + half, pspectr + n, 0.0);
        return 0;
    }
    kept = KeptSpectrum{};
    computations++;
    int status = 0;
    if (whole) {
        std::copy(detrendsignalData, detrendsignalData + n, pspectr);
        status = Spectrum(pspectr, n);
    } else {
        status = WelchSpectrum(detrendsignalData, n, static_cast<int>(shape.length), pspectr);
    }
    if (status != 0) return status;
    try {
        kept.values.assign(pspectr, pspectr + half);
        kept.signal = detrendsignalData;
        kept.n = n;
        kept.print = print;
        kept.shape = shape;
    } catch (const std::bad_alloc&) {
        kept = KeptSpectrum{};  // computed again next time
    }
    return 0;
}

// "Power", or for Welch's average what it averaged, short enough for the
// narrow graph: "Power (Welch, 2 047 × 65 536)", segments × their samples.
std::string AxisNameOf(const SpectrumShape& shape) {
    if (shape.segments == 1) return "Power";
    return "Power (Welch, " + TfGroupedDigits(shape.segments) + " × " +
           TfGroupedDigits(shape.length) + ")";
}

}  // namespace

long long PowerSpectrumComputations(void) { return computations; }

const char* PowerAxisName(void) { return axisName.c_str(); }

void SetSpectrumLimitsForTests(long long longest, int segment) {
    longestWhole = longest > 0 ? longest : kWholeSpectrumLongest;
    welchSegment = segment > 0 ? segment : kWelchSegmentLength;
}

int MPowerSpectrum(void) {
    // The count is the loaded signal's; the panel's count takes effect only
    // with the next signal, so the buffers are never overrun.
    const int n = NrSignalSamples;
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &signalSampleRate);
    if (detrendsignalData == nullptr || pspectr == nullptr || xx == nullptr || n < 1 ||
        pspectrCapacity < static_cast<long long>(n) + 1) {
        return 0;
    }

    // A whole spectrum of n values, or Welch's of a segment's (fewer).
    const SpectrumShape shape = PowerSpectrumShape(n, longestWhole, welchSegment);
    const int length = static_cast<int>(shape.length);
    const int values = shape.segments == 1 ? n : length / 2 + 1;
    const int status = FillSpectrum(n, shape);
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    if (status != 0) {
        // What Spectrum refused is not a power spectrum: the graph stays empty.
        axisName = "Power";
        SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, PowerAxisName());
        ReportFailure("While call to function 'Spectrum'!", status);
        return status;
    }

    if (dB == 1) {
        int maxIndex = 0;
        int minIndex = 0;
        MaxMin1D(pspectr, values, &maxValue, &maxIndex, &minValue, &minIndex);
        for (int k = 0; k < values; ++k) {
            // A silent signal has no strongest value to refer to: all of it
            // lies at the floor, 10·log10(eps).
            const double ratio = maxValue > 0 ? pspectr[k] / maxValue : 0.0;
            pspectr[k] = PowerRatioDecibels(ratio + eps);
        }
    }

    xx[0] = 0;
    for (int k = 0; k < length / 2; ++k) xx[k + 1] = xx[k] + signalSampleRate / length;

    const double top = first_spectrog == 1 ? columns * dy - dy : signalSampleRate / 2.0;
    SetAxisScalingMode(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, top);
    PlotXY(panelHandle, PANEL_SPECTRUM_GRAPH, pspectr, xx, length / 2, VAL_DOUBLE, VAL_DOUBLE,
           VAL_THIN_LINE, VAL_BLACK);
    axisName = AxisNameOf(shape);
    SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, PowerAxisName());
    return 0;
}

int power_spectr(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    MPowerSpectrum();
    return 0;
}
