// One time-frequency computation without a user interface: dimensions, the
// STFT window, the kernel and the measure of its values.
#include "analysis/tf_compute.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>

#include <omp.h>

#include "analysis/tf_methods.h"
#include "analysis/toolkit/huge_pages.h"
#include "analysis/toolkit/processor_dispatch.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/windows.h"

namespace {

// 268435456 as "268 435 456": a count the eye takes in at once.
void GroupDigits(long long value, char* text, std::size_t size) {
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%lld", value);
    std::size_t at = 0;
    for (int k = 0; k < n && at + 1 < size; k++) {
        if (k > 0 && digits[k - 1] != '-' && (n - k) % 3 == 0 && at + 2 < size) text[at++] = ' ';
        text[at++] = digits[k];
    }
    if (size > 0) text[at < size ? at : size - 1] = '\0';
}

}  // namespace

std::string TfGroupedDigits(long long value) {
    char text[32];
    GroupDigits(value, text, sizeof text);
    return text;
}

// Worked out in integers so that an exact power of two is never rounded down
// by the logarithms of 2^floor(ln L / ln 2).
int TfRoundDownToPowerOfTwo(int length) {
    if (length < 1) return length;
    int power = 1;
    while (power <= length / 2) power *= 2;
    return power;
}

int TfFittedFftSize(const TfRequest& r) {
    const int window = TfRoundDownToPowerOfTwo(r.winLength);
    const TfMethod* method = TfMethodOf(r.method);
    if (method == nullptr || TfTakes(*method, kTfFftSize) == nullptr || window <= r.fftSize) {
        return r.fftSize;
    }
    int size = 1;
    while (size < window) size *= 2;
    return size;
}

std::string TfFftSizeRaisedNote(int from, int to) {
    return "FFT size raised from " + std::to_string(from) + " to " + std::to_string(to) +
           ", the window length, so that the window is not folded";
}

// Every method's limited rows are n / Δ (integer division), so the result
// fits once n / Δ <= R, R the rows the limit leaves room for: that is once
// Δ > n / (R + 1).
long long TfSmallestFittingStep(long long samples, long long columns) {
    if (samples < 1 || columns < 1) return 1;
    const long long roomRows = kTfLargestResult / columns;
    return samples / (roomRows + 1) + 1;
}

int TfGeometryOf(const TfRequest& r, TfGeometry* g, char* message, std::size_t messageSize,
                 long long largest) {
    *g = TfGeometry{};
    if (message != nullptr && messageSize > 0) message[0] = '\0';
    const TfMethod* method = TfMethodOf(r.method);
    if (method == nullptr) return kTfUnknownMethod;
    const int n = r.samples;
    const double fs = r.sampleRate;
    if (TfTakes(*method, kTfWindowLength) != nullptr) {
        g->winLength = TfRoundDownToPowerOfTwo(r.winLength);
    }
    // A refused dimension query leaves no dimensions, and the computation is
    // then refused rather than run into a buffer of stale size.
    long long rows = 0, columns = 0;
    method->dimensions(r, g->winLength, &rows, &columns);
    if (rows < 1 || columns < 1 || !(fs > 0)) return kTfRefused;
    // The limit counts the rows the time step makes; the STFT's closing frame,
    // at the signal's last sample, comes on top, so that a signal that fits
    // one method at a time step fits them all.
    const long long limitedRows = method->closingFrame ? rows - 1 : rows;
    if (limitedRows * columns > largest) {
        if (message != nullptr) {
            char count[32], limit[32];
            GroupDigits(rows * columns, count, sizeof count);
            GroupDigits(kTfLargestResult, limit, sizeof limit);
            const long long step = TfSmallestFittingStep(n, columns);
            if (step <= n) {
                std::snprintf(message, messageSize,
                              "The result would hold %s values, more than %s: raise the time "
                              "step to %lld or more, or lower the sample count.",
                              count, limit, step);
            } else {
                std::snprintf(message, messageSize,
                              "The result would hold %s values, more than %s: lower the %s.",
                              count, limit, method->lowerWhenTooLarge);
            }
        }
        return kTfTooLarge;
    }
    g->rows = static_cast<int>(rows);
    g->columns = static_cast<int>(columns);
    g->dx = r.timeStep / fs;
    g->dy = fs / (2.0 * g->columns);
    return kTfGeometryOk;
}

void TfBuildWindow(int winType, double* window, int length) {
    for (int k = 0; k < length; k++) window[k] = 1.0;
    switch (winType) {
        case 1: HanWin(window, length); break;
        case 2: HamWin(window, length); break;
        case 3: BlkHarrisWin(window, length); break;
        case 4: BkmanWin(window, length); break;
        default: break;  // 0 and anything unknown: rectangular
    }
}

namespace {
std::atomic<long long> kernelCalls{0};
std::atomic<long long> kernelRows{0};
}  // namespace

long long TfKernelCalls() { return kernelCalls.load(); }
long long TfKernelRows() { return kernelRows.load(); }

