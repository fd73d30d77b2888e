// Placeholder: replaced by the real implementation.
#include "interaction/cursor.h"
int cursor(int, int, int, void*, int, int) { return 0; }
int spectrog(int, int, int, void*, int, int) { return 0; }
