// The window an analyst works in: a minimum size at which the controls stay
// whole, time axes that line up at every size, buttons that stay put,
// shortcuts and Return, the image's title, and a cursor that moves by one
// row or column with the arrow keys and stands out on any colour.
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <qcustomplot.h>

namespace {

class PictureWindowTest : public ShownPanelTest {
protected:
    void SetUp() override {
        ShownPanelTest::SetUp();
        HandlerCalls().clear();
    }
    template <class T = QWidget>
    T* Child(const char* name) {
        return top->findChild<T*>(name);
    }
    static int Count(int control, int event) {
        int n = 0;
        for (const HandlerCall& c : HandlerCalls()) n += c.control == control && c.event == event;
        return n;
    }
    // Lays the window out at this size and draws the graphs.
    void ResizeTo(int w, int h) {
        top->resize(w, h);
        QApplication::processEvents();
        if (top->layout()) top->layout()->activate();
        for (QCustomPlot* g : top->findChildren<QCustomPlot*>()) g->replot();
    }
    // The plot area of a graph in window coordinates.
    QRect PlotArea(const char* name) {
        auto* g = Child<QCustomPlot>(name);
        const QRect r = g->axisRect()->rect();
        return QRect(g->mapTo(top, r.topLeft()), r.size());
    }
    // An image of nx by ny points at (ix * 0.5, iy * 2) on the image graph.
    void PlotImage(int nx, int ny) {
        std::vector<double> z(nx * ny);
        for (int k = 0; k < nx * ny; ++k) z[k] = k;
        const auto map = Map({{0, 0x0000FF}, {double(nx * ny), 0xFFFF00}});
        ASSERT_GT(PlotScaledIntensity(panel, PANEL_TF_GRAPH, z.data(), nx, ny, VAL_DOUBLE, 2.0, 0.0,
                                      0.5, 0.0, map.data(), 0xFF00FA, 2, 1, 0),
                  0);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, (nx - 1) * 0.5);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, (ny - 1) * 2.0);
    }
};

TEST_F(PictureWindowTest, MinimumSizeKeepsEveryControlWhole) {
    ResizeTo(640, 480);
    EXPECT_GE(top->width(), top->minimumSizeHint().width());
    EXPECT_GE(top->height(), top->minimumSizeHint().height());
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->property("controlId").isNull()) continue;
        const QSize least = w->minimumSizeHint();
        EXPECT_GE(w->width(), least.width()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), least.height()) << w->objectName().toStdString();
    }
    const QRect image = Child("tfGraph")->geometry();
    EXPECT_FALSE(image.intersects(Child("colorBar")->geometry())) << "the colour bar covers the image";
    EXPECT_FALSE(image.intersects(Child("spectrumGraph")->geometry()));
    EXPECT_FALSE(image.intersects(Child("signalGraph")->geometry()));
}

