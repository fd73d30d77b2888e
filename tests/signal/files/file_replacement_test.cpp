// Replacing files: several as one (each step that can fail leaves the old
// files or the new ones), the temporaries a crash or a signal would leave,
// the causes a failed write names, and which names are one file.
#include "signal/files/file_replacement.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/signal/files/signal_file_dir.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives "", just as an empty one does, so tests that must tell them
// apart ask fs::exists as well.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every file whose name starts as a temporary's, kept aside ones included.
std::vector<std::string> Temporaries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix. The names are returned rather than a count so that a failure can show one.
        if (name.rfind(kTemporaryPrefix, 0) == 0) names.push_back(name);
    }
    return names;
}

// True means that the stream took all the text. stdio buffers it, so a short text can succeed here
// and still fail when it is flushed.
bool Put(std::FILE* out, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// A pair replaced as one, with one step made to fail between the writing of
// the temporaries and their renames.
struct PairCase {
    const char* name;
    bool oldPair;                                        // a.npy and a.json there before
    // Runs once both temporaries are written and before FinishFileReplacements; null leaves the
    // pair alone.
    std::function<void(const fs::path&, FileReplacement*)> sabotage;
    bool replaced;                                       // the new pair is in place
    const char* npyAfter;                                // a.npy's content afterwards ("" none)
    const char* jsonAfter;                               // a.json's, "dir" for a folder
    const char* told;                                    // in the reason when not replaced
};

// A case is named by its name in test listings.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairReplacement : public SignalFileDir, public ::testing::WithParamInterface<PairCase> {};

// Both replacements are begun and written before either is finished, so a failure in the finishing
// step can still be undone for the pair. Whatever the case breaks, both files must match one of
// the two states the table gives, and no temporary may be left.
TEST_P(PairReplacement, LeavesTheOldPairOrTheNewOne) {
    const PairCase& c = GetParam();
    if (c.oldPair) {
        Write("a.npy", "old array");
        Write("a.json", "old sidecar");
    }
    // The order counts: a.npy is replaced first and a.json second, and the cases named First and
    // Second rely on it.
    FileReplacement pair[2];
    std::string reason;
    ASSERT_TRUE(BeginFileReplacement(Path("a.npy"), &pair[0], &reason)) << reason;
    ASSERT_TRUE(BeginFileReplacement(Path("a.json"), &pair[1], &reason)) << reason;
    ASSERT_TRUE(WriteFileReplacementStream(&pair[0], [](std::FILE* f) { return Put(f, "new array"); },
                                           &reason));
    ASSERT_TRUE(WriteFileReplacementStream(&pair[1], [](std::FILE* f) { return Put(f, "new sidecar"); },
                                           &reason));
    if (c.sabotage) c.sabotage(Dir(), pair);
    // Starts false so that the check below shows that FinishFileReplacements set it. It must be
    // true in the failing cases too, as the old files are kept or put back there.
    bool kept = false;
    EXPECT_EQ(FinishFileReplacements(pair, 2, &reason, &kept), c.replaced) << reason;
    EXPECT_TRUE(kept);
    if (!c.replaced) {
        EXPECT_NE(reason.find(c.told), std::string::npos) << reason;
    }
    EXPECT_EQ(fs::exists(Dir() / "a.npy") ? Slurp(Dir() / "a.npy") : "", c.npyAfter);
    if (std::string(c.jsonAfter) == "dir") {
        EXPECT_TRUE(fs::is_directory(Dir() / "a.json"));
    } else {
        EXPECT_EQ(fs::exists(Dir() / "a.json") ? Slurp(Dir() / "a.json") : "", c.jsonAfter);
    }
    // The message after << is evaluated only when the check fails, so [0] never indexes an empty
    // list.
    EXPECT_TRUE(Temporaries(Dir()).empty()) << Temporaries(Dir())[0];
}

// The second target turned into a folder: its rename fails after the first
// file has been replaced.
void SecondBecomesAFolder(const fs::path& dir, FileReplacement*) {
    // Removing a file that isn't there is no error, so this also serves the case without an old
    // pair.
    fs::remove(dir / "a.json");
    fs::create_directory(dir / "a.json");
    // A file can't be renamed over a folder. The file inside also keeps the folder from being
    // cleared by a plain remove.
    std::ofstream(dir / "a.json" / "inside") << "x";
}

// The cases go through the finishing steps in order: the flush of each file, the check of the
// target, the second rename. When that rename fails, a.npy has already been replaced: with an old
// pair its old content must come back, without one it must disappear again. The names become parts
// of test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, PairReplacement,
    ::testing::Values(
        PairCase{"Replaced", true, nullptr, true, "new array", "new sidecar", ""},
        PairCase{"Made", false, nullptr, true, "new array", "new sidecar", ""},
        PairCase{"FirstFlushFails", true,
                 [](const fs::path&, FileReplacement* r) {
                     // With its descriptor gone the temporary can't be flushed. The -1 keeps the
                     // replacement from using or closing a number that another open file may have
                     // been given since.
                     close(r[0].fd);
                     r[0].fd = -1;
                 },
                 false, "old array", "old sidecar", "a.npy could not be flushed to disk"},
        PairCase{"SecondFlushFails", true,
                 [](const fs::path&, FileReplacement* r) {
                     close(r[1].fd);
                     r[1].fd = -1;
                 },
                 false, "old array", "old sidecar", "a.json could not be flushed to disk"},
        PairCase{"FirstIsNoLongerAFile", true,
                 // a.npy is then a folder, which reads as ""
                 [](const fs::path& dir, FileReplacement*) {
                     // The target changes its kind after the replacement was begun, so the check
                     // has to happen again at the end. a.json must keep its old content although
                     // nothing is wrong with it.
                     fs::remove(dir / "a.npy");
                     fs::create_directory(dir / "a.npy");
                 },
                 false, "", "old sidecar", "a.npy is no longer a regular file"},
        PairCase{"SecondRenameFailsTheFirstIsPutBack", true, SecondBecomesAFolder, false,
                 "old array", "dir", "a.json could not take the place of the old file"},
        PairCase{"SecondRenameFailsTheFirstIsRemovedAgain", false, SecondBecomesAFolder, false,
                 "", "dir", "a.json could not take the place of the old file"}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return info.param.name; });

