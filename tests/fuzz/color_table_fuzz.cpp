// The colour-table reader on arbitrary bytes: at most 256 colours, the entries
// after the last one read untouched, no read or write out of bounds.
#include <cstdlib>

#include "analysis/color_table.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzFile file;
    file.Hold(data, size);
    int colors[256];
    for (int& c : colors) c = 0x5EED;
    int count = -1;
    if (ReadColorTable(file.Path(), colors, &count) != kColorTableRead) std::abort();
    if (count < 0 || count > 256) std::abort();
    for (int i = count; i < 256; ++i) {
        if (colors[i] != 0x5EED) std::abort();
    }
    return 0;
}
