/*
 * A 51 × 31 toggle whose knob position, m_position from 0 to 1, sets both the track colour and the
 * knob's place when painted. A click that starts and ends inside it, or Space, calls toggle(),
 * which flips m_on, slides the knob over 200 ms and reports first through valueChanged and then
 * through the callback. setOn() moves the knob and reports nothing. Focus changes only repaint, so
 * the focus ring shows or goes.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/FocusRing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

Switch::Switch(QWidget *parent) : QWidget(parent)
{
    resize(sizeHint());
    // Tab reaches it and Space flips it; a click leaves the focus where it was, as a
    // tap on a phone's switch leaves its keyboard.
    setFocusPolicy(Qt::TabFocus);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toReal();
        update();
    });
}

void Switch::setOn(bool on, bool animated)
{
    // A running animation counts as unsettled, so setting the same value still goes through
    // moveKnob, which stops the slide and, when not animated, snaps the knob to its end.
    if (m_on == on && !m_animation->state())
        return;
    m_on = on;
    moveKnob(animated);
}

void Switch::setOnTintColor(const QColor &color)
{
    if (color.isValid())
        m_onTint = color;
    update();
}

void Switch::setThumbTintColor(const QColor &color)
{
    if (color.isValid())
        m_thumbTint = color;
    update();
}

void Switch::setValueChangedCallback(std::function<void(Switch *, bool)> callback)
{
    m_callback = std::move(callback);
}

void Switch::toggle()
{
    if (!isEnabled())
        return;
    m_on = !m_on;
    moveKnob(true);
    // The callback may delete this switch (a screen that closes on change): emit first, call last.
    QPointer<Switch> self(this);
    const bool value = m_on;
    Q_EMIT valueChanged(value);
    if (self && m_callback) {
        // A copy runs, so the callable stays alive even if the call deletes the switch or sets
        // another callback.
        auto callback = m_callback;
        callback(this, value);
    }
}

void Switch::moveKnob(bool animated)
{
    m_animation->stop();
    const qreal target = m_on ? 1.0 : 0.0;
    if (!animated || !isVisible()) {
        m_position = target;
        update();
        return;
    }
    // The slide starts from the knob's current position, so a flip in the middle of a slide turns
    // back from where the knob is.
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(target);
    m_animation->start();
}

void Switch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const QColor off(0xe5, 0xe5, 0xe5);
    QColor fill = off;
    // Each channel blends linearly from the grey to the on tint: at m_position 0.5 it lies halfway
    // between the two.
    fill.setRedF(off.redF() + (m_onTint.redF() - off.redF()) * m_position);
    fill.setGreenF(off.greenF() + (m_onTint.greenF() - off.greenF()) * m_position);
    fill.setBlueF(off.blueF() + (m_onTint.blueF() - off.blueF()) * m_position);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (!isEnabled())
        p.setOpacity(0.5);
    p.drawRoundedRect(track, radius, radius);
    // With the 51 × 31 hint the track is 50 × 30 and the knob 26 across, travelling 20 points,
    // from x 2.5 at position 0 to 22.5 at 1.
    const qreal knob = track.height() - 4;
    const qreal x = track.left() + 2 + (track.width() - 4 - knob) * m_position;
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    p.setBrush(m_thumbTint);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus())
        paintFocusRing(p, QRectF(rect()), rect().height() / 2.0);
}

void Switch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Repeats are accepted but ignored, so holding Space flips once; Shift is allowed.
        if (!event->isAutoRepeat())
            toggle();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Switch::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void Switch::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void Switch::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        m_pressed = true;
        event->accept();
        return;
    }
    event->ignore();
}

void Switch::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    // The switch flips only when the press began on it and the release lands inside it, so
    // dragging off before letting go cancels.
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}
