// How the panel file's callback names become functions. A widget of the panel
// file names its handler in the dynamic property "callbackFunction"; LoadPanel
// asks the program for the function of that name, as a linker would resolve it.
#pragma once

#include "ui/userint.h"

// Defined by the program (app/callback_bindings.cpp): the handler of that
// name, or null when the program has none.
CtrlCallbackPtr ResolveCtrlCallback(const char* name);