// A 1366 x 768 screen, less a title bar and a panel: the window shrinks to
// it, the graphs give up room, and every control is still in view or scrolls
// into view whole, the status line and Quit always in view.
TEST_F(PictureWindowTest, FitsASmallScreenWithEveryControlReachable) {
    const QSize screen(1366, 740);
    const QSize least = top->minimumSizeHint().expandedTo(top->minimumSize());
    EXPECT_LE(least.width(), screen.width());
    EXPECT_LE(least.height(), screen.height());
    ResizeTo(screen.width(), screen.height());
    ASSERT_EQ(top->size(), screen);
    auto* scroll = Child<QScrollArea>("controlsScroll");
    ASSERT_NE(scroll, nullptr);
    QWidget* view = scroll->viewport();
    for (const PanelControl& pc : kPanelControls) {
        QWidget* w = nullptr;
        for (QWidget* c : top->findChildren<QWidget*>()) {
            if (c->property("controlId").toInt() == pc.id) w = c;
        }
        ASSERT_NE(w, nullptr) << pc.name;
        if (!w->isVisibleTo(top)) continue;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << pc.name;
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << pc.name;
        if (scroll->widget()->isAncestorOf(w)) {
            scroll->ensureWidgetVisible(w);
            QApplication::processEvents();
            const QRect inView(w->mapTo(view, QPoint(0, 0)), w->size());
            EXPECT_TRUE(view->rect().contains(inView)) << pc.name << " cannot be scrolled into view: " << inView.x() << "," << inView.y() << " " << inView.width() << "x" << inView.height() << " in " << view->width() << "x" << view->height();
        } else {
            const QRect inWindow(w->mapTo(top, QPoint(0, 0)), w->size());
            EXPECT_TRUE(top->rect().contains(inWindow)) << pc.name << " lies outside the window";
        }
    }
    // The status line has a width of its own, clear of Quit and Cancel.
    auto* status = Child("status");
    const QRect statusAt(status->mapTo(top, QPoint(0, 0)), status->size());
    SetCtrlAttribute(panel, PANEL_CANCEL, ATTR_VISIBLE, 1);
    SetCtrlAttribute(panel, PANEL_PROGRESS, ATTR_VISIBLE, 1);
    ResizeTo(screen.width(), screen.height());
    for (const char* name : {"quitButton", "cancelButton", "progress"}) {
        QWidget* w = Child(name);
        EXPECT_FALSE(statusAt.intersects(QRect(w->mapTo(top, QPoint(0, 0)), w->size()))) << name;
    }
    EXPECT_GE(status->width(), 250);
}

// A status too long for its line is elided in the middle, the whole of it
// in the tool tip; the window keeps its width; a short one shows whole.
TEST_F(PictureWindowTest, LongStatusIsElidedInTheMiddleWithTheWholeInTheToolTip) {
    ResizeTo(1280, 900);
    const int windowWidth = top->width();
    auto* status = Child<QLabel>("status");
    const std::string text =
        "Only the first 4194304 of 14189184 samples were read: the file holds more than "
        "Samples asks for; column 1 of 3 was read.";
    ASSERT_EQ(SetCtrlVal(panel, PANEL_STATUS, text.c_str()), 0);
    ResizeTo(1280, 900);
    const QString shown = status->text();
    EXPECT_LT(shown.size(), static_cast<int>(text.size()));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Only the"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("was read."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(status->fontMetrics().horizontalAdvance(shown), status->contentsRect().width());
    EXPECT_EQ(status->toolTip().toStdString(), text);
    EXPECT_EQ(seam::TextValue(panel, PANEL_STATUS), text);
    EXPECT_EQ(top->width(), windowWidth);

    ASSERT_EQ(SetCtrlVal(panel, PANEL_STATUS, "Working..."), 0);
    EXPECT_EQ(status->text().toStdString(), "Working...");
    EXPECT_EQ(status->toolTip().toStdString(), "");
}

TEST_F(PictureWindowTest, TimeAxesLineUpAtEverySize) {
    for (const QSize size : {QSize(640, 480), QSize(1024, 768), QSize(1280, 820), QSize(1920, 1080)}) {
        ResizeTo(size.width(), size.height());
        const QRect signal = PlotArea("signalGraph"), image = PlotArea("tfGraph");
        EXPECT_EQ(signal.left(), image.left()) << size.width() << "x" << size.height();
        EXPECT_EQ(signal.right(), image.right()) << size.width() << "x" << size.height();
        // Room right of the axis for half of its last tick label.
        auto* graph = Child<QCustomPlot>("signalGraph");
        const int half = QFontMetrics(graph->xAxis->tickLabelFont()).horizontalAdvance("0.000") / 2;
        EXPECT_GE(graph->width() - graph->axisRect()->rect().right(), half);
    }
}

