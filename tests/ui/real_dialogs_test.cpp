// The file dialog and the message box as a user meets them (no test seam in
// this process): modal, answered here by a timer acting as the user.
#include "tests/ui/ui_test_support.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

// Runs action on the modal dialog of type T once it is shown.
template <class T>
void WhenShown(std::function<void(T*)> action) {
    // The timer must be set before the popup opens: the popup blocks its caller, and the dialog's
    // own event loop is what fires this. The action is captured by copy because WhenShown has
    // returned by then.
    QTimer::singleShot(50, [action] {
        // Up to 100 looks, 20 ms apart, give the dialog about two seconds after the first 50 ms.
        for (int i = 0; i < 100; ++i) {
            if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
                action(d);
                return;
            }
            // qWait keeps handling events, so a dialog still on its way can appear between looks.
            QTest::qWait(20);
        }
        ADD_FAILURE() << "no modal dialog appeared";
    });
}

// Types a name into the dialog's file name field, as a user would.
void TypeName(QFileDialog* d, const QString& name) {
    auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
}

class RealDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "kestrel-dlg-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and dir
        // is taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directory(dir / "Data");
        std::ofstream(dir / "Data" / "chirp.txt") << "1\n2\n";
        // Popup passes the relative folder "./Data", which resolves against this one.
        fs::current_path(dir);
    }
    void TearDown() override {
        // Step out of the temporary folder before it is deleted.
        fs::current_path(previous);
        fs::remove_all(dir);
    }
    int Popup(char (&path)[260], const char* title = "Name of File to Read") {
        return FileSelectPopup("./Data", "*.txt", "*.txt", title, VAL_OK_BUTTON, 0, 1, 1, 0, path);
    }
    fs::path dir, previous;
};

TEST_F(RealDialogTest, ExistingFile) {
    QString shownTitle, shownFolder;
    WhenShown<QFileDialog>([&](QFileDialog* d) {
        shownTitle = d->windowTitle();
        shownFolder = d->directory().absolutePath();
        TypeName(d, "chirp.txt");
        // QFileDialog makes accept() protected; the call through QDialog still reaches its
        // override.
        static_cast<QDialog*>(d)->accept();
    });
    char path[260] = "";
    // Popup returns only after the dialog closes, so the locals captured by reference outlive the
    // action and are filled in for the checks below.
    EXPECT_EQ(Popup(path), VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(fs::path(path), dir / "Data" / "chirp.txt");
    EXPECT_EQ(shownTitle.toStdString(), "Name of File to Read");
    EXPECT_EQ(fs::path(shownFolder.toStdString()), dir / "Data");
}

TEST_F(RealDialogTest, NewFileNameGetsTheExtension) {
    WhenShown<QFileDialog>([](QFileDialog* d) {
        // Data holds only chirp.txt, so "fresh" counts as new and comes back as fresh.txt.
        TypeName(d, "fresh");
        static_cast<QDialog*>(d)->accept();
    });
    char path[260] = "";
    EXPECT_EQ(Popup(path, "Name of File to Save"), VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(fs::path(path), dir / "Data" / "fresh.txt");
}

TEST_F(RealDialogTest, CancelLeavesThePath) {
    WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    // A non-empty start tells an untouched buffer from a cleared one.
    char path[260] = "before";
    EXPECT_EQ(Popup(path), VAL_NO_FILE_SELECTED);
    EXPECT_STREQ(path, "before");
}

TEST_F(RealDialogTest, MessageBoxIsModalWithTitleAndText) {
    QString title, text;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    EXPECT_EQ(MessagePopup("Error!", "Cannot find color table file!"), 0);
    EXPECT_EQ(title.toStdString(), "Error!");
    EXPECT_EQ(text.toStdString(), "Cannot find color table file!");
}

}  // namespace
