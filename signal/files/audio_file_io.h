// libsndfile on a descriptor that stays ours: libsndfile's own descriptor
// functions may close it when opening fails, so it reaches the file through
// these callbacks instead. Internal to signal/files/.
#pragma once

#include <sndfile.h>

struct DescriptorIo {
    int fd;
    sf_count_t position;
    int error = 0;  // errno of the first write that failed: libsndfile keeps none
};

// Opens io->fd (positioned at io->position) as an audio file; null when
// libsndfile cannot (sf_strerror(nullptr) says why). The descriptor is never
// closed by libsndfile.
SNDFILE* OpenAudio(DescriptorIo* io, int mode, SF_INFO* info);
