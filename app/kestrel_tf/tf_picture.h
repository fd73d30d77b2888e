// kestrel-tf's PNG: the result drawn by the window's own display steps on a
// panel that is never shown (Qt's offscreen platform: no display needed), and
// saved as the window's Export saves it. Main thread only.
#pragma once

#include <string>

#include "app/kestrel_tf/options.h"
#include "app/kestrel_tf/tf_file_job.h"

// Starts the user-interface run-time offscreen and loads the panel from
// dataDir; "" on success, else the reason.
std::string OpenPictureRuntime(const std::string& dataDir);

// Draws result as the window would after computing it with these options
// (scale, title) and saves it to output at options.width pixels; "" on
// success, else the reason.
std::string DrawTfPicture(const TfOptions& options, const TfFileResult& result,
                          const std::string& output);

// Discards the panel and releases the buffers DrawTfPicture used.
void ClosePictureRuntime();
