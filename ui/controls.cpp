// Control values and attributes: numeric controls, indicators, rings,
// switches, LEDs, string and text indicators.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "ui/control_access.h"
#include "ui/runtime.h"
#include "ui/widgets.h"

namespace kui {

namespace {

// Reads and writes the values and attributes of panel widgets, addressed by panel and control
// numbers. A public call finds its control with FindControl, then casts the widget to learn its
// kind; ReadNumber, WriteNumber and ReadText hold the casts that the value calls share. A line
// edit keeps its number in the property "kValue" and its unit in "unit" beside the text on show,
// so code that changes one must keep the others in step. Value writes block the widget's signals
// while they last. Failures come back as UIEBadArgument.
int CopyOut(const QString& text, char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return UIEBadArgument;
    const QByteArray bytes = text.toLocal8Bit();
    // The text is cut to size - 1 bytes so that the terminator fits: "12.5" into a buffer of 4
    // leaves "12." and still returns 0.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(bytes.size()), size - 1);
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = '\0';
    return 0;
}

// Read-outs: five significant digits, then the indicator's unit when it has one.
QString FormatIndicator(const QWidget* w, double v) {
    // With 'g' and five digits 1234.567 becomes "1234.6" and 123456 becomes "1.2346e+05"; with the
    // unit "Hz" the first reads "1234.6 Hz".
    QString text = QString::number(v, 'g', 5);
    const QString unit = w->property("unit").toString();
    if (!unit.isEmpty()) text += QLatin1Char(' ') + unit;
    return text;
}

// The labels whose buddy is the control follow its visibility and dimming.
QList<QLabel*> LabelsOf(QWidget* w) {
    QList<QLabel*> out;
    QWidget* top = w->window();
    // The search covers the whole window, so a label is found whatever its parent is.
    for (QLabel* l : top->findChildren<QLabel*>()) {
        if (l->buddy() == w) out.append(l);
    }
    return out;
}

}  // namespace

// The first cast that matches decides, so a subclass has to be tested before its base. False means
// there is no number to give; a failed parse has by then set *value to 0, so callers must go by
// the result.
bool ReadNumber(const Control& c, double* value) {
    QWidget* w = c.widget;
    if (auto* sb = qobject_cast<QSpinBox*>(w)) {
        *value = sb->value();
    } else if (auto* db = qobject_cast<QDoubleSpinBox*>(w)) {
        *value = db->value();
    } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
        // A ring that is empty or has nothing chosen stands at index -1. Without this test the
        // missing item data would read as a valid 0.
        if (ring->currentIndex() < 0) return false;
        *value = ring->currentData(Qt::UserRole).toInt();
    } else if (auto* led = qobject_cast<KLed*>(w)) {
        *value = led->isOn() ? 1 : 0;
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        *value = bar->value();
    } else if (qobject_cast<QPushButton*>(w)) {
        // QPushButton derives from QAbstractButton, so it is caught here before the next branch
        // can read it as a 0/1 switch.
        return false;
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        *value = b->isChecked() ? 1 : 0;
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QVariant v = e->property("kValue");
        // An indicator's text is rounded and may carry a unit, so its number comes from kValue:
        // 1234.567 on show as "1234.6 Hz" reads back as 1234.567. Other line edits, and indicators
        // last set by a string, have their text parsed instead.
        if (c.kind != "indicator" || !v.isValid()) {
            bool ok = false;
            *value = e->text().toDouble(&ok);
            return ok;
        }
        *value = v.toDouble();
    } else {
        return false;
    }
    return true;
}

