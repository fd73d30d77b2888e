// Export: a picture of the image (with its colour bar and title) or of one
// graph, or the numbers of the result, through the export dialog.
#pragma once

#include <string>

#include "analysis/result_description.h"

// The handler of PANEL_EXPORT (Ctrl+E, and Export… in each graph's context
// menu), in the panel's handler form.
int export_result(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);

// Saves the picture of the image with its title (naming the method and
// parameters) and its colour bar over the range the graph shows, as Export
// does: the result the window keeps, drawn by SaveTfPicture (the graph as it
// stands when none is on show); the format by the extension (.png, .svg,
// .pdf). "" on success, else why, in words that follow the file's name.
std::string SaveImagePicture(const char* path, int width);
