// The widget classes of the panel file: graph and intensity graph (QCustomPlot),
// the intensity plottable, the on/off switch and the LED.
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

namespace {

bool Finite(double v) { return std::isfinite(v); }

// The extent of n points from offset in steps of gain: centres only, or the
// blocks around them (also when there is a single point).
QCPRange Extent(double offset, double gain, int n, bool blocks) {
    // With offset 0, gain 2 and n 5 the centres span 0 to 8, and with blocks -1 to 9. A negative
    // gain runs downwards, so offset 10, gain -2 and n 3 give 10 and 6, which are swapped at the
    // end because QCPRange takes the lower bound first.
    double lo = offset;
    double hi = offset + (n - 1) * gain;
    if (blocks || n < 2) {
        // A zero gain would give a block no width, so half a unit is used instead and a lone point
        // still gets a range one unit wide.
        const double half = std::abs(gain) / 2 > 0 ? std::abs(gain) / 2 : 0.5;
        lo -= (gain >= 0 ? half : -half);
        hi += (gain >= 0 ? half : -half);
    }
    if (lo > hi) std::swap(lo, hi);
    return QCPRange(lo, hi);
}

}  // namespace

// ---- IntensityPlottable -------------------------------------------------------

IntensityPlottable::IntensityPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis,
                                       const seam::Plot& plot, const double* values,
                                       long long xStride, long long yStride)
    : QCPAbstractPlottable(keyAxis, valueAxis), plot_(plot) {
    // Selection is off, and selectTest reports a miss as well, so clicks on the image stay with
    // the graph's own mouse handling.
    setSelectable(QCP::stNone);
    grid_.nx = plot_.nx;
    grid_.ny = plot_.ny;
    // Given values are borrowed, not copied: the buffer must outlive this plottable and keep its
    // strides. The plot's own z is dropped so that the matrix is not held twice, and an empty z is
    // what later tells Snapshot to read through the grid.
    if (values != nullptr) {
        plot_.z.clear();
        grid_.values = values;
        grid_.xStride = xStride;
        grid_.yStride = yStride;
    } else {
        // The grid points into this object's own z, packed row by row with x running fastest, so z
        // must not be resized or replaced after this.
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

// Builds a plot that stands on its own, with packed values and no pointer into a borrowed matrix.
// KGraph::Plots uses it because the graph's record of an intensity plot holds no values.
seam::Plot IntensityPlottable::Snapshot() const {
    seam::Plot p = plot_;
    if (p.z.empty() && grid_.values != nullptr) {
        p.z.resize(static_cast<std::size_t>(p.nx) * static_cast<std::size_t>(p.ny));
        for (int iy = 0; iy < p.ny; ++iy) {
            for (int ix = 0; ix < p.nx; ++ix) {
                // The strides may describe any layout, but the copy is always packed by rows: with
                // nx 3, the point ix 2, iy 1 goes to index 5 and is read from 2 * xStride +
                // yStride.
                p.z[static_cast<std::size_t>(iy) * p.nx + ix] =
                    grid_.values[ix * grid_.xStride + iy * grid_.yStride];
            }
        }
    }
    const IntensityValueScale& scale = p.valueScale;
    // The values are converted to the ones the scale shows, and the scale is then reset, since
    // keeping it would have the next user convert them a second time.
    if (scale.shown != nullptr) {
        for (double& v : p.z) v = scale.shown(IntensityKey(scale, v), scale.parameters);
        p.valueScale = IntensityValueScale{};
    }
    return p;
}

// QCustomPlot takes a negative distance as no hit.
double IntensityPlottable::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

// Reports the centres of the outer columns rather than the edges of their blocks, as
// KGraph::ApplyAutoscale does, so both ways of scaling agree. A grid without points reports no
// range found.
QCPRange IntensityPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = plot_.nx > 0 && plot_.ny > 0;
    return Extent(plot_.xOffset, plot_.xGain, plot_.nx, false);
}

// The rows' counterpart of getKeyRange. The key range passed in is ignored, so the answer covers
// the full height whatever columns are in view.
QCPRange IntensityPlottable::getValueRange(bool& foundRange, QCP::SignDomain,
                                           const QCPRange&) const {
    foundRange = plot_.nx > 0 && plot_.ny > 0;
    return Extent(plot_.yOffset, plot_.yGain, plot_.ny, false);
}

void IntensityPlottable::drawLegendIcon(QCPPainter*, const QRectF&) const {}

// Keeps the finished picture between draws and builds it again only when the place or the axis
// ranges change, since a build goes through BuildIntensityImage for the whole area.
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
    // The size alone decides: a 400 by 300 area drawn on a page scaled by 2 covers 800 by 600
    // pixels and gets a temporary picture, while an export at scale 1 shares the screen's picture.
    const bool onScreen = pixels == r.size();
    QImage scaled;
    QImage& picture = onScreen ? picture_ : scaled;
    // A temporary picture is always built. The screen's is reused as long as it exists and its
    // rectangle and both ranges are the ones it was built for.
    if (!onScreen || picture_.isNull() || r != pictureRect_ ||
        mKeyAxis->range() != pictureKeyRange_ || mValueAxis->range() != pictureValueRange_) {
        picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        IntensityView view;
        // The view runs from outer edge to outer edge. QRect::right() is one less than left plus
        // width (449 for left 50 and width 400), so the sum is used to take in the last pixel
        // fully.
        view.xLeft = mKeyAxis->pixelToCoord(r.left());
        view.xRight = mKeyAxis->pixelToCoord(r.left() + r.width());
        view.yTop = mValueAxis->pixelToCoord(r.top());
        view.yBottom = mValueAxis->pixelToCoord(r.top() + r.height());
        view.width = pixels.width();
        view.height = pixels.height();
        const IntensityColors colors{plot_.colors.data(), static_cast<int>(plot_.colors.size()),
                                     plot_.hiColor, plot_.interpolateColors};
        // At 32 bits a pixel the scan lines have no padding, so the buffer can be filled as one
        // array of width times height. A new QImage is uninitialised, so the builder has to write
        // every pixel.
        BuildIntensityImage(grid_, view, colors, plot_.interpolatePixels,
                            reinterpret_cast<std::uint32_t*>(picture.bits()));
        // Only the screen's picture is remembered with its rectangle and ranges. Noting them for
        // an export would make the next screen draw take an outdated picture as current.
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
        // The target is given in the graph's coordinates. The painter's transform enlarges it to
        // the very pixel size the picture was built for.
        painter->drawImage(QRectF(r), picture);
    }
    painter->restore();
}

// ---- KGraph -----------------------------------------------------------------------

