// Private to ui/: the widget classes the panel file names (graph, intensity
// graph, on/off switch, LED) and the intensity plottable. Qt lives here.
#pragma once

#include <functional>
#include <vector>

#include <QCheckBox>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRubberBand>
#include <QWidget>
#include <qcustomplot.h>

#include "ui/intensity_image.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace kui {

// The extent of n points from offset in steps of gain: centres only, or the
// blocks around them (also when there is a single point).
QCPRange PlotExtent(double offset, double gain, int n, bool blocks);

// An intensity image at axis coordinates, coloured exactly by IntensityColor.
// Point (ix, iy) stands at (xOffset + ix * xGain, yOffset + iy * yGain). The
// picture is built for the pixels of the plot area (BuildIntensityImage), and
// built again only when the plot area's size or the visible range changes.
// The plot either holds its own copy of the values (plot.z, ny rows of nx) or
// reads the caller's matrix in place (values with its strides).
class IntensityPlottable : public QCPAbstractPlottable {
public:
    IntensityPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const seam::Plot& plot,
                       const double* values = nullptr, long long xStride = 0,
                       long long yStride = 0);

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

    // The plot as the test seam shows it, values included (ny rows of nx).
    seam::Plot Snapshot() const;
    // How many times the picture has been built.
    int Builds() const { return builds_; }

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    seam::Plot plot_;
    IntensityGrid grid_;
    QImage picture_;  // the plot area's pixels, for the range it was built for
    QRect pictureRect_;
    QCPRange pictureKeyRange_, pictureValueRange_;
    int builds_ = 0;
};

// A waveform read where it lies (values must outlive the plottable): n
// samples, sample k at (x0 + k·dx, yGain·values[k] + yOffset), drawn as the
// smallest and largest sample under each pixel column from a summary made
// once (a few bytes per eight samples), so that a long signal costs the
// plot's width to draw and no copy to hold.
class WaveformPlottable : public QCPAbstractPlottable {
public:
    WaveformPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const double* values, long long n,
                      double yGain, double yOffset, double x0, double dx);

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

    // The plot as the test seam shows it: style's, with every point.
    seam::Plot Snapshot(const seam::Plot& style) const;
    // The smallest and largest of samples [first, end) (low > high: none
    // finite).
    void Extremes(long long first, long long end, double* low, double* high) const;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    struct Bounds {
        double low, high;
    };
    void Span(int level, long long first, long long end, double* low, double* high) const;

    const double* values_;
    long long n_;
    double gain_, offset_, x0_, dx_;
    std::vector<std::vector<Bounds>> levels_;
};

// The graph control (also the intensity graph): a QCustomPlot with the
// run-time's plot records, axis scaling modes and one optional cursor.
class KGraph : public QCustomPlot {
    Q_OBJECT
    Q_PROPERTY(QString xName READ xName WRITE setXName)
    Q_PROPERTY(QString yName READ yName WRITE setYName)
    Q_PROPERTY(QString y2Name READ y2Name WRITE setY2Name)
    Q_PROPERTY(bool xAxisShown READ xAxisShown WRITE setXAxisShown)
    Q_PROPERTY(bool yAxisShown READ yAxisShown WRITE setYAxisShown)
    Q_PROPERTY(bool y2AxisShown READ y2AxisShown WRITE setY2AxisShown)
    Q_PROPERTY(QColor plotBackground READ plotBackground WRITE setPlotBackground)
    Q_PROPERTY(int axisFontSize READ axisFontSize WRITE setAxisFontSize)
    // Pixels left of the plot area, 0 for automatic: graphs stacked above one
    // another share it so that their x axes line up.
    Q_PROPERTY(int leftMargin READ leftMargin WRITE setLeftMargin)
    // Pixels right of the plot area, 0 for automatic; as leftMargin, for the
    // right ends of the time axes.
    Q_PROPERTY(int rightMargin READ rightMargin WRITE setRightMargin)
    // Pixels above the plot area, 0 for automatic: graphs side by side share
    // it so that their vertical axes line up (the image's title stands there).
    Q_PROPERTY(int topMargin READ topMargin WRITE setTopMargin)
    // Whether the user may zoom and pan the graph (wheel, drag, box, double
    // click, Home). A colour bar is not.
    Q_PROPERTY(bool zoomable READ zoomable WRITE setZoomable)
    // "graph.x" or "graph.y": an axis of another graph of the same window
    // that this graph's x (or y) axis shows the same range as whenever the
    // user zooms or pans either of them.
    Q_PROPERTY(QString xAxisLink READ xAxisLink WRITE setXAxisLink)
    Q_PROPERTY(QString yAxisLink READ yAxisLink WRITE setYAxisLink)

public:
    KGraph(bool intensity, QWidget* parent);

