// The floor under kestrel-tf's time, as a program of its own: it reads a
// signal file as kestrel-tf does and runs one method's kernel at the defaults
// into fresh storage, and nothing else. The process benchmark starts it as a
// child beside kestrel-tf, so that both pay what a fresh process pays.
//
//   kernel_run METHOD FILE        (METHOD 1..5, the panel's codes)
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "analysis/tf_compute.h"
#include "analysis/tf_result.h"
#include "signal/files/signal_reader.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kernel_run METHOD FILE\n");
        return 2;
    }
    SignalFileRequest request;
    request.maxCount = 1 << 28;
    const SignalFile file = ReadSignalFile(argv[2], request);
    if (!file.ok) {
        std::fprintf(stderr, "kernel_run: %s\n", file.error.c_str());
        return 1;
    }
    TfRequest r;
    r.method = std::atoi(argv[1]);
    r.samples = static_cast<int>(file.samples.size());
    r.sampleRate = file.sampleRate;
    TfGeometry g;
    if (TfGeometryOf(r, &g, nullptr, 0) != kTfGeometryOk) return 1;
    std::vector<double> window(r.method == 2 ? g.winLength : 0);
    if (!window.empty()) TfBuildWindow(r.winType, window.data(), g.winLength);
    const std::shared_ptr<double[]> values = TfObtainValues(static_cast<long long>(g.rows) * g.columns);
    if (!values) return 1;
    return TfCompute(r, g, file.samples.data(), window.data(), values.get()) == 0 ? 0 : 1;
}