int WriteNumber(Control& c, double value, bool isInt) {
    QWidget* w = c.widget;
    // The blocker lives until the function returns, by whichever path, so it covers each setter
    // below.
    const QSignalBlocker block(w);
    if (auto* sb = qobject_cast<QSpinBox*>(w)) {
        // NaN would pass through the clamp, and lround has no defined result for it. The control
        // keeps its old value.
        if (!std::isfinite(value)) return UIEBadArgument;
        // Clamping comes before rounding so that the result fits an int: 1e12 with a maximum of
        // 100 writes 100.
        sb->setValue(static_cast<int>(std::lround(std::clamp<double>(value, sb->minimum(), sb->maximum()))));
    } else if (auto* db = qobject_cast<QDoubleSpinBox*>(w)) {
        if (std::isnan(value)) return UIEBadArgument;
        db->setValue(value);
    } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
        // A ring is set by item value, not by position: with items valued 10, 20 and 40, writing
        // 20 selects index 1, while writing 30 fails and leaves the choice alone.
        const int index = ring->findData(static_cast<int>(std::lround(value)), Qt::UserRole);
        if (index < 0) return UIEBadArgument;
        ring->setCurrentIndex(index);
    } else if (auto* led = qobject_cast<KLed*>(w)) {
        led->setOn(value != 0);
        // repaint draws before it returns, so the change shows even while a long computation keeps
        // the event loop waiting.
        led->repaint();
    } else if (auto* bar = qobject_cast<QProgressBar*>(w)) {
        if (!std::isfinite(value)) return UIEBadArgument;
        bar->setValue(static_cast<int>(std::lround(std::clamp<double>(value, bar->minimum(), bar->maximum()))));
    } else if (qobject_cast<QPushButton*>(w)) {
        return UIEBadArgument;
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setChecked(value != 0);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // The unrounded number is kept for ReadNumber and for a later change of unit.
        e->setProperty("kValue", value);
        // An int is shown with all its digits and no unit: 123456 stays "123456", where the same
        // number as a double reads "1.2346e+05".
        e->setText(isInt ? QString::number(static_cast<long long>(value)) : FormatIndicator(e, value));
        e->repaint();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        // A plain label gets no kValue and ReadNumber has no branch for it, so what is written
        // here can be read back only as text.
        SetFullText(l, isInt ? QString::number(static_cast<long long>(value)) : FormatIndicator(l, value));
        l->repaint();
    } else {
        return UIEBadArgument;
    }
    return 0;
}

// Spin boxes give the bare number, without a prefix or suffix. LEDs, progress bars and buttons
// have no text here and return false.
bool ReadText(const Control& c, QString* text) {
    QWidget* w = c.widget;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        *text = e->text();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        *text = FullText(l);
    } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
        *text = ring->currentText();
    } else if (auto* sb = qobject_cast<QSpinBox*>(w)) {
        *text = QString::number(sb->value());
    } else if (auto* db = qobject_cast<QDoubleSpinBox*>(w)) {
        *text = QString::number(db->value(), 'g', 15);
    } else {
        return false;
    }
    return true;
}

}  // namespace kui

using namespace kui;

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The number
// is read into a local first, so *value is untouched on failure.
int GetCtrlVal(int panel, int control, int* value) {
    Control* c = FindControl(panel, control);
    double v = 0;
    if (c == nullptr || value == nullptr || !ReadNumber(*c, &v)) return UIEBadArgument;
    *value = static_cast<int>(std::lround(v));
    return 0;
}

int GetCtrlVal(int panel, int control, double* value) {
    Control* c = FindControl(panel, control);
    double v = 0;
    if (c == nullptr || value == nullptr || !ReadNumber(*c, &v)) return UIEBadArgument;
    *value = v;
    return 0;
}

int GetCtrlVal(int panel, int control, char* buffer, std::size_t bufferSize) {
    Control* c = FindControl(panel, control);
    QString text;
    if (c == nullptr || !ReadText(*c, &text)) return UIEBadArgument;
    return CopyOut(text, buffer, bufferSize);
}

int SetCtrlVal(int panel, int control, int value) {
    Control* c = FindControl(panel, control);
    if (c == nullptr) return UIEBadArgument;
    return WriteNumber(*c, value, true);
}

int SetCtrlVal(int panel, int control, double value) {
    Control* c = FindControl(panel, control);
    if (c == nullptr) return UIEBadArgument;
    return WriteNumber(*c, value, false);
}

