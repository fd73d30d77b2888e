// The run-time's writers on the same replacement as Save's: links followed,
// read-only files refused, data on disk before the rename.
#include "ui/file_replace.h"

#include <cstring>
#include <string>

#include "signal/files/file_replacement.h"
#include "ui/userint.h"

namespace {
// The reason for the last failure on this thread; each thread has its own, and a successful write
// empties it.
thread_local std::string lastFailure;
}

int WriteFileReplacing(const char* fileName, const std::function<bool(std::FILE*)>& write) {
    // Set before the check, so that a null or empty name already has its reason when the function
    // returns early.
    lastFailure = "the file has no name";
    if (fileName == nullptr || *fileName == '\0') return UIEIOFileWrite;
    FileReplacement replacement;
    std::string reason;
    bool ok = BeginFileReplacement(fileName, &replacement, &reason);
    if (ok && !WriteFileReplacementStream(&replacement, write, &reason)) {
        AbandonFileReplacement(&replacement);
        ok = false;
    } else if (ok) {
        ok = FinishFileReplacement(&replacement, &reason);
    }
    if (ok) {
        lastFailure.clear();
    } else {
        // Only the part after the last slash is reported: "/data/run.csv" gives "run.csv", a space
        // and the reason.
        const char* slash = std::strrchr(fileName, '/');
        lastFailure = std::string(slash ? slash + 1 : fileName) + " " + reason;
    }
    return ok ? 0 : UIEIOFileWrite;
}

std::string LastWriteReplacingFailure() { return lastFailure; }
