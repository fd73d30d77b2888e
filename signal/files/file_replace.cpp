// The run-time's writers on the same replacement as Save's: links followed,
// read-only files refused, data on disk before the rename.
#include "signal/files/file_replace.h"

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
    if (!WriteFileReplacementStream(&replacement, write, &reason)) {
        AbandonFileReplacement(&replacement);
        return Failed(reason);
    }
    return FinishFileReplacement(&replacement, &reason) ? 0 : Failed(reason);
}
