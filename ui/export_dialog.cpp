// The export dialog: what to export (a picture of a graph, or the numbers of
// the result), in which format, at which width, and where; with its test mode.
#include <cstring>
#include <deque>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include "ui/runtime.h"
#include "ui/test_seam.h"

namespace kui {

namespace {

// State that outlives a single dialog, reached through E(). In test mode ExportPopup logs each
// call in calls, takes its answer from the front of answers, and counts a call that finds none
// queued in unexpected.
struct ExportState {
    std::deque<ExportChoice> answers;
    std::vector<seam::ExportDialogCall> calls;
    int unexpected = 0;
    int requestedGraph = 0;  // set by a graph's context menu, taken by the next dialog
};

// Built on first use and shared by the dialog entry points, the context menu's request and the
// test functions.
ExportState& E() {
    static ExportState state;
    return state;
}

// The suffix is stored without its dot, as QFileInfo::suffix() returns one. The picture flag
// decides whether the format is offered for a graph (true) or for the numbers (false).
struct FormatInfo {
    int format;
    const char* name;
    const char* suffix;
    bool picture;
};
// The order matters: the format box lists the rows of the matching kind in this order, and the
// first row is what FormatByCode falls back to.
const FormatInfo kFormats[] = {
    {VAL_EXPORT_PNG, "PNG image", "png", true},
    {VAL_EXPORT_SVG, "SVG drawing", "svg", true},
    {VAL_EXPORT_PDF, "PDF document", "pdf", true},
    {VAL_EXPORT_CSV, "CSV table", "csv", false},
    {VAL_EXPORT_NPY, "NPY array with a JSON sidecar", "npy", false},
};

// Compares the whole suffix without regard to case, so "PNG" finds the PNG row. An unknown or
// empty suffix gives null, which callers use to tell a known extension from any other.
const FormatInfo* FormatBySuffix(const QString& suffix) {
    for (const FormatInfo& f : kFormats) {
        if (suffix.compare(QLatin1String(f.suffix), Qt::CaseInsensitive) == 0) return &f;
    }
    return nullptr;
}

// Always yields a row, so callers need no null check; a code that no row carries gives the first
// one, PNG.
const FormatInfo& FormatByCode(int format) {
    for (const FormatInfo& f : kFormats) {
        if (f.format == format) return f;
    }
    return kFormats[0];
}

// The path with the format's extension: a known extension of another format
// is replaced, anything else kept and the extension added.
QString WithSuffix(const QString& path, const FormatInfo& f) {
    const QFileInfo info(path);
    QString base = path;
    // The extra 1 takes the dot away too. For PNG, "run.csv" loses 4 characters and becomes
    // "run.png", while "run.v2" has no known extension and becomes "run.v2.png".
    if (FormatBySuffix(info.suffix()) != nullptr) base.chop(info.suffix().size() + 1);
    return base + QLatin1Char('.') + QLatin1String(f.suffix);
}

// The choice of what to export drives the rest: it refills the formats, and the format in turn
// enables the fields and rewrites the extension of the path. Accept checks the entries and fills
// choice_, so Choice() is meaningful only after exec() has returned Accepted.
class ExportDialog : public QDialog {
public:
    ExportDialog(const ExportGraph* graphs, int numGraphs, bool numbers, int requested,
                 const QString& folder, const QString& name) {
        setWindowTitle(QStringLiteral("Export"));
        setModal(true);
        what_ = new QComboBox(this);
        what_->setObjectName(QStringLiteral("exportWhat"));
        for (int k = 0; k < numGraphs; k++) {
            what_->addItem(QStringLiteral("Picture of the %1").arg(QString::fromUtf8(graphs[k].label)),
                           graphs[k].control);
            // When no graph matches, the combo box stays on the first item added.
            if (graphs[k].control == requested) what_->setCurrentIndex(k);
        }
        // The data 0 marks the numbers: Numbers() and the findData(0) in Accept rely on no graph
        // having 0 as its control.
        if (numbers) what_->addItem(QStringLiteral("Numbers of the result"), 0);
        format_ = new QComboBox(this);
        format_->setObjectName(QStringLiteral("exportFormat"));
        width_ = new QSpinBox(this);
        width_->setObjectName(QStringLiteral("exportWidth"));
        width_->setRange(100, 20000);
        width_->setValue(1600);
        width_->setSuffix(QStringLiteral(" px"));
        values_ = new QComboBox(this);
        values_->setObjectName(QStringLiteral("exportValues"));
        values_->addItem(QStringLiteral("As displayed (scale of the image)"), 0);
        values_->addItem(QStringLiteral("Raw (as computed)"), 1);
        // FillFormats below gives the name the chosen format's extension.
        path_ = new QLineEdit(QDir(folder).absoluteFilePath(name), this);
        path_->setObjectName(QStringLiteral("exportPath"));
        path_->setMinimumWidth(420);
        auto* browse = new QPushButton(QStringLiteral("Browse…"), this);
        auto* pathRow = new QHBoxLayout;
        pathRow->addWidget(path_, 1);
        pathRow->addWidget(browse);

        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("Export"), what_);
        form->addRow(QStringLiteral("Format"), format_);
        form->addRow(QStringLiteral("Width"), width_);
        form->addRow(QStringLiteral("Values"), values_);
        form->addRow(QStringLiteral("File"), pathRow);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Export"));
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);

