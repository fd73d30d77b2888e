#pragma once

// Dimensions of the Gabor spectrogram: *rows = ⌊signalLen/timeInterval⌋ and
// *cols = gaborWindowLen/2, the sizes SptRealEasyGaborSpectrogram writes.
// type 0 (a real signal) is the only type. Statuses: SptNullPointer (rows or
// cols null); then both are set to 0, and stay so on a failure:
// SptInvalidParameter (type not 0), then as SptRealEasyGaborSpectrogram below,
// SptInvalidLength (signalLen < 2; W < 2, too long or not a power of two),
// SptInvalidParameter (var or timeInterval out of range), SptInvalidLength (no
// row, or more than INT_MAX values).
int SptGetEasyGaborSpDimSize(int signalLen, int type, int gaborWindowLen, double var,
                             int timeInterval, int* rows, int* cols);
// The Gabor spectrogram of the given order (definition at the top of
// gabor_spectrogram.cpp).
//   input, len          the signal, len ≥ 2 samples
//   gaborWindowLen      W samples, a power of two, 2 .. SptGaborMaxWindowLength()
//   var                 the Gaussian window's variance, samples², 0 < var ≤ W²
//   timeInterval        samples between rows, 1 .. len
//   order               0 .. SptGaborMaxOrder(); 0 is a smooth spectrogram,
//                       each order adds the pairs of atoms one lattice step
//                       farther apart, towards the Wigner-Ville distribution
//   analytic            1: the analytic signal, computed at twice the rate so
//                       that what a low-frequency atom spreads below 0 Hz does
//                       not come back near fs/2 (no mirror band; order 0 is
//                       non-negative wherever the window and the lags hold the
//                       Gaussian); about three times the cost of 0.
//                       0: the samples as they are: a tone at f shows at f and
//                       again at fs/2 - f, as in the Wigner-Ville distribution
//                       of a real signal.
//   gaborSpectrogram    ⌊len/timeInterval⌋ × W/2 doubles, row-major, row i at
//                       sample i·timeInterval, column j at j·fs/W Hz
// Statuses, in the order they are checked:
//   input or gaborSpectrogram null                                 SptNullPointer
//   len < 2, W < 2, above the longest or not a power of two        SptInvalidLength
//   var not finite, ≤ 0 or above W²; timeInterval < 1              SptInvalidParameter
//   no row (len < timeInterval), more than INT_MAX values          SptInvalidLength
//   order < 0 or above SptGaborMaxOrder(), analytic not 0 or 1     SptInvalidParameter
//   analytic 1 and len above INT_MAX / 2                           SptInvalidLength
//   a sample not finite                                            SptNonFiniteInput
//   then SptOutOfMemory, SptCancelled (the installed progress record
//   asked it to stop) or SptResultNotFinite (the input's magnitude overflowed);
//   after these three, gaborSpectrogram holds unspecified values.
int SptRealEasyGaborSpectrogram(const double* input, int len, int gaborWindowLen, double var,
                                int timeInterval, int order, int analytic,
                                double* gaborSpectrogram);
// The longest window (samples) and the highest order the spectrogram takes:
// what the panel offers for it.
int SptGaborMaxWindowLength(void);
int SptGaborMaxOrder(void);
