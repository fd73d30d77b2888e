// Files dropped on a panel: the panel's window accepts a drag that carries a
// local file and hands the file's path to the program once the drop is over.
#include <map>
#include <string>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "ui/runtime.h"
#include "ui/test_seam.h"

namespace kui {

namespace {

// The first local file a drag carries, or an empty string.
QString FirstLocalFile(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

class DropFilter : public QObject {
public:
    DropFilter(int panel, FileDropCallbackPtr callback, QObject* parent)
        : QObject(parent), panel_(panel), callback_(callback) {
        setObjectName(kName);
    }

    static constexpr const char* kName = "kestrelFileDrop";

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (FirstLocalFile(drag->mimeData()).isEmpty()) return false;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                const QString path = FirstLocalFile(drop->mimeData());
                if (path.isEmpty()) return false;
                drop->acceptProposedAction();
                // The program may show a modal message about the file: let the
                // drag end first.
                const std::string local = path.toLocal8Bit().toStdString();
                const int panel = panel_;
                const FileDropCallbackPtr callback = callback_;
                QTimer::singleShot(0, [panel, callback, local] { callback(panel, local.c_str()); });
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

private:
    int panel_;
    FileDropCallbackPtr callback_;
};

std::map<int, FileDropCallbackPtr>& Callbacks() {
    static std::map<int, FileDropCallbackPtr> callbacks;
    return callbacks;
}

}  // namespace

}  // namespace kui

using namespace kui;

int InstallFileDropCallback(int panel, FileDropCallbackPtr callback) {
    Panel* p = FindPanel(panel);
    if (p == nullptr || !p->top) return UIEBadArgument;
    for (QObject* old : p->top->findChildren<QObject*>(QString::fromLatin1(DropFilter::kName),
                                                      Qt::FindDirectChildrenOnly)) {
        p->top->removeEventFilter(old);
        delete old;
    }
    Callbacks()[panel] = callback;
    p->top->setAcceptDrops(callback != nullptr);
    if (callback != nullptr) p->top->installEventFilter(new DropFilter(panel, callback, p->top));
    return 0;
}

namespace seam {

int DropFile(int panel, const std::string& path) {
    Panel* p = FindPanel(panel);
    const auto it = Callbacks().find(panel);
    if (p == nullptr || it == Callbacks().end() || it->second == nullptr) return -1;
    it->second(panel, path.c_str());
    return 0;
}

}  // namespace seam
