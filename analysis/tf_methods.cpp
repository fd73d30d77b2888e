// The table of time-frequency methods and their parameters.
#include "analysis/tf_methods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/wigner_ville.h"

namespace {

// Formats one value through a 64-byte buffer, where a longer text is cut rather than overrun. The
// format must hold exactly one conversion for a double, such as %g, because the two overloads are
// told apart by the value's type and not by the format.
std::string Printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
// The overload for whole numbers: its format needs %d, and a double passed by mistake would select
// the other overload and no longer match it.
std::string Printed(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Builds the table that TfParameterOf indexes, so each entry must sit at the index equal to its
// own id. The getters and setters exchange every value as a double. The setters of whole numbers
// cut the fraction off and check no range, so a value has to be within its limits before it is
// set.
std::vector<TfParameter> MakeParameters() {
    using K = TfValueKind;
    // Sized before it is filled, because the entries are assigned by id and not appended; an id
    // without an assignment below would keep an empty entry.
    std::vector<TfParameter> p(kTfParameterCount);
    // The entered length is stored and printed as it is, with no rounding here: a request of 100
    // is titled "window 100" although the window computed with has 64 samples.
    p[kTfWindowLength] = {
        kTfWindowLength, "window-length", "Window length, samples, rounded down to a power of two",
        K::Whole, 1, 65536, false, nullptr, nullptr, {}, {},
        [](const TfRequest& r) { return double(r.winLength); },
        [](TfRequest& r, double v) { r.winLength = int(v); },
        [](const TfRequest& r) { return Printed("window %d", r.winLength); }};
    // The words are indexed by TfRequest::winType, so both lists must keep the order of its codes,
    // 0 to 4, and stay equally long.
    p[kTfWindowType] = {
        kTfWindowType, "window", "STFT window", K::Choice, 0, 4, true, nullptr, nullptr,
        {"rectangular", "hanning", "hamming", "blackman-harris", "blackman"},
        {"no window", "Hanning", "Hamming", "Blackman-Harris", "Blackman"},
        [](const TfRequest& r) { return double(r.winType); },
        [](TfRequest& r, double v) { r.winType = int(v); },
        [](const TfRequest& r) {
            // This looks up the table that contains it. That works because it runs only when a
            // title is made, after the table exists; calling it while MakeParameters runs would
            // re-enter the table's own initialisation.
            return std::string(TfWordOf(TfParameterOf(kTfWindowType), r.winType, true));
        }};
    // The upper limit is asked of the toolkit, so the range offered here follows what its Gabor
    // kernel accepts.
    p[kTfOrder] = {
        kTfOrder, "order", "Gabor order", K::Whole, 0, double(SptGaborMaxOrder()), false,
        nullptr, nullptr, {}, {},
        [](const TfRequest& r) { return double(r.order); },
        [](TfRequest& r, double v) { r.order = int(v); },
        [](const TfRequest& r) { return Printed("order %d", r.order); }};
    // These are the fixed limits only. The one that depends on the window length, 4096 for a
    // window of 64 samples, is checked by GaborDisagreement.
    p[kTfVariance] = {
        kTfVariance, "variance",
        "Gabor window variance, samples^2 (at most the window length squared)", K::Real, 0.01,
        1e6, false, nullptr, nullptr, {}, {},
        [](const TfRequest& r) { return r.variance; },
        [](TfRequest& r, double v) { r.variance = v; },
        [](const TfRequest& r) { return Printed("variance %g", r.variance); }};
    // At least 2, since the columns are bins/2 in whole numbers: 2 bins give one column, and 1
    // would give none.
    p[kTfBins] = {
        kTfBins, "bins", "Frequency bins (columns: bins/2)", K::Whole, 2, 8192, false, nullptr,
        nullptr, {}, {},
        [](const TfRequest& r) { return double(r.bins); },
        [](TfRequest& r, double v) { r.bins = int(v); },
        [](const TfRequest& r) { return Printed("%d bins", r.bins); }};
    // The switch's state outlives a change of method in its own way (the
    // window keeps one for the Gabor spectrogram and one for the others).
    p[kTfAnalytic] = {
        kTfAnalytic, "analytic", "Use the analytic signal", K::Switch, 0, 1, true, "real",
        "Use the real signal", {}, {},
        [](const TfRequest& r) { return double(r.analytic != 0); },
        [](TfRequest& r, double v) { r.analytic = v != 0 ? 1 : 0; },
        [](const TfRequest& r) { return std::string(r.analytic ? "analytic" : "real signal"); }};
    // %g shortens the value, so the default of 0.000001 appears in a title as "α = 1e-06".
    p[kTfAlpha] = {
        kTfAlpha, "alpha", "Kernel parameter", K::Real, 0, 1e6, false, nullptr, nullptr, {}, {},
        [](const TfRequest& r) { return r.alpha; },
        [](TfRequest& r, double v) { r.alpha = v; },
        [](const TfRequest& r) { return Printed("α = %g", r.alpha); }};
    // The title prints the request's own size; a size raised by TfFittedFftSize shows only once it
    // has been stored in the request.
    p[kTfFftSize] = {
        kTfFftSize, "fft-size", "STFT transform size (raised to a longer window length)",
        K::PowerOfTwo, 64, 65536, true, nullptr, nullptr, {}, {},
        [](const TfRequest& r) { return double(r.fftSize); },
        [](TfRequest& r, double v) { r.fftSize = int(v); },
        [](const TfRequest& r) { return Printed("FFT %d", r.fftSize); }};
    // The lowest step is 1 because the row counts divide by it; the dimension functions below
    // still test for smaller steps themselves and then give 0 rows.
    p[kTfTimeStep] = {
        kTfTimeStep, "time-step", "Samples between result rows", K::Whole, 1, 65536, true,
        nullptr, nullptr, {}, {},
        [](const TfRequest& r) { return double(r.timeStep); },
        [](TfRequest& r, double v) { r.timeStep = int(v); },
        [](const TfRequest& r) { return Printed("step %d", r.timeStep); }};
    return p;
}

// A Gabor window of w samples (the entered length rounded down) takes a
// variance up to w²: a wider Gaussian no longer fits the window.
std::string GaborDisagreement(const TfRequest& r, TfParameterId* atFault) {
    // The rounded length counts, not the entered one: 100 becomes 64, so the variance may reach
    // 4096 and not 10000.
    const int w = TfRoundDownToPowerOfTwo(r.winLength);
    const double most = static_cast<double>(w) * w;
    // The limit itself is accepted. A length below 1 is passed over here, because it is not the
    // variance that is at fault, and a variance that is not a number fails the comparison and is
    // reported.
    if (w < 1 || r.variance <= most) return "";
    *atFault = kTfVariance;
    // The text has no subject, so the caller puts the name of the parameter in atFault before it.
    // %.17g writes the limit out in full, where %g would turn 4294967296 into 4.29497e+09.
    return "is more than a Gabor window of " + std::to_string(w) +
           " samples takes (at most its length squared, " + Printed("%.17g", most) + ")";
}

// The analytic signal (or the signal as complex values) the lag methods
// work on: 2·n doubles.
int PrepareAnalytic(const TfRequest& r, const double* signal, double* prepared) {
    // prepared must have room for AnalyticSize(r) doubles. r.analytic is applied here, which is
    // why the prepared kernels of methods 3 to 5 are not given it again.
    return SptPrepareAnalyticSignal(signal, r.samples, r.analytic, prepared);
}
// The same size with the analytic switch on or off, as both forms are held as pairs of doubles.
// The 2LL makes the product 64 bits wide, so a large sample count does not overflow an int.
long long AnalyticSize(const TfRequest& r) { return 2LL * r.samples; }

// Rows of the methods whose rows are one per time step of the signal.
long long StepRows(const TfRequest& r) { return r.timeStep >= 1 ? r.samples / r.timeStep : 0; }

// Builds the entries by position, so the values must follow the field order of TfMethod. The order
// of an entry's parameters is also the order in which TfRequestTitle prints them. In each
// parameter the second number is the default and the third a tighter upper limit, where 0 leaves
// the parameter's own limit in force.
std::vector<TfMethod> MakeMethods() {
    const double gaborWindow = SptGaborMaxWindowLength();
    const double gaborOrder = SptGaborMaxOrder();
    // Shared by methods 3 to 5, which have no window and so ignore the length given. 1000 samples
    // at step 2 with 256 bins give 500 rows of 128 columns.
    auto lagDimensions = [](const TfRequest& r, int, long long* rows, long long* columns) {
        *rows = StepRows(r);
        *columns = r.bins / 2;
    };
    std::vector<TfMethod> m;
    m.push_back({1, "gabor", "Gabor spectrogram", "Gabor spectrogram",
                 {{kTfWindowLength, 128, gaborWindow},
                  {kTfOrder, 2, gaborOrder},
                  {kTfVariance, 166.5, 0},
                  {kTfTimeStep, 2, 0},
                  {kTfAnalytic, 1, 0}},
                 [](const TfRequest& r, int window, long long* rows, long long* columns) {
                     // Both stay 0 when the step is below 1, so the result has no rows and the
                     // toolkit is not asked. They are ints because the toolkit writes through int
                     // pointers; the caller's are wider.
                     int gaborRows = 0, gaborColumns = 0;
                     if (r.timeStep >= 1) {
                         SptGetEasyGaborSpDimSize(r.samples, 0, window, r.variance, r.timeStep,
                                                  &gaborRows, &gaborColumns);
                     }
                     *rows = gaborRows;
                     *columns = gaborColumns;
                 },
                 false, false, "frequency bins", GaborDisagreement,
                 [](const TfRequest& r, const TfGeometry& g, const double* signal, const double*,
                    double* result) {
                     // Takes the rounded window length from the geometry, the one the dimensions
                     // were worked out with; r.winLength may still be the entered length.
                     return SptRealEasyGaborSpectrogram(signal, r.samples, g.winLength, r.variance,
                                                        r.timeStep, r.order, r.analytic, result);
                 },
                 [](const TfRequest& r, const TfGeometry& g, const double* signal, const double*,
                    const double* prepared, int first, int count, double* result) {
                     // A prepared signal must come from this entry's own preparation under the
                     // same analytic setting. Its layout depends on that setting, so r.analytic is
                     // passed along in both cases.
                     return prepared != nullptr
                                ? SptRealEasyGaborSpectrogramRowsPrepared(
                                      prepared, r.samples, g.winLength, r.variance, r.timeStep,
                                      r.order, r.analytic, first, count, result)
                                : SptRealEasyGaborSpectrogramRows(signal, r.samples, g.winLength,
                                                                  r.variance, r.timeStep, r.order,
                                                                  r.analytic, first, count, result);
                 },
                 [](const TfRequest& r, const double* signal, double* prepared) {
                     // Not PrepareAnalytic: the Gabor kernel works at twice the rate, so its
                     // prepared signal differs in length and cannot be exchanged with that of the
                     // other methods.
                     return SptPrepareGaborSignal(signal, r.samples, r.analytic, prepared);
                 },
                 [](const TfRequest& r) {
                     // Twice the rate gives 2·n samples, of two doubles each when analytic and one
                     // when real: 1000 samples need 4000 doubles or 2000.
                     return 2LL * (r.analytic != 0 ? 2 : 1) * r.samples;
                 },
                 true});
    // One row more than the step count, for the closing frame at the last sample: 1000 samples at
    // step 2 and an FFT size of 256 give 501 rows of 128 columns.
    m.push_back({2, "stft", "STFT spectrogram", "STFT spectrogram",
                 {{kTfWindowLength, 64, 0},
                  {kTfWindowType, 1, 0},
                  {kTfFftSize, 256, 0},
                  {kTfTimeStep, 2, 0}},
                 [](const TfRequest& r, int window, long long* rows, long long* columns) {
                     *rows = r.timeStep >= 1 ? r.samples / r.timeStep + 1 : 0;
                     *columns = r.fftSize / 2;
                     // Has to follow the assignment of rows, which it overrides: a window length
                     // that cannot be used leaves a result without rows.
                     if (window < 1 || window > kTfLargestResult) *rows = 0;
                 },
                 true, true, "FFT size", nullptr,
                 [](const TfRequest& r, const TfGeometry& g, const double* signal,
                    const double* window, double* result) {
                     // The toolkit's record holds a non-const pointer, hence the cast. The window
                     // must hold g.winLength weights, and r.fftSize is passed as it stands, so any
                     // raising to the window length has to be done beforehand.
                     const SptWindowInfo info = {const_cast<double*>(window), g.winLength,
                                                 r.timeStep, r.fftSize};
                     return SptRealSTFTSpectrogram(signal, r.samples, info, SptSymmetric, nullptr,
                                                   nullptr, result);
                 },
                 [](const TfRequest& r, const TfGeometry& g, const double* signal,
                    const double* window, const double*, int first, int count, double* result) {
                     // The same record as in the whole computation, so that a range of rows is
                     // computed from the same window, step and transform size. The prepared signal
                     // is ignored, since this method has no preparation.
                     const SptWindowInfo info = {const_cast<double*>(window), g.winLength,
                                                 r.timeStep, r.fftSize};
                     return SptRealSTFTSpectrogramRows(signal, r.samples, info, SptSymmetric,
                                                       nullptr, nullptr, first, count, result);
                 },
                 nullptr, nullptr, true});
    // Its dimensions and its preparation are those of methods 4 and 5 too, so a change to
    // lagDimensions or PrepareAnalytic reaches all three.
    m.push_back({3, "wv", "Wigner-Ville distribution", "Wigner-Ville",
                 {{kTfBins, 256, 0}, {kTfTimeStep, 2, 0}, {kTfAnalytic, 1, 0}}, lagDimensions,
                 false, false, "frequency bins", nullptr,
                 [](const TfRequest& r, const TfGeometry&, const double* signal, const double*,
                    double* result) {
                     return SptRealWignerVilleDistribution(signal, r.samples, r.bins, r.timeStep,
                                                           r.analytic, result);
                 },
                 [](const TfRequest& r, const TfGeometry&, const double* signal, const double*,
                    const double* prepared, int first, int count, double* result) {
                     // With a prepared signal neither signal nor r.analytic is used: the choice
                     // between analytic and real was made when it was prepared.
                     return prepared != nullptr
                                ? SptRealWignerVilleRowsPrepared(prepared, r.samples, r.bins,
                                                                 r.timeStep, first, count, result)
                                : SptRealWignerVilleRows(signal, r.samples, r.bins, r.timeStep,
                                                         r.analytic, first, count, result);
                 },
                 PrepareAnalytic, AnalyticSize, true});
    // Takes the parameters of Wigner-Ville and alpha besides, which goes to the kernel between the
    // time step and the analytic switch.
    m.push_back({4, "cw", "Choi-Williams distribution", "Choi-Williams",
                 {{kTfBins, 256, 0}, {kTfAlpha, 0.000001, 0}, {kTfTimeStep, 2, 0},
                  {kTfAnalytic, 1, 0}},
                 lagDimensions, false, false, "frequency bins", nullptr,
                 [](const TfRequest& r, const TfGeometry&, const double* signal, const double*,
                    double* result) {
                     return SptRealChoiWilliamsDistribution(signal, r.samples, r.bins, r.timeStep,
                                                            r.alpha, r.analytic, result);
                 },
                 [](const TfRequest& r, const TfGeometry&, const double* signal, const double*,
                    const double* prepared, int first, int count, double* result) {
                     // Without a prepared signal each call prepares the whole record again, so a
                     // caller that fetches many ranges of rows should prepare it once.
                     return prepared != nullptr
                                ? SptRealChoiWilliamsRowsPrepared(prepared, r.samples, r.bins,
                                                                  r.timeStep, r.alpha, first, count,
                                                                  result)
                                : SptRealChoiWilliamsRows(signal, r.samples, r.bins, r.timeStep,
                                                          r.alpha, r.analytic, first, count, result);
                 },
                 PrepareAnalytic, AnalyticSize, false});
    // The kernels take the same arguments in the same order as those of Choi-Williams, so a mix-up
    // of the two entries would compile without complaint.
    m.push_back({5, "cone", "cone-shaped distribution", "Cone-shaped",
                 {{kTfBins, 256, 0}, {kTfAlpha, 0.000001, 0}, {kTfTimeStep, 2, 0},
                  {kTfAnalytic, 1, 0}},
                 lagDimensions, false, false, "frequency bins", nullptr,
                 [](const TfRequest& r, const TfGeometry&, const double* signal, const double*,
                    double* result) {
                     return SptRealConeShapedDistribution(signal, r.samples, r.bins, r.timeStep,
                                                          r.alpha, r.analytic, result);
                 },
                 [](const TfRequest& r, const TfGeometry&, const double* signal, const double*,
                    const double* prepared, int first, int count, double* result) {
                     return prepared != nullptr
                                ? SptRealConeShapedRowsPrepared(prepared, r.samples, r.bins,
                                                                r.timeStep, r.alpha, first, count,
                                                                result)
                                : SptRealConeShapedRows(signal, r.samples, r.bins, r.timeStep,
                                                        r.alpha, r.analytic, first, count, result);
                 },
                 PrepareAnalytic, AnalyticSize, true});
    return m;
}

}  // namespace

// Built on the first call and constant afterwards, so pointers into it, such as those from
// TfMethodOf, stay valid while the program runs.
const std::vector<TfMethod>& TfMethods() {
    static const std::vector<TfMethod> methods = MakeMethods();
    return methods;
}

// Searches by code and not by position, so the order of the table is free. An unknown code gives
// null, which callers must test for.
const TfMethod* TfMethodOf(int code) {
    for (const TfMethod& m : TfMethods()) {
        if (m.code == code) return &m;
    }
    return nullptr;
}

// The key has to match exactly, case included: "stft" is found and "STFT" is not.
const TfMethod* TfMethodNamed(const std::string& key) {
    for (const TfMethod& m : TfMethods()) {
        if (key == m.key) return &m;
    }
    return nullptr;
}

// An id outside the table gives the entry of the time step, so the reference returned always
// refers to a real entry. The table is built on the first call.
const TfParameter& TfParameterOf(TfParameterId id) {
    static const std::vector<TfParameter> parameters = MakeParameters();
    return parameters[id >= 0 && id < kTfParameterCount ? id : kTfTimeStep];
}

// A code outside the list gives the first word. For the window type that is the rectangular one,
// which agrees with TfBuildWindow for types it does not know. A parameter without words gives "".
const char* TfWordOf(const TfParameter& parameter, int code, bool titleWord) {
    const std::vector<const char*>& words = titleWord ? parameter.titleWords : parameter.words;
    if (words.empty()) return "";
    return code >= 0 && code < static_cast<int>(words.size()) ? words[code] : words[0];
}

// The pointer leads into the method's own list and lives as long as that method; null means that
// the method does not take the parameter.
const TfMethodParameter* TfTakes(const TfMethod& method, TfParameterId id) {
    for (const TfMethodParameter& p : method.parameters) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

// A method can only tighten a parameter's limit, never widen it: 0 or a larger number leaves the
// parameter's own, as for the STFT window length with 65536.
double TfHighestOf(const TfMethodParameter& parameter) {
    const double own = TfParameterOf(parameter.id).highest;
    return parameter.highest > 0 && parameter.highest < own ? parameter.highest : own;
}

// Starts from the initial values of TfRequest and overwrites just the parameters the method takes:
// for method 2 the window length becomes 64 instead of 256, while the bins stay as they were. The
// caller still has to set the sample count and rate. An unknown code is kept in the request, with
// nothing else changed.
TfRequest TfDefaultRequest(int code) {
    TfRequest r;
    r.method = code;
    if (const TfMethod* m = TfMethodOf(code)) {
        for (const TfMethodParameter& p : m->parameters) TfParameterOf(p.id).set(r, p.byDefault);
    }
    return r;
}

// Chooses a window length by its duration and a transform that holds it. A span of 2205 samples
// gives a window and a transform of 2048; a span of 50 leaves the defaults, 64 and 256.
TfStftResolution TfStftResolutionFor(double sampleRate) {
    // These three lookups are not tested for null: they rely on the table having a method with
    // code 2 that takes both a window length and an FFT size.
    const TfMethod& stft = *TfMethodOf(2);
    const TfMethodParameter& window = *TfTakes(stft, kTfWindowLength);
    const TfMethodParameter& fft = *TfTakes(stft, kTfFftSize);
    TfStftResolution r;
    r.winLength = static_cast<int>(window.byDefault);
    r.fftSize = static_cast<int>(fft.byDefault);
    // 25-50 ms holds a few periods of a voice's or an instrument's
    // fundamental, so its harmonics stand apart as lines (the largest power
    // of two within 50 ms is more than half of it).
    const double span = kTfSuitedWindowSeconds * sampleRate;
    // Below twice the default the rounding could not give a longer window: a span of 127 rounds
    // down to 64 again. A rate that is negative or not finite also keeps the default.
    if (std::isfinite(span) && span >= 2 * r.winLength) {
        // The lower of the two limits, so that the transform size can follow the window all the
        // way up.
        const double longest = std::min(TfHighestOf(window), TfHighestOf(fft));
        // The span is limited while it is still a double, since converting one too large for an
        // int is undefined: 500000 becomes 65536 first.
        r.winLength = TfRoundDownToPowerOfTwo(static_cast<int>(std::min(span, longest)));
    }
    // The transform never gets shorter than the window, which would fold it, nor than its default:
    // a window of 64 keeps 256 and one of 2048 raises it to 2048.
    r.fftSize = std::max(r.fftSize, r.winLength);
    return r;
}

// Joins the method's label and its parameters in table order, for instance "STFT spectrogram ·
// window 64 · Hanning · FFT 256 · step 2" for the defaults of method 2. An unknown method gives
// "".
std::string TfRequestTitle(const TfRequest& r) {
    const TfMethod* m = TfMethodOf(r.method);
    if (m == nullptr) return "";
    std::string title = m->label;
    for (const TfMethodParameter& p : m->parameters) title += " · " + TfParameterOf(p.id).title(r);
    return title;
}
