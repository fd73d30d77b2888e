#include "analysis/toolkit/fft_plans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using spt_detail::cplx;

std::vector<cplx> DirectDft(const std::vector<cplx>& x, int sign) {
    const int n = static_cast<int>(x.size());
    std::vector<cplx> out(n);
    for (int j = 0; j < n; ++j) {
        cplx sum = 0.0;
        for (int k = 0; k < n; ++k) {
            const double phase = sign * 2.0 * std::numbers::pi * j * k / n;
            sum += x[k] * cplx(std::cos(phase), std::sin(phase));
        }
        out[j] = sum;
    }
    return out;
}

std::vector<cplx> TestSignal(int n) {
    std::vector<cplx> x(n);
    for (int k = 0; k < n; ++k) x[k] = {std::sin(0.7 * k + 0.3) + 0.1 * k, std::cos(1.3 * k) - 0.2};
    return x;
}

class FftSizes : public ::testing::TestWithParam<int> {};

TEST_P(FftSizes, ComplexTransformsMatchTheDirectSums) {
    const int n = GetParam();
    const std::vector<cplx> x = TestSignal(n);
    auto in = spt_detail::MakeComplexBuffer(n);
    auto out = spt_detail::MakeComplexBuffer(n);
    for (int sign : {-1, +1}) {
        for (int k = 0; k < n; ++k) in[k] = x[k];
        if (sign < 0) ASSERT_TRUE(spt_detail::ForwardComplex(n, in.get(), out.get()));
        else ASSERT_TRUE(spt_detail::InverseComplex(n, in.get(), out.get()));
        const std::vector<cplx> expected = DirectDft(x, sign);
        for (int j = 0; j < n; ++j) EXPECT_NEAR(std::abs(out[j] - expected[j]), 0.0, 1e-9 * n) << j;
    }
}

TEST_P(FftSizes, RealTransformsMatchTheDirectSumsAndRoundTrip) {
    const int n = GetParam();
    std::vector<cplx> x = TestSignal(n);
    for (cplx& v : x) v = v.real();
    auto in = spt_detail::MakeRealBuffer(n);
    auto spectrum = spt_detail::MakeComplexBuffer(n / 2 + 1);
    auto back = spt_detail::MakeRealBuffer(n);
    for (int k = 0; k < n; ++k) in[k] = x[k].real();
    ASSERT_TRUE(spt_detail::ForwardReal(n, in.get(), spectrum.get()));
    const std::vector<cplx> expected = DirectDft(x, -1);
    for (int j = 0; j <= n / 2; ++j) EXPECT_NEAR(std::abs(spectrum[j] - expected[j]), 0.0, 1e-9 * n);
    ASSERT_TRUE(spt_detail::InverseToReal(n, spectrum.get(), back.get()));
    for (int k = 0; k < n; ++k) EXPECT_NEAR(back[k] / n, x[k].real(), 1e-12 * n);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftSizes, ::testing::Values(1, 2, 3, 7, 16, 30, 97, 256));

TEST(FftPlans, OffsetAndInPlaceBuffersGiveTheSameTransform) {
    const int n = 12;
    const std::vector<cplx> x = TestSignal(n);
    const std::vector<cplx> expected = DirectDft(x, -1);
    // One complex value past an aligned start is misaligned for SIMD plans.
    auto storage = spt_detail::MakeComplexBuffer(2 * n + 1);
    cplx* shifted = storage.get() + 1;
    for (int k = 0; k < n; ++k) shifted[k] = x[k];
    ASSERT_TRUE(spt_detail::ForwardComplex(n, shifted, shifted + n));
    for (int j = 0; j < n; ++j) EXPECT_NEAR(std::abs(shifted[n + j] - expected[j]), 0.0, 1e-9);
    for (int k = 0; k < n; ++k) storage[k] = x[k];
    ASSERT_TRUE(spt_detail::ForwardComplex(n, storage.get(), storage.get()));
    for (int j = 0; j < n; ++j) EXPECT_NEAR(std::abs(storage[j] - expected[j]), 0.0, 1e-9);
}

