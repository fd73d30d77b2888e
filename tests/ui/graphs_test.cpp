// Graphs: what is plotted is recorded as drawn, axes, the cursor, and the
// intensity image coloured exactly by IntensityColor.
#include "tests/ui/ui_test_support.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <qcustomplot.h>

#include "ui/widgets.h"

namespace fs = std::filesystem;

namespace {

using GraphsTest = UiPanelTest;

// The panel's widget of a control, found by the object name of the panel file.
QCustomPlot* PlotWidget(const char* objectName) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // A top-level widget of that name without the wanted child does not end the search. The
        // loop goes on to the next one, and null is returned only when none has it.
        if (top->objectName() != "PANEL") continue;
        if (auto* p = top->findChild<QCustomPlot*>(objectName)) return p;
    }
    return nullptr;
}

// Creating a directory that already exists is not an error, so the tests that save pictures can
// call this in any order.
fs::path Artifacts() {
    const fs::path dir = fs::path(KESTREL_BUILD_DIR) / "artifacts";
    fs::create_directories(dir);
    return dir;
}

TEST_F(GraphsTest, WaveformPointsAsDrawn) {
    const double v[4] = {1, -2, 3, 0.5};
    // The samples are scaled as 2 * v + 1, so 1, -2, 3, 0.5 become 3, -3, 7, 2. The x values start
    // at 0.5 and step by 0.25, which gives 0.5, 0.75, 1.0, 1.25.
    const int h = PlotWaveform(panel, PANEL_SIGNAL_GRAPH, v, 4, VAL_DOUBLE, 2.0, 1.0, 0.5, 0.25,
                               VAL_THIN_LINE, VAL_RED);
    EXPECT_GT(h, 0);
    const auto plots = seam::Plots(panel, PANEL_SIGNAL_GRAPH);
    // The lines below index the first plot, so the test has to stop here if the count is wrong.
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].kind, seam::PlotKind::Waveform);
    EXPECT_EQ(plots[0].x, (std::vector<double>{0.5, 0.75, 1.0, 1.25}));
    EXPECT_EQ(plots[0].y, (std::vector<double>{3, -3, 7, 2}));
    EXPECT_EQ(plots[0].lineStyle, VAL_THIN_LINE);
    EXPECT_EQ(plots[0].color, VAL_RED);
}

TEST_F(GraphsTest, XYAndDeletion) {
    // The x values are deliberately out of order. The record must keep 5, 1, 3 as given, which a
    // plot that sorted its points by x would not do.
    const double x[3] = {5, 1, 3}, y[3] = {0, 10, 20};
    const int a = PlotXY(panel, PANEL_SPECTRUM_GRAPH, x, y, 3, VAL_DOUBLE, VAL_DOUBLE,
                         VAL_THIN_LINE, VAL_BLACK);
    const int b = PlotXY(panel, PANEL_SPECTRUM_GRAPH, y, x, 3, VAL_DOUBLE, VAL_DOUBLE,
                         VAL_THIN_LINE, VAL_BLUE);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    auto plots = seam::Plots(panel, PANEL_SPECTRUM_GRAPH);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].kind, seam::PlotKind::XY);
    EXPECT_EQ(plots[0].x, (std::vector<double>{5, 1, 3}));
    EXPECT_EQ(plots[1].color, VAL_BLUE);
    // Only the plot of this handle may go. The one that remains is recognised by its blue colour,
    // now at index 0.
    EXPECT_EQ(DeleteGraphPlot(panel, PANEL_SPECTRUM_GRAPH, a, VAL_IMMEDIATE_DRAW), 0);
    plots = seam::Plots(panel, PANEL_SPECTRUM_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].color, VAL_BLUE);
    EXPECT_EQ(DeleteGraphPlot(panel, PANEL_SPECTRUM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW), 0);
    EXPECT_TRUE(seam::Plots(panel, PANEL_SPECTRUM_GRAPH).empty());
    // The handle was already deleted above and the graph is empty by now, so deleting it again has
    // to report an error instead of passing silently.
    EXPECT_LT(DeleteGraphPlot(panel, PANEL_SPECTRUM_GRAPH, a, VAL_IMMEDIATE_DRAW), 0);
}

