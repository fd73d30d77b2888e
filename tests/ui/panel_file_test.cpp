// The panel file: every control with its id, kind and handler; the initial
// state; ring items; ranges; LoadPanel's failures.
#include "tests/ui/ui_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// The program's own list of its controls is what the panel file must hold.
using Expected = PanelControl;
// Bound by reference: with plain auto a built-in array would decay to a pointer, and std::begin,
// std::end and the range loops below would not compile.
const auto& kControls = kPanelControls;

using PanelFileTest = UiPanelTest;

// The table drives the check, so a control is covered as soon as it has a row there.
TEST_F(PanelFileTest, EveryIdentifierResolvesToAControlOfItsKind) {
    for (const Expected& e : kControls) {
        EXPECT_EQ(seam::Kind(panel, e.id), e.kind) << "control " << e.id;
    }
}

TEST_F(PanelFileTest, IdentifiersAreDistinct) {
    for (const Expected& a : kControls) {
        int same = 0;
        // Each row is compared with the whole table, itself included: a distinct identifier counts
        // 1, while two rows sharing one would both count 2.
        for (const Expected& b : kControls) same += a.id == b.id;
        EXPECT_EQ(same, 1) << a.id;
    }
}

TEST_F(PanelFileTest, HandlersAreBoundByName) {
    for (const Expected& e : kControls) {
        if (e.handler == nullptr) continue;
        EXPECT_NE(std::find(ResolvedNames().begin(), ResolvedNames().end(), e.handler),
                  ResolvedNames().end())
            << e.handler;
    }
    // One name asked for per control with a handler, and no other.
    const auto bound = std::count_if(std::begin(kControls), std::end(kControls),
                                     [](const Expected& e) { return e.handler != nullptr; });
    // The loop above shows that no name is lacking; the equal count rules out extra ones. Rows are
    // counted, not distinct names, so two controls sharing a handler need its name asked for
    // twice.
    EXPECT_EQ(ResolvedNames().size(), static_cast<std::size_t>(bound));
}

TEST_F(PanelFileTest, CommitReachesTheBoundHandler) {
    // The image graph starts without a cursor, and in use its commit comes from a moved cursor, so
    // it gets one before its turn in the loop.
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    for (const Expected& e : kControls) {
        if (e.handler == nullptr) continue;
        // Some controls start dimmed (PANEL_START) or hidden (PANEL_CANCEL). Enabling and showing
        // each one first keeps its initial state from deciding whether the commit arrives.
        SetCtrlAttribute(panel, e.id, ATTR_DIMMED, 0);
        SetCtrlAttribute(panel, e.id, ATTR_VISIBLE, 1);
        // Emptied for each control, so that a count of one means this commit and no leftover from
        // the control before.
        HandlerCalls().clear();
        EXPECT_EQ(seam::SendEvent(panel, e.id, EVENT_COMMIT), 0) << e.handler;
        // Has to stop the test on failure, because the lines below read element 0.
        ASSERT_EQ(HandlerCalls().size(), 1u) << e.handler;
        EXPECT_EQ(HandlerCalls()[0].handler, e.handler);
        EXPECT_EQ(HandlerCalls()[0].panel, panel);
        EXPECT_EQ(HandlerCalls()[0].control, e.id);
        EXPECT_EQ(HandlerCalls()[0].event, EVENT_COMMIT);
    }
}