    bool IsIntensity() const { return intensity_; }

    QString xName() const;
    QString yName() const;
    QString y2Name() const;
    void setXName(const QString& s);
    void setYName(const QString& s);
    void setY2Name(const QString& s);
    bool xAxisShown() const;
    bool yAxisShown() const;
    bool y2AxisShown() const;
    void setXAxisShown(bool on);
    void setYAxisShown(bool on);
    void setY2AxisShown(bool on);
    QColor plotBackground() const { return background_; }
    void setPlotBackground(const QColor& c);
    int axisFontSize() const { return fontSize_; }
    void setAxisFontSize(int pt);
    int leftMargin() const { return leftMargin_; }
    void setLeftMargin(int px);
    int rightMargin() const { return rightMargin_; }
    void setRightMargin(int px);
    int topMargin() const { return topMargin_; }
    void setTopMargin(int px);
    bool zoomable() const { return zoomable_; }
    void setZoomable(bool on) { zoomable_ = on; }
    QString xAxisLink() const { return xLink_; }
    void setXAxisLink(const QString& link) { xLink_ = link; }
    QString yAxisLink() const { return yLink_; }
    void setYAxisLink(const QString& link) { yLink_ = link; }

    // The user's view. ZoomAt scales the x axis, the y axis or both (axis
    // null) by factor (below 1 zooms in) about a point of the widget, which
    // stays where it is; ShowRange shows a range of one axis; ResetView
    // returns to the extent the program set (its manual ranges, or the
    // plots' extent). Each takes the linked axes along.
    void ZoomAt(QCPAxis* axis, double factor, const QPointF& pos);
    void ShowRange(QCPAxis* axis, const QCPRange& range);
    void ResetView();

    // Plots: each returns a plot handle > 0.
    int AddLine(const seam::Plot& plot);
    // A waveform read in place (WaveformPlottable); plot gives its style.
    int AddWaveform(const seam::Plot& plot, const double* values, long long n, double yGain,
                    double yOffset, double x0, double dx);
    // An intensity plot of plot.z, or, when values is given, of the caller's
    // matrix read in place with the given strides (plot.z then stays empty).
    int AddIntensity(const seam::Plot& plot, const double* values = nullptr,
                     long long xStride = 0, long long yStride = 0);
    // VAL_ALL_PLOTS or one handle; 0 or -1 when unknown.
    int DeletePlot(int handle);
    std::vector<seam::Plot> Plots() const;

    QCPAxis* AxisOf(int axis) const;
    int SetScaling(int axis, int mode, double min, double max);
    seam::AxisScaling Scaling(int axis) const;
    // Sets the range of each autoscaled axis from the plots.
    void ApplyAutoscale();

    // The cursor (at most one).
    void SetNumCursors(int n);
    int NumCursors() const { return cursorOn_ ? 1 : 0; }
    void SetCursor(double x, double y);
    void Cursor(double* x, double* y) const;
    void SetCursorColor(int rgb);
    int CursorColor() const { return cursorColor_; }

    // The title above the plot area; empty for none.
    void SetTitle(const QString& title);
    QString Title() const;
    // Fits the title to a drawing of the graph at another size (a picture
    // file); the next replot fits it to the window again.
    void FitTitleTo(int width, int height);

    // Where the pointer is over the plot area, in axis units; false when it
    // is elsewhere.
    bool Pointer(double* x, double* y) const;
    // Records the pointer at a widget position (outside the plot area, or
    // nowhere when inside is false) and reports the move.
    void PointerAt(const QPointF& pos, bool inside);
    // The same in axis units.
    void PointerMoved(bool inside, double x, double y);

    // Draws once when control returns to the event loop.
    void ScheduleReplot();

