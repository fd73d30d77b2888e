// What the window computes of a result: the rows of the range it shows, at
// the resolution of its plot, rather than the whole record at the time step
// the user set. That step is the finest grid; a view takes every k-th row of
// it (a grid of step k·Δ), so a row drawn is a row of the whole-record
// computation at that time (TfComputeRows), never an approximation. Pieces
// computed for a view are kept, within a bound, so that panning back costs
// nothing. No user interface here: the window's handlers drive it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "analysis/tf_compute.h"
#include "analysis/tf_result.h"

// Rows firstRow .. firstRow + rowCount - 1 of the record at time step step
// (samples), row i at i·step / fs seconds.
struct TfViewGrid {
    int step = 0;
    int firstRow = 0;
    int rowCount = 0;
};

// The grid that shows the seconds [from, to] of finest's record over pixels
// columns: the coarsest multiple of finest.timeStep that still gives a row
// per pixel column (the finest step itself once the range is that short),
// over the rows that cover the range and one more at each side, within the
// record. rowCount 0 when the range misses the record or the request has no
// rows.
TfViewGrid TfViewGridOf(const TfRequest& finest, double from, double to, int pixels);

// The rows of one grid, as the kernel left them.
struct TfViewPiece {
    TfViewGrid grid;
    TfGeometry geometry;  // the record's at grid.step (rows: all of them)
    std::shared_ptr<double[]> values;  // grid.rowCount × geometry.columns
    TfValueStatistics statistics;

    double Start() const { return grid.firstRow * geometry.dx; }
    double End() const { return (grid.firstRow + grid.rowCount - 1) * geometry.dx; }
    long long Count() const { return static_cast<long long>(grid.rowCount) * geometry.columns; }
    long long Bytes() const { return Count() * static_cast<long long>(sizeof(double)); }
    // Whether it holds rows over the seconds [from, to] at step step or finer.
    bool Serves(double from, double to, int step) const;
};

// One computation as the window sees it: the request at its finest step, the
// STFT window and the signal prepared once (TfPlan), and the pieces computed
// for views. The signal is the caller's, read in place: it must stay as it is
// while any of Compute, Row or their callers run.
class TfView {
public:
    // plan: TfPlan's result for request (values empty); prepared: what
    // TfPlan prepared; keptBytes: the most the kept pieces hold.
    TfView(const double* signal, const TfResult& plan, std::vector<double> prepared,
           long long keptBytes);

    const TfRequest& Request() const { return request_; }
    // The whole record at the finest step (any size: nothing holds it).
    const TfGeometry& Finest() const { return finest_; }
    const std::vector<double>& Window() const { return window_; }

    // grid's rows into *piece, kept nowhere yet. Runs on any thread, with the
    // calling thread's progress record (SptCurrentProgress). The toolkit's
    // status: SptOutOfMemory without memory for the values, SptCancelled,
    // SptInvalidParameter for rows outside the record, SptInvalidLength for
    // none.
    int Compute(const TfViewGrid& grid, std::shared_ptr<const TfViewPiece>* piece) const;

    // A kept piece that serves [from, to] at step step or finer (the
    // coarsest of them: the fewest values to draw); null for none. Any
    // thread.
    std::shared_ptr<const TfViewPiece> Find(double from, double to, int step) const;
    // Keeps piece, the newest; the oldest go while the kept ones hold more
    // than the bound (a piece larger than the bound is not kept). Any thread.
    void Keep(const std::shared_ptr<const TfViewPiece>& piece);
    long long KeptBytes() const;
    std::size_t KeptCount() const;

    // Rows first .. first + count - 1 of the finest grid into values (count ×
    // Finest().columns of them): from a kept piece at the finest step when
    // one holds them all, else computed (the cursor's row, a file written
    // block by block). Any thread. The toolkit's status (SptInvalidParameter
    // for rows outside the record, SptInvalidLength for count < 1).
    int Rows(int first, int count, double* values) const;

private:
    const double* signal_;
    TfRequest request_;
    TfGeometry finest_;
    std::vector<double> window_;
    std::vector<double> prepared_;
    long long keptBytes_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const TfViewPiece>> kept_;  // oldest first
};
