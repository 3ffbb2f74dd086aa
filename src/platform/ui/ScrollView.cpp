#include "platform/ui/ScrollView.h"

#include "platform/foundation/DelayedCall.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace {
const QString kEndUserPull = QStringLiteral("endUserPull");
}

// One application-wide filter sees every mouse press, move and release before the
// widget under the pointer does, so a drag can start over any child (a cell, a
// button in it) and be taken away from that child once it is clearly a drag.
//
// A press may concern two scroll views: the innermost enabled one under the pointer,
// and the nearest enabled one above it that takes the drags left inside it (a pager),
// unless a view in between scrolls sideways itself (it owns the sideways drags). Each
// move goes to the inner one first; the first to take the drag keeps it, and the
// other is let go at once.
class ScrollTracker : public QObject
{
public:
    static ScrollTracker &instance()
    {
        static auto *tracker = [] {
            auto *t = new ScrollTracker;
            qApp->installEventFilter(t);
            return t;
        }();
        return *tracker;
    }

    void forget(ScrollView *view) { m_views.removeAll(view); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_synthesizing)
            return false;
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        return handleWidgetEvent(qobject_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
    }

private:
    bool handleWidgetEvent(QWidget *widget, QMouseEvent *event)
    {
        if (!widget)
            return false;
        // An ignored event reaches the filter again (as a copy) for each parent it propagates to;
        // only the first delivery counts.
        if (event->timestamp() == m_lastTimestamp && event->type() == m_lastType
            && event->globalPosition() == m_lastGlobal && m_lastReceiver && m_lastReceiver != widget
            && widget->isAncestorOf(m_lastReceiver))
            return m_lastResult;
        m_lastGlobal = event->globalPosition();
        m_lastTimestamp = event->timestamp();
        m_lastType = event->type();
        m_lastReceiver = widget;
        m_lastResult = handle(widget, event);
        return m_lastResult;
    }

    bool handle(QWidget *widget, QMouseEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // Another button pressed during a drag changes nothing.
            if (event->button() != Qt::LeftButton)
                return false;
            m_views = viewsUnder(widget);
            m_taken = false;
            m_pressTarget = widget;
            for (const auto &view : std::as_const(m_views))
                view->trackPress(view->mapFromGlobal(event->globalPosition()), event->timestamp());
            return false;
        }
        case QEvent::MouseMove: {
            if (!(event->buttons() & Qt::LeftButton))
                return false;
            const QList<QPointer<ScrollView>> views = m_views;
            for (const auto &view : views) {
                if (!view || !view->trackMove(view->mapFromGlobal(event->globalPosition()), event->timestamp()))
                    continue;
                if (!m_taken) {
                    m_taken = true;
                    letGoAllBut(view, event->timestamp());
                    cancelPress();
                }
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            if (event->button() != Qt::LeftButton)
                return false;
            const QList<QPointer<ScrollView>> views = std::exchange(m_views, {});
            bool taken = false;
            for (const auto &view : views) {
                if (!view)
                    continue;
                taken = taken || view->holdsDrag();
                view->trackRelease(event->timestamp());
            }
            return taken;
        }
        default:
            return false;
        }
    }

    // Innermost first.
    static QList<QPointer<ScrollView>> viewsUnder(QWidget *widget)
    {
        ScrollView *inner = nullptr;
        ScrollView *outer = nullptr;
        bool sidewaysInside = false;
        for (QWidget *w = widget; w && !outer; w = w->parentWidget()) {
            auto *view = qobject_cast<ScrollView *>(w);
            if (!view || !view->isScrollEnabled())
                continue;
            if (view->takesDragsLeftInside()) {
                if (sidewaysInside)
                    break;
                outer = view;
            } else {
                sidewaysInside = sidewaysInside || view->canScrollHorizontally();
                if (!inner)
                    inner = view;
            }
        }
        // Past a pager, the innermost plain scroll view may still lie further up (a pager in a list's row).
        for (QWidget *w = outer ? outer->parentWidget() : nullptr; w && !inner; w = w->parentWidget()) {
            auto *view = qobject_cast<ScrollView *>(w);
            if (view && view->isScrollEnabled() && !view->takesDragsLeftInside())
                inner = view;
        }
        QList<QPointer<ScrollView>> views;
        if (inner)
            views << inner;
        if (outer)
            views.insert(inner && inner->isAncestorOf(outer) ? 0 : views.size(), outer);
        return views;
    }

    // The press is no longer theirs: they end it as a press that never dragged.
    void letGoAllBut(ScrollView *keeper, qint64 timestamp)
    {
        const QList<QPointer<ScrollView>> views = std::exchange(m_views, {keeper});
        for (const auto &view : views) {
            if (view && view != keeper)
                view->trackRelease(timestamp);
        }
    }

    // The child that got the press hears a release far outside itself: buttons go up without clicking.
    void cancelPress()
    {
        QWidget *target = m_pressTarget;
        m_pressTarget = nullptr;
        if (!target)
            return;
        m_synthesizing = true;
        const QPointF outside(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, target->mapToGlobal(outside), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        m_synthesizing = false;
    }

    QList<QPointer<ScrollView>> m_views;
    bool m_taken = false;
    QPointer<QWidget> m_pressTarget;
    bool m_synthesizing = false;
    QPointF m_lastGlobal;
    QPointer<QWidget> m_lastReceiver;
    quint64 m_lastTimestamp = 0;
    QEvent::Type m_lastType = QEvent::None;
    bool m_lastResult = false;
};

