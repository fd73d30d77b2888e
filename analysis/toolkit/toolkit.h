// The whole signal-processing toolkit and analysis library, for the handlers.
#pragma once

#include "analysis/toolkit/choi_williams.h"
#include "analysis/toolkit/cone_shaped.h"
#include "analysis/toolkit/detrend.h"
#include "analysis/toolkit/gabor_spectrogram.h"
#include "analysis/toolkit/progress.h"
#include "analysis/toolkit/spectrum.h"
#include "analysis/toolkit/spt_types.h"
#include "analysis/toolkit/stft.h"
#include "analysis/toolkit/wavelet_filters.h"
#include "analysis/toolkit/wigner_ville.h"
#include "analysis/toolkit/windows.h"
