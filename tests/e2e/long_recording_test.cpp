// Ten minutes at 48 kHz in the real window: read whole, its STFT drawn over
// the whole record, then zoomed to about one second, where the rows of the
// range shown are drawn (fixture: kestrel_window.h). The recording is a chirp
// rising from 1 kHz to 19 kHz over the ten minutes, with a 21 kHz burst of
// 50 ms every 200 ms: each picture's ridge must stand where the chirp is at
// that time, and only rows computed for the zoomed second (not the whole
// record's grid, a row about every half second) show each burst. Screenshots go to
// <build>/artifacts/e2e-long-recording/.
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "tests/e2e/kestrel_window.h"

namespace {

using namespace e2e;

constexpr int kRate = 48000;
constexpr int kSeconds = 600;
constexpr double kChirpFrom = 1000, kChirpTo = 19000, kBurst = 21000;

double ChirpAt(double t) { return kChirpFrom + (kChirpTo - kChirpFrom) * t / kSeconds; }

class LongRecordingRun : public KestrelWindowTest {
protected:
    QString ArtifactFolder() const override { return QStringLiteral("e2e-long-recording"); }

    // The recording, 16-bit, written a second at a time.
    static bool WriteRecording(const QString& path) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
        if (f == nullptr) return false;
        std::vector<short> second(kRate);
        const double rise = (kChirpTo - kChirpFrom) / kSeconds;
        bool ok = true;
        for (int s = 0; s < kSeconds && ok; ++s) {
            for (int k = 0; k < kRate; ++k) {
                const double t = s + double(k) / kRate;
                double v = 0.45 * std::sin(2 * M_PI * (kChirpFrom * t + rise * t * t / 2));
                if (std::fmod(t, 0.2) < 0.05) v += 0.45 * std::sin(2 * M_PI * kBurst * t);
                second[k] = static_cast<short>(std::lround(v * 32767));
            }
            ok = sf_write_short(f, second.data(), kRate) == kRate;
        }
        return sf_close(f) == 0 && ok;
    }

    // The longest run of coloured pixels from (x, y) one way or the other.
    static std::pair<int, int> Run(const QImage& screen, const QRect& graph, int x, int y, bool across) {
        int best = 0, bestFrom = 0, from = -1;
        const int n = across ? graph.width() : graph.height();
        for (int k = 0; k <= n; ++k) {
            const QPoint p = across ? QPoint(graph.left() + k, y) : QPoint(x, graph.top() + k);
            const bool lit = k < n && screen.rect().contains(p) && Coloured(screen.pixel(p));
            if (lit && from < 0) from = k;
            if (!lit && from >= 0) {
                if (k - from > best) best = k - from, bestFrom = from;
                from = -1;
            }
        }
        return {bestFrom + (across ? graph.left() : graph.top()), best};
    }
    // The drawn image inside the image graph: the longest run of coloured
    // pixels across its middle, and down the middle of that run.
    static QRect ImageArea(const QImage& screen, const QRect& graph) {
        const auto [left, width] = Run(screen, graph, 0, graph.center().y(), true);
        if (width < 50) return QRect();
        const auto [top, height] = Run(screen, graph, left + width / 2, 0, false);
        return height < 50 ? QRect() : QRect(left, top, width, height);
    }

