// The data-acquisition interface for one board, as the acquisition handler
// sees it. Served by comedilib; no comedi type shows here.
#pragma once

#include <cstdint>

// Type code of board `device` (1 is the first comedi device, /dev/comedi0)
// into *typeCode: -1 when no usable board is there (the device cannot be
// opened or has no analog input), otherwise a non-negative code (the number
// of the board's analog-input subdevice). Returns 0, or -1 for a null
// typeCode.
int DAQ_BoardType(int device, std::int16_t* typeCode);

// Takes count hardware-timed samples of analog input `channel` of board
// `device` at sampleRate samples per second, with `gain` choosing the input
// range (its index on the board; an index the board lacks means its first
// range). Writes exactly count values into buffer, as signed counts on the
// scale where 2048 counts are 5 V, clamped to -2048..2047 as a 12-bit bipolar
// converter gives them. Returns only when all are in: 0 on success, non-zero
// on failure (then buffer holds nothing defined).
int DAQ_Op(int device, int channel, int gain, std::int16_t* buffer, int count,
           double sampleRate);
