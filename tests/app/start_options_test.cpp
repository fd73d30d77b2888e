// `kestrel [options] [FILE]`: help, and options that are refused with a usage
// message and exit status 2 before any window is opened.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs the program with args and no display at all, so that it can only
// answer from its options.
Outcome RunKestrelWith(const std::vector<std::string>& args) {
    const std::string program = std::string(KESTREL_BUILD_DIR) + "/kestrel";
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        char* envp[] = {const_cast<char*>("QT_QPA_PLATFORM=minimal-that-does-not-exist"), nullptr};
        execve(program.c_str(), argv.data(), envp);
        _exit(101);
    }
    close(pipeFd[1]);
    Outcome out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFd[0], buffer, sizeof buffer)) > 0;) out.output.append(buffer, n);
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    return out;
}

TEST(StartOptionsTest, HelpNamesTheFileAndEveryOption) {
    const Outcome out = RunKestrelWith({"--help"});
    EXPECT_EQ(out.status, 0) << out.output;
    for (const char* part : {"FILE", "--rate", "--samples", "--channel"}) {
        EXPECT_NE(out.output.find(part), std::string::npos) << out.output;
    }
}

TEST(StartOptionsTest, BadOptionsAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--rate", "0", "x.wav"},
        {"--rate", "fast"},
        {"--rate", "nan", "x.txt"},
        {"--rate", "inf"},
        {"--samples", "1", "x.txt"},
        {"--samples", "99999999"},
        {"--channel", "-1"},
        {"one.txt", "two.txt"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const Outcome out = RunKestrelWith(args);
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_FALSE(out.output.empty());
    }
}

// What the panel's Sample rate, Samples and Channel would not take is
// refused by name, never clamped: the same ranges as the controls. What was
// typed is shown with its control bytes as \xNN.
TEST(StartOptionsTest, ValuesOutsideThePanelsRangesAreRefusedWithTheRange) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--rate", "1e-300", "x.txt"}, "--rate: '1e-300' is outside [0.001 - 1e+09]"},
        {{"--rate", "5e9", "x.txt"}, "--rate: '5e9' is outside [0.001 - 1e+09]"},
        {{"--rate", "-inf", "x.txt"}, "--rate: '-inf' is not a finite number"},
        {{"--rate", "nan", "x.txt"}, "--rate: 'nan' is not a finite number"},
        {{"--rate", "fast\x01", "x.txt"}, "--rate: 'fast\\x01' is not a number"},
        {{"--samples", "4194305", "x.txt"}, "--samples: '4194305' is outside [2 - 4194304]"},
        {{"--channel", "64", "x.txt"}, "--channel: '64' is outside [0 - 63]"},
        {{"--bo\x1b[2Jgus", "x.txt"}, "--bo\\x1B[2Jgus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome out = RunKestrelWith(c.args);
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_NE(out.output.find(c.says), std::string::npos) << out.output;
    }
}

}  // namespace
