// start: the time-frequency representation of the analysed signal by the
// method chosen on the panel, with the parameters its controls hold now.
#include "analysis/time_frequency.h"

#include <algorithm>
#include <vector>

#include "analysis/failure_reasons.h"
#include "analysis/power_spectrum.h"
#include "analysis/tf_compute.h"
#include "analysis/tf_display.h"
#include "analysis/tf_result.h"
#include "analysis/toolkit/toolkit.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// Failure codes of start. 6 is unused; 8 is a method code outside 1..5; 9 a
// result larger than Kestrel holds.
const int kColorTableFailed = 7;
const int kUnknownMethod = 8;
const int kResultTooLarge = 9;

// Set by a completed computation, together with what it was computed into,
// so that a later buffer or dimension change is noticed too.
bool resultReady = false;
const double* readySpectrogram = nullptr;
int readyRows = 0;
int readyColumns = 0;
// The scale the result was normalised to. The scale switch takes the image
// down and computes it again; until that succeeds (it may be cancelled or
// refused) the values held are in the other scale and on show nowhere. The
// rule for values of 0 or below likewise.
int readyDecibel = 0;
int readyNegative = kTfNegativeFloor;
// Which values of Spectrogram were below zero, for a result in decibels by
// the magnitude rule (whose numbers no longer tell); null otherwise.
unsigned long long* shownNegativeCells = nullptr;
long long shownNegativeCount = 0;

// What the result on show was computed from: its parameters and a
// fingerprint of the signal, so that its raw values can be computed again.
TfRequest readyRequest;
unsigned long long readySignalPrint = 0;

// FNV-1a over the samples' bytes: a signal read anew or detrended changes it.
unsigned long long SignalFingerprint(const double* samples, int n) {
    unsigned long long hash = 14695981039346656037ull;
    if (samples == nullptr) return hash;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples);
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) * sizeof(double) : 0;
    for (std::size_t k = 0; k < size; k++) {
        hash = (hash ^ bytes[k]) * 1099511628211ull;
    }
    return hash;
}

// The status behind a failed step, for the second line of its message.
int failureStatus = SptSuccess;

// One computation: what the panel asked for, and what it gave. Its result
// and window are buffers of its own until it succeeds, so that a cancelled
// computation leaves the program as it was.
struct Computation {
    TfRequest request;
    TfGeometry geometry;
    int decibel = 0;
    int negative = kTfNegativeFloor;
    int fftSizeEntered = 0;  // the panel's FFT size when it was raised for the window, else 0
    int status = 0;  // the toolkit's
    double* result = nullptr;
    double* window = nullptr;
    unsigned long long* negativeCells = nullptr;  // decibels by magnitude only
    double maxValue = 0, minValue = 0;
    char tooLarge[160] = "";
    unsigned long long signalPrint = 0;
    SptProgress progress;
};
Computation job;
void (*progressHook)(void*) = nullptr;
void* progressHookData = nullptr;
// Test hook: the buffer obtained at this count from now (1 the next) is
// refused as the system would refuse it; 0 refuses none.
int refusedObtain = 0;

// Every buffer of the Compute path comes through here: false, with buffer
// null, when the system has no memory for it.
template <typename T>
bool ObtainComputationBuffer(T*& buffer, long long count) {
    if (refusedObtain > 0 && --refusedObtain == 0) {
        buffer = nullptr;
        return false;
    }
    ObtainBuffer(buffer, count);
    return buffer != nullptr;
}

const char* FailureMessage(int code) {
    switch (code) {
        case 1: return "While call to function 'SptRealEasyGaborSpectrogram'!";
        case 2: return "While call to function 'SptRealSTFTSpectrogram'!";
        case 3: return "While call to function 'SptRealWignerVilleDistribution'!";
        case 4: return "While call to function 'SptRealChoiWilliamsDistribution'!";
        case 5: return "While call to function 'SptRealConeShapedDistribution'!";
        case kColorTableFailed: return "While call to function 'getColorTable'!";
        case kResultTooLarge: return job.tooLarge;
        default: return "Unknown time-frequency method: choose one of the five methods.";
    }
}