    // Called with EVENT_VAL_CHANGED while the user drags the cursor and
    // EVENT_COMMIT when the user releases it after moving it, or moves it with
    // the keys: an arrow one row or column, Shift and an arrow ten, Page Up
    // and Page Down the time span the view shows.
    std::function<void(int event)> onCursorEvent;
    // Called with EVENT_MOUSE_POINTER_MOVE when the pointer moves over the
    // plot area or leaves it.
    std::function<void(int event)> onPointerEvent;
    // Called with EVENT_VIEW_CHANGED after the x axis's range changed, once
    // per turn of the event loop however many changes it saw.
    std::function<void(int event)> onViewEvent;
    // Called when the user picks Export… from the graph's context menu; the
    // menu offers it only when this is set.
    std::function<void()> onExportRequest;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // A pointer that comes into the window at a jump gets no move event
    // before the next one: where it entered is where it is.
    void enterEvent(QEnterEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The context menu opens when the right button is released without a
    // drag, not when it is pressed, since a right drag draws a zoom box.
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Fewer ticks on a narrow axis, so that its labels never run together.
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Record {
        int handle = 0;
        seam::Plot plot;
        QCPAbstractPlottable* plottable = nullptr;
    };
    void ApplyMargins();
    bool NearCursor(const QPointF& pos) const;
    void PlaceCursorItems();
    QPointF ClampToAxes(double x, double y) const;
    // The image among the plots, or null.
    const seam::Plot* ImagePlot() const;
    // Moves the cursor by whole steps of the image's points (rows or
    // columns), as far as the image's extent lets it, the view following a
    // cursor that leaves it; false when it cannot move or without an image.
    bool StepCursor(int columns, int rows);
    // The columns the view shows across: the step of Page Up and Page Down.
    int PageColumns() const;
    // Shift and an arrow key: this many rows or columns at a time.
    static constexpr int kShiftSteps = 10;
    // The axes of this window that show the same range as axis.
    std::vector<QCPAxis*> LinkedAxes(QCPAxis* axis) const;
    // Gives the linked axes the range axis shows now.
    void FollowLinks(QCPAxis* axis);
    // The axes a wheel or a box at pos acts on: the one under the pointer
    // when pos is over an axis, both over the plot area, none elsewhere.
    std::vector<QCPAxis*> AxesAt(const QPointF& pos) const;

    bool intensity_;
    std::vector<Record> records_;
    int nextHandle_ = 1;
    seam::AxisScaling scaling_[3];
    QColor background_ = Qt::white;
    int fontSize_ = 10;
    int leftMargin_ = 0;
    int rightMargin_ = 0;
    int topMargin_ = 0;

    bool cursorOn_ = false;
    double cursorX_ = 0, cursorY_ = 0;
    int cursorColor_ = 0xFFFF00;
    // Each line over a wider black one: it stands out on every colour map.
    QCPItemStraightLine* cursorV_ = nullptr;
    QCPItemStraightLine* cursorH_ = nullptr;
    QCPItemStraightLine* outlineV_ = nullptr;
    QCPItemStraightLine* outlineH_ = nullptr;
    QCPItemText* title_ = nullptr;
    QString fullTitle_;
    // Draws fullTitle_ within the graph's width: a smaller font first, then
    // the middle elided, so that the parameters at its end are never cut off.
    void FitTitle();
    bool pointerInside_ = false;
    double pointerX_ = 0, pointerY_ = 0;
    bool dragging_ = false;
    bool moved_ = false;
    QPointF grabOffset_;

    bool zoomable_ = true;
    bool viewEventDue_ = false;
    QString xLink_, yLink_;
    // A pan (left button without the cursor, or the middle button) or a zoom
    // box (right button, or Shift with the left) under way.
    enum class Gesture { None, Pan, Box };
    Gesture gesture_ = Gesture::None;
    Qt::MouseButton gestureButton_ = Qt::NoButton;
    QPointF gestureStart_;
    bool gestureMoved_ = false;
    QCPRange panX_, panY_;
    QRubberBand* band_ = nullptr;
};

// An on/off switch: a checkable button drawn as a sliding toggle.
class KSwitch : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(QString onText READ onText WRITE setOnText)
    Q_PROPERTY(QString offText READ offText WRITE setOffText)

public:
    explicit KSwitch(QWidget* parent = nullptr);
    QString onText() const { return onText_; }
    QString offText() const { return offText_; }
    void setOnText(const QString& s) { onText_ = s; update(); }
    void setOffText(const QString& s) { offText_ = s; update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString onText_ = QStringLiteral("On");
    QString offText_ = QStringLiteral("Off");
};

// Text indicators (a QLabel with a control id) show what fits: a text wider
// than the label is elided in the middle, and the whole of it is then the
// label's tool tip (else the panel file's tool tip stays). The label's width
// follows the layout, never its text, so a long message cannot widen the
// window or push its neighbours aside. MakeEliding sets a label up once;
// SetFullText and FullText replace setText and text for it.
void MakeEliding(QLabel* label);
void SetFullText(QLabel* label, const QString& text);
QString FullText(const QLabel* label);

// A round LED, lit (value 1) or dark (value 0).
class KLed : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn)
    Q_PROPERTY(QColor onColor READ onColor WRITE setOnColor)

public:
    explicit KLed(QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QColor onColor() const { return onColor_; }
    void setOnColor(const QColor& c) { onColor_ = c; update(); }
    QSize sizeHint() const override { return QSize(22, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    QColor onColor_ = QColor(255, 40, 40);
};

}  // namespace kui
