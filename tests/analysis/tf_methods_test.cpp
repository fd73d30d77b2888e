// The table of methods: every method's rows by range equal its whole-record
// rows, and its title names its parameters as the image shows them.
#include "analysis/tf_methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/tf_result.h"
#include "tests/support/whole_result.h"

namespace {

std::vector<double> Chirp(int n, double fs) {
    std::vector<double> x(n);
    for (int k = 0; k < n; k++) {
        const double t = k / fs;
        x[k] = std::sin(2 * M_PI * (20 * t + 150 * t * t)) + 0.3 * std::cos(2 * M_PI * 90 * t);
    }
    return x;
}

// A front end that asks for rows [first, first + count) gets the whole
// record's rows, with the signal prepared once or not at all.
TEST(TfMethodTable, EveryMethodGivesAnyRangeOfRowsAsTheWholeRecordHasThem) {
    const std::vector<double> signal = Chirp(1500, 1000);
    for (const TfMethod& m : TfMethods()) {
        SCOPED_TRACE(m.key);
        const TfRequest r = SmallRequest(m.code, 3);
        TfResult whole;
        ASSERT_NO_FATAL_FAILURE(MakeWholeResult(signal, r, &whole));
        const TfGeometry& g = whole.geometry;
        std::vector<double> prepared;
        ASSERT_EQ(TfPrepareSignal(whole.request, signal.data(), &prepared), 0);
        EXPECT_EQ(prepared.empty(), m.prepare == nullptr);

        const int ranges[][2] = {{0, 1}, {0, 7}, {g.rows / 2 - 5, 17}, {g.rows - 1, 1},
                                 {g.rows - 9, 9}, {0, g.rows}};
        for (const auto& range : ranges) {
            const double* preparedValues = prepared.data();
            for (const double* z : {static_cast<const double*>(nullptr), preparedValues}) {
                SCOPED_TRACE(std::to_string(range[0]) + "+" + std::to_string(range[1]) +
                             (z ? " prepared" : ""));
                std::vector<double> rows(static_cast<std::size_t>(range[1]) * g.columns, -7.0);
                const long long before = TfKernelRows();
                ASSERT_EQ(TfComputeRows(whole.request, g, signal.data(), whole.window.data(),
                                        z, range[0], range[1],
                                        rows.data()),
                          0);
                EXPECT_EQ(TfKernelRows() - before, range[1]);
                const double* expected = whole.values.get() + static_cast<long long>(range[0]) * g.columns;
                if (m.exactRows) {
                    EXPECT_EQ(std::memcmp(rows.data(), expected, rows.size() * sizeof(double)), 0);
                    continue;
                }
                for (int i = 0; i < range[1]; i++) {
                    const double* row = expected + static_cast<long long>(i) * g.columns;
                    double largest = 0;
                    for (int j = 0; j < g.columns; j++) largest = std::max(largest, std::fabs(row[j]));
                    for (int j = 0; j < g.columns; j++) {
                        ASSERT_LE(std::fabs(rows[static_cast<std::size_t>(i) * g.columns + j] - row[j]),
                                  1e-12 * largest)
                            << "row " << range[0] + i << " column " << j;
                    }
                }
            }
        }
        std::vector<double> one(g.columns);
        EXPECT_NE(TfComputeRows(whole.request, g, signal.data(), whole.window.data(), nullptr,
                                g.rows, 1, one.data()),
                  0)
            << "a row past the last";
    }
}

// A view drawn at a coarser grid asks for rows k·Δ apart: each must be the
// row the finest grid has at that time, at either end of the record too, to
// rounding: the cone's running sums move by the step and Choi-Williams
// smooths along the record, so theirs are not the same bits.
TEST(TfMethodTable, EveryMethodGivesAtACoarserStepTheFinestStepsRowsAtTheSameTimes) {
    const std::vector<double> signal = Chirp(1500, 1000);
    for (const TfMethod& m : TfMethods()) {
        const TfRequest r = SmallRequest(m.code, 3);
        TfResult finest;
        ASSERT_NO_FATAL_FAILURE(MakeWholeResult(signal, r, &finest));
        std::vector<double> prepared;
        ASSERT_EQ(TfPrepareSignal(finest.request, signal.data(), &prepared), 0);
        for (const int k : {2, 7, 40}) {
            SCOPED_TRACE(std::string(m.key) + " step " + std::to_string(3 * k));
            TfRequest coarse = finest.request;
            coarse.timeStep = 3 * k;
            TfGeometry g;
            ASSERT_EQ(TfGeometryOf(coarse, &g, nullptr, 0), kTfGeometryOk);
            ASSERT_EQ(g.columns, finest.geometry.columns);
            ASSERT_DOUBLE_EQ(g.dx, k * finest.geometry.dx);
            const int first = g.rows > 4 ? 1 : 0;
            const int count = g.rows - first;
            std::vector<double> rows(static_cast<std::size_t>(count) * g.columns);
            ASSERT_EQ(TfComputeRows(coarse, g, signal.data(), finest.window.data(),
                                    prepared.empty() ? nullptr : prepared.data(), first, count,
                                    rows.data()),
                      0);
            for (int i = 0; i < count; i++) {
                const long long at = static_cast<long long>(first + i) * k;
                if (at >= finest.geometry.rows) {
                    ADD_FAILURE() << "row " << first + i << " lies past the finest grid";
                    break;
                }
                const double* want = finest.values.get() + at * g.columns;
                const double* got = rows.data() + static_cast<std::size_t>(i) * g.columns;
                double largest = 0;
                for (int j = 0; j < g.columns; j++) largest = std::max(largest, std::fabs(want[j]));
                const double allowed = 1e-12 * largest;
                for (int j = 0; j < g.columns; j++) {
                    ASSERT_LE(std::fabs(got[j] - want[j]), allowed)
                        << "row " << first + i << " column " << j;
                }
            }
        }
    }
}

// The image's title at each method's defaults, as the window has always
// shown it.
TEST(TfMethodTable, TitlesNameTheParametersAsTheImageShowsThem) {
    const std::pair<int, const char*> titles[] = {
        {1, "Gabor spectrogram · window 128 · order 2 · variance 166.5 · step 2 · analytic"},
        {2, "STFT spectrogram · window 64 · Hanning · FFT 256 · step 2"},
        {3, "Wigner-Ville · 256 bins · step 2 · analytic"},
        {4, "Choi-Williams · 256 bins · α = 1e-06 · step 2 · analytic"},
        {5, "Cone-shaped · 256 bins · α = 1e-06 · step 2 · analytic"},
    };
    ASSERT_EQ(TfMethods().size(), std::size(titles));
    for (const auto& [code, title] : titles) EXPECT_EQ(TfRequestTitle(TfDefaultRequest(code)), title);
    TfRequest r = TfDefaultRequest(2);
    r.winType = 0;
    EXPECT_EQ(TfRequestTitle(r), "STFT spectrogram · window 64 · no window · FFT 256 · step 2");
    r = TfDefaultRequest(3);
    r.analytic = 0;
    EXPECT_EQ(TfRequestTitle(r), "Wigner-Ville · 256 bins · step 2 · real signal");
    EXPECT_EQ(TfRequestTitle(TfDefaultRequest(9)), "");
}

// The STFT's resolution for a recording's rate: a window of 25-50 ms, the
// FFT at least as long; low rates (the test signals, the board) and rates
// that are no rate keep the table's defaults, and the highest rates stop at
// the parameter's limit.
TEST(TfStftResolution, WindowOfTwentyFiveToFiftyMillisecondsFromTheRate) {
    struct Case {
        double rate;
        int winLength, fftSize;
    };
    const Case cases[] = {
        {1000, 64, 256},     {8000, 256, 256},      {22050, 1024, 1024},
        {44100, 2048, 2048}, {48000, 2048, 2048},   {96000, 4096, 4096},
        {2559, 64, 256},     {2560, 128, 256},      {1e9, 65536, 65536},
        {0, 64, 256},        {-48000, 64, 256},     {NAN, 64, 256},
        {INFINITY, 64, 256},
    };
    const TfRequest defaults = TfDefaultRequest(2);
    EXPECT_EQ(defaults.winLength, 64);
    EXPECT_EQ(defaults.fftSize, 256);
    for (const Case& c : cases) {
        const TfStftResolution r = TfStftResolutionFor(c.rate);
        EXPECT_EQ(r.winLength, c.winLength) << c.rate << " Hz";
        EXPECT_EQ(r.fftSize, c.fftSize) << c.rate << " Hz";
    }
}

}  // namespace
