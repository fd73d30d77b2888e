// The names of methods, windows and extensions, and the description of a
// result for its sidecar.
#include "analysis/result_description.h"

namespace {

const char* const kMethodKeys[] = {"gabor", "stft", "wv", "cw", "cone"};
const char* const kMethodNames[] = {"Gabor spectrogram", "STFT spectrogram",
                                    "Wigner-Ville distribution", "Choi-Williams distribution",
                                    "cone-shaped distribution"};
const char* const kWindowKeys[] = {"rectangular", "hanning", "hamming", "blackman-harris",
                                   "blackman"};
const char* const kExtensionKeys[] = {"zero",         "symmetric",        "periodic",
                                      "spline",       "user-defined",     "first-derivative",
                                      "second-derivative"};

}  // namespace

const char* MethodKey(int method) {
    return method >= 1 && method <= 5 ? kMethodKeys[method - 1] : nullptr;
}

const char* MethodName(int method) {
    return method >= 1 && method <= 5 ? kMethodNames[method - 1] : nullptr;
}

const char* WindowKey(int type) {
    return type >= 0 && type <= 4 ? kWindowKeys[type] : kWindowKeys[0];
}

const char* ExtensionKey(int extension) {
    return extension >= 0 && extension <= 6 ? kExtensionKeys[extension] : "";
}

ResultDescription DescribeResult(const TfRequest& r, const char* source, const char* values,
                                 const ResultDetrending& detrending) {
    using P = ResultParameter;
    ResultDescription d;
    d.detrending = detrending;
    d.method = MethodKey(r.method) ? MethodKey(r.method) : "";
    d.methodName = MethodName(r.method) ? MethodName(r.method) : "";
    d.source = source ? source : "";
    d.values = values ? values : "";
    d.parameters.push_back({"rate", P::Number, r.sampleRate, ""});
    d.parameters.push_back({"samples", P::Number, static_cast<double>(r.samples), ""});
    switch (r.method) {
        case 1:
            d.parameters.push_back({"order", P::Number, static_cast<double>(r.order), ""});
            d.parameters.push_back(
                {"window-length", P::Number, static_cast<double>(r.winLength), ""});
            d.parameters.push_back({"variance", P::Number, r.variance, ""});
            d.parameters.push_back(
                {"analytic", P::Flag, static_cast<double>(r.analytic != 0), ""});
            break;
        case 2:
            d.parameters.push_back(
                {"window-length", P::Number, static_cast<double>(r.winLength), ""});
            d.parameters.push_back({"window", P::Text, 0, WindowKey(r.winType)});
            d.parameters.push_back({"fft-size", P::Number, static_cast<double>(r.fftSize), ""});
            break;
        case 3:
        case 4:
        case 5:
            d.parameters.push_back({"bins", P::Number, static_cast<double>(r.bins), ""});
            if (r.method != 3) d.parameters.push_back({"alpha", P::Number, r.alpha, ""});
            d.parameters.push_back(
                {"analytic", P::Flag, static_cast<double>(r.analytic != 0), ""});
            break;
        default: break;
    }
    d.parameters.push_back({"time-step", P::Number, static_cast<double>(r.timeStep), ""});
    return d;
}

