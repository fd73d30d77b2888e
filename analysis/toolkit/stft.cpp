// STFT spectrogram.
//
// With w = info.win (W = info.w_len weights), the step D = info.dM, the
// transform size N = info.N and x̃ the signal extended beyond its ends by the
// extension mode:
//
//   S[i, j] = | Σ_{k=0}^{W-1} w[k] · x̃[i·D + k - ⌊W/2⌋] · e^{-i2πjk/N} |²
//   i = 0 .. L/D (L/D + 1 rows),  j = 0 .. N/2 - 1 (N/2 columns)
//
// Frame i is centred on sample i·D, and column j is the frequency j·fs/N. No
// normalisation is applied: a tone A·cos(2πfk/fs) on bin j under a window w
// gives about (A/2 · Σ_k w[k])² at column j. A window longer than N is folded,
// the windowed frame summed into N samples by k mod N, which gives the frame's
// spectrum at the N frequencies exactly (e^{-i2πjk/N} has period N in k).
//
// init and final (⌊W/2⌋ values each) give the samples before and after the
// signal with SptUserDefined (init[⌊W/2⌋-1] just before x[0], final[0] just
// after x[L-1]), and are not read otherwise.
#include "analysis/toolkit/stft.h"

#include "analysis/toolkit/extension.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/parallel_rows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

namespace {

bool AllFinite(const double* v, int n) { return spt_detail::AllFinite(v, static_cast<std::size_t>(n)); }

// The largest result the toolkit will write: row-major indices stay in int
// range on every platform, and the caller's allocation has already been made.
constexpr long long kMaxResultValues = INT_MAX;

}  // namespace

int SptRealSTFTSpectrogram(const double* x, int len, SptWindowInfo info, int extension,
                           const double* init, const double* final, double* spectrogram) {
    // Check everything before touching memory.
    if (x == nullptr || spectrogram == nullptr || info.win == nullptr) return SptNullPointer;
    if (len < 1 || info.w_len < 1 || info.N < 2) return SptInvalidLength;
    if (info.dM < 1) return SptInvalidParameter;
    if (extension < SptZeroPadding || extension > SptSecondDerivative) return SptInvalidParameter;
    const int half = info.w_len / 2;
    const bool userDefined = extension == SptUserDefined;
    if (userDefined && half > 0 && (init == nullptr || final == nullptr)) return SptNullPointer;

    const long long rows = static_cast<long long>(len / info.dM) + 1;
    const long long columns = info.N / 2;
    if (rows * columns > kMaxResultValues) return SptInvalidLength;
    // The extended signal spans the first frame's start to the last frame's end.
    const long long extendedLength = (rows - 1) * info.dM + info.w_len;
    if (extendedLength > INT_MAX) return SptInvalidLength;

    if (!AllFinite(x, len) || !AllFinite(info.win, info.w_len)) return SptNonFiniteInput;
    if (userDefined && (!AllFinite(init, half) || !AllFinite(final, half)))
        return SptNonFiniteInput;
    const spt_detail::KernelProgress progress;
    progress.Start(rows);

    // x̃[m - ⌊W/2⌋] for m = 0 .. extendedLength - 1, made once for all frames.
    std::vector<double> extended;
    try {
        extended.assign(static_cast<std::size_t>(extendedLength), 0.0);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    {
        const long long first = -static_cast<long long>(half);
        // Samples inside the signal are copied; only the ends go through the
        // extension, and zero padding needs nothing beyond the zeros above.
        const long long copyFrom = std::max<long long>(0, first);
        const long long copyTo = std::min<long long>(len, first + extendedLength);
        for (long long k = copyFrom; k < copyTo; ++k) extended[k - first] = x[k];
        if (extension != SptZeroPadding) {
            const int headCount = static_cast<int>(std::min<long long>(half, extendedLength));
            if (headCount > 0) {
                const int status = SptExtendSignal(x, len, extension, init, half, final, half,
                                                   first, headCount, extended.data());
                if (status != SptSuccess) return status;
            }
            const long long tailFirst = len;
            const long long tailCount = first + extendedLength - tailFirst;
            if (tailCount > 0) {
                const int status = SptExtendSignal(
                    x, len, extension, init, half, final, half, tailFirst,
                    static_cast<int>(tailCount), extended.data() + (tailFirst - first));
                if (status != SptSuccess) return status;
            }
        }
    }

    const int N = info.N;
    const int W = info.w_len;
    const int D = info.dM;
    const int C = static_cast<int>(columns);
    const double* win = info.win;
    const double* ext = extended.data();
    spt_detail::WorkerReport report;
    spt_detail::ParallelRows(static_cast<int>(rows), progress, [&](int begin, int end) {
        spt_detail::RealBuffer frame = spt_detail::MakeRealBuffer(static_cast<std::size_t>(N));
        spt_detail::ComplexBuffer spectrum =
            spt_detail::MakeComplexBuffer(static_cast<std::size_t>(N) / 2 + 1);
        if (!frame || !spectrum) {
            report.outOfMemory = true;
            return;
        }
        for (int i = begin; i < end; ++i) {
            const double* segment = ext + static_cast<std::size_t>(i) * D;
            if (W <= N) {
                for (int k = 0; k < W; ++k) frame[k] = win[k] * segment[k];
                for (int k = W; k < N; ++k) frame[k] = 0.0;
            } else {
                for (int k = 0; k < N; ++k) frame[k] = win[k] * segment[k];
                for (int k = N; k < W; ++k) frame[k % N] += win[k] * segment[k];
            }
            if (!spt_detail::ForwardReal(N, frame.get(), spectrum.get())) {
                report.outOfMemory = true;
                return;
            }
            double* row = spectrogram + static_cast<std::size_t>(i) * C;
            for (int j = 0; j < C; ++j) row[j] = std::norm(spectrum[j]);
            if (!AllFinite(row, C)) report.notFinite = true;
        }
    });
    return report.Status(progress);
}
