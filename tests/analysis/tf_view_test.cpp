// The window's view of a computation: the grid a range takes over a plot,
// the rows of a grid equal to the whole record's, the kept pieces within
// their bound, and the cursor's row at the finest step.
#include "analysis/tf_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/tf_methods.h"
#include "analysis/tf_result.h"
#include "analysis/toolkit/spt_types.h"
#include "tests/support/whole_result.h"

namespace {

std::vector<double> Tones(int n, double fs) {
    std::vector<double> x(n);
    for (int k = 0; k < n; k++) x[k] = std::sin(2 * M_PI * 50 * k / fs) + 0.5 * std::sin(2 * M_PI * 210 * k / fs);
    return x;
}

TfRequest Stft(int samples, int step) {
    TfRequest r = TfDefaultRequest(2);
    r.samples = samples;
    r.sampleRate = 1000;
    r.timeStep = step;
    r.winLength = 64;
    r.fftSize = 64;
    return r;
}

struct GridCase {
    const char* name;
    double from, to;
    int pixels;
    int step, firstRow, rowCount;
};

// 100 000 samples at 1 kHz, finest step 2: 50 000 rows over 100 s.
TEST(TfViewGrid, ARangeTakesTheCoarsestMultipleOfTheFinestStepThatFillsItsPixels) {
    const GridCase cases[] = {
        // 100 s over 1000 columns: 100 samples a column, 50 finest steps.
        {"whole record", 0, 100, 1000, 100, 0, 1001},
        // Not a whole multiple: rounded down, so never fewer rows than columns.
        {"whole record, 700 columns", 0, 100, 700, 142, 0, 705},
        // One second over 1000 columns is finer than the finest step.
        {"one second", 40, 41, 1000, 2, 19999, 503},
        {"past the end", 95, 120, 100, 250, 379, 22},
        {"before the start", -5, 5, 100, 100, 0, 52},
        {"missing the record", 200, 300, 100, 0, 0, 0},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TfViewGrid g = TfViewGridOf(Stft(100000, 2), c.from, c.to, c.pixels);
        EXPECT_EQ(g.step, c.rowCount ? c.step : 0);
        EXPECT_EQ(g.firstRow, c.firstRow);
        EXPECT_EQ(g.rowCount, c.rowCount);
    }
}

class TfViewTest : public ::testing::Test {
protected:
    void Plan(const TfRequest& request, long long keptBytes) {
        signal_ = Tones(request.samples, request.sampleRate);
        TfResult plan;
        std::vector<double> prepared;
        int status = -1;
        char why[160] = "";
        ASSERT_EQ(TfPlan(signal_.data(), request, &plan, &prepared, &status, why, sizeof why,
                         kTfAnyResultSize),
                  kTfGeometryOk);
        ASSERT_EQ(status, 0);
        view_ = std::make_unique<TfView>(signal_.data(), plan, std::move(prepared), keptBytes);
    }
    std::shared_ptr<const TfViewPiece> Piece(double from, double to, int pixels) {
        std::shared_ptr<const TfViewPiece> piece;
        EXPECT_EQ(view_->Compute(TfViewGridOf(view_->Request(), from, to, pixels), &piece), 0);
        return piece;
    }
    std::vector<double> signal_;
    std::unique_ptr<TfView> view_;
};

// Each method's rows at a view's grid are the whole record's rows at their
// times, to rounding (a cone's rows at another step). Choi-Williams narrows
// its smoothing near the record's ends by a rule taken per grid, so a range
// at a coarse grid that reaches an end draws rows within 1e-4 of the finest
// ones there (1e-12 inside); the cursor reads the finest row itself.
TEST_F(TfViewTest, APieceHoldsTheWholeRecordsRowsAtItsTimes) {
    for (const TfMethod& m : TfMethods()) {
        SCOPED_TRACE(m.key);
        TfRequest r = SmallRequest(m.code, 2);
        r.samples = 3000;
        r.winLength = 64;
        ASSERT_NO_FATAL_FAILURE(Plan(r, 1 << 20));
        TfResult whole;
        ASSERT_NO_FATAL_FAILURE(MakeWholeResult(signal_, view_->Request(), &whole));
        const double allowed = m.exactRows ? 1e-12 : 1e-4;
        for (const double from : {0.0, 1.2, 2.6}) {
            const auto piece = Piece(from, from + 0.4, 50);
            ASSERT_TRUE(piece);
            const int k = piece->grid.step / r.timeStep;
            EXPECT_GT(k, 1);
            for (int i = 0; i < piece->grid.rowCount; i++) {
                const double* want = whole.values.get() +
                                     static_cast<long long>(piece->grid.firstRow + i) * k * whole.geometry.columns;
                const double* got = piece->values.get() + static_cast<long long>(i) * whole.geometry.columns;
                double largest = 0;
                for (int j = 0; j < whole.geometry.columns; j++) largest = std::max(largest, std::fabs(want[j]));
                for (int j = 0; j < whole.geometry.columns; j++) {
                    ASSERT_LE(std::fabs(got[j] - want[j]), allowed * largest) << "row " << i;
                }
            }
            // The cursor's row, at the finest step, is the whole record's.
            std::vector<double> row(whole.geometry.columns);
            const int at = (piece->grid.firstRow + 1) * k + 1;
            ASSERT_EQ(view_->Rows(at, 1, row.data()), 0);
            const double* want = whole.values.get() + static_cast<long long>(at) * whole.geometry.columns;
            for (int j = 0; j < whole.geometry.columns; j++) {
                ASSERT_NEAR(row[j], want[j], 1e-12 * std::fabs(whole.statistics.maximum));
            }
        }
    }
}

TEST_F(TfViewTest, KeptPiecesServeTheirRangeCoarsestFirstWithinTheirBound) {
    ASSERT_NO_FATAL_FAILURE(Plan(Stft(20000, 2), 0));
    const auto whole = Piece(0, 19.998, 100);
    const auto part = Piece(5, 6, 100);
    ASSERT_TRUE(whole && part);
    const long long bound = whole->Bytes() + part->Bytes();
    ASSERT_NO_FATAL_FAILURE(Plan(Stft(20000, 2), bound));
    const auto first = Piece(0, 19.998, 100), second = Piece(5, 6, 100), third = Piece(10, 11, 100);
    view_->Keep(first);
    view_->Keep(second);
    EXPECT_EQ(view_->KeptBytes(), bound);
    // A short range is served by the coarse whole and the finer part alike:
    // the coarse one costs fewer values to draw.
    EXPECT_EQ(view_->Find(5.2, 5.8, 1000), first);
    EXPECT_EQ(view_->Find(5.2, 5.8, second->grid.step), second);
    EXPECT_EQ(view_->Find(5.2, 6.5, second->grid.step), nullptr) << "a range it does not hold";
    // The next piece pushes out the oldest.
    view_->Keep(third);
    EXPECT_LE(view_->KeptBytes(), bound);
    EXPECT_EQ(view_->Find(0, 19.998, 1000), nullptr);
    EXPECT_EQ(view_->Find(10.1, 10.9, third->grid.step), third);
    // A piece larger than the bound is never kept.
    ASSERT_NO_FATAL_FAILURE(Plan(Stft(20000, 2), whole->Bytes() - 8));
    view_->Keep(Piece(0, 19.998, 100));
    EXPECT_EQ(view_->KeptCount(), 0u);
}

TEST_F(TfViewTest, RowsOutsideTheRecordAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Plan(Stft(2000, 2), 1 << 20));
    std::shared_ptr<const TfViewPiece> piece;
    const int rows = view_->Finest().rows;
    EXPECT_EQ(view_->Compute({2, rows - 1, 2}, &piece), SptInvalidParameter);
    EXPECT_EQ(view_->Compute({2, -1, 2}, &piece), SptInvalidParameter);
    EXPECT_EQ(view_->Compute({3, 0, 2}, &piece), SptInvalidParameter) << "not on the finest grid";
    EXPECT_EQ(view_->Compute({2, 0, 0}, &piece), SptInvalidLength);
    EXPECT_FALSE(piece);
    std::vector<double> row(view_->Finest().columns);
    EXPECT_EQ(view_->Rows(rows, 1, row.data()), SptInvalidParameter);
    EXPECT_EQ(view_->Rows(-1, 1, row.data()), SptInvalidParameter);
    EXPECT_EQ(view_->Rows(0, 0, row.data()), SptInvalidLength);
}

}  // namespace