TEST_F(PictureWindowTest, ComputeStaysPutWhateverParametersShow) {
    ResizeTo(1280, 820);
    auto* start = Child("startButton");
    auto* power = Child("powerButton");
    const QPoint startAt = start->mapTo(top, QPoint()), powerAt = power->mapTo(top, QPoint());
    // The parameter rows of the methods: all of them shown, then none.
    const int rows[] = {PANEL_WIN_LENGTH, PANEL_WIN_TYPE, PANEL_ORDER,     PANEL_VARIANCE,
                        PANEL_FREQ_BINS,  PANEL_ANALYTIC, PANEL_ALPHA,     PANEL_TIME_STEP,
                        PANEL_FFT_SIZE};
    for (int shown : {1, 0}) {
        for (int control : rows) SetCtrlAttribute(panel, control, ATTR_VISIBLE, shown);
        ResizeTo(1280, 820);
        EXPECT_EQ(start->mapTo(top, QPoint()), startAt) << shown;
        EXPECT_EQ(power->mapTo(top, QPoint()), powerAt) << shown;
    }
}

TEST_F(PictureWindowTest, ShortcutsAndReturnPressButtons) {
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    // A shortcut presses its button as a click would, the press shown a moment
    // before the commit: wait for it, within a bound.
    auto pressed = [&](int control, int times) {
        return QTest::qWaitFor([&] { return Count(control, EVENT_COMMIT) >= times; }, 3000);
    };
    QTest::keyClick(top, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(pressed(PANEL_READ, 1));
    // Compute and Save only when they are available.
    QTest::keyClick(top, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(top, Qt::Key_S, Qt::ControlModifier);
    // Presses come in the order of their keys: once a later Read is in, an
    // earlier Compute or Save would be too.
    QTest::keyClick(top, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(pressed(PANEL_READ, 2));
    EXPECT_EQ(Count(PANEL_START, EVENT_COMMIT), 0);
    EXPECT_EQ(Count(PANEL_SAVE, EVENT_COMMIT), 0);
    SetCtrlAttribute(panel, PANEL_START, ATTR_DIMMED, 0);
    SetCtrlAttribute(panel, PANEL_SAVE, ATTR_DIMMED, 0);
    QTest::keyClick(top, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(pressed(PANEL_START, 1));
    QTest::keyClick(top, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(pressed(PANEL_SAVE, 1));
    QTest::keyClick(top, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(pressed(PANEL_QUIT, 1));
    // Esc cancels a computation: only while Cancel is shown, as it is while
    // one runs.
    QTest::keyClick(top, Qt::Key_Escape);
    SetCtrlAttribute(panel, PANEL_CANCEL, ATTR_VISIBLE, 1);
    QTest::keyClick(top, Qt::Key_Escape);
    EXPECT_TRUE(pressed(PANEL_CANCEL, 1));
    QTest::keyClick(top, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(pressed(PANEL_READ, 3));
    EXPECT_EQ(Count(PANEL_CANCEL, EVENT_COMMIT), 1);
    // Return presses the button that has the focus.
    auto* acquire = Child<QPushButton>("acquireButton");
    acquire->setFocus();
    QTest::keyClick(acquire, Qt::Key_Return);
    EXPECT_TRUE(pressed(PANEL_ACQUIRE, 1));
    EXPECT_EQ(Count(PANEL_READ, EVENT_COMMIT), 3);
}

// Quit takes no keyboard focus and no Return: with a signal loaded, no key
// alone may end the run (Ctrl+Q does, as the shortcut test shows).
TEST_F(PictureWindowTest, QuitIsOutOfTheKeyboardsWay) {
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    auto* quit = Child<QPushButton>("quitButton");
    EXPECT_EQ(quit->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(quit->autoDefault());
    EXPECT_FALSE(quit->isDefault());
    EXPECT_LT(SetActiveCtrl(panel, PANEL_QUIT), 0);
    // Tab walks every control of the panel's chain and never stops on Quit.
    SetCtrlAttribute(panel, PANEL_CANCEL, ATTR_VISIBLE, 1);
    ASSERT_EQ(SetActiveCtrl(panel, PANEL_READ), 0);
    ASSERT_EQ(GetActiveCtrl(panel), PANEL_READ);
    for (int k = 0; k < 80; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(GetActiveCtrl(panel), PANEL_QUIT) << "after " << k + 1 << " Tabs";
    }
    // Return on the focused control, whatever it is, never reaches quit.
    ASSERT_EQ(SetActiveCtrl(panel, PANEL_CANCEL), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Count(PANEL_CANCEL, EVENT_COMMIT) == 1; }, 3000));
    SetCtrlAttribute(panel, PANEL_CANCEL, ATTR_VISIBLE, 0);
    QTest::keyClick(top, Qt::Key_Return);
    QTest::keyClick(top, Qt::Key_Enter);
    QTest::keyClick(top, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(Count(PANEL_QUIT, EVENT_COMMIT), 0);
}

TEST_F(PictureWindowTest, TitleLeavesTheFrequencyAxesInLine) {
    int untitledDark = 0;
    for (const char* title : {"", "Wigner-Ville · 256 bins · analytic"}) {
        ASSERT_EQ(SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_GRAPH_TITLE, title), 0);
        ResizeTo(1280, 860);
        EXPECT_EQ(seam::GraphTitle(panel, PANEL_TF_GRAPH), title);
        // The spectrum graph, the image and the colour bar share the top of
        // their plot areas, title or not; the title stands above it.
        const QRect image = PlotArea("tfGraph");
        EXPECT_EQ(PlotArea("spectrumGraph").top(), image.top()) << title;
        EXPECT_EQ(PlotArea("colorBar").top(), image.top()) << title;
        auto* graph = Child<QCustomPlot>("tfGraph");
        const QImage shot = graph->grab().toImage();
        int dark = 0;
        for (int y = 0; y < graph->axisRect()->rect().top() - 2; ++y) {
            for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 100;
        }
        // (The top tick label reaches a little above the plot area.)
        if (*title) {
            EXPECT_GT(dark, untitledDark + 50) << "no title above the plot area";
        } else {
            untitledDark = dark;
        }
    }
}

TEST_F(PictureWindowTest, ArrowKeysMoveTheCursorByOneRowOrColumn) {
    PlotImage(10, 8);
    auto* graph = Child<QCustomPlot>("tfGraph");
    graph->setFocus();
    QTest::keyClick(graph, Qt::Key_Right);  // no cursor: nothing moves, nothing is raised
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 0);
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 2.2, 6.4);
    struct Step {
        Qt::Key key;
        double x, y;
    };
    for (const Step s : {Step{Qt::Key_Right, 2.7, 6.4}, Step{Qt::Key_Up, 2.7, 8.4},
                         Step{Qt::Key_Left, 2.2, 8.4}, Step{Qt::Key_Down, 2.2, 6.4}}) {
        QTest::keyClick(graph, s.key);
        double x = 0, y = 0;
        GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y);
        EXPECT_NEAR(x, s.x, 1e-12);
        EXPECT_NEAR(y, s.y, 1e-12);
    }
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 4);
    // At the image's edge a step out is not taken.
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.1, 15.0);
    QTest::keyClick(graph, Qt::Key_Left);
    QTest::keyClick(graph, Qt::Key_Up);
    double x = 0, y = 0;
    GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 0.1);
    EXPECT_DOUBLE_EQ(y, 15.0);
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 4);
}

