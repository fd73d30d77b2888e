// Shared by the run-time's own tests (each test file is one executable and
// includes this header once): a recording ResolveCtrlCallback, a main that
// starts the run-time on the offscreen platform, and a panel fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <qcustomplot.h>

#include "ui/callbacks.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

struct HandlerCall {
    std::string handler;
    int panel = 0, control = 0, event = 0;
};

inline std::vector<HandlerCall>& HandlerCalls() {
    static std::vector<HandlerCall> calls;
    return calls;
}

inline std::vector<std::string>& ResolvedNames() {
    static std::vector<std::string> names;
    return names;
}

// Called by every recording handler after it recorded its call, so that a
// test can act while a handler runs.
inline std::function<void(const HandlerCall&)>& DuringHandler() {
    static std::function<void(const HandlerCall&)> action;
    return action;
}

inline const char* const kHandlerNames[] = {"Read",  "acq_signal", "save",     "start",
                                            "power_spectr", "detrend", "method", "cursor",
                                            "spectrog", "scale", "quit", "display_settings",
                                            "cancel", "export_result"};

template <int N>
int Recorder(int panel, int control, int event, void*, int, int) {
    HandlerCalls().push_back(HandlerCall{kHandlerNames[N], panel, control, event});
    if (DuringHandler()) DuringHandler()(HandlerCalls().back());
    return 0;
}

CtrlCallbackPtr ResolveCtrlCallback(const char* name) {
    static const CtrlCallbackPtr handlers[] = {Recorder<0>, Recorder<1>, Recorder<2>, Recorder<3>,
                                               Recorder<4>, Recorder<5>, Recorder<6>, Recorder<7>,
                                               Recorder<8>, Recorder<9>, Recorder<10>,
                                               Recorder<11>, Recorder<12>, Recorder<13>};
    static_assert(std::size(handlers) == std::size(kHandlerNames));
    if (name == nullptr) return nullptr;
    ResolvedNames().push_back(name);
    for (std::size_t i = 0; i < std::size(handlers); ++i) {
        if (std::string(name) == kHandlerNames[i]) return handlers[i];
    }
    return nullptr;
}

// A colour map of (data value, colour) entries.
inline std::vector<ColorMapEntry> Map(std::initializer_list<std::pair<double, int>> entries) {
    std::vector<ColorMapEntry> map;
    for (auto [v, c] : entries) {
        ColorMapEntry e{};
        e.dataValue.valDouble = v;
        e.color = c;
        map.push_back(e);
    }
    return map;
}

inline std::string PanelFile() { return std::string(KESTREL_DATA_DIR) + "/kestrel.uir"; }

// A freshly loaded panel, not shown, with the test seam enabled.
class UiPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        seam::Enable();
        HandlerCalls().clear();
        ResolvedNames().clear();
        DuringHandler() = nullptr;
        panel = LoadPanel(0, PanelFile().c_str(), PANEL);
        ASSERT_GT(panel, 0);
    }
    void TearDown() override {
        DuringHandler() = nullptr;
        if (panel > 0) DiscardPanel(panel);
    }
    // Calls of one event kind.
    static std::vector<HandlerCall> CallsOf(int event) {
        std::vector<HandlerCall> out;
        for (const HandlerCall& c : HandlerCalls()) {
            if (c.event == event) out.push_back(c);
        }
        return out;
    }
    int panel = 0;
};

// The panel loaded and shown (its window exposed), with its time-frequency graph.
class ShownPanelTest : public UiPanelTest {
protected:
    void SetUp() override {
        UiPanelTest::SetUp();
        ASSERT_EQ(DisplayPanel(panel), 0);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "PANEL" && w->isVisible()) top = w;
        }
        ASSERT_NE(top, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
        graph = top->findChild<QCustomPlot*>("tfGraph");
        ASSERT_NE(graph, nullptr);
    }
    QWidget* top = nullptr;
    QCustomPlot* graph = nullptr;
};

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (InitUserInterface(0, argv, 0) == 0) return 1;
    return RUN_ALL_TESTS();
}
