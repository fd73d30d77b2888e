// Files dropped on the panel's window: a drag carrying a local file is
// accepted, and the program is handed its path once the drop is over; other
// drags, and a panel without a drop callback, take nothing.
#include "tests/ui/ui_test_support.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

std::vector<std::pair<int, std::string>>& Dropped() {
    static std::vector<std::pair<int, std::string>> dropped;
    return dropped;
}

void RecordDrop(int panel, const char* path) { Dropped().emplace_back(panel, path); }

QWidget* PanelWidget() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "PANEL" && top->isVisible()) return top;
    }
    return nullptr;
}

class FileDropTest : public UiPanelTest {
protected:
    void SetUp() override {
        UiPanelTest::SetUp();
        Dropped().clear();
        ASSERT_EQ(DisplayPanel(panel), 0);
        ASSERT_NE(PanelWidget(), nullptr);
    }
    // Drags mime onto the panel and drops it as the window system would; true
    // when the window accepted the drag.
    static bool DragAndDrop(QMimeData* mime) {
        QWidget* w = PanelWidget();
        const QPoint at = w->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &drop);
        }
        QApplication::processEvents();
        return accepted;
    }
};

TEST_F(FileDropTest, ADroppedFileReachesTheProgramAfterTheDrop) {
    ASSERT_EQ(InstallFileDropCallback(panel, RecordDrop), 0);
    EXPECT_TRUE(PanelWidget()->acceptDrops());
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://example.org/x.wav")),
                  QUrl::fromLocalFile(QStringLiteral("/some/where/signal file.wav")),
                  QUrl::fromLocalFile(QStringLiteral("/else.txt"))});
    EXPECT_TRUE(DragAndDrop(&mime));
    ASSERT_EQ(Dropped().size(), 1u);
    EXPECT_EQ(Dropped()[0].first, panel);
    EXPECT_EQ(Dropped()[0].second, "/some/where/signal file.wav");
}

TEST_F(FileDropTest, DragsWithoutALocalFileOrWithoutACallbackAreRefused) {
    QMimeData text;
    text.setText(QStringLiteral("1 2 3"));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/x.txt"))});

    EXPECT_FALSE(DragAndDrop(&file));  // nothing installed yet
    ASSERT_EQ(InstallFileDropCallback(panel, RecordDrop), 0);
    EXPECT_FALSE(DragAndDrop(&text));
    ASSERT_EQ(InstallFileDropCallback(panel, nullptr), 0);
    EXPECT_FALSE(PanelWidget()->acceptDrops());
    EXPECT_FALSE(DragAndDrop(&file));
    EXPECT_TRUE(Dropped().empty());
    EXPECT_EQ(InstallFileDropCallback(panel + 1000, RecordDrop), UIEBadArgument);
}

}  // namespace
