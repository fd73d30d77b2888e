// Private to ui/: one picture file of graphs, whoever owns them.
#pragma once

namespace kui {

class KGraph;

// graph (and bar at its right, when not null) drawn at width × height pixels
// (height 0: the usual proportions) with title above, to fileName; the
// statuses of SaveGraphPicture.
int SaveGraphsPicture(KGraph* graph, KGraph* bar, const char* title, const char* fileName,
                      int width, int height);

}  // namespace kui
