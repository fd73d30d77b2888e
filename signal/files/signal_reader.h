// Reading a signal from the files people have: text (numbers, with comments,
// a header and columns) and audio (everything libsndfile reads: WAV, FLAC,
// Ogg/Vorbis, AIFF and more).
//
// These functions know nothing of the panel: the window's Read, `kestrel FILE`,
// a file dropped on the window and the command-line program all call them and
// show the outcome in their own way. A reader never holds more of the file
// than the samples it returns, never blocks on something that is not a
// regular file, and reports every failure as a refusal, never by throwing.
#pragma once

#include <string>
#include <vector>

// Bytes of memory a signal's analysis takes per sample: the samples as
// doubles and one working copy of them (a detrended signal, the analytic
// signal's half).
inline constexpr long long kSignalBytesPerSample = 2 * sizeof(double);

struct SignalFileRequest {
    // Text files: how many numbers to read (the panel's Samples); a file with
    // fewer is refused, one with more is read up to here. 0: every number of
    // the file, up to maxCount.
    int count = 0;
    // The most samples read from a text file (with count 0, or a longer
    // one); also from an audio file, unless wholeAudio says otherwise.
    int maxCount = 0;
    // The channel of an audio file, or the column of a text file with a header
    // and several columns; from 0.
    int channel = 0;
    // An audio file is read whole, up to audioMaxCount samples, and a longer
    // one is refused, saying how much memory its samples need at
    // bytesPerSample each, instead of read in part: for a reader whose limit
    // for audio is what memory holds (SignalSamplesMemoryHolds), not a
    // choice. The reader tells audio from text itself, so a caller sets both
    // limits and opens the file once.
    bool wholeAudio = false;
    int audioMaxCount = 0;
    long long bytesPerSample = kSignalBytesPerSample;
};

struct SignalFile {
    bool ok = false;
    // When refused: one sentence naming the file and the reason, ending "!".
    std::string error;
    std::vector<double> samples;
    // Samples per second when the file carries its rate (audio), else 0.
    double sampleRate = 0;
    bool audio = false;
    // Channels of an audio file, columns of a text file (1 for a plain list).
    int channels = 1;
    // Short remarks for a status line, for instance "header line skipped" or
    // "read 1024 of 2048 numbers"; empty when there is nothing to say.
    std::vector<std::string> notes;
    // The note of notes that says how much of a longer file was read ("read
    // 1024 of 2048 numbers"); empty when the file was read to its end.
    std::string partRead;
};

// The most samples whose analysis, at bytesPerSample each, fits in the
// memory this process can have now (the system's available memory, or the
// process's address-space limit when lower), leaving room to work; at most
// the largest int.
int SignalSamplesMemoryHolds(long long bytesPerSample = kSignalBytesPerSample);

// "173 MiB", "2.6 GiB": a size in bytes as a message gives it.
std::string MemorySizeText(long long bytes);

// Reads path as an audio file when libsndfile recognises it (or its name or
// first bytes say it should be one), else as a text file.
SignalFile ReadSignalFile(const std::string& path, const SignalFileRequest& request);

// Whether ReadSignalFile reads path as an audio file, from its header alone;
// false for a text file and for a file that cannot be opened.
bool IsAudioSignalFile(const std::string& path);

// text as a message may show it: every byte that is not printable (a
// control byte, or one outside valid UTF-8) as \xNN.
// For file contents and command-line values, which may be anything.
std::string PrintableText(const std::string& text);

// PrintableText in single quotes, cut after longest bytes with "...".
std::string QuotedText(const std::string& text, std::size_t longest = 24);

// The fewest samples a signal may have: every method needs two.
constexpr int kFewestSignalSamples = 2;

// The refusal of a file read into fewer than kFewestSignalSamples samples
// ("The file 'x.wav' holds 1 sample; a signal needs at least 2!"), or "" for
// one long enough.
std::string TooShortSignal(const std::string& path, std::size_t samples);

// The notes joined into one line: "header line skipped; read 1024 of 2048 numbers".
std::string JoinNotes(const std::vector<std::string>& notes);

// Beyond the numbers asked for, a text reader counts at most this many more
// (for its note), so that a huge file costs a bounded time.
constexpr long long kMaxNumbersCountedBeyond = 16 * 1024 * 1024;
