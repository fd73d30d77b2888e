// Placeholder: replaced by the real implementation.
#include "signal/signal_files.h"
int Read(int, int, int, void*, int, int) { return 0; }
int save(int, int, int, void*, int, int) { return 0; }
