// `kestrel [options] [FILE]`: the options the program takes before it opens
// its window.
#pragma once

#include <ostream>
#include <string>

struct StartOptions {
    std::string file;
    double rate = 0;   // 0: the panel's
    int samples = 0;   // 0: the panel's
    int channel = -1;  // -1: the panel's
};

// Parses the command line into *options. Returns -1 when the program should
// go on and start; otherwise the status to exit with, 0 after --help (written
// to out) and 2 for a usage error (written to err). Options of a single dash
// are left to Qt (-platform, -display, ...).
int ParseStartOptions(int argc, const char* const argv[], StartOptions* options, std::ostream& out,
                      std::ostream& err);
