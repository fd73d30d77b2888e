#pragma once
#include "analysis/toolkit/spt_types.h"

// STFT spectrogram, |X|² of each windowed frame (definition at the top of
// stft.cpp).
//   x, len       the signal, len ≥ 1 samples
//   info.win     info.w_len ≥ 1 window weights; a window longer than info.N is
//                folded into N samples
//   info.dM      samples between frames, ≥ 1; frame i is centred on i·dM
//   info.N       transform size, ≥ 2; column j at j·fs/N Hz
//   extension    an SptExtension: how samples beyond either end are made
//   init, final  ⌊w_len/2⌋ samples each, before x (init[⌊w_len/2⌋-1] just
//                before x[0]) and after it (final[0] just after x[len-1]);
//                read only with SptUserDefined
//   spectrogram  (⌊len/dM⌋ + 1) × ⌊N/2⌋ doubles, row-major; not normalised:
//                a tone of amplitude A on a bin gives about (A/2 · Σ w)² there
// Statuses, in the order they are checked:
//   x, spectrogram or info.win null                          SptNullPointer
//   len < 1, w_len < 1, N < 2                                SptInvalidLength
//   dM < 1, extension not an SptExtension                    SptInvalidParameter
//   SptUserDefined, w_len ≥ 2 and init or final null         SptNullPointer
//   more than INT_MAX values, or ⌊len/dM⌋·dM + w_len above
//   INT_MAX                                                  SptInvalidLength
//   a non-finite value in x, win, or in init or final
//   (SptUserDefined)                                         SptNonFiniteInput
// then SptOutOfMemory, SptCancelled (the installed progress record asked it to
// stop) or SptResultNotFinite (an overflow); after these three, spectrogram
// holds unspecified values.
int SptRealSTFTSpectrogram(const double* x, int len, SptWindowInfo info, int extension,
                           const double* init, const double* final, double* spectrogram);

// Rows firstRow .. firstRow + rowCount - 1 of SptRealSTFTSpectrogram with the
// same arguments, bit for bit, at the cost of those rows: only the samples
// their frames cover are copied or extended.
//   firstRow, rowCount  0 ≤ firstRow, 1 ≤ rowCount,
//                       firstRow + rowCount ≤ ⌊len/dM⌋ + 1
//   spectrogram         rowCount × ⌊N/2⌋ doubles, row-major, row k the frame
//                       centred on sample (firstRow + k)·dM
// Statuses: those of SptRealSTFTSpectrogram up to the size checks (the values
// limit counts the rowCount rows written, not the record's: a range of a
// record too long to hold whole can be had), then
// firstRow < 0 SptInvalidParameter, rowCount < 1 SptInvalidLength,
// firstRow + rowCount above the rows SptInvalidParameter; then
// SptNonFiniteInput for a value not finite in win, init or final
// (SptUserDefined) or among the samples the frames read (x and its extension
// there: a value of x that no frame of the range reads is not looked at), and
// the rest as there.
int SptRealSTFTSpectrogramRows(const double* x, int len, SptWindowInfo info, int extension,
                               const double* init, const double* final, int firstRow, int rowCount,
                               double* spectrogram);