KGraph::KGraph(bool intensity, QWidget* parent) : QCustomPlot(parent), intensity_(intensity) {
    // Without tracking, moves arrive only while a button is held, and both the pointer readout and
    // the mouse shape near the cursor need them at all times.
    setMouseTracking(true);
    // keyPressEvent needs the focus, which a click on the graph gives.
    setFocusPolicy(Qt::ClickFocus);
    // QCustomPlot's own dragging and zooming stay off, because the handlers below do both and
    // would otherwise compete with it.
    setInteractions(QCP::Interactions());
    setNoAntialiasingOnDrag(true);
    yAxis2->setVisible(false);
    xAxis2->setVisible(false);
    setAxisFontSize(fontSize_);
    // The plot area's place is known once laid out: the title is fitted then.
    connect(this, &QCustomPlot::afterLayout, this, &KGraph::FitTitle);
    axisRect()->setBackground(QBrush(background_));
    for (QCPAxis* a : {xAxis, yAxis, xAxis2, yAxis2}) a->setRange(0, 1);
    // The cursor lives on the overlay layer, buffered on its own: dragging it
    // redraws that layer only.
    if (QCPLayer* overlay = layer(QStringLiteral("overlay"))) overlay->setMode(QCPLayer::lmBuffered);
    for (int i = 0; i < 3; ++i) scaling_[i] = seam::AxisScaling{};
    if (intensity_) {
        xAxis->grid()->setVisible(false);
        yAxis->grid()->setVisible(false);
    }
}

QString KGraph::xName() const { return xAxis->label(); }
QString KGraph::yName() const { return yAxis->label(); }
QString KGraph::y2Name() const { return yAxis2->label(); }
void KGraph::setXName(const QString& s) { xAxis->setLabel(s); ScheduleReplot(); }
void KGraph::setYName(const QString& s) { yAxis->setLabel(s); ScheduleReplot(); }
void KGraph::setY2Name(const QString& s) { yAxis2->setLabel(s); ScheduleReplot(); }
bool KGraph::xAxisShown() const { return xAxis->visible(); }
bool KGraph::yAxisShown() const { return yAxis->visible(); }
bool KGraph::y2AxisShown() const { return yAxis2->visible(); }
void KGraph::setXAxisShown(bool on) { xAxis->setVisible(on); ScheduleReplot(); }
void KGraph::setYAxisShown(bool on) { yAxis->setVisible(on); ScheduleReplot(); }
void KGraph::setY2AxisShown(bool on) { yAxis2->setVisible(on); ScheduleReplot(); }

void KGraph::setPlotBackground(const QColor& c) {
    background_ = c;
    axisRect()->setBackground(QBrush(c));
    ScheduleReplot();
}

// Tick labels are one point smaller than axis labels but not below six: 9 gives 8, and 6 gives 6.
// FitTitle starts from the same size and picks up a change at the next layout.
void KGraph::setAxisFontSize(int pt) {
    fontSize_ = pt;
    QFont labelFont = font();
    labelFont.setPointSize(pt);
    QFont tickFont = font();
    tickFont.setPointSize(std::max(pt - 1, 6));
    for (QCPAxis* a : {xAxis, yAxis, xAxis2, yAxis2}) {
        a->setLabelFont(labelFont);
        a->setTickLabelFont(tickFont);
    }
    ScheduleReplot();
}

// A margin of zero or less hands that side back to the automatic layout, as it does for the right
// and top margins.
void KGraph::setLeftMargin(int px) {
    leftMargin_ = px;
    ApplyMargins();
}

void KGraph::setRightMargin(int px) {
    rightMargin_ = px;
    ApplyMargins();
}

void KGraph::setTopMargin(int px) {
    topMargin_ = px;
    ApplyMargins();
}

// Fixes the sides with a positive margin and leaves the rest, always including the bottom, to
// QCustomPlot. All three settings are applied together, so the order in which they were set does
// not matter.
void KGraph::ApplyMargins() {
    QCP::MarginSides automatic = QCP::msAll;
    QMargins m = axisRect()->margins();
    // The side must also leave the automatic set, or the next layout would overwrite the fixed
    // margin.
    if (leftMargin_ > 0) {
        automatic &= ~QCP::msLeft;
        m.setLeft(leftMargin_);
    }
    if (rightMargin_ > 0) {
        automatic &= ~QCP::msRight;
        m.setRight(rightMargin_);
    }
    if (topMargin_ > 0) {
        automatic &= ~QCP::msTop;
        m.setTop(topMargin_);
    }
    axisRect()->setAutoMargins(automatic);
    axisRect()->setMargins(m);
    ScheduleReplot();
}

// Queued replots are merged, so a run of setters before control returns to the event loop costs
// one redraw.
void KGraph::ScheduleReplot() { replot(QCustomPlot::rpQueuedReplot); }

// Adds a line plot and returns its handle. The data goes to a QCustomPlot plottable for drawing,
// and a copy stays in the record for ApplyAutoscale and Plots.
int KGraph::AddLine(const seam::Plot& plot) {
    QPen pen(QColor::fromRgb(static_cast<QRgb>(plot.color & 0xFFFFFF)));
    pen.setWidthF(plot.lineStyle == VAL_THICK_LINE ? 2.5 : 1.0);
    if (plot.lineStyle == VAL_DASH) pen.setStyle(Qt::DashLine);
    QVector<double> x(plot.x.begin(), plot.x.end());
    QVector<double> y(plot.y.begin(), plot.y.end());
    QCPAbstractPlottable* plottable = nullptr;
    if (plot.kind == seam::PlotKind::Waveform) {
        QCPGraph* g = addGraph(xAxis, yAxis);
        // QCPGraph needs ascending keys. The direction of a waveform is read from its first two x
        // values: 5, 4, 3 passes false and is sorted by the graph, while an ascending one skips
        // that work.
        const bool sorted = plot.x.size() < 2 || plot.x[1] >= plot.x[0];
        g->setData(x, y, sorted);
        g->setLineStyle(QCPGraph::lsLine);
        g->setScatterStyle(QCPScatterStyle::ssNone);
        // With many points to a pixel column, QCPGraph draws a reduced set that keeps the outline.
        g->setAdaptiveSampling(true);
        plottable = g;
    } else {
        // A curve joins its points in the order given, so x may run back or repeat, which a graph
        // sorted by key cannot show.
        auto* c = new QCPCurve(xAxis, yAxis);
        c->setData(x, y);
        c->setLineStyle(QCPCurve::lsLine);
        c->setScatterStyle(QCPScatterStyle::ssNone);
        plottable = c;
    }
    plottable->setPen(pen);
    plottable->setSelectable(QCP::stNone);
    plottable->setAntialiased(true);
    // QCustomPlot owns the plottable and the record only points to it. The record must be in place
    // before ApplyAutoscale, which reads the records and not the plottables.
    records_.push_back(Record{nextHandle_, plot, plottable});
    ApplyAutoscale();
    ScheduleReplot();
    // Handles only count up and are not given out again after a deletion, so an old handle cannot
    // come to mean a newer plot.
    return nextHandle_++;
}