// On a long recording one row per press is too slow: Shift moves ten, Page
// Up and Page Down the time the view shows; a step past the image's edge
// stops on its last point, and a cursor leaving the view takes it along.
TEST_F(PictureWindowTest, ShiftAndPageKeysMoveTheCursorFurther) {
    ResizeTo(1280, 900);
    PlotImage(200, 8);  // x 0 .. 99.5 by 0.5, y 0 .. 14 by 2
    SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 10);  // 20 columns in view
    auto* graph = Child<QCustomPlot>("tfGraph");
    graph->setFocus();
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 2.0, 6.0);
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double x, y;       // the cursor after the key
        double viewFrom;   // the time axis's lower end after the key
    };
    const Step steps[] = {
        {"Shift+Right: ten columns", Qt::Key_Right, Qt::ShiftModifier, 7.0, 6.0, 0},
        {"Shift+Down: ten rows, stopped at the first", Qt::Key_Down, Qt::ShiftModifier, 7.0, 0.0, 0},
        {"Shift+Up: ten rows, stopped past the last", Qt::Key_Up, Qt::ShiftModifier, 7.0, 16.0, 0},
        {"Page Down: the 10 s in view, the view along", Qt::Key_PageDown, Qt::NoModifier, 17.0, 16.0, 10},
        {"Page Up: back", Qt::Key_PageUp, Qt::NoModifier, 7.0, 16.0, 0},
        {"Shift+Left: ten columns, stopped at the first", Qt::Key_Left, Qt::ShiftModifier, 2.0, 16.0, 0},
        {"Shift+Left: stopped", Qt::Key_Left, Qt::ShiftModifier, 0.0, 16.0, 0},
        {"Right: one column", Qt::Key_Right, Qt::NoModifier, 0.5, 16.0, 0},
    };
    int moves = 0;
    for (const Step& s : steps) {
        QTest::keyClick(graph, s.key, s.modifiers);
        double x = 0, y = 0;
        GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y);
        EXPECT_NEAR(x, s.x, 1e-9) << s.name;
        EXPECT_NEAR(y, s.y, 1e-9) << s.name;
        EXPECT_NEAR(graph->xAxis->range().lower, s.viewFrom, 1e-9) << s.name;
        EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), ++moves) << s.name;
    }
    // At the first column a Page Up moves nothing and raises nothing.
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.0, 6.0);
    QTest::keyClick(graph, Qt::Key_PageUp);
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), moves);
}

