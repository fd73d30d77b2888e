// The user's view of a graph: zoom, pan, linked axes and the context menu.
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

}  // namespace

namespace {

// Each wheel notch (120 eighths of a degree) shows 85 % of the range.
constexpr double kZoomPerNotch = 0.85;
// A right or Shift drag shorter than this is a click, not a box.
constexpr int kSmallestBox = 5;

// "graph.x" or "graph.y": the graph's name and the axis letter.
bool ParseLink(const QString& link, QString* graph, QChar* axis) {
    const qsizetype dot = link.lastIndexOf(QLatin1Char('.'));
    // "spec.x" has its dot at 4 and a size of 6, so it passes and gives "spec" and x. A missing
    // dot, an empty name or more than one character after the dot fails, which includes an empty
    // link. Searching from the end lets the name itself contain dots. The outputs count only when
    // the result is true.
    if (dot <= 0 || dot != link.size() - 2) return false;
    *graph = link.left(dot);
    *axis = link.at(dot + 1);
    return *axis == QLatin1Char('x') || *axis == QLatin1Char('y');
}

}  // namespace

// Collects the axes tied to this one among the graphs of the same window, whichever side named the
// link. An x axis may be tied to a y axis. Two graphs that name each other give the same axis
// twice, which FollowLinks passes over. The right and top axes have no links.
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
        for (const QChar theirs : {QLatin1Char('x'), QLatin1Char('y')}) {
            if (ParseLink(theirs == QLatin1Char('x') ? g->xLink_ : g->yLink_, &graph, &letter) &&
                graph == objectName() && letter == mine) {
                linked.push_back(axisOf(g, theirs));
            }
        }
    }
    return linked;
}

// Sets the ranges directly and does not call itself for the other graph, so links that point both
// ways cannot loop. A link therefore reaches one step: if a is tied to b and b to c, a change in a
// moves b but not c.
void KGraph::FollowLinks(QCPAxis* axis) {
    for (QCPAxis* other : LinkedAxes(axis)) {
        if (other->range() == axis->range()) continue;
        other->setRange(axis->range());
        other->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
    }
}

// Decides what a gesture acts on: both axes inside the plot area, x alone in the strip below it, y
// alone in the strip to its left. The corners and the other margins give an empty list, which
// callers take as no gesture.
std::vector<QCPAxis*> KGraph::AxesAt(const QPointF& pos) const {
    const QRect r = axisRect()->rect();
    if (r.contains(pos.toPoint())) return {xAxis, yAxis};
    if (pos.x() >= r.left() && pos.x() <= r.right() && pos.y() > r.bottom()) return {xAxis};
    if (pos.y() >= r.top() && pos.y() <= r.bottom() && pos.x() < r.left()) return {yAxis};
    return {};
}

// The coordinate under the pointer is read before scaling and stays where it is: 0 to 100 scaled
// by 0.85 about 25 becomes 3.75 to 88.75. A null axis means both. The negated comparison also
// turns away NaN.
void KGraph::ZoomAt(QCPAxis* axis, double factor, const QPointF& pos) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const std::vector<QCPAxis*> axes = axis != nullptr ? std::vector<QCPAxis*>{axis}
                                                       : std::vector<QCPAxis*>{xAxis, yAxis};
    for (QCPAxis* a : axes) {
        const double about = a->pixelToCoord(a->orientation() == Qt::Horizontal ? pos.x() : pos.y());
        a->scaleRange(factor, about);
        FollowLinks(a);
    }
    ScheduleReplot();
}

// A range that is not finite, or is empty or reversed, is ignored, so callers can pass on computed
// values without checking them.
void KGraph::ShowRange(QCPAxis* axis, const QCPRange& range) {
    if (axis == nullptr || !Finite(range.lower) || !Finite(range.upper) || !(range.upper > range.lower)) {
        return;
    }
    axis->setRange(range);
    FollowLinks(axis);
    ScheduleReplot();
}

// Zooming and panning leave scaling_ alone, so the manual limits can be taken from it again, and
// ApplyAutoscale sets the autoscaled axes. The links are followed last, when both ranges are
// final.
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
    // The exponent makes partial notches add up: 120 gives 0.85, two turns of 60 give 0.92 each
    // and the same in the end, and -120 gives about 1.18, which undoes one notch inward.
    const double factor = std::pow(kZoomPerNotch, event->angleDelta().y() / 120.0);
    ZoomAt(axes.size() == 1 ? axes.front() : nullptr, factor, event->position());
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
    // A right press may open a box, so the menu must not appear on the press. Menu events from the
    // keyboard pass, as does the one sent by mouseReleaseEvent, whose reason is Other.
    if (zoomable_ && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
        event->accept();  // raised again on the release, when the press was no drag
        return true;
    }
    return QCustomPlot::event(event);
}

