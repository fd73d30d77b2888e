// A run of kestrel-tf: the outputs planned from -o, the inputs computed by
// -j workers, the numbers written by the workers and the pictures drawn on the
// main thread, the failures reported one line each.
#pragma once

#include <string>

#include "app/kestrel_tf/options.h"

// The exit status: 0 every input written, 1 some failed, 2 a usage error
// found once the options were parsed (the outputs cannot be planned).
int RunTfBatch(const TfOptions& options, const std::string& dataDir);
