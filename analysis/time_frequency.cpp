// start: the time-frequency representation of the analysed signal by the
// method chosen on the panel, with the parameters its controls hold now.
#include "analysis/time_frequency.h"

#include <algorithm>

#include "analysis/failure_reasons.h"
#include "analysis/power_spectrum.h"
#include "analysis/tf_display.h"
#include "analysis/tf_result.h"
#include "analysis/toolkit/toolkit.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// Failure codes of start. 6 is unused; 8 is a method code outside 1..5.
const int kColorTableFailed = 7;
const int kUnknownMethod = 8;

// Larger results are refused before anything is allocated: two buffers of
// this many doubles are already 1 GiB.
const long long kLargestResult = 1LL << 26;

// Set by a completed computation, together with what it was computed into,
// so that a later buffer or dimension change is noticed too.
bool resultReady = false;
const double* readySpectrogram = nullptr;
int readyRows = 0;
int readyColumns = 0;

// The status behind a failed step, for the second line of its message.
int failureStatus = SptSuccess;

const char* FailureMessage(int code) {
    switch (code) {
        case 1: return "While call to function 'SptRealEasyGaborSpectrogram'!";
        case 2: return "While call to function 'SptRealSTFTSpectrogram'!";
        case 3: return "While call to function 'SptRealWignerVilleDistribution'!";
        case 4: return "While call to function 'SptRealChoiWilliamsDistribution'!";
        case 5: return "While call to function 'SptRealConeShapedDistribution'!";
        case kColorTableFailed: return "While call to function 'getColorTable'!";
        default: return "Unknown time-frequency method: choose one of the five methods.";
    }
}

// The largest power of two not above L: 2^floor(ln L / ln 2), worked out in
// integers so that an exact power of two is never rounded down by the
// logarithms. A length below 1 is left for the toolkit to refuse.
int RoundDownToPowerOfTwo(int length) {
    if (length < 1) return length;
    int power = 1;
    while (power <= length / 2) power *= 2;
    return power;
}

void BuildAnalysisWindow(void) {
    analysisWindowInfo.w_len = winLength;
    analysisWindowInfo.dM = 2;
    analysisWindowInfo.N = 256;
    ReleaseBuffer(analysisWindowInfo.win);
    ObtainBuffer(analysisWindowInfo.win, winLength);
    for (int k = 0; k < winLength; k++) analysisWindowInfo.win[k] = 1.0;
    switch (winType) {
        case 1: HanWin(analysisWindowInfo.win, winLength); break;
        case 2: HamWin(analysisWindowInfo.win, winLength); break;
        case 3: BlkHarrisWin(analysisWindowInfo.win, winLength); break;
        case 4: BkmanWin(analysisWindowInfo.win, winLength); break;
        default: break;  // 0 and anything unknown: rectangular
    }
}

// Reads the method's parameters and sets rows, columns, dx and dy. Returns 0
// when Method is not one of the five methods.
int ReadParametersAndDimensions(void) {
    const int n = NrSignalSamples;
    const double fs = signalSampleRate;
    switch (Method) {
        case 1:
            GetCtrlVal(panelHandle, PANEL_ORDER, &order);
            GetCtrlVal(panelHandle, PANEL_WIN_LENGTH, &winLength);
            GetCtrlVal(panelHandle, PANEL_VARIANCE, &var);
            timeInterval = 2;
            winLength = RoundDownToPowerOfTwo(winLength);
            // A refused query leaves no dimensions, and the computation is
            // then refused too rather than run into a buffer of stale size.
            rows = 0;
            columns = 0;
            SptGetEasyGaborSpDimSize(n, 0, winLength, var, timeInterval, &rows, &columns);
            dx = timeInterval / fs;
            break;
        case 2:
            GetCtrlVal(panelHandle, PANEL_WIN_LENGTH, &winLength);
            GetCtrlVal(panelHandle, PANEL_WIN_TYPE, &winType);
            winLength = RoundDownToPowerOfTwo(winLength);
            if (winLength <= kLargestResult) BuildAnalysisWindow();
            rows = n / 2 + 1;
            columns = 256 / 2;
            dx = 2 / fs;
            break;
        case 3:
        case 4:
        case 5:
            GetCtrlVal(panelHandle, PANEL_FREQ_BINS, &Num_of_Frequency_Bins);
            GetCtrlVal(panelHandle, PANEL_ANALYTIC, &analytical_sig);
            if (Method != 3) GetCtrlVal(panelHandle, PANEL_ALPHA, &Alpha);
            timeInterval = 2;
            rows = n / timeInterval;
            columns = Num_of_Frequency_Bins / 2;
            dx = timeInterval / fs;
            break;
        default:
            return 0;
    }
    dy = fs / (2 * columns);
    return 1;
}