class FileReplacementTest : public SignalFileDir {};

// The write of 100000 bytes runs into a limit of 4096. The reason must name that cause, and the
// old file must be untouched.
TEST_F(FileReplacementTest, AWriteCutShortNamesItsCause) {
    Write("old.txt", "old\n");
    FileReplacement r;
    std::string reason;
    ASSERT_TRUE(BeginFileReplacement(Path("old.txt"), &r, &reason)) << reason;
    FileSizeLimit limit;
    ASSERT_TRUE(limit.Set(4096));
    const std::string big(100000, 'x');
    EXPECT_FALSE(WriteFileReplacementStream(&r, [&big](std::FILE* f) { return Put(f, big); }, &reason));
    // A failed write leaves the replacement open, and the caller has to abandon it. The checks
    // that follow then look for leftovers.
    AbandonFileReplacement(&r);
    EXPECT_EQ(reason, "could not be written: the file is larger than this program may write");
    EXPECT_EQ(Slurp(Dir() / "old.txt"), "old\n");
    EXPECT_TRUE(Temporaries(Dir()).empty());
}

// On a full disk (a small tmpfs) the write says so, and the old file stays.
TEST_F(FileReplacementTest, AFullDiskSaysTheDiskIsFull) {
    bool mounted = false;
    const std::string folder = Dir().string();
    // The callback returns the first thing that went wrong as text, or "" when all is well, and
    // the test compares that text afterwards. The 200000 bytes written can't fit on a disk of
    // 65536.
    const std::string report = OnSmallDisk(folder, 64 * 1024, [&folder]() -> std::string {
        // The old file is made inside the callback, so that it lies on the small disk next to its
        // temporary.
        std::ofstream(folder + "/old.txt") << "old\n";
        FileReplacement r;
        std::string reason;
        if (!BeginFileReplacement(folder + "/old.txt", &r, &reason)) return "begin: " + reason;
        const std::string big(200000, 'x');
        const bool written =
            WriteFileReplacementStream(&r, [&big](std::FILE* f) { return Put(f, big); }, &reason);
        AbandonFileReplacement(&r);
        if (written) return "the write did not fail";
        if (reason != "could not be written: the disk is full") return "told: " + reason;
        if (Slurp(folder + "/old.txt") != "old\n") return "the old file changed";
        if (!Temporaries(folder).empty()) return "a temporary is left";
        return "";
    }, &mounted);
    // Without a mount the report says nothing about a full disk, so the skip has to come before it
    // is compared.
    if (!mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(report, "");
}

TEST(FileReplacementCause, NamesTheCauseAUserCanActOn) {
    // Errors a user would remedy in the same way share one wording. EIO has none of its own and
    // shows the fallback, the system's text for the error.
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "the disk is full"},
        {EDQUOT, "the disk is full"},
        {EROFS, "the disk is read-only"},
        {EACCES, "there is no permission to write there"},
        {EPERM, "there is no permission to write there"},
        {ENOENT, "the folder does not exist"},
        {EFBIG, "the file is larger than this program may write"},
        {EIO, "Input/output error"},
    };
    for (const auto& [error, cause] : cases) EXPECT_EQ(WriteFailureCause(error), cause) << error;
}

