// The dialog and message seam: queued file dialog answers, unexpected
// dialogs, messages recorded in order with the observer called while shown.
#include "tests/ui/ui_test_support.h"

#include <cstring>

namespace {

// Plays the user in front of the UI library's blocking popups, so that code which opens a file
// dialog or shows a message can run unattended. A test queues answers through the seam, calls the
// popup as the program would, then checks its return value, the path buffer and what the seam
// recorded. Queue, recorded calls, messages and the unexpected count are state shared by the whole
// process, so the fixture calls Enable before each test to start from nothing.
class DialogSeamTest : public ::testing::Test {
protected:
    void SetUp() override { seam::Enable(); }
};

// The array reference makes the compiler insist on a 260 character buffer. CallsAreRecorded checks
// these arguments one by one, so a change here must be made there too.
int ReadDialog(char (&path)[260]) {
    return FileSelectPopup(".\\Data", "*.txt", "*.txt", "Name of File to Read", VAL_OK_BUTTON, 0, 1,
                           1, 0, path);
}

TEST_F(DialogSeamTest, QueuedAnswersInOrder) {
    seam::QueueFileDialog(VAL_EXISTING_FILE_SELECTED, "/data/a.txt");
    seam::QueueFileDialog(VAL_NEW_FILE_SELECTED, "/data/new.txt");
    seam::QueueFileDialog(VAL_NO_FILE_SELECTED);
    char path[260] = "unchanged";
    EXPECT_EQ(ReadDialog(path), 1);
    EXPECT_STREQ(path, "/data/a.txt");
    EXPECT_EQ(ReadDialog(path), 2);
    EXPECT_STREQ(path, "/data/new.txt");
    EXPECT_EQ(ReadDialog(path), 0);
    EXPECT_STREQ(path, "/data/new.txt");  // a cancelled dialog leaves the path
    EXPECT_EQ(seam::UnexpectedDialogs(), 0);
}

TEST_F(DialogSeamTest, CallsAreRecorded) {
    seam::QueueFileDialog(1, "x");
    char path[260];
    ReadDialog(path);
    const auto calls = seam::FileDialogCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].defaultDirectory, ".\\Data");
    EXPECT_EQ(calls[0].defaultFileSpec, "*.txt");
    EXPECT_EQ(calls[0].fileTypeList, "*.txt");
    EXPECT_EQ(calls[0].title, "Name of File to Read");
    EXPECT_EQ(calls[0].buttonLabel, VAL_OK_BUTTON);
    EXPECT_EQ(calls[0].restrictDirectory, 0);
    EXPECT_EQ(calls[0].restrictExtension, 1);
    EXPECT_EQ(calls[0].allowCancel, 1);
    EXPECT_EQ(calls[0].allowMakeDirectory, 0);
}

// A dialog nobody queued answers like a cancelled one, 0 with the path kept, so the caller does
// not hang; it is still recorded, and it is counted as unexpected as well.
TEST_F(DialogSeamTest, UnqueuedDialogIsCancelledAndCounted) {
    char path[260] = "kept";
    EXPECT_EQ(ReadDialog(path), 0);
    EXPECT_EQ(ReadDialog(path), 0);
    EXPECT_STREQ(path, "kept");
    EXPECT_EQ(seam::UnexpectedDialogs(), 2);
    EXPECT_EQ(seam::FileDialogCalls().size(), 2u);
}

// A cut path names another file: a path that does not fit is refused whole
// and the buffer keeps what it held; one that just fits is taken whole.
TEST_F(DialogSeamTest, APathThatDoesNotFitIsRefusedNeverCut) {
    // With its terminator the first path needs 17 bytes and the buffer has 16; the second needs
    // exactly 16. The refused answer is used up all the same, since the next call gets the second
    // one.
    seam::QueueFileDialog(1, std::string(16, 'p'));
    seam::QueueFileDialog(1, std::string(15, 'q'));
    char small[16] = "kept";
    EXPECT_EQ(FileSelectPopup("", "", "", "", 1, 0, 0, 1, 0, small), UIEPathTooLong);
    EXPECT_STREQ(small, "kept");
    EXPECT_EQ(FileSelectPopup("", "", "", "", 1, 0, 0, 1, 0, small), 1);
    EXPECT_EQ(std::string(small), std::string(15, 'q'));
}

TEST_F(DialogSeamTest, EnableForgetsEverything) {
    seam::QueueFileDialog(1, "x");
    MessagePopup("Info!", "hello");
    char path[260] = "";
    FileSelectPopup("", "", "", "", 1, 0, 0, 1, 0, path);
    // The queue is empty by now, so this call raises the unexpected count to 1 and gives Enable
    // something to reset.
    FileSelectPopup("", "", "", "", 1, 0, 0, 1, 0, path);
    seam::QueueFileDialog(1, "y");
    seam::Enable();
    EXPECT_TRUE(seam::Messages().empty());
    EXPECT_TRUE(seam::FileDialogCalls().empty());
    EXPECT_EQ(seam::UnexpectedDialogs(), 0);
    EXPECT_EQ(FileSelectPopup("", "", "", "", 1, 0, 0, 1, 0, path), 0);  // "y" forgotten
}

TEST_F(DialogSeamTest, MessagesInOrderWithObserver) {
    std::vector<std::string> seen;
    seam::OnMessage([&](const seam::Message& m) { seen.push_back(m.title + "|" + m.text); });
    EXPECT_EQ(MessagePopup("Error!", "While call to function 'SptDetrend'!"), 0);
    EXPECT_EQ(MessagePopup("Info!", "No board"), 0);
    const auto messages = seam::Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].title, "Error!");
    EXPECT_EQ(messages[0].text, "While call to function 'SptDetrend'!");
    EXPECT_EQ(messages[1].title, "Info!");
    EXPECT_EQ(seen, (std::vector<std::string>{"Error!|While call to function 'SptDetrend'!",
                                              "Info!|No board"}));
    seam::ClearMessages();
    EXPECT_TRUE(seam::Messages().empty());
}

TEST_F(DialogSeamTest, ObserverSeesThePanelWhileTheMessageIsShown) {
    const int panel = LoadPanel(0, PanelFile().c_str(), PANEL);
    ASSERT_GT(panel, 0);
    int ledDuringMessage = -1;
    // The observer runs inside MessagePopup, between the two SetCtrlVal calls, so it reads 1. The
    // starting value of -1 would show that it was never called.
    seam::OnMessage([&](const seam::Message&) { ledDuringMessage = seam::IntValue(panel, PANEL_BUSY_LED); });
    SetCtrlVal(panel, PANEL_BUSY_LED, 1);
    MessagePopup("Error!", "x");
    SetCtrlVal(panel, PANEL_BUSY_LED, 0);
    EXPECT_EQ(ledDuringMessage, 1);
    DiscardPanel(panel);
}

}  // namespace
