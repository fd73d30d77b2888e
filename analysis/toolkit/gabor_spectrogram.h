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

// Rows firstRow .. firstRow + rowCount - 1 of SptRealEasyGaborSpectrogram with
// the same arguments, bit for bit. Rows are worked in blocks of a size set by
// the whole record's arguments, counted from row 0; a row's sums depend on
// its block (rows of one block are summed two at a time where they can be),
// so a range measures and pairs the blocks that hold its rows as the whole
// record does, analyses their atoms, and sums and transforms only its own
// rows: a range costs its rows and at most the atoms of two blocks beyond.
//   firstRow, rowCount  0 ≤ firstRow, 1 ≤ rowCount, firstRow + rowCount ≤ ⌊len/Δ⌋
//   gaborSpectrogram    rowCount × W/2 doubles, row-major, row k at sample
//                       (firstRow + k)·timeInterval
// Statuses: those of SptRealEasyGaborSpectrogram up to the length check of the
// analytic signal, then firstRow < 0 SptInvalidParameter, rowCount < 1
// SptInvalidLength, firstRow + rowCount > ⌊len/Δ⌋ SptInvalidParameter, then
// the sample check and the rest as there. The signal worked on is still made
// for the whole record (the analytic signal at twice the rate is two
// transforms of it; the real signal a copy): SptPrepareGaborSignal makes it
// once for many ranges.
int SptRealEasyGaborSpectrogramRows(const double* input, int len, int gaborWindowLen, double var,
                                    int timeInterval, int order, int analytic, int firstRow, int rowCount,
                                    double* gaborSpectrogram);

// The signal the Gabor spectrogram works on, made once: z receives R·len
// complex values as 2·R·len doubles (re, im, ...), R = 2 for analytic 1 (the
// analytic signal at twice the rate) and 1 for analytic 0 (x, imaginary parts
// 0). Statuses, in order: input or z null SptNullPointer; len < 2
// SptInvalidLength; analytic not 0 or 1 SptInvalidParameter; analytic 1 and len
// above INT_MAX / 2 SptInvalidLength; a sample not finite SptNonFiniteInput;
// then SptOutOfMemory (z unspecified).
int SptPrepareGaborSignal(const double* input, int len, int analytic, double* z);

// SptRealEasyGaborSpectrogramRows from z made by SptPrepareGaborSignal with
// the same len and analytic: the cost follows the rows alone. Statuses as
// SptRealEasyGaborSpectrogramRows, z in place of input; only the samples of z
// within five windows (and the lattice's reach) of the range's blocks are
// checked to be finite.
int SptRealEasyGaborSpectrogramRowsPrepared(const double* z, int len, int gaborWindowLen, double var,
                                            int timeInterval, int order, int analytic, int firstRow,
                                            int rowCount, double* gaborSpectrogram);
