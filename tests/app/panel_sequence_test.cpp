// Random panel sequences: the real handlers driven through a seeded random
// sequence of panel events (every control, values inside and at the panel's
// limits, files good and bad, a board present, absent or failing), with the
// program's state checked after every event:
//   - every buffer is sized for its count;
//   - nothing drawn, and no axis range, holds a NaN or an infinity;
//   - the graph cursor, when there is one, lies on the image;
//   - the panel's dimmed and visible controls are those its rules give for
//     what the program holds.
// The plain build runs 2 000 events, the sanitizer build 10 000 (four seeds
// of a quarter each, so that ctest can spread them). A failure names its seed
// and event; KESTREL_PANEL_SEED=<seed> KESTREL_PANEL_EVENTS=<n> replays it.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/time_frequency.h"
#include "app/state.h"
#include "signal/daq_simulation.h"
#include "tests/signal/loaded_signal.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kEventsPerSeed = 2500;
#else
constexpr int kEventsPerSeed = 500;
#endif

// Above this many samples a signal is large (see the test's loop).
constexpr int kLargeSignal = 1 << 16;
constexpr int kEventsOnLargeSignal = 6;

// Numeric controls with no handler of their own: read when a handler runs.
const int kParameters[] = {PANEL_ORDER,     PANEL_WIN_LENGTH, PANEL_VARIANCE,    PANEL_FREQ_BINS,
                           PANEL_ALPHA,     PANEL_WIN_TYPE,   PANEL_ANALYTIC,    PANEL_GAIN,
                           PANEL_CHANNEL,   PANEL_TREND_LEVEL, PANEL_EXTENSION,  PANEL_WAVELET,
                           PANEL_NUM_SAMPLES, PANEL_SAMPLE_RATE, PANEL_TIME_STEP, PANEL_FFT_SIZE};

// Which method parameters each method shows (1..5).
struct Shown {
    int control;
    bool byMethod[5];
};
const Shown kShownByMethod[] = {
    {PANEL_WIN_LENGTH, {true, true, false, false, false}},
    {PANEL_WIN_TYPE, {false, true, false, false, false}},
    {PANEL_ORDER, {true, false, false, false, false}},
    {PANEL_VARIANCE, {true, false, false, false, false}},
    {PANEL_FREQ_BINS, {false, false, true, true, true}},
    {PANEL_ANALYTIC, {true, false, true, true, true}},
    {PANEL_ALPHA, {false, false, false, true, true}},
    {PANEL_FFT_SIZE, {false, true, false, false, false}},
    {PANEL_TIME_STEP, {true, true, true, true, true}},
};