// Each call breaks one thing: null samples, a count of zero, an unknown data type, a control that
// takes no waveform, and a matrix with no columns. The last line checks that the refused calls
// left no plot behind on the signal graph.
TEST_F(GraphsTest, BadPlotArguments) {
    const double v[2] = {1, 2};
    EXPECT_LT(PlotWaveform(panel, PANEL_SIGNAL_GRAPH, nullptr, 2, VAL_DOUBLE, 1, 0, 0, 1, 0, 0), 0);
    EXPECT_LT(PlotWaveform(panel, PANEL_SIGNAL_GRAPH, v, 0, VAL_DOUBLE, 1, 0, 0, 1, 0, 0), 0);
    EXPECT_LT(PlotWaveform(panel, PANEL_SIGNAL_GRAPH, v, 2, 99, 1, 0, 0, 1, 0, 0), 0);
    EXPECT_LT(PlotWaveform(panel, PANEL_GAIN, v, 2, VAL_DOUBLE, 1, 0, 0, 1, 0, 0), 0);
    EXPECT_LT(PlotIntensity(panel, PANEL_TF_GRAPH, v, 0, 2, VAL_DOUBLE, nullptr, 0, 0, 0, 0), 0);
    EXPECT_TRUE(seam::Plots(panel, PANEL_SIGNAL_GRAPH).empty());
}

TEST_F(GraphsTest, AxisScaling) {
    // This has to come before any scaling call, since it checks the mode that a new panel starts
    // with.
    EXPECT_EQ(seam::Axis(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS).mode, VAL_AUTOSCALE);
    EXPECT_EQ(SetAxisScalingMode(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 0.256), 0);
    const auto a = seam::Axis(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS);
    EXPECT_EQ(a.mode, VAL_MANUAL);
    EXPECT_DOUBLE_EQ(a.min, 0);
    EXPECT_DOUBLE_EQ(a.max, 0.256);
    QCustomPlot* g = PlotWidget("signalGraph");
    ASSERT_NE(g, nullptr);
    // The seam's answer and the range of the widget are checked separately, so a mode that is
    // recorded but never reaches the drawn axis is caught.
    EXPECT_DOUBLE_EQ(g->xAxis->range().upper, 0.256);
    // The right axis of the panel is yAxis2 in QCustomPlot, so the lower limit is looked for there
    // and not on yAxis.
    EXPECT_EQ(SetAxisScalingMode(panel, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS, VAL_MANUAL, -360, 0), 0);
    EXPECT_DOUBLE_EQ(seam::Axis(panel, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS).min, -360);
    EXPECT_DOUBLE_EQ(PlotWidget("colorBar")->yAxis2->range().lower, -360);
    // Two refusals: an axis number that does not exist, and a manual range whose ends are equal
    // and so has no extent.
    EXPECT_LT(SetAxisScalingMode(panel, PANEL_SIGNAL_GRAPH, 7, VAL_MANUAL, 0, 1), 0);
    EXPECT_LT(SetAxisScalingMode(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 1, 1), 0);
    // Autoscale follows the data.
    const double v[3] = {-1, 4, 2};
    // Three samples from x = 10 in steps of 1 lie at 10, 11 and 12, and the x axis must fit them
    // exactly. The y axis only has to contain -1 to 4, so a margin there is allowed.
    PlotWaveform(panel, PANEL_SPECTRUM_GRAPH, v, 3, VAL_DOUBLE, 1, 0, 10, 1, VAL_THIN_LINE, 0);
    QCustomPlot* s = PlotWidget("spectrumGraph");
    EXPECT_DOUBLE_EQ(s->xAxis->range().lower, 10);
    EXPECT_DOUBLE_EQ(s->xAxis->range().upper, 12);
    EXPECT_LE(s->yAxis->range().lower, -1);
    EXPECT_GE(s->yAxis->range().upper, 4);
}

TEST_F(GraphsTest, Cursor) {
    double x = 0, y = 0;
    // No cursor exists until ATTR_NUM_CURSORS is raised, so this read must fail before the
    // attribute is set and succeed after it.
    EXPECT_LT(GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y), 0);
    EXPECT_EQ(SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1), 0);
    EXPECT_EQ(seam::CursorCount(panel, PANEL_TF_GRAPH), 1);
    EXPECT_EQ(SetCursorAttribute(panel, PANEL_TF_GRAPH, 1, ATTR_CURSOR_COLOR, VAL_YELLOW), 0);
    EXPECT_EQ(seam::CursorColor(panel, PANEL_TF_GRAPH), VAL_YELLOW);
    EXPECT_EQ(SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.128, 62.5), 0);
    EXPECT_EQ(GetGraphCursor(panel, PANEL_TF_GRAPH, 1, &x, &y), 0);
    EXPECT_DOUBLE_EQ(x, 0.128);
    EXPECT_DOUBLE_EQ(y, 62.5);
    // Starting at -1 makes a call that writes nothing visible, because neither 0 nor 1 is there
    // beforehand.
    int n = -1;
    GetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, &n);
    EXPECT_EQ(n, 1);
    // Setting the count back to 0 takes the cursor away, and moving cursor 1 after that is an
    // error again.
    EXPECT_EQ(SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 0), 0);
    EXPECT_EQ(seam::CursorCount(panel, PANEL_TF_GRAPH), 0);
    EXPECT_LT(SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0, 0), 0);
    // The cursor was created, moved and removed from code alone, and none of that may show up as a
    // call of a handler.
    EXPECT_TRUE(HandlerCalls().empty());
}