// Adds an image and returns its handle. When values is not null the matrix is read in place at
// every build of the picture, so the caller must keep it until the plot is deleted.
int KGraph::AddIntensity(const seam::Plot& plot, const double* values, long long xStride,
                         long long yStride) {
    // The plottable registers itself with the graph of its axes, which owns it from here on.
    auto* p = new IntensityPlottable(xAxis, yAxis, plot, values, xStride, yStride);
    seam::Plot geometry = plot;  // the values live in the plottable only
    geometry.z.clear();
    records_.push_back(Record{nextHandle_, std::move(geometry), p});
    ApplyAutoscale();
    ScheduleReplot();
    return nextHandle_++;
}

// Removes one plot, or all of them for VAL_ALL_PLOTS. An unknown handle returns UIEBadArgument and
// changes nothing, whereas deleting all from an empty graph succeeds.
int KGraph::DeletePlot(int handle) {
    if (handle == VAL_ALL_PLOTS) {
        for (Record& r : records_) removePlottable(r.plottable);
        records_.clear();
    } else {
        auto it = std::find_if(records_.begin(), records_.end(),
                               [&](const Record& r) { return r.handle == handle; });
        if (it == records_.end()) return UIEBadArgument;
        // removePlottable deletes the object, so the record with its pointer has to go straight
        // after, before anything walks the records.
        removePlottable(it->plottable);
        records_.erase(it);
    }
    ApplyAutoscale();
    ScheduleReplot();
    return 0;
}

std::vector<seam::Plot> KGraph::Plots() const {
    std::vector<seam::Plot> out;
    for (const Record& r : records_) {
        // The cast gives null for line plots, whose records are complete. Image records lack their
        // values, so those come from the plottable.
        auto* intensity = dynamic_cast<const IntensityPlottable*>(r.plottable);
        out.push_back(intensity != nullptr ? intensity->Snapshot() : r.plot);
    }
    return out;
}

QCPAxis* KGraph::AxisOf(int axis) const {
    switch (axis) {
        case VAL_XAXIS: return xAxis;
        case VAL_LEFT_YAXIS: return yAxis;
        case VAL_RIGHT_YAXIS: return yAxis2;
        default: return nullptr;
    }
}

// Sets how an axis finds its range. The settings kept here are also what ResetView returns to
// after the user has zoomed or panned.
int KGraph::SetScaling(int axis, int mode, double min, double max) {
    QCPAxis* a = AxisOf(axis);
    if (a == nullptr || (mode != VAL_MANUAL && mode != VAL_AUTOSCALE)) return UIEBadArgument;
    if (mode == VAL_MANUAL) {
        // Written as a negated comparison, so that equal limits are refused along with reversed
        // ones.
        if (!Finite(min) || !Finite(max) || !(max > min)) return UIEBadArgument;
        // The axis number doubles as the index, so the three axis constants must lie within 0 to
        // 2. AxisOf has already turned away any other number.
        scaling_[axis] = seam::AxisScaling{VAL_MANUAL, min, max};
        a->setRange(min, max);
    } else {
        // The limits are stored but not used in this mode. The range comes from the plots.
        scaling_[axis] = seam::AxisScaling{VAL_AUTOSCALE, min, max};
        ApplyAutoscale();
    }
    ScheduleReplot();
    return 0;
}

seam::AxisScaling KGraph::Scaling(int axis) const {
    if (axis < 0 || axis > 2) return {};
    return scaling_[axis];
}

// Fits the autoscaled x and left y axes to all plots together and leaves manual axes alone. It
// sets ranges directly, so linked graphs follow only where the caller calls FollowLinks, as
// ResetView does.
void KGraph::ApplyAutoscale() {
    const double inf = std::numeric_limits<double>::infinity();
    double lo[2] = {inf, inf}, hi[2] = {-inf, -inf};
    bool pad[2] = {false, false};
    auto take = [&](int axis, double v) {
        // A single infinite value would otherwise stretch the range without end.
        if (!Finite(v)) return;
        lo[axis] = std::min(lo[axis], v);
        hi[axis] = std::max(hi[axis], v);
    };
    for (const Record& r : records_) {
        const seam::Plot& p = r.plot;
        if (p.kind == seam::PlotKind::Waveform || p.kind == seam::PlotKind::XY) {
            for (double v : p.x) take(0, v);
            for (double v : p.y) take(1, v);
            // A waveform gets air above and below but fills the width, an XY plot gets it on both
            // axes, and an image alone gets none, so it reaches the edges of the plot area.
            pad[1] = true;
            if (p.kind == seam::PlotKind::XY) pad[0] = true;
        } else if (p.nx > 0 && p.ny > 0) {
            const QCPRange kx = Extent(p.xOffset, p.xGain, p.nx, false);
            const QCPRange ky = Extent(p.yOffset, p.yGain, p.ny, false);
            take(0, kx.lower), take(0, kx.upper), take(1, ky.lower), take(1, ky.upper);
        }
    }
    // A graph emptied of its plots shows its autoscaled axes as it did at
    // start, not the range of what it held before.
    if (records_.empty()) {
        QCPAxis* all[3] = {xAxis, yAxis, yAxis2};
        for (int i = 0; i < 3; ++i) {
            if (scaling_[i].mode == VAL_AUTOSCALE) all[i]->setRange(0, 1);
        }
        return;
    }
    QCPAxis* axes[2] = {xAxis, yAxis};
    for (int i = 0; i < 2; ++i) {
        // The bounds start as plus and minus infinity, so a lower one above the upper means no
        // finite value was found. The axis then keeps the range it has.
        if (scaling_[i].mode != VAL_AUTOSCALE || lo[i] > hi[i]) continue;
        double a = lo[i], b = hi[i];
        // Flat data would give an empty range. A constant 5 is shown from 4.5 to 5.5, and a
        // constant 0 from -1 to 1.
        if (b - a <= 0) {
            const double d = a != 0 ? std::abs(a) * 0.1 : 1.0;
            a -= d, b += d;
        } else if (pad[i]) {
            // Five percent on each side: 0 to 10 becomes -0.5 to 10.5.
            const double d = (b - a) * 0.05;
            a -= d, b += d;
        }
        axes[i]->setRange(a, b);
    }
}

