// Writes real audio files for the tests, through libsndfile.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

// Writes `frames` frames of `channels` channels in the given libsndfile
// format, channel c of frame k holding sample(k, c).
template <typename SampleFn>
void WriteAudio(const std::string& path, int format, int channels, int frames, int rate,
                SampleFn sample) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<double> data(static_cast<std::size_t>(frames) * channels);
    for (int k = 0; k < frames; ++k) {
        for (int c = 0; c < channels; ++c) data[static_cast<std::size_t>(k) * channels + c] = sample(k, c);
    }
    ASSERT_EQ(sf_writef_double(file, data.data(), frames), frames);
    sf_close(file);
}
