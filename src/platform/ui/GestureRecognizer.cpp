/*
 * Groundwork for a gesture recognizer over one widget. attach() installs an application-wide event
 * filter, and eventFilter turns left-button presses, moves and releases on the view or any
 * descendant into pressed, moved and released calls with view coordinates. setState reports Began,
 * Changed, Ended and Cancelled through triggered, and returns to Possible after any ending state.
 */
#include "platform/ui/GestureRecognizer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

GestureRecognizer::GestureRecognizer(QObject *parent)
    : QObject(parent)
{
}

GestureRecognizer::~GestureRecognizer()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void GestureRecognizer::attach(QWidget *view)
{
    // Re-attaching the same view does nothing; any other call removes the filter first, so it is
    // never installed twice.
    if (m_view == view)
        return;
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (qApp)
        qApp->removeEventFilter(this);
    if (!view)
        return;
    // Parented to the view, so the recognizer is destroyed with it.
    setParent(view);
    // Presses on descendants must be seen as well, hence the application-wide filter.
    qApp->installEventFilter(this);
}

QPointF GestureRecognizer::locationInView(QWidget *other) const
{
    if (!m_view || !other)
        return m_location;
    // Maps the last location through global coordinates; without a view or a target widget, the
    // raw view location is returned.
    return other->mapFromGlobal(m_view->mapToGlobal(m_location));
}

void GestureRecognizer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (!enabled && m_tracking) {
        m_tracking = false;
        // A gesture that had begun is cancelled, while one that had not yet begun fails instead.
        if (m_state == State::Began || m_state == State::Changed)
            setState(State::Cancelled);
        else
            setState(State::Failed);
    }
}

void GestureRecognizer::addTarget(QObject *context, std::function<void(GestureRecognizer *)> action)
{
    if (!action)
        return;
    // The action is bound to the context's lifetime, or to the recognizer's own when no context is
    // given.
    connect(this, &GestureRecognizer::triggered, context ? context : this,
            [action = std::move(action)](GestureRecognizer *r) { action(r); });
}

void GestureRecognizer::setState(State state)
{
    m_state = state;
    if (state == State::Began || state == State::Changed || state == State::Ended || state == State::Cancelled) {
        QPointer<GestureRecognizer> guard(this);
        Q_EMIT triggered(this);
        // A target may delete the recognizer, so nothing touches members after that.
        if (!guard)
            return;
    }
    if (m_state == State::Ended || m_state == State::Cancelled || m_state == State::Failed) {
        reset();
        m_state = State::Possible;
    }
}

bool GestureRecognizer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_view || !m_enabled)
        return false;
    if (widget != m_view && !m_view->isAncestorOf(widget))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // An ignored event comes again (as a copy) for each parent it propagates to.
    if (mouse->timestamp() == m_lastTimestamp && int(type) == m_lastType && mouse->globalPosition() == m_lastGlobal
        && m_lastReceiver && m_lastReceiver != widget && widget->isAncestorOf(m_lastReceiver))
        return false;
    m_lastReceiver = widget;
    m_lastTimestamp = mouse->timestamp();
    m_lastType = int(type);
    m_lastGlobal = mouse->globalPosition();
    // The event is recorded before this check, so a propagated copy is skipped even while the view
    // is hidden.
    if (!m_view->isVisible())
        return false;
    const QPointF pos = m_view->mapFromGlobal(mouse->globalPosition());
    QPointer<GestureRecognizer> guard(this);
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_tracking = true;
        m_location = pos;
        pressed(pos);
        break;
    case QEvent::MouseMove:
        if (!m_tracking || !(mouse->buttons() & Qt::LeftButton))
            return false;
        moved(pos);
        break;
    case QEvent::MouseButtonRelease:
        if (!m_tracking || mouse->button() != Qt::LeftButton)
            return false;
        m_tracking = false;
        released(pos);
        break;
    default:
        break;
    }
    // Never consumes, so the widgets still receive every event.
    return false;
}
