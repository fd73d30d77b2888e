// The handler names the panel file may bind, as a linker would resolve them.
#include <cstring>

#include "analysis/detrending.h"
#include "analysis/power_spectrum.h"
#include "analysis/result_export.h"
#include "analysis/time_frequency.h"
#include "app/shutdown.h"
#include "interaction/cursor.h"
#include "interaction/display_settings.h"
#include "interaction/method.h"
#include "interaction/scale.h"
#include "signal/acquisition.h"
#include "signal/signal_files.h"
#include "ui/callbacks.h"

// Finds the handler by a linear scan of a fixed table with strcmp, so a name matches exactly and
// with regard to case. Null is answered first, because strcmp must not be given a null pointer. A
// name without a row gives null, which the caller has to tell from a handler; a new handler can be
// found only once it has a row here.
CtrlCallbackPtr ResolveCtrlCallback(const char* name) {
    if (name == nullptr) return nullptr;
    struct Binding {
        const char* name;
        CtrlCallbackPtr handler;
    };
    static const Binding bindings[] = {
        {"Read", Read},       {"acq_signal", acq_signal},     {"save", save},
        {"start", start},     {"power_spectr", power_spectr}, {"detrend", detrend},
        {"method", method},   {"cursor", cursor},             {"spectrog", spectrog},
        {"scale", scale},     {"quit", quit},                 {"cancel", cancel},
        {"display_settings", display_settings}, {"export_result", export_result},
    };
    for (const Binding& b : bindings) {
        if (std::strcmp(b.name, name) == 0) return b.handler;
    }
    return nullptr;
}
