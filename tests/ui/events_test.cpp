// Events as a user raises them: real clicks, key presses and a cursor drag
// on the shown panel deliver the commit to the bound handler, other events
// apart; dimmed controls take no input; the event loop and its end.
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

namespace {

// Drives the displayed panel with real Qt mouse and key input and checks which handler calls come
// out, in what order and with which control values. The panel's window is found by object name
// among the visible top-level widgets, and its controls by their names within it. Input goes to
// those widgets, the bound handlers record themselves in HandlerCalls, and the tests count the
// entries by control and event. That list is shared and keeps growing, so it is cleared wherever
// earlier events would spoil a count. The last tests run the event loop itself and end it from a
// timer.
QWidget* PanelWidget() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "PANEL" && top->isVisible()) return top;
    }
    return nullptr;
}

// Null when the panel is not shown, or when no child has both this name and type T; tests check
// the result before they use it. The default T serves where only a widget to click or focus is
// needed.
template <class T = QWidget>
T* Child(const char* name) {
    QWidget* top = PanelWidget();
    return top ? top->findChild<T*>(name) : nullptr;
}

class EventsTest : public UiPanelTest {
protected:
    // The base class comes first because it supplies panel. Input is sent only once the window is
    // exposed, and the list is cleared last, so that whatever displaying the panel delivered is
    // not counted.
    void SetUp() override {
        UiPanelTest::SetUp();
        ASSERT_EQ(DisplayPanel(panel), 0);
        ASSERT_NE(PanelWidget(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(PanelWidget()));
        HandlerCalls().clear();
    }
    // Adds 1 for each recorded call that matches both control and event; panel and handler name
    // are not compared.
    static int Count(int control, int event) {
        int n = 0;
        for (const HandlerCall& c : HandlerCalls()) n += c.control == control && c.event == event;
        return n;
    }
};

TEST_F(EventsTest, ButtonClickCommitsAndReportsTheClickApart) {
    auto* read = Child<QPushButton>("readButton");
    ASSERT_NE(read, nullptr);
    QTest::mouseClick(read, Qt::LeftButton);
    EXPECT_EQ(Count(PANEL_READ, EVENT_COMMIT), 1);
    EXPECT_EQ(Count(PANEL_READ, EVENT_LEFT_CLICK), 1);
    ASSERT_FALSE(HandlerCalls().empty());
    EXPECT_EQ(HandlerCalls().front().event, EVENT_LEFT_CLICK);  // press before release
    EXPECT_EQ(HandlerCalls().back().event, EVENT_COMMIT);
    // Stricter than the switch test: here no other control may appear in the list at all, not even
    // for losing the focus.
    for (const HandlerCall& c : HandlerCalls()) {
        EXPECT_EQ(c.handler, "Read");
        EXPECT_EQ(c.panel, panel);
    }
}

TEST_F(EventsTest, DimmedButtonDeliversNothing) {
    auto* start = Child<QPushButton>("startButton");
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(seam::Dimmed(panel, PANEL_START));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(HandlerCalls().empty());
    // The seam obeys dimming as the mouse does: a commit sent straight to the control is refused
    // with a negative result. The same click succeeds once the control is undimmed, which shows
    // that the first one was aimed at the right place.
    EXPECT_LT(seam::SendEvent(panel, PANEL_START, EVENT_COMMIT), 0);
    EXPECT_TRUE(HandlerCalls().empty());
    SetCtrlAttribute(panel, PANEL_START, ATTR_DIMMED, 0);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(Count(PANEL_START, EVENT_COMMIT), 1);
}

TEST_F(EventsTest, RingItemChosenByTheUserCommits) {
    auto* ring = Child<QComboBox>("method");
    ASSERT_NE(ring, nullptr);
    ring->setFocus();
    // Taking the focus may deliver events of its own; only those of the key press are to be
    // counted.
    HandlerCalls().clear();
    QTest::keyClick(ring, Qt::Key_Down);
    EXPECT_EQ(seam::IntValue(panel, PANEL_METHOD), 3);
    EXPECT_EQ(Count(PANEL_METHOD, EVENT_COMMIT), 1);
    EXPECT_EQ(Count(PANEL_METHOD, EVENT_VAL_CHANGED), 1);
    // From code: no event.
    HandlerCalls().clear();
    SetCtrlVal(panel, PANEL_METHOD, 1);
    EXPECT_TRUE(HandlerCalls().empty());
}

TEST_F(EventsTest, RingPopupChoiceCommits) {
    auto* ring = Child<QComboBox>("method");
    ASSERT_NE(ring, nullptr);
    ring->showPopup();
    QAbstractItemView* view = ring->view();
    // The popup is a window of its own: it must be on screen before its rows have a place to
    // click. visualRect is in viewport coordinates, hence the click on the viewport and not on the
    // view.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect item = view->visualRect(view->model()->index(4, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    // Rows count from 0, so row 4 is the fifth item, whose value is 5.
    EXPECT_EQ(seam::IntValue(panel, PANEL_METHOD), 5);
    EXPECT_EQ(Count(PANEL_METHOD, EVENT_COMMIT), 1);
}

TEST_F(EventsTest, SwitchTurnedByTheUserCommits) {
    QWidget* db = Child("dbSwitch");
    ASSERT_NE(db, nullptr);
    QTest::mouseClick(db, Qt::LeftButton);
    EXPECT_EQ(seam::IntValue(panel, PANEL_DB_SWITCH), 1);
    EXPECT_EQ(Count(PANEL_DB_SWITCH, EVENT_COMMIT), 1);
    EXPECT_EQ(Count(PANEL_DB_SWITCH, EVENT_VAL_CHANGED), 1);
    EXPECT_EQ(Count(PANEL_DB_SWITCH, EVENT_LEFT_CLICK), 1);
    for (const HandlerCall& c : HandlerCalls()) {
        if (c.control == PANEL_DB_SWITCH) {
            EXPECT_EQ(c.handler, "scale");
        } else {
            // Others: the focus leaving the control that had it.
            EXPECT_EQ(c.event, EVENT_LOST_FOCUS);
        }
    }
    // The second click turns the switch back. The list was not cleared in between, so the commits
    // add up to 2.
    QTest::mouseClick(db, Qt::LeftButton);
    EXPECT_EQ(seam::IntValue(panel, PANEL_DB_SWITCH), 0);
    EXPECT_EQ(Count(PANEL_DB_SWITCH, EVENT_COMMIT), 2);
    // The dimmed cursor switch does not turn.
    QWidget* cursor = Child("cursorSwitch");
    QTest::mouseClick(cursor, Qt::LeftButton);
    EXPECT_EQ(seam::IntValue(panel, PANEL_CURSOR_SWITCH), 0);
    EXPECT_EQ(Count(PANEL_CURSOR_SWITCH, EVENT_COMMIT), 0);
}

TEST_F(EventsTest, NumericInputChangesAreNotCommits) {
    QWidget* samples = Child("numSamples");
    ASSERT_NE(samples, nullptr);
    samples->setFocus();
    QTest::keyClick(samples, Qt::Key_Up);
    // One step up changes the value, yet no control at all has delivered a commit.
    EXPECT_EQ(seam::IntValue(panel, PANEL_NUM_SAMPLES), 1025);
    EXPECT_TRUE(CallsOf(EVENT_COMMIT).empty());  // no handler bound anyway
}

class CursorDragTest : public EventsTest {
protected:
    // Fixed axes, 0 to 1 across and 0 to 500 up, give each test known coordinates. The replot
    // brings the plot up to date with them before Pixel converts anything.
    void SetUp() override {
        EventsTest::SetUp();
        graph = Child<QCustomPlot>("tfGraph");
        ASSERT_NE(graph, nullptr);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1);
        SetAxisScalingMode(panel, PANEL_TF_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 500);
        graph->replot();
        HandlerCalls().clear();
    }
    // Rounds to whole pixels, so a position may be off by half a pixel each way; the tests that
    // read a dragged cursor back allow for one pixel.
    QPoint Pixel(double x, double y) const {
        return QPoint(qRound(graph->xAxis->coordToPixel(x)), qRound(graph->yAxis->coordToPixel(y)));
    }
    QCustomPlot* graph = nullptr;
};

