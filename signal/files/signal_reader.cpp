// Choosing the reader for a signal file, and what both readers share.
#include "signal/files/signal_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "signal/files/signal_reader_detail.h"

std::string FileMessage(const std::string& path, const std::string& what) {
    return "The file '" + path + "' " + what + "!";
}

SignalFile Refusal(std::string message) {
    SignalFile result;
    result.error = std::move(message);
    return result;
}

int OpenRegularFile(const std::string& path, std::string* error) {
    // O_NONBLOCK so that opening a pipe nobody writes to returns at once; the
    // flag is cleared again for a regular file, where it means nothing anyway.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "Can not open the file '" + path + "': " + std::strerror(errno) + "!";
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode)
                     ? FileMessage(path, "is a folder, not a file")
                     : FileMessage(path, "is not a regular file (it is a device, a pipe or a socket)");
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

SignalFile ReadSignalFile(const std::string& path, const SignalFileRequest& request) {
    std::string error;
    const int fd = OpenRegularFile(path, &error);
    if (fd < 0) return Refusal(error);
    SignalFile result;
    if (request.channel < 0) {
        result = Refusal("The channel must be 0 or more; " + std::to_string(request.channel) +
                         " was asked for!");
    } else if (!ReadAudioSignal(fd, path, request, &result)) {
        result = ReadTextSignal(fd, path, request);
    }
    close(fd);
    return result;
}

std::string JoinNotes(const std::vector<std::string>& notes) {
    std::string line;
    for (const std::string& note : notes) {
        if (!line.empty()) line += "; ";
        line += note;
    }
    return line;
}
