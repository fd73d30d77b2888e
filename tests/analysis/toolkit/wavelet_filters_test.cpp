// Wavelet coefficient files: every shipped bank reconstructs perfectly, and the
// reader turns every kind of bad file into its status without touching the records.
#include "analysis/toolkit/extension.h"
#include "analysis/toolkit/wavelet_detail.h"
#include "analysis/toolkit/wavelet_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kestrel::wavelet::Segment;

// A label is both the stem of the shipped file's name and, with dots replaced, the name of the
// test.
const char* const kLabels[] = {"haar", "db2", "db3", "db4", "db5", "db6", "db7", "db8", "db9", "db10",
                               "sym2", "sym3", "sym4", "sym5", "sym6", "sym7", "sym8", "coif1", "coif2",
                               "coif3", "coif4", "coif5", "bior1.3", "bior2.2", "bior2.4", "bior3.3",
                               "bior4.4", "bior6.8"};

std::string ShippedPath(const std::string& label) { return std::string(KESTREL_DATA_DIR) + "/wavelets/" + label + ".txt"; }

// Lets unique_ptr release a record through the library's own free function, the counterpart of
// SptAllocCoeffWFBD, also when an ASSERT leaves a test early.
struct RecordDeleter {
    void operator()(SptFilter* f) const { SptFreeCoeffWFBD(f); }
};
using Record = std::unique_ptr<SptFilter, RecordDeleter>;
Record NewRecord() { return Record(SptAllocCoeffWFBD()); }

// The ramp makes the ends differ, so the periodic extension has a jump at each joint and the
// reconstruction is tested across it.
std::vector<double> TestSignal(int len)
{
    std::vector<double> x(len);
    for (int k = 0; k < len; ++k) x[k] = std::sin(0.37 * k) + 0.5 * std::cos(1.9 * k + 0.3) + 0.01 * k;
    return x;
}

// One level of analysis through both branches, then synthesis of both,
// evaluated on 0 .. L−1; x̃ is given as a segment (zeros beyond it).
std::vector<double> OneLevelRoundTrip(const SptFilter& an, const SptFilter& syn, const Segment& xt, int len,
                                      bool decimate, long long u)
{
    const long long delay = kestrel::wavelet::BankDelay(an, syn);
    const long long s = decimate ? 2 : 1;
    // Coefficients are computed for every position the segment can influence. For samples 0 to 99,
    // two taps and u = 1, the range is −3 to 102 undecimated and −2 to 51 decimated. The extra 1
    // on each side covers integer division, which rounds towards zero.
    const long long lo = (xt.first - 2) / s - 1;
    // The longer branch sets the range, so both coefficient segments cover the same positions.
    const long long taps = std::max(an.lowLen, an.highLen);
    const long long hi = (xt.Last() + u * taps) / s + 1;
    const Segment a = kestrel::wavelet::Analyse(an.lowPass, an.lowLen, xt, decimate, u, lo, hi);
    const Segment d = kestrel::wavelet::Analyse(an.highPass, an.highLen, xt, decimate, u, lo, hi);
    // The output needs its length and zeros before synthesis, as both calls contribute to the same
    // segment: the signal is the sum of the low and high branch.
    Segment y;
    y.values.assign(len, 0.0);
    kestrel::wavelet::Synthesise(syn.lowPass, syn.lowLen, a, decimate, u, delay, &y);
    kestrel::wavelet::Synthesise(syn.highPass, syn.highLen, d, decimate, u, delay, &y);
    return y.values;
}

// Loads one shipped bank per test. GoogleTest builds a new fixture for each test, so the records
// start empty, and a failed ASSERT in SetUp keeps the test body from running.
class ShippedBank : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(an_ && syn_);
        ASSERT_EQ(SptReadCoeffWFBD(ShippedPath(GetParam()).c_str(), an_.get(), syn_.get()), SptSuccess);
    }
    Record an_ = NewRecord();
    Record syn_ = NewRecord();
};

TEST_P(ShippedBank, IsANormalisedTwoBandBank)
{
    for (const SptFilter* f : {an_.get(), syn_.get()}) {
        ASSERT_GE(f->lowLen, 2);
        ASSERT_GE(f->highLen, 2);
        double lowSum = 0.0, highSum = 0.0;
        for (int k = 0; k < f->lowLen; ++k) lowSum += f->lowPass[k];
        for (int k = 0; k < f->highLen; ++k) highSum += f->highPass[k];
        // With this scaling a filter of two equal taps has about 0.7071 in each.
        EXPECT_NEAR(lowSum, std::sqrt(2.0), 1e-9); // passes DC with gain √2
        EXPECT_NEAR(highSum, 0.0, 1e-9);           // stops DC
    }
}