// Temporaries left by a crash: those of the target written are removed once
// an hour old, any other once a day old.
TEST_F(FileReplacementTest, StaleTemporariesOfTheTargetGoAfterAnHour) {
    // A temporary's name is the prefix, the target's name, a dash and six characters, with .old
    // added for a file kept aside.
    const std::string own = std::string(kTemporaryPrefix) + "out.npy-";
    struct Left {
        std::string name;
        int ageMinutes;
        bool removed;
    };
    // Of the target's own files those of 61 and 120 minutes go, while the one of 30 could belong
    // to a write still under way. Those of other.npy wait for a day: 120 minutes stay, 25 hours
    // go. The last name also starts with "out.npy-" but belongs to the target out.npy-x.npy, so
    // matching the start alone would wrongly remove it.
    const Left left[] = {
        {own + "A1b2C3", 61, true},
        {own + "D4e5F6.old", 120, true},
        {own + "G7h8I9", 30, false},
        {std::string(kTemporaryPrefix) + "other.npy-J1k2L3", 120, false},
        {std::string(kTemporaryPrefix) + "other.npy-M4n5O6", 25 * 60, true},
        {own + "x.npy-P7q8R9", 120, false},  // another target whose name starts alike
    };
    for (const Left& l : left) {
        Write(l.name, "left behind");
        struct utimbuf then {};
        // Backdates the file by its age in seconds, 61 minutes being 3660, so the test needs no
        // waiting.
        then.actime = then.modtime = time(nullptr) - l.ageMinutes * 60;
        ASSERT_EQ(utime(Path(l.name).c_str(), &then), 0);
    }
    FileReplacement r;
    std::string reason;
    // Beginning a replacement is what clears the old temporaries. Nothing needs to be written, so
    // it is abandoned at once.
    ASSERT_TRUE(BeginFileReplacement(Path("out.npy"), &r, &reason)) << reason;
    AbandonFileReplacement(&r);
    for (const Left& l : left) EXPECT_EQ(!fs::exists(Path(l.name)), l.removed) << l.name;
}

// A signal in the middle of writes removes their temporaries, and the
// process still ends by that signal.
class InterruptedReplacement : public SignalFileDir, public ::testing::WithParamInterface<int> {};

// The child begins two writes and sends itself the signal. The parent then checks how the child
// ended and what is left in the folder.
TEST_P(InterruptedReplacement, RemovesTheTemporariesOfWritesUnderWay) {
    const int signalNumber = GetParam();
    Write("a.npy", "old array");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Called in the child only, so the test program's own handling of signals stays as it was.
        RemoveTemporariesOnInterrupt();
        FileReplacement pair[2];
        std::string reason;
        if (!BeginFileReplacement(Path("a.npy"), &pair[0], &reason) ||
            !BeginFileReplacement(Path("a.json"), &pair[1], &reason)) {
            _exit(3);
        }
        const std::string half(100000, 'x');
        // Written straight to the descriptor, past any stdio buffer, so the first temporary holds
        // data when the signal comes while the second is still empty.
        if (write(pair[0].fd, half.data(), half.size()) < 0) _exit(4);
        raise(signalNumber);
        // Reached only if the process outlives the signal, which the parent sees as an exit status
        // instead of a signal. _exit also skips the fixture's clean-up, which would hide
        // temporaries left behind.
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // The child must die by the signal itself and not exit with a code, so that whoever started
    // the program can tell it was interrupted.
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(Temporaries(Dir()).empty()) << Temporaries(Dir())[0];
    EXPECT_EQ(Slurp(Dir() / "a.npy"), "old array");
    EXPECT_FALSE(fs::exists(Dir() / "a.json"));
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedReplacement, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

// Two names are the same file when they lead to the same one on disk, whatever their spelling.
TEST_F(FileReplacementTest, SameFileFollowsSymbolicAndHardLinks) {
    Write("signal.csv", "1\n2\n");
    Write("other.csv", "1\n2\n");
    fs::create_symlink("signal.csv", Dir() / "link.csv");
    fs::create_hard_link(Dir() / "signal.csv", Dir() / "hard.csv");
    // The system looks up "sub" before it follows "..", so "sub/../signal.csv" leads to the file
    // only if this folder exists.
    fs::create_directory(Dir() / "sub");
    struct Case {
        std::string a, b;
        bool same;
    };
    // other.csv has the same content as signal.csv and still counts as another file. A missing
    // file equals nothing, not even itself under the same name.
    const Case cases[] = {
        {Path("signal.csv"), Path("signal.csv"), true},
        {Path("signal.csv"), Path("sub/../signal.csv"), true},
        {Path("link.csv"), Path("signal.csv"), true},
        {Path("signal.csv"), Path("hard.csv"), true},
        {Path("signal.csv"), Path("other.csv"), false},
        {Path("signal.csv"), Path("missing.csv"), false},
        {Path("missing.csv"), Path("missing.csv"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