// Switches the one cursor on or off: any positive number means on. Repeating the current state
// only schedules a redraw, so an existing cursor keeps its place.
void KGraph::SetNumCursors(int n) {
    if (n > 0 && !cursorOn_) {
        cursorOn_ = true;
        // A new cursor starts in the middle of the current view, where it is sure to be visible.
        cursorX_ = xAxis->range().center();
        cursorY_ = yAxis->range().center();
        // The outlines first: items of one layer are drawn in the order made.
        outlineV_ = new QCPItemStraightLine(this);
        outlineH_ = new QCPItemStraightLine(this);
        cursorV_ = new QCPItemStraightLine(this);
        cursorH_ = new QCPItemStraightLine(this);
        QPen outline(Qt::black);
        outline.setWidth(4);
        for (QCPItemStraightLine* l : {outlineV_, outlineH_, cursorV_, cursorH_}) {
            l->setLayer(QStringLiteral("overlay"));
            l->setSelectable(false);
            l->setAntialiased(false);
            l->setPen(outline);
        }
        // Colour and place are set only now because SetCursorColor skips lines that do not exist
        // yet. A colour chosen before the cursor was switched on takes effect here.
        SetCursorColor(cursorColor_);
        PlaceCursorItems();
    } else if (n <= 0 && cursorOn_) {
        cursorOn_ = false;
        // Ending the drag here keeps the coming button release from reporting a commit for a
        // cursor that is gone.
        dragging_ = false;
        for (QCPItemStraightLine* l : {outlineV_, outlineH_, cursorV_, cursorH_}) removeItem(l);
        // removeItem has deleted the lines, and SetCursorColor tells by null whether there are
        // any.
        cursorV_ = cursorH_ = outlineV_ = outlineH_ = nullptr;
        unsetCursor();
    }
    ScheduleReplot();
}

void KGraph::SetTitle(const QString& title) {
    // Drawn in the margin above the plot area rather than in a layout row of
    // its own, so that the plot area keeps the top it shares with the graphs
    // beside it (their frequency axes line up).
    if (title_ == nullptr) {
        title_ = new QCPItemText(this);
        // The text lies outside the plot area, so clipping to that area would hide it.
        title_->setClipToAxisRect(false);
        title_->setSelectable(false);
        title_->position->setType(QCPItemPosition::ptAxisRectRatio);
        // The anchor is the middle of the plot area's top edge in axis rectangle ratios, and the
        // text sits on it by its bottom edge, raised by the padding. It follows the plot area
        // without being placed again.
        title_->position->setCoords(0.5, 0);
        title_->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        title_->setPadding(QMargins(0, 0, 0, 5));
    }
    // The full text is kept apart from the item, whose text may be elided. Title returns this one,
    // and a wider layout can restore it.
    fullTitle_ = title;
    FitTitle();
    ScheduleReplot();
}

void KGraph::FitTitle() {
    if (title_ == nullptr) return;
    // The title is centred over the plot area, which sits right of the graph's
    // middle (the frequency axis takes the left margin): it has twice the
    // nearer side's room.
    const int centre = axisRect()->rect().center().x();
    // In a view 400 wide with the centre at 220, the nearer side has 180, so the room is 2 * 180 -
    // 8 = 352. The floor of 1 keeps a very narrow graph from giving a negative width.
    const int room = std::max(2 * std::min(centre, viewport().width() - centre) - 8, 1);
    // The largest size, down to three points smaller, at which it fits; what
    // still does not fit at the smallest is elided.
    QFont f = font();
    f.setBold(true);
    const int smallest = std::max(fontSize_ - 3, 6);
    // From size 9 the loop measures 9, 8 and 7. If none fits it ends at 6 without measuring, and
    // the eliding below handles the rest. A title that fits passes through that call unchanged.
    int size = fontSize_;
    for (; size > smallest; --size) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(fullTitle_) <= room) break;
    }
    f.setPointSize(size);
    title_->setFont(f);
    title_->setText(QFontMetrics(f).elidedText(fullTitle_, Qt::ElideMiddle, room));
    title_->setVisible(!fullTitle_.isEmpty());
}

// Fits the title for a picture of another size by laying the graph out at that size for a moment.
// The widget's own viewport is put back, but the title keeps this fit until the next layout fits
// it again.
void KGraph::FitTitleTo(int width, int height) {
    const QRect own = viewport();
    setViewport(QRect(0, 0, width, height));
    updateLayout();
    FitTitle();
    setViewport(own);
}

QString KGraph::Title() const { return fullTitle_; }

// Gives the last pointer place in axis coordinates. It returns false and leaves both outputs
// untouched while the pointer is off the plot area. Either output may be null.
bool KGraph::Pointer(double* x, double* y) const {
    if (!pointerInside_) return false;
    if (x) *x = pointerX_;
    if (y) *y = pointerY_;
    return true;
}

void KGraph::PointerAt(const QPointF& pos, bool inside) {
    // Being over the widget is not enough: margins and axis labels count as outside.
    inside = inside && axisRect()->rect().contains(pos.toPoint());
    PointerMoved(inside, xAxis->pixelToCoord(pos.x()), yAxis->pixelToCoord(pos.y()));
}

void KGraph::PointerMoved(bool inside, double x, double y) {
    const bool wasInside = pointerInside_;
    pointerInside_ = inside;
    if (inside) {
        pointerX_ = x;
        pointerY_ = y;
    }
    // The step out of the plot area is reported once too, so that a readout can clear itself.
    // Moves that start and end outside stay silent.
    if ((inside || wasInside) && onPointerEvent) onPointerEvent(EVENT_MOUSE_POINTER_MOVE);
}

void KGraph::enterEvent(QEnterEvent* event) {
    PointerAt(event->position(), true);
    QCustomPlot::enterEvent(event);
}

void KGraph::leaveEvent(QEvent* event) {
    // The position does not matter here, since the coordinates of an outside pointer are not
    // stored.
    PointerAt(QPointF(), false);
    QCustomPlot::leaveEvent(event);
}

namespace {

// How many of n steps of size step (either sign) from v stay within
// [lo, hi]: n itself, or as many as there is room for in its direction.
int StepsWithin(double v, double step, int n, double lo, double hi) {
    if (n == 0 || step == 0) return 0;
    // A negative count with a negative step moves up as well, so the direction comes from both
    // signs. From v 0 with step 0.5 in [0, 2], 10 steps become 4, and -10 become 0.
    const bool up = (n > 0) == (step > 0);
    const double room = up ? hi - v : v - lo;
    if (room < 0) return 0;
    // A whisker of tolerance: a step that lands on the edge is inside.
    const double fit = std::floor(room / std::abs(step) * (1 + 1e-12) + 1e-9);
    // The bound is checked before the conversion, because a double too large for an int has no
    // defined result.
    const int most = fit < INT_MAX ? static_cast<int>(fit) : INT_MAX;
    return n > 0 ? std::min(n, most) : -std::min(-n, most);
}

}  // namespace

