/*
 * Defines the variables that handlers share, with their start values, and the code that gives
 * their heap blocks back. A block leaves through ReleaseBuffer, which calls ReleaseBlock and then
 * nulls the owning pointer, so releasing twice does nothing the second time. Two file-local hooks,
 * one on releases and one on obtaining, let tests watch the order of releases or make an
 * allocation fail. ResetProgramState builds on ReleaseProgramBuffers and then writes the start
 * values again.
 */
#include "app/state.h"

#include <cstring>

#include "analysis/tf_methods.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/wavelet_filters.h"
#include "analysis/visible_range.h"

int NrSignalSamples = 256;
double signalSampleRate = 0;

int Method = 0;
int order = 0;
int winLength = 256;
int winType = 1;
double var = 0;
int Num_of_Frequency_Bins = 128;
int analytical_sig = 0;
int gabor_analytic = 1;
int lag_analytic = -1;
double Alpha = 0;
int timeInterval = 0;
// Rate 0 matches the start value of signalSampleRate.
int suitedWinLength = TfStftResolutionFor(0).winLength;
int suitedFftSize = TfStftResolutionFor(0).fftSize;
SptWindowInfo analysisWindowInfo = {nullptr, 0, 0, 0};

int rows = 0;
int columns = 0;
double dx = 0;
double dy = 0;
double maxValue = 0;
double minValue = 0;

int dB = 0;
int negativeRule = 0;
double eps = 1e-18;
int first_pspect = 0;
int first_spectrog = 0;
int first_method = 1;
int is_detrend = 0;

int is_cursor = 0;
double c1x = 0, c1y = 0;
int c1xi = 0, c1yi = 0;
double c1z = 0;

int analysisFilterSelect = 0;
char labelText[50] = "";
char prjDirPath[200] = "";
int extension = 0;
double trendLevel = 0;
char detrendedWavelet[50] = "";
double detrendedLevel = 0;
int detrendedExtension = 0;
SptFilter* analysisFilterBank = nullptr;
SptFilter* synthesisFilterBank = nullptr;

int board = 0;
std::int16_t board_type = 0;
int channel = 0;
int gain = 0;

char file_name[PATH_MAX] = "";
char FileName[100] = "";
int ind_str = 0;

ColorMapEntry colorMapArray[256] = {};
double zArray[256][2] = {};
double dBRange = 80;
char colorTableName[64] = "rainbow";

int panelHandle = 0;
int error = 0;
void* pvoid = nullptr;

double* signalData = nullptr;
double* detrendsignalData = nullptr;
double* trendData = nullptr;
std::int16_t* signalAcq = nullptr;
double* pspectr = nullptr;
double* xx = nullptr;
int pspectrCapacity = 0;
double* Spectrogram = nullptr;

namespace {
void (*releaseObserver)(const void*) = nullptr;
}

void ReleaseBlock(void* block) {
    // The observer runs while the block is still allocated, so the address it sees cannot yet
    // belong to a newer block.
    if (releaseObserver != nullptr) releaseObserver(block);
    std::free(block);
}

void ObserveReleases(void (*observer)(const void* block)) { releaseObserver = observer; }

namespace {
int refusedBuffer = 0;
}

// A new call replaces a countdown still pending, and a negative nth counts as 0.
void RefuseBuffer(int nth) { refusedBuffer = nth > 0 ? nth : 0; }

// Counts down once per call and is true only on the step from 1 to 0. After RefuseBuffer(2) the
// first call leaves 1 and returns false, the second leaves 0 and returns true, and later calls
// stop at the first test, so the count stays at 0.
bool BufferRefused(void) { return refusedBuffer > 0 && --refusedBuffer == 0; }

void ReleaseProgramBuffers(void) {
    // The order is fixed so that a run's releases are the same every time;
    // the image's ranges being computed read the signal, so they stop first.
    ForgetView();
    ReleaseBuffer(xx);
    ReleaseBuffer(pspectr);
    ReleaseBuffer(signalAcq);
    ReleaseBuffer(signalData);
    ReleaseBuffer(detrendsignalData);
    ReleaseBuffer(trendData);
    // Spectrogram has a release function of its own, so it does not pass through ReleaseBuffer
    // here.
    ReleaseTimeFrequencyResult();
    // Only the window's block goes; the other fields of the record keep their values.
    ReleaseBuffer(analysisWindowInfo.win);
}

// The values below repeat the initialisers above, so a changed start value must be changed in both
// places.
void ResetProgramState() {
    // Blocks and filter records are released before the assignments below clear their pointers;
    // the other way round they would leak.
    ReleaseProgramBuffers();
    SptFreeCoeffWFBD(analysisFilterBank);
    SptFreeCoeffWFBD(synthesisFilterBank);
    NrSignalSamples = 256;
    signalSampleRate = 0;
    Method = 0;
    order = 0;
    winLength = 256;
    winType = 1;
    var = 0;
    Num_of_Frequency_Bins = 128;
    analytical_sig = 0;
    gabor_analytic = 1;
    lag_analytic = -1;
    Alpha = 0;
    timeInterval = 0;
    suitedWinLength = TfStftResolutionFor(0).winLength;
    suitedFftSize = TfStftResolutionFor(0).fftSize;
    analysisWindowInfo = {nullptr, 0, 0, 0};
    rows = columns = 0;
    dx = dy = maxValue = minValue = 0;
    dB = 0;
    negativeRule = 0;
    first_pspect = 0;
    first_spectrog = 0;
    first_method = 1;
    is_detrend = 0;
    is_cursor = 0;
    c1x = c1y = c1z = 0;
    c1xi = c1yi = 0;
    analysisFilterSelect = 0;
    // A terminator in the first element empties the string; the bytes after it stay.
    labelText[0] = '\0';
    prjDirPath[0] = '\0';
    extension = 0;
    trendLevel = 0;
    detrendedWavelet[0] = '\0';
    detrendedLevel = 0;
    detrendedExtension = 0;
    analysisFilterBank = synthesisFilterBank = nullptr;
    board = 0;
    board_type = 0;
    channel = gain = 0;
    file_name[0] = FileName[0] = '\0';
    ind_str = 0;
    std::memset(colorMapArray, 0, sizeof colorMapArray);
    std::memset(zArray, 0, sizeof zArray);
    dBRange = 80;
    std::strcpy(colorTableName, "rainbow");
    panelHandle = 0;
    error = 0;
    signalData = detrendsignalData = trendData = nullptr;
    signalAcq = nullptr;
    pspectr = xx = nullptr;
    // Zero agrees with the null pspectr and xx, which hold no elements.
    pspectrCapacity = 0;
    Spectrogram = nullptr;
}
