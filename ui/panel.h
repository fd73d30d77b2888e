// Identifiers of Kestrel's panel and its controls in "kestrel.uir".
// Each widget of the panel file carries its identifier in the dynamic property
// "controlId"; tests check that every identifier here resolves to a control of
// the right kind.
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
#define PANEL_DB_RANGE 70       // numeric, real: decibels shown below the maximum -> display_range
#define PANEL_COLORS 71         // ring: the colour tables of KolorPal, by name -> color_map
#define PANEL_POINTER_READOUT 72  // text indicator: time, frequency and value under the pointer
