// Replacing a file only once its new content is whole and on disk, so that a
// failure or a crash at any moment leaves either the old file or the new one.
#pragma once

#include <sys/types.h>

#include <string>

struct FileReplacement {
    int fd = -1;            // where the new content goes
    std::string temporary;  // its name, beside the target: ".kestrel-save-XXXXXX"
    std::string target;     // the file replaced: through a link, the link's target
};

// The prefix of every temporary name: a temporary older than a day that a
// crash left behind is removed by the next replacement in its folder.
inline constexpr char kTemporaryPrefix[] = ".kestrel-save-";

// Readies the replacement of path: follows links to the file they name,
// refuses a folder, a device, a read-only file (by its mode bits too, so that
// root is refused as well) or a file that may not be written, and creates the
// temporary beside the target with the target's permissions. On refusal
// returns false with the reason ("is read-only", ...) in *reason.
bool BeginFileReplacement(const std::string& path, FileReplacement* replacement,
                          std::string* reason);

// Flushes the temporary to disk, renames it over the target and flushes the
// folder. On failure removes the temporary and returns false with *reason.
bool FinishFileReplacement(FileReplacement* replacement, std::string* reason);

// Closes and removes the temporary; the target stays as it was.
void AbandonFileReplacement(FileReplacement* replacement);
