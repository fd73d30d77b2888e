// Making a time-frequency result: storage, STFT window, kernel, maximum.
#include "analysis/tf_result.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "analysis/tf_methods.h"
#include "analysis/toolkit/progress.h"
#include "analysis/toolkit/spt_types.h"

// A sample at a time, not a byte: each step waits for the multiplication
// before it, and eight times fewer of them keep a signal of millions of
// samples from adding milliseconds to every computation.
unsigned long long TfSignalFingerprint(const double* samples, int n) {
    // A null pointer, or n of 0 or less, returns this starting value unchanged, so no signal and
    // an empty one have the same print.
    unsigned long long hash = 14695981039346656037ull;
    if (samples == nullptr) return hash;
    for (int k = 0; k < n; k++) {
        std::uint64_t bits;
        // The bit pattern is hashed, not the number, so 0.0 and -0.0 give different prints
        // although they compare equal.
        std::memcpy(&bits, &samples[k], sizeof bits);
        hash = (hash ^ bits) * 1099511628211ull;
    }
    return hash;
}

std::shared_ptr<double[]> TfObtainValues(long long count) {
    // A count below 1 still gets room for one double, so null always means that storage could not
    // be had, not that the result is empty.
    const std::size_t n = count < 1 ? 1u : static_cast<std::size_t>(count);
    // Without this check the byte count below could wrap round and yield a block far smaller than
    // asked for.
    if (n > static_cast<std::size_t>(-1) / sizeof(double)) return nullptr;
    // malloc, not new[]: a fresh block of hundreds of megabytes is then not
    // touched until the kernel writes it.
    auto* block = static_cast<double*>(std::malloc(n * sizeof(double)));
    if (block == nullptr) return nullptr;
    // The block came from malloc, so the pointer carries free as its deleter; the default delete[]
    // would not match.
    return std::shared_ptr<double[]>(block, [](double* p) { std::free(p); });
}

int TfRun(const double* signal, TfResult* r, SptProgress* progress, bool measure) {
    if (r == nullptr || !r->values) return SptInvalidParameter;
    const TfMethod* method = TfMethodOf(r->request.method);
    std::vector<double>& window = r->window;
    try {
        // Assigning anew also empties a window left from an earlier run when this method takes
        // none.
        window.assign(method != nullptr && method->takesWindow && r->geometry.winLength > 0
                          ? r->geometry.winLength
                          : 0,
                      1.0);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    if (!window.empty()) TfBuildWindow(r->request.winType, window.data(), r->geometry.winLength);
    // Only a record given is installed: one the caller installed stays.
    std::unique_ptr<SptProgressScope> scope;
    // The scope lasts until the function returns, so it covers the measuring as well as the
    // kernel.
    if (progress != nullptr) scope = std::make_unique<SptProgressScope>(progress);
    const int status = TfCompute(r->request, r->geometry, signal, window.data(), r->values.get());
    // A kernel's own status wins over a stop request. Either way the statistics are left as they
    // were, since the values may be incomplete.
    if (status != 0 || (progress != nullptr && progress->stop)) {
        return status != 0 ? status : SptCancelled;
    }
    if (measure) r->statistics = TfMeasureValues(r->values.get(), r->Count());
    return 0;
}

void TfUseWindowLength(TfResult* result) {
    const TfMethod* method = TfMethodOf(result->request.method);
    // Methods without a window length keep the entered value. For the others, an entered 100 is
    // recorded as 64.
    if (method != nullptr && TfTakes(*method, kTfWindowLength) != nullptr) {
        result->request.winLength = result->geometry.winLength;
    }
}

int TfPlan(const double* signal, const TfRequest& request, TfResult* result,
           std::vector<double>* prepared, int* status, char* message, std::size_t messageSize,
           long long largest) {
    *status = 0;
    result->request = request;
    // Old values go before the geometry is worked out, so a refused request cannot leave them
    // paired with the new request.
    result->values.reset();
    prepared->clear();
    const int outcome = TfGeometryOf(request, &result->geometry, message, messageSize, largest);
    if (outcome != kTfGeometryOk) return outcome;
    // This needs the geometry just filled in, and must precede TfPrepareSignal, which is given the
    // updated request.
    TfUseWindowLength(result);
    const TfMethod* method = TfMethodOf(request.method);
    try {
        result->window.assign(method->takesWindow ? result->geometry.winLength : 0, 1.0);
    } catch (const std::bad_alloc&) {
        *status = SptOutOfMemory;
        // The geometry was accepted, so the failure is told only through *status; callers must
        // check both.
        return kTfGeometryOk;
    }
    if (!result->window.empty()) {
        TfBuildWindow(request.winType, result->window.data(), result->geometry.winLength);
    }
    *status = TfPrepareSignal(result->request, signal, prepared);
    return kTfGeometryOk;
}

int TfMake(const double* signal, const TfRequest& request, TfResult* result, int* status,
           char* message, std::size_t messageSize, SptProgress* progress, bool measure) {
    *status = 0;
    result->request = request;
    result->values.reset();
    const int outcome = TfGeometryOf(request, &result->geometry, message, messageSize);
    if (outcome != kTfGeometryOk) return outcome;
    TfUseWindowLength(result);
    // Count() multiplies the geometry's rows and columns, so storage can be sized only now: 1000
    // rows of 256 columns take 256000 doubles.
    result->values = TfObtainValues(result->Count());
    *status = result->values ? TfRun(signal, result, progress, measure) : SptOutOfMemory;
    // A failed or cancelled run drops its partly written values, while the request and geometry
    // stay set.
    if (*status != 0) result->values.reset();
    return kTfGeometryOk;
}