// Dimensions the toolkit could not fill, or too large to hold.
bool ResultSizeRefused(void) {
    if (rows < 1 || columns < 1) return true;
    if (static_cast<long long>(rows) * columns > kLargestResult) return true;
    return Method == 2 && (winLength < 1 || winLength > kLargestResult);
}

void ReplaceResultBuffers(void) {
    const long long m = static_cast<long long>(rows) * columns;
    ReleaseBuffer(Spectrogram);
    ReleaseBuffer(SpectrogramInv);
    ObtainBuffer(Spectrogram, m);
    ObtainBuffer(SpectrogramInv, m);
}

// The toolkit call of the method; its failure code, or 0.
int ComputeRepresentation(void) {
    const int n = NrSignalSamples;
    int status = 0;
    switch (Method) {
        case 1:
            status = SptRealEasyGaborSpectrogram(detrendsignalData, n, winLength, var,
                                                 timeInterval, order, Spectrogram);
            break;
        case 2:
            status = SptRealSTFTSpectrogram(detrendsignalData, n, analysisWindowInfo,
                                            SptSymmetric, nullptr, nullptr, Spectrogram);
            break;
        case 3:
            status = SptRealWignerVilleDistribution(detrendsignalData, n, Num_of_Frequency_Bins,
                                                    timeInterval, analytical_sig, Spectrogram);
            break;
        case 4:
            status = SptRealChoiWilliamsDistribution(detrendsignalData, n, Num_of_Frequency_Bins,
                                                     timeInterval, Alpha, analytical_sig,
                                                     Spectrogram);
            break;
        case 5:
            status = SptRealConeShapedDistribution(detrendsignalData, n, Num_of_Frequency_Bins,
                                                   timeInterval, Alpha, analytical_sig,
                                                   Spectrogram);
            break;
    }
    failureStatus = status;
    return status != 0 ? Method : 0;
}

// pspectr and xx serve the power spectrum (N + 1 values) and the instantaneous
// spectrum (columns + 1 values); make them hold the larger before either
// runs. Fresh blocks are cleared so that no read-out shows stale memory.
void FitSpectrumBuffers(void) {
    const int needed = std::max(NrSignalSamples, columns) + 1;
    if (pspectr != nullptr && xx != nullptr && pspectrCapacity >= needed) return;
    ReleaseBuffer(pspectr);
    ReleaseBuffer(xx);
    ObtainBuffer(pspectr, needed);
    ObtainBuffer(xx, needed);
    std::fill(pspectr, pspectr + needed, 0.0);
    std::fill(xx, xx + needed, 0.0);
    pspectrCapacity = needed;
}

void MarkResultReady(bool ready) {
    resultReady = ready;
    readySpectrogram = Spectrogram;
    readyRows = rows;
    readyColumns = columns;
}

}  // namespace

int TimeFrequencyResultReady(void) {
    return resultReady && Spectrogram != nullptr && Spectrogram == readySpectrogram &&
           rows == readyRows && columns == readyColumns;
}

int TimeFrequencyImageShown(void) {
    return TimeFrequencyResultReady() && first_spectrog == 1 && first_method == 1;
}

// The sample count is not read from the panel here: NrSignalSamples stays the
// length of the loaded signal, so the toolkit never reads past its buffer.
int start(int panel, int control, int event, void* callbackData, int eventData1,
          int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;

    error = 0;
    failureStatus = SptSuccess;
    BusyOn();
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &signalSampleRate);
    GetCtrlVal(panelHandle, PANEL_METHOD, &Method);
    TakeCursorDown();
    first_spectrog = 1;
    first_pspect = 1;
    first_method = 1;
    MarkResultReady(false);

    if (!ReadParametersAndDimensions()) {
        error = kUnknownMethod;
    } else if (ResultSizeRefused()) {
        error = Method;
        failureStatus = SptInvalidLength;
    } else {
        ReplaceResultBuffers();
        error = ComputeRepresentation();
    }
    if (error == 0 && ShowTimeFrequencyResult() < 0) error = kColorTableFailed;
    if (error == 0) {
        FitSpectrumBuffers();
        MPowerSpectrum();
        MarkResultReady(true);
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 0);
        SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Power");
    } else {
        // Whatever Spectrogram holds now was not drawn, or not computed.
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 1);
    }

    BusyOff();
    if (error != 0) ReportFailure(FailureMessage(error), failureStatus);
    return 0;
}