std::uint64_t SeedFromEnvironment(std::uint64_t fallback) {
    const char* text = std::getenv("KESTREL_PANEL_SEED");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

int EventsFromEnvironment(int fallback) {
    const char* text = std::getenv("KESTREL_PANEL_EVENTS");
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

class PanelSequenceTest : public PanelTest, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        seed_ = SeedFromEnvironment(GetParam());
        random_.seed(seed_);
        MakeFiles();
    }
    void TearDown() override {
        daq_simulation::Uninstall();
        PanelTest::TearDown();
    }

    // ---- The files Read may be given ----

    void MakeFiles() {
        for (const char* name : {"chirp_1024_1000Hz.txt", "gauss_atoms_512_500Hz.txt",
                                 "two_tones_1024_1000Hz.txt", "trend_chirp_2048_1000Hz.txt"}) {
            files_.push_back((WorkDir() / "Data" / name).string());
        }
        std::string small, large;
        for (int k = 0; k < 64; ++k) small += std::to_string(std::sin(0.7 * k)) + "\n";
        for (int k = 0; k < 64; ++k) large += std::to_string(1e150 * std::cos(0.3 * k)) + "\n";
        files_.push_back(WriteFile("files/small.txt", small).string());
        files_.push_back(WriteFile("files/huge_values.txt", large).string());
        files_.push_back(WriteFile("files/words.txt", "1 2 3 four 5\n").string());
        files_.push_back(WriteFile("files/empty.txt", "").string());
        files_.push_back(WriteFile("files/one.txt", "0.5\n").string());
        files_.push_back((WorkDir() / "files" / "missing.txt").string());
        files_.push_back(WriteFile("files/not_a_number.txt", small + "nan\n" + small).string());
        files_.push_back(WriteFile("files/infinite.txt", "1\n-inf\n2\n").string());
        // Not regular files: a folder named like a signal, and a FIFO that
        // nobody writes (a reader that opened it would wait for ever).
        fs::create_directories(WorkDir() / "files" / "folder.txt");
        files_.push_back((WorkDir() / "files" / "folder.txt").string());
        const auto fifo = WorkDir() / "files" / "fifo.txt";
        if (mkfifo(fifo.c_str(), 0600) == 0) files_.push_back(fifo.string());
    }

    // ---- Random choices ----

    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    bool OneIn(int n) { return Uniform(1, n) == 1; }

    // A value for a numeric control: its lower or upper limit, or a value
    // inside, spread evenly over the orders of magnitude of its range.
    double NumericValue(int control) {
        const auto [lo, hi] = seam::Range(panelHandle, control);
        // The largest sample count costs seconds at every later step: it is
        // drawn rarely, every other limit often.
        const int limits = control == PANEL_NUM_SAMPLES ? 200 : 3;
        const int pick = Uniform(0, limits * 2 - 1);
        if (pick == 0) return lo;
        if (pick == 1) return hi;
        // Sample counts inside the range stay small: each analysis of a large
        // signal costs seconds, and the limits themselves are drawn above.
        const double top = control == PANEL_NUM_SAMPLES ? std::min(hi, 4096.0) : hi;
        double v = lo;
        if (lo > 0) {
            v = std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(top))(random_));
        } else {
            v = lo + (top - lo) * std::pow(std::uniform_real_distribution<double>(0, 1)(random_), 4);
        }
        return std::min(std::max(v, lo), top);
    }

    static bool Real(int control) {
        for (const PanelControl& c : kPanelControls) {
            if (c.id == control) return std::string(c.widgetClass) == "QDoubleSpinBox";
        }
        return false;
    }

    // A user changes only what is enabled and shown.
    bool Reachable(int control) {
        return !seam::Dimmed(panelHandle, control) && seam::Visible(panelHandle, control);
    }

    void SetRandomValue(int control) {
        if (!Reachable(control)) return;
        const std::string kind = seam::Kind(panelHandle, control);
        if (kind == "ring") {
            const auto items = seam::RingItems(panelHandle, control);
            SetCtrlVal(panelHandle, control, items[Uniform(0, static_cast<int>(items.size()) - 1)].first);
        } else if (kind == "switch") {
            SetCtrlVal(panelHandle, control, Uniform(0, 1));
        } else if (Real(control)) {
            SetCtrlVal(panelHandle, control, NumericValue(control));
        } else {
            SetCtrlVal(panelHandle, control, static_cast<int>(std::llround(NumericValue(control))));
        }
    }

    // ---- Events ----

    // Performs one random event; returns what it was, for the log.
    std::string RandomEvent() {
        std::ostringstream what;
        switch (Uniform(0, 13)) {
            case 0:
            case 1: {
                const int parameter = kParameters[Uniform(0, static_cast<int>(std::size(kParameters)) - 1)];
                SetRandomValue(parameter);
                what << "set control " << parameter << " to " << seam::DoubleValue(panelHandle, parameter);
                break;
            }
            case 2: {
                if (OneIn(3)) SetRandomValue(PANEL_NUM_SAMPLES);
                if (OneIn(4)) SetRandomValue(PANEL_SAMPLE_RATE);
                const bool cancel = OneIn(8);
                const std::string& file = files_[Uniform(0, static_cast<int>(files_.size()) - 1)];
                seam::QueueFileDialog(cancel ? 0 : 1, file);
                Commit(PANEL_READ);
                what << "Read " << (cancel ? std::string("(cancelled)") : file) << " with "
                     << seam::IntValue(panelHandle, PANEL_NUM_SAMPLES) << " samples";
                break;
            }
            case 3: {
                daq_simulation::Board board;
                board.present = !OneIn(5);
                board.failAcquisition = OneIn(5);
                for (int k = Uniform(1, 64); k > 0; --k) {
                    board.counts.push_back(static_cast<std::int16_t>(Uniform(-2048, 2047)));
                }
                daq_simulation::Install(board);
                if (OneIn(3)) SetRandomValue(PANEL_NUM_SAMPLES);
                Commit(PANEL_ACQUIRE);
                what << "Acquire (board " << (board.present ? "present" : "absent")
                     << (board.failAcquisition ? ", failing" : "") << ") of "
                     << seam::IntValue(panelHandle, PANEL_NUM_SAMPLES) << " samples";
                break;
            }
            case 4: {
                // The dialog opens only when the button takes the click.
                const bool cancel = OneIn(6);
                if (!seam::Dimmed(panelHandle, PANEL_SAVE)) {
                    fs::create_directories(WorkDir() / "saved");
                    seam::QueueFileDialog(
                        cancel ? 0 : 1,
                        (WorkDir() / "saved" / ("s" + std::to_string(Uniform(0, 3)) + ".txt")).string());
                }
                what << "Save" << (cancel ? " (cancelled)" : "") << ": " << Commit(PANEL_SAVE);
                break;
            }
            case 5: what << "Compute: " << Commit(PANEL_START); break;
            case 6: {
                // Cancel pressed while the computation runs (or just after it
                // ended, when there is nothing left to cancel).
                const std::string compute = Deliver(PANEL_START);
                what << "Compute: " << compute << ", then Cancel: " << Commit(PANEL_CANCEL);
                break;
            }
            case 7: what << "Power spectrum: " << Commit(PANEL_POWER); break;
            case 8:
                SetRandomValue(PANEL_WAVELET);
                if (OneIn(2)) SetRandomValue(PANEL_EXTENSION);
                if (OneIn(2)) SetRandomValue(PANEL_TREND_LEVEL);
                what << "Detrend: " << Commit(PANEL_DETREND);
                break;
            case 9:
                SetRandomValue(PANEL_METHOD);
                what << "method " << seam::IntValue(panelHandle, PANEL_METHOD) << ": "
                     << Commit(PANEL_METHOD);
                break;
            case 10:
            case 11:
                if (Reachable(PANEL_CURSOR_SWITCH)) SetCtrlVal(panelHandle, PANEL_CURSOR_SWITCH, Uniform(0, 1));
                what << "cursor switch " << seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH) << ": "
                     << Commit(PANEL_CURSOR_SWITCH);
                break;
            case 12: {
                // A drag of the cursor to a point of the image, or to its edges.
                const double xMax = (rows - 1) * dx, yMax = (columns - 1) * dy;
                auto along = [&](double top) {
                    switch (Uniform(0, 3)) {
                        case 0: return 0.0;
                        case 1: return top;
                        default: return std::uniform_real_distribution<double>(0, 1)(random_) * top;
                    }
                };
                const double x = along(xMax), y = along(yMax);
                if (seam::CursorCount(panelHandle, PANEL_TF_GRAPH) == 1) {
                    SetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, x, y);
                }
                what << "cursor to (" << x << ", " << y << "): " << Commit(PANEL_TF_GRAPH);
                break;
            }
            case 13:
                if (Reachable(PANEL_DB_SWITCH)) SetCtrlVal(panelHandle, PANEL_DB_SWITCH, Uniform(0, 1));
                what << "scale " << seam::IntValue(panelHandle, PANEL_DB_SWITCH) << ": "
                     << Commit(PANEL_DB_SWITCH);
                break;
        }
        return what.str();
    }

    std::string ReadSmallSignal() {
        if (!Reachable(PANEL_READ)) return "Read (dimmed): not delivered";
        // The channel is the column of a text file: a random one would make
        // the read fail and leave every later event on the large signal.
        SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, 1024);
        SetCtrlVal(panelHandle, PANEL_CHANNEL, 0);
        seam::QueueFileDialog(1, files_[0]);
        const std::string what = "Read " + files_[0] + " in place of the large signal: " + Commit(PANEL_READ);
        EXPECT_LE(NrSignalSamples, kLargeSignal) << what;
        return what;
    }

    // A commit as the run-time delivers it: refused while the control is
    // dimmed or hidden (or, for the image, without a cursor). Deliver returns
    // while a computation it started still runs; Commit waits for its end, so
    // that every check sees what the event left.
    std::string Deliver(int control) {
        return seam::SendEvent(panelHandle, control, EVENT_COMMIT) < 0 ? "not delivered" : "delivered";
    }
    std::string Commit(int control) {
        const std::string delivered = Deliver(control);
        seam::WaitForJobs();
        return delivered;
    }

    // ---- The checks ----

    static bool Holds(const void* block, long long elements, std::size_t size) {
        return block != nullptr && elements >= 1 &&
               malloc_usable_size(const_cast<void*>(block)) >= static_cast<std::size_t>(elements) * size;
    }

    void CheckBuffers() {
        if (signalData == nullptr) return;
        const int n = NrSignalSamples;
        EXPECT_TRUE(Holds(signalData, n, sizeof(double))) << "signalData for " << n;
        EXPECT_TRUE(Holds(detrendsignalData, n, sizeof(double))) << "detrendsignalData for " << n;
        EXPECT_TRUE(Holds(trendData, n, sizeof(double))) << "trendData for " << n;
        EXPECT_GE(pspectrCapacity, n + 1);
        EXPECT_TRUE(Holds(pspectr, pspectrCapacity, sizeof(double))) << "pspectr";
        EXPECT_TRUE(Holds(xx, pspectrCapacity, sizeof(double))) << "xx";
        if (acquiredLast_) {
            EXPECT_TRUE(Holds(signalAcq, n, sizeof(std::int16_t))) << "signalAcq for " << n;
        }
        if (TimeFrequencyResultReady()) {
            // The result's buffers hold it; and while it belongs to the
            // signal (a new signal puts it out of the cursor's reach), the
            // spectrum buffers hold one of its rows.
            const long long m = static_cast<long long>(rows) * columns;
            EXPECT_TRUE(Holds(Spectrogram, m, sizeof(double))) << "Spectrogram " << rows << "x" << columns;
            if (first_spectrog == 1) {
                EXPECT_GE(pspectrCapacity, columns + 1) << "the instantaneous spectrum's row";
            }
        }
    }

    void CheckDrawing() {
        for (int graph : {PANEL_SIGNAL_GRAPH, PANEL_SPECTRUM_GRAPH, PANEL_TF_GRAPH, PANEL_COLOR_BAR}) {
            for (const seam::Plot& p : seam::Plots(panelHandle, graph)) {
                for (const std::vector<double>* values : {&p.x, &p.y, &p.z}) {
                    for (double v : *values) {
                        if (!std::isfinite(v)) {
                            ADD_FAILURE() << "graph " << graph << " draws " << v;
                            return;
                        }
                    }
                }
                if (graph == PANEL_SIGNAL_GRAPH) {
                    EXPECT_EQ(p.y.size(), static_cast<std::size_t>(NrSignalSamples));
                }
            }
            for (int axis : {VAL_XAXIS, VAL_LEFT_YAXIS, VAL_RIGHT_YAXIS}) {
                const seam::AxisScaling a = seam::Axis(panelHandle, graph, axis);
                EXPECT_TRUE(std::isfinite(a.min) && std::isfinite(a.max))
                    << "graph " << graph << " axis " << axis << ": " << a.min << " .. " << a.max;
            }
        }
    }

    void CheckCursor() {
        if (seam::CursorCount(panelHandle, PANEL_TF_GRAPH) == 0) return;
        ASSERT_TRUE(TimeFrequencyResultReady()) << "a cursor on an image that is not ready";
        double x = 0, y = 0;
        GetGraphCursor(panelHandle, PANEL_TF_GRAPH, 1, &x, &y);
        const double slack = 1e-9;
        EXPECT_TRUE(x >= -slack * dx && x <= (rows - 1) * dx * (1 + slack) + slack * dx)
            << "cursor time " << x << " off the image 0 .. " << (rows - 1) * dx;
        EXPECT_TRUE(y >= -slack * dy && y <= (columns - 1) * dy * (1 + slack) + slack * dy)
            << "cursor frequency " << y << " off the image 0 .. " << (columns - 1) * dy;
        EXPECT_TRUE(c1xi >= 0 && c1xi < rows) << "row " << c1xi << " of " << rows;
        EXPECT_TRUE(c1yi >= 0 && c1yi < columns) << "column " << c1yi << " of " << columns;
    }

    void CheckPanelState() {
        auto dimmed = [&](int control) { return seam::Dimmed(panelHandle, control); };
        for (int control : {PANEL_START, PANEL_POWER, PANEL_DETREND}) {
            EXPECT_EQ(dimmed(control), !loaded_) << "control " << control;
        }
        EXPECT_EQ(dimmed(PANEL_SAVE), !(loaded_ && acquiredLast_)) << "Save";
        const bool cursorOn = seam::CursorCount(panelHandle, PANEL_TF_GRAPH) == 1;
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_CURSOR_SWITCH), cursorOn ? 1 : 0);
        for (int readOut : {PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ, PANEL_CURSOR_VALUE}) {
            EXPECT_EQ(dimmed(readOut), !cursorOn) << "read-out " << readOut;
        }
        if (!dimmed(PANEL_CURSOR_SWITCH)) {
            EXPECT_TRUE(TimeFrequencyResultReady()) << "the cursor switch is enabled without a result";
        }
        EXPECT_EQ(seam::IntValue(panelHandle, PANEL_BUSY_LED), 0);
        // No computation outlives its event, and its progress and Cancel go with it.
        EXPECT_EQ(BackgroundJobRunning(), 0);
        EXPECT_FALSE(seam::Visible(panelHandle, PANEL_PROGRESS)) << "progress bar";
        EXPECT_FALSE(seam::Visible(panelHandle, PANEL_CANCEL)) << "Cancel";
        for (int control : {PANEL_READ, PANEL_ACQUIRE, PANEL_METHOD, PANEL_DB_SWITCH}) {
            EXPECT_FALSE(dimmed(control)) << "control " << control << " after a computation";
        }
        // The status line may carry a note of the last read; never the busy text.
        EXPECT_NE(seam::TextValue(panelHandle, PANEL_STATUS), "Working...");
        const int method = seam::IntValue(panelHandle, PANEL_METHOD);
        if (methodChosen_ && method >= 1 && method <= 5) {
            for (const Shown& s : kShownByMethod) {
                EXPECT_EQ(seam::Visible(panelHandle, s.control), s.byMethod[method - 1])
                    << "control " << s.control << " for method " << method;
            }
        }
    }

    std::uint64_t seed_ = 0;
    std::mt19937_64 random_;
    std::vector<std::string> files_;
    bool loaded_ = false;        // a signal has been read or acquired
    bool acquiredLast_ = false;  // ... and the last one was acquired
    bool methodChosen_ = false;  // the method ring has run its handler
    int eventsOnLargeSignal_ = 0;
};

