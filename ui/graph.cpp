// The graph and intensity graph of the panel file (QCustomPlot): plots,
// axes, the cursor, the title.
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
#include <QTimer>

namespace kui {

namespace {

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

KGraph::KGraph(bool intensity, QWidget* parent) : QCustomPlot(parent), intensity_(intensity) {
    // Without tracking, Qt sends move events only while a button is held, and PointerMoved could
    // not report a pointer that merely hovers.
    setMouseTracking(true);
    // Keys reach keyPressEvent only once the graph has the focus, and a click is what gives it.
    setFocusPolicy(Qt::ClickFocus);
    // QCustomPlot's own dragging, zooming and selecting stay off, because the mouse and wheel
    // handlers of this class change the ranges themselves.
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
    // A wheel turn or a drag changes the range many times a frame: the
    // handler hears of it once, when the loop comes round.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        // Only xAxis is watched: a change of the y range alone raises no event, while an x range
        // set by the program or by a linked graph does. The flag swallows further changes until
        // the timer has run, and the timer is dropped if the graph is destroyed first, because the
        // graph is its context.
        if (viewEventDue_) return;
        viewEventDue_ = true;
        QTimer::singleShot(0, this, [this] {
            viewEventDue_ = false;
            if (onViewEvent) onViewEvent(EVENT_VIEW_CHANGED);
        });
    });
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

// Tick labels are one point smaller than the axis labels but not below 6: a size of 10 gives 10
// and 9, a size of 6 gives 6 and 6. FitTitle also starts from fontSize_, so the title follows at
// the next layout.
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

// A margin above zero is fixed at that many pixels and its side leaves the automatic set; zero or
// less hands the side back to the layout. The bottom is always automatic. The margins start from
// the current ones, so a side that is not fixed keeps its value until the layout works it out
// again.
void KGraph::ApplyMargins() {
    QCP::MarginSides automatic = QCP::msAll;
    QMargins m = axisRect()->margins();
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

// A queued replot waits for the event loop, and requests made before it runs are merged. Setters
// can therefore each call this without drawing the graph several times.
void KGraph::ScheduleReplot() { replot(QCustomPlot::rpQueuedReplot); }

// The points are copied into the plottable, and the whole plot is kept in its record as well,
// where ApplyAutoscale measures it and Plots() reads it back. QCustomPlot owns the plottable and
// the record only points at it, so the two have to be removed together, as DeletePlot does.
int KGraph::AddLine(const seam::Plot& plot) {
    // The mask leaves 0xRRGGBB, and fromRgb ignores alpha, so the line is opaque whatever the top
    // byte held: 0xFF8000 gives red 255, green 128, blue 0.
    QPen pen(QColor::fromRgb(static_cast<QRgb>(plot.color & 0xFFFFFF)));
    pen.setWidthF(plot.lineStyle == VAL_THICK_LINE ? 2.5 : 1.0);
    if (plot.lineStyle == VAL_DASH) pen.setStyle(Qt::DashLine);
    QVector<double> x(plot.x.begin(), plot.x.end());
    QVector<double> y(plot.y.begin(), plot.y.end());
    QCPAbstractPlottable* plottable = nullptr;
    if (plot.kind == seam::PlotKind::Waveform) {
        QCPGraph* g = addGraph(xAxis, yAxis);
        // For evenly stepped points the first two settle the order. With a falling x the flag is
        // false and setData sorts the points itself; a graph needs its keys in rising order.
        const bool sorted = plot.x.size() < 2 || plot.x[1] >= plot.x[0];
        g->setData(x, y, sorted);
        g->setLineStyle(QCPGraph::lsLine);
        g->setScatterStyle(QCPScatterStyle::ssNone);
        g->setAdaptiveSampling(true);
        plottable = g;
    } else {
        // A curve joins its points in the order given, so an XY plot may double back in x, which a
        // QCPGraph sorted by key cannot show.
        auto* c = new QCPCurve(xAxis, yAxis);
        c->setData(x, y);
        c->setLineStyle(QCPCurve::lsLine);
        c->setScatterStyle(QCPScatterStyle::ssNone);
        plottable = c;
    }
    plottable->setPen(pen);
    plottable->setSelectable(QCP::stNone);
    plottable->setAntialiased(true);
    records_.push_back(Record{nextHandle_, plot, plottable});
    ApplyAutoscale();
    ScheduleReplot();
    // All three Add methods take the handle from this one counter, which only rises, so the handle
    // of a deleted plot is not given to a later one.
    return nextHandle_++;
}

// Unlike AddLine this does not copy the points: the caller must keep the array valid until the
// plot is deleted. The record holds the style alone, so whatever needs the points has to ask the
// plottable.
int KGraph::AddWaveform(const seam::Plot& plot, const double* values, long long n, double yGain,
                        double yOffset, double x0, double dx) {
    QPen pen(QColor::fromRgb(static_cast<QRgb>(plot.color & 0xFFFFFF)));
    pen.setWidthF(plot.lineStyle == VAL_THICK_LINE ? 2.5 : 1.0);
    if (plot.lineStyle == VAL_DASH) pen.setStyle(Qt::DashLine);
    auto* w = new WaveformPlottable(xAxis, yAxis, values, n, yGain, yOffset, x0, dx);
    w->setPen(pen);
    w->setAntialiased(true);
    seam::Plot style = plot;  // the points live where the caller keeps them
    style.x.clear();
    style.y.clear();
    records_.push_back(Record{nextHandle_, std::move(style), w});
    ApplyAutoscale();
    ScheduleReplot();
    return nextHandle_++;
}

// The record keeps the gains, offsets and counts that ApplyAutoscale and StepCursor work from, and
// drops z so that a large image is not held there a second time. Plots() gets the values back
// through the plottable's Snapshot.
int KGraph::AddIntensity(const seam::Plot& plot, const double* values, long long xStride,
                         long long yStride) {
    auto* p = new IntensityPlottable(xAxis, yAxis, plot, values, xStride, yStride);
    seam::Plot geometry = plot;  // the values live in the plottable only
    geometry.z.clear();
    records_.push_back(Record{nextHandle_, std::move(geometry), p});
    ApplyAutoscale();
    ScheduleReplot();
    return nextHandle_++;
}

// removePlottable also deletes the object, so it runs while the record still holds the pointer.
// Deleting all plots succeeds on an empty graph too; an unknown handle changes nothing and returns
// UIEBadArgument. The axes are fitted again to what remains.
int KGraph::DeletePlot(int handle) {
    if (handle == VAL_ALL_PLOTS) {
        for (Record& r : records_) removePlottable(r.plottable);
        records_.clear();
    } else {
        auto it = std::find_if(records_.begin(), records_.end(),
                               [&](const Record& r) { return r.handle == handle; });
        if (it == records_.end()) return UIEBadArgument;
        removePlottable(it->plottable);
        records_.erase(it);
    }
    ApplyAutoscale();
    ScheduleReplot();
    return 0;
}

// Records of images and in-place waveforms lack their data, so Snapshot fetches it from the
// plottable; the waveform's also takes the record, which has the style. Other records are complete
// and are copied as they are.
std::vector<seam::Plot> KGraph::Plots() const {
    std::vector<seam::Plot> out;
    for (const Record& r : records_) {
        if (auto* intensity = dynamic_cast<const IntensityPlottable*>(r.plottable)) {
            out.push_back(intensity->Snapshot());
        } else if (auto* waveform = dynamic_cast<const WaveformPlottable*>(r.plottable)) {
            out.push_back(waveform->Snapshot(r.plot));
        } else {
            out.push_back(r.plot);
        }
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

// The axis constant is itself the index into scaling_, and ApplyAutoscale reads slots 0, 1 and 2
// as xAxis, yAxis and yAxis2, so the constants must keep that order. AxisOf turns away other
// numbers before the array is touched.
int KGraph::SetScaling(int axis, int mode, double min, double max) {
    QCPAxis* a = AxisOf(axis);
    if (a == nullptr || (mode != VAL_MANUAL && mode != VAL_AUTOSCALE)) return UIEBadArgument;
    if (mode == VAL_MANUAL) {
        // Equal or reversed limits are refused before anything is stored, so a failed call leaves
        // both the old scaling and the shown range in place.
        if (!Finite(min) || !Finite(max) || !(max > min)) return UIEBadArgument;
        scaling_[axis] = seam::AxisScaling{VAL_MANUAL, min, max};
        a->setRange(min, max);
    } else {
        // The limits are stored unchecked here, because autoscaling does not read them; Scaling()
        // returns them as they were given.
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

// Collects the extent of all plots in x (slot 0) and y (slot 1), then sets the axes that are in
// autoscale mode. It runs whenever a plot is added or deleted, so a user's zoom is lost then on an
// autoscaled axis, while a manual axis keeps it.
void KGraph::ApplyAutoscale() {
    const double inf = std::numeric_limits<double>::infinity();
    double lo[2] = {inf, inf}, hi[2] = {-inf, -inf};
    bool pad[2] = {false, false};
    auto take = [&](int axis, double v) {
        if (!Finite(v)) return;
        lo[axis] = std::min(lo[axis], v);
        hi[axis] = std::max(hi[axis], v);
    };
    for (const Record& r : records_) {
        const seam::Plot& p = r.plot;
        // This case has to come first: the record of such a plot is also of a line kind, but its x
        // and y were emptied by AddWaveform and would add nothing to the extent.
        if (auto* waveform = dynamic_cast<const WaveformPlottable*>(r.plottable)) {
            bool found = false;
            const QCPRange keys = waveform->getKeyRange(found);
            if (found) take(0, keys.lower), take(0, keys.upper);
            const QCPRange values = waveform->getValueRange(found);
            if (found) take(1, values.lower), take(1, values.upper);
            pad[1] = true;
        } else if (p.kind == seam::PlotKind::Waveform || p.kind == seam::PlotKind::XY) {
            for (double v : p.x) take(0, v);
            for (double v : p.y) take(1, v);
            pad[1] = true;
            if (p.kind == seam::PlotKind::XY) pad[0] = true;
        } else if (p.nx > 0 && p.ny > 0) {
            const QCPRange kx = PlotExtent(p.xOffset, p.xGain, p.nx, false);
            const QCPRange ky = PlotExtent(p.yOffset, p.yGain, p.ny, false);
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
    // The right axis is left out because the plots are all attached to xAxis and yAxis, so it has
    // no data to fit.
    QCPAxis* axes[2] = {xAxis, yAxis};
    for (int i = 0; i < 2; ++i) {
        // The extent starts as infinity to minus infinity, so lo above hi means that no finite
        // value was met; the axis then keeps its range.
        if (scaling_[i].mode != VAL_AUTOSCALE || lo[i] > hi[i]) continue;
        double a = lo[i], b = hi[i];
        // A single value gets a range around it, since an axis needs some length: 5 gives 4.5 to
        // 5.5, and 0, where a tenth would be nothing, gives -1 to 1.
        if (b - a <= 0) {
            const double d = a != 0 ? std::abs(a) * 0.1 : 1.0;
            a -= d, b += d;
        } else if (pad[i]) {
            // Lines get 5 % of air on either side: 2 to 12 becomes 1.5 to 12.5. Images alone fill
            // the axis edge to edge, but one line plot among them sets the flag for the whole
            // axis. A waveform pads y only, so its x runs from edge to edge.
            const double d = (b - a) * 0.05;
            a -= d, b += d;
        }
        axes[i]->setRange(a, b);
    }
}

// There is one cursor at most: any n above zero turns it on, in the middle of the current view,
// and a second such call leaves its place alone. cursorOn_ is set before the items are placed
// because PlaceCursorItems returns at once while it is false.
void KGraph::SetNumCursors(int n) {
    if (n > 0 && !cursorOn_) {
        cursorOn_ = true;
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
        // The loop gave all four lines the outline pen; this call gives the two upper ones the
        // remembered colour and picks the outline that goes with it.
        SetCursorColor(cursorColor_);
        PlaceCursorItems();
    } else if (n <= 0 && cursorOn_) {
        cursorOn_ = false;
        dragging_ = false;
        // removeItem deletes the lines, so the pointers are cleared right after: SetCursorColor
        // may be called without a cursor and tests them for null.
        for (QCPItemStraightLine* l : {outlineV_, outlineH_, cursorV_, cursorH_}) removeItem(l);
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
        // The text lies above the axis rect, where clipping would hide it. With ratio coordinates
        // (0.5, 0) its bottom centre sits on the middle of the plot area's top edge and follows
        // the layout by itself.
        title_->setClipToAxisRect(false);
        title_->setSelectable(false);
        title_->position->setType(QCPItemPosition::ptAxisRectRatio);
        title_->position->setCoords(0.5, 0);
        title_->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        title_->setPadding(QMargins(0, 0, 0, 5));
    }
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
    // With a viewport 700 wide and the plot area centred at 400, the nearer side has 300, so the
    // room is 2 * 300 - 8 = 592. At least 1 is kept for a graph too narrow to hold a title.
    const int room = std::max(2 * std::min(centre, viewport().width() - centre) - 8, 1);
    // The largest size, down to three points smaller, at which it fits; what
    // still does not fit at the smallest is elided.
    QFont f = font();
    f.setBold(true);
    const int smallest = std::max(fontSize_ - 3, 6);
    int size = fontSize_;
    // From 10 points the sizes 10, 9 and 8 are measured; if none fits, the loop ends at 7, which
    // is used unmeasured and left to the eliding below. The full text stays in fullTitle_, so a
    // wider graph shows it whole again.
    for (; size > smallest; --size) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(fullTitle_) <= room) break;
    }
    f.setPointSize(size);
    title_->setFont(f);
    title_->setText(QFontMetrics(f).elidedText(fullTitle_, Qt::ElideMiddle, room));
    title_->setVisible(!fullTitle_.isEmpty());
}

// Fits the title for a drawing of another size. FitTitle measures against the viewport and the
// laid-out axis rect, so both have to take that size first. The viewport is restored at the end,
// but the title keeps the given fit until the next layout.
void KGraph::FitTitleTo(int width, int height) {
    const QRect own = viewport();
    setViewport(QRect(0, 0, width, height));
    updateLayout();
    FitTitle();
    setViewport(own);
}

QString KGraph::Title() const { return fullTitle_; }

// Returns false while the pointer is outside the plot area and then leaves x and y untouched;
// either may be null.
bool KGraph::Pointer(double* x, double* y) const {
    if (!pointerInside_) return false;
    if (x) *x = pointerX_;
    if (y) *y = pointerY_;
    return true;
}

void KGraph::PointerAt(const QPointF& pos, bool inside) {
    inside = inside && axisRect()->rect().contains(pos.toPoint());
    PointerMoved(inside, xAxis->pixelToCoord(pos.x()), yAxis->pixelToCoord(pos.y()));
}

// The event fires for each move inside and once more on leaving, so that a readout can be cleared:
// on that last call Pointer() already returns false. Moves that stay outside are silent.
void KGraph::PointerMoved(bool inside, double x, double y) {
    const bool wasInside = pointerInside_;
    pointerInside_ = inside;
    if (inside) {
        pointerX_ = x;
        pointerY_ = y;
    }
    if ((inside || wasInside) && onPointerEvent) onPointerEvent(EVENT_MOUSE_POINTER_MOVE);
}

void KGraph::enterEvent(QEnterEvent* event) {
    PointerAt(event->position(), true);
    QCustomPlot::enterEvent(event);
}

void KGraph::leaveEvent(QEvent* event) {
    PointerAt(QPointF(), false);
    QCustomPlot::leaveEvent(event);
}

namespace {

// How many of n steps of size step (either sign) from v stay within
// [lo, hi]: n itself, or as many as there is room for in its direction.
int StepsWithin(double v, double step, int n, double lo, double hi) {
    if (n == 0 || step == 0) return 0;
    // The value rises when n and step have the same sign. From 3 within 0 to 5, ten steps of 0.5
    // have room for 4 and the result is 4; ten steps of -0.5 head for 0 and get 6; minus ten steps
    // of 0.5 give -6.
    const bool up = (n > 0) == (step > 0);
    const double room = up ? hi - v : v - lo;
    if (room < 0) return 0;
    // A whisker of tolerance: a step that lands on the edge is inside.
    const double fit = std::floor(room / std::abs(step) * (1 + 1e-12) + 1e-9);
    // A tiny step can fit more often than an int can count, and casting such a value would be
    // undefined, so it is capped first.
    const int most = fit < INT_MAX ? static_cast<int>(fit) : INT_MAX;
    return n > 0 ? std::min(n, most) : -std::min(-n, most);
}

}  // namespace

// Finds the image added first, whose grid sets the cursor's steps. The pointer leads into
// records_, so it must not be kept across adding or deleting a plot.
const seam::Plot* KGraph::ImagePlot() const {
    const auto image = std::find_if(records_.begin(), records_.end(), [](const Record& r) {
        return r.plot.kind == seam::PlotKind::Intensity ||
               r.plot.kind == seam::PlotKind::ScaledIntensity;
    });
    return image == records_.end() ? nullptr : &image->plot;
}

// Moves the cursor by whole grid steps and returns true only if it moved, which tells
// keyPressEvent whether to raise an event. The steps count data columns and rows, so with a
// negative gain a positive count lowers the coordinate.
bool KGraph::StepCursor(int columns, int rows) {
    const seam::Plot* image = ImagePlot();
    if (!cursorOn_ || image == nullptr) return false;
    const seam::Plot& p = *image;
    const QCPRange kx = PlotExtent(p.xOffset, p.xGain, p.nx, false);
    const QCPRange ky = PlotExtent(p.yOffset, p.yGain, p.ny, false);
    // Steps that would leave the image stop at its last point on the way.
    columns = StepsWithin(cursorX_, p.xGain, columns, kx.lower, kx.upper + std::abs(p.xGain));
    rows = StepsWithin(cursorY_, p.yGain, rows, ky.lower, ky.upper + std::abs(p.yGain));
    if (columns == 0 && rows == 0) return false;
    const double x = cursorX_ + columns * p.xGain, y = cursorY_ + rows * p.yGain;
    SetCursor(x, y);
    // A cursor stepped out of the view takes the view along with it.
    const QCPRange xr = xAxis->range(), yr = yAxis->range();
    // The view shifts by the distance the cursor went, so a cursor that was in view keeps its
    // place on the screen: in a view of 0 to 10, going from 9 to 12 shows 3 to 13.
    if (!xr.contains(x)) ShowRange(xAxis, xr + columns * p.xGain);
    if (!yr.contains(y)) ShowRange(yAxis, yr + rows * p.yGain);
    return true;
}

// The steps of the cursor keys: an arrow moves by one row or column, with
// Shift by ten; Page Up and Page Down by the time the view shows, earlier
// and later.
int KGraph::PageColumns() const {
    // A view 60 wide with a gain of 0.25 pages by 240 columns. The clamp gives at least one column
    // and keeps the cast within int; without an image the result is 0, and StepCursor then does
    // nothing.
    const seam::Plot* image = ImagePlot();
    if (image == nullptr || image->xGain == 0) return 0;
    const double columns = std::round(xAxis->range().size() / std::abs(image->xGain));
    return static_cast<int>(std::clamp(columns, 1.0, 1e9));
}

void KGraph::keyPressEvent(QKeyEvent* event) {
    // Home resets the view whether or not there is a cursor, so it is handled before the cursor
    // keys.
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
    if (!cursorOn_) {
        QCustomPlot::keyPressEvent(event);
        return;
    }
    // The key counts as used even when the cursor stands at the edge, so that it does not pass on
    // to the parent widget; the commit is raised only for a real move.
    event->accept();
    if (StepCursor(columns, rows) && onCursorEvent) onCursorEvent(EVENT_COMMIT);
}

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

// The colour is remembered even when there is no cursor, and SetNumCursors applies it later. The 4
// pixel outline lies under the 2 pixel line and shows one pixel on each side.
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

// A straight line runs on without end through its two points, so 0 and 1 are merely two different
// places that give it its direction.
void KGraph::PlaceCursorItems() {
    if (!cursorOn_) return;
    for (QCPItemStraightLine* v : {outlineV_, cursorV_}) {
        v->point1->setCoords(cursorX_, 0);
        v->point2->setCoords(cursorX_, 1);
    }
    for (QCPItemStraightLine* h : {outlineH_, cursorH_}) {
        h->point1->setCoords(0, cursorY_);
        h->point2->setCoords(1, cursorY_);
    }
}

// Being within 6 pixels of either line is enough, so the cursor can be grabbed anywhere along them
// and not just at the crossing. The test is in pixels to stay the same at every zoom.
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
    // About one tick per 110 pixels across and 70 down, between 2 and 10: a width of 800 asks for
    // 7. The counts are set before the base class handles the resize, so the redraw it starts
    // already uses them.
    const int xTicks = std::clamp(width() / 110, 2, 10);
    const int yTicks = std::clamp(height() / 70, 2, 10);
    xAxis->ticker()->setTickCount(xTicks);
    xAxis2->ticker()->setTickCount(xTicks);
    yAxis->ticker()->setTickCount(yTicks);
    yAxis2->ticker()->setTickCount(yTicks);
    QCustomPlot::resizeEvent(event);
}

}  // namespace kui
