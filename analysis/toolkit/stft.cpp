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
//
// Rows are independent, and every extension mode gives a sample by its index
// alone (extension.cpp): a range of rows extends just the samples its frames
// cover, from (first row)·D - ⌊W/2⌋ on, and is the whole record's to the bit
// at the cost of its own rows.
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

// The checks of both entries up to the samples, in the order of stft.h; rows
// receives the whole record's row count.
int CheckStft(const double* x, int len, const SptWindowInfo& info, int extension, const double* init,
              const double* final, const double* spectrogram, long long& rows) {
    if (x == nullptr || spectrogram == nullptr || info.win == nullptr) return SptNullPointer;
    if (len < 1 || info.w_len < 1 || info.N < 2) return SptInvalidLength;
    if (info.dM < 1) return SptInvalidParameter;
    if (extension < SptZeroPadding || extension > SptSecondDerivative) return SptInvalidParameter;
    const int half = info.w_len / 2;
    if (extension == SptUserDefined && half > 0 && (init == nullptr || final == nullptr)) return SptNullPointer;
    rows = static_cast<long long>(len / info.dM) + 1;
    const long long columns = info.N / 2;
    if (rows * columns > kMaxResultValues) return SptInvalidLength;
    // The extended signal spans the first frame's start to the last frame's end.
    if ((rows - 1) * info.dM + info.w_len > INT_MAX) return SptInvalidLength;
    return SptSuccess;
}

// Rows firstRow .. firstRow + rowCount - 1 of checked arguments: the whole
// record's loop. The window, init and final are checked here; x is checked
// over the samples the frames read when checkSamples, else the caller has
// checked all of it.
int StftRows(const double* x, int len, SptWindowInfo info, int extension, const double* init,
             const double* final, int firstRow, int rowCount, double* spectrogram, bool checkSamples) {
    const int half = info.w_len / 2;
    if (!AllFinite(info.win, info.w_len)) return SptNonFiniteInput;
    if (extension == SptUserDefined && (!AllFinite(init, half) || !AllFinite(final, half)))
        return SptNonFiniteInput;
    const spt_detail::KernelProgress progress;
    progress.Start(rowCount);

    // x̃[first + m] for m = 0 .. extendedLength - 1, from the first frame's
    // start to the last frame's end, made once for all frames.
    const long long extendedLength = static_cast<long long>(rowCount - 1) * info.dM + info.w_len;
    const long long first = static_cast<long long>(firstRow) * info.dM - half;
    // Pooled: as long as the signal, it would be faulted in afresh per call.
    const spt_detail::Scratch<double> extended(static_cast<std::size_t>(extendedLength));
    if (extended.empty()) return SptOutOfMemory;
    std::fill(extended.begin(), extended.end(), 0.0);
    {
        // Samples inside the signal are copied; only the ends go through the
        // extension, and zero padding needs nothing beyond the zeros above.
        const long long end = first + extendedLength;
        const long long copyFrom = std::max<long long>(0, first);
        const long long copyTo = std::min<long long>(len, end);
        for (long long k = copyFrom; k < copyTo; ++k) extended[k - first] = x[k];
        if (extension != SptZeroPadding) {
            const long long headCount = std::min<long long>(0, end) - first;
            if (headCount > 0) {
                const int status = SptExtendSignal(x, len, extension, init, half, final, half, first,
                                                   static_cast<int>(headCount), extended.data());
                if (status != SptSuccess) return status;
            }
            const long long tailFirst = std::max<long long>(len, first);
            const long long tailCount = end - tailFirst;
            if (tailCount > 0) {
                const int status = SptExtendSignal(
                    x, len, extension, init, half, final, half, tailFirst,
                    static_cast<int>(tailCount), extended.data() + (tailFirst - first));
                if (status != SptSuccess) return status;
            }
        }
    }
    // Every sample a frame reads, the extension's included.
    if (checkSamples && !AllFinite(extended.data(), static_cast<int>(extendedLength))) return SptNonFiniteInput;

    const int N = info.N;
    const int W = info.w_len;
    const int D = info.dM;
    const int C = N / 2;
    const int rows = len / D + 1;
    const double* win = info.win;
    const double* ext = extended.data();
    spt_detail::WorkerReport report;
    spt_detail::ParallelRowRange(firstRow, rowCount, spt_detail::RowBlock(rows), progress, [&](int begin, int end) {
        spt_detail::RealBuffer frame = spt_detail::MakeRealBuffer(static_cast<std::size_t>(N));
        spt_detail::ComplexBuffer spectrum =
            spt_detail::MakeComplexBuffer(static_cast<std::size_t>(N) / 2 + 1);
        if (!frame || !spectrum) {
            report.outOfMemory = true;
            return;
        }
        for (int i = begin; i < end; ++i) {
            const double* segment = ext + static_cast<std::size_t>(i - firstRow) * D;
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
            double* row = spectrogram + static_cast<std::size_t>(i - firstRow) * C;
            for (int j = 0; j < C; ++j) row[j] = std::norm(spectrum[j]);
            if (!AllFinite(row, C)) report.notFinite = true;
        }
    });
    return report.Status(progress);
}

}  // namespace

int SptRealSTFTSpectrogram(const double* x, int len, SptWindowInfo info, int extension,
                           const double* init, const double* final, double* spectrogram) {
    // Check everything before touching memory.
    long long rows = 0;
    const int status = CheckStft(x, len, info, extension, init, final, spectrogram, rows);
    if (status != SptSuccess) return status;
    if (!AllFinite(x, len)) return SptNonFiniteInput;
    return StftRows(x, len, info, extension, init, final, 0, static_cast<int>(rows), spectrogram, false);
}

int SptRealSTFTSpectrogramRows(const double* x, int len, SptWindowInfo info, int extension, const double* init,
                               const double* final, int firstRow, int rowCount, double* spectrogram) {
    long long rows = 0;
    int status = CheckStft(x, len, info, extension, init, final, spectrogram, rows);
    if (status == SptSuccess) status = spt_detail::CheckRowRange(firstRow, rowCount, rows);
    if (status != SptSuccess) return status;
    return StftRows(x, len, info, extension, init, final, firstRow, rowCount, spectrogram, true);
}