int TfPrepareSignal(const TfRequest& r, const double* signal, std::vector<double>* prepared) {
    prepared->clear();
    const TfMethod* method = TfMethodOf(r.method);
    if (method == nullptr) return SptInvalidParameter;
    if (method->prepare == nullptr) return 0;
    try {
        prepared->resize(static_cast<std::size_t>(method->preparedSize(r)));
    } catch (const std::bad_alloc&) {
        return SptOutOfMemory;
    }
    const int status = method->prepare(r, signal, prepared->data());
    if (status != 0) prepared->clear();
    return status;
}

int TfComputeRows(const TfRequest& r, const TfGeometry& g, const double* signal,
                  const double* window, const double* prepared, int firstRow, int rowCount,
                  double* result) {
    kernelCalls.fetch_add(1);
    if (rowCount > 0) kernelRows.fetch_add(rowCount);
    const TfMethod* method = TfMethodOf(r.method);
    if (method == nullptr) return SptInvalidParameter;
    return method->kernelRows(r, g, signal, window, prepared, firstRow, rowCount, result);
}

int TfCompute(const TfRequest& r, const TfGeometry& g, const double* signal,
              const double* window, double* result) {
    kernelCalls.fetch_add(1);
    if (g.rows > 0) kernelRows.fetch_add(g.rows);
    if (g.rows > 0 && g.columns > 0) {
        // Row after row into a block just obtained: on huge pages, a fault
        // per 2 MiB instead of per 4 KiB, about a third of an STFT's time at a
        // million samples.
        AdviseHugePages(result, static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns) *
                                    sizeof(double));
    }
    const TfMethod* method = TfMethodOf(r.method);
    return method != nullptr ? method->kernel(r, g, signal, window, result) : SptInvalidParameter;
}

