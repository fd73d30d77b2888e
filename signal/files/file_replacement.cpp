// Replacing a file through a temporary beside it.
#include "signal/files/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

// The start of the temporaries of one target: the prefix and the target's
// name, cut so that the whole name stays within a file name's limit.
std::string TemporaryStem(const std::string& target) {
    return std::string(kTemporaryPrefix) + NameOf(target).substr(0, 200) + "-";
}

// What a replacement puts after its stem: mkstemp's six characters, and for a
// file kept aside while it is replaced, kAsideSuffix.
const char kAsideSuffix[] = ".old";

bool IsTemporaryOf(const char* name, const std::string& stem) {
    if (std::strncmp(name, stem.c_str(), stem.size()) != 0) return false;
    const char* tail = name + stem.size();
    const std::size_t length = std::strlen(tail);
    return length == 6 || (length == 6 + std::strlen(kAsideSuffix) &&
                           std::strcmp(tail + 6, kAsideSuffix) == 0);
}

// Removes the temporaries a crash or a kill left in folder: those of the
// same target once they are an hour old (no write of one result takes that
// long), any other once it is a day old.
void RemoveStaleTemporaries(const std::string& folder, const std::string& stem) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::time_t now = std::time(nullptr);
    const std::size_t prefix = std::strlen(kTemporaryPrefix);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kTemporaryPrefix, prefix) != 0) continue;
        const std::time_t limit = IsTemporaryOf(entry->d_name, stem) ? now - 60 * 60
                                                                       : now - 24 * 60 * 60;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_mtime < limit) {
            unlinkat(dirfd(dir), entry->d_name, 0);
        }
    }
    closedir(dir);
}

std::string Why(const char* what) { return std::string(what) + ": " + WriteFailureCause(errno); }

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

// The temporaries a signal removes: a fixed table, so that the handler only
// reads flags and calls unlink (both safe in a signal handler). A slot is
// free (0), being filled or emptied (1), or holds a name (2).
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
constexpr int kTemporarySlots = 64;
TemporarySlot temporarySlots[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free);

// The slot that now holds path (made absolute: a program may change its
// working folder meanwhile), or -1 when the table is full or the name too
// long; such a temporary is only left to the stale-temporary clean-up.
int HoldTemporaryName(const std::string& path) {
    std::string absolute = path;
    if (path.front() != '/') {
        char here[PATH_MAX];
        if (getcwd(here, sizeof here) == nullptr) return -1;
        absolute = std::string(here) + "/" + path;
    }
    if (absolute.size() >= PATH_MAX) return -1;
    for (int k = 0; k < kTemporarySlots; ++k) {
        int expected = 0;
        if (temporarySlots[k].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(temporarySlots[k].path, absolute.c_str(), absolute.size() + 1);
            temporarySlots[k].state.store(2);
            return k;
        }
    }
    return -1;
}

void ReleaseTemporaryName(int* slot) {
    if (*slot < 0) return;
    temporarySlots[*slot].state.store(1);
    temporarySlots[*slot].state.store(0);
    *slot = -1;
}

void RemoveTemporariesAndStop(int signalNumber) {
    for (TemporarySlot& slot : temporarySlots) {
        if (slot.state.load() == 2) unlink(slot.path);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Closes (after flushing it to disk) and forgets the temporary's descriptor;
// false, with *reason, when a byte may not have reached the disk.
bool FlushTemporary(FileReplacement* r, std::string* reason) {
    bool ok = true;
    if (fsync(r->fd) != 0) {
        *reason = NameOf(r->target) + " " + Why("could not be flushed to disk");
        ok = false;
    }
    if (close(r->fd) != 0 && ok) {
        *reason = NameOf(r->target) + " " + Why("could not be written");
        ok = false;
    }
    r->fd = -1;
    return ok;
}

void FlushFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Holds an exclusive lock on each folder (in one order, so that two holders
// never wait on each other); a folder that cannot be locked (some network
// disks) is written without.
class FolderLocks {
public:
    explicit FolderLocks(const std::set<std::string>& folders) {
        for (const std::string& folder : folders) {
            const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) continue;
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            fds_.push_back(fd);
        }
    }
    ~FolderLocks() {
        for (int fd : fds_) close(fd);  // closing releases the lock
    }
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    std::vector<int> fds_;
};

// Keeps the target of r aside under *aside, so that it can be put back: a
// hard link, or where the disk has none the file itself moved aside (the
// target then names nothing until the new file takes its place).
bool KeepAside(const FileReplacement& r, std::string* aside, std::string* reason) {
    *aside = r.temporary + kAsideSuffix;
    if (link(r.target.c_str(), aside->c_str()) == 0) return true;
    const int linkError = errno;
    if ((linkError == EPERM || linkError == ENOTSUP || linkError == EMLINK ||
         linkError == ENOSYS) &&
        std::rename(r.target.c_str(), aside->c_str()) == 0) {
        return true;
    }
    errno = linkError;
    *reason = "the earlier " + NameOf(r.target) + " " + Why("could not be kept aside");
    aside->clear();
    return false;
}

}  // namespace

std::string WriteFailureCause(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return "the disk is full";
        case EROFS: return "the disk is read-only";
        case EACCES:
        case EPERM: return "there is no permission to write there";
        case ENOENT:
        case ENOTDIR: return "the folder does not exist";
        case EFBIG: return "the file is larger than this program may write";
        default: return std::strerror(error);
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool BeginFileReplacement(const std::string& path, FileReplacement* replacement,
                          std::string* reason) {
    *replacement = FileReplacement{};
    std::string target;
    if (!FollowLinks(path, &target, reason)) return false;

    mode_t mode = 0;
    bool existed = false;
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
        existed = true;
    } else if (errno != ENOENT) {
        *reason = Why("can not be reached");
        return false;
    } else {
        mode = 0666 & ~CurrentUmask();
    }

    const std::string folder = FolderOf(target);
    const std::string stem = TemporaryStem(target);
    RemoveStaleTemporaries(folder, stem);
    std::string temporary = folder + "/" + stem + "XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *reason = Why("can not be written in its folder");
        return false;
    }
    replacement->slot = HoldTemporaryName(temporary);
    fchmod(fd, mode);
    replacement->fd = fd;
    replacement->temporary = temporary;
    replacement->target = target;
    replacement->existed = existed;
    return true;
}

