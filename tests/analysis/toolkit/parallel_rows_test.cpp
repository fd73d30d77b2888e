// The pool's idle workers sleep rather than spin, unless the user chose how
// they wait; and a worker keeps off the core of the kernel's caller. The
// policy is set as the program starts, so each of its cases runs this test
// program again as a child with the environment of the case, and the child
// reports what it found.
#include "analysis/toolkit/parallel_rows.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kChildMark = "KESTREL_WAIT_POLICY_CHILD";

// In the child: exits 10 when the workers wait passively, 11 when not.
TEST(IdleWorkers, ReportToTheParent) {
    if (std::getenv(kChildMark) == nullptr) GTEST_SKIP() << "run by WaitPassivelyUnlessTheUserChose";
    std::_Exit(spt_detail::WorkersWaitPassively() ? 10 : 11);
}

// This program's environment without the variables of the wait policy, plus
// the case's own and the child's mark.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("OMP_WAIT_POLICY=", 0) == 0 || entry.rfind("GOMP_SPINCOUNT=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.insert(env.end(), added.begin(), added.end());
    env.push_back(std::string(kChildMark) + "=1");
    return env;
}

int RunChild(const std::vector<std::string>& added) {
    std::vector<std::string> env = ChildEnvironment(added);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=IdleWorkers.ReportToTheParent";
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(IdleWorkers, WaitPassivelyUnlessTheUserChose) {
    struct Case {
        std::vector<std::string> env;
        int exit;  // 10 passive, 11 not
    };
    const Case cases[] = {
        {{}, 10},                              // nothing chosen: the toolkit's choice
        {{"OMP_WAIT_POLICY=active"}, 11},      // the user's policy stays
        {{"OMP_WAIT_POLICY=PASSIVE"}, 10},
        {{"GOMP_SPINCOUNT=300000"}, 11},       // a spin count is a choice too
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunChild(c.env), c.exit) << (c.env.empty() ? std::string("none") : c.env[0]);
}

cpu_set_t Cores(std::initializer_list<int> cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    return set;
}

TEST(WorkersOffTheCallersCore, TakeEveryOtherCoreOfTheProcess) {
    struct Case {
        const char* what;
        cpu_set_t all;
        int core;
        cpu_set_t expected;
        int keptOff;
    };
    const Case cases[] = {
        {"two cores, the caller on the first", Cores({0, 1}), 0, Cores({1}), 0},
        {"two cores, the caller on the second", Cores({0, 1}), 1, Cores({0}), 1},
        {"four cores", Cores({0, 1, 2, 3}), 2, Cores({0, 1, 3}), 2},
        {"the only core stays", Cores({3}), 3, Cores({3}), -1},
        {"a core outside the process's set", Cores({1, 3}), 0, Cores({1, 3}), -1},
        {"the caller's core unknown", Cores({0, 1}), -1, Cores({0, 1}), -1},
        {"past the last core a set holds", Cores({0, 1}), CPU_SETSIZE, Cores({0, 1}), -1},
    };
    for (const Case& c : cases) {
        cpu_set_t out = Cores({5});
        EXPECT_EQ(spt_detail::CoresOffCore(c.all, c.core, &out), c.keptOff) << c.what;
        EXPECT_TRUE(CPU_EQUAL(&out, &c.expected)) << c.what;
    }
}

TEST(WorkersForAnEvenShare, AreThoseThatHaveACoreOfTheirOwn) {
    struct Case {
        const char* what;
        int most, cores, running, workers;
    };
    const Case cases[] = {
        {"a quiet machine", 2, 2, 1, 2},
        {"another program on the other core", 2, 2, 2, 1},
        {"more tasks than cores: every one shares", 2, 2, 5, 2},
        {"as many other tasks as cores", 2, 2, 3, 2},
        {"eight cores, three taken", 8, 8, 4, 5},
        {"eight cores, seven taken", 8, 8, 8, 1},
        {"fewer asked for than idle cores", 2, 8, 1, 2},
        {"one worker asked for", 1, 8, 1, 1},
        {"the running tasks unknown", 4, 4, 0, 4},
        {"the cores unknown", 4, 0, 2, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spt_detail::MostWorkersWithACore(c.most, c.cores, c.running), c.workers) << c.what;
}

TEST(WorkersForAnEvenShare, AreExactlyThoseSetUnlessTheSettingIsAMost) {
    spt_detail::SetWorkerCount(3);
    EXPECT_EQ(spt_detail::EvenShareWorkers(), 3);
    spt_detail::SetWorkerCount(3, false);
    const int workers = spt_detail::EvenShareWorkers();
    EXPECT_GE(workers, 1);
    EXPECT_LE(workers, 3);
    spt_detail::SetWorkerCount(0);
}

}  // namespace