        // Needs the widgets it touches to exist already, and brings the format list, the enabled
        // fields and the path's extension into agreement before the dialog is shown. The
        // connections below do the same for later changes.
        FillFormats();
        connect(what_, &QComboBox::currentIndexChanged, this, [this] { FillFormats(); });
        connect(format_, &QComboBox::currentIndexChanged, this, [this] { FormatChanged(); });
        connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        path_->setFocus();
        path_->selectAll();
    }

    ExportChoice Choice() const { return choice_; }

private:
    bool Numbers() const { return what_->currentData().toInt() == 0; }

    void FillFormats() {
        // clear() and addItem() move the current index. Unblocked, each move would run
        // FormatChanged, even while the list is empty and there is no format to read; it is called
        // once below instead, on the full list.
        const QSignalBlocker block(format_);
        format_->clear();
        for (const FormatInfo& f : kFormats) {
            // The two flags must differ for a row to be listed: a graph gets PNG, SVG and PDF, the
            // numbers get CSV and NPY.
            if (f.picture != Numbers()) format_->addItem(QString::fromUtf8(f.name), f.format);
        }
        FormatChanged();
    }

    void FormatChanged() {
        const FormatInfo& f = FormatByCode(format_->currentData().toInt());
        // A disabled field keeps its value, and Accept copies width and values into the choice
        // whatever the format is.
        width_->setEnabled(f.format == VAL_EXPORT_PNG);
        values_->setEnabled(!f.picture);
        path_->setText(WithSuffix(path_->text(), f));
    }

    void Browse() {
        const FormatInfo& f = FormatByCode(format_->currentData().toInt());
        QFileDialog dialog(this, QStringLiteral("Export to"), path_->text());
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(QString::fromUtf8(f.name),
                                                              QString::fromUtf8(f.suffix)));
        // Completes a name typed without an extension inside the file dialog, so that its question
        // about replacing concerns the completed name.
        dialog.setDefaultSuffix(QString::fromUtf8(f.suffix));
        dialog.selectFile(path_->text());
        // Cancelling leaves both the path and confirmed_ as they were.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path_->setText(dialog.selectedFiles().first());
            // The file dialog has asked before replacing it: Export does not ask again.
            confirmed_ = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
        }
    }

    // Asks, as Save's file dialog does, before an existing file is replaced:
    // for NPY, the sidecar beside it too. True when nothing is replaced or
    // the user agrees.
    bool MayReplace(const QString& path, const FormatInfo& f) {
        QStringList there;
        // Both paths are absolute, so they can be compared as text. If the user edits the path
        // after browsing, they differ and the question is asked after all.
        if (QFileInfo::exists(path) && path != confirmed_) there << QFileInfo(path).fileName();
        if (f.format == VAL_EXPORT_NPY) {
            // The path ends in .npy here; its sidecar is named as the writer names it.
            const QString sidecar = path.chopped(4) + QStringLiteral(".json");
            // Asked about even when the .npy file itself was confirmed, because the file dialog's
            // question covered only the file selected there.
            if (QFileInfo::exists(sidecar)) there << QFileInfo(sidecar).fileName();
        }
        if (there.isEmpty()) return true;
        const QString text =
            there.size() == 1 ? QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(there[0])
                              : QStringLiteral("%1 and %2 already exist.\nDo you want to replace them?")
                                    .arg(there[0], there[1]);
        // No is the default button, so pressing Enter alone replaces nothing.
        return QMessageBox::warning(this, QStringLiteral("Replace?"), text,
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

    // A file name typed with a known extension chooses its format (and, with
    // it, a picture or the numbers); any other gets the chosen format's.
    void Accept() {
        // Kept as a copy, because changing the boxes below rewrites the text of path_ through
        // FormatChanged.
        QString path = path_->text().trimmed();
        // A path that ends in a slash has an empty file name and is turned down here as well.
        if (path.isEmpty() || QFileInfo(path).fileName().isEmpty()) {
            QMessageBox::warning(this, QStringLiteral("Error!"), QStringLiteral("Name the file to export to."));
            return;
        }
        const FormatInfo* typed = FormatBySuffix(QFileInfo(path).suffix());
        // Equal flags mean a mismatch here: with a graph chosen and "run.csv" typed, picture and
        // Numbers() are both false, so the item has to change to the numbers.
        if (typed != nullptr && typed->picture == Numbers()) {
            // Gives -1 when the dialog was opened without numbers to export.
            const int numbersItem = what_->findData(0);
            if (!typed->picture && numbersItem < 0) {
                QMessageBox::warning(this, QStringLiteral("Error!"),
                                     QStringLiteral("There is no result to export as numbers: press Compute first."));
                return;
            }
            // Must come before the format is set: the change of item runs FillFormats at once, and
            // only then does the format box hold the typed format for findData to find.
            what_->setCurrentIndex(typed->picture ? 0 : numbersItem);
        }
        if (typed != nullptr) format_->setCurrentIndex(format_->findData(typed->format));
        const FormatInfo& f = FormatByCode(format_->currentData().toInt());
        // Done once the format is settled: "run" with PNG chosen becomes "run.png". The path is
        // made absolute so that MayReplace can compare it with confirmed_.
        path = QFileInfo(WithSuffix(path, f)).absoluteFilePath();
        if (!MayReplace(path, f)) return;
        choice_.graph = what_->currentData().toInt();
        choice_.format = f.format;
        choice_.width = width_->value();
        choice_.rawValues = values_->currentData().toInt();
        const QByteArray bytes = QDir::toNativeSeparators(path).toLocal8Bit();
        // The limit is on encoded bytes, not characters, and equality is refused too, since the
        // terminating zero needs the last place in the array.
        if (bytes.size() >= static_cast<int>(sizeof choice_.path)) {
            QMessageBox::warning(this, QStringLiteral("Error!"), QStringLiteral("The file name is too long."));
            return;
        }
        // The added 1 copies the zero that QByteArray keeps after its data.
        std::memcpy(choice_.path, bytes.constData(), bytes.size() + 1);
        accept();
    }

    QComboBox* what_;
    QComboBox* format_;
    QSpinBox* width_;
    QComboBox* values_;
    QLineEdit* path_;
    QString confirmed_;  // a file the file dialog has already asked about
    ExportChoice choice_;
};

}  // namespace

