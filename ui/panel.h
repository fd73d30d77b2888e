// Identifiers of Kestrel's panel and its controls in "kestrel.uir".
// Each widget of the panel file carries its identifier in the dynamic property
// "controlId". kPanelControls below lists every control the program uses:
// LoadPanel refuses a panel file in which one of them is missing or is not
// what the program expects, so a damaged file can never crash the program.
#pragma once

#define PANEL 1  // resource id of the one panel

#define PANEL_READ 2            // command button -> Read
#define PANEL_ACQUIRE 3         // command button -> acq_signal
#define PANEL_SIGNAL_GRAPH 4    // graph: the time signal
#define PANEL_SPECTRUM_GRAPH 5  // graph: power or instantaneous spectrum, on its side
#define PANEL_TF_GRAPH 6        // intensity graph with at most one cursor -> spectrog
#define PANEL_START 7           // command button -> start
#define PANEL_ORDER 8           // numeric, integer: Gabor order
#define PANEL_WIN_LENGTH 9      // numeric, integer: window length, samples
#define PANEL_VARIANCE 10       // numeric, real: Gabor window variance
#define PANEL_COLOR_BAR 11      // intensity graph: colour bar of the image
#define PANEL_CURSOR_TIME 12    // numeric indicator, real
#define PANEL_CURSOR_FREQ 13    // numeric indicator, real
#define PANEL_CURSOR_VALUE 14   // numeric indicator, real
#define PANEL_SAMPLE_RATE 15    // numeric, real
#define PANEL_NUM_SAMPLES 16    // numeric, integer
#define PANEL_FILE_NAME 17      // string indicator
#define PANEL_POWER 18          // command button -> power_spectr
#define PANEL_METHOD 19         // ring 1..5 -> method
#define PANEL_WIN_TYPE 20       // ring 0..4
#define PANEL_CURSOR_SWITCH 23  // on/off switch -> cursor
#define PANEL_BUSY_LED 25       // LED
#define PANEL_WAVELET 27        // ring, item value = index + 1, label = coefficient file
#define PANEL_FREQ_BINS 35      // numeric, integer
#define PANEL_ANALYTIC 36       // on/off switch
#define PANEL_ALPHA 37          // numeric, real
#define PANEL_TREND_LEVEL 40    // numeric, real
#define PANEL_STATUS 41         // text indicator
#define PANEL_EXTENSION 42      // ring: extension modes 0..6
#define PANEL_DETREND 43        // command button -> detrend
#define PANEL_DB_SWITCH 44      // on/off switch, 0 linear, 1 decibel -> scale
#define PANEL_SAVE 49           // command button -> save
#define PANEL_GAIN 50           // integer control
#define PANEL_CHANNEL 51        // integer control
#define PANEL_QUIT 52           // command button -> quit
#define PANEL_EXPORT 53         // command button -> export_result (Ctrl+E; the graphs' context menus)
#define PANEL_PROGRESS 60       // progress bar 0..100, shown while a computation runs
#define PANEL_CANCEL 61         // command button -> cancel, shown while a computation runs
#define PANEL_TIME_STEP 62      // numeric, integer: samples between result rows
#define PANEL_FFT_SIZE 63       // ring 64..8192: STFT transform size
#define PANEL_DB_RANGE 70       // numeric, real: decibels shown below the maximum -> display_range
#define PANEL_COLORS 71         // ring: the colour tables of KolorPal, by name -> color_map
#define PANEL_POINTER_READOUT 72  // text indicator: time, frequency and value under the pointer
#define PANEL_NEGATIVE 73       // ring 0 floor, 1 magnitude: values <= 0 of the image -> scale

// Every control the program uses: its identifier, its name, its kind as the
// run-time reports it ("button", "numeric", "ring", "switch", "led", "progress", "graph",
// "intensity", "indicator", "string", "text"), the widget class the panel file
// must name for it, and the handler its commit runs (nullptr: none).
// A new control gets its identifier above and its line here.
struct PanelControl {
    int id;
    const char* name;
    const char* kind;
    const char* widgetClass;
    const char* handler;
};