int SetCtrlVal(int panel, int control, const char* value) {
    Control* c = FindControl(panel, control);
    if (c == nullptr || value == nullptr) return UIEBadArgument;
    QWidget* w = c->widget;
    const QSignalBlocker block(w);
    const QString text = QString::fromLocal8Bit(value);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        // Dropping the number leaves the text as the sole content: ReadNumber then parses it, and
        // a later ATTR_UNITS does not bring the old number back.
        e->setProperty("kValue", QVariant());
        e->repaint();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        SetFullText(l, text);
        l->repaint();
    } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
        // findText compares the whole text, case included, and returns the first match; without
        // one the choice stays as it was.
        const int index = ring->findText(text);
        if (index < 0) return UIEBadArgument;
        ring->setCurrentIndex(index);
    } else {
        return UIEBadArgument;
    }
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    Control* c = FindControl(panel, control);
    if (c == nullptr) return UIEBadArgument;
    QWidget* w = c->widget;
    switch (attribute) {
        case ATTR_DIMMED:
            w->setEnabled(value == 0);
            for (QLabel* l : LabelsOf(w)) l->setEnabled(value == 0);
            return 0;
        case ATTR_VISIBLE:
            w->setHidden(value == 0);
            for (QLabel* l : LabelsOf(w)) l->setHidden(value == 0);
            return 0;
        case ATTR_NUM_CURSORS:
            if (auto* g = qobject_cast<KGraph*>(w)) {
                // A graph has either no cursor or one.
                if (value < 0 || value > 1) return UIEBadArgument;
                g->SetNumCursors(value);
                return 0;
            }
            return UIEBadArgument;
        case ATTR_MAX_VALUE: {
            // A value lowered to the new maximum is the program's doing, not
            // the user's: no event.
            const QSignalBlocker block(w);
            if (auto* sb = qobject_cast<QSpinBox*>(w)) {
                // Qt lowers the minimum along with a maximum set below it, so such a value is
                // refused and the range stays whole.
                if (value < sb->minimum()) return UIEBadArgument;
                sb->setMaximum(value);
                return 0;
            }
            if (auto* db = qobject_cast<QDoubleSpinBox*>(w)) {
                if (value < db->minimum()) return UIEBadArgument;
                db->setMaximum(value);
                return 0;
            }
            return UIEBadArgument;
        }
        default: return UIEBadArgument;
    }
}

int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
    Control* c = FindControl(panel, control);
    if (c == nullptr || value == nullptr) return UIEBadArgument;
    const QString text = QString::fromLocal8Bit(value);
    if (attribute == ATTR_UNITS) {
        auto* e = qobject_cast<QLineEdit*>(c->widget);
        if (e == nullptr) return UIEBadArgument;
        e->setProperty("unit", text);
        // The value on show takes the new unit at once.
        const QVariant v = e->property("kValue");
        // Only the text is formatted anew; the number is not converted: "1234.5 Hz" becomes
        // "1234.5 kHz". A line edit without a stored number keeps its text, and the unit appears
        // with the next double written.
        if (v.isValid()) WriteNumber(*c, v.toDouble(), false);
        return 0;
    }
    // The remaining string attributes belong to graphs, so one cast ahead of the switch serves
    // them.
    auto* g = qobject_cast<KGraph*>(c->widget);
    if (g == nullptr) return UIEBadArgument;
    switch (attribute) {
        case ATTR_XNAME: g->setXName(text); return 0;
        case ATTR_YNAME: g->setYName(text); return 0;
        case ATTR_Y2NAME: g->setY2Name(text); return 0;
        case ATTR_GRAPH_TITLE: g->SetTitle(text); return 0;
        default: return UIEBadArgument;
    }
}