bool WriteFileReplacementStream(FileReplacement* replacement,
                                const std::function<bool(std::FILE*)>& write, std::string* reason) {
    const int fd = dup(replacement->fd);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
        *reason = Why("could not be written");
        if (fd >= 0) close(fd);
        return false;
    }
    errno = 0;
    bool ok = write(stream);
    if (std::fflush(stream) != 0 || std::ferror(stream)) ok = false;
    int error = errno;
    if (std::fclose(stream) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) *reason = "could not be written: " + WriteFailureCause(error != 0 ? error : EIO);
    return ok;
}

bool StartFlushingToDisk(std::FILE* stream) {
    if (std::fflush(stream) != 0) return false;
    // The whole file each time: parts already on their way are passed over.
    sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool FinishFileReplacement(FileReplacement* replacement, std::string* reason) {
    bool kept = true;
    if (FinishFileReplacements(replacement, 1, reason, &kept)) return true;
    // The single file's name starts the reason; its caller names it already.
    const std::string name = NameOf(replacement->target) + " ";
    if (reason->compare(0, name.size(), name) == 0) reason->erase(0, name.size());
    return false;
}

bool FinishFileReplacements(FileReplacement* replacements, int count, std::string* reason,
                            bool* kept) {
    *kept = true;
    bool ok = true;
    for (int k = 0; k < count; ++k) {
        std::string why;
        if (!FlushTemporary(&replacements[k], &why) && ok) {
            *reason = why;
            ok = false;
        }
    }
    std::set<std::string> folders;
    for (int k = 0; k < count; ++k) folders.insert(FolderOf(replacements[k].target));
    if (ok) {
        const FolderLocks locks(folders);
        // Every target but the last is kept aside until the last is replaced.
        std::vector<std::string> aside(count);
        for (int k = 0; k + 1 < count && ok; ++k) {
            struct stat st {};
            if (stat(replacements[k].target.c_str(), &st) != 0) continue;
            if (S_ISREG(st.st_mode)) {
                ok = KeepAside(replacements[k], &aside[k], reason);
            } else {
                *reason = NameOf(replacements[k].target) + " is no longer a regular file";
                ok = false;
            }
        }
        int renamed = 0;
        for (; ok && renamed < count; ++renamed) {
            const FileReplacement& r = replacements[renamed];
            if (std::rename(r.temporary.c_str(), r.target.c_str()) != 0) {
                *reason = NameOf(r.target) + " " + Why("could not take the place of the old file");
                ok = false;
                break;
            }
        }
        // On failure, back to the old files: those replaced, and one moved aside.
        for (int k = count - 1; k >= 0 && !ok; --k) {
            const FileReplacement& r = replacements[k];
            const bool movedAside = !aside[k].empty() && access(r.target.c_str(), F_OK) != 0;
            if (k >= renamed && !movedAside) {
                if (!aside[k].empty()) unlink(aside[k].c_str());
                continue;
            }
            const bool back = aside[k].empty() ? unlink(r.target.c_str()) == 0
                                               : std::rename(aside[k].c_str(), r.target.c_str()) == 0;
            if (!back) {
                *kept = false;
                *reason += "; " + NameOf(r.target) + " is the new one" +
                           (aside[k].empty() ? std::string()
                                             : ", and the earlier one is kept as " + aside[k]);
            }
        }
        for (int k = 0; k < count && ok; ++k) {
            if (!aside[k].empty()) unlink(aside[k].c_str());
        }
    }
    for (int k = 0; k < count; ++k) {
        if (!ok) unlink(replacements[k].temporary.c_str());
        ReleaseTemporaryName(&replacements[k].slot);
    }
    // A rename is on disk only once its folder is.
    if (ok) {
        for (const std::string& folder : folders) FlushFolder(folder);
    }
    return ok;
}

void AbandonFileReplacement(FileReplacement* replacement) {
    if (replacement->fd >= 0) close(replacement->fd);
    replacement->fd = -1;
    if (!replacement->temporary.empty()) unlink(replacement->temporary.c_str());
    ReleaseTemporaryName(&replacement->slot);
}

void RemoveTemporariesOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
