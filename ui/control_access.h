// Private to ui/: reading and writing a control's value, shared by the
// value operations and the test seam.
#pragma once

#include <QString>

#include "ui/runtime.h"

namespace kui {

// The control's value as a number (rings: the item value; switches, LEDs: 0/1).
bool ReadNumber(const Control& c, double* value);
// Sets the value without raising an event; repaints LEDs and indicators at once.
int WriteNumber(Control& c, double value, bool isInt);
// The control's value as text.
bool ReadText(const Control& c, QString* text);

}  // namespace kui
