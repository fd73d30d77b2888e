// What the five time-frequency kernels share: the caller's progress record
// (monotone progress, a cancel that stops them early), results that do not
// depend on the number of workers, the statuses for non-finite input and
// for a result that overflowed, and a step that found no memory.
#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "analysis/toolkit/fft_plans.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/parallel_rows.h"
#include "analysis/toolkit/progress.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/wigner_ville.h"
#include "analysis/toolkit/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "tests/analysis/toolkit/tf_test_signals.h"

namespace {

using namespace tf_test;

// One method at the panel's defaults, sized for its input.
struct Method {
    const char* name;
    std::size_t (*size)(int len);
    int (*run)(const std::vector<double>& x, double* out);
};

constexpr int kBins = 256, kStep = 2;

std::size_t LagSize(int len) { return static_cast<std::size_t>(len / kStep) * (kBins / 2); }

int RunStft(const std::vector<double>& x, double* out) {
    std::vector<double> win(64, 1.0);
    HanWin(win.data(), 64);
    return SptRealSTFTSpectrogram(x.data(), static_cast<int>(x.size()), {win.data(), 64, kStep, 256},
                                  SptSymmetric, nullptr, nullptr, out);
}

const Method kMethods[] = {
    {"Gabor",
     [](int len) {
         int rows = 0, cols = 0;
         SptGetEasyGaborSpDimSize(len, 0, 128, 166.5, kStep, &rows, &cols);
         return static_cast<std::size_t>(rows) * cols;
     },
     [](const std::vector<double>& x, double* out) {
         return SptRealEasyGaborSpectrogram(x.data(), static_cast<int>(x.size()), 128, 166.5, kStep, 2, 1, out);
     }},
    {"Stft", [](int len) { return static_cast<std::size_t>(len / kStep + 1) * 128; }, RunStft},
    {"WignerVille", LagSize,
     [](const std::vector<double>& x, double* out) {
         return SptRealWignerVilleDistribution(x.data(), static_cast<int>(x.size()), kBins, kStep, 1, out);
     }},
    {"ChoiWilliams", LagSize,
     [](const std::vector<double>& x, double* out) {
         return SptRealChoiWilliamsDistribution(x.data(), static_cast<int>(x.size()), kBins, kStep,
                                                kDefaultAlpha, 1, out);
     }},
    {"ConeShaped", LagSize,
     [](const std::vector<double>& x, double* out) {
         return SptRealConeShapedDistribution(x.data(), static_cast<int>(x.size()), kBins, kStep,
                                              kDefaultAlpha, 1, out);
     }},
};

class Kernels : public ::testing::TestWithParam<Method> {
protected:
    void TearDown() override { spt_detail::SetWorkerCount(0); }
};

// What the hook saw: the done count at every call, in the order of the calls.
struct Observed {
    SptProgress record;
    std::mutex mutex;
    std::vector<long long> done;
    long long stopAfter = -1;  // set stop once this many calls were seen (-1: never)

    static void Hook(void* data) {
        auto* self = static_cast<Observed*>(data);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->done.push_back(self->record.done.load());
        if (self->stopAfter >= 0 && static_cast<long long>(self->done.size()) >= self->stopAfter)
            self->record.stop = true;
    }
    Observed() {
        record.hook = &Observed::Hook;
        record.hookData = this;
    }
    void ExpectMonotone() const {
        for (std::size_t k = 1; k < done.size(); ++k) ASSERT_LE(done[k - 1], done[k]) << k;
    }
};

TEST_P(Kernels, ReportMonotoneProgressUpToTheirTotal) {
    const Method m = GetParam();
    const std::vector<double> x = Chirp(4096, 0.05, 0.4);
    std::vector<double> out(m.size(4096));
    Observed seen;
    {
        SptProgressScope scope(&seen.record);
        ASSERT_EQ(m.run(x, out.data()), SptSuccess);
    }
    EXPECT_EQ(SptCurrentProgress(), nullptr);
    ASSERT_GT(seen.done.size(), 4u);
    seen.ExpectMonotone();
    EXPECT_GT(seen.record.total.load(), 0);
    EXPECT_EQ(seen.record.done.load(), seen.record.total.load());
}

TEST_P(Kernels, StopEarlyOnCancel) {
    const Method m = GetParam();
    const std::vector<double> x = Chirp(65536, 0.05, 0.4);
    std::vector<double> out(m.size(65536));
    for (const int workers : {1, 2}) {
        spt_detail::SetWorkerCount(workers);
        Observed seen;
        seen.stopAfter = 2;
        SptProgressScope scope(&seen.record);
        EXPECT_EQ(m.run(x, out.data()), SptCancelled) << workers;
        seen.ExpectMonotone();
        // Only the blocks already running when stop was set may finish.
        EXPECT_LT(seen.record.done.load(), seen.record.total.load() / 4) << workers;
    }
    // Stop set before the call: nothing is computed.
    Observed early;
    early.record.stop = true;
    SptProgressScope scope(&early.record);
    EXPECT_EQ(m.run(x, out.data()), SptCancelled);
    EXPECT_TRUE(early.done.empty());
}

TEST_P(Kernels, GiveBitwiseTheSameResultWithOneTwoOrFourWorkers) {
    const Method m = GetParam();
    std::vector<double> x = Chirp(3001, 0.02, 0.45);
    const std::vector<double> tones = Tones(3001, {0.11, 0.37});
    for (std::size_t k = 0; k < x.size(); ++k) x[k] += tones[k];
    std::vector<std::vector<double>> results;
    for (const int workers : {1, 2, 4}) {
        spt_detail::SetWorkerCount(workers);
        results.emplace_back(m.size(3001));
        ASSERT_EQ(m.run(x, results.back().data()), SptSuccess) << workers;
    }
    for (std::size_t r = 1; r < results.size(); ++r)
        EXPECT_EQ(std::memcmp(results[0].data(), results[r].data(), results[0].size() * sizeof(double)), 0)
            << "worker count #" << r;
}

// The long buffers of a call (the analytic signal, the padded signal) are kept for later calls, still holding that call's values: a call
// after calls on longer and on other records gives the bits of a process's
// first call (nothing kept), with one worker or two. 65 573 samples make an
// analytic signal of just over a mebibyte, the least that is kept; the longer
// records' transform buffers and signals are then reused for it.
TEST_P(Kernels, GiveTheFirstCallsBitsAfterCallsOnOtherRecords) {
    const Method m = GetParam();
    constexpr int kLen = 65536 + 37;
    const std::vector<double> x = Chirp(kLen, 0.05, 0.4);
    spt_detail::ReleaseScratch();
    std::vector<double> first(m.size(kLen));
    ASSERT_EQ(m.run(x, first.data()), SptSuccess);
    std::vector<double> out(first.size());
    for (const int other : {131072 + 300, 100003}) {
        const std::vector<double> y = Tones(other, {0.13, 0.29});
        std::vector<double> otherOut(m.size(other));
        ASSERT_EQ(m.run(y, otherOut.data()), SptSuccess) << other;
        // The STFT reads its frames in the signal itself: it has nothing long to keep.
        if (std::string(m.name) != "Stft") {
            EXPECT_GT(spt_detail::KeptScratchBytes(), 0u) << other;
        }
        for (const int workers : {1, 2}) {
            spt_detail::SetWorkerCount(workers);
            std::fill(out.begin(), out.end(), kGuard);
            ASSERT_EQ(m.run(x, out.data()), SptSuccess) << other << " " << workers;
            EXPECT_EQ(std::memcmp(first.data(), out.data(), out.size() * sizeof(double)), 0)
                << "after " << other << " samples, " << workers << " workers";
        }
        spt_detail::SetWorkerCount(0);
    }
}

TEST_P(Kernels, RefuseNonFiniteSamples) {
    const Method m = GetParam();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        std::vector<double> x = Chirp(512, 0.05, 0.4);
        x[300] = bad;
        std::vector<double> out(m.size(512), kGuard);
        EXPECT_EQ(m.run(x, out.data()), SptNonFiniteInput) << bad;
        for (double v : out) ASSERT_EQ(v, kGuard);
    }
}