TEST_F(PanelFileTest, InitialState) {
    for (int id : {PANEL_START, PANEL_POWER, PANEL_DETREND, PANEL_SAVE, PANEL_CURSOR_SWITCH,
                   PANEL_CURSOR_TIME, PANEL_CURSOR_FREQ, PANEL_CURSOR_VALUE}) {
        EXPECT_TRUE(seam::Dimmed(panel, id)) << id;
    }
    for (int id : {PANEL_READ, PANEL_ACQUIRE, PANEL_QUIT, PANEL_EXPORT, PANEL_METHOD, PANEL_DB_SWITCH,
                   PANEL_NUM_SAMPLES, PANEL_SAMPLE_RATE, PANEL_TF_GRAPH}) {
        EXPECT_FALSE(seam::Dimmed(panel, id)) << id;
    }
    EXPECT_EQ(seam::IntValue(panel, PANEL_CURSOR_SWITCH), 0);
    EXPECT_EQ(seam::CursorCount(panel, PANEL_TF_GRAPH), 0);
    EXPECT_EQ(seam::IntValue(panel, PANEL_BUSY_LED), 0);
    EXPECT_EQ(seam::TextValue(panel, PANEL_STATUS), "");
    EXPECT_EQ(seam::IntValue(panel, PANEL_NUM_SAMPLES), 1024);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panel, PANEL_SAMPLE_RATE), 1000.0);
    // A ring yields the value of its chosen item, not the position: 2 is "STFT spectrogram", which
    // stands at index 1.
    EXPECT_EQ(seam::IntValue(panel, PANEL_METHOD), 2);
    EXPECT_EQ(seam::IntValue(panel, PANEL_WIN_LENGTH), 64);
    EXPECT_EQ(seam::IntValue(panel, PANEL_WIN_TYPE), 1);
    EXPECT_EQ(seam::IntValue(panel, PANEL_ORDER), 2);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panel, PANEL_VARIANCE), 166.5);
    EXPECT_EQ(seam::IntValue(panel, PANEL_FREQ_BINS), 256);
    EXPECT_EQ(seam::IntValue(panel, PANEL_ANALYTIC), 1);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panel, PANEL_ALPHA), 0.000001);
    char label[64] = "";
    // Wavelet values count from 1 but GetLabelFromIndex counts from 0, hence the minus one: db4
    // has value 4 and index 3.
    GetLabelFromIndex(panel, PANEL_WAVELET, seam::IntValue(panel, PANEL_WAVELET) - 1, label);
    EXPECT_STREQ(label, "db4");
    EXPECT_EQ(seam::IntValue(panel, PANEL_EXTENSION), 1);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panel, PANEL_TREND_LEVEL), 0.5);
    EXPECT_EQ(seam::IntValue(panel, PANEL_DB_SWITCH), 0);
    EXPECT_EQ(seam::IntValue(panel, PANEL_GAIN), 0);
    EXPECT_EQ(seam::IntValue(panel, PANEL_CHANNEL), 0);
    EXPECT_EQ(seam::TextValue(panel, PANEL_FILE_NAME), "");
    EXPECT_EQ(seam::IntValue(panel, PANEL_TIME_STEP), 2);
    EXPECT_EQ(seam::IntValue(panel, PANEL_FFT_SIZE), 256);
    // Shown only while a computation runs.
    EXPECT_FALSE(seam::Visible(panel, PANEL_PROGRESS));
    EXPECT_FALSE(seam::Visible(panel, PANEL_CANCEL));
}

// The visible rows have to agree with the initial method, value 2 in InitialState. Changing the
// default method in the panel file means changing which parameter rows start out shown.
TEST_F(PanelFileTest, StftParametersShownOthersHidden) {
    EXPECT_TRUE(seam::Visible(panel, PANEL_WIN_LENGTH));
    EXPECT_TRUE(seam::Visible(panel, PANEL_WIN_TYPE));
    EXPECT_TRUE(seam::Visible(panel, PANEL_FFT_SIZE));
    EXPECT_TRUE(seam::Visible(panel, PANEL_TIME_STEP));
    for (int id : {PANEL_ORDER, PANEL_VARIANCE, PANEL_FREQ_BINS, PANEL_ANALYTIC, PANEL_ALPHA}) {
        EXPECT_FALSE(seam::Visible(panel, id)) << id;
    }
    for (int id : {PANEL_SIGNAL_GRAPH, PANEL_SPECTRUM_GRAPH, PANEL_TF_GRAPH, PANEL_COLOR_BAR,
                   PANEL_READ, PANEL_QUIT, PANEL_STATUS, PANEL_BUSY_LED}) {
        EXPECT_TRUE(seam::Visible(panel, id)) << id;
    }
}