// Shown, so that resizing the graph reaches it as it does in the window.
using ShownGraphsTest = ShownPanelTest;

TEST_F(ShownGraphsTest, ALongTitleIsFittedToItsGraphAndKeptWhole) {
    // At this width the title below is too long for one line at full length, which is what forces
    // the fitting.
    graph->resize(360, graph->height());
    const std::string title =
        "Choi-Williams · 8192 bins · α = 1e-06 · step 65536 · analytic · "
        "detrended: bior6.8, level 0.875, second-derivative";
    ASSERT_EQ(SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_GRAPH_TITLE, title.c_str()), 0);
    graph->replot();
    // Read back whole, whatever is drawn.
    EXPECT_EQ(seam::GraphTitle(panel, PANEL_TF_GRAPH), title);
    QCPItemText* drawn = nullptr;
    for (int i = 0; i < graph->itemCount(); ++i) {
        // The title is found by its type among the items of the graph. If there were several text
        // items, the last one would be taken.
        if (auto* t = qobject_cast<QCPItemText*>(graph->item(i))) drawn = t;
    }
    ASSERT_NE(drawn, nullptr);
    // Centred over the plot area, it stays within the graph on both sides.
    const int half = QFontMetrics(drawn->font()).horizontalAdvance(drawn->text()) / 2;
    // The plot area need not be in the middle of the graph, as axis labels take room beside it.
    // The text is centred on the plot area, so its two ends are checked separately against the
    // edges of the graph.
    const int centre = graph->axisRect()->rect().center().x();
    EXPECT_GE(centre - half, 0);
    EXPECT_LE(centre + half, graph->width());
    // The end, where the parameters are, is still there.
    EXPECT_TRUE(drawn->text().endsWith(QStringLiteral("second-derivative")));
    // A title that fits is drawn as it is.
    graph->resize(2000, graph->height());
    graph->replot();
    // The pointer was found before the resize, so this also relies on the graph changing the text
    // of the same item on a replot and not replacing the item.
    EXPECT_EQ(drawn->text(), QString::fromStdString(title));
}

