// A panel's graphs as picture files: the graph (and colour bar) named by
// panel and control, drawn by SaveGraphsPicture.
#include "ui/picture_drawing.h"
#include "ui/runtime.h"
#include "ui/userint.h"
#include "ui/widgets.h"

namespace kui {

KGraph* GraphOf(int panel, int control);

}  // namespace kui

using namespace kui;

int SaveGraphPicture(int panel, int graph, int colorBar, const char* title, const char* fileName,
                     int width, int height) {
    KGraph* g = GraphOf(panel, graph);
    KGraph* bar = colorBar > 0 ? GraphOf(panel, colorBar) : nullptr;
    if (g == nullptr || (colorBar > 0 && bar == nullptr)) return UIEBadArgument;
    return SaveGraphsPicture(g, bar, title, fileName, width, height);
}
