// A limit on the size of the files this process writes, for tests of a write
// cut short (as a full disk would cut it): the write fails with EFBIG instead
// of the process being stopped. Lifted again when the holder goes.
#pragma once

#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
public:
    FileSizeLimit() = default;
    ~FileSizeLimit() {
        if (limited_) {
            setrlimit(RLIMIT_FSIZE, &previous_);
            signal(SIGXFSZ, handler_);
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Files stop growing at bytes. False when the limit cannot be set.
    bool Set(rlim_t bytes) {
        if (!limited_ && getrlimit(RLIMIT_FSIZE, &previous_) != 0) return false;
        rlimit small = previous_;
        small.rlim_cur = bytes;
        if (!limited_) handler_ = signal(SIGXFSZ, SIG_IGN);
        limited_ = true;
        return setrlimit(RLIMIT_FSIZE, &small) == 0;
    }

private:
    bool limited_ = false;
    rlimit previous_{};
    void (*handler_)(int) = SIG_DFL;
};