// The spectrum lies on its side, with power along x, so that its vertical frequency axis matches
// the image's; the signal and the image share the time axis name in the same way.
TEST_F(PanelFileTest, GraphAxisNames) {
    EXPECT_EQ(seam::AxisName(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS), "Time (s)");
    EXPECT_EQ(seam::AxisName(panel, PANEL_SIGNAL_GRAPH, VAL_LEFT_YAXIS), "Amplitude");
    EXPECT_EQ(seam::AxisName(panel, PANEL_TF_GRAPH, VAL_XAXIS), "Time (s)");
    EXPECT_EQ(seam::AxisName(panel, PANEL_TF_GRAPH, VAL_LEFT_YAXIS), "Frequency (Hz)");
    EXPECT_EQ(seam::AxisName(panel, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Power");
    EXPECT_EQ(seam::AxisName(panel, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS), "Frequency (Hz)");
}

// Each pair is the item's value and its label, and ElementsAre checks the order too. The numbering
// differs by ring: methods count from 1, window types and extensions from 0.
TEST_F(PanelFileTest, RingItemsAndValues) {
    EXPECT_THAT(seam::RingItems(panel, PANEL_METHOD),
                ElementsAre(Pair(1, "Gabor spectrogram"), Pair(2, "STFT spectrogram"),
                            Pair(3, "Wigner-Ville"), Pair(4, "Choi-Williams"),
                            Pair(5, "Cone-shaped")));
    EXPECT_THAT(seam::RingItems(panel, PANEL_WIN_TYPE),
                ElementsAre(Pair(0, "None (rectangular)"), Pair(1, "Hanning"), Pair(2, "Hamming"),
                            Pair(3, "Blackman-Harris"), Pair(4, "Blackman")));
    EXPECT_THAT(seam::RingItems(panel, PANEL_EXTENSION),
                ElementsAre(Pair(0, "Zero padding"), Pair(1, "Symmetric"), Pair(2, "Periodic"),
                            Pair(3, "Spline"), Pair(4, "User defined"),
                            Pair(5, "First derivative"), Pair(6, "Second derivative")));
    // Here the value is the size itself, in powers of two; the first and last items equal the
    // limits that RangesRefuseNonsense expects for this control.
    EXPECT_THAT(seam::RingItems(panel, PANEL_FFT_SIZE),
                ElementsAre(Pair(64, "64"), Pair(128, "128"), Pair(256, "256"), Pair(512, "512"),
                            Pair(1024, "1024"), Pair(2048, "2048"), Pair(4096, "4096"),
                            Pair(8192, "8192"), Pair(16384, "16384"), Pair(32768, "32768"),
                            Pair(65536, "65536")));
    EXPECT_THAT(seam::RingItems(panel, PANEL_NEGATIVE),
                ElementsAre(Pair(0, "≤ 0 at the floor"), Pair(1, "≤ 0 by magnitude")));
    const std::vector<std::string> wavelets = {
        "haar", "db2",  "db3",  "db4",  "db5",  "db6",   "db7",   "db8",     "db9",     "db10",
        "sym2", "sym3", "sym4", "sym5", "sym6", "sym7",  "sym8",  "coif1",   "coif2",   "coif3",
        "coif4", "coif5", "bior1.3", "bior2.2", "bior2.4", "bior3.3", "bior4.4", "bior6.8"};
    const auto items = seam::RingItems(panel, PANEL_WAVELET);
    // Has to stop the test on failure: the loop runs over the panel's items and would index past
    // the end of the shorter list if the panel had more.
    ASSERT_EQ(items.size(), wavelets.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The value is the index plus one, while the label below is looked up by the index itself:
        // coif1 stands at index 17 and has value 18.
        EXPECT_EQ(items[i].first, static_cast<int>(i) + 1);
        EXPECT_EQ(items[i].second, wavelets[i]);
        char label[32] = "";
        ASSERT_EQ(GetLabelFromIndex(panel, PANEL_WAVELET, static_cast<int>(i), label), 0);
        EXPECT_EQ(label, wavelets[i]);
    }
}

TEST_F(PanelFileTest, RingValueSetAndGet) {
    EXPECT_EQ(SetCtrlVal(panel, PANEL_METHOD, 4), 0);
    EXPECT_EQ(seam::IntValue(panel, PANEL_METHOD), 4);
    char text[64] = "";
    // Read into a char array, a ring gives the label of the chosen item instead of its number.
    GetCtrlVal(panel, PANEL_METHOD, text);
    EXPECT_STREQ(text, "Choi-Williams");
    // No item has the value 9, so the call fails and the earlier choice, 4, stays in place.
    EXPECT_LT(SetCtrlVal(panel, PANEL_METHOD, 9), 0);
    EXPECT_EQ(seam::IntValue(panel, PANEL_METHOD), 4);
    // Five items make 0 to 4 the valid indexes; 5 and -1 lie just outside on either side.
    EXPECT_LT(GetLabelFromIndex(panel, PANEL_METHOD, 5, text), 0);
    EXPECT_LT(GetLabelFromIndex(panel, PANEL_METHOD, -1, text), 0);
    // No length is passed, so it can come only from the array's type, which a bare pointer would
    // lose. Four chars hold three letters and the terminator, and since the array starts
    // uninitialised the call has to write that terminator.
    char small[4];
    EXPECT_EQ(GetLabelFromIndex(panel, PANEL_METHOD, 0, small), 0);
    EXPECT_STREQ(small, "Gab");
}

TEST_F(PanelFileTest, RangesRefuseNonsense) {
    struct R { int id; double lo, hi; };
    const R ranges[] = {{PANEL_NUM_SAMPLES, 2, 4194304}, {PANEL_SAMPLE_RATE, 0.001, 1e9},
                        {PANEL_WIN_LENGTH, 1, 65536},   {PANEL_FREQ_BINS, 2, 8192},
                        {PANEL_ORDER, 0, 8},           {PANEL_VARIANCE, 0.01, 1e6},
                        {PANEL_ALPHA, 0, 1e6},          {PANEL_TREND_LEVEL, 0, 1},
                        {PANEL_GAIN, 0, 15},            {PANEL_CHANNEL, 0, 63},
                        {PANEL_TIME_STEP, 1, 65536},    {PANEL_FFT_SIZE, 64, 65536}};
    for (const R& r : ranges) {
        const auto [lo, hi] = seam::Range(panel, r.id);
        EXPECT_DOUBLE_EQ(lo, r.lo) << r.id;
        EXPECT_DOUBLE_EQ(hi, r.hi) << r.id;
    }
    // Zero lies below the minimum of 0.001. The check asks just for a positive result, since a
    // rate of zero would leave no finite time between samples.
    SetCtrlVal(panel, PANEL_SAMPLE_RATE, 0.0);
    EXPECT_GT(seam::DoubleValue(panel, PANEL_SAMPLE_RATE), 0.0);
    // A number out of range is moved to the nearest limit, here from -5 up to 2, unlike a ring,
    // which keeps its old value.
    SetCtrlVal(panel, PANEL_NUM_SAMPLES, -5);
    EXPECT_EQ(seam::IntValue(panel, PANEL_NUM_SAMPLES), 2);
    // A control that rounds to a few decimals would turn this into 0, which the range allows, so
    // the range check alone would not notice.
    SetCtrlVal(panel, PANEL_ALPHA, 0.000001);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panel, PANEL_ALPHA), 0.000001);
}

