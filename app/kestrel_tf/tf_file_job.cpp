// One input file of kestrel-tf, from the signal to the numbers.
#include "app/kestrel_tf/tf_file_job.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "analysis/failure_reasons.h"
#include "analysis/result_description.h"
#include "analysis/result_files.h"
#include "analysis/tf_compute.h"
#include "analysis/tf_methods.h"
#include "analysis/toolkit/toolkit.h"
#include "app/parameter_limits.h"
#include "signal/files/signal_reader.h"

namespace {

std::string Count(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct FilterBanks {
    SptFilter* analysis = SptAllocCoeffWFBD();
    SptFilter* synthesis = SptAllocCoeffWFBD();
    ~FilterBanks() {
        SptFreeCoeffWFBD(analysis);
        SptFreeCoeffWFBD(synthesis);
    }
};

// Why no result comes of a request TfGeometryOf refused, naming the limit
// broken (the options' own ranges were checked when they were read).
std::string RefusalOf(const TfRequest& r) {
    const TfMethod* method = TfMethodOf(r.method);
    if (r.timeStep > r.samples && (method == nullptr || !method->closingFrame)) {
        return "the time step of " + Count(r.timeStep, "sample", "samples") +
               " is longer than the signal's " + Count(r.samples, "sample", "samples") +
               ": lower --time-step";
    }
    return "no result can be computed from " + Count(r.samples, "sample", "samples") +
           " with these parameters";
}

// "the Wigner-Ville distribution failed: there is not enough memory: ..." in
// the words of the window's message for the same status.
std::string FailureOf(int method, int status) {
    std::string reason = SptStatusReason(status);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return std::string("the ") + MethodName(method) + " failed: " + reason;
}

}  // namespace

TfRequest TfRequestOf(const TfOptions& o, int samples, double rate, bool picture) {
    TfRequest r = o.request;
    r.samples = samples;
    r.sampleRate = rate;
    const TfMethod* method = TfMethodOf(r.method);
    if (method != nullptr && TfTakes(*method, kTfFftSize) != nullptr) {
        // The window not given suits the recording, but never outgrows a
        // given FFT size; an FFT size not given follows the window.
        const TfStftResolution suited = TfStftResolutionFor(rate);
        if (!o.windowLengthGiven) {
            r.winLength = o.fftSizeGiven ? std::min(suited.winLength, r.fftSize) : suited.winLength;
        }
        if (!o.fftSizeGiven) r.fftSize = TfFittedFftSize(r);
    }
    const bool grid = o.timeStepRule == TimeStepRule::Auto ||
                      (o.timeStepRule == TimeStepRule::Default && picture);
    if (grid) r.timeStep = TfPictureTimeStep(samples, o.width, r.timeStep);
    return r;
}

// Every file the window reads: text (all of column --channel, or its first
// --samples numbers, at --rate, up to the window's longest text signal) or
// audio (channel --channel at the file's own rate, the whole file, as far as
// memory holds it). The reader tells which, opening the file once.
bool ReadTfSignal(const TfOptions& o, const std::string& input, TfFileResult* r) {
    SignalFileRequest request;
    request.count = o.samples;
    // An audio file is read whole, as long as memory allows; a text file up
    // to --samples, or the window's longest text signal.
    request.maxCount = kLargestSampleCount;
    request.wholeAudio = true;
    request.audioMaxCount = SignalSamplesMemoryHolds();
    request.channel = o.channel;
    SignalFile file = ReadSignalFile(input, request);
    if (!file.ok) {
        r->error = file.error;
        return false;
    }
    if (!file.audio && !(o.rate > 0)) {
        // The batch asks for --rate before it starts; a file that became text since.
        r->error = "a text file carries no sample rate: give it with --rate";
        return false;
    }
    r->error = TooShortSignal(input, file.samples.size());
    if (!r->error.empty()) return false;
    r->note = file.partRead;
    r->signal = std::move(file.samples);
    r->rate = file.audio ? file.sampleRate : o.rate;
    return true;
}

// The detrending of the window's Detrend, by the same toolkit operations.
bool DetrendTfSignal(const TfOptions& o, const std::string& dataDir, TfFileResult* r,
                     std::vector<double>* kept) {
    if (o.wavelet.find_first_of("/\\") != std::string::npos || o.wavelet.empty()) {
        r->error = "--detrend " + o.wavelet + ": not a wavelet name";
        return false;
    }
    FilterBanks banks;
    const std::string path = dataDir + "/wavelets/" + o.wavelet + ".txt";
    if (banks.analysis == nullptr || banks.synthesis == nullptr ||
        SptReadCoeffWFBD(path.c_str(), banks.analysis, banks.synthesis) != 0) {
        r->error = "--detrend " + o.wavelet + ": no such wavelet (see " + dataDir + "/wavelets/)";
        return false;
    }
    const int n = static_cast<int>(r->signal.size());
    std::vector<double> detrended(n), trend(n);
    if (SptDetrend(r->signal.data(), n, o.level, o.extension, nullptr, nullptr, banks.analysis,
                   banks.synthesis, 1, detrended.data(), trend.data()) != 0) {
        r->error = "the detrending failed (SptDetrend)";
        return false;
    }
    r->signal.swap(detrended);
    if (kept != nullptr) kept->swap(trend);
    return true;
}

// The window's computation (analysis/tf_result): the same dimensions,
// refusals, STFT window and kernel, so that the numbers are the window's.
// The values are written by the kernel into storage nothing cleared first.
bool ComputeTfSignal(const TfOptions& o, const std::string& input, TfFileResult* r,
                     SptProgress* progress, TfValuesUse use) {
    const TfRequest request = TfRequestOf(o, static_cast<int>(r->signal.size()), r->rate,
                                          use == TfValuesUse::Picture);
    char tooLarge[160] = "";
    int status = 0;
    const bool streamed = use == TfValuesUse::Streamed;
    const bool forPicture = use == TfValuesUse::Picture;
    const int outcome =
        streamed ? TfPlan(r->signal.data(), request, &r->result, &r->prepared, &status, tooLarge,
                          sizeof tooLarge)
                 : TfMake(r->signal.data(), request, &r->result, &status, tooLarge, sizeof tooLarge,
                          progress, !forPicture);
    switch (outcome) {
        case kTfGeometryOk: break;
        case kTfTooLarge: r->error = tooLarge; return false;
        default: r->error = RefusalOf(request); return false;
    }
    const TfGeometry& g = r->result.geometry;
    if (status == SptOutOfMemory && !r->result.values && !streamed) {
        char size[96];
        std::snprintf(size, sizeof size, "%d x %d values (%.0f MiB)", g.rows, g.columns,
                      static_cast<double>(g.rows) * g.columns * sizeof(double) / (1 << 20));
        r->error = std::string("there is not enough memory for the result of ") + size +
                   ": raise --time-step, or lower --samples or --bins";
        return false;
    }
    if (status != 0) {
        r->error = FailureOf(o.request.method, status);
        return false;
    }
    if (forPicture) r->peaks = TfMeasureForPicture(&r->result, o.decibel ? 1 : 0, o.negative);
    TfSource& source = r->result.source;
    source.file = input;
    source.channel = o.channel;
    source.wavelet = o.wavelet;
    source.level = o.wavelet.empty() ? 0 : o.level;
    source.extension = o.wavelet.empty() ? 0 : o.extension;
    source.signalPrint = TfSignalFingerprint(r->signal.data(), static_cast<int>(r->signal.size()));
    return true;
}

TfValuesUse TfValuesUseOf(const TfOptions& o, OutputFormat format) {
    if (format == OutputFormat::Png) return TfValuesUse::Picture;
    return o.decibel ? TfValuesUse::Held : TfValuesUse::Streamed;
}

TfFileResult ComputeTfFile(const TfOptions& o, const std::string& input,
                           const std::string& dataDir, SptProgress* progress, TfValuesUse use) {
    TfFileResult r;
    try {
        if (!ReadTfSignal(o, input, &r)) return r;
        if (!o.wavelet.empty() && !DetrendTfSignal(o, dataDir, &r)) return r;
        if (!ComputeTfSignal(o, input, &r, progress, use)) return r;
        r.ok = true;
    } catch (const std::bad_alloc&) {
        // Whatever step it was, what it held is given back before the report.
        const std::string note = r.note;
        r = TfFileResult{};
        r.note = note;
        r.error = "there is not enough memory to analyse this file: read fewer samples "
                  "(--samples), or run fewer jobs at once (-j)";
    }
    return r;
}


namespace {

// The writers' failure ("r.npy could not be written: …; r.npy is left as it
// was") as it reads after "cannot write <output>:": "it could not be
// written: …", or for the sidecar "its sidecar <path> is read-only; …".
std::string AsItsFailure(const std::string& output, const std::string& failure) {
    const auto named = [&failure](const std::string& path) {
        const std::string name = path.substr(path.find_last_of('/') + 1) + " ";
        return failure.compare(0, name.size(), name) == 0 ? name.size() : 0;
    };
    if (const std::size_t n = named(output)) return "it " + failure.substr(n);
    const std::string sidecar = SidecarPath(output);
    if (const std::size_t n = named(sidecar)) return "its sidecar " + sidecar + " " + failure.substr(n);
    return failure;
}

// Rows of a streamed result per block: about 4 MiB of values, so that
// memory follows the block, not the result.
constexpr long long kStreamedBlockBytes = 4LL << 20;

std::string WriteNumbers(const TfOptions& o, const std::string& input, const TfFileResult& r,
                         OutputFormat format, const std::string& output, SptProgress* progress) {
    const TfResult& result = r.result;
    const TfGeometry& g = result.geometry;
    const TfDisplayScale decibels = result.Scale(1, o.negative);
    ResultGrid grid;
    grid.values = result.values.get();
    grid.rows = g.rows;
    grid.columns = g.columns;
    grid.dx = g.dx;
    grid.dy = g.dy;
    grid.scale = o.decibel ? &decibels : nullptr;
    grid.singlePrecision = o.singlePrecision;
    std::string computeFailure;  // a block that could not be computed: nothing was written
    if (!result.values) {
        if (progress != nullptr) {
            progress->done = 0;
            progress->total = g.rows;
        }
        grid.rowsPerBlock = static_cast<int>(
            std::max<long long>(1, kStreamedBlockBytes / (static_cast<long long>(g.columns) * 8)));
        grid.rowSource = [&](int first, int count, double* block, std::string* why) {
            const int status = TfComputeRows(result.request, g, r.signal.data(),
                                             result.window.data(),
                                             r.prepared.empty() ? nullptr : r.prepared.data(),
                                             first, count, block);
            if (status != 0) {
                *why = computeFailure = FailureOf(result.request.method, status);
                return false;
            }
            if (progress != nullptr) progress->done += count;
            return true;
        };
    }
    int status = 0;
    std::string failure;
    if (format == OutputFormat::Csv) {
        status = WriteResultCsv(output.c_str(), grid, &failure);
    } else {
        ResultDetrending detrending;
        if (!o.wavelet.empty()) detrending = {o.wavelet, o.level, ExtensionKey(o.extension)};
        const ResultDescription d = DescribeResult(
            result.request, input.c_str(), o.decibel ? "dB re maximum" : "raw", detrending);
        status = WriteResultNpy(output.c_str(), grid, d, &failure);
    }
    if (status != 0 && !computeFailure.empty()) return computeFailure;
    return status == 0 ? "" : "cannot write " + output + ": " + AsItsFailure(output, failure);
}

}  // namespace

std::string WriteTfNumbers(const TfOptions& o, const std::string& input, const TfFileResult& r,
                           OutputFormat format, const std::string& output, SptProgress* progress) {
    try {
        return WriteNumbers(o, input, r, format, output, progress);
    } catch (const std::bad_alloc&) {
        return "cannot write " + output + ": there is not enough memory to describe the result";
    }
}
