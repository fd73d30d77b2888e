// Wigner-Ville distribution.
//
// With z the analytic signal of x (analyticalSignal 1) or x itself (0), the
// number of columns C = ⌊numOfFreqBins/2⌋, the lag-transform size P = C and
// the step Δ = timeInterval:
//
//   W[i, j] = Σ_{|τ| ≤ T(n_i)} z[n_i+τ] · conj(z[n_i-τ]) · e^{-i2πjτ/P}
//   n_i = i·Δ, i = 0 .. L/Δ - 1;  j = 0 .. C-1;  T(n) = min(n, L-1-n, P/2-1)
//
// (lag_transform.h). W is real. Column j stands for j·fs/(2C), so the columns
// span 0 .. fs/2 - fs/(2C); a tone at f peaks at column f/(fs/(2C)). No
// normalisation: Σ_j W[i, j] = P·|z[n_i]|² (the time marginal), and over all
// rows of Δ = 1 Σ_i W[i, j] is about ½|Z(πj/P)|², Z the signal's DTFT (the
// frequency marginal), for an analytic z whose lag window is complete.
//
// Rows are independent: row i reads z within P/2 - 1 samples of i·Δ and
// nothing else, so any range of rows is the whole record's to the bit, and
// costs its own rows once z is there (SptPrepareAnalyticSignal).
#include "analysis/toolkit/wigner_ville.h"

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

namespace {

using spt_detail::cplx;

// Rows firstRow .. firstRow + rowCount - 1 of z (len values) into result:
// the one loop of the whole record and of its ranges.
// progress has been started with rowCount.
int WignerVilleRows(const cplx* z, int len, int numOfFreqBins, int timeInterval, int firstRow, int rowCount,
                    double* result, const spt_detail::KernelProgress& progress) {
    const int rows = len / timeInterval;
    const int C = numOfFreqBins / 2;
    const int P = C;
    spt_detail::WorkerReport report;
    spt_detail::ParallelRowRange(firstRow, rowCount, spt_detail::RowBlock(rows), progress, [&](int begin, int end) {
        spt_detail::ComplexBuffer lagRow =
            spt_detail::MakeComplexBuffer(static_cast<std::size_t>(P) / 2 + 1);
        spt_detail::RealBuffer transformed = spt_detail::MakeRealBuffer(static_cast<std::size_t>(P));
        if (!lagRow || !transformed) {
            report.outOfMemory = true;
            return;
        }
        for (int i = begin; i < end; ++i) {
            spt_detail::InstantaneousAutocorrelation(z, len, i * timeInterval, P, lagRow.get());
            if (!spt_detail::HermitianLagTransform(P, lagRow.get(), transformed.get())) {
                report.outOfMemory = true;
                return;
            }
            double* row = result + static_cast<std::size_t>(i - firstRow) * C;
            for (int j = 0; j < C; ++j) row[j] = transformed[j];
            if (!spt_detail::AllFinite(row, C)) report.notFinite = true;
        }
    });
    return report.Status(progress);
}

}  // namespace

int SptRealWignerVilleDistribution(const double* x, int len, int numOfFreqBins,
                                   int timeInterval, int analyticalSignal, double* result) {
    const int status =
        spt_detail::CheckLagShape(x, len, numOfFreqBins, timeInterval, analyticalSignal, result);
    if (status != SptSuccess) return status;
    return SptRealWignerVilleRows(x, len, numOfFreqBins, timeInterval, analyticalSignal, 0,
                                  len / timeInterval, result);
}

int SptRealWignerVilleRows(const double* x, int len, int numOfFreqBins, int timeInterval,
                           int analyticalSignal, int firstRow, int rowCount, double* result) {
    int status = spt_detail::CheckLagShape(x, len, numOfFreqBins, timeInterval, analyticalSignal, result);
    if (status == SptSuccess) status = spt_detail::CheckRowRange(firstRow, rowCount, len / timeInterval);
    if (status != SptSuccess) return status;
    if (!spt_detail::AllFinite(x, static_cast<std::size_t>(len))) return SptNonFiniteInput;
    const spt_detail::KernelProgress progress;
    progress.Start(rowCount);
    spt_detail::Scratch<cplx> z;
    status = spt_detail::MakeAnalyticSignal(x, len, analyticalSignal, z);
    if (status != SptSuccess) return status;
    return WignerVilleRows(z.data(), len, numOfFreqBins, timeInterval, firstRow, rowCount, result, progress);
}

int SptRealWignerVilleRowsPrepared(const double* z, int len, int numOfFreqBins, int timeInterval,
                                   int firstRow, int rowCount, double* result) {
    int status = spt_detail::CheckLagShape(z, len, numOfFreqBins, timeInterval, 0, result);
    if (status == SptSuccess) status = spt_detail::CheckRowRange(firstRow, rowCount, len / timeInterval);
    if (status != SptSuccess) return status;
    const int reach = spt_detail::MakeLagGeometry(len, numOfFreqBins, timeInterval).maxLag;
    const long long first = static_cast<long long>(firstRow) * timeInterval;
    const long long last = static_cast<long long>(firstRow + rowCount - 1) * timeInterval;
    if (!spt_detail::PreparedFinite(z, len, first - reach, last + reach)) return SptNonFiniteInput;
    const spt_detail::KernelProgress progress;
    progress.Start(rowCount);
    // std::complex<double> is laid out as two doubles, real part first.
    return WignerVilleRows(reinterpret_cast<const cplx*>(z), len, numOfFreqBins, timeInterval, firstRow,
                           rowCount, result, progress);
}

int SptPrepareAnalyticSignal(const double* x, int len, int analyticalSignal, double* z) {
    if (x == nullptr || z == nullptr) return SptNullPointer;
    if (len < 1) return SptInvalidLength;
    if (analyticalSignal != 0 && analyticalSignal != 1) return SptInvalidParameter;
    if (!spt_detail::AllFinite(x, static_cast<std::size_t>(len))) return SptNonFiniteInput;
    spt_detail::Scratch<cplx> made;
    const int status = spt_detail::MakeAnalyticSignal(x, len, analyticalSignal, made);
    if (status != SptSuccess) return status;
    for (int k = 0; k < len; ++k) {
        z[2 * static_cast<std::size_t>(k)] = made[static_cast<std::size_t>(k)].real();
        z[2 * static_cast<std::size_t>(k) + 1] = made[static_cast<std::size_t>(k)].imag();
    }
    return SptSuccess;
}
