// The test seam's read access to plots, axes, cursors and controls, event
// delivery and panel pictures. (Dialog and message seam: ui/dialogs.cpp.)
#include <limits>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLayout>
#include <QPixmap>
#include <QSpinBox>

#include "ui/control_access.h"
#include "ui/runtime.h"
#include "ui/test_seam.h"
#include "ui/widgets.h"

namespace kui {
// Each call looks its graph or control up afresh by panel and control number and reads the live
// widget, so nothing is cached between calls. A failed lookup raises no error: readers return a
// neutral value, the graph actions do nothing and SendEvent returns -1. A test therefore cannot
// tell a missing graph from an empty one by the result alone. Events pass the run-time's own
// acceptance check before they reach a handler.
KGraph* GraphOf(int panel, int control);
}

using namespace kui;

namespace seam {

std::vector<Plot> Plots(int panel, int graph) {
    KGraph* g = GraphOf(panel, graph);
    return g ? g->Plots() : std::vector<Plot>{};
}

AxisScaling Axis(int panel, int graph, int axis) {
    KGraph* g = GraphOf(panel, graph);
    return g ? g->Scaling(axis) : AxisScaling{};
}

std::string AxisName(int panel, int graph, int axis) {
    KGraph* g = GraphOf(panel, graph);
    QCPAxis* a = g ? g->AxisOf(axis) : nullptr;
    return a ? a->label().toStdString() : std::string();
}

std::string GraphTitle(int panel, int graph) {
    KGraph* g = GraphOf(panel, graph);
    return g ? g->Title().toStdString() : std::string();
}

void MovePointer(int panel, int graph, double x, double y, bool inside) {
    KGraph* g = GraphOf(panel, graph);
    if (g == nullptr) return;
    g->PointerMoved(inside, x, y);
}

void ShowXRange(int panel, int graph, double from, double to, bool wait) {
    KGraph* g = GraphOf(panel, graph);
    if (g == nullptr) return;
    g->ShowRange(g->xAxis, QCPRange(from, to));
    // Queued events run first, so a job that a handler starts for the new range already exists
    // when WaitForJobs looks for running jobs.
    QApplication::processEvents();
    if (wait) WaitForJobs();
}

int CursorCount(int panel, int graph) {
    KGraph* g = GraphOf(panel, graph);
    return g ? g->NumCursors() : 0;
}

int CursorColor(int panel, int graph) {
    KGraph* g = GraphOf(panel, graph);
    return g ? g->CursorColor() : 0;
}

int IntValue(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

double DoubleValue(int panel, int control) {
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

std::string TextValue(int panel, int control) {
    Control* c = FindControl(panel, control);
    QString text;
    // A control without readable text gives the same empty string as a missing one.
    if (c == nullptr || !ReadText(*c, &text)) return {};
    return text.toStdString();
}

bool Dimmed(int panel, int control) {
    int v = 0;
    GetCtrlAttribute(panel, control, ATTR_DIMMED, &v);
    return v != 0;
}

bool Visible(int panel, int control) {
    int v = 0;
    GetCtrlAttribute(panel, control, ATTR_VISIBLE, &v);
    return v != 0;
}

std::string Kind(int panel, int control) {
    Control* c = FindControl(panel, control);
    return c ? c->kind : std::string();
}

std::vector<std::pair<int, std::string>> RingItems(int panel, int control) {
    std::vector<std::pair<int, std::string>> items;
    Control* c = FindControl(panel, control);
    auto* ring = c ? qobject_cast<QComboBox*>(c->widget) : nullptr;
    if (ring == nullptr) return items;
    for (int i = 0; i < ring->count(); ++i) {
        // The value is the item data set when the panel was wired, not the index: "itemValues" of
        // "5,7" on three items gives 5, 7 and 2.
        items.emplace_back(ring->itemData(i, Qt::UserRole).toInt(), ring->itemText(i).toStdString());
    }
    return items;
}

std::pair<double, double> Range(int panel, int control) {
    Control* c = FindControl(panel, control);
    if (c != nullptr) {
        if (auto* sb = qobject_cast<QSpinBox*>(c->widget)) return {sb->minimum(), sb->maximum()};
        if (auto* db = qobject_cast<QDoubleSpinBox*>(c->widget)) return {db->minimum(), db->maximum()};
        if (auto* ring = qobject_cast<QComboBox*>(c->widget)) {
            // The bounds start inverted so the first item sets both: values 3, 1, 2 give (3, 3),
            // then (1, 3). An empty ring would leave them inverted, so it falls through to the
            // unbounded result.
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (int i = 0; i < ring->count(); ++i) {
                const double v = ring->itemData(i, Qt::UserRole).toInt();
                lo = std::min(lo, v), hi = std::max(hi, v);
            }
            if (ring->count() > 0) return {lo, hi};
        }
        if (qobject_cast<QAbstractButton*>(c->widget) || qobject_cast<KLed*>(c->widget)) return {0, 1};
    }
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
}

int SendEvent(int panel, int control, int event) {
    Control* c = FindControl(panel, control);
    // Refuses a disabled or hidden control, and a commit on a graph without cursors. Unlike events
    // raised by Qt, one sent while another handler runs is still delivered, nested inside it.
    if (c == nullptr || c->callback == nullptr || !AcceptsEvent(*c, event)) return -1;
    return Deliver(panel, control, event);
}

bool SavePanelImage(int panel, const std::string& path) {
    Panel* p = FindPanel(panel);
    if (p == nullptr) return false;
    QWidget* top = p->top;
    top->ensurePolished();
    // Pending layout changes are applied before the graphs replot, so they draw at their final
    // size even if the panel was never shown.
    if (top->layout()) top->layout()->activate();
    for (KGraph* g : top->findChildren<KGraph*>()) {
        if (g->layout()) g->layout()->activate();
        // Replots at once rather than queued, so the grab below has the current plots.
        g->replot(QCustomPlot::rpImmediateRefresh);
    }
    const QPixmap picture = top->grab();
    // False also when the file cannot be written.
    return !picture.isNull() && picture.save(QString::fromStdString(path), "PNG");
}

}  // namespace seam
