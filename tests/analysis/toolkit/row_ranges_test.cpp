// A range of rows from each kernel's ...Rows entry (and its ...RowsPrepared
// form, where the signal can be made once) against the same rows of the whole
// record: bit for bit, or for Choi-Williams, whose recursions start a margin
// before the range, within 1e-12 of the row's largest value. Then the
// statuses of ranges that do not fit, and progress and cancel on a range.
#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/progress.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/wigner_ville.h"
#include "analysis/toolkit/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kGuard = -12345.0;
constexpr int kLength = 3001;

// A chirp whose amplitude swells and fades, and a tone: rows differ from their
// neighbours, and the power along the record is not flat.
std::vector<double> Signal(int len) {
    std::vector<double> x(len);
    for (int k = 0; k < len; ++k) {
        const double t = static_cast<double>(k) / len;
        x[k] = (1.0 + 0.5 * std::sin(2 * std::numbers::pi * k / 700.0)) *
                   std::cos(2 * std::numbers::pi * (0.04 * k + 0.2 * k * t)) +
               0.3 * std::cos(2 * std::numbers::pi * 0.31 * k + 0.3);
    }
    return x;
}

// size is the bins of the lag distributions, the window of the Gabor
// spectrogram and the transform of the STFT. flag is the analytic signal, and
// for the STFT, which has none, a window longer than the transform (folded)
// with the spline extension instead of a shorter one with the symmetric.
struct Grid {
    int step, size, flag;
};

struct Method {
    const char* name;
    double alpha;  // the kernel parameter where there is one
    bool exact;    // bit for bit; else within 1e-12 of the row's largest value
    int (*rows)(const Grid&);
    int (*columns)(const Grid&);
    int (*whole)(const std::vector<double>& x, const Grid&, double alpha, double* out);
    int (*range)(const double* x, const Grid&, double alpha, int first, int count, double* out);
    // The signal made once and the range from it; null where there is none.
    int (*prepare)(const std::vector<double>& x, const Grid&, std::vector<double>& z);
    int (*prepared)(const double* z, const Grid&, double alpha, int first, int count, double* out);
};

int LagRows(const Grid& g) { return kLength / g.step; }
int LagColumns(const Grid& g) { return g.size / 2; }
int PrepareLag(const std::vector<double>& x, const Grid& g, std::vector<double>& z) {
    z.assign(2 * x.size(), 0.0);
    return SptPrepareAnalyticSignal(x.data(), static_cast<int>(x.size()), g.flag, z.data());
}

constexpr int kGaborOrder = 2;
double GaborVar(const Grid& g) { return g.size * g.size / 50.0; }

int StftWindowLength(const Grid& g) { return g.flag == 1 ? g.size + 9 : g.size - 3; }
int StftExtension(const Grid& g) { return g.flag == 1 ? SptSpline : SptSymmetric; }
std::vector<double> StftWindow(const Grid& g) {
    std::vector<double> win(StftWindowLength(g), 1.0);
    HanWin(win.data(), static_cast<int>(win.size()));
    return win;
}

const Method kMethods[] = {
    {"Gabor", 0.0, true, LagRows, LagColumns,
     [](const std::vector<double>& x, const Grid& g, double, double* out) {
         return SptRealEasyGaborSpectrogram(x.data(), kLength, g.size, GaborVar(g), g.step, kGaborOrder, g.flag, out);
     },
     [](const double* x, const Grid& g, double, int first, int count, double* out) {
         return SptRealEasyGaborSpectrogramRows(x, kLength, g.size, GaborVar(g), g.step, kGaborOrder, g.flag, first,
                                                count, out);
     },
     [](const std::vector<double>& x, const Grid& g, std::vector<double>& z) {
         z.assign(2 * (g.flag + 1) * x.size(), 0.0);
         return SptPrepareGaborSignal(x.data(), static_cast<int>(x.size()), g.flag, z.data());
     },
     [](const double* z, const Grid& g, double, int first, int count, double* out) {
         return SptRealEasyGaborSpectrogramRowsPrepared(z, kLength, g.size, GaborVar(g), g.step, kGaborOrder, g.flag,
                                                        first, count, out);
     }},
    {"Stft", 0.0, true, [](const Grid& g) { return kLength / g.step + 1; }, LagColumns,
     [](const std::vector<double>& x, const Grid& g, double, double* out) {
         const std::vector<double> win = StftWindow(g);
         return SptRealSTFTSpectrogram(x.data(), kLength, {const_cast<double*>(win.data()), StftWindowLength(g), g.step, g.size},
                                       StftExtension(g), nullptr, nullptr, out);
     },
     [](const double* x, const Grid& g, double, int first, int count, double* out) {
         const std::vector<double> win = StftWindow(g);
         return SptRealSTFTSpectrogramRows(x, kLength, {const_cast<double*>(win.data()), StftWindowLength(g), g.step, g.size},
                                           StftExtension(g), nullptr, nullptr, first, count, out);
     },
     nullptr, nullptr},
    {"WignerVille", 0.0, true, LagRows, LagColumns,
     [](const std::vector<double>& x, const Grid& g, double, double* out) {
         return SptRealWignerVilleDistribution(x.data(), kLength, g.size, g.step, g.flag, out);
     },
     [](const double* x, const Grid& g, double, int first, int count, double* out) {
         return SptRealWignerVilleRows(x, kLength, g.size, g.step, g.flag, first, count, out);
     },
     PrepareLag,
     [](const double* z, const Grid& g, double, int first, int count, double* out) {
         return SptRealWignerVilleRowsPrepared(z, kLength, g.size, g.step, first, count, out);
     }},
    {"ConeShaped", 1e-6, true, LagRows, LagColumns,
     [](const std::vector<double>& x, const Grid& g, double alpha, double* out) {
         return SptRealConeShapedDistribution(x.data(), kLength, g.size, g.step, alpha, g.flag, out);
     },
     [](const double* x, const Grid& g, double alpha, int first, int count, double* out) {
         return SptRealConeShapedRows(x, kLength, g.size, g.step, alpha, g.flag, first, count, out);
     },
     PrepareLag,
     [](const double* z, const Grid& g, double alpha, int first, int count, double* out) {
         return SptRealConeShapedRowsPrepared(z, kLength, g.size, g.step, alpha, first, count, out);
     }},
};