int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
    Control* c = FindControl(panel, control);
    if (c == nullptr || value == nullptr) return UIEBadArgument;
    QWidget* w = c->widget;
    switch (attribute) {
        case ATTR_DIMMED: *value = w->isEnabled() ? 0 : 1; return 0;
        // isVisibleTo tells whether the widget would show if its window did, so a panel that is
        // not on screen still reports its controls as visible.
        case ATTR_VISIBLE: *value = w->isVisibleTo(w->window()) ? 1 : 0; return 0;
        case ATTR_NUM_CURSORS:
            if (auto* g = qobject_cast<KGraph*>(w)) {
                *value = g->NumCursors();
                return 0;
            }
            return UIEBadArgument;
        case ATTR_CURSOR_COLOR:
            if (auto* g = qobject_cast<KGraph*>(w)) {
                *value = g->CursorColor();
                return 0;
            }
            return UIEBadArgument;
        case ATTR_PLOT_WIDTH:
            if (auto* g = qobject_cast<KGraph*>(w)) {
                *value = g->axisRect()->width();
                return 0;
            }
            return UIEBadArgument;
        case ATTR_MAX_VALUE:
            if (auto* sb = qobject_cast<QSpinBox*>(w)) {
                *value = sb->maximum();
                return 0;
            }
            if (auto* db = qobject_cast<QDoubleSpinBox*>(w)) {
                *value = static_cast<int>(std::min<double>(db->maximum(), INT_MAX));
                return 0;
            }
            return UIEBadArgument;
        default: return UIEBadArgument;
    }
}

int GetActiveCtrl(int panel) {
    Panel* p = FindPanel(panel);
    if (p == nullptr) return UIEBadArgument;
    // The window remembers its focus child while it is inactive, so the answer does not depend on
    // the panel being in front.
    const QWidget* focused = p->top->focusWidget();
    for (const auto& [id, c] : p->controls) {
        // A spin box or a ring has the focus in its own line edit.
        if (focused != nullptr && c.widget &&
            (focused == c.widget || c.widget->isAncestorOf(focused))) {
            return id;
        }
    }
    return UIEBadArgument;
}

int SetActiveCtrl(int panel, int control) {
    Control* c = FindControl(panel, control);
    if (c == nullptr) return UIEBadArgument;
    QWidget* w = c->widget;
    // A dimmed, hidden or unfocusable control cannot take the focus, so the caller gets an error
    // and the focus stays where it is.
    if (!w->isEnabled() || !w->isVisibleTo(w->window()) || w->focusPolicy() == Qt::NoFocus) {
        return UIEBadArgument;
    }
    w->setFocus(Qt::OtherFocusReason);
    return 0;
}

int ClearListCtrl(int panel, int control) {
    Control* c = FindControl(panel, control);
    auto* ring = c ? qobject_cast<QComboBox*>(c->widget) : nullptr;
    if (ring == nullptr) return UIEBadArgument;
    const QSignalBlocker quiet(ring);
    // The ring now has no current item, so ReadNumber fails on it until one is chosen.
    ring->clear();
    return 0;
}

int InsertListItem(int panel, int control, int index, const char* label, int value) {
    Control* c = FindControl(panel, control);
    auto* ring = c ? qobject_cast<QComboBox*>(c->widget) : nullptr;
    // Both -1 and the current count append: a ring of 3 items accepts -1 to 3.
    if (ring == nullptr || label == nullptr || index < -1 || index > ring->count()) {
        return UIEBadArgument;
    }
    const QSignalBlocker quiet(ring);
    // The value is stored as item data under Qt::UserRole, where ReadNumber and WriteNumber look
    // for it.
    ring->insertItem(index < 0 ? ring->count() : index, QString::fromUtf8(label), value);
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char* text, std::size_t textSize) {
    Control* c = FindControl(panel, control);
    auto* ring = c ? qobject_cast<QComboBox*>(c->widget) : nullptr;
    // Positions run from 0 to count - 1, so an empty ring refuses any index. A label too long for
    // the buffer is cut by CopyOut.
    if (ring == nullptr || index < 0 || index >= ring->count()) return UIEBadArgument;
    return CopyOut(ring->itemText(index), text, textSize);
}