TEST_F(CursorDragTest, DragAndReleaseCommitsWithTheNewPosition) {
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.25, 125);
    graph->replot();
    const QPoint from = Pixel(0.25, 125);
    const QPoint to = Pixel(0.75, 300);
    QTest::mousePress(graph, Qt::LeftButton, {}, from);
    // The commit belongs to the release: neither the press nor the moves may deliver one, while
    // the moves do report changed values.
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 0);
    QTest::mouseMove(graph, (from + to) / 2);
    QTest::mouseMove(graph, to);
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 0);
    EXPECT_GE(Count(PANEL_TF_GRAPH, EVENT_VAL_CHANGED), 1);
    QTest::mouseRelease(graph, Qt::LeftButton, {}, to);
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 1);
    EXPECT_EQ(HandlerCalls().back().event, EVENT_COMMIT);
    EXPECT_EQ(HandlerCalls().back().handler, "spectrog");
    double x = 0, y = 0;
    ASSERT_EQ(GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y), 0);
    // The tolerance is one pixel in axis units: on a plot 500 pixels wide, 1.0 / 500 = 0.002.
    EXPECT_NEAR(x, 0.75, 1.0 / graph->axisRect()->width());
    EXPECT_NEAR(y, 300, 500.0 / graph->axisRect()->height());
}