TEST_F(GraphsTest, IntensityRecord) {
    const double z[6] = {0, 1, 2, 3, 4, 5};
    const auto map = Map({{0, VAL_BLUE}, {2.5, VAL_GREEN}, {4, VAL_RED}});
    // The y gain and offset come before those of x: 50 and 0 for y, then 0.002 and 0 for x. The
    // matrix is 3 across and 2 up, with x running fastest.
    EXPECT_GT(PlotScaledIntensity(panel, PANEL_TF_GRAPH, z, 3, 2, VAL_DOUBLE, 50.0, 0.0, 0.002,
                                  0.0, map.data(), 0xFF00FA, 3, 1, 1),
              0);
    const auto plots = seam::Plots(panel, PANEL_TF_GRAPH);
    ASSERT_EQ(plots.size(), 1u);
    const seam::Plot& p = plots[0];
    EXPECT_EQ(p.kind, seam::PlotKind::ScaledIntensity);
    EXPECT_EQ(p.z, (std::vector<double>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(p.nx, 3);
    EXPECT_EQ(p.ny, 2);
    EXPECT_DOUBLE_EQ(p.xGain, 0.002);
    EXPECT_DOUBLE_EQ(p.yGain, 50.0);
    ASSERT_EQ(p.colors.size(), 3u);
    EXPECT_DOUBLE_EQ(p.colors[1].dataValue.valDouble, 2.5);
    EXPECT_EQ(p.colors[2].color, VAL_RED);
    EXPECT_EQ(p.hiColor, 0xFF00FA);
    EXPECT_EQ(p.interpolateColors, 1);
    EXPECT_EQ(p.interpolatePixels, 1);
    EXPECT_GT(PlotIntensity(panel, PANEL_COLOR_BAR, z, 2, 3, VAL_DOUBLE, map.data(), 0xFF00FA, 3,
                            1, 0),
              0);
    EXPECT_EQ(seam::Plots(panel, PANEL_COLOR_BAR)[0].kind, seam::PlotKind::Intensity);
}

// A waveform of a million samples is read where it lies and drawn as the
// extremes under each pixel column: a single-sample spike is on the picture,
// and the extremes of any span are those of its samples.
TEST_F(GraphsTest, LongWaveformShowsItsExtremesPerPixelColumnFromTheSamplesInPlace) {
    const long long n = 1 << 20;
    std::vector<double> v(n);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> small(-0.1, 0.1);
    for (double& x : v) x = small(random);
    // With n = 1048576 the spikes are at samples 349525 and 699050, far apart and well outside the
    // noise of ±0.1.
    const long long up = n / 3, down = 2 * n / 3;
    v[up] = 1;
    v[down] = -1;
    v[12345] = std::nan("");
    // Fixed ranges tie the pixel checks below to known coordinates: the samples fill x from 0 to
    // 1, and ±1.2 leaves room around the spikes at ±1.
    SetAxisScalingMode(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1);
    SetAxisScalingMode(panel, PANEL_SIGNAL_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, -1.2, 1.2);
    ASSERT_GT(PlotWaveform(panel, PANEL_SIGNAL_GRAPH, v.data(), static_cast<int>(n), VAL_DOUBLE, 1, 0,
                           0, 1.0 / n, VAL_THIN_LINE, VAL_BLACK),
              0);
    QCustomPlot* plot = PlotWidget("signalGraph");
    ASSERT_NE(plot, nullptr);
    auto* waveform = dynamic_cast<kui::WaveformPlottable*>(plot->plottable(0));
    ASSERT_NE(waveform, nullptr);

    // The spans are half-open. They cover the whole, single samples at both ends, a spike alone
    // and amid others, a NaN among numbers and alone, and long spans with uneven ends. The last
    // one stops just before the downward spike, so an end wrongly counted in would show.
    const long long spans[][2] = {{0, n}, {0, 1}, {n - 1, n}, {up, up + 1}, {up - 7, up + 9},
                                  {12340, 12350}, {12345, 12346}, {1000, 1000 + 4096 * 8 + 3},
                                  {n / 2 - 100000, n / 2 + 100001}, {down - 64, down}};
    for (const auto& span : spans) {
        double low = 0, high = 0, lowest = INFINITY, highest = -INFINITY;
        for (long long k = span[0]; k < span[1]; k++) {
            // A comparison with NaN is false, so the NaN changes neither extreme. For the span
            // holding only sample 12345 the expected pair stays +infinity and -infinity, and
            // Extremes must return the same.
            if (v[k] < lowest) lowest = v[k];
            if (v[k] > highest) highest = v[k];
        }
        waveform->Extremes(span[0], span[1], &low, &high);
        EXPECT_EQ(low, lowest) << span[0] << ".." << span[1];
        EXPECT_EQ(high, highest) << span[0] << ".." << span[1];
    }

    // At 800 pixels more than 1300 samples fall on each column, so drawing only some of them would
    // most likely miss a spike one sample wide.
    plot->resize(800, 300);
    plot->replot();
    const QImage picture = plot->toPixmap().toImage();
    picture.save(QString::fromStdString((Artifacts() / "ui_long_waveform.png").string()));
    // The coordinates are converted with the size and ranges of the last replot. One column on
    // either side is accepted, as the stroke may round to a neighbouring pixel.
    auto dark = [&](double x, double y) {
        const int px = static_cast<int>(plot->xAxis->coordToPixel(x));
        const int py = static_cast<int>(plot->yAxis->coordToPixel(y));
        for (int dx = -1; dx <= 1; dx++) {
            if (qGray(picture.pixel(px + dx, py)) < 128) return true;
        }
        return false;
    };
    EXPECT_TRUE(dark(static_cast<double>(up) / n, 0.9)) << "the spike up is not drawn";
    EXPECT_TRUE(dark(static_cast<double>(down) / n, -0.9)) << "the spike down is not drawn";
    // Around x = 0.5 there is only noise within ±0.1, so a dark pixel at 0.9 would mean that a
    // spike has been spread over columns it does not belong to.
    EXPECT_FALSE(dark(0.5, 0.9)) << "a stroke where no sample reaches";

    // The samples as they are now, not as they were when plotted.
    v[7] = 0.75;
    // With gain 1 and offset 0 the new sample must come back unchanged, which shows that the plot
    // holds no copy.
    EXPECT_EQ(seam::Plots(panel, PANEL_SIGNAL_GRAPH).at(0).y.at(7), 0.75);
    // The plot still refers to the samples in v, which is destroyed at the end of this test while
    // the panel lives on. It has to be deleted first.
    DeleteGraphPlot(panel, PANEL_SIGNAL_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
}

// A panel as the program shows it after a computation, saved for people to see.
TEST_F(GraphsTest, PictureOfAFullPanel) {
    const int n = 1024;
    const double fs = 1000;
    std::vector<double> s(n);
    for (int k = 0; k < n; ++k) {
        const double t = k / fs;
        // The phase 50t + 200t² gives a frequency of 50 + 400t Hz, rising from 50 to about 460 Hz
        // over the 1.024 seconds.
        s[k] = std::sin(2 * std::numbers::pi * (50 * t + 200 * t * t));
    }
    SetAxisScalingMode(panel, PANEL_SIGNAL_GRAPH, VAL_XAXIS, VAL_MANUAL, 0, n / fs);
    PlotWaveform(panel, PANEL_SIGNAL_GRAPH, s.data(), n, VAL_DOUBLE, 1, 0, 0, 1 / fs,
                 VAL_THIN_LINE, VAL_BLACK);
    const int rows = 64, cols = 128;
    std::vector<double> z(rows * cols);
    for (int j = 0; j < cols; ++j) {
        for (int i = 0; i < rows; ++i) {
            const double f = 50 + 400 * (i / double(rows));
            const double fj = j * (fs / 2) / cols;
            // The time index i runs fastest, matching the call below with rows as the count across
            // and cols as the count up. Each instant holds a bell of height 1 around its frequency
            // f.
            z[j * rows + i] = std::exp(-(fj - f) * (fj - f) / 200.0);
        }
    }
    std::vector<ColorMapEntry> map(255);
    for (int k = 0; k < 255; ++k) {
        // The last entry stands at 254/256, about 0.992, so the very crest of the ridge is above
        // the map and takes the high colour.
        map[k].dataValue.valDouble = k / 256.0;
        const int r = k, b = 255 - k, g = k < 128 ? 2 * k : 2 * (255 - k);
        map[k].color = (r << 16) | (g << 8) | b;
    }
    PlotScaledIntensity(panel, PANEL_TF_GRAPH, z.data(), rows, cols, VAL_DOUBLE, fs / 2 / cols, 0,
                        n / fs / rows, 0, map.data(), 0xFF00FA, 255, 1, 1);
    std::vector<double> bar(512);
    // Both columns of a level hold the same value, so the bar is even across its width.
    for (int i = 0; i < 256; ++i) bar[2 * i] = bar[2 * i + 1] = i / 255.0;
    SetAxisScalingMode(panel, PANEL_COLOR_BAR, VAL_RIGHT_YAXIS, VAL_MANUAL, 0, 1);
    PlotIntensity(panel, PANEL_COLOR_BAR, bar.data(), 2, 256, VAL_DOUBLE, map.data(), 0xFF00FA, 255,
                  1, 0);
    std::vector<double> p(cols), f(cols);
    for (int j = 0; j < cols; ++j) {
        f[j] = j * (fs / 2) / cols;
        // The curve peaks at 1 for 250 Hz and falls to half at 200 and 300 Hz. It is drawn with
        // the frequency upwards, so the values are passed as x.
        p[j] = 1 / (1 + std::abs(f[j] - 250) / 50);
    }
    SetAxisScalingMode(panel, PANEL_SPECTRUM_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, fs / 2);
    PlotXY(panel, PANEL_SPECTRUM_GRAPH, p.data(), f.data(), cols, VAL_DOUBLE, VAL_DOUBLE,
           VAL_THIN_LINE, VAL_BLACK);
    // The cursor must exist before its colour and position can be set.
    SetCtrlAttribute(panel, PANEL_TF_GRAPH, ATTR_NUM_CURSORS, 1);
    SetCursorAttribute(panel, PANEL_TF_GRAPH, 1, ATTR_CURSOR_COLOR, VAL_WHITE);
    SetGraphCursor(panel, PANEL_TF_GRAPH, 1, 0.256, 125);
    SetCtrlVal(panel, PANEL_FILE_NAME, "chirp_1024_1000Hz.txt");
    SetCtrlVal(panel, PANEL_STATUS, "Working...");
    SetCtrlVal(panel, PANEL_BUSY_LED, 1);
    const fs::path path = Artifacts() / "ui_full_panel.png";
    ASSERT_TRUE(seam::SavePanelImage(panel, path.string()));
    // The picture is read back from disk, so the size checked is that of the saved file. An image
    // that failed to load would have width 0.
    QImage image(QString::fromStdString(path.string()));
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), 900);
}

}  // namespace
