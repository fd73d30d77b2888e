// Replacing a file through a temporary beside it.
#include "signal/files/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a path names once its links are followed (also when the last link
// names a file that does not exist yet); the path itself when it is no link.
bool FollowLinks(std::string path, std::string* target, std::string* reason) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            *reason = std::string("is a link that can not be followed: ") + std::strerror(errno);
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    *reason = "is a link in a loop of links";
    return false;
}

// Removes the temporaries a crash left in folder more than a day ago.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t dayAgo = std::time(nullptr) - 24 * 60 * 60;
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kTemporaryPrefix, prefix) != 0) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime < dayAgo) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

std::string Why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The process's file-creation mask, read without changing it: umask() can
// only be read by setting it, which would race with other threads creating
// files meanwhile (kestrel-tf writes from several at once).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            std::string octal;
            status >> octal;
            return static_cast<mode_t>(std::stoul(octal, nullptr, 8));
        }
        std::getline(status, key);
    }
    return 022;
}

}  // namespace

bool BeginFileReplacement(const std::string& path, FileReplacement* replacement,
                          std::string* reason) {
    *replacement = FileReplacement{};
    std::string target;
    if (!FollowLinks(path, &target, reason)) return false;

    mode_t mode = 0;
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *reason = "is a folder";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *reason = "is not a regular file";
            return false;
        }
        // access() grants root everything; the mode bits say what the owner meant.
        if ((st.st_mode & 0222) == 0) {
            *reason = "is read-only";
            return false;
        }
        if (access(target.c_str(), W_OK) != 0) {
            *reason = Why("may not be written");
            return false;
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        *reason = Why("can not be reached");
        return false;
    } else {
        mode = 0666 & ~CurrentUmask();
    }

    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(folder);
    std::string temporary = folder + "/" + kTemporaryPrefix + "XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *reason = Why("can not be written in its folder");
        return false;
    }
    fchmod(fd, mode);
    replacement->fd = fd;
    replacement->temporary = temporary;
    replacement->target = target;
    return true;
}

bool FinishFileReplacement(FileReplacement* replacement, std::string* reason) {
    bool ok = true;
    if (fsync(replacement->fd) != 0) {
        *reason = Why("could not be flushed to disk");
        ok = false;
    }
    if (close(replacement->fd) != 0 && ok) {
        *reason = Why("could not be written");
        ok = false;
    }
    replacement->fd = -1;
    if (ok && std::rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
        *reason = Why("could not take the place of the old file");
        ok = false;
    }
    if (!ok) {
        unlink(replacement->temporary.c_str());
        return false;
    }
    // The rename itself is on disk only once the folder is.
    const int folder = open(FolderOf(replacement->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void AbandonFileReplacement(FileReplacement* replacement) {
    if (replacement->fd >= 0) close(replacement->fd);
    replacement->fd = -1;
    if (!replacement->temporary.empty()) unlink(replacement->temporary.c_str());
}