// The method and its parameters as the panel holds them now. The sample count
// is the loaded signal's, not the panel's, so the toolkit never reads past the
// signal's buffer.
TfRequest ReadRequest(void) {
    TfRequest r;
    r.samples = NrSignalSamples;
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &r.sampleRate);
    GetCtrlVal(panelHandle, PANEL_METHOD, &r.method);
    switch (r.method) {
        case 1:
            GetCtrlVal(panelHandle, PANEL_ORDER, &r.order);
            GetCtrlVal(panelHandle, PANEL_WIN_LENGTH, &r.winLength);
            GetCtrlVal(panelHandle, PANEL_VARIANCE, &r.variance);
            GetCtrlVal(panelHandle, PANEL_ANALYTIC, &r.analytic);
            break;
        case 2:
            GetCtrlVal(panelHandle, PANEL_WIN_LENGTH, &r.winLength);
            GetCtrlVal(panelHandle, PANEL_WIN_TYPE, &r.winType);
            break;
        case 3:
        case 4:
        case 5:
            GetCtrlVal(panelHandle, PANEL_FREQ_BINS, &r.bins);
            GetCtrlVal(panelHandle, PANEL_ANALYTIC, &r.analytic);
            if (r.method != 3) GetCtrlVal(panelHandle, PANEL_ALPHA, &r.alpha);
            break;
        default:
            break;
    }
    GetCtrlVal(panelHandle, PANEL_TIME_STEP, &r.timeStep);
    if (r.method == 2) GetCtrlVal(panelHandle, PANEL_FFT_SIZE, &r.fftSize);
    return r;
}

// The state variables of the computation, as the request and its geometry
// give them: the method's parameters, the STFT window (taken over from the
// computation) and the result geometry.
void RecordComputation(Computation& c) {
    const TfRequest& r = c.request;
    signalSampleRate = r.sampleRate;
    Method = r.method;
    switch (Method) {
        case 1:
            order = r.order;
            winLength = c.geometry.winLength;
            var = r.variance;
            analytical_sig = r.analytic;
            timeInterval = r.timeStep;
            break;
        case 2:
            winLength = c.geometry.winLength;
            winType = r.winType;
            timeInterval = r.timeStep;
            if (c.window != nullptr) {
                ReleaseBuffer(analysisWindowInfo.win);
                analysisWindowInfo.win = c.window;
                c.window = nullptr;
            }
            analysisWindowInfo.w_len = winLength;
            analysisWindowInfo.dM = r.timeStep;
            analysisWindowInfo.N = r.fftSize;
            break;
        case 3:
        case 4:
        case 5:
            Num_of_Frequency_Bins = r.bins;
            analytical_sig = r.analytic;
            if (Method != 3) Alpha = r.alpha;
            timeInterval = r.timeStep;
            break;
        default:
            break;
    }
    rows = c.geometry.rows;
    columns = c.geometry.columns;
    dx = c.geometry.dx;
    dy = c.geometry.dy;
}

// Off the event loop: the kernel and the normalisation, into the
// computation's own buffer. Touches no control.
int Work(void* data) {
    Computation& c = *static_cast<Computation*>(data);
    SptProgressScope scope(&c.progress);
    c.status = TfCompute(c.request, c.geometry, detrendsignalData, c.window, c.result);
    if (c.status == 0 && !c.progress.stop) {
        TfNormalise(c.result, static_cast<long long>(c.geometry.rows) * c.geometry.columns,
                    c.decibel, &c.maxValue, &c.minValue, c.negative, c.negativeCells);
    }
    return c.status;
}

void Cancel(void* data) { static_cast<Computation*>(data)->progress.stop = true; }

void ShowProgress(void* data) { ShowComputationProgress(static_cast<Computation*>(data)->progress); }

