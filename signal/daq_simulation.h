// TEST-ONLY: a simulated acquisition board that stands in for the hardware.
//
// Only tests install it. While it is installed, DAQ_BoardType and DAQ_Op
// (signal/daq.h) talk to it instead of comedilib; the program itself never
// calls anything here.
#pragma once

#include <cstdint>
#include <vector>

namespace daq_simulation {

// What the simulated board does.
struct Board {
    bool present = true;               // false: DAQ_BoardType reports -1
    std::vector<std::int16_t> counts;  // delivered in order, repeated when shorter than asked
    bool failAcquisition = false;      // DAQ_Op fails and delivers nothing
};

// The arguments of the last DAQ_Op the simulated board served.
struct Request {
    int device = 0, channel = 0, gain = 0, count = 0;
    double sampleRate = 0;
    int calls = 0;  // DAQ_Op calls since Install
};

void Install(const Board& board);
// Back to the real interface.
void Uninstall();
Request LastRequest();

}  // namespace daq_simulation
