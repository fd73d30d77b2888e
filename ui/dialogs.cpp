// File dialog and message box, and their non-blocking test mode.
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QToolButton>

#include "ui/runtime.h"
#include "ui/settings.h"
#include "ui/test_seam.h"

namespace kui {

namespace {

// Runs the file dialog, the message box and the yes/no question, and holds the state that replaces
// them in test mode. In each popup testMode decides: when it is on, the call is recorded here, a
// queued answer is used where one is needed, and no window opens; otherwise a modal Qt dialog
// blocks until it is closed. Enable switches test mode on and empties the queues, so it has to
// come before answers are queued. A path handed back by the file dialog also updates the
// remembered folder.
struct DialogState {
    bool testMode = false;
    // Result and path pairs, taken from the front, one for each file dialog.
    std::deque<std::pair<int, std::string>> answers;
    std::vector<seam::FileDialogCall> calls;
    // Counts the file dialogs that found no answer queued; a test can check that it stayed 0.
    int unexpected = 0;
    std::vector<seam::Message> messages;
    std::function<void(const seam::Message&)> observer;
    std::deque<int> confirmations;
};

DialogState& D() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static DialogState state;
    return state;
}

// A std::string must not be built from a null pointer.
std::string Str(const char* s) { return s ? s : ""; }

// A path that does not fit is refused whole: a cut path names another file.
bool CopyPath(const std::string& path, char* pathName, std::size_t pathSize) {
    // The >= keeps a byte for the terminator: a buffer of 260 takes a path of at most 259 bytes. A
    // refused path leaves the buffer unwritten.
    if (pathName == nullptr || path.size() >= pathSize) return false;
    std::memcpy(pathName, path.data(), path.size());
    pathName[path.size()] = '\0';
    return true;
}

QString HostPath(const char* path) {
    QString s = QString::fromLocal8Bit(path ? path : "");
    return s;
}

const char* ButtonText(int buttonLabel) {
    switch (buttonLabel) {
        case VAL_SAVE_BUTTON: return "Save";
        case VAL_SELECT_BUTTON: return "Select";
        case VAL_LOAD_BUTTON: return "Load";
        default: return "OK";
    }
}

}  // namespace

bool TestMode() { return D().testMode; }

}  // namespace kui

using namespace kui;

