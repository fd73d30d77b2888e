// Writing a file so that a reader never sees it half written: the content
// goes to a temporary file beside the target, which is renamed over the
// target only once every byte is on disk. Plain C++: no Qt here.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Calls write with a stream on a fresh temporary file beside the target and,
// when write returns true and every byte is on disk, renames the temporary
// over fileName (through links, over the file they name; the new file keeps
// the old one's permission bits, or takes the umask's). On any failure the
// temporary is removed and an existing fileName is left exactly as it was.
// 0 on success, UIEIOFileWrite (-3) on failure, also for a folder, anything
// else that is not a regular file, and a read-only file.
int WriteFileReplacing(const char* fileName, const std::function<bool(std::FILE*)>& write);

// Why the calling thread's last WriteFileReplacing failed, in words that
// follow the file's name ("is read-only", "could not be written: the disk is
// full"), or "" when it did not; the reason is forgotten once taken.
std::string TakeWriteFailure();
