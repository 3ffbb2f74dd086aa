/*
 * Implements the slider with a track of evenly spaced stops, their title labels and a round handle
 * button. The handle's own mouse events reach the control through an event filter and become
 * touchDown, touchMove and touchUp in the control's coordinates. A press and release on the rest
 * of the control becomes itemSelected at the release point. On release or selection the handle
 * glides to the nearest stop through one reused animation. Every gesture goes through send(),
 * which emits actionSent and then the matching specific signal. m_handlerFrame holds the handle's
 * unrounded frame, and every computation reads it rather than the widget's rounded geometry.
 */
#include "ui/QNSilderControl.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
// The first and last stop centres sit this far in from the control's left and right edges.
constexpr double kInset = 15.0;
constexpr double kHandleSide = 26.0;
constexpr double kStopY = 60.0;
constexpr int kAnimationMs = 200; // the platform's default view-animation duration
QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }
} // namespace

QNSilderControl::QNSilderControl(const QRectF &frame, const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_titles(titles), m_width(frame.width()), m_height(frame.height())
{
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TranslucentBackground);

    m_handler = new Button(this);
    m_handler->setBackgroundColor(hex("247ce2"));
    m_handler->setCornerRadius(kHandleSide / 2);
    m_handler->setAdjustsImageWhenHighlighted(false);
    m_handler->setSelected(true);
    m_handler->installEventFilter(this);
    // The handle starts centred on the first stop: with a height of 100 its origin is (2, 37.5).
    setHandlerOrigin(QPointF(kInset - kHandleSide / 2, m_height - 49.5 - kHandleSide / 2));

    const int n = int(m_titles.size());
    // Example: a width of 331 and three titles give (331 - 31) / 2 = 150; with fewer than two
    // titles it is 0, so the labels are zero wide.
    m_oneSlotSize = n > 1 ? float((m_width - 31.0) / (n - 1)) : 0.0f;

    const QFont font = qn::pingFangSCOrSystemFontOfSize(W(14));
    for (int i = 0; i < n; ++i) {
        auto *label = new Label(m_titles.at(i), this);
        label->setAlignment(Qt::AlignCenter);
        label->setTextColor(hex("7a7a7a"));
        label->setFont(font);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPointF c = getCenterPointForIndex(i);
        QRectF r(0, 0, m_oneSlotSize, 20);
        r.moveCenter(c);
        label->setGeometry(r.toRect());
        m_labels.append(label);
    }
    // The labels are created after the handle and would stack above it, so the handle is raised to
    // stay on top.
    m_handler->raise();
}

// Stops are spread evenly from kInset to width - kInset. With width 330 and three titles, index 1
// gives 15 + 0.5 × 300 = 165.
QPointF QNSilderControl::getCenterPointForIndex(int index) const
{
    const int n = int(m_titles.size());
    if (n < 2)
        return QPointF(kInset, kStopY);
    const float ratio = float(index) / float(n - 1);
    return QPointF(kInset + double(ratio) * (m_width - 2 * kInset), kStopY);
}

// Counts slot widths from the first stop and takes the nearest whole stop. With a slot of 150, x =
// 100 gives 85 / 150 ≈ 0.57, which rounds to 1; points outside the track clamp to the end stops.
int QNSilderControl::getSelectedTitleInPoint(const QPointF &point) const
{
    const int n = int(m_titles.size());
    if (n < 2 || m_oneSlotSize <= 0)
        return 0;
    // std::round rounds halves away from zero.
    const long index = std::lround((point.x() - kInset) / double(m_oneSlotSize));
    return int(qBound(0L, index, long(n - 1)));
}

// Clamps the handle's origin so its centre stays between the first and last stop centres; y is
// kept.
QPointF QNSilderControl::fixFinalPoint(const QPointF &origin) const
{
    const double half = m_handlerFrame.width() / 2;
    const double x = qBound(kInset - half, origin.x(), m_width - kInset - half);
    return QPointF(x, origin.y());
}

bool QNSilderControl::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void QNSilderControl::setHandlerOrigin(const QPointF &origin)
{
    m_handlerFrame = QRectF(origin, QSizeF(kHandleSide, kHandleSide));
    m_handler->setGeometry(m_handlerFrame.toRect());
}

