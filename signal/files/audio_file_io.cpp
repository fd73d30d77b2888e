// libsndfile's virtual I/O on a descriptor, with positioned reads and writes.
#include "signal/files/audio_file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

DescriptorIo* Io(void* user) { return static_cast<DescriptorIo*>(user); }

sf_count_t Length(void* user) {
    struct stat st {};
    return fstat(Io(user)->fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    // An offset from the start keeps base 0. A failed Length gives base -1, which is refused like
    // a target before the start, and the position stays as it was. Seeking past the end is
    // allowed.
    DescriptorIo* io = Io(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = io->position;
    if (whence == SEEK_END) base = Length(user);
    if (base < 0 || base + offset < 0) return -1;
    io->position = base + offset;
    return io->position;
}

sf_count_t Read(void* buffer, sf_count_t count, void* user) {
    DescriptorIo* io = Io(user);
    ssize_t n;
    do {
        // pread leaves the descriptor's own offset alone; the place is kept in io->position. An
        // error and the end of the file both return 0.
        n = pread(io->fd, buffer, static_cast<std::size_t>(count), io->position);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    io->position += n;
    return n;
}

sf_count_t Write(const void* buffer, sf_count_t count, void* user) {
    DescriptorIo* io = Io(user);
    const char* data = static_cast<const char*>(buffer);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(io->fd, data + done, static_cast<std::size_t>(count - done),
                                 io->position);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The first failure is kept, later ones do not replace it. A write that returns 0 sets
            // no errno, so ENOSPC is recorded to keep the error non-zero.
            if (io->error == 0) io->error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
        io->position += n;
    }
    return done;
}

sf_count_t Tell(void* user) { return Io(user)->position; }

}  // namespace

SNDFILE* OpenAudio(DescriptorIo* io, int mode, SF_INFO* info) {
    static SF_VIRTUAL_IO callbacks{Length, Seek, Read, Write, Tell};
    // io comes back to the callbacks as `user`, so it must outlive the returned handle.
    return sf_open_virtual(&callbacks, mode, info, io);
}