// Choi-Williams at a small α, whose margin (30σ of the widest recursive lag:
// 128 samples at 16 bins, 637 at 64) lies inside the record, and at a large
// one, whose margin reaches both ends.
int CwWhole(const std::vector<double>& x, const Grid& g, double alpha, double* out) {
    return SptRealChoiWilliamsDistribution(x.data(), kLength, g.size, g.step, alpha, g.flag, out);
}
int CwRange(const double* x, const Grid& g, double alpha, int first, int count, double* out) {
    return SptRealChoiWilliamsRows(x, kLength, g.size, g.step, alpha, g.flag, first, count, out);
}
int CwPrepared(const double* z, const Grid& g, double alpha, int first, int count, double* out) {
    return SptRealChoiWilliamsRowsPrepared(z, kLength, g.size, g.step, alpha, first, count, out);
}
const Method kChoiWilliams[] = {
    {"ChoiWilliamsSmallAlpha", 1e-6, false, LagRows, LagColumns, CwWhole, CwRange, PrepareLag, CwPrepared},
    {"ChoiWilliamsLargeAlpha", 1e-4, false, LagRows, LagColumns, CwWhole, CwRange, PrepareLag, CwPrepared},
};

std::vector<Method> AllMethods() {
    std::vector<Method> all(std::begin(kMethods), std::end(kMethods));
    all.insert(all.end(), std::begin(kChoiWilliams), std::end(kChoiWilliams));
    return all;
}

std::vector<Grid> Grids() {
    std::vector<Grid> grids;
    for (int step : {1, 2, 7})
        for (int size : {16, 64})
            for (int flag : {0, 1}) grids.push_back({step, size, flag});
    return grids;
}

struct Range {
    int first, count;
};
// The first row, the first rows, a row in the middle, a run across the cone's
// and Gabor's blocks, the last row, the last rows, the whole record.
std::vector<Range> Ranges(int rows) {
    return {{0, 1},  {0, 7}, {rows / 2, 1}, {rows / 3, std::min(40, rows - rows / 3)}, {rows - 1, 1},
            {rows - 9, 9}, {0, rows}};
}

// Runs a range into a buffer with a guard on each side; the guards must stay.
std::vector<double> RunGuarded(const std::function<int(double*)>& run, std::size_t size) {
    std::vector<double> out(size + 2, kGuard);
    EXPECT_EQ(run(out.data() + 1), SptSuccess);
    EXPECT_EQ(out.front(), kGuard);
    EXPECT_EQ(out.back(), kGuard);
    return std::vector<double>(out.begin() + 1, out.end() - 1);
}

void ExpectRowsOfWhole(const Method& m, const std::vector<double>& whole, const std::vector<double>& got,
                       Range r, int columns, const std::string& where) {
    for (int k = 0; k < r.count; ++k) {
        const double* want = whole.data() + static_cast<std::size_t>(r.first + k) * columns;
        const double* row = got.data() + static_cast<std::size_t>(k) * columns;
        if (m.exact) {
            ASSERT_EQ(std::memcmp(want, row, sizeof(double) * columns), 0) << where << " row " << r.first + k;
            continue;
        }
        double largest = 0.0;
        for (int j = 0; j < columns; ++j) largest = std::max(largest, std::abs(want[j]));
        for (int j = 0; j < columns; ++j)
            ASSERT_LE(std::abs(want[j] - row[j]), 1e-12 * largest) << where << " row " << r.first + k << " column " << j;
    }
}