// Returns a VAL_ code for the choice or a UIE error code. pathName is written only when a file was
// chosen and its whole path fits. Test mode is handled ahead of the App() check, so queued answers
// need no application object.
int FileSelectPopup(const char* defaultDirectory, const char* defaultFileSpec,
                    const char* fileTypeList, const char* title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char* pathName, std::size_t pathSize) {
    if (pathName == nullptr || pathSize == 0) return UIEBadArgument;
    if (D().testMode) {
        D().calls.push_back(seam::FileDialogCall{Str(defaultDirectory), Str(defaultFileSpec),
                                                 Str(fileTypeList), Str(title), buttonLabel,
                                                 restrictDirectory, restrictExtension, allowCancel,
                                                 allowMakeDirectory});
        if (D().answers.empty()) {
            ++D().unexpected;
            return VAL_NO_FILE_SELECTED;
        }
        // The pair is copied, since pop_front destroys the queued one.
        const auto [result, path] = D().answers.front();
        D().answers.pop_front();
        // Only a positive result carries a path; any other is returned with pathName untouched.
        // The result is passed on as queued, without a look at the disk.
        if (result > 0 && !CopyPath(path, pathName, pathSize)) return UIEPathTooLong;
        if (result > 0) RememberFolderOf(path);
        return result;
    }
    if (App() == nullptr) return UIEBadArgument;

    // A relative folder counts from the current directory, and a null one means that directory
    // itself.
    const QString folder = QDir::current().absoluteFilePath(HostPath(defaultDirectory));
    const QString spec = HostPath(defaultFileSpec);
    QStringList filters;
    for (const QString& pattern : QString::fromLocal8Bit(fileTypeList ? fileTypeList : "")
                                      .split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        filters << pattern.trimmed();
    }
    if (filters.isEmpty() && !spec.isEmpty()) filters << spec;
    // The catch-all filter is offered unless the extension is restricted, and also when there
    // would otherwise be no filter: "*.txt;*.dat" with a restriction gives just those two.
    if (!restrictExtension || filters.isEmpty()) filters << QStringLiteral("All files (*)");

    QFileDialog dialog(nullptr, QString::fromLocal8Bit(title ? title : ""), folder);
    // The search for newFolderButton below needs Qt's own widget dialog; a native one has no such
    // child.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A dialog for saving asks before it lets a chosen file be replaced.
    const bool saving = buttonLabel == VAL_SAVE_BUTTON;
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !saving);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile also admits a name that does not exist yet; the final return tells the two cases
    // apart.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setLabelText(QFileDialog::Accept, QString::fromLatin1(ButtonText(buttonLabel)));
    dialog.setModal(true);
    dialog.resize(820, 520);
    // A default suffix must be literal text, so only a simple pattern gives one: with "*.dat" a
    // typed "run1" becomes "run1.dat".
    if (restrictExtension && spec.startsWith(QLatin1String("*.")) && !spec.contains(QLatin1Char('?')) &&
        spec.count(QLatin1Char('*')) == 1) {
        dialog.setDefaultSuffix(spec.mid(2));
    }
    // A spec without wildcards is a proposed file name, so it is filled in.
    if (!spec.isEmpty() && !spec.contains(QLatin1Char('*')) && !spec.contains(QLatin1Char('?'))) {
        dialog.selectFile(spec);
    }
    if (!allowMakeDirectory) {
        if (auto* b = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"))) b->hide();
    }
    if (restrictDirectory) {
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, folder](const QString& dir) {
                             // Entering another folder sends the dialog straight back to the
                             // starting one.
                             if (QDir(dir) != QDir(folder)) dialog.setDirectory(folder);
                         });
    }
    QString chosen;
    // When cancelling is not allowed, the dialog opens again until a file is chosen.
    for (;;) {
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().first();
            break;
        }
        if (allowCancel) return VAL_NO_FILE_SELECTED;
    }
    const QFileInfo info(chosen);
    const std::string path = QDir::toNativeSeparators(info.absoluteFilePath()).toLocal8Bit().toStdString();
    if (!CopyPath(path, pathName, pathSize)) return UIEPathTooLong;
    RememberFolderOf(path);
    return info.exists() && info.isFile() ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

namespace {
// Kept outside DialogState, so Enable does not reset it; in test mode it has no effect.
bool messagesToStandardError = false;

// A word longer than this many characters (a path, a file name) may break
// anywhere, so that the box stays of a readable width and shows all of it.
const int kLongWord = 30;
const QChar kBreak(0x200B);  // zero-width space: a break that shows nothing

// Puts a zero-width space between the characters of each long word and copies the rest unchanged.
// A word of 30 characters stays whole; one of 31 plain letters gets 30 breaks.
QString BreakableAnywhere(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    int wordStart = 0;
    // The loop runs one step past the last character so that a word ending the text is written
    // too; the tests of i against the size guard that step.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text[i].isSpace()) continue;
        const QString word = text.mid(wordStart, i - wordStart);
        if (word.size() > kLongWord) {
            for (int k = 0; k < word.size(); ++k) {
                out += word[k];
                // Never between the two halves of a surrogate pair.
                if (k + 1 < word.size() && !word[k].isHighSurrogate()) out += kBreak;
            }
        } else {
            out += word;
        }
        if (i < text.size()) out += text[i];
        wordStart = i + 1;
    }
    return out;
}