ScrollView::ScrollView(QWidget *parent)
    : QWidget(parent)
{
    ScrollTracker::instance();
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    setAttribute(Qt::WA_StyledBackground, true);
    placeContentView();
}

ScrollView::~ScrollView()
{
    ScrollTracker::instance().forget(this);
    if (m_animation) {
        m_animation->disconnect(this);
        m_animation->stop();
    }
    // Children (a refresh footer giving back its inset) must not reach into a half-destroyed view.
    m_destroying = true;
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
}

void ScrollView::setContentSize(const QSizeF &size)
{
    const QSizeF before = m_contentSize;
    m_contentSize = QSizeF(qMax<qreal>(0, size.width()), qMax<qreal>(0, size.height()));
    placeContentView();
    layoutContent();
    settleAtEnd(true);
    if (m_contentSize != before)
        Q_EMIT contentSizeChanged();
}

void ScrollView::settleAtEnd(bool horizontally)
{
    // Content that got shorter under a view at rest (rows, a footer or pages gone), or a
    // view that got taller (a keyboard gone), would leave an empty band or page at the
    // end until the next touch: the view settles at the new end instead. A finger or a
    // glide still in progress settles it itself. A pager settles its pages itself when
    // it is resized, so only a change of content moves it sideways.
    if (m_tracking || m_dragging || m_decelerating || m_animatingScroll)
        return;
    const QPointF max = maximumContentOffset();
    const QPointF settled(horizontally ? qMin(m_offset.x(), max.x()) : m_offset.x(), qMin(m_offset.y(), max.y()));
    if (settled != m_offset)
        applyOffset(settled);
}

void ScrollView::setContentInset(const QMargins &inset)
{
    if (m_inset == inset)
        return;
    m_inset = inset;
    layoutContent();
}

QPointF ScrollView::minimumContentOffset() const
{
    return {-qreal(m_inset.left()), -qreal(m_inset.top())};
}

QPointF ScrollView::maximumContentOffset() const
{
    const QPointF min = minimumContentOffset();
    return {qMax(min.x(), m_contentSize.width() + m_inset.right() - width()),
            qMax(min.y(), m_contentSize.height() + m_inset.bottom() - height())};
}