class RowRanges : public ::testing::TestWithParam<Method> {};

TEST_P(RowRanges, EqualTheWholeRecordsRows) {
    const Method& m = GetParam();
    const std::vector<double> x = Signal(kLength);
    for (const Grid& g : Grids()) {
        const int rows = m.rows(g), columns = m.columns(g);
        std::vector<double> whole(static_cast<std::size_t>(rows) * columns);
        ASSERT_EQ(m.whole(x, g, m.alpha, whole.data()), SptSuccess);
        std::vector<double> z;
        if (m.prepare != nullptr) {
            ASSERT_EQ(m.prepare(x, g, z), SptSuccess);
        }
        for (const Range r : Ranges(rows)) {
            const std::string where = std::string(m.name) + " step " + std::to_string(g.step) + " size " +
                                      std::to_string(g.size) + " flag " + std::to_string(g.flag) + " rows " +
                                      std::to_string(r.first) + "+" + std::to_string(r.count);
            const std::size_t size = static_cast<std::size_t>(r.count) * columns;
            const std::vector<double> got =
                RunGuarded([&](double* out) { return m.range(x.data(), g, m.alpha, r.first, r.count, out); }, size);
            ExpectRowsOfWhole(m, whole, got, r, columns, where);
            if (m.prepared == nullptr) continue;
            const std::vector<double> fromPrepared =
                RunGuarded([&](double* out) { return m.prepared(z.data(), g, m.alpha, r.first, r.count, out); }, size);
            ExpectRowsOfWhole(m, whole, fromPrepared, r, columns, where + " prepared");
        }
    }
}

// Ranges that do not fit, and null pointers: the status, and nothing written.
TEST_P(RowRanges, RefuseRangesThatDoNotFitBeforeWriting) {
    const Method& m = GetParam();
    const std::vector<double> x = Signal(kLength);
    const Grid g{2, 16, 1};
    const int rows = m.rows(g), columns = m.columns(g);
    std::vector<double> z;
    if (m.prepare != nullptr) {
        ASSERT_EQ(m.prepare(x, g, z), SptSuccess);
    }
    struct Case {
        const char* what;
        bool nullSignal, nullOut;
        int first, count, status;
    };
    const Case cases[] = {
        {"first below 0", false, false, -1, 1, SptInvalidParameter},
        {"no rows", false, false, 0, 0, SptInvalidLength},
        {"rows below 0", false, false, 0, -3, SptInvalidLength},
        {"one past the end", false, false, rows - 1, 2, SptInvalidParameter},
        {"first past the end", false, false, rows, 1, SptInvalidParameter},
        {"far past the end", false, false, INT_MAX, INT_MAX, SptInvalidParameter},
        {"no signal", true, false, 0, 1, SptNullPointer},
        {"no output", false, true, 0, 1, SptNullPointer},
    };
    for (const Case& c : cases) {
        std::vector<double> out(static_cast<std::size_t>(2) * columns, kGuard);
        double* to = c.nullOut ? nullptr : out.data();
        EXPECT_EQ(m.range(c.nullSignal ? nullptr : x.data(), g, m.alpha, c.first, c.count, to), c.status)
            << m.name << ": " << c.what;
        if (m.prepared != nullptr) {
            EXPECT_EQ(m.prepared(c.nullSignal ? nullptr : z.data(), g, m.alpha, c.first, c.count, to), c.status)
                << m.name << " prepared: " << c.what;
        }
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](double v) { return v == kGuard; })) << m.name << ": " << c.what;
    }
}

// A range reports its own rows as progress, and stops when asked.
TEST_P(RowRanges, ReportProgressAndStop) {
    const Method& m = GetParam();
    const std::vector<double> x = Signal(kLength);
    const Grid g{1, 64, 1};
    const int rows = m.rows(g), columns = m.columns(g);
    const Range r{rows / 3, 300};
    std::vector<double> out(static_cast<std::size_t>(r.count) * columns);
    {
        SptProgress progress;
        SptProgressScope scope(&progress);
        ASSERT_EQ(m.range(x.data(), g, m.alpha, r.first, r.count, out.data()), SptSuccess);
        EXPECT_GT(progress.total.load(), 0);
        EXPECT_EQ(progress.done.load(), progress.total.load());
    }
    SptProgress stopped;
    stopped.stop = true;
    SptProgressScope scope(&stopped);
    EXPECT_EQ(m.range(x.data(), g, m.alpha, r.first, r.count, out.data()), SptCancelled);
}

INSTANTIATE_TEST_SUITE_P(Kernels, RowRanges, ::testing::ValuesIn(AllMethods()),
                         [](const ::testing::TestParamInfo<Method>& info) { return std::string(info.param.name); });

}  // namespace