// Finds the first image among the records, or null. The pointer leads into the records and holds
// only until one is added or deleted.
const seam::Plot* KGraph::ImagePlot() const {
    const auto image = std::find_if(records_.begin(), records_.end(), [](const Record& r) {
        return r.plot.kind == seam::PlotKind::Intensity ||
               r.plot.kind == seam::PlotKind::ScaledIntensity;
    });
    return image == records_.end() ? nullptr : &image->plot;
}

// Moves the cursor by whole columns and rows of the first image and returns whether it moved.
// Without a cursor or an image it does nothing.
bool KGraph::StepCursor(int columns, int rows) {
    const seam::Plot* image = ImagePlot();
    if (!cursorOn_ || image == nullptr) return false;
    const seam::Plot& p = *image;
    const QCPRange kx = Extent(p.xOffset, p.xGain, p.nx, false);
    const QCPRange ky = Extent(p.yOffset, p.yGain, p.ny, false);
    // Steps that would leave the image stop at its last point on the way.
    columns = StepsWithin(cursorX_, p.xGain, columns, kx.lower, kx.upper + std::abs(p.xGain));
    rows = StepsWithin(cursorY_, p.yGain, rows, ky.lower, ky.upper + std::abs(p.yGain));
    if (columns == 0 && rows == 0) return false;
    // The move is counted from where the cursor is, so one dragged between two points keeps its
    // distance from the grid. With a negative gain a positive step lowers the coordinate.
    const double x = cursorX_ + columns * p.xGain, y = cursorY_ + rows * p.yGain;
    SetCursor(x, y);
    // A cursor stepped out of the view takes the view along with it.
    const QCPRange xr = xAxis->range(), yr = yAxis->range();
    // The view shifts by the distance the cursor moved: with a view of 0 to 10 and gain 1, a step
    // from 9.5 to 10.5 shows 1 to 11. ShowRange takes linked graphs along.
    if (!xr.contains(x)) ShowRange(xAxis, xr + columns * p.xGain);
    if (!yr.contains(y)) ShowRange(yAxis, yr + rows * p.yGain);
    return true;
}

// The steps of the cursor keys: an arrow moves by one row or column, with
// Shift by ten; Page Up and Page Down by the time the view shows, earlier
// and later.
int KGraph::PageColumns() const {
    const seam::Plot* image = ImagePlot();
    if (image == nullptr || image->xGain == 0) return 0;
    // A view 10 wide with a gain of 0.5 pages by 20 columns. The lower limit makes a page move at
    // least one column when zoomed in far, and the upper one keeps the result within an int.
    const double columns = std::round(xAxis->range().size() / std::abs(image->xGain));
    return static_cast<int>(std::clamp(columns, 1.0, 1e9));
}

void KGraph::keyPressEvent(QKeyEvent* event) {
    // Home is handled before the cursor is looked at, so it restores the view in graphs without a
    // cursor too.
    if (event->key() == Qt::Key_Home && zoomable_) {
        ResetView();
        event->accept();
        return;
    }
    const int stride = event->modifiers() & Qt::ShiftModifier ? kShiftSteps : 1;
    int columns = 0, rows = 0;
    switch (event->key()) {
        case Qt::Key_Left: columns = -stride; break;
        case Qt::Key_Right: columns = stride; break;
        case Qt::Key_Down: rows = -stride; break;
        case Qt::Key_Up: rows = stride; break;
        case Qt::Key_PageUp: columns = -PageColumns(); break;
        case Qt::Key_PageDown: columns = PageColumns(); break;
        default: QCustomPlot::keyPressEvent(event); return;
    }
    // Without a cursor the keys go on to the base class instead of being used up here.
    if (!cursorOn_) {
        QCustomPlot::keyPressEvent(event);
        return;
    }
    event->accept();
    // Each key press that moves the cursor is a finished change, so it reports a commit at once. A
    // press that moves nothing reports nothing.
    if (StepCursor(columns, rows) && onCursorEvent) onCursorEvent(EVENT_COMMIT);
}

// Places the cursor as given, without limiting it to the view and without calling onCursorEvent.
// Callers who act for the user do both themselves.
void KGraph::SetCursor(double x, double y) {
    cursorX_ = x;
    cursorY_ = y;
    PlaceCursorItems();
    ScheduleReplot();
}

void KGraph::Cursor(double* x, double* y) const {
    if (x) *x = cursorX_;
    if (y) *y = cursorY_;
}

void KGraph::SetCursorColor(int rgb) {
    cursorColor_ = rgb & 0xFFFFFF;
    // Two whole pixels, not smoothed: a smoothed line blends with the image
    // under it and no longer shows the cursor's colour.
    QPen pen(QColor::fromRgb(static_cast<QRgb>(cursorColor_)));
    pen.setWidth(2);
    // A black cursor gets a white outline, so that it too stands out.
    QPen outline(cursorColor_ == 0 ? Qt::white : Qt::black);
    outline.setWidth(4);
    for (QCPItemStraightLine* l : {outlineV_, outlineH_}) {
        // The lines are null while the cursor is off. The colour is still remembered and used when
        // it is switched on.
        if (l) l->setPen(outline);
    }
    for (QCPItemStraightLine* l : {cursorV_, cursorH_}) {
        if (l) {
            l->setPen(pen);
            l->setAntialiased(false);
        }
    }
    ScheduleReplot();
}

void KGraph::PlaceCursorItems() {
    if (!cursorOn_) return;
    for (QCPItemStraightLine* v : {outlineV_, cursorV_}) {
        // A straight line item runs without end through its two points, so any two different
        // values along the line serve. For the vertical one only x counts.
        v->point1->setCoords(cursorX_, 0);
        v->point2->setCoords(cursorX_, 1);
    }
    for (QCPItemStraightLine* h : {outlineH_, cursorH_}) {
        h->point1->setCoords(0, cursorY_);
        h->point2->setCoords(1, cursorY_);
    }
}

// True within six pixels of either line, at any point along it, as long as the position is in the
// plot area. Pixels rather than coordinates keep the grip the same at every zoom.
bool KGraph::NearCursor(const QPointF& pos) const {
    if (!cursorOn_) return false;
    constexpr double kTolerance = 6.0;
    const double px = xAxis->coordToPixel(cursorX_);
    const double py = yAxis->coordToPixel(cursorY_);
    return axisRect()->rect().contains(pos.toPoint()) &&
           (std::abs(pos.x() - px) <= kTolerance || std::abs(pos.y() - py) <= kTolerance);
}

QPointF KGraph::ClampToAxes(double x, double y) const {
    const QCPRange xr = xAxis->range(), yr = yAxis->range();
    return QPointF(std::clamp(x, xr.lower, xr.upper), std::clamp(y, yr.lower, yr.upper));
}

