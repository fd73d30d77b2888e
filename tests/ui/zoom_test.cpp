// Zoom and pan on the graphs: the wheel about the pointer, a drag, a box, a
// double click or Home back to the full extent; the image's time axis and the
// signal graph's, and its frequency axis and the spectrum graph's, move
// together; the cursor keeps its drag; the colour bar stays as it is.
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>
#include <QWheelEvent>
#include <qcustomplot.h>

namespace {

class ZoomTest : public ShownPanelTest {
protected:
    void SetUp() override {
        ShownPanelTest::SetUp();
        top->resize(1280, 820);
        QApplication::processEvents();
        image = graph;
        signal = Graph("signalGraph");
        spectrum = Graph("spectrumGraph");
        ASSERT_NE(image, nullptr);
        ASSERT_NE(signal, nullptr);
        ASSERT_NE(spectrum, nullptr);
        // An image of 40 × 20 points over 0 .. 3.9 s and 0 .. 475 Hz, the
        // signal graph and the spectrum graph on the same extents, as the
        // program sets them after a computation.
        std::vector<double> z(40 * 20, 1.0);
        const auto map = Map({{0, 0x0000FF}, {2, 0xFFFF00}});
        ASSERT_GT(PlotScaledIntensity(panel, PANEL_TF_GRAPH, z.data(), 40, 20, VAL_DOUBLE, 25.0, 0.0,
                                      0.1, 0.0, map.data(), 0xFF00FA, 2, 1, 0),
                  0);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 3.9);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 475);
        SetAxisScalingMode(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 3.9);
        SetAxisScalingMode(panel, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 475);
        for (QCustomPlot* g : {image, signal, spectrum}) g->replot();
    }
    QCustomPlot* Graph(const char* name) { return top->findChild<QCustomPlot*>(name); }
    // The widget position of axis coordinates on a graph.
    static QPoint At(QCustomPlot* g, double x, double y) {
        return QPoint(static_cast<int>(g->xAxis->coordToPixel(x)),
                      static_cast<int>(g->yAxis->coordToPixel(y)));
    }
    static void Wheel(QCustomPlot* g, QPoint pos, int notches) {
        QWheelEvent wheel(QPointF(pos), QPointF(g->mapToGlobal(pos)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g, &wheel);
    }
    static void Drag(QCustomPlot* g, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint from,
                     QPoint to) {
        QTest::mousePress(g, button, mods, from);
        QTest::mouseMove(g, from + (to - from) / 2);
        QTest::mouseMove(g, to);
        QTest::mouseRelease(g, button, mods, to);
    }
    static void ExpectRange(const QCPAxis* a, double lo, double hi, double tolerance) {
        EXPECT_NEAR(a->range().lower, lo, tolerance);
        EXPECT_NEAR(a->range().upper, hi, tolerance);
    }
    static void ExpectSame(const QCPAxis* a, const QCPAxis* b) {
        EXPECT_DOUBLE_EQ(a->range().lower, b->range().lower);
        EXPECT_DOUBLE_EQ(a->range().upper, b->range().upper);
    }
    QCustomPlot* image = nullptr;
    QCustomPlot* signal = nullptr;
    QCustomPlot* spectrum = nullptr;
};

TEST_F(ZoomTest, WheelZoomsAboutThePointerAndTheLinkedAxesFollow) {
    const QPoint pos = At(image, 1.0, 100.0);
    // What stands under the pointer's whole pixel (near 1 s and 100 Hz, as
    // near as the graph's height lets a pixel be).
    const double x = image->xAxis->pixelToCoord(pos.x()), y = image->yAxis->pixelToCoord(pos.y());
    EXPECT_NEAR(x, 1.0, 3.9 / image->axisRect()->width());
    EXPECT_NEAR(y, 100.0, 475.0 / image->axisRect()->height());
    Wheel(image, pos, 2);
    // The point under the pointer stays there; the range shrinks to 0.85².
    EXPECT_NEAR(image->xAxis->pixelToCoord(pos.x()), x, 1e-9);
    EXPECT_NEAR(image->yAxis->pixelToCoord(pos.y()), y, 1e-6);
    EXPECT_NEAR(image->xAxis->range().size(), 3.9 * 0.85 * 0.85, 1e-9);
    EXPECT_NEAR(image->yAxis->range().size(), 475 * 0.85 * 0.85, 1e-6);
    ExpectSame(signal->xAxis, image->xAxis);
    ExpectSame(spectrum->yAxis, image->yAxis);
    // Zooming out past the extent is allowed; the other axes of the linked
    // graphs (amplitude, power) stay as they are.
    const QCPRange amplitude = signal->yAxis->range();
    Wheel(image, pos, -4);
    EXPECT_GT(image->xAxis->range().size(), 3.9);
    EXPECT_EQ(signal->yAxis->range(), amplitude);
}

