// The user's choices kept from one run to the next, in the file that
// QSettings("Kestrel", "kestrel") names: $XDG_CONFIG_HOME/Kestrel/kestrel.conf
// (~/.config when XDG_CONFIG_HOME is unset). The file is the user's to edit or
// break, so every value read is checked against what the panel can take now
// (a colour table may have left KolorPal, a folder may be gone, the screens
// may be other ones) and left at the panel's own when it does not fit.
#include "ui/settings.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <QDoubleSpinBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include "ui/panel.h"
#include "ui/runtime.h"
#include "ui/userint.h"

namespace {

// Only a run that restored the settings keeps them: kestrel-tf and the tests
// load the same panel and must neither read nor change the user's choices.
bool keeping = false;

const char* const kScaleKey = "display/decibels";
const char* const kRangeKey = "display/range";
const char* const kColoursKey = "display/colours";
const char* const kFolderKey = "files/folder";
const char* const kGeometryKey = "window/geometry";
const char* const kMaximizedKey = "window/maximized";

// The file is found afresh each time from the environment as it is then,
// where QSettings would keep the paths of its first use for the whole run.
std::unique_ptr<QSettings> Store() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/Kestrel/kestrel.conf"),
                                       QSettings::IniFormat);
}

void RestoreScale(int panel, const QSettings& s) {
    bool ok = false;
    const int on = s.value(kScaleKey).toInt(&ok);
    if (ok && (on == 0 || on == 1)) SetCtrlVal(panel, PANEL_DB_SWITCH, on);
}

void RestoreRange(int panel, const QSettings& s) {
    kui::Control* c = kui::FindControl(panel, PANEL_DB_RANGE);
    auto* box = c ? qobject_cast<QDoubleSpinBox*>(c->widget) : nullptr;
    bool ok = false;
    const double range = s.value(kRangeKey).toDouble(&ok);
    if (box == nullptr || !ok || !std::isfinite(range)) return;
    if (range < box->minimum() || range > box->maximum()) return;
    SetCtrlVal(panel, PANEL_DB_RANGE, range);
}

// The ring lists the tables KolorPal holds now; a name it lacks is refused.
void RestoreColours(int panel, const QSettings& s) {
    const QVariant name = s.value(kColoursKey);
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty()) return;
    SetCtrlVal(panel, PANEL_COLORS, name.toString().toLocal8Bit().constData());
}

// A place and size that lie whole within one screen's free area, and that the
// panel can shrink to; anything else (a screen since taken away, a hand-made
// value) leaves the window where the run-time puts it.
bool FitsAScreen(const QRect& r, const QWidget& top) {
    if (!r.isValid() || r.width() < top.minimumWidth() || r.height() < top.minimumHeight()) {
        return false;
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(r)) return true;
    }
    return false;
}

void RestoreGeometry(QWidget& top, const QSettings& s) {
    const QVariant v = s.value(kGeometryKey);
    if (v.typeId() == QMetaType::QRect && FitsAScreen(v.toRect(), top)) top.setGeometry(v.toRect());
    // A maximized window fits whatever screen it is on.
    const QVariant maximized = s.value(kMaximizedKey);
    // Read from the file it is the text "true"; kept earlier in this run, a bool.
    const int type = maximized.typeId();
    if ((type == QMetaType::QString || type == QMetaType::Bool) &&
        maximized.toString() == QLatin1String("true")) {
        top.setWindowState(top.windowState() | Qt::WindowMaximized);
    }
}

}  // namespace

void kui::RememberFolderOf(const std::string& path) {
    if (!keeping) return;
    Store()->setValue(kFolderKey, QFileInfo(QString::fromLocal8Bit(path.c_str())).absolutePath());
}

void kui::ForgetSettings() { keeping = false; }

int RestorePanelSettings(int panel) {
    kui::Panel* p = kui::FindPanel(panel);
    if (p == nullptr || p->top == nullptr) return UIEBadArgument;
    keeping = true;
    const auto s = Store();
    RestoreScale(panel, *s);
    RestoreRange(panel, *s);
    RestoreColours(panel, *s);
    RestoreGeometry(*p->top, *s);
    return 0;
}

int SavePanelSettings(int panel) {
    kui::Panel* p = kui::FindPanel(panel);
    if (p == nullptr || p->top == nullptr) return UIEBadArgument;
    if (!keeping) return 0;
    const auto s = Store();
    int on = 0;
    if (GetCtrlVal(panel, PANEL_DB_SWITCH, &on) == 0) s->setValue(kScaleKey, on);
    double range = 0;
    if (GetCtrlVal(panel, PANEL_DB_RANGE, &range) == 0) s->setValue(kRangeKey, range);
    char colours[256] = "";
    if (GetCtrlVal(panel, PANEL_COLORS, colours) == 0 && colours[0] != '\0') {
        s->setValue(kColoursKey, QString::fromLocal8Bit(colours));
    }
    // A window not yet shown has no place on the screen to keep. A maximized
    // one keeps the size it returns to.
    if (p->top->isVisible()) {
        const bool maximized = p->top->isMaximized();
        s->setValue(kGeometryKey, maximized ? p->top->normalGeometry() : p->top->geometry());
        s->setValue(kMaximizedKey, maximized);
    }
    s->sync();
    return s->status() == QSettings::NoError ? 0 : UIEIOFileWrite;
}

int GetRememberedFolder(char* folder, std::size_t folderSize) {
    if (!keeping || folder == nullptr) return UIEBadArgument;
    const QVariant v = Store()->value(kFolderKey);
    if (v.typeId() != QMetaType::QString) return UIEBadArgument;
    const QFileInfo info(v.toString());
    if (!info.isAbsolute() || !info.isDir()) return UIEBadArgument;
    const QByteArray path = v.toString().toLocal8Bit();
    if (static_cast<std::size_t>(path.size()) >= folderSize) return UIEBadArgument;
    std::memcpy(folder, path.constData(), path.size());
    folder[path.size()] = '\0';
    return 0;
}