// The cursor read-outs start dimmed, yet are set here: dimming does not stop SetCtrlVal.
TEST_F(PanelFileTest, ValuesOfEachKind) {
    SetCtrlVal(panel, PANEL_BUSY_LED, 1);
    EXPECT_EQ(seam::IntValue(panel, PANEL_BUSY_LED), 1);
    SetCtrlVal(panel, PANEL_STATUS, "Working...");
    EXPECT_EQ(seam::TextValue(panel, PANEL_STATUS), "Working...");
    SetCtrlVal(panel, PANEL_FILE_NAME, "chirp.txt");
    // Room for four letters and the terminator, so "chirp.txt" has to come back cut to "chir"
    // without running past the array.
    char name[5];
    GetCtrlVal(panel, PANEL_FILE_NAME, name);
    EXPECT_STREQ(name, "chir");
    // All fifteen digits have to survive: the value is held at full double precision, not as the
    // rounded text a control might show.
    SetCtrlVal(panel, PANEL_CURSOR_VALUE, 1.23456789012345e-7);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panel, PANEL_CURSOR_VALUE), 1.23456789012345e-7);
    SetCtrlVal(panel, PANEL_CURSOR_TIME, -360.0);
    EXPECT_DOUBLE_EQ(seam::DoubleValue(panel, PANEL_CURSOR_TIME), -360.0);
    SetCtrlVal(panel, PANEL_DB_SWITCH, 1);
    EXPECT_EQ(seam::IntValue(panel, PANEL_DB_SWITCH), 1);
    double rate = 0;
    SetCtrlVal(panel, PANEL_SAMPLE_RATE, 44100.5);
    GetCtrlVal(panel, PANEL_SAMPLE_RATE, &rate);
    EXPECT_DOUBLE_EQ(rate, 44100.5);
    // Setting values from code raises no event.
    EXPECT_TRUE(HandlerCalls().empty());
    // An unknown control on a loaded panel and a known control on an unknown panel are both
    // answered with a negative result.
    EXPECT_LT(SetCtrlVal(panel, 999, 1), 0);
    EXPECT_LT(SetCtrlVal(panel + 1000, PANEL_GAIN, 1), 0);
}