TEST_F(CursorDragTest, GrabbingNearTheLineKeepsTheOffset) {
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.5, 250);
    graph->replot();
    const QPoint grab = Pixel(0.5, 250) + QPoint(3, 40);  // on the vertical line, 3 px off
    QTest::mousePress(graph, Qt::LeftButton, {}, grab);
    QTest::mouseMove(graph, grab + QPoint(30, 0));
    QTest::mouseRelease(graph, Qt::LeftButton, {}, grab + QPoint(30, 0));
    double x = 0, y = 0;
    GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y);
    // The cursor moves by the 30 pixels dragged, not to the pointer, which would put it 33 pixels
    // to the right. Vertically it stays at 250, though the pointer is 40 pixels lower.
    EXPECT_NEAR(graph->xAxis->coordToPixel(x), graph->xAxis->coordToPixel(0.5) + 30, 1.0);
    EXPECT_NEAR(y, 250, 500.0 / graph->axisRect()->height());
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 1);
}

TEST_F(CursorDragTest, DraggingStaysWithinThePlot) {
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.5, 250);
    graph->replot();
    const QPoint from = Pixel(0.5, 250);
    QTest::mousePress(graph, Qt::LeftButton, {}, from);
    // Beyond the right edge and above the top, so both coordinates are held at their axis maximum,
    // exactly 1 and 500.
    QTest::mouseMove(graph, QPoint(graph->width() + 50, -20));
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(graph->width() + 50, -20));
    double x = 0, y = 0;
    GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y);
    EXPECT_DOUBLE_EQ(x, 1.0);
    EXPECT_DOUBLE_EQ(y, 500.0);
}

TEST_F(CursorDragTest, NoCursorNoCommit) {
    const QPoint from = Pixel(0.25, 125);
    QTest::mousePress(graph, Qt::LeftButton, {}, from);
    QTest::mouseMove(graph, Pixel(0.5, 200));
    QTest::mouseRelease(graph, Qt::LeftButton, {}, Pixel(0.5, 200));
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 0);
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_LEFT_CLICK), 1);  // delivered, and ignorable
    // With no cursor on the graph there is nothing to commit, so the seam refuses the event as
    // well.
    EXPECT_LT(seam::SendEvent(panel, PANEL_TF_GRAPH, EVENT_COMMIT), 0);
}

