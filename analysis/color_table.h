// Colour-table files: up to 256 colours, each a decimal integer 0xRRGGBB,
// separated by blanks or line ends.
#pragma once

// What ReadColorTable can refuse.
enum ColorTableStatus {
    kColorTableRead = 0,
    kColorTableMissing = -1,     // cannot be opened
    kColorTableNotAFile = -2,    // a folder, a FIFO, a device: not a regular file
    kColorTableReadError = -3,   // the system failed to read it
};

// Reads the colours of the file at path into colors[0..*count), at most 256.
// Reading stops at the first word that does not begin with a decimal integer
// in range (a number followed by other text still counts), so colors[*count..]
// are left as they were. Never blocks on what is not a regular file.
int ReadColorTable(const char* path, int colors[256], int* count);
