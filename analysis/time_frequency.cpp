// start: the time-frequency representation of the analysed signal by the
// method chosen on the panel, with the parameters its controls hold now.
#include "analysis/time_frequency.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "analysis/failure_reasons.h"
#include "analysis/power_spectrum.h"
#include "analysis/tf_compute.h"
#include "analysis/tf_display.h"
#include "analysis/tf_methods.h"
#include "analysis/tf_result.h"
#include "analysis/tf_view.h"
#include "analysis/toolkit/toolkit.h"
#include "analysis/visible_range.h"
#include "app/panel_states.h"
#include "app/state.h"
#include "interaction/method.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

// Failure codes of start. 6 is unused; 8 is a method code outside 1..5; 9 a
// result larger than Kestrel holds.
const int kColorTableFailed = 7;
const int kUnknownMethod = 8;
const int kResultTooLarge = 9;

// The result the window keeps: set by a completed computation, together
// with the buffer it was computed into, so that a later buffer or dimension
// change is noticed too. Spectrogram points at its values.
bool resultReady = false;
TfResult shown;

// The status behind a failed step, for the second line of its message.
int failureStatus = SptSuccess;

// One computation: what the panel asked for, and what it gave. Its result
// and window are buffers of its own until it succeeds, so that a cancelled
// computation leaves the program as it was.
struct Computation {
    TfResult result;
    int decibel = 0;
    int negative = kTfNegativeFloor;
    int fftSizeEntered = 0;  // the panel's FFT size when it was raised for the window, else 0
    int fftSizeUsed = 0;
    int status = 0;  // the toolkit's
    double maxValue = 0, minValue = 0;
    char tooLarge[160] = "";
    SptProgress progress;
    // A result too large to wait for: computed at grid (the whole record
    // over the plot's columns) through view, which the window keeps for the
    // ranges the user zooms to.
    bool viewed = false;
    TfViewGrid grid;
    std::shared_ptr<TfView> view;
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
    return ObtainBuffer(buffer, count);
}

const char* FailureMessage(int code) {
    if (const TfMethod* m = TfMethodOf(code)) {
        // What happened, in the method's own name; the reason follows.
        static std::string said;
        said = std::string("The ") + m->name + " could not be computed.";
        return said.c_str();
    }
    switch (code) {
        case kColorTableFailed: return "While call to function 'getColorTable'!";
        case kResultTooLarge: return job.tooLarge;
        default: return "Unknown time-frequency method: choose one of the five methods.";
    }
}

// The method and its parameters as the panel holds them now: the controls
// the method shows. The sample count is the loaded signal's, not the
// panel's, so the toolkit never reads past the signal's buffer.
TfRequest ReadRequest(void) {
    TfRequest r;
    r.samples = NrSignalSamples;
    GetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, &r.sampleRate);
    GetCtrlVal(panelHandle, PANEL_METHOD, &r.method);
    if (const TfMethod* m = TfMethodOf(r.method)) {
        for (const TfMethodParameter& p : m->parameters) {
            TfParameterOf(p.id).set(r, ReadParameterControl(p.id));
        }
    }
    return r;
}

// The state variables of the computation, as the request and its geometry
// give them: the method's parameters, the STFT window it was computed with
// and the result geometry.
void RecordComputation(Computation& c) {
    const TfRequest& r = c.result.request;
    const TfGeometry& g = c.result.geometry;
    signalSampleRate = r.sampleRate;
    Method = r.method;
    const TfMethod* m = TfMethodOf(Method);
    for (const TfMethodParameter& p : m != nullptr ? m->parameters : std::vector<TfMethodParameter>{}) {
        switch (p.id) {
            case kTfWindowLength: winLength = g.winLength; break;
            case kTfWindowType: winType = r.winType; break;
            case kTfOrder: order = r.order; break;
            case kTfVariance: var = r.variance; break;
            case kTfBins: Num_of_Frequency_Bins = r.bins; break;
            case kTfAnalytic: analytical_sig = r.analytic; break;
            case kTfAlpha: Alpha = r.alpha; break;
            case kTfFftSize: analysisWindowInfo.N = r.fftSize; break;
            case kTfTimeStep: timeInterval = r.timeStep; break;
            default: break;
        }
    }
    // The panel's record of the window the result was computed with.
    const std::vector<double>& used = c.result.window;
    if (!used.empty()) {
        double* window = nullptr;
        if (ObtainBuffer(window, static_cast<long long>(used.size()))) {
            std::copy(used.begin(), used.end(), window);
            ReleaseBuffer(analysisWindowInfo.win);
            analysisWindowInfo.win = window;
        }
        analysisWindowInfo.w_len = g.winLength;
        analysisWindowInfo.dM = r.timeStep;
    }
    rows = g.rows;
    columns = g.columns;
    dx = g.dx;
    dy = g.dy;
}