// pspectr and xx serve the power spectrum (N + 1 values) and the instantaneous
// spectrum (columns + 1 values); make them hold the larger before either
// runs. Fresh blocks are cleared so that no read-out shows stale memory.
// False when there is no memory for them; the old blocks then stay.
bool FitSpectrumBuffers(void) {
    const int needed = std::max(NrSignalSamples, columns) + 1;
    if (pspectr != nullptr && xx != nullptr && pspectrCapacity >= needed) return true;
    double* spectrum = nullptr;
    double* frequencies = nullptr;
    if (!ObtainComputationBuffer(spectrum, needed) ||
        !ObtainComputationBuffer(frequencies, needed)) {
        ReleaseBuffer(spectrum);
        return false;
    }
    // The spectrum graph may still show the old blocks: it goes first.
    DeleteGraphPlot(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    ReleaseBuffer(pspectr);
    ReleaseBuffer(xx);
    pspectr = spectrum;
    xx = frequencies;
    std::fill(pspectr, pspectr + needed, 0.0);
    std::fill(xx, xx + needed, 0.0);
    pspectrCapacity = needed;
    return true;
}

void MarkResultReady(bool ready) {
    resultReady = ready;
    readySpectrogram = Spectrogram;
    readyRows = rows;
    readyColumns = columns;
    readyDecibel = dB;
    readyNegative = negativeRule;
}

// The computation's result becomes Spectrogram. The image reads the old one
// where it lies, so it goes first.
void TakeOverResult(Computation& c) {
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    ReleaseBuffer(Spectrogram);
    Spectrogram = c.result;
    c.result = nullptr;
    ReleaseBuffer(shownNegativeCells);
    shownNegativeCells = c.negativeCells;
    c.negativeCells = nullptr;
    shownNegativeCount = static_cast<long long>(c.geometry.rows) * c.geometry.columns;
}

void ReleaseComputationBuffers(Computation& c) {
    ReleaseBuffer(c.result);
    ReleaseBuffer(c.window);
    ReleaseBuffer(c.negativeCells);
}

void ShowComputation(Computation& c, int code, int reason);

// The computation's own buffers: its result, the sign map of a result in
// decibels by magnitude, the STFT window (built here). False when the system
// has no memory for one of them.
bool ObtainJobBuffers(Computation& c) {
    const long long count = static_cast<long long>(c.geometry.rows) * c.geometry.columns;
    if (!ObtainComputationBuffer(c.result, count)) return false;
    if (c.decibel == 1 && c.negative == kTfNegativeMagnitude &&
        !ObtainComputationBuffer(c.negativeCells, TfCellMapWords(count))) {
        return false;
    }
    if (c.request.method == 2) {
        if (!ObtainComputationBuffer(c.window, c.geometry.winLength)) return false;
        TfBuildWindow(c.request.winType, c.window, c.geometry.winLength);
    }
    return true;
}

// Back on the event loop. A cancelled computation is nothing that happened:
// its buffers go, and the panel is as it was before Compute.
void Finished(int status, void* data) {
    Computation& c = *static_cast<Computation*>(data);
    ComputingOff();
    if (c.progress.stop || status == SptCancelled) {
        ReleaseComputationBuffers(c);
        BusyOff();
        return;
    }
    ShowComputation(c, 0, SptSuccess);
}

// What a finished computation (or one refused before it began, with its
// failure code and the toolkit status that says why) leaves: its parameters
// and geometry in the state variables, the cursor down and, on success, the
// result drawn; on failure the previous image stays and the cursor switch is
// dimmed.
void ShowComputation(Computation& c, int code, int reason) {
    error = code;
    failureStatus = reason;
    TakeCursorDown();
    first_spectrog = 1;
    first_pspect = 1;
    first_method = 1;
    MarkResultReady(false);
    RecordComputation(c);
    if (error == 0 && c.status != 0) {
        error = Method;
        failureStatus = c.status;
    }
    if (error == 0) {
        // The colour map first: without it the previous image, and the result
        // it reads, stay.
        maxValue = c.maxValue;
        minValue = c.minValue;
        if (ColorTimeFrequencyResult() < 0) error = kColorTableFailed;
    }
    if (error == 0) {
        TakeOverResult(c);
        DrawTimeFrequencyResult();
    }
    ReleaseComputationBuffers(c);
    if (error == 0 && !FitSpectrumBuffers()) {
        // The image is drawn, but the cursor would have no row to read into.
        error = Method;
        failureStatus = SptOutOfMemory;
    }
    if (error == 0) {
        MPowerSpectrum();
        MarkResultReady(true);
        readyRequest = c.request;
        if (Method == 1 || Method == 2) readyRequest.winLength = c.geometry.winLength;
        readySignalPrint = c.signalPrint;
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 0);
        SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Power");
    } else {
        // Whatever Spectrogram holds now was not drawn, or not computed.
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 1);
    }
    BusyOff();
    if (c.fftSizeEntered != 0) {
        // The panel shows the transform size used, and says why it changed.
        SetCtrlVal(panelHandle, PANEL_FFT_SIZE, c.request.fftSize);
        const std::string note = TfFftSizeRaisedNote(c.fftSizeEntered, c.request.fftSize) + ".";
        SetCtrlVal(panelHandle, PANEL_STATUS, note.c_str());
    }
    if (error != 0) ReportFailure(FailureMessage(error), failureStatus);
}

}  // namespace

int TimeFrequencyResultReady(void) {
    return resultReady && Spectrogram != nullptr && Spectrogram == readySpectrogram &&
           rows == readyRows && columns == readyColumns;
}

int TimeFrequencyImageShown(void) {
    return TimeFrequencyResultReady() && first_spectrog == 1 && first_method == 1 &&
           dB == readyDecibel && negativeRule == readyNegative;
}

