// The waveform plottable: a long signal read where it lies and drawn as the
// smallest and largest sample under each pixel column, so that drawing costs
// the plot's width, not the signal's length.
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kui {

namespace {

// Samples per block of the first summary level, and between levels.
constexpr long long kFanOut = 8;

// The smaller and the larger of two extremes; NaN samples are passed over,
// as a line cannot be drawn through them anyway.
void Take(double lo, double hi, double* low, double* high) {
    if (lo < *low) *low = lo;
    if (hi > *high) *high = hi;
}

}  // namespace

WaveformPlottable::WaveformPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const double* values,
                                     long long n, double yGain, double yOffset, double x0,
                                     double dx)
    : QCPAbstractPlottable(keyAxis, valueAxis),
      values_(values),
      n_(n),
      gain_(yGain),
      offset_(yOffset),
      x0_(x0),
      dx_(dx) {
    setSelectable(QCP::stNone);
    // Level L holds the extremes of blocks of kFanOut^L samples, made from
    // the level below; the top level has a few blocks.
    const double inf = std::numeric_limits<double>::infinity();
    long long below = n_;
    for (long long block = kFanOut; below > 1; block *= kFanOut) {
        const long long count = (below + kFanOut - 1) / kFanOut;
        std::vector<Bounds> level(static_cast<std::size_t>(count), Bounds{inf, -inf});
        const std::vector<Bounds>* lower = levels_.empty() ? nullptr : &levels_.back();
        for (long long b = 0; b < count; b++) {
            Bounds& e = level[static_cast<std::size_t>(b)];
            const long long end = std::min(below, (b + 1) * kFanOut);
            for (long long k = b * kFanOut; k < end; k++) {
                if (lower == nullptr) {
                    Take(values_[k], values_[k], &e.low, &e.high);
                } else {
                    Take((*lower)[static_cast<std::size_t>(k)].low,
                         (*lower)[static_cast<std::size_t>(k)].high, &e.low, &e.high);
                }
            }
        }
        levels_.push_back(std::move(level));
        below = count;
    }
}

void WaveformPlottable::Span(int level, long long first, long long end, double* low,
                             double* high) const {
    if (first >= end) return;
    if (level == 0) {
        for (long long k = first; k < end; k++) Take(values_[k], values_[k], low, high);
        return;
    }
    long long block = 1;
    for (int l = 0; l < level; l++) block *= kFanOut;
    const long long whole0 = (first + block - 1) / block, whole1 = end / block;
    if (whole0 >= whole1) return Span(level - 1, first, end, low, high);
    Span(level - 1, first, whole0 * block, low, high);
    const std::vector<Bounds>& blocks = levels_[static_cast<std::size_t>(level - 1)];
    for (long long b = whole0; b < whole1; b++) {
        Take(blocks[static_cast<std::size_t>(b)].low, blocks[static_cast<std::size_t>(b)].high, low,
             high);
    }
    Span(level - 1, whole1 * block, end, low, high);
}

void WaveformPlottable::Extremes(long long first, long long end, double* low, double* high) const {
    *low = std::numeric_limits<double>::infinity();
    *high = -*low;
    // The highest level whose blocks fit in the span, so that each level
    // below adds at most a few blocks at either end.
    int level = 0;
    long long block = 1;
    while (level < static_cast<int>(levels_.size()) && block * kFanOut <= end - first) {
        block *= kFanOut;
        level++;
    }
    Span(level, first, end, low, high);
}

seam::Plot WaveformPlottable::Snapshot(const seam::Plot& style) const {
    seam::Plot p = style;
    p.x.resize(static_cast<std::size_t>(n_));
    p.y.resize(static_cast<std::size_t>(n_));
    for (long long k = 0; k < n_; k++) {
        p.x[static_cast<std::size_t>(k)] = x0_ + k * dx_;
        p.y[static_cast<std::size_t>(k)] = gain_ * values_[k] + offset_;
    }
    return p;
}

double WaveformPlottable::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange WaveformPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = n_ > 0;
    const double last = x0_ + (n_ - 1) * dx_;
    return QCPRange(std::min(x0_, last), std::max(x0_, last));
}

QCPRange WaveformPlottable::getValueRange(bool& foundRange, QCP::SignDomain,
                                          const QCPRange&) const {
    double low = 0, high = 0;
    Extremes(0, n_, &low, &high);
    foundRange = low <= high;
    if (!foundRange) return QCPRange();
    const double a = gain_ * low + offset_, b = gain_ * high + offset_;
    return QCPRange(std::min(a, b), std::max(a, b));
}

void WaveformPlottable::draw(QCPPainter* painter) {
    QCPAxis* key = keyAxis();
    QCPAxis* value = valueAxis();
    if (key == nullptr || value == nullptr || n_ < 1 || !(dx_ != 0)) return;
    // The samples over the visible keys, one beyond either edge so that the
    // line runs out of the plot rather than stopping short of it.
    const QCPRange keys = key->range();
    double from = (keys.lower - x0_) / dx_, to = (keys.upper - x0_) / dx_;
    if (from > to) std::swap(from, to);
    const long long first = std::max<long long>(0, static_cast<long long>(std::floor(from)) - 1);
    const long long end = std::min<long long>(n_, static_cast<long long>(std::ceil(to)) + 2);
    if (first >= end) return;
    const double left = key->coordToPixel(x0_ + first * dx_);
    const double right = key->coordToPixel(x0_ + (end - 1) * dx_);
    const double columns = std::abs(right - left);

    QPolygonF line;
    if (end - first <= 2 * columns + 2) {
        // Few enough samples to draw each.
        line.reserve(static_cast<int>(end - first));
        for (long long k = first; k < end; k++) {
            const double y = gain_ * values_[k] + offset_;
            if (!std::isfinite(y)) continue;
            line.append(QPointF(key->coordToPixel(x0_ + k * dx_), value->coordToPixel(y)));
        }
    } else {
        // Each pixel column: a stroke from its smallest to its largest sample.
        const long long count = static_cast<long long>(std::ceil(columns)) + 1;
        line.reserve(static_cast<int>(2 * count));
        const double perColumn = static_cast<double>(end - first) / count;
        const double step = (right - left) / count;
        for (long long c = 0; c < count; c++) {
            const long long a = first + static_cast<long long>(c * perColumn);
            const long long b = std::min(end, first + static_cast<long long>((c + 1) * perColumn));
            double low = 0, high = 0;
            Extremes(a, std::max(b, a + 1), &low, &high);
            if (!(low <= high)) continue;
            const double x = left + (c + 0.5) * step;
            line.append(QPointF(x, value->coordToPixel(gain_ * low + offset_)));
            line.append(QPointF(x, value->coordToPixel(gain_ * high + offset_)));
        }
    }
    applyDefaultAntialiasingHint(painter);
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(line);
}

void WaveformPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(pen());
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

}  // namespace kui