TEST_F(PanelFileTest, DimAndHide) {
    // Neither 0 nor 1, so the first check also fails if GetCtrlAttribute writes nothing.
    int v = -1;
    SetCtrlAttribute(panel, PANEL_START, ATTR_DIMMED, 0);
    GetCtrlAttribute(panel, PANEL_START, ATTR_DIMMED, &v);
    EXPECT_EQ(v, 0);
    // PANEL_ORDER starts hidden and PANEL_WIN_TYPE starts shown, so each call below has to change
    // the state rather than confirm it.
    SetCtrlAttribute(panel, PANEL_ORDER, ATTR_VISIBLE, 1);
    EXPECT_TRUE(seam::Visible(panel, PANEL_ORDER));
    SetCtrlAttribute(panel, PANEL_WIN_TYPE, ATTR_VISIBLE, 0);
    GetCtrlAttribute(panel, PANEL_WIN_TYPE, ATTR_VISIBLE, &v);
    EXPECT_EQ(v, 0);
    SetCtrlAttribute(panel, PANEL_SPECTRUM_GRAPH, ATTR_XNAME, "Instantaneous");
    EXPECT_EQ(seam::AxisName(panel, PANEL_SPECTRUM_GRAPH, VAL_XAXIS), "Instantaneous");
}

TEST(LoadPanelTest, MissingFileIsNegative) {
    EXPECT_LT(LoadPanel(0, "/nonexistent/kestrel.uir", PANEL), 0);
}

// Panel files written by a test go into a folder of its own.
class PanelFileCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrel-panel-XXXXXX").string();
        // mkdtemp writes the name it chose over the X characters of the buffer, which is why dir_
        // is taken from pattern only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Read as bytes, so that Edited matches the exact text of the file and Write puts the rest
        // back unchanged.
        std::ifstream in(PanelFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        original_ = text.str();
    }
    // GoogleTest runs this even when an ASSERT ended SetUp early. The error_code overload keeps a
    // failed removal from throwing here.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // The stream is a temporary, closed at the end of its statement, so the text is on file before
    // the caller loads it. The name is fixed: a second call in one test replaces the first file.
    std::string Write(const std::string& text) {
        const fs::path path = dir_ / "kestrel.uir";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path.string();
    }
    // The shipped panel file with one piece of text replaced.
    std::string Edited(const std::string& from, const std::string& to) {
        // Works on a copy, and replaces the first match alone, so the text to find has to be long
        // enough to hit the intended place first.
        std::string text = original_;
        const auto at = text.find(from);
        // ASSERT macros need a function returning void, so a missing text is recorded here and the
        // guard below skips replace, which would throw for npos.
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
    fs::path dir_;
    std::string original_;
};

TEST_F(PanelFileCopyTest, InvalidFileIsNegative) {
    EXPECT_LT(LoadPanel(0, Write("this is not a panel file <<<").c_str(), PANEL), 0);
    // Well-formed XML with no panel inside: a file that parses is not yet a file that loads.
    EXPECT_LT(LoadPanel(0, Write("<?xml version=\"1.0\"?><ui version=\"4.0\"></ui>").c_str(), PANEL),
              0);
}

// One way to spoil the panel file: from has to occur in the shipped file, and to takes its place.
struct Damage {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, and has to be unique in the list.
    const char* name;
    std::string from, to;
    std::string named;  // what the reason must name
};

// Takes the parameter through WithParamInterface because PanelFileCopyTest already derives from
// Test; TestWithParam would bring in a second Test base.
class DamagedPanelTest : public PanelFileCopyTest, public ::testing::WithParamInterface<Damage> {};

