// Replacing a file only once its new content is whole and on disk, so that a
// failure or a crash at any moment leaves either the old file or the new one;
// and replacing several files (an array and its sidecar) as one.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

struct FileReplacement {
    int fd = -1;            // where the new content goes
    std::string temporary;  // its name, beside the target: ".kestrel-save-{name}-XXXXXX"
    std::string target;     // the file replaced: through a link, the link's target
    bool existed = false;   // whether the target was there when the replacement began
    int slot = -1;          // its place in the table of temporaries a signal removes
};

// The prefix of every temporary name. A temporary that a crash left behind is
// removed by the next replacement in its folder: one of the same target older
// than an hour, any other older than a day.
inline constexpr char kTemporaryPrefix[] = ".kestrel-save-";

// Readies the replacement of path: follows links to the file they name,
// refuses a folder, a device, a read-only file (by its mode bits too, so that
// root is refused as well) or a file that may not be written, and creates the
// temporary beside the target with the target's permissions. On refusal
// returns false with the reason ("is read-only", ...) in *reason.
bool BeginFileReplacement(const std::string& path, FileReplacement* replacement,
                          std::string* reason);

// Calls write with a stream on the temporary (its own descriptor: the
// replacement's stays open for the flush to disk). False, with *reason, when
// write returns false or a byte could not be written; the temporary stays,
// for AbandonFileReplacement.
bool WriteFileReplacementStream(FileReplacement* replacement,
                                const std::function<bool(std::FILE*)>& write, std::string* reason);

// Called by a write function between parts of a long content: hands what
// the stream holds so far to the system and asks it to start putting it on
// disk, so that the flush at the end waits only for the last part (the
// system may otherwise keep it all in memory until that flush). False when
// the stream could not be written; a system that cannot start early is no
// failure.
bool StartFlushingToDisk(std::FILE* stream);

// Flushes the temporary to disk, renames it over the target and flushes the
// folder. On failure removes the temporary and returns false with *reason.
bool FinishFileReplacement(FileReplacement* replacement, std::string* reason);

// Replaces the targets of count replacements, each begun and written, as one:
// afterwards every target holds its new content, or every target is as it was
// (on false, with *reason). Every temporary is flushed to disk first; each
// target but the last is kept aside (a hard link, or moved aside where the
// disk has none) until the last rename has succeeded, and put back when one
// fails. Replacements in the same folders are made one at a time, also by
// other processes (a lock on each folder), so that two writers of one pair
// never leave a pair of mixed origin. *kept is false only when a target could
// not be put back; *reason then says which file is new and where the old one
// is. The temporaries are removed in every case.
bool FinishFileReplacements(FileReplacement* replacements, int count, std::string* reason,
                            bool* kept);

// Closes and removes the temporary; the target stays as it was.
void AbandonFileReplacement(FileReplacement* replacement);

// The cause of a failed write, as a user can act on it: "the disk is full"
// for ENOSPC, "the disk is read-only" for EROFS, "there is no permission to
// write there" for EACCES and EPERM, "the folder does not exist" for ENOENT,
// strerror's text for the others.
std::string WriteFailureCause(int error);

// True when a and b name the same file (the same device and inode, links
// followed: a symbolic or a hard link to a file is that file). False when
// either names no file.
bool SameFile(const std::string& a, const std::string& b);

// On SIGINT and SIGTERM, removes the temporaries of the replacements under
// way, then ends the process by the same signal. For a program that has no
// handler of its own for these signals.
void RemoveTemporariesOnInterrupt();