// The y of the target is the handle's current top, so only x moves.
void QNSilderControl::animateHandlerToIndex(int index)
{
    if (index < 0 || index >= m_titles.size())
        return;
    const QPointF c = getCenterPointForIndex(index);
    const QPointF target = fixFinalPoint(QPointF(c.x() - m_handlerFrame.width() / 2, m_handlerFrame.top()));
    // One animation is created on first use and then reused; its valueChanged drives
    // setHandlerOrigin, so m_handlerFrame follows every frame.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kAnimationMs);
        m_animation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { setHandlerOrigin(v.toPointF()); });
    }
    // Stopping first makes a new target start from wherever the running glide has left the handle.
    m_animation->stop();
    m_animation->setStartValue(m_handlerFrame.topLeft());
    m_animation->setEndValue(target);
    m_animation->start();
}

// ValueChanged is sent at once, before the glide ends.
void QNSilderControl::configSelectedIndex(int index)
{
    if (index < 0 || index >= m_titles.size())
        return;
    m_selectedIndex = index;
    animateHandlerToIndex(index);
    send(ValueChanged);
}

void QNSilderControl::send(Event event)
{
    Q_EMIT actionSent(event);
    switch (event) {
    case TouchDown: Q_EMIT touchDownSent(); break;
    case TouchDragInside: Q_EMIT touchDragInsideSent(); break;
    case TouchUpInside: Q_EMIT touchUpInsideSent(); break;
    case ValueChanged: Q_EMIT valueChanged(m_selectedIndex); break;
    }
}

// Halting a glide lets a drag start from where the handle is now. m_diffPoint is the grab offset
// inside the handle, so the handle does not jump under the pointer.
void QNSilderControl::touchDown(const QPointF &point)
{
    if (m_animation)
        m_animation->stop();
    m_diffPoint = point - m_handlerFrame.topLeft();
    send(TouchDown);
}

void QNSilderControl::touchMove(const QPointF &point)
{
    m_handler->setSelected(false);
    // Only x follows the pointer, held within the stop range.
    setHandlerOrigin(fixFinalPoint(QPointF(point.x() - m_diffPoint.x(), m_handlerFrame.top())));
    send(TouchDragInside);
}

void QNSilderControl::touchUp()
{
    m_handler->setSelected(true);
    // The new index comes from where the handle was dropped, then the handle snaps there.
    m_selectedIndex = getSelectedTitleInPoint(m_handlerFrame.center());
    animateHandlerToIndex(m_selectedIndex);
    send(TouchUpInside);
    send(ValueChanged);
}

void QNSilderControl::itemSelected(const QPointF &point)
{
    // configSelectedIndex already sends ValueChanged, so a tap sends ValueChanged, TouchUpInside
    // and then ValueChanged again. With no titles these signals are sent even though the index is
    // not stored.
    configSelectedIndex(getSelectedTitleInPoint(point));
    send(TouchUpInside);
    send(ValueChanged);
}

bool QNSilderControl::eventFilter(QObject *watched, QEvent *event)
{
    // Only the handle is filtered. Handled events return true so the button never sees them; other
    // buttons and events fall through to it.
    if (watched != m_handler)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        // Handle-local positions are mapped into the control so the gesture methods share one
        // coordinate system.
        touchDown(m_handler->mapToParent(e->position()));
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_dragging)
            break;
        touchMove(m_handler->mapToParent(e->position()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!m_dragging || e->button() != Qt::LeftButton)
            break;
        m_dragging = false;
        touchUp();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Only presses outside the handle arrive here, since the filter consumes the handle's. Other
// buttons are ignored so they propagate to the parent.
void QNSilderControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPoint = event->position();
}

void QNSilderControl::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // A tap needs the release inside the control and within 10 points (Manhattan) of the press:
    // press (100, 60), release (106, 63) gives 9 and selects.
    if (wasPressed && rect().contains(event->position().toPoint())
        && (event->position() - m_pressPoint).manhattanLength() < 10)
        itemSelected(event->position());
}

void QNSilderControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hex("d2d2d2"));
    const QRectF r = rect();
    // A 2-point-high track along the stops, 52.5 above the bottom edge.
    p.drawRect(QRectF(kInset, r.height() - 52.5, r.width() - 2 * kInset, 2));
    for (int i = 0; i < m_titles.size(); ++i) {
        const QPointF c = getCenterPointForIndex(i);
        // A 15-point dot per stop, its left edge 10 before the stop's centre.
        p.drawEllipse(QRectF(c.x() - 10, r.height() - 58, 15, 15));
    }
}