// Opens nothing itself. The next ExportPopup with valid arguments takes the number and preselects
// that graph; a second request before then replaces the first.
void RequestExportOf(int graph) { E().requestedGraph = graph; }

}  // namespace kui

using namespace kui;

// Returns 1 with *choice filled, 0 when the dialog is cancelled, or UIEBadArgument; *choice is
// written only when 1 is returned. In test mode no window opens and the next queued answer is
// handed back as it was queued.
int ExportPopup(int, const ExportGraph* graphs, int numGraphs, int numbersAvailable,
                const char* defaultDirectory, const char* defaultName, ExportChoice* choice) {
    if (choice == nullptr || numGraphs < 0 || (numGraphs > 0 && graphs == nullptr)) {
        return UIEBadArgument;
    }
    const int requested = E().requestedGraph;
    // Cleared before the dialog runs, so a request serves one dialog even if that one is
    // cancelled.
    E().requestedGraph = 0;
    if (TestMode()) {
        seam::ExportDialogCall call;
        for (int k = 0; k < numGraphs; k++) call.graphs.push_back(graphs[k].control);
        call.numbersAvailable = numbersAvailable != 0;
        call.requestedGraph = requested;
        call.folder = defaultDirectory ? defaultDirectory : "";
        call.name = defaultName ? defaultName : "";
        E().calls.push_back(call);
        if (E().answers.empty()) {
            ++E().unexpected;
            return 0;
        }
        *choice = E().answers.front();
        E().answers.pop_front();
        return 1;
    }
    if (App() == nullptr) return UIEBadArgument;
    QString folder = QString::fromLocal8Bit(defaultDirectory ? defaultDirectory : "");
    const QString name = QString::fromLocal8Bit(defaultName && *defaultName ? defaultName : "kestrel");
    // A relative folder is taken from the current directory, an empty one means the current
    // directory itself, and an absolute one is kept.
    ExportDialog dialog(graphs, numGraphs, numbersAvailable != 0, requested,
                        QDir::current().absoluteFilePath(folder), name);
    if (dialog.exec() != QDialog::Accepted) return 0;
    *choice = dialog.Choice();
    return 1;
}

namespace seam {

// Answers are used in the order they were queued, one for each dialog.
void QueueExportDialog(const ExportChoice& choice) { E().answers.push_back(choice); }
std::vector<ExportDialogCall> ExportDialogCalls() { return E().calls; }
int UnexpectedExportDialogs() { return E().unexpected; }
// Drops unused answers and a pending graph request as well as the records, so that nothing carries
// over from one test to the next.
void ResetExportDialogs() {
    E().answers.clear();
    E().calls.clear();
    E().unexpected = 0;
    E().requestedGraph = 0;
}

}  // namespace seam
