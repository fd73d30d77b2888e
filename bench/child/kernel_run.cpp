// The floor under kestrel-tf's time, as a program of its own: it reads a
// signal file as kestrel-tf does and runs one method's kernel at the defaults
// into fresh storage, and nothing else. The process benchmark starts it as a
// child beside kestrel-tf, so that both pay what a fresh process pays.
//
//   kernel_run METHOD FILE [OUT [sync]]      (METHOD 1..5, the panel's codes)
//
// With OUT, the values' bytes then go to OUT by plain write(2) calls and
// nothing more (no header, no temporary, no flush to disk): the least any
// writer of the same numbers to a file can do after the kernel. With sync,
// one fsync(2) follows them: the least a writer that leaves the file on disk
// can do.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "analysis/tf_compute.h"
#include "analysis/tf_result.h"
#include "signal/files/signal_reader.h"

namespace {

// All `size` bytes at `bytes` into a new file at path; false, having said
// why, when any could not be written.
bool WriteAll(const char* path, const char* bytes, std::size_t size, bool sync) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "kernel_run: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    // One write(2) moves at most about 2 GiB on Linux: larger results take several.
    for (std::size_t at = 0; at < size;) {
        const ssize_t put = write(fd, bytes + at, size - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            std::fprintf(stderr, "kernel_run: %s: %s\n", path, std::strerror(put < 0 ? errno : EIO));
            close(fd);
            return false;
        }
        at += static_cast<std::size_t>(put);
    }
    if (sync && fsync(fd) != 0) {
        std::fprintf(stderr, "kernel_run: %s: %s\n", path, std::strerror(errno));
        close(fd);
        return false;
    }
    return close(fd) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool sync = argc == 5 && std::strcmp(argv[4], "sync") == 0;
    if (argc < 3 || argc > 5 || (argc == 5 && !sync)) {
        std::fprintf(stderr, "usage: kernel_run METHOD FILE [OUT [sync]]\n");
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
    const long long count = static_cast<long long>(g.rows) * g.columns;
    const std::shared_ptr<double[]> values = TfObtainValues(count);
    if (!values) return 1;
    if (TfCompute(r, g, file.samples.data(), window.data(), values.get()) != 0) return 1;
    if (argc >= 4 && !WriteAll(argv[3], reinterpret_cast<const char*>(values.get()),
                               static_cast<std::size_t>(count) * sizeof(double), sync))
        return 1;
    return 0;
}