// The first picture of a result too large to wait for: the signal prepared
// once for every range to come, and the whole record at the plot's grid,
// which becomes the result the window keeps.
int WorkThroughView(Computation& c) {
    SptProgressScope scope(&c.progress);
    TfResult plan;
    std::vector<double> prepared;
    int status = 0;
    try {
        TfPlan(detrendsignalData, c.result.request, &plan, &prepared, &status, nullptr, 0,
               kTfAnyResultSize);
        if (status != 0) return status;
        c.view = std::make_shared<TfView>(detrendsignalData, plan, std::move(prepared),
                                          kKeptPieceBytes);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    std::shared_ptr<const TfViewPiece> piece;
    status = c.view->Compute(c.grid, &piece);
    if (status != 0) return status;
    if (c.progress.stop) return SptCancelled;
    TfResult& r = c.result;
    r.window = plan.window;
    r.geometry.rows = piece->grid.rowCount;
    r.geometry.dx = piece->geometry.dx;
    r.values = piece->values;
    r.statistics = piece->statistics;
    return 0;
}

// Off the event loop: the kernel and the normalisation, into the
// computation's own buffer. Touches no control.
int Work(void* data) {
    Computation& c = *static_cast<Computation*>(data);
    c.status = c.viewed ? WorkThroughView(c) : TfRun(detrendsignalData, &c.result, &c.progress);
    if (c.status == 0 && !c.progress.stop) {
        c.result.ShownExtremes(c.result.Scale(c.decibel, c.negative), &c.maxValue, &c.minValue);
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

void MarkResultReady(bool ready) { resultReady = ready; }

// The computation's result becomes the one the window keeps. The image reads
// the old values where they lie, so it goes first.
void TakeOverResult(Computation& c) {
    DeleteGraphPlot(panelHandle, PANEL_TF_GRAPH, VAL_ALL_PLOTS, VAL_DELAYED_DRAW);
    ReleaseTimeFrequencyResult();
    shown = std::move(c.result);
    c.result = TfResult{};
    Spectrogram = shown.values.get();
}

void ReleaseComputationBuffers(Computation& c) {
    c.result.values.reset();
    c.view.reset();
}

void ShowComputation(Computation& c, int code, int reason);

// The computation's own buffers: its result, the sign map of a result in
// decibels by magnitude, the STFT window (built here). False when the system
// has no memory for one of them.
bool ObtainJobBuffers(Computation& c) {
    double* values = nullptr;
    if (!ObtainComputationBuffer(values, c.result.Count())) return false;
    c.result.values = std::shared_ptr<double[]>(values, [](double* p) { ReleaseBlock(p); });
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
        if (ColorTimeFrequencyResult(c.maxValue, c.minValue) < 0) error = kColorTableFailed;
    }
    std::shared_ptr<TfView> view = std::move(c.view);
    if (error == 0) {
        TakeOverResult(c);
        ShowThroughView(std::move(view));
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
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 0);
        SetCtrlAttribute(panelHandle, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, PowerAxisName());
        VisibleRangeChanged();
    } else {
        // Whatever Spectrogram holds now was not drawn, or not computed.
        SetCtrlAttribute(panelHandle, PANEL_CURSOR_SWITCH, ATTR_DIMMED, 1);
    }
    BusyOff();
    if (c.fftSizeEntered != 0) {
        // The panel shows the transform size used, and says why it changed.
        SetCtrlVal(panelHandle, PANEL_FFT_SIZE, c.fftSizeUsed);
        const std::string note = TfFftSizeRaisedNote(c.fftSizeEntered, c.fftSizeUsed) + ".";
        SetCtrlVal(panelHandle, PANEL_STATUS, note.c_str());
    }
    if (error != 0) ReportFailure(FailureMessage(error), failureStatus);
}

}  // namespace

int TimeFrequencyResultReady(void) {
    return resultReady && Spectrogram != nullptr && Spectrogram == shown.values.get() &&
           rows == shown.geometry.rows && columns == shown.geometry.columns;
}

