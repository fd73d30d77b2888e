// Export: a picture of the image (with its colour bar and title) or of one
// graph, or the numbers of the result, through the export dialog.
#pragma once

#include "analysis/result_files.h"
#include "analysis/tf_compute.h"

// The handler of PANEL_EXPORT (Ctrl+E, and Export… in each graph's context
// menu), in the panel's handler form.
int export_result(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);

// Saves the picture of the image with its title (the graph's own, naming the
// method and parameters) and its colour bar, as Export does; the format by
// the extension (.png, .svg, .pdf). 0 or a failure status.
int SaveImagePicture(const char* path, int width);

// How a result of these parameters came about, under the names kestrel-tf
// gives its options; values and detrending as ResultDescription.
ResultDescription DescribeResult(const TfRequest& request, const char* source,
                                 const char* values, const ResultDetrending& detrending = {});

// The command-line name and the panel's name of a method 1..5 (null outside).
const char* MethodKey(int method);
const char* MethodName(int method);
// The name of a window type 0..4 as kestrel-tf spells it.
const char* WindowKey(int winType);
// The name of a boundary extension 0..6 (the panel's codes) as kestrel-tf
// spells it; "user-defined" for 4, which kestrel-tf does not offer.
const char* ExtensionKey(int extension);