TEST_F(ZoomTest, ZoomOnTheSignalGraphsTimeAxisMovesTheImage) {
    // The wheel over the time axis below the plot area zooms that axis only.
    const QRect area = signal->axisRect()->rect();
    const QCPRange amplitude = signal->yAxis->range();
    Wheel(signal, QPoint(area.center().x(), area.bottom() + 10), 3);
    EXPECT_LT(signal->xAxis->range().size(), 3.9);
    EXPECT_EQ(signal->yAxis->range(), amplitude);
    ExpectSame(image->xAxis, signal->xAxis);
    ExpectRange(image->yAxis, 0, 475, 1e-9);
    // And a zoom of the spectrum graph's frequency axis moves the image's.
    const QRect side = spectrum->axisRect()->rect();
    Wheel(spectrum, QPoint(side.left() - 10, side.center().y()), 2);
    EXPECT_LT(image->yAxis->range().size(), 475);
    ExpectSame(image->yAxis, spectrum->yAxis);
}

TEST_F(ZoomTest, DragPansBoxZoomsAndDoubleClickOrHomeReturns) {
    // A left drag to the right by a quarter of the plot area shows earlier times.
    const QRect area = image->axisRect()->rect();
    const QPoint from = area.center();
    Drag(image, Qt::LeftButton, Qt::NoModifier, from, from + QPoint(area.width() / 4, 0));
    EXPECT_NEAR(image->xAxis->range().lower, -3.9 / 4, 0.02);
    EXPECT_NEAR(image->xAxis->range().size(), 3.9, 1e-9);
    ExpectSame(signal->xAxis, image->xAxis);
    // Double click: back to the full extent, on the linked graph too.
    QTest::mouseDClick(image, Qt::LeftButton, Qt::NoModifier, from);
    ExpectRange(image->xAxis, 0, 3.9, 1e-12);
    ExpectRange(signal->xAxis, 0, 3.9, 1e-12);
    // A box drawn with the right button (or Shift and the left) becomes the view.
    for (const auto& [button, mods] : {std::pair{Qt::RightButton, Qt::KeyboardModifiers()},
                                      std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        Drag(image, button, mods, At(image, 1.0, 400.0), At(image, 2.0, 100.0));
        ExpectRange(image->xAxis, 1.0, 2.0, 0.02);
        ExpectRange(image->yAxis, 100.0, 400.0, 2.0);
        ExpectSame(signal->xAxis, image->xAxis);
        ExpectSame(spectrum->yAxis, image->yAxis);
        image->setFocus();
        QTest::keyClick(image, Qt::Key_Home);
        ExpectRange(image->xAxis, 0, 3.9, 1e-12);
        ExpectRange(image->yAxis, 0, 475, 1e-12);
        ExpectRange(spectrum->yAxis, 0, 475, 1e-12);
    }
}

TEST_F(ZoomTest, RightClickWithoutADragOpensTheContextMenu) {
    int menus = 0;
    image->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(image, &QWidget::customContextMenuRequested, image, [&] { ++menus; });
    const QPoint pos = image->axisRect()->rect().center();
    // The platform raises its context menu event with the press; it waits for the release.
    QTest::mousePress(image, Qt::RightButton, Qt::NoModifier, pos);
    QContextMenuEvent pressMenu(QContextMenuEvent::Mouse, pos, image->mapToGlobal(pos));
    QApplication::sendEvent(image, &pressMenu);
    EXPECT_EQ(menus, 0);
    QTest::mouseRelease(image, Qt::RightButton, Qt::NoModifier, pos);
    EXPECT_EQ(menus, 1);
    ExpectRange(image->xAxis, 0, 3.9, 1e-12);
    Drag(image, Qt::RightButton, Qt::NoModifier, pos, pos + QPoint(60, 40));
    EXPECT_EQ(menus, 1) << "a drawn box opens no menu";
}

TEST_F(ZoomTest, TheCursorKeepsItsDragAndTheColourBarDoesNotZoom) {
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 1.0, 200.0);
    Drag(image, Qt::LeftButton, Qt::NoModifier, At(image, 1.0, 200.0), At(image, 2.0, 300.0));
    double x = 0, y = 0;
    GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y);
    EXPECT_NEAR(x, 2.0, 0.02);
    EXPECT_NEAR(y, 300.0, 2.0);
    ExpectRange(image->xAxis, 0, 3.9, 1e-12);
    // The middle button pans with the cursor on.
    const QRect area = image->axisRect()->rect();
    Drag(image, Qt::MiddleButton, Qt::NoModifier, area.center(), area.center() - QPoint(area.width() / 2, 0));
    EXPECT_NEAR(image->xAxis->range().lower, 3.9 / 2, 0.02);
    GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y);
    EXPECT_NEAR(x, 2.0, 0.02) << "panning leaves the cursor where it was";

    QCustomPlot* bar = Graph("colorBar");
    ASSERT_NE(bar, nullptr);
    bar->replot();
    const QCPRange before = bar->yAxis->range();
    Wheel(bar, bar->axisRect()->rect().center(), 3);
    Drag(bar, Qt::LeftButton, Qt::NoModifier, bar->axisRect()->rect().center(),
         bar->axisRect()->rect().center() + QPoint(0, 30));
    EXPECT_EQ(bar->yAxis->range(), before);
}

}  // namespace
