// Placeholder: replaced by the real implementation.
#include "interaction/method.h"
int method(int, int, int, void*, int, int) { return 0; }