// A panel file that lacks a control the program uses, or gives it another
// class, kind or handler, is refused with the reason, never loaded to crash
// the program at the first use of that control.
TEST_P(DamagedPanelTest, IsRefusedWithTheReason) {
    const Damage& d = GetParam();
    const std::string path = Write(Edited(d.from, d.to));
    EXPECT_LT(LoadPanel(0, path.c_str(), PANEL), 0);
    // Fetched before the shipped file is loaded below, so that it belongs to the refusal just
    // seen.
    const std::string reason = GetSetUpFailure();
    EXPECT_NE(reason.find("is damaged"), std::string::npos) << reason;
    EXPECT_NE(reason.find(d.named), std::string::npos) << reason;
    // The shipped file still loads afterwards.
    const int panel = LoadPanel(0, PanelFile().c_str(), PANEL);
    EXPECT_GT(panel, 0);
    if (panel > 0) DiscardPanel(panel);
}

// Each edit alters one attribute or one piece of text and leaves the XML well-formed, so the
// refusal has to come from checking the controls, not from the parser. The expected reason names
// the control as the program knows it: a spoiled layout is reported through PANEL_NUM_SAMPLES, and
// gain, renumbered from 50 to 950, as missing under 50.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedPanelTest,
    ::testing::Values(
        Damage{"LayoutMadeALabel", R"(<layout class="QFormLayout" name="signalForm">)",
               R"(<layout class="QLabel" name="signalForm">)", "PANEL_NUM_SAMPLES"},
        Damage{"ControlMadeALabel", R"(<widget class="QSpinBox" name="numSamples">)",
               R"(<widget class="QLabel" name="numSamples">)", "PANEL_NUM_SAMPLES is a QLabel"},
        Damage{"GraphMadeAWidget", R"(<widget class="KestrelIntensityGraph" name="tfGraph">)",
               R"(<widget class="QWidget" name="tfGraph">)", "PANEL_TF_GRAPH"},
        Damage{"RealMadeInteger", R"(<widget class="QDoubleSpinBox" name="sampleRate">)",
               R"(<widget class="QSpinBox" name="sampleRate">)", "PANEL_SAMPLE_RATE"},
        Damage{"IdentifierChanged", "<number>50</number>", "<number>950</number>",
               "PANEL_GAIN (control 50) is missing"},
        Damage{"HandlerRenamed", "<string>start</string>", "<string>stat</string>",
               "PANEL_START runs 'stat'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The shipped file is used, so the number 2 is the sole cause of the refusal.
TEST(LoadPanelTest, WrongResourceIdIsNegative) {
    EXPECT_LT(LoadPanel(0, PanelFile().c_str(), 2), 0);
}

// Two loads of one file give separate panels: gain set to 3 on the first stays 0 on the second.
TEST(LoadPanelTest, SeveralPanelsOverALifetime) {
    const int a = LoadPanel(0, PanelFile().c_str(), PANEL);
    const int b = LoadPanel(0, PanelFile().c_str(), PANEL);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    SetCtrlVal(a, PANEL_GAIN, 3);
    EXPECT_EQ(seam::IntValue(b, PANEL_GAIN), 0);
    EXPECT_EQ(DiscardPanel(a), 0);
    // After DiscardPanel the handle is dead, for setting a value as for a second discard, while
    // the other panel can still be discarded normally.
    EXPECT_LT(SetCtrlVal(a, PANEL_GAIN, 1), 0);
    EXPECT_LT(DiscardPanel(a), 0);
    EXPECT_EQ(DiscardPanel(b), 0);
}

// A backslash is part of a name: "data\kestrel.uir" is no path to data/kestrel.uir.
TEST(LoadPanelTest, ABackslashIsPartOfTheFileName) {
    const fs::path previous = fs::current_path();
    // Both names are relative, so the process moves to the folder that holds the data folder.
    fs::current_path(fs::path(KESTREL_DATA_DIR).parent_path());
    const int refused = LoadPanel(0, "data\\kestrel.uir", PANEL);
    // The control case: this load succeeding from the same folder shows that the backslash, not a
    // wrong working folder, caused the refusal.
    const int p = LoadPanel(0, "data/kestrel.uir", PANEL);
    // The working folder belongs to the whole process, so it is restored before the results are
    // checked and before another test runs.
    fs::current_path(previous);
    EXPECT_LT(refused, 0);
    EXPECT_GT(p, 0);
    if (p > 0) DiscardPanel(p);
}

}  // namespace