void KGraph::resizeEvent(QResizeEvent* event) {
    // About one tick for each 110 pixels of width and 70 of height, so 550 by 350 asks for 5 and
    // 5, within limits of 2 and 10.
    const int xTicks = std::clamp(width() / 110, 2, 10);
    const int yTicks = std::clamp(height() / 70, 2, 10);
    xAxis->ticker()->setTickCount(xTicks);
    xAxis2->ticker()->setTickCount(xTicks);
    yAxis->ticker()->setTickCount(yTicks);
    yAxis2->ticker()->setTickCount(yTicks);
    QCustomPlot::resizeEvent(event);
}

// ---- The user's view: zoom and pan ----------------------------------------------

namespace {

// Each wheel notch (120 eighths of a degree) shows 85 % of the range.
constexpr double kZoomPerNotch = 0.85;
// A right or Shift drag shorter than this is a click, not a box.
constexpr int kSmallestBox = 5;

// "graph.x" or "graph.y": the graph's name and the axis letter.
bool ParseLink(const QString& link, QString* graph, QChar* axis) {
    // The last dot splits the text, so a graph's name may itself hold dots: "a.b.x" is graph
    // "a.b", axis x. An empty name or more than one character after the dot is refused.
    const qsizetype dot = link.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot != link.size() - 2) return false;
    *graph = link.left(dot);
    *axis = link.at(dot + 1);
    return *axis == QLatin1Char('x') || *axis == QLatin1Char('y');
}

}  // namespace

// Collects the axes that share a range with this one, whichever side declares the link, searching
// all graphs of the window by object name. Only the x and left y axes can be linked.
std::vector<QCPAxis*> KGraph::LinkedAxes(QCPAxis* axis) const {
    std::vector<QCPAxis*> linked;
    const QChar mine = axis == xAxis ? QLatin1Char('x') : axis == yAxis ? QLatin1Char('y') : QChar();
    if (mine.isNull()) return linked;
    const auto axisOf = [](const KGraph* g, QChar letter) {
        return letter == QLatin1Char('x') ? g->xAxis : g->yAxis;
    };
    for (const KGraph* g : window()->findChildren<KGraph*>()) {
        if (g == this) continue;
        QString graph;
        QChar letter;
        // The links this graph names, and those the other graph names to it.
        if (ParseLink(mine == QLatin1Char('x') ? xLink_ : yLink_, &graph, &letter) &&
            graph == g->objectName()) {
            linked.push_back(axisOf(g, letter));
        }
        // When two graphs name each other the same axis is collected twice. That is harmless, as
        // FollowLinks finds the range already equal the second time.
        for (const QChar theirs : {QLatin1Char('x'), QLatin1Char('y')}) {
            if (ParseLink(theirs == QLatin1Char('x') ? g->xLink_ : g->yLink_, &graph, &letter) &&
                graph == objectName() && letter == mine) {
                linked.push_back(axisOf(g, theirs));
            }
        }
    }
    return linked;
}

// Copies the range to the directly linked axes only. It does not call itself for them, so links
// that form a circle cannot run on, and a graph further along a chain is not reached.
void KGraph::FollowLinks(QCPAxis* axis) {
    for (QCPAxis* other : LinkedAxes(axis)) {
        if (other->range() == axis->range()) continue;
        other->setRange(axis->range());
        other->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
    }
}

// Tells which axes a gesture at this place is for: both in the plot area, x alone below it, y
// alone left of it. The corners and the right and top margins give none, which callers take as not
// theirs.
std::vector<QCPAxis*> KGraph::AxesAt(const QPointF& pos) const {
    const QRect r = axisRect()->rect();
    if (r.contains(pos.toPoint())) return {xAxis, yAxis};
    if (pos.x() >= r.left() && pos.x() <= r.right() && pos.y() > r.bottom()) return {xAxis};
    if (pos.y() >= r.top() && pos.y() <= r.bottom() && pos.x() < r.left()) return {yAxis};
    return {};
}

// Scales one axis, or both for null, about the pointer. A factor below 1 zooms in. Zero, negative
// and non-finite factors are ignored, as they would spoil the range.
void KGraph::ZoomAt(QCPAxis* axis, double factor, const QPointF& pos) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const std::vector<QCPAxis*> axes = axis != nullptr ? std::vector<QCPAxis*>{axis}
                                                       : std::vector<QCPAxis*>{xAxis, yAxis};
    for (QCPAxis* a : axes) {
        // The coordinate under the pointer stays where it is: 0 to 10 scaled by 0.5 about 4
        // becomes 2 to 7.
        const double about = a->pixelToCoord(a->orientation() == Qt::Horizontal ? pos.x() : pos.y());
        a->scaleRange(factor, about);
        FollowLinks(a);
    }
    ScheduleReplot();
}

// Shows a range the user chose, here and in linked graphs, without touching the stored scaling.
// Empty, reversed or non-finite ranges are ignored and the view stays.
void KGraph::ShowRange(QCPAxis* axis, const QCPRange& range) {
    if (axis == nullptr || !Finite(range.lower) || !Finite(range.upper) || !(range.upper > range.lower)) {
        return;
    }
    axis->setRange(range);
    FollowLinks(axis);
    ScheduleReplot();
}

// Zooming and panning leave the scaling settings alone, so those still describe the start view:
// manual axes return to their limits, the others are fitted to the plots. Links follow last, once
// both ranges are final.
void KGraph::ResetView() {
    QCPAxis* axes[2] = {xAxis, yAxis};
    for (int i = 0; i < 2; ++i) {
        if (scaling_[i].mode == VAL_MANUAL) axes[i]->setRange(scaling_[i].min, scaling_[i].max);
    }
    ApplyAutoscale();
    for (QCPAxis* a : axes) FollowLinks(a);
    ScheduleReplot();
}

void KGraph::wheelEvent(QWheelEvent* event) {
    const std::vector<QCPAxis*> axes = zoomable_ ? AxesAt(event->position()) : std::vector<QCPAxis*>{};
    if (axes.empty() || event->angleDelta().y() == 0) {
        QCustomPlot::wheelEvent(event);
        return;
    }
    // One notch forward gives 0.85, one back about 1.18, which undoes it exactly. Fine wheels send
    // parts of a notch, and 60 gives about 0.92, so two of them equal one notch.
    const double factor = std::pow(kZoomPerNotch, event->angleDelta().y() / 120.0);
    ZoomAt(axes.size() == 1 ? axes.front() : nullptr, factor, event->position());
    // The mouse has not moved but the coordinates under it may have, so the pointer is reported
    // again.
    PointerAt(event->position(), true);
    event->accept();
}

void KGraph::mouseDoubleClickEvent(QMouseEvent* event) {
    if (zoomable_ && event->button() == Qt::LeftButton && !AxesAt(event->position()).empty()) {
        ResetView();
        event->accept();
        return;
    }
    QCustomPlot::mouseDoubleClickEvent(event);
}

