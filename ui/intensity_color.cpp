// The colouring rule of intensity plots, as a pure function that the image, the
// colour bar and the tests share.
#include <cmath>
#include <initializer_list>

#include "ui/userint.h"

namespace {

// std::lround of a channel's value, without the call into the library: the
// part past the whole number is exact, so a half is told as lround tells it.
int RoundHalfAway(double x) {
    const long long whole = static_cast<long long>(x);
    const double part = x - static_cast<double>(whole);
    return static_cast<int>(whole + (part >= 0.5) - (part <= -0.5));
}

int Channel(int color, int shift) { return (color >> shift) & 0xFF; }

int Blend(int low, int high, double t) {
    int result = 0;
    for (int shift : {16, 8, 0}) {
        const double a = Channel(low, shift);
        const double b = Channel(high, shift);
        const int c = RoundHalfAway(a + (b - a) * t);
        result |= (c < 0 ? 0 : c > 255 ? 255 : c) << shift;
    }
    return result;
}

}  // namespace

int IntensityColor(double value, const ColorMapEntry* colors, int numColors, int hiColor,
                   int interpolateColors) {
    if (colors == nullptr || numColors < 1) return hiColor;
    const int last = numColors - 1;
    // NaN compares false everywhere: it falls through to the high colour.
    if (value <= colors[0].dataValue.valDouble) return colors[0].color & 0xFFFFFF;
    if (!(value <= colors[last].dataValue.valDouble)) return hiColor;
    // The entries ascend: find k with value(k) < v <= value(k+1). Without a
    // branch on each comparison: over a picture's million pixels their
    // outcomes cannot be foreseen, and a mispredicted branch a step cost
    // more than the rest of the colouring.
    int lo = 0, hi = last;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        const bool below = colors[mid].dataValue.valDouble < value;
        lo = below ? mid : lo;
        hi = below ? hi : mid;
    }
    const double v0 = colors[lo].dataValue.valDouble;
    const double v1 = colors[hi].dataValue.valDouble;
    if (value >= v1) return colors[hi].color & 0xFFFFFF;
    if (!interpolateColors || !(v1 > v0)) return colors[lo].color & 0xFFFFFF;
    return Blend(colors[lo].color, colors[hi].color, (value - v0) / (v1 - v0));
}
