// Writes the seed files of the signal-reader fuzz targets into the folder
// given: the kinds of file the reader tests write (audio in several
// encodings, layouts and states of damage; text with comments, a header,
// columns and decimal commas), kept short so that the fuzzer mutates them fast.
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool WriteAudio(const std::string& path, int format, int channels, int frames) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    std::vector<double> data(static_cast<std::size_t>(frames) * channels);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = 0.5 * std::sin(0.3 * static_cast<double>(k));
    const bool ok = sf_writef_double(file, data.data(), frames) == frames;
    sf_close(file);
    return ok;
}

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = WriteAudio(dir + "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 64) &&
              WriteAudio(dir + "pcm24_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48) &&
              WriteAudio(dir + "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 32) &&
              WriteAudio(dir + "pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 64) &&
              WriteAudio(dir + "pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 32) &&
              WriteAudio(dir + "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0) &&
              WriteAudio(dir + "cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 64) &&
              truncate((dir + "cut.wav").c_str(), 44 + 40) == 0;
    ok = ok && WriteText(dir + "comments.txt", "# recorded today\n\n0.5\n  # between\n-1.25e-3\n2\n") &&
         WriteText(dir + "header.txt", "value\n1\n2\n3\n") &&
         WriteText(dir + "columns.csv", "time,left,right\n0,1,10\n0.1,2,20\n0.2,3,30\n") &&
         WriteText(dir + "semicolons.txt", "t;v\n0;0,5\n1;0,25\n") &&
         WriteText(dir + "decimal_commas.txt", "0,587785\n-0,309017\n") &&
         WriteText(dir + "mixed.txt", "1\t2;3,4\r\n 5 , 6\nnan inf 1e999\n");
    return ok ? 0 : 1;
}