// Copying the box (Ctrl+C) gives the message as it was written, without the
// breaks put into its long words.
class MessageBox : public QMessageBox {
public:
    // The base class gets the text with breaks for display, while text_ keeps the original for
    // copying.
    MessageBox(const QString& title, const QString& text)
        : QMessageBox(QMessageBox::NoIcon, title, BreakableAnywhere(text), QMessageBox::Ok),
          text_(text) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event == QKeySequence::Copy) {
            QGuiApplication::clipboard()->setText(windowTitle() + QStringLiteral("\n\n") + text_);
            // Returning here keeps the base class from acting on the same key and replacing the
            // clipboard text.
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    QString text_;
};
}  // namespace

// Builds the box without showing it; the caller owns it and runs exec. The icon follows the title,
// case included: "Error in file" gives a warning, "File error" an information box.
std::unique_ptr<QMessageBox> kui::MakeMessageBox(const char* title, const char* message) {
    const QString heading = QString::fromLocal8Bit(title ? title : "");
    auto box = std::make_unique<MessageBox>(heading, QString::fromLocal8Bit(message ? message : ""));
    box->setIcon(heading.startsWith(QLatin1String("Error")) ? QMessageBox::Warning
                                                            : QMessageBox::Information);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

void MessagesToStandardError(int on) { messagesToStandardError = on != 0; }

int MessagePopup(const char* title, const char* message) {
    // Test mode takes precedence over standard error, so a test still records its messages when
    // both are on.
    if (messagesToStandardError && !D().testMode) {
        std::fprintf(stderr, "%s %s\n", title ? title : "", message ? message : "");
        return 0;
    }
    if (D().testMode) {
        const seam::Message m{Str(title), Str(message)};
        D().messages.push_back(m);
        // The observer runs before the popup returns and after the message is recorded. It gets
        // the local copy, which stays valid even if it clears the list.
        if (D().observer) D().observer(m);
        return 0;
    }
    if (App() == nullptr) return UIEBadArgument;
    MakeMessageBox(title, message)->exec();
    return 0;
}

// Returns 1 for Yes and 0 for anything else, including a missing application or, in test mode, an
// empty queue of confirmations.
int ConfirmPopup(const char* title, const char* message) {
    if (D().testMode) {
        const seam::Message m{Str(title), Str(message)};
        D().messages.push_back(m);
        if (D().observer) D().observer(m);
        if (D().confirmations.empty()) return 0;
        const int answer = D().confirmations.front();
        D().confirmations.pop_front();
        return answer;
    }
    if (App() == nullptr) return 0;
    std::unique_ptr<QMessageBox> box = MakeMessageBox(title, message);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Return must not start a long write the user did not choose.
    box->setDefaultButton(QMessageBox::No);
    return box->exec() == QMessageBox::Yes ? 1 : 0;
}

namespace seam {

void ResetExportDialogs();

// Besides switching test mode on, it clears what an earlier test left behind, the observer
// included. Answers queued before this call are lost.
void Enable() {
    DialogState& d = D();
    d.testMode = true;
    d.answers.clear();
    d.calls.clear();
    d.unexpected = 0;
    d.messages.clear();
    d.observer = nullptr;
    d.confirmations.clear();
    ResetExportDialogs();
    kui::ForgetSettings();
}

// Answers are used in the order they are queued. The path matters only with a positive result.
void QueueFileDialog(int result, const std::string& path) { D().answers.emplace_back(result, path); }
// Returns a copy, so a list already fetched does not grow with later dialogs.
std::vector<FileDialogCall> FileDialogCalls() { return D().calls; }
int UnexpectedDialogs() { return D().unexpected; }
std::vector<Message> Messages() { return D().messages; }
void ClearMessages() { D().messages.clear(); }
void QueueConfirmation(int answer) { D().confirmations.push_back(answer); }
// Replaces the earlier observer; an empty function removes it, as the popups test it before
// calling.
void OnMessage(std::function<void(const Message&)> observer) { D().observer = std::move(observer); }

}  // namespace seam
