/*
 * Works out which rows of a time-frequency result a plot needs, computes them and holds recent
 * ones for reuse. TfViewGridOf turns seconds and pixels into a row range, which TfView::Compute
 * fills into a new piece; nothing is stored until the caller hands that piece to Keep. Find and
 * Rows then look through the kept pieces. The mutex guards that list alone: the other members are
 * read unlocked, since no method changes them after construction.
 */
#include "analysis/tf_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "analysis/toolkit/spt_types.h"

namespace {

// The record's geometry at step, of any size; false when the method gives no
// rows there.
bool GeometryAt(const TfRequest& finest, int step, TfGeometry* g) {
    TfRequest r = finest;
    r.timeStep = step;
    return TfGeometryOf(r, g, nullptr, 0, kTfAnyResultSize) == kTfGeometryOk;
}

}  // namespace

TfViewGrid TfViewGridOf(const TfRequest& finest, double from, double to, int pixels) {
    TfViewGrid grid;
    const int finestStep = finest.timeStep;
    const double fs = finest.sampleRate;
    // The negated comparisons refuse NaN as well.
    if (finestStep < 1 || !(fs > 0) || !(to >= from) || !std::isfinite(from) || !std::isfinite(to)) {
        return grid;
    }
    const double span = (to - from) * fs;
    // Finest steps per pixel column: 10000 samples at step 4 over 500 columns give 5, so step 20.
    const double perPixel = span / (static_cast<double>(finestStep) * std::max(pixels, 1));
    // Never coarser than a row per pixel column, and never past the record.
    long long k = perPixel >= 1 ? static_cast<long long>(std::min(perPixel, 1e9)) : 1;
    // Keeps k * finestStep within the record's samples, and so within int, unless k is already 1.
    k = std::min<long long>(k, std::max<long long>(1, finest.samples / finestStep));
    TfGeometry g;
    // Halving ends at the finest step: a refused 5 is tried as 2, then 1.
    while (!GeometryAt(finest, static_cast<int>(k * finestStep), &g)) {
        if (k == 1) return grid;
        k /= 2;
    }
    const int step = static_cast<int>(k * finestStep);
    // With step 20 at 1000 Hz, 1.01 s lies at row 50.5, so first becomes 49.
    const double first = std::floor(from * fs / step) - 1;
    const double last = std::ceil(to * fs / step) + 1;
    const long long firstRow = static_cast<long long>(std::max(first, 0.0));
    const long long lastRow = static_cast<long long>(std::min(last, g.rows - 1.0));
    if (lastRow < firstRow) return grid;
    grid.step = step;
    grid.firstRow = static_cast<int>(firstRow);
    grid.rowCount = static_cast<int>(lastRow - firstRow + 1);
    return grid;
}

bool TfViewPiece::Serves(double from, double to, int step) const {
    if (grid.step > step || grid.rowCount < 1) return false;
    // Past either end of the record there are no rows to hold.
    const double start = std::max(from, 0.0);
    const double end = std::min(to, (geometry.rows - 1) * geometry.dx);
    // A billionth of a row spacing absorbs rounding in the products with dx.
    const double slack = 1e-9 * geometry.dx;
    return Start() <= start + slack && End() >= end - slack;
}

TfView::TfView(const double* signal, const TfResult& plan, std::vector<double> prepared,
               long long keptBytes)
    : signal_(signal),
      request_(plan.request),
      finest_(plan.geometry),
      window_(plan.window),
      prepared_(std::move(prepared)),
      keptBytes_(keptBytes) {}

int TfView::Compute(const TfViewGrid& grid, std::shared_ptr<const TfViewPiece>* piece) const {
    piece->reset();
    if (grid.rowCount < 1) return SptInvalidLength;
    auto made = std::make_shared<TfViewPiece>();
    made->grid = grid;
    // A step that is no multiple of the request's would give rows that fall between those of the
    // finest grid. The geometry has to be filled before the last check and Count read it.
    if (grid.step < 1 || grid.step % std::max(request_.timeStep, 1) != 0 ||
        !GeometryAt(request_, grid.step, &made->geometry) || grid.firstRow < 0 ||
        grid.firstRow > made->geometry.rows - grid.rowCount) {
        return SptInvalidParameter;
    }
    made->values = TfObtainValues(made->Count());
    if (!made->values) return SptOutOfMemory;
    TfRequest r = request_;
    r.timeStep = grid.step;
    const int status = TfComputeRows(r, made->geometry, signal_, window_.data(),
                                     prepared_.empty() ? nullptr : prepared_.data(),
                                     grid.firstRow, grid.rowCount, made->values.get());
    if (status != 0) return status;
    made->statistics = TfMeasureValues(made->values.get(), made->Count());
    *piece = std::move(made);
    return 0;
}

std::shared_ptr<const TfViewPiece> TfView::Find(double from, double to, int step) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<const TfViewPiece> best;
    for (const auto& piece : kept_) {
        // Asked for step 20 with 4, 10 and 40 kept over the range, this picks 10; between equal
        // steps the older piece stays.
        if (piece->Serves(from, to, step) && (!best || piece->grid.step > best->grid.step)) {
            best = piece;
        }
    }
    return best;
}

void TfView::Keep(const std::shared_ptr<const TfViewPiece>& piece) {
    if (!piece || piece->Bytes() > keptBytes_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    kept_.push_back(piece);
    long long held = 0;
    for (const auto& p : kept_) held += p->Bytes();
    // With a bound of 100, pieces of 60 and 30 and a new 40 hold 130; dropping the 60 leaves 70.
    // The newest fits by itself, so the list never empties here.
    while (held > keptBytes_) {
        held -= kept_.front()->Bytes();
        kept_.erase(kept_.begin());
    }
}

// Keep does its own sum because calling this under its lock would take the non-recursive mutex
// twice.
long long TfView::KeptBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    long long held = 0;
    for (const auto& p : kept_) held += p->Bytes();
    return held;
}

std::size_t TfView::KeptCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_.size();
}

int TfView::Rows(int first, int count, double* values) const {
    if (count < 1) return SptInvalidLength;
    if (first < 0 || first > finest_.rows - count) return SptInvalidParameter;
    const long long columns = finest_.columns;
    {
        // Held through the copy, but released before TfComputeRows so that a computation does not
        // block Find or Keep.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& p : kept_) {
            const TfViewGrid& g = p->grid;
            if (g.step == request_.timeStep && first >= g.firstRow &&
                first + count <= g.firstRow + g.rowCount) {
                std::memcpy(values, p->values.get() + (first - g.firstRow) * columns,
                            sizeof(double) * static_cast<std::size_t>(count * columns));
                return 0;
            }
        }
    }
    return TfComputeRows(request_, finest_, signal_, window_.data(),
                         prepared_.empty() ? nullptr : prepared_.data(), first, count, values);
}
