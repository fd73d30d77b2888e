// The intensity plottable: an image at axis coordinates, built for the
// pixels of the plot area.
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <limits>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>

namespace kui {

// The extent of n points from offset in steps of gain: centres only, or the
// blocks around them (also when there is a single point).
QCPRange PlotExtent(double offset, double gain, int n, bool blocks) {
    // With a negative gain lo starts as the larger end, so the half step is added to it and taken
    // from hi, and both ends move outward before the swap. Offset 10, gain -2, n 3 as blocks: 10
    // and 6 become 11 and 5, returned as 5..11.
    double lo = offset;
    double hi = offset + (n - 1) * gain;
    if (blocks || n < 2) {
        // A gain of zero would leave a single point with no width; half a unit each side gives the
        // axis a range to show.
        const double half = std::abs(gain) / 2 > 0 ? std::abs(gain) / 2 : 0.5;
        lo -= (gain >= 0 ? half : -half);
        hi += (gain >= 0 ? half : -half);
    }
    if (lo > hi) std::swap(lo, hi);
    return QCPRange(lo, hi);
}

IntensityPlottable::IntensityPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis,
                                       const seam::Plot& plot, const double* values,
                                       long long xStride, long long yStride)
    : QCPAbstractPlottable(keyAxis, valueAxis), plot_(plot) {
    setSelectable(QCP::stNone);
    grid_.nx = plot_.nx;
    grid_.ny = plot_.ny;
    // The caller's matrix is read in place, so it must outlive this plottable. Without one, grid_
    // points into plot_.z, which must then not be resized; there x runs fastest, so the next y
    // lies nx values on.
    if (values != nullptr) {
        plot_.z.clear();
        grid_.values = values;
        grid_.xStride = xStride;
        grid_.yStride = yStride;
    } else {
        grid_.values = plot_.z.data();
        grid_.xStride = 1;
        grid_.yStride = plot_.nx;
    }
    grid_.xOffset = plot_.xOffset;
    grid_.xGain = plot_.xGain;
    grid_.yOffset = plot_.yOffset;
    grid_.yGain = plot_.yGain;
    grid_.scale = plot_.valueScale;
}

seam::Plot IntensityPlottable::Snapshot() const {
    seam::Plot p = plot_;
    // An empty z means the values are held outside; they are gathered into z's own layout,
    // whatever the strides of the source.
    if (p.z.empty() && grid_.values != nullptr) {
        p.z.resize(static_cast<std::size_t>(p.nx) * static_cast<std::size_t>(p.ny));
        for (int iy = 0; iy < p.ny; ++iy) {
            for (int ix = 0; ix < p.nx; ++ix) {
                p.z[static_cast<std::size_t>(iy) * p.nx + ix] =
                    grid_.values[ix * grid_.xStride + iy * grid_.yStride];
            }
        }
    }
    const IntensityValueScale& scale = p.valueScale;
    if (scale.shown != nullptr) {
        for (double& v : p.z) v = scale.shown(IntensityKey(scale, v), scale.parameters);
        // The values are now the shown ones; leaving the scale in place would apply it a second
        // time when the snapshot is plotted.
        p.valueScale = IntensityValueScale{};
    }
    return p;
}

// A negative distance tells QCustomPlot that the click missed.
double IntensityPlottable::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange IntensityPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = plot_.nx > 0 && plot_.ny > 0;
    // Centres only, even when the picture draws blocks; a lone point still gets its block's width.
    return PlotExtent(plot_.xOffset, plot_.xGain, plot_.nx, false);
}

QCPRange IntensityPlottable::getValueRange(bool& foundRange, QCP::SignDomain,
                                           const QCPRange&) const {
    foundRange = plot_.nx > 0 && plot_.ny > 0;
    return PlotExtent(plot_.yOffset, plot_.yGain, plot_.ny, false);
}

void IntensityPlottable::drawLegendIcon(QCPPainter*, const QRectF&) const {}

void IntensityPlottable::draw(QCPPainter* painter) {
    if (plot_.nx < 1 || plot_.ny < 1 || !mKeyAxis || !mValueAxis) return;
    const QRect r = clipRect();
    if (r.isEmpty()) return;
    // An export draws the graph on a page scaled to the picture's own size:
    // the picture is then built for the pixels it covers there, from the
    // full matrix, and the screen's picture is left as it is.
    const QRectF device = painter->transform().mapRect(QRectF(r));
    const QSize pixels(static_cast<int>(std::lround(device.width())),
                       static_cast<int>(std::lround(device.height())));
    if (pixels.isEmpty()) return;
    // Size alone decides: an export at the screen's size also uses and refreshes the kept picture.
    const bool onScreen = pixels == r.size();
    QImage scaled;
    QImage& picture = onScreen ? picture_ : scaled;
    // Only the rectangle and the axis ranges are compared, so a change of data or colours goes
    // unnoticed here unless picture_ is made null.
    if (!onScreen || picture_.isNull() || r != pictureRect_ ||
        mKeyAxis->range() != pictureKeyRange_ || mValueAxis->range() != pictureValueRange_) {
        picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        IntensityView view;
        view.xLeft = mKeyAxis->pixelToCoord(r.left());
        // The view wants outer edges, and QRect::right() is one pixel short of that: left 40 and
        // width 100 give 139, while the edge is at 140.
        view.xRight = mKeyAxis->pixelToCoord(r.left() + r.width());
        view.yTop = mValueAxis->pixelToCoord(r.top());
        view.yBottom = mValueAxis->pixelToCoord(r.top() + r.height());
        view.width = pixels.width();
        view.height = pixels.height();
        const IntensityColors colors{plot_.colors.data(), static_cast<int>(plot_.colors.size()),
                                     plot_.hiColor, plot_.interpolateColors};
        // The new image is uninitialised, which is fine because the builder writes each pixel.
        // Rows of 32-bit pixels carry no padding, so the buffer is one run of width × height.
        // Opaque or zero pixels are the same premultiplied or not.
        BuildIntensityImage(grid_, view, colors, plot_.interpolatePixels,
                            reinterpret_cast<std::uint32_t*>(picture.bits()));
        if (onScreen) {
            pictureRect_ = r;
            pictureKeyRange_ = mKeyAxis->range();
            pictureValueRange_ = mValueAxis->range();
            ++builds_;
        }
    }
    painter->save();
    // Pixel for pixel: without the half-pixel shift of smoothed drawing.
    painter->setAntialiasing(false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (onScreen) {
        painter->drawImage(r.topLeft(), picture);
    } else {
        // The painter's transform enlarges r to the size the picture was built for: 300 × 200 at a
        // scale of 4 receives 1200 × 800 pixels, one for one.
        painter->drawImage(QRectF(r), picture);
    }
    painter->restore();
}

}  // namespace kui
