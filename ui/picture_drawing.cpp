// Pictures of graphs for other documents: one graph, or the image with its
// colour bar and a title, as PNG at a chosen width, as SVG or as PDF. The
// graphs may be a panel's (picture_export) or made for the picture alone
// (result_picture).
//
// The graphs draw themselves through QCustomPlot's painter path at the
// picture's own size, so an export is as sharp as its format allows whatever
// the window's size; the layout is worked out on a page 1000 units wide and
// scaled, so that every width gives the same picture.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "analysis/toolkit/huge_pages.h"
#include "signal/files/file_replace.h"
#include "ui/picture_drawing.h"
#include "ui/widgets.h"

namespace kui {

namespace {

const double kPageWidth = 1000;     // layout units across every picture
const double kBarWidth = 110;       // the colour bar's share of the page
const double kTitleHeight = 36;
const double kAspect = 0.6;         // height / width when none is given
const int kLargestSide = 20000;     // pixels; larger pictures are refused
// A picture's PNG is packed at zlib's level 1 (Qt takes quality q as level
// (100 - q)·9/91, rounded down): packing took a sixth of the time of a
// picture at the defaults at level 4, and level 1 saves most of it for a
// file about a fifth larger.
const int kPngQuality = 89;

enum class Format { Png, Svg, Pdf, Unknown };

Format FormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) return Format::Png;
    if (suffix == QLatin1String("svg")) return Format::Svg;
    if (suffix == QLatin1String("pdf")) return Format::Pdf;
    return Format::Unknown;
}

// A page of width × height opaque pixels, not yet painted, in huge pages
// when it is large: a picture 1600 pixels wide takes a handful of faults,
// not some 1500.
QImage OpaquePage(int width, int height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes >= kHugePage / 2) {
        if (void* block = HugePageBlock(bytes)) {
            return QImage(static_cast<uchar*>(block), width, height, width * 4,
                          QImage::Format_RGB32, [](void* p) { std::free(p); }, block);
        }
    }
    return QImage(width, height, QImage::Format_RGB32);
}

// Draws a graph into rect (layout units) as it would look at that size: the
// tick counts follow the size, the way the graph sets them when resized, and
// the cursor, an aid to reading the window, is left out.
void DrawGraph(QCPPainter* painter, KGraph* graph, const QRectF& rect) {
    QCPLayer* overlay = graph->layer(QStringLiteral("overlay"));
    const bool overlayShown = overlay != nullptr && overlay->visible();
    if (overlay) overlay->setVisible(false);
    QCPAxis* axes[] = {graph->xAxis, graph->xAxis2, graph->yAxis, graph->yAxis2};
    int ticks[4];
    for (int k = 0; k < 4; k++) ticks[k] = axes[k]->ticker()->tickCount();
    const int w = static_cast<int>(std::lround(rect.width()));
    const int h = static_cast<int>(std::lround(rect.height()));
    const int xTicks = std::clamp(w / 110, 2, 10), yTicks = std::clamp(h / 70, 2, 10);
    for (int k = 0; k < 4; k++) axes[k]->ticker()->setTickCount(k < 2 ? xTicks : yTicks);

    graph->FitTitleTo(w, h);
    painter->save();
    painter->translate(rect.topLeft());
    graph->toPainter(painter, w, h);
    painter->restore();

    for (int k = 0; k < 4; k++) axes[k]->ticker()->setTickCount(ticks[k]);
    if (overlay) overlay->setVisible(overlayShown);
    graph->ScheduleReplot();  // lays the graph out again at its own size
}

void DrawPicture(QCPPainter* painter, KGraph* graph, KGraph* bar, const QString& title,
                 double pageHeight) {
    painter->fillRect(QRectF(0, 0, kPageWidth, pageHeight), Qt::white);
    double top = 0;
    if (!title.isEmpty()) {
        QFont font = graph->font();
        font.setPointSizeF(12);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(Qt::black);
        painter->drawText(QRectF(0, 4, kPageWidth, kTitleHeight - 4), Qt::AlignCenter, title);
        top = kTitleHeight;
    }
    const double graphWidth = bar ? kPageWidth - kBarWidth : kPageWidth;
    DrawGraph(painter, graph, QRectF(0, top, graphWidth, pageHeight - top));
    if (bar) DrawGraph(painter, bar, QRectF(graphWidth, top, kBarWidth, pageHeight - top));
}

// Paints onto device, whose size is pixels wide × high, the page scaled to it.
bool Paint(QPaintDevice* device, KGraph* graph, KGraph* bar, const QString& title, int pixels,
           double pageHeight) {
    QCPPainter painter;
    if (!painter.begin(device)) return false;
    painter.setMode(QCPPainter::pmNoCaching);
    const double scale = pixels / kPageWidth;
    painter.scale(scale, scale);
    DrawPicture(&painter, graph, bar, title, pageHeight);
    return painter.end();
}

}  // namespace

int SaveGraphsPicture(KGraph* g, KGraph* bar, const char* title, const char* fileName, int width,
                      int height) {
    if (g == nullptr || fileName == nullptr) return UIEBadArgument;
    if (height < 1) height = static_cast<int>(std::lround(width * kAspect));
    if (width < 100 || width > kLargestSide || height < 60 || height > kLargestSide) {
        return UIEBadArgument;
    }
    QString path = QString::fromLocal8Bit(fileName);
    const Format format = FormatOf(path);
    if (format == Format::Unknown) return UIEBadArgument;
    const QString heading = QString::fromUtf8(title ? title : "");
    const double pageHeight = kPageWidth * height / width;

    // The picture is made in memory and written through a temporary file and
    // a rename: a failed export leaves the file that was there. (The SVG and
    // PDF writers do not report a device that fails under them.)
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    bool ok = false;
    switch (format) {
        case Format::Png: {
            // Painted on white, every pixel is opaque: the file carries no
            // alpha channel, a quarter less to pack.
            QImage image = OpaquePage(width, height);
            image.fill(Qt::white);
            ok = Paint(&image, g, bar, heading, width, pageHeight) &&
                 image.save(&file, "PNG", kPngQuality);
            break;
        }
        case Format::Svg: {
            QSvgGenerator svg;
            svg.setOutputDevice(&file);
            svg.setSize(QSize(width, height));
            svg.setViewBox(QRect(0, 0, width, height));
            svg.setTitle(heading);
            svg.setDescription(QStringLiteral("Kestrel"));
            ok = Paint(&svg, g, bar, heading, width, pageHeight);
            break;
        }
        case Format::Pdf: {
            // 96 pixels to the inch: the page is as large as the picture would
            // be on a screen, and embedded images keep the chosen resolution.
            QPdfWriter pdf(&file);
            pdf.setResolution(96);
            pdf.setPageSize(QPageSize(QSizeF(width * 72.0 / 96, height * 72.0 / 96),
                                      QPageSize::Point, QString(), QPageSize::ExactMatch));
            pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
            pdf.setTitle(heading);
            pdf.setCreator(QStringLiteral("Kestrel"));
            ok = Paint(&pdf, g, bar, heading, width, pageHeight);
            break;
        }
        case Format::Unknown: break;
    }
    if (!ok) return UIEIOFileWrite;
    const QByteArray& bytes = file.data();
    return WriteFileReplacing(path.toLocal8Bit().constData(), [&bytes](std::FILE* out) {
        return std::fwrite(bytes.constData(), 1, bytes.size(), out) ==
               static_cast<std::size_t>(bytes.size());
    });
}

}  // namespace kui