void KGraph::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const bool box = event->button() == Qt::RightButton ||
                     (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    // The box is tried before the cursor, so Shift with the left button draws one even while a
    // cursor is shown. Requiring Gesture::None keeps a second button from restarting a gesture
    // under way; the remembered button is the one whose release ends it.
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
            // The offset keeps the cursor from jumping to the pointer: with the crossing at pixel
            // (200, 150) and a press at (203, 90) it is (3, -60), and mouseMoveEvent subtracts it
            // from each later position.
            grabOffset_ = pos - QPointF(xAxis->coordToPixel(cursorX_), yAxis->coordToPixel(cursorY_));
            // Grabbing one line keeps the other coordinate where it is.
        } else {
            grabOffset_ = QPointF(0, 0);
            const QPointF c = ClampToAxes(xAxis->pixelToCoord(pos.x()), yAxis->pixelToCoord(pos.y()));
            SetCursor(c.x(), c.y());
            // Placing the cursor counts as a move, so the release commits it even without a drag.
            // A plain click on a line leaves moved_ false and commits nothing.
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
        // Once the pointer has gone 5 pixels the gesture stays a drag, even if it comes back to
        // where it began. Panning does not wait for this.
        gestureMoved_ = gestureMoved_ || std::abs(moved.x()) >= kSmallestBox ||
                        std::abs(moved.y()) >= kSmallestBox;
        if (gesture_ == Gesture::Pan) {
            // Where the press was, in the range shown then, is where the
            // pointer is now.
            const auto follow = [&](QCPAxis* a, const QCPRange& before, double from, double to) {
                // The range at the press is put back first, so that both pixels are converted on
                // the same scale and the shifts do not pile up. With 0 to 100 over 500 pixels, a
                // drag 50 to the right shifts by -10 and shows -10 to 90.
                a->setRange(before);
                const double shift = a->pixelToCoord(from) - a->pixelToCoord(to);
                a->setRange(before.lower + shift, before.upper + shift);
                FollowLinks(a);
            };
            follow(xAxis, panX_, gestureStart_.x(), pos.x());
            follow(yAxis, panY_, gestureStart_.y(), pos.y());
            ScheduleReplot();
        } else if (gestureMoved_) {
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
        // Dragging against the edge gives the same clamped point again, which needs neither a
        // redraw nor an event.
        if (c.x() != cursorX_ || c.y() != cursorY_) {
            cursorX_ = c.x();
            cursorY_ = c.y();
            PlaceCursorItems();
            // SetCursor is not used here because it would schedule a replot of the whole graph;
            // redrawing this layer alone keeps the drag quick over a large image.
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
        // The gesture is ended before the rest runs, because the menu below has its own event loop
        // and must not find it still open.
        gesture_ = Gesture::None;
        if (band_ != nullptr) band_->hide();
        event->accept();
        if (gesture != Gesture::Box) return;
        const QPointF pos = event->position();
        if (gestureMoved_) {
            // The box's sides become the range of each axis it was drawn for.
            for (QCPAxis* a : AxesAt(gestureStart_)) {
                const bool horizontal = a->orientation() == Qt::Horizontal;
                const double from = a->pixelToCoord(horizontal ? gestureStart_.x() : gestureStart_.y());
                const double to = a->pixelToCoord(horizontal ? pos.x() : pos.y());
                // Each side is judged on its own: a box 200 pixels wide and 2 high zooms x and
                // leaves y as it was. A box begun on an axis strip concerns that axis alone.
                if (std::abs((horizontal ? pos.x() - gestureStart_.x() : pos.y() - gestureStart_.y())) <
                    kSmallestBox) {
                    continue;
                }
                ShowRange(a, QCPRange(std::min(from, to), std::max(from, to)));
            }
        } else if (gestureButton_ == Qt::RightButton) {
            QContextMenuEvent menu(QContextMenuEvent::Other, pos.toPoint(), mapToGlobal(pos.toPoint()),
                                   event->modifiers());
            QCustomPlot::event(&menu);
        }
        return;
    }
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        const bool moved = moved_;
        moved_ = false;
        event->accept();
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
    // exec returns null when the menu is dismissed, which does not match the action, so nothing is
    // exported then.
    if (menu.exec(event->globalPos()) == exportAction) onExportRequest();
    event->accept();
}

}  // namespace kui