    // Whether a pixel stands out of the image's background (the colour of
    // the lowest values, the most common one in the column).
    static bool Lit(QRgb c, QRgb background) {
        return std::abs(qRed(c) - qRed(background)) + std::abs(qGreen(c) - qGreen(background)) +
                   std::abs(qBlue(c) - qBlue(background)) > 120;
    }
    static QRgb Background(const QImage& screen, const QRect& area, int x) {
        std::map<QRgb, int> seen;
        for (int y = area.top(); y <= area.bottom(); ++y) ++seen[screen.pixel(x, y)];
        return std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    }
    // The frequency of the chirp's ridge in pixel column x: the middle of the
    // lit pixels below the bursts, as a share of the axis (0 .. half the rate).
    static double RidgeAt(const QImage& screen, const QRect& area, int x) {
        const QRgb background = Background(screen, area, x);
        const int below = area.bottom() - int(area.height() * (kBurst - 1000) / (kRate / 2));
        double sum = 0;
        int n = 0;
        for (int y = below; y <= area.bottom(); ++y) {
            if (Lit(screen.pixel(x, y), background)) sum += y, ++n;
        }
        if (n == 0) return -1;
        return (area.bottom() - sum / n) / area.height() * (kRate / 2);
    }
    // Runs of lit pixels along the bursts' row, at least 3 pixels apart.
    static int BurstsAlong(const QImage& screen, const QRect& area) {
        const int y = area.bottom() - int(area.height() * kBurst / (kRate / 2));
        int runs = 0, gap = 3;
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool lit = Lit(screen.pixel(x, y), Background(screen, area, x));
            if (lit && gap >= 3) ++runs;
            gap = lit ? 0 : gap + 1;
        }
        return runs;
    }
};

TEST_F(LongRecordingRun, TenMinutesAreDrawnWholeAndASecondOfThemInDetail) {
    // Beside the program's folders, typed whole into the dialog (which opens
    // in the sample folder).
    const QString file = WorkFolder() + QStringLiteral("/ten_minutes_48000Hz.wav");
    ASSERT_TRUE(WriteRecording(file));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    Sleep(500);
    const QImage before = Grab();
    ASSERT_NO_FATAL_FAILURE(ReadFile(file));
    EXPECT_TRUE(WaitUntil(
        [&] { return ErrorShown() || Changed(before, Grab(), Rect(QStringLiteral("signalGraph"))) > 500; },
        60000, 300))
        << "the signal graph shows no signal after reading";
    Shot(QStringLiteral("read"));
    ASSERT_FALSE(ErrorShown()) << "the ten minutes are refused";
    ChooseMethod(2);
    ASSERT_NO_FATAL_FAILURE(ComputeAndCheck("whole-record"));
    Sleep(1500);
    const QImage whole = Shot(QStringLiteral("whole-record-settled"));
    const QRect graph = Rect(QStringLiteral("tfGraph"));
    const QRect area = ImageArea(whole, graph);
    ASSERT_FALSE(area.isEmpty()) << "no image drawn";
    // The chirp rises across the whole record.
    for (const double share : {0.1, 0.5, 0.9}) {
        const int x = area.left() + int(share * area.width());
        EXPECT_NEAR(RidgeAt(whole, area, x), ChirpAt(share * kSeconds), 1500)
            << "the chirp's ridge at " << share * kSeconds << " s";
    }

    // ---- Forty wheel notches over the time axis's numbers, below the
    // image's middle: about one second around the time there.
    const QPoint middle(area.left() + area.width() / 2, area.bottom() + 12);
    const double at = double(middle.x() - area.left()) / area.width() * kSeconds;
    MoveMouse(middle);
    Sleep(200);
    for (int notch = 0; notch < 40; ++notch) {
        Xdo({QStringLiteral("click"), QStringLiteral("4")});
        Sleep(60);
    }
    Park();
    Sleep(2500);
    const QImage zoomed = Shot(QStringLiteral("one-second"));
    ExpectOnlyPanel("one-second");
    const QRect zoomedArea = ImageArea(zoomed, graph);
    ASSERT_FALSE(zoomedArea.isEmpty()) << "no image after the zoom";
    // The chirp is all but flat over a second, at its frequency then.
    const double left = RidgeAt(zoomed, zoomedArea, zoomedArea.left() + zoomedArea.width() / 10);
    const double right = RidgeAt(zoomed, zoomedArea, zoomedArea.right() - zoomedArea.width() / 10);
    EXPECT_NEAR(left, ChirpAt(at), 1500);
    EXPECT_NEAR(right, left, 300) << "the chirp over one second is not flat";
    // Five bursts a second, each seen whole only by rows a few milliseconds
    // apart: the whole record's rows, half a second apart, would draw at
    // most three blocks over the second.
    EXPECT_GE(BurstsAlong(zoomed, zoomedArea), 4) << "the bursts run together: the zoomed second "
                                                     "was not computed at its own grid";
}

}  // namespace
