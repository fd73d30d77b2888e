// How a result came about, in the names kestrel-tf gives its options and the
// sidecar records: the window, kestrel-tf and any other front end describe
// their results through here.
#pragma once

#include "analysis/result_files.h"
#include "analysis/tf_compute.h"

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