TEST(FftPlans, ConcurrentWorkersGetCorrectResults) {
    constexpr int kThreads = 4;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int n : {64, 45, 128, 64, 45}) {
                auto in = spt_detail::MakeRealBuffer(n);
                auto out = spt_detail::MakeComplexBuffer(n / 2 + 1);
                for (int k = 0; k < n; ++k) in[k] = 1.0 + t;  // constant: only DC
                if (!spt_detail::ForwardReal(n, in.get(), out.get())) ++failures[t];
                if (std::abs(out[0] - cplx(n * (1.0 + t), 0.0)) > 1e-9 * n) ++failures[t];
                for (int j = 1; j <= n / 2; ++j)
                    if (std::abs(out[j]) > 1e-9 * n) ++failures[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

// A size no other test uses, so that its plan is made here, not found in the
// cache: the first look-up fails, the transform says so and leaves out as it
// was, and the next look-up makes the plan that was not kept.
TEST(FftPlans, AFailedPlanIsReportedNotZeroFilledNorKept) {
    const int n = 91;
    const std::vector<cplx> x = TestSignal(n);
    const std::vector<cplx> expected = DirectDft(x, -1);
    auto in = spt_detail::MakeComplexBuffer(n);
    auto out = spt_detail::MakeComplexBuffer(n);
    for (int k = 0; k < n; ++k) in[k] = x[k];
    const cplx guard(-12345.0, 678.0);
    for (int j = 0; j < n; ++j) out[j] = guard;
    spt_detail::FailStepAfter(0);
    EXPECT_FALSE(spt_detail::ForwardComplex(n, in.get(), out.get()));
    EXPECT_FALSE(spt_detail::StepFailurePending());
    for (int j = 0; j < n; ++j) ASSERT_EQ(out[j], guard) << j;
    ASSERT_TRUE(spt_detail::ForwardComplex(n, in.get(), out.get()));
    for (int j = 0; j < n; ++j) EXPECT_NEAR(std::abs(out[j] - expected[j]), 0.0, 1e-9 * n) << j;
}

TEST(FftPlans, TheInjectedFailureComesAfterTheStepsAllowedThenDisarms) {
    spt_detail::FailStepAfter(2);
    EXPECT_TRUE(spt_detail::StepFailurePending());
    spt_detail::RealBuffer first = spt_detail::MakeRealBuffer(8);
    spt_detail::RealBuffer second = spt_detail::MakeRealBuffer(8);
    spt_detail::RealBuffer third = spt_detail::MakeRealBuffer(8);
    spt_detail::RealBuffer fourth = spt_detail::MakeRealBuffer(8);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(fourth, nullptr);
    EXPECT_FALSE(spt_detail::StepFailurePending());
    spt_detail::FailStepAfter(0);
    spt_detail::FailStepAfter(-1);
    EXPECT_FALSE(spt_detail::StepFailurePending());
    EXPECT_NE(spt_detail::MakeRealBuffer(8), nullptr);
}

TEST(FftPlans, AllocationRefusesOverflowingSizes) {
    EXPECT_EQ(spt_detail::AllocReal(static_cast<std::size_t>(-1) / 4), nullptr);
    EXPECT_EQ(spt_detail::AllocComplex(static_cast<std::size_t>(-1) / 8), nullptr);
}

}  // namespace

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Each test starts from an empty pool and leaves one.
class ScratchPool : public ::testing::Test {
protected:
    void SetUp() override { spt_detail::ReleaseScratch(); }
    void TearDown() override { spt_detail::ReleaseScratch(); }
};

// A long buffer given back is kept and serves the next request that it holds
// and that is at least half its size, of either type; a shorter request gets
// a buffer of its own.
TEST_F(ScratchPool, KeepsALongBufferForTheNextRequestOfAboutItsSize) {
    const double* kept = nullptr;
    {
        spt_detail::Scratch<double> real(kMiB / sizeof(double) * 2);  // 2 MiB
        ASSERT_FALSE(real.empty());
        kept = real.data();
    }
    EXPECT_GE(spt_detail::KeptScratchBytes(), 2 * kMiB);
    {
        spt_detail::Scratch<cplx> half(kMiB / sizeof(cplx) / 2 * 3 - 5);  // 1.5 MiB, less 80 bytes
        spt_detail::Scratch<double> shorter(kMiB / sizeof(double) / 2 * 3 - 100);  // held: half went
        EXPECT_EQ(static_cast<const void*>(half.data()), static_cast<const void*>(kept));
        EXPECT_NE(static_cast<const void*>(shorter.data()), static_cast<const void*>(kept));
        EXPECT_EQ(spt_detail::KeptScratchBytes(), 0u);
        spt_detail::Scratch<double> quarter(kMiB / sizeof(double) / 2);  // 0.5 MiB: never kept
        ASSERT_FALSE(quarter.empty());
    }
    // The two long ones are back, not the short one.
    EXPECT_GE(spt_detail::KeptScratchBytes(), 3 * kMiB);
    EXPECT_LT(spt_detail::KeptScratchBytes(), 4 * kMiB);
    {
        spt_detail::Scratch<double> longer(kMiB / sizeof(double) * 4);  // more than any kept buffer
        EXPECT_NE(static_cast<const void*>(longer.data()), static_cast<const void*>(kept));
    }
    spt_detail::ReleaseScratch();
    EXPECT_EQ(spt_detail::KeptScratchBytes(), 0u);
}

// However many long buffers come back, the pool keeps at most its bound,
// the most recent ones. The buffers are reserved, never written: no memory
// is used for them.
TEST_F(ScratchPool, KeepsNoMoreThanItsBound) {
    const std::size_t each = spt_detail::kScratchKeptBytes / 3 + kMiB;
    std::vector<const double*> made;
    {
        std::vector<spt_detail::Scratch<double>> buffers;
        for (int k = 0; k < 4; ++k) {
            buffers.emplace_back(each / sizeof(double));
            ASSERT_FALSE(buffers.back().empty()) << k;
            made.push_back(buffers.back().data());
        }
    }
    EXPECT_LE(spt_detail::KeptScratchBytes(), spt_detail::kScratchKeptBytes);
    EXPECT_GE(spt_detail::KeptScratchBytes(), 2 * each);
    const spt_detail::Scratch<double> again(each / sizeof(double));
    EXPECT_TRUE(again.data() == made[2] || again.data() == made[3]);
}

// A request counts as a step of the injected failure whether or not kept
// memory serves it: the failure paths are the same in a first call and a
// later one.
TEST_F(ScratchPool, ARequestIsAStepEvenWhenKeptMemoryServesIt) {
    { spt_detail::Scratch<double> warm(kMiB / sizeof(double) * 2); }
    ASSERT_GT(spt_detail::KeptScratchBytes(), 0u);
    spt_detail::FailStepAfter(0);
    const spt_detail::Scratch<double> failed(kMiB / sizeof(double) * 2);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(failed.data(), nullptr);
    EXPECT_FALSE(spt_detail::StepFailurePending());
    EXPECT_GT(spt_detail::KeptScratchBytes(), 0u);
}

}  // namespace
