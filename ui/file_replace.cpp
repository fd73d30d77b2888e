// The run-time's writers on the same replacement as Save's: links followed,
// read-only files refused, data on disk before the rename.
#include "ui/file_replace.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "signal/files/file_replacement.h"
#include "ui/userint.h"

namespace {

thread_local std::string lastFailure;

int Failed(const std::string& reason) {
    lastFailure = reason;
    return UIEIOFileWrite;
}

}  // namespace

std::string TakeWriteFailure() { return std::exchange(lastFailure, std::string()); }

int WriteFileReplacing(const char* fileName, const std::function<bool(std::FILE*)>& write) {
    lastFailure.clear();
    if (fileName == nullptr || *fileName == '\0') return Failed("has no name");
    FileReplacement replacement;
    std::string reason;
    if (!BeginFileReplacement(fileName, &replacement, &reason)) return Failed(reason);
    // The stream writes through its own descriptor, so that the replacement's
    // own stays open for the flush to disk.
    const int fd = dup(replacement.fd);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
        const std::string why = std::string("could not be written: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        AbandonFileReplacement(&replacement);
        return Failed(why);
    }
    // The first failure's errno says why (a full disk, a file size limit).
    errno = 0;
    bool ok = write(stream);
    int error = ok ? 0 : errno;
    if ((std::fflush(stream) != 0 || std::ferror(stream)) && error == 0) error = errno, ok = false;
    if (std::fclose(stream) != 0 && ok) error = errno, ok = false;
    if (!ok) {
        AbandonFileReplacement(&replacement);
        return Failed(error != 0 ? std::string("could not be written: ") + std::strerror(error)
                                 : "could not be written");
    }
    return FinishFileReplacement(&replacement, &reason) ? 0 : Failed(reason);
}
