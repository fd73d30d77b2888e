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
#include "analysis/toolkit/wigner_ville.h"

#include "analysis/toolkit/analytic_signal.h"
#include "analysis/toolkit/finite_values.h"
#include "analysis/toolkit/lag_transform.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/spt_types.h"

#include <cstddef>
#include <new>
#include <vector>

int SptRealWignerVilleDistribution(const double* x, int len, int numOfFreqBins,
                                   int timeInterval, int analyticalSignal, double* result) {
    const int status = spt_detail::CheckLagDistribution(x, len, numOfFreqBins, timeInterval,
                                                        analyticalSignal, result);
    if (status != SptSuccess) return status;

    const spt_detail::KernelProgress progress;
    const int rows = len / timeInterval;
    progress.Start(rows);
    const int C = numOfFreqBins / 2;
    const int P = C;
    std::vector<spt_detail::cplx> z;
    try {
        z = spt_detail::AnalyticSignal(x, len, analyticalSignal);
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    if (static_cast<int>(z.size()) != len) return SptOutOfMemory;

    spt_detail::WorkerReport report;
    spt_detail::ParallelRows(rows, progress, [&](int begin, int end) {
        spt_detail::ComplexBuffer lagRow =
            spt_detail::MakeComplexBuffer(static_cast<std::size_t>(P) / 2 + 1);
        spt_detail::RealBuffer transformed = spt_detail::MakeRealBuffer(static_cast<std::size_t>(P));
        if (!lagRow || !transformed) {
            report.outOfMemory = true;
            return;
        }
        for (int i = begin; i < end; ++i) {
            spt_detail::InstantaneousAutocorrelation(z.data(), len, i * timeInterval, P,
                                                     lagRow.get());
            if (!spt_detail::HermitianLagTransform(P, lagRow.get(), transformed.get())) {
                report.outOfMemory = true;
                return;
            }
            double* row = result + static_cast<std::size_t>(i) * C;
            for (int j = 0; j < C; ++j) row[j] = transformed[j];
            if (!spt_detail::AllFinite(row, C)) report.notFinite = true;
        }
    });
    return report.Status(progress);
}
