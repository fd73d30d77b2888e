// The run-time's writers on the same replacement as Save's: links followed,
// read-only files refused, data on disk before the rename.
#include "ui/file_replace.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "signal/files/file_replacement.h"
#include "ui/userint.h"

int WriteFileReplacing(const char* fileName, const std::function<bool(std::FILE*)>& write) {
    if (fileName == nullptr || *fileName == '\0') return UIEIOFileWrite;
    FileReplacement replacement;
    std::string reason;
    if (!BeginFileReplacement(fileName, &replacement, &reason)) return UIEIOFileWrite;
    // The stream writes through its own descriptor, so that the replacement's
    // own stays open for the flush to disk.
    const int fd = dup(replacement.fd);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (stream == nullptr) {
        if (fd >= 0) close(fd);
        AbandonFileReplacement(&replacement);
        return UIEIOFileWrite;
    }
    bool ok = write(stream);
    if (std::fflush(stream) != 0 || std::ferror(stream)) ok = false;
    if (std::fclose(stream) != 0) ok = false;
    if (!ok) {
        AbandonFileReplacement(&replacement);
        return UIEIOFileWrite;
    }
    return FinishFileReplacement(&replacement, &reason) ? 0 : UIEIOFileWrite;
}
