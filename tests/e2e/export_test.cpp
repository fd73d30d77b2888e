// Export in the real window: Ctrl+E opens the export dialog; a file name
// typed there and Return write a PNG of the image at the dialog's width, and
// then the numbers as CSV. Checked on screenshots and on the files.
//
// Screenshots go to <build>/artifacts/e2e-export/.
#include <QFile>
#include <QImage>
#include <QTextStream>

#include "tests/e2e/kestrel_window.h"

namespace {

using namespace e2e;

class ExportRun : public KestrelWindowTest {
protected:
    QString ArtifactFolder() const override { return QStringLiteral("e2e-export"); }

    // Ctrl+E and the file name typed over the one proposed; the dialog's
    // window in *dialog.
    void TypeInExportDialog(const QString& path, QString* dialog) {
        // Without a window manager nothing gives the keyboard back to the
        // window when a dialog closes; a desktop's would.
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_});
        Key(QStringLiteral("ctrl+e"));
        *dialog = WaitForWindow(QStringLiteral("Export"), 15000);
        ASSERT_FALSE(dialog->isEmpty()) << "Ctrl+E opens no dialog titled \"Export\"";
        Sleep(500);
        Key(QStringLiteral("ctrl+a"));
        Type(path);
        Sleep(200);
    }

    // Ctrl+E, the file name typed over the one proposed, Return.
    void ExportTo(const QString& path, const QString& step) {
        QString dialog;
        ASSERT_NO_FATAL_FAILURE(TypeInExportDialog(path, &dialog));
        ShotOf(dialog, step);
        Key(QStringLiteral("Return"));
        ASSERT_TRUE(WindowGone(dialog, 15000)) << "the export dialog stays open after Return";
        Park();
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(path); }, 30000, 200))
            << path.toStdString() << " is not written";
        ExpectOnlyPanel(step.toLatin1().constData());
    }
};

TEST_F(ExportRun, PictureAndNumbersThroughTheDialog) {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Park();
    ASSERT_NO_FATAL_FAILURE(ReadSampleChirp());
    ASSERT_NO_FATAL_FAILURE(ComputeAndCheck("stft"));
    const QImage window = Grab();

    // ---- The picture: the image with axes, title and colour bar, 1600 pixels
    // wide (the dialog's width), 3/5 as high.
    const QString png = work_.path() + QStringLiteral("/exports/chirp-stft.png");
    QDir().mkpath(work_.path() + QStringLiteral("/exports"));
    ASSERT_NO_FATAL_FAILURE(ExportTo(png, QStringLiteral("export-dialog-png")));
    QImage picture;
    ASSERT_TRUE(WaitUntil([&] { return picture.load(png); }, 5000)) << "the PNG does not open";
    EXPECT_EQ(picture.width(), 1600);
    EXPECT_EQ(picture.height(), 960);
    picture.save(artifacts_ + QStringLiteral("/exported.png"));
    const QRect imageArea(picture.width() / 10, picture.height() / 8, picture.width() * 7 / 10,
                          picture.height() * 3 / 4);
    const double coloured =
        double(Count(picture, imageArea, Coloured)) / (imageArea.width() * imageArea.height());
    EXPECT_GT(coloured, 0.8) << "the exported picture holds no image";
    const QRect titleBand(0, 0, picture.width(), picture.height() / 10);
    EXPECT_GT(Count(picture, titleBand, Dark), 200) << "the exported picture has no title";
    const QRect barBand(picture.width() * 90 / 100, picture.height() / 4, picture.width() / 40,
                        picture.height() / 2);
    EXPECT_GT(Count(picture, barBand, Coloured), barBand.width() * barBand.height() / 2)
        << "the exported picture has no colour bar at its right";
    EXPECT_LT(Changed(window, Grab(), Rect(QStringLiteral("tfGraph"))), 500)
        << "exporting changed the image in the window";

    // ---- The numbers: a CSV of 513 rows of 128 values, axes first.
    const QString csv = work_.path() + QStringLiteral("/exports/chirp-stft.csv");
    ASSERT_NO_FATAL_FAILURE(ExportTo(csv, QStringLiteral("export-dialog-csv")));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextStream in(&file);
    const QStringList header = in.readLine().split(QLatin1Char(','));
    ASSERT_EQ(header.size(), 129);
    EXPECT_EQ(header[1], QStringLiteral("0"));
    EXPECT_EQ(header[2], QStringLiteral("3.90625"));  // 1000 Hz / 256
    int rows = 0;
    QString last;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        EXPECT_EQ(line.count(QLatin1Char(',')), 128) << "row " << rows;
        last = line;
        rows++;
    }
    EXPECT_EQ(rows, 513);
    EXPECT_TRUE(last.startsWith(QStringLiteral("1.024,"))) << last.toStdString();

    // ---- The same file again: Export asks before replacing it. No (the
    // default) keeps the file and the dialog open; Yes replaces it.
    QFile::resize(csv, 10);
    const QByteArray kept = [&] {
        QFile f(csv);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const bool replace : {false, true}) {
        QString dialog;
        ASSERT_NO_FATAL_FAILURE(TypeInExportDialog(csv, &dialog));
        Key(QStringLiteral("Return"));
        const QString question = WaitForWindow(QStringLiteral("Replace?"), 15000);
        ASSERT_FALSE(question.isEmpty()) << "Export replaces an existing file without asking";
        ShotOf(question, replace ? QStringLiteral("export-replace-yes")
                                 : QStringLiteral("export-replace-no"));
        Key(replace ? QStringLiteral("alt+y") : QStringLiteral("Return"));
        ASSERT_TRUE(WindowGone(question, 15000)) << "the question stays open";
        if (!replace) {
            Sleep(300);
            EXPECT_FALSE(WindowGone(dialog, 500)) << "No closed the export dialog";
            Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog});
            Key(QStringLiteral("Escape"));
        }
        ASSERT_TRUE(WindowGone(dialog, 15000)) << "the export dialog stays open";
        Park();
        if (!replace) {
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), kept) << "No replaced the file";
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo(csv).size() > 10; }, 30000, 200))
        << "Yes did not replace the file";
}

}  // namespace
