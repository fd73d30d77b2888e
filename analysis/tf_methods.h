// The time-frequency methods and their parameters, in one table. The panel's
// method ring and parameter controls, kestrel-tf's options and help, the
// sidecar of a result, the image's title, the dimensions of a result and the
// kernel that fills it are all read from here, so that a method, or a
// parameter of one, is added in one place.
#pragma once

#include <string>
#include <vector>

#include "analysis/tf_compute.h"

// Every parameter any method takes, in the order the panel shows them.
enum TfParameterId {
    kTfWindowLength = 0,
    kTfWindowType,
    kTfOrder,
    kTfVariance,
    kTfBins,
    kTfAnalytic,
    kTfAlpha,
    kTfFftSize,
    kTfTimeStep,
    kTfParameterCount
};

// What kind of number a parameter is, which decides how it is entered,
// checked and recorded.
enum class TfValueKind {
    Whole,       // an integer in [lowest, highest]
    Real,        // a finite number in [lowest, highest]
    PowerOfTwo,  // a power of two in [lowest, highest]
    Switch,      // 0 or 1
    Choice,      // a code 0 .. choiceCount - 1, each with a word
};

struct TfParameter {
    TfParameterId id;
    const char* name;  // kestrel-tf's option (--name) and the sidecar's key
    const char* help;  // kestrel-tf's help: what it is, with its unit
    TfValueKind kind;
    double lowest;   // the range the panel's control takes (any method)
    double highest;
    // Kept as the user left it when another method is chosen; the others
    // are set to the new method's defaults.
    bool kept;
    // Switch: the option that turns it off (--offName) and its help.
    const char* offName;
    const char* offHelp;
    // Choice: the words of the codes, as kestrel-tf takes them and the
    // sidecar records them, and as the image's title names them.
    std::vector<const char*> words;
    std::vector<const char*> titleWords;
    double (*get)(const TfRequest& request);
    void (*set)(TfRequest& request, double value);
    // The parameter's part of the image's title ("window 128", "256 bins").
    std::string (*title)(const TfRequest& request);
};

// A parameter as one method takes it.
struct TfMethodParameter {
    TfParameterId id;
    double byDefault;
    double highest;  // the method's own upper limit when narrower than the parameter's; 0 none
};

struct TfMethod {
    int code;           // the panel ring's value and TfRequest::method
    const char* key;    // kestrel-tf's METHOD and the sidecar's "method"
    const char* name;   // "Wigner-Ville distribution": messages and the sidecar
    const char* label;  // "Wigner-Ville": the ring's item and the image's title
    // Its parameters, in the order the title and the sidecar give them.
    std::vector<TfMethodParameter> parameters;
    // The result's rows and columns for request (windowLength: the window
    // used, the entered one rounded down to a power of two); 0 rows or
    // columns when nothing can be computed.
    void (*dimensions)(const TfRequest& request, int windowLength, long long* rows,
                       long long* columns);
    // One row more than the time step makes (the STFT's closing frame, at
    // the signal's last sample), outside the result size limit.
    bool closingFrame;
    // Whether the kernel takes the STFT window built from the window type.
    bool takesWindow;
    // What to lower when a result cannot fit at any time step.
    const char* lowerWhenTooLarge;
    // Why parameters the method takes together cannot be computed, with the
    // parameter at fault; "" when they can. Null when any values in range can.
    std::string (*disagreement)(const TfRequest& request, TfParameterId* atFault);
    // The kernel: TfCompute's contract.
    int (*kernel)(const TfRequest& request, const TfGeometry& geometry, const double* signal,
                  const double* window, double* result);
    // Rows [firstRow, firstRow + rowCount) of the kernel's result into
    // rowCount × columns values: TfComputeRows's contract. prepared: what
    // prepare made of the signal (null: made here from signal, for the
    // whole record each time).
    int (*kernelRows)(const TfRequest& request, const TfGeometry& geometry, const double* signal,
                      const double* window, const double* prepared, int firstRow, int rowCount,
                      double* result);
    // The signal as the kernel works on it (the analytic signal, at twice
    // the rate for the Gabor spectrogram), made once for many ranges of rows;
    // the count of doubles it takes. Null: the kernel reads the signal itself.
    int (*prepare)(const TfRequest& request, const double* signal, double* prepared);
    long long (*preparedSize)(const TfRequest& request);
    // Whether kernelRows gives the whole record's rows bit for bit (else
    // within 1e-12 of each row's largest value).
    bool exactRows;
};

// Every method, in the ring's order.
const std::vector<TfMethod>& TfMethods();
// The method of a code, or of a key; null for none.
const TfMethod* TfMethodOf(int code);
const TfMethod* TfMethodNamed(const std::string& key);
// Every parameter, by id.
const TfParameter& TfParameterOf(TfParameterId id);
// A Choice parameter's word for a code (words: the option's and the
// sidecar's; else the title's); the first word for a code out of range.
const char* TfWordOf(const TfParameter& parameter, int code, bool titleWord = false);
// The method's entry for a parameter, or null when it does not take it.
const TfMethodParameter* TfTakes(const TfMethod& method, TfParameterId id);
// The highest value a method takes for a parameter it takes.
double TfHighestOf(const TfMethodParameter& parameter);

// A request for the method with every parameter it takes at its default
// (the others as TfRequest has them).
TfRequest TfDefaultRequest(int code);

// The STFT's window length and FFT size for a recording at sampleRate
// samples per second, so that speech and music show their harmonics at once:
// the window is the largest power of two within kTfSuitedWindowSeconds of
// the signal, never below the table's default window (so a signal at a low
// rate keeps the defaults) nor above the parameter's highest; the FFT size is
// the table's default, raised to the window when the window is longer. A
// rate that is not a positive finite number gives the defaults.
struct TfStftResolution {
    int winLength = 0;
    int fftSize = 0;
};
inline constexpr double kTfSuitedWindowSeconds = 0.05;
TfStftResolution TfStftResolutionFor(double sampleRate);

// The image's title of a request: the method's label and its parameters,
// "Wigner-Ville · 256 bins · step 2 · analytic"; "" for an unknown method.
std::string TfRequestTitle(const TfRequest& request);