inline constexpr PanelControl kPanelControls[] = {
    {PANEL_READ, "PANEL_READ", "button", "QPushButton", "Read"},
    {PANEL_ACQUIRE, "PANEL_ACQUIRE", "button", "QPushButton", "acq_signal"},
    {PANEL_SIGNAL_GRAPH, "PANEL_SIGNAL_GRAPH", "graph", "KestrelGraph", nullptr},
    {PANEL_SPECTRUM_GRAPH, "PANEL_SPECTRUM_GRAPH", "graph", "KestrelGraph", nullptr},
    {PANEL_TF_GRAPH, "PANEL_TF_GRAPH", "intensity", "KestrelIntensityGraph", "spectrog"},
    {PANEL_START, "PANEL_START", "button", "QPushButton", "start"},
    {PANEL_ORDER, "PANEL_ORDER", "numeric", "QSpinBox", nullptr},
    {PANEL_WIN_LENGTH, "PANEL_WIN_LENGTH", "numeric", "QSpinBox", nullptr},
    {PANEL_VARIANCE, "PANEL_VARIANCE", "numeric", "QDoubleSpinBox", nullptr},
    {PANEL_COLOR_BAR, "PANEL_COLOR_BAR", "intensity", "KestrelIntensityGraph", nullptr},
    {PANEL_CURSOR_TIME, "PANEL_CURSOR_TIME", "indicator", "QLineEdit", nullptr},
    {PANEL_CURSOR_FREQ, "PANEL_CURSOR_FREQ", "indicator", "QLineEdit", nullptr},
    {PANEL_CURSOR_VALUE, "PANEL_CURSOR_VALUE", "indicator", "QLineEdit", nullptr},
    {PANEL_SAMPLE_RATE, "PANEL_SAMPLE_RATE", "numeric", "QDoubleSpinBox", nullptr},
    {PANEL_NUM_SAMPLES, "PANEL_NUM_SAMPLES", "numeric", "QSpinBox", nullptr},
    {PANEL_FILE_NAME, "PANEL_FILE_NAME", "string", "QLineEdit", nullptr},
    {PANEL_POWER, "PANEL_POWER", "button", "QPushButton", "power_spectr"},
    {PANEL_METHOD, "PANEL_METHOD", "ring", "QComboBox", "method"},
    {PANEL_WIN_TYPE, "PANEL_WIN_TYPE", "ring", "QComboBox", nullptr},
    {PANEL_CURSOR_SWITCH, "PANEL_CURSOR_SWITCH", "switch", "KestrelSwitch", "cursor"},
    {PANEL_BUSY_LED, "PANEL_BUSY_LED", "led", "KestrelLed", nullptr},
    {PANEL_WAVELET, "PANEL_WAVELET", "ring", "QComboBox", nullptr},
    {PANEL_FREQ_BINS, "PANEL_FREQ_BINS", "numeric", "QSpinBox", nullptr},
    {PANEL_ANALYTIC, "PANEL_ANALYTIC", "switch", "KestrelSwitch", nullptr},
    {PANEL_ALPHA, "PANEL_ALPHA", "numeric", "QDoubleSpinBox", nullptr},
    {PANEL_TREND_LEVEL, "PANEL_TREND_LEVEL", "numeric", "QDoubleSpinBox", nullptr},
    {PANEL_STATUS, "PANEL_STATUS", "text", "QLabel", nullptr},
    {PANEL_EXTENSION, "PANEL_EXTENSION", "ring", "QComboBox", nullptr},
    {PANEL_DETREND, "PANEL_DETREND", "button", "QPushButton", "detrend"},
    {PANEL_DB_SWITCH, "PANEL_DB_SWITCH", "switch", "KestrelSwitch", "scale"},
    {PANEL_SAVE, "PANEL_SAVE", "button", "QPushButton", "save"},
    {PANEL_GAIN, "PANEL_GAIN", "numeric", "QSpinBox", nullptr},
    {PANEL_CHANNEL, "PANEL_CHANNEL", "numeric", "QSpinBox", nullptr},
    {PANEL_QUIT, "PANEL_QUIT", "button", "QPushButton", "quit"},
    {PANEL_PROGRESS, "PANEL_PROGRESS", "progress", "QProgressBar", nullptr},
    {PANEL_CANCEL, "PANEL_CANCEL", "button", "QPushButton", "cancel"},
    {PANEL_TIME_STEP, "PANEL_TIME_STEP", "numeric", "QSpinBox", nullptr},
    {PANEL_FFT_SIZE, "PANEL_FFT_SIZE", "ring", "QComboBox", nullptr},
    {PANEL_DB_RANGE, "PANEL_DB_RANGE", "numeric", "QDoubleSpinBox", "display_settings"},
    {PANEL_COLORS, "PANEL_COLORS", "ring", "QComboBox", "display_settings"},
    {PANEL_POINTER_READOUT, "PANEL_POINTER_READOUT", "text", "QLabel", nullptr},
    {PANEL_NEGATIVE, "PANEL_NEGATIVE", "ring", "QComboBox", "scale"},
    {PANEL_EXPORT, "PANEL_EXPORT", "button", "QPushButton", "export_result"},
};