bool KGraph::event(QEvent* event) {
    // Some platforms send the menu event on the press, before it is known whether a drag follows.
    // Only the mouse's own is held back: one from the keyboard passes, as does the one
    // mouseReleaseEvent raises with another reason.
    if (zoomable_ && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();  // raised again on the release, when the press was no drag
        return true;
    }
    return QCustomPlot::event(event);
}

// The order of the tests sets who gets a press: first the zoom box, then the cursor, then panning.
// A cursor therefore takes the plain left button from panning.
void KGraph::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const bool box = event->button() == Qt::RightButton ||
                     (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    // Another button pressed during a gesture does not start a second one, and the release is
    // matched to the button noted here.
    if (zoomable_ && gesture_ == Gesture::None && box && !AxesAt(pos).empty()) {
        gesture_ = Gesture::Box;
        gestureButton_ = event->button();
        gestureStart_ = pos;
        gestureMoved_ = false;
        event->accept();
        return;
    }
    if (cursorOn_ && event->button() == Qt::LeftButton &&
        axisRect()->rect().contains(pos.toPoint())) {
        dragging_ = true;
        moved_ = false;
        if (NearCursor(pos)) {
            // The distance to the cursor is kept so that it does not jump. With the cursor at
            // pixel (100, 80), a press at (103, 200) stores (3, 120), and a move to (113, 200)
            // puts the cursor at (110, 80).
            grabOffset_ = pos - QPointF(xAxis->coordToPixel(cursorX_), yAxis->coordToPixel(cursorY_));
            // Grabbing one line keeps the other coordinate where it is.
        } else {
            // A press away from both lines brings the cursor to the pointer and lets the drag go
            // on from there. Marking it as moved makes a plain click end in a commit too.
            grabOffset_ = QPointF(0, 0);
            const QPointF c = ClampToAxes(xAxis->pixelToCoord(pos.x()), yAxis->pixelToCoord(pos.y()));
            SetCursor(c.x(), c.y());
            moved_ = true;
            if (onCursorEvent) onCursorEvent(EVENT_VAL_CHANGED);
        }
        setCursor(Qt::SizeAllCursor);
        event->accept();
        return;
    }
    // Without a cursor the left button pans; the middle button always does.
    if (zoomable_ && gesture_ == Gesture::None &&
        (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) &&
        axisRect()->rect().contains(pos.toPoint())) {
        gesture_ = Gesture::Pan;
        gestureButton_ = event->button();
        gestureStart_ = pos;
        gestureMoved_ = false;
        // The ranges at the press are the fixed base of the whole drag.
        panX_ = xAxis->range();
        panY_ = yAxis->range();
        event->accept();
        return;
    }
    QCustomPlot::mousePressEvent(event);
}

void KGraph::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    PointerAt(pos, true);
    if (gesture_ != Gesture::None) {
        const QPointF moved = pos - gestureStart_;
        // Once passed, the threshold stays passed, so a box drawn back towards its start does not
        // turn into a click.
        gestureMoved_ = gestureMoved_ || std::abs(moved.x()) >= kSmallestBox ||
                        std::abs(moved.y()) >= kSmallestBox;
        if (gesture_ == Gesture::Pan) {
            // Where the press was, in the range shown then, is where the
            // pointer is now.
            const auto follow = [&](QCPAxis* a, const QCPRange& before, double from, double to) {
                // Both positions must be read in the range shown at the press, as the current one
                // has already been shifted by earlier moves. With 0 to 10 over 100 pixels, a drag
                // of 20 to the right gives a shift of -2 and shows -2 to 8.
                a->setRange(before);
                const double shift = a->pixelToCoord(from) - a->pixelToCoord(to);
                a->setRange(before.lower + shift, before.upper + shift);
                FollowLinks(a);
            };
            follow(xAxis, panX_, gestureStart_.x(), pos.x());
            follow(yAxis, panY_, gestureStart_.y(), pos.y());
            ScheduleReplot();
        } else if (gestureMoved_) {
            // Made on first use and then hidden and shown again. The graph is its parent and
            // deletes it.
            if (band_ == nullptr) band_ = new QRubberBand(QRubberBand::Rectangle, this);
            band_->setGeometry(QRectF(gestureStart_, pos).normalized().toRect());
            band_->show();
        }
        event->accept();
        return;
    }
    if (dragging_ && cursorOn_) {
        const QPointF p = pos - grabOffset_;
        const QPointF c = ClampToAxes(xAxis->pixelToCoord(p.x()), yAxis->pixelToCoord(p.y()));
        // A pointer beyond the edge keeps giving the same limited position, and those moves cause
        // neither a redraw nor a callback.
        if (c.x() != cursorX_ || c.y() != cursorY_) {
            cursorX_ = c.x();
            cursorY_ = c.y();
            PlaceCursorItems();
            // SetCursor would redraw the whole graph, so the drag moves the lines itself and
            // redraws only their layer, at once.
            cursorV_->layer()->replot();
            moved_ = true;
            if (onCursorEvent) onCursorEvent(EVENT_VAL_CHANGED);
        }
        event->accept();
        return;
    }
    if (cursorOn_) {
        if (NearCursor(pos)) {
            setCursor(Qt::SizeAllCursor);
        } else if (axisRect()->rect().contains(pos.toPoint())) {
            setCursor(Qt::CrossCursor);
        } else {
            unsetCursor();
        }
    }
    QCustomPlot::mouseMoveEvent(event);
}

void KGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (gesture_ != Gesture::None && event->button() == gestureButton_) {
        const Gesture gesture = gesture_;
        // The state is cleared before anything below runs, so whatever the new range or the menu
        // sets off finds no gesture under way.
        gesture_ = Gesture::None;
        if (band_ != nullptr) band_->hide();
        event->accept();
        // Panning has already been applied move by move, so there is nothing left to do.
        if (gesture != Gesture::Box) return;
        const QPointF pos = event->position();
        if (gestureMoved_) {
            // The box's sides become the range of each axis it was drawn for.
            for (QCPAxis* a : AxesAt(gestureStart_)) {
                const bool horizontal = a->orientation() == Qt::Horizontal;
                const double from = a->pixelToCoord(horizontal ? gestureStart_.x() : gestureStart_.y());
                const double to = a->pixelToCoord(horizontal ? pos.x() : pos.y());
                // A box thinner than the threshold in one direction leaves that axis alone, so a
                // flat drag across the image zooms x without changing y.
                if (std::abs((horizontal ? pos.x() - gestureStart_.x() : pos.y() - gestureStart_.y())) <
                    kSmallestBox) {
                    continue;
                }
                // A box may be drawn in any direction, and y coordinates normally fall as pixels
                // rise, so the two ends are put in order first.
                ShowRange(a, QCPRange(std::min(from, to), std::max(from, to)));
            }
        } else if (gestureButton_ == Qt::RightButton) {
            // A right press without a drag asks for the menu now. The reason Other lets it past
            // the check in event, and the base class hands it to contextMenuEvent. A Shift click
            // without a drag does nothing.
            QContextMenuEvent menu(QContextMenuEvent::Other, pos.toPoint(), mapToGlobal(pos.toPoint()),
                                   event->modifiers());
            QCustomPlot::event(&menu);
        }
        return;
    }
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        // The flags are cleared before the callback, so that a handler sees the drag as finished.
        const bool moved = moved_;
        moved_ = false;
        event->accept();
        // Moves during the drag report EVENT_VAL_CHANGED and the release one EVENT_COMMIT, but
        // only if the cursor moved.
        if (moved && cursorOn_ && onCursorEvent) onCursorEvent(EVENT_COMMIT);
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
}