TEST_F(PictureWindowTest, CursorIsOutlinedSoItShowsOnWhiteAndOnDarkColours) {
    ResizeTo(1280, 820);
    PlotImage(10, 8);
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetCursorAttribute(panel, PANEL_TF_GRAPH, 1, ATTR_CURSOR_COLOR, VAL_WHITE);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 2.2, 6.4);
    auto* graph = Child<QCustomPlot>("tfGraph");
    graph->replot();
    const QImage shot = graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int px = static_cast<int>(graph->xAxis->coordToPixel(2.2));
    const int y = graph->axisRect()->rect().top() + 20;  // away from the horizontal line
    int white = 0, black = 0;
    for (int x = px - 4; x <= px + 4; ++x) {
        const QRgb c = shot.pixel(x, y);
        white += qGray(c) > 240;
        black += qGray(c) < 20;
    }
    EXPECT_GE(white, 2) << "no white line at the cursor";
    EXPECT_GE(black, 2) << "no black outline beside it";
}

}  // namespace

namespace {

// A pointer that jumps into the image (from another window, say) brings an
// enter event and no move: the read-out must still learn where it is.
TEST_F(PictureWindowTest, PointerEnteringAtAJumpIsReadWhereItEntered) {
    ResizeTo(1280, 820);
    PlotImage(10, 8);
    auto* graph = Child<QCustomPlot>("tfGraph");
    const QPointF pos(graph->xAxis->coordToPixel(2.0), graph->yAxis->coordToPixel(6.0));
    QEnterEvent enter(pos, graph->mapTo(top, pos), graph->mapToGlobal(pos));
    QApplication::sendEvent(graph, &enter);
    double x = 0, y = 0;
    ASSERT_EQ(GetGraphPointer(panel, PANEL_TF_GRAPH, &x, &y), 0);
    EXPECT_NEAR(x, 2.0, 0.01);
    EXPECT_NEAR(y, 6.0, 0.05);
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_MOUSE_POINTER_MOVE), 1);
}

}  // namespace
