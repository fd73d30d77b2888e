// The whole result of a request, as the window and kestrel-tf compute it: the
// reference that rows by range and streamed files are held to.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "analysis/tf_methods.h"
#include "analysis/tf_result.h"

// A method at its defaults on a small grid, as the table tests take it: 1 kHz,
// 64 bins, an FFT of 128, rows step samples apart.
inline TfRequest SmallRequest(int method, int step) {
    TfRequest r = TfDefaultRequest(method);
    r.sampleRate = 1000;
    r.timeStep = step;
    r.bins = 64;
    r.fftSize = 128;
    return r;
}

// TfMake of request (its samples the signal's) into *whole; a fatal failure
// when it cannot be had (call through ASSERT_NO_FATAL_FAILURE).
inline void MakeWholeResult(const std::vector<double>& signal, TfRequest request, TfResult* whole) {
    request.samples = static_cast<int>(signal.size());
    int status = -1;
    char why[160] = "";
    ASSERT_EQ(TfMake(signal.data(), request, whole, &status, why, sizeof why), kTfGeometryOk) << why;
    ASSERT_EQ(status, 0);
}