int TimeFrequencyValueBelowZero(int row, int column) {
    if (!TimeFrequencyResultReady() || row < 0 || row >= rows || column < 0 ||
        column >= columns) {
        return 0;
    }
    const long long k = static_cast<long long>(row) * columns + column;
    if (readyDecibel != 1) return Spectrogram[k] < 0;
    if (shownNegativeCells == nullptr || k >= shownNegativeCount) return 0;
    return TfCellMarked(shownNegativeCells, k) ? 1 : 0;
}

TfRequest TimeFrequencyResultRequest(void) { return readyRequest; }

int RawResultRequest(TfRequest* request, TfGeometry* geometry, double** window) {
    if (!TimeFrequencyResultReady()) return kRawNoResult;
    if (readyRequest.samples != NrSignalSamples ||
        SignalFingerprint(detrendsignalData, NrSignalSamples) != readySignalPrint) {
        return kRawSignalChanged;
    }
    if (TfGeometryOf(readyRequest, geometry, nullptr, 0) != kTfGeometryOk ||
        geometry->rows != rows || geometry->columns != columns) {
        return kRawNoResult;
    }
    *request = readyRequest;
    *window = nullptr;
    if (request->method == 2) {
        if (!ObtainComputationBuffer(*window, geometry->winLength)) return SptOutOfMemory;
        TfBuildWindow(request->winType, *window, geometry->winLength);
    }
    return 0;
}

int ComputeRawResult(double* result) {
    TfRequest request;
    TfGeometry g;
    double* window = nullptr;
    int status = RawResultRequest(&request, &g, &window);
    if (status == 0) status = TfCompute(request, g, detrendsignalData, window, result);
    ReleaseBuffer(window);
    return status;
}

void RefuseComputationBuffer(int nth) { refusedObtain = nth > 0 ? nth : 0; }

void ObserveComputationProgress(void (*hook)(void* data), void* data) {
    progressHook = hook;
    progressHookData = data;
}

void ShowComputationProgress(const SptProgress& p) {
    const long long total = p.total, done = p.done;
    SetCtrlVal(panelHandle, PANEL_PROGRESS, total > 0 ? static_cast<int>(100 * done / total) : 0);
}

void ObserveProgress(SptProgress* progress) {
    progress->hook = progressHook;
    progress->hookData = progressHookData;
}

// Gathers the parameters, runs the computation off the event loop and shows
// its result when it ends (Finished). Nothing changes until then, so that
// Cancel leaves everything as it was.
int start(int panel, int control, int event, void* callbackData, int eventData1,
          int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT || BackgroundJobRunning()) return 0;

    BusyOn();
    job.request = ReadRequest();
    // A window longer than the transform would be folded: the transform
    // follows the window instead.
    const int fitted = TfFittedFftSize(job.request);
    job.fftSizeEntered = fitted != job.request.fftSize ? job.request.fftSize : 0;
    job.request.fftSize = fitted;
    job.decibel = dB;
    job.negative = negativeRule;
    job.status = 0;
    job.signalPrint = SignalFingerprint(detrendsignalData, NrSignalSamples);
    switch (TfGeometryOf(job.request, &job.geometry, job.tooLarge, sizeof job.tooLarge)) {
        case kTfGeometryOk:
            break;
        case kTfTooLarge:
            // Refused before anything changed: the previous result stays usable.
            error = kResultTooLarge;
            BusyOff();
            ReportFailure(FailureMessage(error), SptSuccess);
            return 0;
        case kTfUnknownMethod:
            ShowComputation(job, kUnknownMethod, SptSuccess);
            return 0;
        default:
            ShowComputation(job, job.request.method, SptInvalidLength);
            return 0;
    }
    if (!ObtainJobBuffers(job)) {
        // Refused before anything changed: the previous result stays usable.
        ReleaseComputationBuffers(job);
        error = job.request.method;
        BusyOff();
        ReportFailure(FailureMessage(error), SptOutOfMemory);
        return 0;
    }
    job.progress.done = 0;
    job.progress.total = 0;
    job.progress.stop = false;
    job.progress.hook = progressHook;
    job.progress.hookData = progressHookData;
    ComputingOn();
    static const JobFunctions functions = {Work, Cancel, ShowProgress, Finished};
    if (RunInBackground(&functions, &job) != 0) Finished(Work(&job), &job);
    return 0;
}

int cancel(int panel, int control, int event, void* callbackData, int eventData1,
           int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event == EVENT_COMMIT) CancelBackgroundJob(0);
    return 0;
}