namespace {

// The extremes of a share of the values: the largest and smallest value (the
// signed key), and the extremes of the keys under the floor rule (0) and the
// magnitude rule in decibels (2).
struct Extremes {
    double top, low1, low0, high0, low2, high2;
};

// The keys are TfDisplayKey's, written out without its branches on the rule,
// which keep the loop from being vectorised. A largest or a smallest value is
// the same whatever order it is found in, so every build and every share
// give the same numbers.
// One value's part in the extremes, and its keys under the floor rule (k0)
// and the magnitude rule in decibels (k2).
[[gnu::always_inline]] inline void Take(double v, double& top, double& low1, double& low0,
                                        double& high0, double& low2, double& high2, double& k0,
                                        double& k2) {
    k0 = v > 0 ? v : kPowerFloor;
    const double magnitude = v < 0 ? -v : v;
    k2 = magnitude > 0 ? magnitude : kPowerFloor;
    top = v > top ? v : top;
    low1 = v < low1 ? v : low1;
    high0 = k0 > high0 ? k0 : high0;
    low0 = k0 < low0 ? k0 : low0;
    high2 = k2 > high2 ? k2 : high2;
    low2 = k2 < low2 ? k2 : low2;
}

[[gnu::always_inline]] inline void MeasureShare(const double* values, long long count, Extremes* e) {
    double top = e->top, low1 = e->low1, low0 = e->low0, high0 = e->high0, low2 = e->low2,
           high2 = e->high2;
#pragma omp simd reduction(max : top, high0, high2) reduction(min : low0, low1, low2)
    for (long long k = 0; k < count; k++) {
        double k0, k2;
        Take(values[k], top, low1, low0, high0, low2, high2, k0, k2);
    }
    *e = {top, low1, low0, high0, low2, high2};
}

// Seven comparisons a value: on two doubles at a time the pass waits on the
// processor, on four (AVX2) about on the memory.
void MeasureBaseline(const double* values, long long count, Extremes* e) {
    MeasureShare(values, count, e);
}
KESTREL_AVX2 void MeasureAvx2(const double* values, long long count, Extremes* e) {
    MeasureShare(values, count, e);
}

// MeasureShare over whole blocks of rows, raising peaks (one row of columns a
// block) to the keys of kind Kind as it goes.
template <int Kind>
[[gnu::always_inline]] inline void MeasureBlocks(const double* values, int columns, int blockRows,
                                                 long long firstBlock, long long endBlock,
                                                 double* peaks, Extremes* e) {
    double top = e->top, low1 = e->low1, low0 = e->low0, high0 = e->high0, low2 = e->low2,
           high2 = e->high2;
    const double inf = std::numeric_limits<double>::infinity();
    for (long long b = firstBlock; b < endBlock; b++) {
        double* peak = peaks + b * columns;
        for (int j = 0; j < columns; j++) peak[j] = -inf;
        for (int r = 0; r < blockRows; r++) {
            const double* row = values + (b * blockRows + r) * columns;
#pragma omp simd reduction(max : top, high0, high2) reduction(min : low0, low1, low2)
            for (int j = 0; j < columns; j++) {
                const double v = row[j];
                double k0, k2;
                Take(v, top, low1, low0, high0, low2, high2, k0, k2);
                const double key = Kind == 0 ? k0 : Kind == 1 ? v : k2;
                peak[j] = key > peak[j] ? key : peak[j];
            }
        }
    }
    *e = {top, low1, low0, high0, low2, high2};
}

using BlocksMeasure = void (*)(const double*, int, int, long long, long long, double*, Extremes*);

template <int Kind>
void BlocksBaseline(const double* values, int columns, int blockRows, long long firstBlock,
                    long long endBlock, double* peaks, Extremes* e) {
    MeasureBlocks<Kind>(values, columns, blockRows, firstBlock, endBlock, peaks, e);
}
template <int Kind>
KESTREL_AVX2 void BlocksAvx2(const double* values, int columns, int blockRows, long long firstBlock,
                             long long endBlock, double* peaks, Extremes* e) {
    MeasureBlocks<Kind>(values, columns, blockRows, firstBlock, endBlock, peaks, e);
}

template <int Kind>
BlocksMeasure BlocksFor() {
    static const BlocksMeasure measure = spt_detail::ForProcessor(&BlocksBaseline<Kind>, &BlocksAvx2<Kind>);
    return measure;
}

void Combine(const Extremes& mine, Extremes* all) {
    all->top = mine.top > all->top ? mine.top : all->top;
    all->low1 = mine.low1 < all->low1 ? mine.low1 : all->low1;
    all->low0 = mine.low0 < all->low0 ? mine.low0 : all->low0;
    all->high0 = mine.high0 > all->high0 ? mine.high0 : all->high0;
    all->low2 = mine.low2 < all->low2 ? mine.low2 : all->low2;
    all->high2 = mine.high2 > all->high2 ? mine.high2 : all->high2;
}

TfValueStatistics StatisticsOf(const Extremes& all) {
    TfValueStatistics s;
    s.maximum = all.top;
    s.lowestKey[0] = all.low0;
    s.lowestKey[1] = all.low1;
    s.lowestKey[2] = all.low2;
    s.highestKey[0] = all.high0;
    s.highestKey[1] = all.top;
    s.highestKey[2] = all.high2;
    return s;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr Extremes kNoValues{-kInf, kInf, kInf, -kInf, kInf, -kInf};

}  // namespace

TfValueStatistics TfMeasureValues(const double* values, long long count) {
    static const auto measure = spt_detail::ForProcessor(&MeasureBaseline, &MeasureAvx2);
    Extremes all = kNoValues;
    // A share a worker, in one piece each: half a gigabyte goes by once.
#pragma omp parallel
    {
        const long long workers = omp_get_num_threads(), worker = omp_get_thread_num();
        const long long first = count * worker / workers, end = count * (worker + 1) / workers;
        Extremes mine = kNoValues;
        measure(values + first, end - first, &mine);
#pragma omp critical
        Combine(mine, &all);
    }
    return StatisticsOf(all);
}

TfValueStatistics TfMeasureValuesAndPeaks(const double* values, int rows, int columns, int keyKind,
                                          int blockRows, double* peaks) {
    if (rows < 1 || columns < 1 || blockRows < 1) {
        return TfMeasureValues(values, static_cast<long long>(rows > 0 ? rows : 0) * (columns > 0 ? columns : 0));
    }
    static const auto measure = spt_detail::ForProcessor(&MeasureBaseline, &MeasureAvx2);
    const BlocksMeasure blocksMeasure =
        keyKind == 2 ? BlocksFor<2>() : keyKind == 1 ? BlocksFor<1>() : BlocksFor<0>();
    const long long blocks = rows / blockRows;
    Extremes all = kNoValues;
#pragma omp parallel
    {
        const long long workers = omp_get_num_threads(), worker = omp_get_thread_num();
        Extremes mine = kNoValues;
        blocksMeasure(values, columns, blockRows, blocks * worker / workers,
                      blocks * (worker + 1) / workers, peaks, &mine);
        // The rows past the last whole block, measured alone.
        if (worker == workers - 1) {
            const long long done = blocks * blockRows * columns;
            measure(values + done, static_cast<long long>(rows) * columns - done, &mine);
        }
#pragma omp critical
        Combine(mine, &all);
    }
    return StatisticsOf(all);
}

TfValueStatistics TfCombineStatistics(const TfValueStatistics& a, const TfValueStatistics& b) {
    TfValueStatistics c;
    c.maximum = std::max(a.maximum, b.maximum);
    for (int kind = 0; kind < 3; kind++) {
        c.lowestKey[kind] = std::min(a.lowestKey[kind], b.lowestKey[kind]);
        c.highestKey[kind] = std::max(a.highestKey[kind], b.highestKey[kind]);
    }
    return c;
}

void TfShownExtremes(const TfValueStatistics& statistics, long long count,
                     const TfDisplayScale& s, double* maxValue, double* minValue) {
    const int kind = TfKeyKindOf(s);
    *maxValue = count > 0 ? TfShownKey(s, statistics.highestKey[kind]) : 0;
    *minValue = count > 0 ? TfShownKey(s, statistics.lowestKey[kind]) : 0;
}
