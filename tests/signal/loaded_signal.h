// Test helpers for the handlers that load, show and analyse a signal: writing
// signal files, loading one through Read, and a snapshot of everything a
// refused or failed handler must leave as it was.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/state.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace loaded_signal {

// One value per line with all 17 digits, so the file holds exactly these doubles.
inline void WriteNumbers(const std::filesystem::path& path, const std::vector<double>& values) {
    std::ofstream out(path, std::ios::binary);
    char text[40];
    for (double v : values) {
        std::snprintf(text, sizeof text, "%.17g\n", v);
        out << text;
    }
}

// Sets the count and the rate on the panel and reads path through PANEL_READ.
inline void Load(const std::filesystem::path& path, int n, double fs) {
    SetCtrlVal(panelHandle, PANEL_NUM_SAMPLES, n);
    SetCtrlVal(panelHandle, PANEL_SAMPLE_RATE, fs);
    seam::QueueFileDialog(1, path.string());
    seam::SendEvent(panelHandle, PANEL_READ, EVENT_COMMIT);
}

inline std::vector<double> Values(const double* data, int n) {
    return data == nullptr ? std::vector<double>{} : std::vector<double>(data, data + n);
}

// Everything a handler that refuses or fails must leave as it was.
struct Snapshot {
    int n = 0, scale = 0, firstPspect = 0, firstSpectrog = 0, isDetrend = 0, capacity = 0;
    double fs = 0;
    const void* buffers[6] = {};
    std::vector<double> signal, detrended, trend;
    std::vector<std::vector<double>> plotsX, plotsY;
    std::vector<int> plotColors;
    double timeAxisMax = 0, freqAxisMax = 0;
    std::string powerName, fileName, status;
    int led = 0, cursors = 0;
    std::vector<int> dimmed;

    static Snapshot Take() {
        Snapshot s;
        s.n = NrSignalSamples;
        s.fs = signalSampleRate;
        s.scale = dB;
        s.firstPspect = first_pspect;
        s.firstSpectrog = first_spectrog;
        s.isDetrend = is_detrend;
        s.capacity = pspectrCapacity;
        const void* buffers[6] = {signalData, detrendsignalData, trendData, signalAcq, pspectr, xx};
        std::copy(buffers, buffers + 6, s.buffers);
        s.signal = Values(signalData, NrSignalSamples);
        s.detrended = Values(detrendsignalData, NrSignalSamples);
        s.trend = Values(trendData, NrSignalSamples);
        for (int graph : {PANEL_SIGNAL_GRAPH, PANEL_SPECTRUM_GRAPH, PANEL_TF_GRAPH}) {
            for (const seam::Plot& p : seam::Plots(panelHandle, graph)) {
                s.plotsX.push_back(p.x);
                s.plotsY.push_back(p.kind == seam::PlotKind::Waveform || p.kind == seam::PlotKind::XY
                                       ? p.y
                                       : p.z);
                s.plotColors.push_back(graph * 0x1000000 + p.color);
            }
        }
        s.timeAxisMax = seam::Axis(panelHandle, PANEL_SIGNAL_GRAPH, VAL_XAXIS).max;
        s.freqAxisMax = seam::Axis(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS).max;
        s.powerName = seam::AxisName(panelHandle, PANEL_SPECTRUM_GRAPH, VAL_XAXIS);
        s.fileName = seam::TextValue(panelHandle, PANEL_FILE_NAME);
        s.status = seam::TextValue(panelHandle, PANEL_STATUS);
        s.led = seam::IntValue(panelHandle, PANEL_BUSY_LED);
        s.cursors = seam::CursorCount(panelHandle, PANEL_TF_GRAPH);
        for (int control : {PANEL_START, PANEL_POWER, PANEL_DETREND, PANEL_SAVE,
                            PANEL_CURSOR_SWITCH, PANEL_CURSOR_TIME}) {
            s.dimmed.push_back(seam::Dimmed(panelHandle, control) ? 1 : 0);
        }
        return s;
    }
};

// The bit patterns of values: an uncleared buffer may hold NaNs, which never
// compare equal to themselves.
inline std::vector<std::uint64_t> Bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits(values.size());
    if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
    return bits;
}

inline void ExpectUnchanged(const Snapshot& before) {
    const Snapshot now = Snapshot::Take();
    EXPECT_EQ(now.n, before.n);
    EXPECT_EQ(now.fs, before.fs);
    EXPECT_EQ(now.scale, before.scale);
    EXPECT_EQ(now.firstPspect, before.firstPspect);
    EXPECT_EQ(now.firstSpectrog, before.firstSpectrog);
    EXPECT_EQ(now.isDetrend, before.isDetrend);
    EXPECT_EQ(now.capacity, before.capacity);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(now.buffers[i], before.buffers[i]) << "buffer " << i;
    EXPECT_EQ(Bits(now.signal), Bits(before.signal));
    EXPECT_EQ(Bits(now.detrended), Bits(before.detrended));
    EXPECT_EQ(Bits(now.trend), Bits(before.trend));
    EXPECT_EQ(now.plotsX, before.plotsX);
    EXPECT_EQ(now.plotsY, before.plotsY);
    EXPECT_EQ(now.plotColors, before.plotColors);
    EXPECT_EQ(now.timeAxisMax, before.timeAxisMax);
    EXPECT_EQ(now.freqAxisMax, before.freqAxisMax);
    EXPECT_EQ(now.powerName, before.powerName);
    EXPECT_EQ(now.fileName, before.fileName);
    EXPECT_EQ(now.status, before.status);
    EXPECT_EQ(now.led, before.led);
    EXPECT_EQ(now.cursors, before.cursors);
    EXPECT_EQ(now.dimmed, before.dimmed);
}

// A signal that is easy to recognise: a tone and a slope.
inline std::vector<double> TestSignal(int n) {
    std::vector<double> v(n);
    for (int k = 0; k < n; ++k) v[k] = std::sin(0.3 * k) + 0.01 * k;
    return v;
}

}  // namespace loaded_signal
