// The pictures of kestrel-tf, drawn by the window's picture renderer.
#include "app/kestrel_tf/tf_picture.h"

#include "analysis/tf_picture.h"
#include "ui/result_picture.h"

namespace {

// Has the shared renderer draw a computed result and turns its failure into a one-line reason.
// OpenPictureRuntime stores the colour table folder here and starts the drawing platform;
// DrawTfPicture reads the folder for each picture, so the runtime must be opened first.
std::string colorFolder;

}  // namespace

std::string OpenPictureRuntime(const std::string& dataDir) {
    colorFolder = dataDir + "/KolorPal/";
    if (StartPictureDrawing() != 0) return "the offscreen drawing platform cannot start";
    return "";
}

std::string DrawTfPicture(const TfOptions& o, const TfFileResult& r, const std::string& output) {
    TfPictureStyle style;
    style.decibel = o.decibel ? 1 : 0;
    style.negative = o.negative;
    style.range = o.range;
    style.colorTable = o.colours;
    style.colorFolder = colorFolder;
    const std::string why = SaveTfPicture(r.result, style, TfPictureView{},
                                          TfTitle(r.result.request, r.result.source),
                                          output.c_str(), o.width, r.peaks.get());
    if (why.empty()) return "";
    // This reason would only repeat "cannot write"; others are phrases that read on after "it".
    return why == "could not be drawn" ? "cannot write " + output : "cannot write " + output + ": it " + why;
}
