// The program's exit status when it cannot set itself up: -1 (255), at once,
// with no window.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the kestrel binary in folder with the given environment; its exit
// status. What it writes on stderr lands in folder/stderr.txt.
int RunKestrel(const fs::path& folder, const std::vector<std::string>& environment) {
    // Both paths are built before the fork, so the child has only to change folder, redirect and
    // exec.
    const std::string program = std::string(KESTREL_BUILD_DIR) + "/kestrel";
    const std::string errors = (folder / "stderr.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's own failures leave with 100, 101 or 102, none of them the 255 the tests
        // expect, so a broken setup cannot pass for the program's refusal. _exit skips the exit
        // handlers and stdio buffers copied from the test process.
        if (chdir(folder.c_str()) != 0) _exit(100);
        if (std::freopen(errors.c_str(), "w", stderr) == nullptr) _exit(102);
        // These pointers borrow the strings in environment, which outlive the execve call; the
        // list must end with a null pointer.
        std::vector<char*> envp;
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execve(program.c_str(), argv, envp.data());
        // Reached only when execve fails, since on success it does not return.
        _exit(101);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // An exit status keeps only its low 8 bits, so -1 arrives as 255. Death by a signal is mapped
    // below zero, for example signal 11 to -1011, so a crash never equals an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
}

// A variable that is unset here reaches the child as set but empty ("NAME="), not as absent.
std::string Inherited(const char* name) {
    const char* value = std::getenv(name);
    return std::string(name) + "=" + (value ? value : "");
}

class MainTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kestrel-main-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
        // call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // A kestrel.uir that is a symbolic link is removed as a link; the file it points to stays.
    void TearDown() override { fs::remove_all(dir_); }
    // Reads the file afresh at each call; meaningful once RunKestrel has returned, as it waits for
    // the child to end.
    std::string Stderr() const {
        std::ifstream in(dir_ / "stderr.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir_;
};

TEST_F(MainTest, MissingPanelFileEndsWithMinusOne) {
    EXPECT_EQ(RunKestrel(dir_, {"QT_QPA_PLATFORM=offscreen", Inherited("PATH"),
                                Inherited("ASAN_OPTIONS"), Inherited("LSAN_OPTIONS")}),
              255);
    EXPECT_NE(Stderr().find("kestrel: cannot start: the panel file 'kestrel.uir' cannot be opened"),
              std::string::npos)
        << Stderr();
    // Where it looked, and how Kestrel is meant to be started.
    EXPECT_NE(Stderr().find("(looked in " + fs::canonical(dir_).string() + ")"), std::string::npos)
        << Stderr();
    EXPECT_NE(Stderr().find("scripts/run"), std::string::npos) << Stderr();
    EXPECT_NE(Stderr().find("launcher 'kestrel'"), std::string::npos) << Stderr();
}

TEST_F(MainTest, PanelFileThatIsNoPanelEndsWithMinusOne) {
    std::FILE* f = std::fopen((dir_ / "kestrel.uir").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("255 65280 16711680\n", f);
    // Closing flushes the text to disk before the child is started to read it.
    std::fclose(f);
    EXPECT_EQ(RunKestrel(dir_, {"QT_QPA_PLATFORM=offscreen", Inherited("PATH"),
                                Inherited("ASAN_OPTIONS"), Inherited("LSAN_OPTIONS")}),
              255);
}

TEST_F(MainTest, NoDisplayEndsWithMinusOne) {
    // With the real panel file in place, a missing panel cannot be what ends the program.
    fs::create_symlink(fs::path(KESTREL_DATA_DIR) / "kestrel.uir", dir_ / "kestrel.uir");
    // Neither a display nor a platform plugin that needs none.
    EXPECT_EQ(RunKestrel(dir_, {Inherited("PATH"), Inherited("ASAN_OPTIONS"),
                                Inherited("LSAN_OPTIONS")}),
              255);
    EXPECT_NE(Stderr().find("kestrel: cannot start: DISPLAY is not set"), std::string::npos)
        << Stderr();
}

TEST_F(MainTest, DisplayWithoutServerSaysSo) {
    fs::create_symlink(fs::path(KESTREL_DATA_DIR) / "kestrel.uir", dir_ / "kestrel.uir");
    // DISPLAY is set here, so the refusal has to come from the connection and not from the
    // variable's absence.
    EXPECT_EQ(RunKestrel(dir_, {"DISPLAY=:9973", Inherited("PATH"), Inherited("ASAN_OPTIONS"),
                                Inherited("LSAN_OPTIONS")}),
              255);
    EXPECT_NE(Stderr().find("no X server answers on DISPLAY ':9973'"), std::string::npos)
        << Stderr();
}

// A panel file whose layout was turned into a label: refused with the reason,
// never a crash.
TEST_F(MainTest, DamagedPanelFileEndsWithMinusOneAndSaysWhy) {
    std::ifstream in(fs::path(KESTREL_DATA_DIR) / "kestrel.uir");
    std::stringstream text;
    text << in.rdbuf();
    std::string panel = text.str();
    const std::string layout = R"(<layout class="QFormLayout" name="signalForm">)";
    // Without a match, the replace below would be given npos and throw.
    ASSERT_NE(panel.find(layout), std::string::npos);
    // Only the class attribute changes, so the opening tag still pairs with its closing tag and
    // the file stays well-formed XML.
    panel.replace(panel.find(layout), layout.size(), R"(<layout class="QLabel" name="signalForm">)");
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before the run.
    std::ofstream(dir_ / "kestrel.uir") << panel;
    EXPECT_EQ(RunKestrel(dir_, {"QT_QPA_PLATFORM=offscreen", Inherited("PATH"),
                                Inherited("ASAN_OPTIONS"), Inherited("LSAN_OPTIONS")}),
              255);
    // Status 255 is shared by the other refusals; this text tells a damaged file from one that
    // cannot be opened.
    EXPECT_NE(Stderr().find("kestrel: cannot start: the panel file 'kestrel.uir' is damaged"),
              std::string::npos)
        << Stderr();
}

}  // namespace
