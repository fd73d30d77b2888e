// kestrel-tf's pictures: the result drawn by the same renderer as the
// window's Export (analysis/tf_picture), on Qt's offscreen platform, with no
// panel and no display. Main thread only.
#pragma once

#include <string>

#include "app/kestrel_tf/options.h"
#include "app/kestrel_tf/tf_file_job.h"

// Starts drawing, the colour tables to come from dataDir/KolorPal/; "" on
// success, else the reason.
std::string OpenPictureRuntime(const std::string& dataDir);

// Draws result as the window's Export would after computing it with these
// options (scale, rule, range, colours, title) to output at options.width
// pixels; "" on success, else the reason.
std::string DrawTfPicture(const TfOptions& options, const TfFileResult& result,
                          const std::string& output);