int TimeFrequencyImageShown(void) {
    return TimeFrequencyResultReady() && first_spectrog == 1 && first_method == 1;
}

int TimeFrequencyValueBelowZero(int row, int column) {
    if (!TimeFrequencyResultReady() || row < 0 || row >= rows || column < 0 ||
        column >= columns) {
        return 0;
    }
    return Spectrogram[static_cast<long long>(row) * columns + column] < 0 ? 1 : 0;
}

TfRequest TimeFrequencyResultRequest(void) { return shown.request; }

const TfResult* ShownTimeFrequencyResult(void) {
    return TimeFrequencyResultReady() ? &shown : nullptr;
}

const TfResult& KeptTimeFrequencyResult(void) { return shown; }

TfDisplayScale ShownDisplayScale(void) { return shown.Scale(dB, negativeRule); }

double ShownValue(int row, int column) {
    return TfShownValue(ShownDisplayScale(),
                        Spectrogram[static_cast<long long>(row) * columns + column]);
}

void ShownExtremes(double* high, double* low) { shown.ShownExtremes(ShownDisplayScale(), high, low); }

bool WidenShownStatistics(const TfValueStatistics& statistics) {
    const TfValueStatistics wider = TfCombineStatistics(shown.statistics, statistics);
    if (std::memcmp(&wider, &shown.statistics, sizeof wider) == 0) return false;
    shown.statistics = wider;
    return true;
}

void ReleaseTimeFrequencyResult(void) {
    ForgetView();
    // A buffer put in Spectrogram by other means than a computation is
    // released as any other.
    if (Spectrogram != nullptr && Spectrogram != shown.values.get()) ReleaseBuffer(Spectrogram);
    shown = TfResult{};
    Spectrogram = nullptr;
}

void KeepTimeFrequencyResult(TfResult result) {
    ReleaseTimeFrequencyResult();
    shown = std::move(result);
    Spectrogram = shown.values.get();
    rows = shown.geometry.rows;
    columns = shown.geometry.columns;
    dx = shown.geometry.dx;
    dy = shown.geometry.dy;
    MarkResultReady(true);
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


// Gathers the parameters, runs the computation off the event loop and shows
// its result when it ends (Finished). Nothing changes until then, so that
// Cancel leaves everything as it was.
int start(int panel, int control, int event, void* callbackData, int eventData1,
          int eventData2) {
    (void)panel, (void)control, (void)callbackData, (void)eventData1, (void)eventData2;
    if (event != EVENT_COMMIT) return 0;
    // A range being computed for the image gives way to a new computation.
    StopViewWork();
    if (BackgroundJobRunning()) return 0;

    BusyOn();
    job.result = TfResult{};
    TfRequest& request = job.result.request;
    request = ReadRequest();
    // A window longer than the transform would be folded: the transform
    // follows the window instead.
    const int fitted = TfFittedFftSize(request);
    job.fftSizeEntered = fitted != request.fftSize ? request.fftSize : 0;
    job.fftSizeUsed = fitted;
    request.fftSize = fitted;
    job.decibel = dB;
    job.negative = negativeRule;
    job.status = 0;
    TfSource& source = job.result.source;
    source.file = file_name;
    if (is_detrend == 1) {
        source.wavelet = detrendedWavelet;
        source.level = detrendedLevel;
        source.extension = detrendedExtension;
    }
    source.signalPrint = TfSignalFingerprint(detrendsignalData, NrSignalSamples);
    switch (TfGeometryOf(request, &job.result.geometry, job.tooLarge, sizeof job.tooLarge,
                         kTfAnyResultSize)) {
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
            ShowComputation(job, request.method, SptInvalidLength);
            return 0;
    }
    TfUseWindowLength(&job.result);
    // A result larger than a first picture should wait for is computed at the
    // plot's grid; the ranges the user zooms to follow at their own.
    const TfGeometry& whole = job.result.geometry;
    job.viewed = job.result.Count() > WholeResultValues();
    job.view.reset();
    if (job.viewed) {
        job.grid = ImageGridOf(job.result.request, 0, (whole.rows - 1) * whole.dx);
    }
    if (!job.viewed && !ObtainJobBuffers(job)) {
        // Refused before anything changed: the previous result stays usable.
        ReleaseComputationBuffers(job);
        error = request.method;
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
