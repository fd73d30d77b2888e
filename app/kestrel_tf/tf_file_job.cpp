// One input file of kestrel-tf, from the signal to the numbers.
#include "app/kestrel_tf/tf_file_job.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "analysis/result_export.h"
#include "analysis/result_files.h"
#include "analysis/tf_compute.h"
#include "analysis/toolkit/toolkit.h"
#include "signal/files/signal_reader.h"

namespace {

// Audio files are read whole up to this many frames (the most --samples takes).
const int kLongestAudio = 1 << 28;

// Every file the window reads: text (--samples numbers of column --channel,
// at --rate) or audio (all of channel --channel, at the file's own rate).
bool ReadSignal(const TfOptions& o, const std::string& input, TfFileResult* r) {
    SignalFileRequest request;
    request.count = o.samples;
    request.maxCount = kLongestAudio;
    request.channel = o.channel;
    SignalFile file = ReadSignalFile(input, request);
    if (!file.ok) {
        r->error = file.error;
        return false;
    }
    r->signal = std::move(file.samples);
    r->rate = file.audio ? file.sampleRate : o.rate;
    return true;
}

struct FilterBanks {
    SptFilter* analysis = SptAllocCoeffWFBD();
    SptFilter* synthesis = SptAllocCoeffWFBD();
    ~FilterBanks() {
        SptFreeCoeffWFBD(analysis);
        SptFreeCoeffWFBD(synthesis);
    }
};

// The detrending of the window's Detrend, by the same toolkit operations.
bool Detrend(const TfOptions& o, const std::string& dataDir, TfFileResult* r) {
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
    return true;
}

// The window's computation (analysis/tf_compute): the same dimensions,
// refusals, STFT window and kernel, so that the numbers are the window's.
bool Compute(const TfOptions& o, TfFileResult* r) {
    const TfRequest request = TfRequestOf(o, static_cast<int>(r->signal.size()), r->rate);
    TfGeometry g;
    char tooLarge[160] = "";
    switch (TfGeometryOf(request, &g, tooLarge, sizeof tooLarge)) {
        case kTfGeometryOk: break;
        case kTfTooLarge: r->error = tooLarge; return false;
        default:
            r->error = "no result can be computed from " + std::to_string(request.samples) +
                       " samples with these parameters";
            return false;
    }
    r->rows = g.rows;
    r->columns = g.columns;
    r->dx = g.dx;
    r->dy = g.dy;
    r->winLength = g.winLength;
    std::vector<double> window(request.method == 2 ? g.winLength : 0);
    if (!window.empty()) TfBuildWindow(request.winType, window.data(), g.winLength);
    r->values.assign(static_cast<std::size_t>(g.rows) * g.columns, 0.0);
    const int status = TfCompute(request, g, r->signal.data(), window.data(), r->values.data());
    if (status != 0) {
        r->error = std::string("the ") + MethodName(o.method) + " failed (status " +
                   std::to_string(status) + ")";
        return false;
    }
    return true;
}

}  // namespace

TfRequest TfRequestOf(const TfOptions& o, int samples, double rate) {
    TfRequest r;
    r.method = o.method;
    r.samples = samples;
    r.sampleRate = rate;
    r.order = o.order;
    r.winLength = o.winLength;
    r.winType = o.winType;
    r.variance = o.variance;
    r.bins = o.bins;
    r.analytic = o.analytic;
    r.alpha = o.alpha;
    r.timeStep = o.timeStep;
    r.fftSize = o.fftSize;
    return r;
}

TfFileResult ComputeTfFile(const TfOptions& o, const std::string& input,
                           const std::string& dataDir) {
    TfFileResult r;
    if (!ReadSignal(o, input, &r)) return r;
    if (!o.wavelet.empty() && !Detrend(o, dataDir, &r)) return r;
    if (!Compute(o, &r)) return r;
    r.ok = true;
    return r;
}

std::string WriteTfNumbers(const TfOptions& o, const std::string& input, TfFileResult& r,
                           OutputFormat format, const std::string& output) {
    if (o.decibel) {
        double top = 0, bottom = 0;
        TfNormalise(r.values.data(), static_cast<long long>(r.values.size()), 1, &top, &bottom,
                    o.negative);
    }
    const ResultGrid grid{r.values.data(), r.rows, r.columns, r.dx, r.dy};
    int status = 0;
    std::string failure;
    if (format == OutputFormat::Csv) {
        status = WriteResultCsv(output.c_str(), grid, &failure);
    } else {
        TfRequest request = TfRequestOf(o, static_cast<int>(r.signal.size()), r.rate);
        request.winLength = r.winLength;
        ResultDetrending detrending;
        if (!o.wavelet.empty()) detrending = {o.wavelet, o.level, ExtensionKey(o.extension)};
        const ResultDescription d = DescribeResult(
            request, input.c_str(), o.decibel ? "dB re maximum" : "raw", detrending);
        status = WriteResultNpy(output.c_str(), grid, d, &failure);
    }
    return status == 0 ? "" : "cannot write " + output + ": " + failure;
}