// Samples of 1e154 and above are finite but their products are not: the
// kernel says so instead of returning a picture of infinities.
TEST_P(Kernels, ReportAResultThatOverflowed) {
    const Method m = GetParam();
    std::vector<double> x = Chirp(512, 0.05, 0.4);
    for (double& v : x) v *= 1e160;
    std::vector<double> out(m.size(512));
    EXPECT_EQ(m.run(x, out.data()), SptResultNotFinite);
    // Just below the overflow the same signal computes.
    for (double& v : x) v *= 1e-20;
    EXPECT_EQ(m.run(x, out.data()), SptSuccess);
}

// Each step of a small run that can find no memory (a transform's plan, a
// buffer) fails in turn: whichever it is, the kernel says so, never a result
// made with a stand-in for the missing transform, and the next run computes
// (a plan that could not be made is not kept). One worker takes the steps in
// a fixed order; then two workers meet a failure at the first, a middle and
// the last step.
TEST_P(Kernels, FailAsOutOfMemoryWhicheverStepFindsNone) {
    const Method m = GetParam();
    // Short, so that its steps are few.
    const std::vector<double> x = Chirp(64, 0.05, 0.4);
    std::vector<double> expected(m.size(64));
    ASSERT_EQ(m.run(x, expected.data()), SptSuccess);
    std::vector<double> out(expected.size());
    // Runs with the failure after `step` steps; true once no step failed.
    const auto runFailingAt = [&](long long step) {
        std::fill(out.begin(), out.end(), kGuard);
        spt_detail::FailStepAfter(step);
        const int status = m.run(x, out.data());
        const bool allSucceeded = spt_detail::StepFailurePending();
        spt_detail::FailStepAfter(-1);
        if (allSucceeded) {
            EXPECT_EQ(status, SptSuccess) << "no step failed, " << step << " steps allowed";
            EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(double)), 0);
        } else {
            EXPECT_EQ(status, SptOutOfMemory) << "step " << step << " failed";
        }
        return allSucceeded;
    };
    spt_detail::SetWorkerCount(1);
    long long steps = 0;
    while (!runFailingAt(steps) && !HasFailure()) ++steps;
    EXPECT_GT(steps, 0);
    spt_detail::SetWorkerCount(2);
    for (const long long step : {0LL, steps / 2, steps - 1}) EXPECT_FALSE(runFailingAt(step)) << step;
}

INSTANTIATE_TEST_SUITE_P(All, Kernels, ::testing::ValuesIn(kMethods),
                         [](const ::testing::TestParamInfo<Method>& info) { return std::string(info.param.name); });

TEST(WorkerCount, FollowsTheSettingAndFallsBackToTheDefault) {
    const int fallback = spt_detail::WorkerCount();
    EXPECT_GE(fallback, 1);
    spt_detail::SetWorkerCount(3);
    EXPECT_EQ(spt_detail::WorkerCount(), 3);
    spt_detail::SetWorkerCount(0);
    EXPECT_EQ(spt_detail::WorkerCount(), fallback);
}

}  // namespace
