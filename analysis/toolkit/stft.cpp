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
// receives the whole record's row count. written: the rows the call writes
// (0: all of them), which the size limit counts, so that a range of a record
// far too long to hold whole can still be had.
int CheckStft(const double* x, int len, const SptWindowInfo& info, int extension, const double* init,
              const double* final, const double* spectrogram, long long& rows, long long written = 0) {
    if (x == nullptr || spectrogram == nullptr || info.win == nullptr) return SptNullPointer;
    if (len < 1 || info.w_len < 1 || info.N < 2) return SptInvalidLength;
    if (info.dM < 1) return SptInvalidParameter;
    if (extension < SptZeroPadding || extension > SptSecondDerivative) return SptInvalidParameter;
    const int half = info.w_len / 2;
    if (extension == SptUserDefined && half > 0 && (init == nullptr || final == nullptr)) return SptNullPointer;
    rows = static_cast<long long>(len / info.dM) + 1;
    const long long columns = info.N / 2;
    // A range past the record is the range check's to refuse, after this one.
    if ((written > 0 ? std::min(written, rows) : rows) * columns > kMaxResultValues) return SptInvalidLength;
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

    // The frames span x̃[first .. end): the signal itself inside, the
    // extension outside. Only the ends (at most half a window each) are
    // made; the frames read the samples in place, so that a coarse step over
    // a long record costs its frames, not a copy of the record.
    const long long first = static_cast<long long>(firstRow) * info.dM - half;
    const long long end = first + static_cast<long long>(rowCount - 1) * info.dM + info.w_len;
    const long long headCount = std::max<long long>(0, std::min<long long>(0, end) - first);
    const long long tailFirst = std::max<long long>(len, first);
    const long long tailCount = std::max<long long>(0, end - tailFirst);
    std::vector<double> head, tail;
    try {
        head.assign(static_cast<std::size_t>(headCount), 0.0);
        tail.assign(static_cast<std::size_t>(tailCount), 0.0);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    if (extension != SptZeroPadding) {
        if (headCount > 0) {
            const int status = SptExtendSignal(x, len, extension, init, half, final, half, first,
                                               static_cast<int>(headCount), head.data());
            if (status != SptSuccess) return status;
        }
        if (tailCount > 0) {
            const int status = SptExtendSignal(x, len, extension, init, half, final, half, tailFirst,
                                               static_cast<int>(tailCount), tail.data());
            if (status != SptSuccess) return status;
        }
    }
    // Every sample a frame reads, the extension's included.
    if (checkSamples) {
        const long long copyFrom = std::max<long long>(0, first);
        const long long copyTo = std::min<long long>(len, end);
        if (!AllFinite(head.data(), static_cast<int>(headCount)) ||
            !AllFinite(tail.data(), static_cast<int>(tailCount)) ||
            (copyTo > copyFrom && !AllFinite(x + copyFrom, static_cast<int>(copyTo - copyFrom))))
            return SptNonFiniteInput;
    }

    const int N = info.N;
    const int W = info.w_len;
    const int D = info.dM;
    const int C = N / 2;
    const int rows = len / D + 1;
    const double* win = info.win;
    // x̃[p], the frames' one source.
    const auto extendedAt = [&](long long p) {
        if (p < 0) return head[static_cast<std::size_t>(p - first)];
        if (p >= len) return tail[static_cast<std::size_t>(p - tailFirst)];
        return x[p];
    };
    spt_detail::WorkerReport report;
    spt_detail::ParallelRowRange(firstRow, rowCount, spt_detail::RowBlock(rows), progress, [&](int begin, int stop) {
        spt_detail::RealBuffer frame = spt_detail::MakeRealBuffer(static_cast<std::size_t>(N));
        spt_detail::ComplexBuffer spectrum =
            spt_detail::MakeComplexBuffer(static_cast<std::size_t>(N) / 2 + 1);
        std::vector<double> edge;  // a frame that reaches past either end
        try {
            edge.resize(static_cast<std::size_t>(W));
        } catch (const std::bad_alloc&) {
            report.outOfMemory = true;
            return;
        }
        if (!frame || !spectrum) {
            report.outOfMemory = true;
            return;
        }
        for (int i = begin; i < stop; ++i) {
            const long long start = static_cast<long long>(i) * D - half;
            const bool inside = start >= 0 && start + W <= len;
            if (!inside) {
                for (int k = 0; k < W; ++k) edge[static_cast<std::size_t>(k)] = extendedAt(start + k);
            }
            const double* segment = inside ? x + start : edge.data();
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
    int status = CheckStft(x, len, info, extension, init, final, spectrogram, rows, rowCount);
    if (status == SptSuccess) status = spt_detail::CheckRowRange(firstRow, rowCount, rows);
    if (status != SptSuccess) return status;
    return StftRows(x, len, info, extension, init, final, firstRow, rowCount, spectrogram, true);
}
