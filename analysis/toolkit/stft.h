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