// Press and release right on the cursor but without a move between them: grabbing it is not enough
// for a commit.
TEST_F(CursorDragTest, ClickWithoutMovingIsNoCommit) {
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.5, 250);
    graph->replot();
    QTest::mouseClick(graph, Qt::LeftButton, {}, Pixel(0.5, 250));
    EXPECT_EQ(Count(PANEL_TF_GRAPH, EVENT_COMMIT), 0);
}

TEST_F(EventsTest, LedAndStatusRepaintAtOnce) {
    // Watches the widget's events and counts the paints; returning false lets each event go on to
    // the widget.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    };
    for (const char* name : {"busyLed", "status"}) {
        QWidget* w = Child(name);
        ASSERT_NE(w, nullptr);
        PaintCounter counter;
        w->installEventFilter(&counter);
        if (std::string(name) == "busyLed") {
            SetCtrlVal(panel, PANEL_BUSY_LED, 1);
        } else {
            SetCtrlVal(panel, PANEL_STATUS, "Working...");
        }
        // Nothing here processes events, so a repaint that was merely scheduled would still be
        // waiting and the count would be 0. SetCtrlVal has to paint before it returns.
        EXPECT_GE(counter.paints, 1) << name;  // without running the event loop
        w->removeEventFilter(&counter);
    }
}

TEST_F(EventsTest, NoEventReachesAHandlerWhileAnotherRuns) {
    // The hook is run for a recorded call while its handler is still active, so this click on
    // another button arrives in the middle of Read's commit.
    DuringHandler() = [](const HandlerCall& c) {
        if (c.control == PANEL_READ && c.event == EVENT_COMMIT) {
            QTest::mouseClick(Child<QPushButton>("acquireButton"), Qt::LeftButton);
        }
    };
    QTest::mouseClick(Child<QPushButton>("readButton"), Qt::LeftButton);
    EXPECT_EQ(Count(PANEL_READ, EVENT_COMMIT), 1);
    EXPECT_EQ(Count(PANEL_ACQUIRE, EVENT_COMMIT), 0);
    EXPECT_EQ(Count(PANEL_ACQUIRE, EVENT_LEFT_CLICK), 0);
    DuringHandler() = nullptr;
    QTest::mouseClick(Child<QPushButton>("acquireButton"), Qt::LeftButton);
    // Exactly 1 also shows that the click made during Read was dropped and not put off: delivered
    // late, it would make this 2.
    EXPECT_EQ(Count(PANEL_ACQUIRE, EVENT_COMMIT), 1);
}

TEST_F(EventsTest, QuitEndsTheLoopWithItsCode) {
    // The timer fires only once the loop is running, so the quit comes from inside it.
    QTimer::singleShot(0, [] { QuitUserInterface(3); });
    EXPECT_EQ(RunUserInterface(), 3);
}

TEST_F(EventsTest, HandlerQuittingFromAClick) {
    // The quit button's handler (here a recorder) is called from inside the loop.
    QTimer::singleShot(0, [] {
        QTest::mouseClick(Child<QPushButton>("quitButton"), Qt::LeftButton);
        // The recorder bound to the button does not quit by itself; without this call the loop
        // would go on.
        QuitUserInterface(0);
    });
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_EQ(Count(PANEL_QUIT, EVENT_COMMIT), 1);
}

// Closing the window is enough to end the loop, with code 0 and no call to QuitUserInterface.
TEST_F(EventsTest, WindowCloseEndsTheRun) {
    QTimer::singleShot(0, [] { PanelWidget()->close(); });
    EXPECT_EQ(RunUserInterface(), 0);
}

}  // namespace
