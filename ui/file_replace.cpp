// A file written through a temporary file and a rename.
#include "ui/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ui/userint.h"

namespace {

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

int WriteFileReplacing(const char* fileName, const std::function<bool(std::FILE*)>& write) {
    if (fileName == nullptr || *fileName == '\0') return UIEIOFileWrite;
    const std::string target = fileName;
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return UIEIOFileWrite;

    std::string tmp = target + ".tmpXXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return UIEIOFileWrite;
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask()));
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
        std::remove(tmp.c_str());
        return UIEIOFileWrite;
    }
    bool ok = write(stream);
    if (std::fflush(stream) != 0 || std::ferror(stream)) ok = false;
    if (std::fclose(stream) != 0) ok = false;
    if (!ok || std::rename(tmp.c_str(), target.c_str()) != 0) {
        std::remove(tmp.c_str());
        return UIEIOFileWrite;
    }
    return 0;
}
