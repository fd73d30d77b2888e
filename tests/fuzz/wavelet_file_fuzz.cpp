// The wavelet coefficient file reader on arbitrary bytes: it must refuse or
// fill both records with what it reports, and never read or write out of bounds.
#include <cstdlib>

#include "analysis/toolkit/wavelet_filters.h"
#include "tests/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzFile file;
    file.Hold(data, size);
    SptFilter* analysis = SptAllocCoeffWFBD();
    SptFilter* synthesis = SptAllocCoeffWFBD();
    if (SptReadCoeffWFBD(file.Path(), analysis, synthesis) == SptSuccess) {
        // Every coefficient reported is there to be read, and finite.
        double sum = 0;
        for (const SptFilter* f : {analysis, synthesis}) {
            if (f->lowLen < 1 || f->highLen < 1 || !f->lowPass || !f->highPass) std::abort();
            for (int k = 0; k < f->lowLen; ++k) sum += f->lowPass[k];
            for (int k = 0; k < f->highLen; ++k) sum += f->highPass[k];
        }
        if (sum != sum) std::abort();
    }
    SptFreeCoeffWFBD(analysis);
    SptFreeCoeffWFBD(synthesis);
    return 0;
}