QPointF ScrollView::clamped(const QPointF &offset) const
{
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    return {qBound(min.x(), offset.x(), max.x()), qBound(min.y(), offset.y(), max.y())};
}

bool ScrollView::canScrollVertically() const
{
    return m_alwaysBounceVertical || maximumContentOffset().y() > minimumContentOffset().y();
}

bool ScrollView::canScrollHorizontally() const
{
    return maximumContentOffset().x() > minimumContentOffset().x();
}

void ScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return;
    stopScrolling();
    if (!animated || offset == m_offset) {
        applyOffset(offset);
        return;
    }
    m_animatingScroll = true;
    animateTo(offset, false);
}

void ScrollView::stopScrolling()
{
    m_glidePaused = false;
    dropAnimation();
    finishMove();
}

void ScrollView::dropAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation *a = m_animation;
    m_animation = nullptr;
    a->disconnect(this);
    a->stop();
    a->deleteLater();
}

void ScrollView::finishMove()
{
    const bool wasDecelerating = m_decelerating;
    const bool wasAnimating = m_animatingScroll;
    m_decelerating = false;
    m_animatingScroll = false;
    if (wasDecelerating)
        Q_EMIT didEndDecelerating();
    if (wasAnimating)
        Q_EMIT didEndScrollingAnimation();
}

void ScrollView::applyOffset(const QPointF &offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeContentView();
    layoutContent();
    Q_EMIT didScroll();
}

QSize ScrollView::contentViewSize() const
{
    return {qMax(qCeil(m_contentSize.width()), width()), qCeil(m_contentSize.height())};
}

void ScrollView::placeContentView()
{
    m_contentView->setGeometry(QRect(QPoint(qRound(-m_offset.x()), qRound(-m_offset.y())), contentViewSize()));
}

ScrollView::Motion ScrollView::motion(bool glide) const
{
    if (glide)
        return {2 * kAnimationMilliseconds, QEasingCurve::OutQuad};
    return {kAnimationMilliseconds, QEasingCurve::InOutQuad};
}

void ScrollView::animateTo(const QPointF &target, bool glide)
{
    const Motion m = motion(glide);
    if (m.milliseconds <= 0) {
        applyOffset(target);
        finishMove();
        return;
    }
    auto *a = new QVariantAnimation(this);
    a->setStartValue(m_offset);
    a->setEndValue(target);
    a->setDuration(m.milliseconds);
    a->setEasingCurve(m.curve);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyOffset(v.toPointF()); });
    connect(a, &QAbstractAnimation::finished, this, [this, a] {
        m_animation = nullptr;
        a->deleteLater();
        finishMove();
        // The view may have grown while it moved (a keyboard going down under a scroll
        // to a row): the end it aimed at may lie past the end it has now.
        if (!m_animation)
            settleAtEnd(false);
    });
    m_animation = a;
    a->start();
}

void ScrollView::glideTo(const QPointF &target)
{
    m_decelerating = true;
    m_glideTarget = target;
    Q_EMIT willBeginDecelerating();
    if (target == m_offset)
        finishMove();
    else
        animateTo(target, true);
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContentView();
    layoutContent();
    settleAtEnd(false);
}

void ScrollView::wheelEvent(QWheelEvent *event)
{
    if (!m_scrollEnabled) {
        event->ignore();
        return;
    }
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * kWheelStep;
    if (!canScrollHorizontally())
        delta.setX(0);
    if (!canScrollVertically())
        delta.setY(0);
    if (delta.isNull()) {
        event->ignore();
        return;
    }
    event->accept();
    // A mouse drag holds the content; the wheel waits for it.
    if (holdsDrag())
        return;
    // A touchpad's glide after the fingers left stops at the end: only the user pulls.
    stepByUser(-delta, event->phase() != Qt::ScrollMomentum);
}

