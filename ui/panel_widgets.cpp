// The small widgets of the panel file: the on/off switch, the LED and the
// text indicators that elide.
#include "ui/widgets.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <limits>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPath>

namespace kui {

KSwitch::KSwitch(QWidget* parent) : QCheckBox(parent) {
    setCursor(Qt::PointingHandCursor);
}

QSize KSwitch::sizeHint() const {
    const QFontMetrics fm(font());
    // The wider of the two captions sets the track's width, so toggling never changes the hint.
    // paintEvent repeats these formulas for the track, so change both together.
    const int textW = std::max(fm.horizontalAdvance(onText_), fm.horizontalAdvance(offText_));
    const int trackW = textW + 34;
    const int h = std::max(fm.height() + 8, 22);
    int w = trackW;
    if (!text().isEmpty()) w += 6 + fm.horizontalAdvance(text());
    return QSize(w, h);
}

// The whole widget takes the click, since the track and label are painted here and not where the
// style would put a check box's indicator.
bool KSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void KSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFontMetrics fm(font());
    const int textW = std::max(fm.horizontalAdvance(onText_), fm.horizontalAdvance(offText_));
    const int h = std::min(height(), std::max(fm.height() + 8, 22));
    // The half-pixel offset and the 1 taken off each side centre the one-pixel outline on whole
    // pixels and keep it inside the widget.
    const QRectF track(0.5, (height() - h) / 2.0 + 0.5, textW + 34 - 1, h - 1);
    const bool on = isChecked();
    const bool enabled = isEnabled();
    QColor fill = on ? QColor(46, 160, 67) : QColor(150, 150, 150);
    if (!enabled) fill = fill.lighter(150);
    p.setPen(QPen(enabled ? QColor(90, 90, 90) : QColor(180, 180, 180), 1));
    p.setBrush(fill);
    p.drawRoundedRect(track, h / 2.0, h / 2.0);
    const double d = h - 6;
    const double kx = on ? track.right() - 3 - d : track.left() + 3;
    p.setBrush(enabled ? QColor(250, 250, 250) : QColor(230, 230, 230));
    p.drawEllipse(QRectF(kx, track.top() + 3, d, d));
    p.setPen(enabled ? Qt::white : QColor(245, 245, 245));
    // The caption gets the part of the track the knob leaves free. With h = 22 the knob is 16 wide
    // and the track textW + 33, which leaves textW + 3 for the caption.
    QRectF textRect = on ? QRectF(track.left() + 8, track.top(), track.width() - d - 14, track.height())
                         : QRectF(track.left() + d + 6, track.top(), track.width() - d - 14, track.height());
    p.drawText(textRect, Qt::AlignCenter, on ? onText_ : offText_);
    if (!text().isEmpty()) {
        p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(QRectF(track.right() + 6, 0, width() - track.right() - 6, height()),
                   Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), h / 2.0, h / 2.0);
    }
}

// ---- KLed -------------------------------------------------------------------------------

KLed::KLed(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KLed::setOn(bool on) {
    on_ = on;
    update();
}

void KLed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // One pixel stays free on each side for the outline: a 16 × 16 widget gets a disc of 14 at (1,
    // 1).
    const double d = std::min(width(), height()) - 2;
    const QRectF r((width() - d) / 2, (height() - d) / 2, d, d);
    const QColor base = on_ ? onColor_ : onColor_.darker(400);
    // The highlight sits up and to the left of the centre. The radius ends short of the opposite
    // rim, which therefore shows the plain base colour.
    QRadialGradient g(r.center() - QPointF(d / 6, d / 6), d / 1.5);
    g.setColorAt(0, on_ ? base.lighter(170) : base.lighter(130));
    g.setColorAt(1, base);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}

// ---- Text indicators that elide --------------------------------------------------

namespace {

// Set only by MakeEliding, so its presence also marks a label as eliding.
const char kFullText[] = "kestrelFullText";
const char kPanelToolTip[] = "kestrelPanelToolTip";

// Cuts from the stored full text, never from what the label shows, so a label that grows wider
// gets its text back. The tooltip carries the full text only while it is cut; otherwise the one
// saved by MakeEliding returns.
void ShowWhatFits(QLabel* label) {
    const QString text = FullText(label);
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->contentsRect().width());
    label->setText(shown);
    label->setToolTip(shown != text ? text : label->property(kPanelToolTip).toString());
}

// Elides the label's text again whenever the layout gives it another width.
class ElideOnResize : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            ShowWhatFits(static_cast<QLabel*>(watched));
        }
        // The label must still handle the event itself.
        return false;
    }
};

}  // namespace

// Call once per label, before its text is cut: the present text and tooltip are stored as the full
// ones.
void MakeEliding(QLabel* label) {
    label->setProperty(kPanelToolTip, label->toolTip());
    label->setProperty(kFullText, label->text());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    QSizePolicy policy = label->sizePolicy();
    // The layout disregards the text's width, so a long text cannot widen the panel and eliding
    // cannot set off another resize.
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    label->setMinimumWidth(0);
    // The label owns the filter, which is deleted with it.
    label->installEventFilter(new ElideOnResize(label));
}

void SetFullText(QLabel* label, const QString& text) {
    if (!label->property(kFullText).isValid()) {
        label->setText(text);
        return;
    }
    // Store first: ShowWhatFits reads the text back from this property.
    label->setProperty(kFullText, text);
    ShowWhatFits(label);
}

// Use this rather than text(), which may return the shortened form; a label without the property
// gives its plain text.
QString FullText(const QLabel* label) {
    const QVariant full = label->property(kFullText);
    return full.isValid() ? full.toString() : label->text();
}

}  // namespace kui
