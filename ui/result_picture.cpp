// The picture of a result drawn on graphs made for it alone: the same graph
// classes, look and drawing as the window's image and colour bar, so that a
// picture needs no panel.
#include "ui/result_picture.h"

#include <cstdlib>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

#include "ui/picture_drawing.h"
#include "ui/widgets.h"

namespace {

using kui::KGraph;

// The look the panel gives the image and the colour bar beside it.
void StyleLikeThePanel(KGraph* graph) {
    QFont font = graph->font();
    font.setPointSize(10);
    graph->setFont(font);
    graph->setAxisFontSize(10);
    graph->setTopMargin(30);
}

}  // namespace

int StartPictureDrawing(void) {
    if (QCoreApplication::instance() != nullptr) {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) ? 0 : UIEBadArgument;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's remarks (no XDG_RUNTIME_DIR, fonts, ...) are no concern of a
    // command-line user and would be mistaken for the program's own; a rule
    // the user set stays.
    setenv("QT_LOGGING_RULES", "*=false", 0);
    static char name[] = "kestrel";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    static QApplication* app = new QApplication(argc, argv);
    if (app == nullptr) return UIEBadArgument;
    // The fonts are found the first time text is measured, a tenth of a
    // second or more: done now, it overlaps whatever the program computes
    // meanwhile instead of delaying the first picture.
    QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("0.5 Time (s)"));
    return 0;
}

int SaveResultPicture(const ResultPicture& p, const char* fileName, int width, int height) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        p.values == nullptr || p.rows < 1 || p.columns < 1 || p.barLevels == nullptr ||
        p.numColors < 0 || (p.numColors > 0 && p.colors == nullptr)) {
        return UIEBadArgument;
    }
    KGraph image(true, nullptr);
    StyleLikeThePanel(&image);
    image.setLeftMargin(72);
    image.setRightMargin(24);
    image.setXName(QStringLiteral("Time (s)"));
    image.setYName(QStringLiteral("Frequency (Hz)"));
    seam::Plot plot;
    plot.kind = seam::PlotKind::ScaledIntensity;
    plot.nx = p.rows;
    plot.ny = p.columns;
    plot.xGain = p.dx;
    plot.yGain = p.dy;
    if (p.numColors > 0) plot.colors.assign(p.colors, p.colors + p.numColors);
    plot.hiColor = p.hiColor & 0xFFFFFF;
    plot.interpolateColors = 1;
    plot.interpolatePixels = 1;
    plot.valueScale = p.scale;
    image.AddIntensity(plot, p.values, p.columns, 1);
    // A range of one row or column is no range: the image's extent is shown.
    if (p.timeTo > p.timeFrom) image.SetScaling(VAL_XAXIS, VAL_MANUAL, p.timeFrom, p.timeTo);
    if (p.frequencyTo > p.frequencyFrom) {
        image.SetScaling(VAL_LEFT_YAXIS, VAL_MANUAL, p.frequencyFrom, p.frequencyTo);
    }
    image.SetTitle(QString::fromStdString(p.title));

    KGraph bar(true, nullptr);
    StyleLikeThePanel(&bar);
    bar.setXAxisShown(false);
    bar.setYAxisShown(false);
    bar.setY2AxisShown(true);
    bar.setY2Name(QString::fromStdString(p.barName));
    seam::Plot levels;
    levels.kind = seam::PlotKind::Intensity;
    levels.nx = 2;
    levels.ny = 256;
    levels.z.assign(&p.barLevels[0][0], &p.barLevels[0][0] + 512);
    if (p.numColors > 0) levels.colors.assign(p.colors, p.colors + p.numColors);
    levels.hiColor = plot.hiColor;
    levels.interpolateColors = 1;
    levels.interpolatePixels = 0;
    bar.AddIntensity(levels);
    bar.SetScaling(VAL_RIGHT_YAXIS, VAL_MANUAL, p.barFrom, p.barTo);
    const IntensityPeaksScope peaks(p.peaks);
    return kui::SaveGraphsPicture(&image, &bar, nullptr, fileName, width, height);
}