void KGraph::contextMenuEvent(QContextMenuEvent* event) {
    if (!onExportRequest || dragging_) {
        QCustomPlot::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction* exportAction = menu.addAction(QStringLiteral("Export…"));
    // A dismissed menu returns null, which matches no action, so nothing is exported.
    if (menu.exec(event->globalPos()) == exportAction) onExportRequest();
    event->accept();
}

// ---- KSwitch ------------------------------------------------------------------------

KSwitch::KSwitch(QWidget* parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
}

QSize KSwitch::sizeHint() const {
    const QFontMetrics fm(font());
    // The wider of the two texts sets the track, so toggling does not change the size. A text 20
    // wide gives a track of 54. paintEvent repeats this sum, and the two must stay the same.
    const int textW = std::max(fm.horizontalAdvance(onText_), fm.horizontalAdvance(offText_));
    const int trackW = textW + 34;
    const int h = std::max(fm.height() + 8, 22);
    int w = trackW;
    if (!text().isEmpty()) w += 6 + fm.horizontalAdvance(text());
    return QSize(w, h);
}

// The full rectangle takes clicks, since the check box would otherwise go by where its style
// places the indicator and label, which is not what is drawn here.
bool KSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void KSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics fm(font());
    const int textW = std::max(fm.horizontalAdvance(onText_), fm.horizontalAdvance(offText_));
    // A widget lower than the hint gets a flatter track instead of one cut off.
    const int h = std::min(height(), std::max(fm.height() + 8, 22));
    // The half pixel puts the one-pixel border on pixel centres, where smoothing leaves it sharp.
    const QRectF track(0.5, (height() - h) / 2.0 + 0.5, textW + 34 - 1, h - 1);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    QColor fill = on ? QColor(46, 160, 67) : QColor(150, 150, 150);
    if (!enabled) fill = fill.lighter(150);
    p.setPen(QPen(enabled ? QColor(90, 90, 90) : QColor(180, 180, 180), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, h / 2.0, h / 2.0);
    const double d = h - 6;
    // The knob stands three pixels in from the right end when on and from the left end when off.
    // The state's text takes the space it leaves free.
    const double kx = on ? track.right() - 3 - d : track.left() + 3;
    p.setBrush(enabled ? QColor(250, 250, 250) : QColor(230, 230, 230));
    p.drawEllipse(QRectF(kx, track.top() + 3, d, d));
    p.setPen(enabled ? Qt::white : QColor(245, 245, 245));
    QRectF textRect = on ? QRectF(track.left() + 8, track.top(), track.width() - d - 14, track.height())
                         : QRectF(track.left() + d + 6, track.top(), track.width() - d - 14, track.height());
    p.drawText(textRect, Qt::AlignCenter, on ? onText_ : offText_);
    if (!text().isEmpty()) {
        p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(QRectF(track.right() + 6, 0, width() - track.right() - 6, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), h / 2.0, h / 2.0);
    }
}

// ---- KLed -------------------------------------------------------------------------------

KLed::KLed(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KLed::setOn(bool on) {
    on_ = on;
    update();
}

void KLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // One pixel is left on each side for the outline, and the smaller dimension keeps the lamp
    // round and centred.
    const double d = std::min(width(), height()) - 2;
    const QRectF r((width() - d) / 2, (height() - d) / 2, d, d);
    // The unlit lamp is its own colour at a quarter of the brightness, so it still shows which
    // colour it would light in.
    const QColor base = on_ ? onColor_ : onColor_.darker(400);
    // The bright point sits up and left of the centre, which gives the lamp its rounded look.
    QRadialGradient g(r.center() - QPointF(d / 6, d / 6), d / 1.5);
    g.setColorAt(0, on_ ? base.lighter(170) : base.lighter(130));
    g.setColorAt(1, base);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}

// ---- Text indicators that elide --------------------------------------------------

namespace {

// Both texts are stored as properties on the label, so a plain QLabel can be used. Having the full
// text property is what marks a label as eliding.
const char kFullText[] = "kestrelFullText";
const char kPanelToolTip[] = "kestrelPanelToolTip";

void ShowWhatFits(QLabel* label) {
    const QString text = FullText(label);
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->contentsRect().width());
    label->setText(shown);
    // The tooltip gives the full text while it is cut, and otherwise the label's original one.
    label->setToolTip(shown != text ? text : label->property(kPanelToolTip).toString());
}

// Elides the label's text again whenever the layout gives it another width.
class ElideOnResize : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            // The cast relies on MakeEliding installing this filter on labels only.
            ShowWhatFits(static_cast<QLabel*>(watched));
        }
        // The event is only watched, so the label still handles it.
        return false;
    }
};

}  // namespace

// Prepares a label once: a second call could store an already shortened text as the full one. The
// text is first fitted at the next resize or font change, or by SetFullText.
void MakeEliding(QLabel* label) {
    label->setProperty(kPanelToolTip, label->toolTip());
    label->setProperty(kFullText, label->text());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    QSizePolicy policy = label->sizePolicy();
    // The layout would otherwise give the label the width of its text, so a long one would widen
    // the panel instead of being elided.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    label->setMinimumWidth(0);
    // The label owns the filter, so it lives as long as it is needed.
    label->installEventFilter(new ElideOnResize(label));
}

void SetFullText(QLabel* label, const QString& text) {
    // A label that was never prepared simply takes the text, so callers need not know which kind
    // they have.
    if (!label->property(kFullText).isValid()) {
        label->setText(text);
        return;
    }
    // The property comes first because ShowWhatFits reads the text from there.
    label->setProperty(kFullText, text);
    ShowWhatFits(label);
}

QString FullText(const QLabel* label) {
    const QVariant full = label->property(kFullText);
    return full.isValid() ? full.toString() : label->text();
}

}  // namespace kui
