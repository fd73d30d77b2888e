// A full disk for tests: a small tmpfs, mounted in a child process of its own
// mount namespace (so that nothing outlives the child), where the test's
// steps run. Needs the right to mount; a test skips where it has none.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// Runs steps in a child with a tmpfs of bytes mounted on folder; steps
// returns "" when all went as expected, else what did not. *mounted is false
// (and the result "") when no tmpfs could be mounted.
inline std::string OnSmallDisk(const std::string& folder, std::size_t bytes,
                               const std::function<std::string()>& steps, bool* mounted) {
    *mounted = false;
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::string options = "size=" + std::to_string(bytes);
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            _exit(77);
        }
        const std::string report = steps();
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return "no child process";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "";
    *mounted = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + report;
    return report;
}
