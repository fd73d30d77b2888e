// Records, enumerations and statuses shared by the signal-processing toolkit.
//
// Conventions used throughout the toolkit's comments and tests:
//   L   signal length in samples          fs  sampling rate (the caller's)
//   Δ   time step between result rows      C   number of result columns
//   P   lag-transform size                 x[k], k = 0..L-1, the signal
// Results are row-major: row i (time i·Δ samples) by column j, and for the
// time-frequency distributions column j stands for the frequency j·fs/(2C).
#pragma once

// A status of the toolkit: 0 success, a negative code per kind of failure.
enum SptStatus {
    SptSuccess = 0,
    SptNullPointer = -1,      // a required pointer is null
    SptInvalidLength = -2,    // a length, count or size below what is needed, or absurd
    SptInvalidParameter = -3, // a parameter outside its domain or not finite
    SptFileError = -4,        // a file cannot be opened
    SptFormatError = -5,      // a file is malformed, truncated or holds a non-finite number
    SptOutOfMemory = -6,
    SptCancelled = -7,        // the caller asked the computation to stop (SptProgress::stop)
    SptNonFiniteInput = -8,   // the signal (or a table the caller gave) holds a NaN or an infinity
    SptResultNotFinite = -9,  // the result overflowed: the input's magnitude is too large
};

// Analysis window of the STFT: win holds w_len weights, frames advance by dM
// samples, and N is the transform size (N/2 frequency bins are returned).
struct SptWindowInfo {
    double* win;
    int w_len;
    int dM;
    int N;
};

// One side of a two-band wavelet filter bank.
struct SptFilter {
    double* lowPass;
    int lowLen;
    double* highPass;
    int highLen;
};

// How samples beyond the signal's ends are made.
enum SptExtension {
    SptZeroPadding = 0,
    SptSymmetric = 1,
    SptPeriodic = 2,
    SptSpline = 3,
    SptUserDefined = 4,
    SptFirstDerivative = 5,
    SptSecondDerivative = 6,
};