TEST_P(ShippedBank, ReconstructsPerfectlyWithEveryDetailKept)
{
    const int len = 100;
    const std::vector<double> x = TestSignal(len);
    for (bool decimate : {true, false}) {
        for (long long u : {1LL, 4LL}) {
            // Spacing u other than 1 is tried without decimation only, which leaves three
            // combinations: decimated with u = 1, and undecimated with u = 1 and u = 4.
            if (decimate && u != 1) continue;
            // Zeros beyond the ends: every coefficient of x is kept, so the
            // reconstruction is x everywhere.
            Segment plain;
            plain.values = x;
            std::vector<double> y = OneLevelRoundTrip(*an_, *syn_, plain, len, decimate, u);
            for (int k = 0; k < len; ++k) ASSERT_NEAR(y[k], x[k], 1e-9) << "decimate " << decimate << " k " << k;
            // Periodic extension, reconstructed from the coefficients near 0 .. L−1.
            Segment periodic;
            // The segment covers −400 to 499, four periods on either side of the record. Its cut
            // ends disturb nearby coefficients, so the margin must exceed the reach of analysis
            // and synthesis together: 30 taps spaced 4 apart span 117 samples each time.
            periodic.first = -400;
            periodic.values.resize(len + 800);
            ASSERT_EQ(SptExtendSignal(x.data(), len, SptPeriodic, nullptr, 0, nullptr, 0, periodic.first,
                                      static_cast<int>(periodic.values.size()), periodic.values.data()),
                      SptSuccess);
            y = OneLevelRoundTrip(*an_, *syn_, periodic, len, decimate, u);
            for (int k = 0; k < len; ++k) ASSERT_NEAR(y[k], x[k], 1e-9) << "periodic, k " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllLabels, ShippedBank, ::testing::ValuesIn(kLabels),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a name,
                             // so bior1.3 becomes bior1_3.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// ---- Reader ----

// Each reader test writes its files into a folder of its own, removed after it.
class ReaderFolder {
public:
    ReaderFolder()
    {
        // mkdtemp overwrites the six X characters in place, hence the mutable string. On failure
        // dir_ stays empty, which the fixture's SetUp reports, since a constructor cannot use
        // ASSERT.
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-wavelet-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~ReaderFolder()
    {
        // The overload with an error code is used because an exception must not leave a
        // destructor. Symbolic links inside the folder are removed themselves, not what they point
        // to.
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

class ReadCoeff : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.Dir().empty()) << "no temporary folder"; }
    // The name may contain a subfolder, which must already exist. Binary mode keeps line ends
    // exactly as given, and the temporary stream is closed at the end of its statement, so the
    // content is on file before the path is used.
    std::string WriteTemp(const std::string& name, const std::string& content)
    {
        const std::string path = (folder_.Dir() / (name + ".txt")).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    ReaderFolder folder_;
};

// Gives an empty string when the file cannot be opened; the caller checks for that.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The smallest complete file: a header, then four sections in fixed order, each with a count and
// that many coefficients. The values are exact in binary, so tests may compare with EXPECT_EQ. The
// low-pass taps sum to 1 and 2 instead of √2, so reading does not depend on normalisation.
const char* const kHaar = "kestrel-wavelet 1\n"
                          "analysis-low 2\n0.5 0.5\n"
                          "analysis-high 2\n-0.5 0.5\n"
                          "synthesis-low 2\n1 1\n"
                          "synthesis-high 2\n1 -1\n";

TEST_F(ReadCoeff, CrlfAndCommentsReadLikeTheShippedFile)
{
    std::string lf = ReadText(ShippedPath("db4"));
    ASSERT_FALSE(lf.empty());
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // Adds a comment and a blank line before the header, and a last line that ends with the file
    // instead of a line break.
    crlf = "# a comment\r\n\r\n" + crlf + "# trailing comment without line end";
    Record a1 = NewRecord(), s1 = NewRecord(), a2 = NewRecord(), s2 = NewRecord();
    ASSERT_EQ(SptReadCoeffWFBD(ShippedPath("db4").c_str(), a1.get(), s1.get()), SptSuccess);
    ASSERT_EQ(SptReadCoeffWFBD(WriteTemp("crlf", crlf).c_str(), a2.get(), s2.get()), SptSuccess);
    ASSERT_EQ(a2->lowLen, 8);
    ASSERT_EQ(s2->highLen, 8);
    for (int k = 0; k < 8; ++k) {
        // Exact equality is right here, since the same digits must give the same doubles whatever
        // the line ends.
        EXPECT_EQ(a1->lowPass[k], a2->lowPass[k]);
        EXPECT_EQ(a1->highPass[k], a2->highPass[k]);
        EXPECT_EQ(s1->lowPass[k], s2->lowPass[k]);
        EXPECT_EQ(s1->highPass[k], s2->highPass[k]);
    }
}

// A backslash is part of a name: a missing "x\haar.txt" is not read as x/haar.txt.
TEST_F(ReadCoeff, AFileNameWithABackslashIsTakenAsGiven)
{
    std::filesystem::create_directory(folder_.Dir() / "x");
    const std::string slashed = WriteTemp("x/haar", kHaar);
    std::string backslashed = slashed;
    // "/haar.txt" has 9 characters, so this index is that of the last slash.
    backslashed[backslashed.size() - std::string("/haar.txt").size()] = '\\';
    Record an = NewRecord(), syn = NewRecord();
    // This read has to come before the next write: x/haar.txt exists and the backslashed name does
    // not yet, so success here would mean the separator had been converted.
    EXPECT_EQ(SptReadCoeffWFBD(backslashed.c_str(), an.get(), syn.get()), SptFileError);
    WriteTemp("x\\haar", kHaar);
    EXPECT_EQ(SptReadCoeffWFBD(backslashed.c_str(), an.get(), syn.get()), SptSuccess);
}

TEST_F(ReadCoeff, FillsEachFilterOfTheFile)
{
    Record an = NewRecord(), syn = NewRecord();
    ASSERT_EQ(SptReadCoeffWFBD(WriteTemp("haar", kHaar).c_str(), an.get(), syn.get()), SptSuccess);
    // The four values checked are all different, so a section stored in the wrong filter is
    // noticed.
    EXPECT_EQ(an->lowPass[0], 0.5);
    EXPECT_EQ(an->highPass[0], -0.5);
    EXPECT_EQ(syn->lowPass[1], 1.0);
    EXPECT_EQ(syn->highPass[1], -1.0);
    // A second read into the used records replaces their coefficients (the
    // sanitiser build checks that the old ones are released).
    ASSERT_EQ(SptReadCoeffWFBD(ShippedPath("coif5").c_str(), an.get(), syn.get()), SptSuccess);
    // The lengths grow from 2 to 30, so the arrays of the first read could not hold the new
    // coefficients.
    EXPECT_EQ(an->lowLen, 30);
    EXPECT_EQ(syn->highLen, 30);
}

// The name also serves as file name and test name, so it is limited to letters, digits and
// underscores.
struct BadFile {
    const char* name;
    std::string content;
    int status;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base.
class ReadCoeffBadFile : public ReadCoeff, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ReadCoeffBadFile, FailsAndLeavesTheRecordsAsTheyWere)
{
    Record an = NewRecord(), syn = NewRecord();
    ASSERT_EQ(SptReadCoeffWFBD(WriteTemp(std::string("good_") + GetParam().name, kHaar).c_str(), an.get(), syn.get()), SptSuccess);
    // The address is kept as well as the values, so an array that was released and filled again
    // with the same numbers would probably show.
    const double* before = an->lowPass;
    EXPECT_EQ(SptReadCoeffWFBD(WriteTemp(GetParam().name, GetParam().content).c_str(), an.get(), syn.get()),
              GetParam().status);
    EXPECT_EQ(an->lowPass, before);
    EXPECT_EQ(an->lowLen, 2);
    EXPECT_EQ(syn->highLen, 2);
    // The last section is checked too: the truncated file fails there, after three good sections,
    // and even those must not have reached the records.
    EXPECT_EQ(syn->highPass[1], -1.0);
}

// Changes the first occurrence only, so "0.5 0.5" means the analysis low-pass line. The text must
// be present, since find otherwise returns npos and replace throws.
std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    s.replace(s.find(from), from.size(), to);
    return s;
}

// Malformed text is a format error, while a readable count outside the accepted range is an
// invalid length. Thus 1025 and −3 give the second, but a count of twenty nines, too large for a
// 64-bit integer, gives the first. The truncated case loses its last four characters, leaving one
// of two coefficients, and 1e999 exceeds the range of a double.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCoeffBadFile,
    ::testing::Values(
        BadFile{"empty", "", SptFormatError},
        BadFile{"no_header", Replace(kHaar, "kestrel-wavelet 1\n", ""), SptFormatError},
        BadFile{"version", Replace(kHaar, "kestrel-wavelet 1", "kestrel-wavelet 2"), SptFormatError},
        BadFile{"section_order", Replace(kHaar, "analysis-high", "synthesis-low"), SptFormatError},
        BadFile{"word", Replace(kHaar, "-0.5", "-0.5x"), SptFormatError},
        BadFile{"count_word", Replace(kHaar, "synthesis-low 2", "synthesis-low two"), SptFormatError},
        BadFile{"truncated", std::string(kHaar).substr(0, std::string(kHaar).size() - 4), SptFormatError},
        BadFile{"extra", std::string(kHaar) + "0.25\n", SptFormatError},
        BadFile{"nan", Replace(kHaar, "1 -1", "1 nan"), SptFormatError},
        BadFile{"inf", Replace(kHaar, "0.5 0.5", "0.5 inf"), SptFormatError},
        BadFile{"overflow", Replace(kHaar, "0.5 0.5", "0.5 1e999"), SptFormatError},
        BadFile{"zero_count", Replace(kHaar, "analysis-low 2\n0.5 0.5", "analysis-low 0"), SptInvalidLength},
        BadFile{"negative_count", Replace(kHaar, "analysis-low 2", "analysis-low -3"), SptInvalidLength},
        BadFile{"huge_count", Replace(kHaar, "analysis-low 2", "analysis-low 1025"), SptInvalidLength},
        BadFile{"giant_count", Replace(kHaar, "analysis-low 2", "analysis-low 99999999999999999999"),
                SptFormatError}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(ReadCoeff, BadArgumentsGiveTheirStatus)
{
    Record an = NewRecord(), syn = NewRecord();
    const std::string good = WriteTemp("args", kHaar);
    EXPECT_EQ(SptReadCoeffWFBD(nullptr, an.get(), syn.get()), SptNullPointer);
    EXPECT_EQ(SptReadCoeffWFBD(good.c_str(), nullptr, syn.get()), SptNullPointer);
    EXPECT_EQ(SptReadCoeffWFBD(good.c_str(), an.get(), nullptr), SptNullPointer);
    // One record cannot take both halves of the bank, as the synthesis filters would replace the
    // analysis ones.
    EXPECT_EQ(SptReadCoeffWFBD(good.c_str(), an.get(), an.get()), SptInvalidParameter);
    EXPECT_EQ(SptReadCoeffWFBD((folder_.Dir() / "no_such_wavelet.txt").c_str(), an.get(), syn.get()),
              SptFileError);
    // Checked after all the failing calls, so none of them may have stored anything in the record.
    EXPECT_EQ(an->lowPass, nullptr);
    EXPECT_EQ(an->lowLen, 0);
}

// A folder, a FIFO and a device are refused by their kind, at once: a read
// from a FIFO without a writer would block, and one from /dev/zero never end.
TEST_F(ReadCoeff, WhatIsNotARegularFileIsRefusedWithoutBlocking)
{
    Record an = NewRecord(), syn = NewRecord();
    const std::filesystem::path fifo = folder_.Dir() / "fifo.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path link = folder_.Dir() / "zero.txt";
    // The link lies in the test folder but leads to a device, so the kind has to be judged by the
    // target and not by the link.
    std::filesystem::create_symlink("/dev/zero", link);
    for (const std::filesystem::path& path : {folder_.Dir(), fifo, link}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(SptReadCoeffWFBD(path.c_str(), an.get(), syn.get()), SptFileError);
        EXPECT_EQ(an->lowPass, nullptr);
    }
}

TEST_F(ReadCoeff, AllocGivesAnEmptyRecordAndFreeAcceptsNull)
{
    Record f = NewRecord();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lowPass, nullptr);
    EXPECT_EQ(f->highPass, nullptr);
    EXPECT_EQ(f->lowLen, 0);
    EXPECT_EQ(f->highLen, 0);
    // Freeing a null pointer counts as success, as with the standard free.
    EXPECT_EQ(SptFreeCoeffWFBD(nullptr), SptSuccess);
}

} // namespace
