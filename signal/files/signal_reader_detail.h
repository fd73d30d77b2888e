// What the text and the audio reader share. Internal to signal/files/.
#pragma once

#include <string>

#include "signal/files/signal_reader.h"

// Opens path (taken as given: a backslash is part of a name, not a separator)
// for reading and refuses anything but a regular file (a folder, a
// pipe, a device, or a link to one), without ever blocking on it. Returns the
// descriptor, or -1 with the refusal in *error.
int OpenRegularFile(const std::string& path, std::string* error);

// The refusal of a file: result.ok false and result.error the message.
SignalFile Refusal(std::string message);

// "The file '<path>' <what>!"
std::string FileMessage(const std::string& path, const std::string& what);

// Reads a text signal from fd (open, at its start); closes nothing.
SignalFile ReadTextSignal(int fd, const std::string& path, const SignalFileRequest& request);

// "The file '<path>' has 2 channels; there is no channel 3 (...)!", what being
// "channel" or "column".
std::string MissingChannelMessage(const std::string& path, int have, int channel, const char* what);

// When libsndfile recognises the file, or its name or first bytes make it an
// audio file, reads it into *result and returns true; otherwise returns false.
// Reads with positioned reads only and closes nothing, so that fd is still at
// its start for the text reader.
bool ReadAudioSignal(int fd, const std::string& path, const SignalFileRequest& request,
                     SignalFile* result);
