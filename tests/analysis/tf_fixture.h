// Fixture for the time-frequency handlers: a signal loaded through Read, and
// the method chosen and computed through the panel, as a user would.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state.h"
#include "tests/support/panel_fixture.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

// A linear chirp from fs/20 to fs·9/20 over n samples.
inline std::vector<double> Chirp(int n, double fs) {
    const double pi = std::acos(-1.0);
    const double f0 = fs / 20, f1 = fs * 9 / 20, span = n / fs;
    std::vector<double> x(n);
    for (int k = 0; k < n; k++) {
        const double t = k / fs;
        x[k] = std::sin(2 * pi * (f0 * t + (f1 - f0) * t * t / (2 * span)));
    }
    return x;
}

// What the export dialog hands back when the user picks these.
inline ExportChoice ExportChoiceOf(int graph, int format, const std::filesystem::path& path,
                                   int raw = 0, int width = 800) {
    ExportChoice c;
    c.graph = graph;
    c.format = format;
    c.rawValues = raw;
    c.width = width;
    std::snprintf(c.path, sizeof c.path, "%s", path.c_str());
    return c;
}

class TfTest : public PanelTest {
protected:
    // Loads the samples through Read, at the given rate.
    void LoadSignal(const std::vector<double>& samples, double fs) {
        std::string text;
        char number[40];
        for (double v : samples) {
            std::snprintf(number, sizeof number, "%.17g\n", v);
            text += number;
        }
        const auto path = WriteFile("signals/signal.txt", text);
        SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, static_cast<int>(samples.size()));
        SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, fs);
        seam::QueueFileDialog(1, path.string());
        seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);
        ASSERT_NE(detrendsignalData, nullptr);
        ASSERT_EQ(NrSignalSamples, static_cast<int>(samples.size()));
    }
    void SelectMethod(int code) {
        SetCtrlVal(panelHandle, PANEL_METHOD, code);
        seam::SendEvent(panelHandle, PANEL_METHOD, EVENT_COMMIT);
    }
    // Compute, as pressed, and the computation's end (it runs off the event loop).
    void Start() {
        seam::SendEvent(panelHandle, PANEL_START, EVENT_COMMIT);
        seam::WaitForJobs();
    }
    // The method with its defaults, then the computation.
    void Compute(int code) {
        SelectMethod(code);
        Start();
    }
    std::vector<seam::Plot> Plots(int graph) { return seam::Plots(panelHandle, graph); }
    bool Dimmed(int control) { return seam::Dimmed(panelHandle, control); }
};