TEST_P(PanelSequenceTest, EveryEventLeavesAConsistentState) {
    const int events = EventsFromEnvironment(kEventsPerSeed);
    std::deque<std::string> log;
    for (int e = 0; e < events; ++e) {
        const double* before = signalData;
        const auto t0 = std::chrono::steady_clock::now();
        // Every event on a signal of millions of samples costs seconds (much
        // more under the sanitizers): a few are made on one, then a small
        // signal is read in its place.
        const bool replaceLarge = NrSignalSamples > kLargeSignal && ++eventsOnLargeSignal_ > kEventsOnLargeSignal;
        const std::string what = replaceLarge ? ReadSmallSignal() : RandomEvent();
        if (NrSignalSamples <= kLargeSignal) eventsOnLargeSignal_ = 0;
        if (std::getenv("KESTREL_PANEL_SLOW") && std::chrono::steady_clock::now() - t0 > std::chrono::seconds(1)) {
            std::printf("slow: %s (%d samples, method %d, rows %d, columns %d)\n", what.c_str(), NrSignalSamples,
                        seam::IntValue(panelHandle, PANEL_METHOD), rows, columns);
        }
        log.push_back(what);
        if (log.size() > 12) log.pop_front();
        if (signalData != before) {
            // A new signal replaced the old one (its block is obtained before
            // the old one is released, so the pointer always changes).
            loaded_ = true;
            acquiredLast_ = what.rfind("Acquire", 0) == 0;
        }
        if (what.rfind("method", 0) == 0 && what.find("not delivered") == std::string::npos) {
            methodChosen_ = true;
        }
        seam::ClearMessages();
        std::ostringstream where;
        where << "seed " << seed_ << ", event " << e << " of " << events
              << " (replay: KESTREL_PANEL_SEED=" << seed_ << " KESTREL_PANEL_EVENTS=" << e + 1
              << "); the last events:";
        for (const std::string& w : log) where << "\n    " << w;
        SCOPED_TRACE(where.str());
        CheckBuffers();
        CheckDrawing();
        CheckCursor();
        CheckPanelState();
        if (HasFailure()) return;
    }
    EXPECT_EQ(seam::UnexpectedDialogs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PanelSequenceTest,
                         ::testing::Values(0x6b657374ull, 0x72656c31ull, 0x9e3779b9ull, 20261216ull),
                         [](const auto& info) { return "Seed" + std::to_string(info.index); });

}  // namespace