void ScrollView::keyPressEvent(QKeyEvent *event)
{
    if (!m_scrollEnabled || !canScrollVertically() || holdsDrag()
        || (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    const qreal page = qMax<qreal>(kWheelStep, height() - m_inset.top() - m_inset.bottom() - kWheelStep);
    const qreal y = m_offset.y();
    const qreal top = minimumContentOffset().y();
    const qreal bottom = maximumContentOffset().y();
    qreal step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
        step = -kWheelStep;
        break;
    case Qt::Key_Down:
        step = kWheelStep;
        break;
    case Qt::Key_PageUp:
        step = -page;
        break;
    case Qt::Key_PageDown:
        step = page;
        break;
    // At an end, Home and End pull on as a page would.
    case Qt::Key_Home:
        step = y > top ? top - y : -page;
        break;
    case Qt::Key_End:
        step = y < bottom ? bottom - y : page;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    stepByUser(QPointF(0, step), true);
}

void ScrollView::stepByUser(const QPointF &step, bool pulls)
{
    if (!m_userPull)
        stopScrolling();
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    QPointF next(qBound(min.x(), m_offset.x() + step.x(), max.x()), m_offset.y());
    bool pullEnded = false;
    bool pullBegan = false;
    if (m_userPull) {
        const qreal before = m_pullDistance;
        const qreal edge = before < 0 ? min.y() : max.y();
        m_pullDistance += step.y();
        if ((before < 0) != (m_pullDistance < 0) || m_pullDistance == 0) {
            // Turned back into the range.
            next.setY(qBound(min.y(), edge + m_pullDistance, max.y()));
            pullEnded = true;
        } else {
            // The content follows at half speed, as under a finger, and no further than a
            // good pull.
            const qreal limit = qMax<qreal>(height(), 6 * kWheelStep);
            m_pullDistance = qBound(-limit, m_pullDistance, limit);
            next.setY(edge + m_pullDistance / 2);
        }
    } else {
        const qreal y = m_offset.y();
        const qreal wanted = y + step.y();
        const bool mayPull = pulls && m_bounces && dragsVertically();
        if (wanted < min.y()) {
            pullBegan = mayPull && y <= min.y();
            m_pullDistance = pullBegan ? step.y() : 0;
            next.setY(min.y() + m_pullDistance / 2);
        } else if (wanted > max.y()) {
            pullBegan = mayPull && y >= max.y();
            m_pullDistance = pullBegan ? step.y() : 0;
            next.setY(max.y() + m_pullDistance / 2);
        } else {
            next.setY(wanted);
        }
    }
    if (pullBegan) {
        m_userPull = true;
        m_dragging = true;
        Q_EMIT willBeginDragging();
    }
    m_userStep = true;
    applyOffset(next);
    m_userStep = false;
    if (pullEnded) {
        endUserPull();
    } else if (m_userPull) {
        DelayedCall::cancelPreviousPerformRequests(this, kEndUserPull, QVariant());
        DelayedCall::performAfterDelay(this, kEndUserPull, QVariant(), kPullSettleMilliseconds, [this] { endUserPull(); });
    }
}

void ScrollView::endUserPull()
{
    if (!m_userPull)
        return;
    DelayedCall::cancelPreviousPerformRequests(this, kEndUserPull, QVariant());
    m_userPull = false;
    m_pullDistance = 0;
    m_dragging = false;
    // Let go as a finger would be, at rest: past an end it springs back.
    const bool springsBack = clamped(m_offset) != m_offset;
    Q_EMIT didEndDragging(springsBack);
    // A listener that moved the content itself (a header scrolling into view) owns the move.
    if (!springsBack || m_animation || m_decelerating)
        return;
    glideTo(clamped(m_offset));
}

bool ScrollView::glidesAfterDrag(const QPointF &velocity) const
{
    return clamped(m_offset) != m_offset || std::hypot(velocity.x(), velocity.y()) > 200;
}

QPointF ScrollView::glideTarget(const QPointF &velocity) const
{
    // Past an end it springs back; inside the range it glides on for a moment.
    if (clamped(m_offset) != m_offset)
        return clamped(m_offset);
    constexpr qreal kGlideSeconds = 0.3;
    return clamped(m_offset + velocity * kGlideSeconds);
}

void ScrollView::trackPress(const QPointF &viewPos, qint64 timestamp)
{
    // A press ends the wheel's pull first, as a finger lifted would.
    if (m_userPull)
        endUserPull();
    if (m_decelerating && resumesCaughtGlide()) {
        // Held where it is; trackRelease lets it go on unless a drag takes over.
        dropAnimation();
        m_glidePaused = true;
    } else if (m_decelerating || m_animation) {
        // A press during a glide catches the content where it is, as a finger would.
        stopScrolling();
    }
    m_tracking = true;
    m_mode = Mode::Pending;
    m_pressPos = viewPos;
    m_lastPos = viewPos;
    m_startOffset = m_offset;
    m_velocity = {};
    m_lastTime = timestamp;
    pressed(viewPos);
}

bool ScrollView::trackMove(const QPointF &viewPos, qint64 timestamp)
{
    const QPointF total = viewPos - m_pressPos;
    if (m_mode == Mode::Pending) {
        if (qAbs(total.x()) < kDragThreshold && qAbs(total.y()) < kDragThreshold)
            return false;
        const bool horizontal = qAbs(total.x()) > qAbs(total.y());
        if (horizontal ? dragsHorizontally() : dragsVertically()) {
            m_mode = Mode::Dragging;
            m_dragging = true;
            // A held glide is forgotten (it never ends): the drag decides where the content rests.
            if (m_glidePaused) {
                m_glidePaused = false;
                m_decelerating = false;
            }
            Q_EMIT willBeginDragging();
        } else if (horizontal && beginHorizontalSwipe(m_pressPos)) {
            m_mode = Mode::Swiping;
        } else {
            m_mode = Mode::None;
            return false;
        }
    }
    const qint64 dt = qMax<qint64>(1, timestamp - m_lastTime);
    const QPointF step = viewPos - m_lastPos;
    m_velocity = -step * 1000.0 / dt;
    m_lastPos = viewPos;
    m_lastTime = timestamp;
    if (m_mode == Mode::Swiping) {
        horizontalSwipeMoved(total.x());
        return true;
    }
    if (m_mode != Mode::Dragging)
        return false;

    const QPointF wanted = m_startOffset - total;
    const QPointF limit = clamped(wanted);
    // Past an end the content follows the pointer at half speed.
    QPointF next = m_bounces ? limit + (wanted - limit) / 2 : limit;
    if (!dragsHorizontally())
        next.setX(m_offset.x());
    if (!dragsVertically())
        next.setY(m_offset.y());
    applyOffset(next);
    return true;
}

void ScrollView::trackRelease(qint64 timestamp)
{
    m_tracking = false;
    const Mode mode = m_mode;
    m_mode = Mode::None;
    if (mode == Mode::Swiping) {
        horizontalSwipeEnded(m_lastPos.x() - m_pressPos.x(), -m_velocity.x());
        return;
    }
    if (mode != Mode::Dragging) {
        if (m_glidePaused) {
            m_glidePaused = false;
            animateTo(m_glideTarget, true);
        }
        return;
    }
    m_dragging = false;
    // A pointer that rested before letting go has no speed left.
    const QPointF velocity = timestamp - m_lastTime > 100 ? QPointF() : m_velocity;
    const bool glides = glidesAfterDrag(velocity);
    Q_EMIT didEndDragging(glides);
    // A listener that started a move of its own (a jump from a title tap, a header
    // scrolling into view) leaves that move alone to end where it aims.
    if (!glides || m_animation || m_decelerating)
        return;
    // Listeners may have changed the range (a header starting to refresh): aim at it as it is now.
    glideTo(glideTarget(velocity));
}
