// Writing a file so that a reader never sees it half written: the content
// goes to a temporary file beside the target, which is renamed over the
// target only once every byte is on disk. Plain C++: no Qt here.
#pragma once

#include <cstdio>
#include <functional>

// Calls write with a stream on a fresh temporary file in the target's folder
// and, when write returns true and the stream closes cleanly, renames the
// temporary file over fileName (the new file takes the old one's permission
// bits, or the umask's for a new file). On any failure the temporary file is
// removed and an existing fileName is left exactly as it was.
// 0 on success, UIEIOFileWrite (-3) on failure; fileName must not name a
// folder or anything else that is not a regular file.
int WriteFileReplacing(const char* fileName, const std::function<bool(std::FILE*)>& write);
