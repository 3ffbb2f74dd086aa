#include "platform/ui/ScrollView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

// One application-wide filter sees every mouse press, move and release before the
// widget under the pointer does, so a drag can start over any child (a cell, a
// button in it) and be taken away from that child once it is clearly a drag.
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

    void forget(ScrollView *view)
    {
        if (m_active == view)
            m_active = nullptr;
    }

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
            if (event->button() != Qt::LeftButton)
                return false;
            ScrollView *view = nullptr;
            for (QWidget *w = widget; w; w = w->parentWidget()) {
                if (auto *sv = qobject_cast<ScrollView *>(w); sv && sv->isScrollEnabled()) {
                    view = sv;
                    break;
                }
            }
            m_active = view;
            m_pressTarget = widget;
            if (view)
                view->trackPress(view->mapFromGlobal(event->globalPosition()), event->timestamp());
            return false;
        }
        case QEvent::MouseMove: {
            if (!m_active || !(event->buttons() & Qt::LeftButton))
                return false;
            const bool wasTaken = m_active->m_mode == ScrollView::Mode::Dragging
                || m_active->m_mode == ScrollView::Mode::Swiping;
            const bool taken = m_active->trackMove(m_active->mapFromGlobal(event->globalPosition()), event->timestamp());
            if (taken && !wasTaken)
                cancelPress();
            return taken;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_active || event->button() != Qt::LeftButton)
                return false;
            QPointer<ScrollView> view = m_active;
            m_active = nullptr;
            const bool taken = view->m_mode == ScrollView::Mode::Dragging || view->m_mode == ScrollView::Mode::Swiping;
            view->trackRelease(view->mapFromGlobal(event->globalPosition()), event->timestamp());
            return taken;
        }
        default:
            return false;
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

    QPointer<ScrollView> m_active;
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
    if (m_animation)
        m_animation->stop();
    // Children (a refresh footer giving back its inset) must not reach into a half-destroyed view.
    m_destroying = true;
    const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
}

void ScrollView::setContentSize(const QSizeF &size)
{
    m_contentSize = QSizeF(qMax<qreal>(0, size.width()), qMax<qreal>(0, size.height()));
    placeContentView();
    layoutContent();
    // Content that got shorter under a view at rest (rows or a footer gone) would
    // leave an empty band at the end until the next touch: the view settles at the
    // new end instead. A finger or a glide still in progress settles it itself.
    if (m_tracking || m_dragging || m_decelerating || m_animatingScroll)
        return;
    const QPointF max = maximumContentOffset();
    const QPointF settled(qMin(m_offset.x(), max.x()), qMin(m_offset.y(), max.y()));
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
    if (m_animation) {
        QVariantAnimation *a = m_animation;
        m_animation = nullptr;
        a->disconnect(this);
        a->stop();
        a->deleteLater();
    }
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

void ScrollView::placeContentView()
{
    const int w = qMax(qCeil(m_contentSize.width()), width());
    const int h = qCeil(m_contentSize.height());
    m_contentView->setGeometry(qRound(-m_offset.x()), qRound(-m_offset.y()), w, h);
}

void ScrollView::animateTo(const QPointF &target, bool deceleration)
{
    auto *a = new QVariantAnimation(this);
    a->setStartValue(m_offset);
    a->setEndValue(target);
    a->setDuration(deceleration ? 2 * kAnimationMilliseconds : kAnimationMilliseconds);
    a->setEasingCurve(deceleration ? QEasingCurve::OutQuad : QEasingCurve::InOutQuad);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyOffset(v.toPointF()); });
    connect(a, &QAbstractAnimation::finished, this, [this, a] {
        m_animation = nullptr;
        a->deleteLater();
        const bool wasDecelerating = m_decelerating;
        const bool wasAnimating = m_animatingScroll;
        m_decelerating = false;
        m_animatingScroll = false;
        if (wasDecelerating)
            Q_EMIT didEndDecelerating();
        if (wasAnimating)
            Q_EMIT didEndScrollingAnimation();
    });
    m_animation = a;
    a->start();
}

void ScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContentView();
    layoutContent();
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
    if (maximumContentOffset().y() <= minimumContentOffset().y())
        delta.setY(0);
    if (delta.isNull()) {
        event->ignore();
        return;
    }
    stopScrolling();
    applyOffset(clamped(m_offset - delta));
    event->accept();
}

void ScrollView::trackPress(const QPointF &viewPos, qint64 timestamp)
{
    // A press during a glide catches the content where it is, as a finger would.
    if (m_decelerating || m_animation)
        stopScrolling();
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
        if (horizontal && !canScrollHorizontally()) {
            if (!beginHorizontalSwipe(m_pressPos)) {
                m_mode = Mode::None;
                return false;
            }
            m_mode = Mode::Swiping;
        } else if (!horizontal && !canScrollVertically()) {
            m_mode = Mode::None;
            return false;
        } else {
            m_mode = Mode::Dragging;
            m_dragging = true;
            Q_EMIT willBeginDragging();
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

    QPointF wanted = m_startOffset - total;
    if (!canScrollHorizontally())
        wanted.setX(m_startOffset.x());
    const QPointF limit = clamped(wanted);
    if (m_bounces) {
        // Past an end the content follows the pointer at half speed.
        wanted = limit + (wanted - limit) / 2;
    } else {
        wanted = limit;
    }
    applyOffset(wanted);
    return true;
}

void ScrollView::trackRelease(const QPointF &viewPos, qint64 timestamp)
{
    Q_UNUSED(viewPos)
    m_tracking = false;
    const Mode mode = m_mode;
    m_mode = Mode::None;
    if (mode == Mode::Swiping) {
        horizontalSwipeEnded(m_lastPos.x() - m_pressPos.x(), -m_velocity.x());
        return;
    }
    if (mode != Mode::Dragging)
        return;
    m_dragging = false;
    // A pointer that rested before letting go has no speed left.
    QPointF velocity = timestamp - m_lastTime > 100 ? QPointF() : m_velocity;
    const qreal speed = std::hypot(velocity.x(), velocity.y());
    const bool outside = clamped(m_offset) != m_offset;
    const bool willDecelerate = outside || speed > 200;
    Q_EMIT didEndDragging(willDecelerate);
    if (!willDecelerate)
        return;
    // Listeners may have changed the insets (a header starting to refresh): aim at the range as it is now.
    QPointF target = m_offset;
    if (clamped(m_offset) == m_offset) {
        constexpr qreal kGlideSeconds = 0.3;
        target = clamped(m_offset + velocity * kGlideSeconds);
    } else {
        target = clamped(m_offset);
    }
    m_decelerating = true;
    Q_EMIT willBeginDecelerating();
    if (target == m_offset) {
        m_decelerating = false;
        Q_EMIT didEndDecelerating();
        return;
    }
    animateTo(target, true);
}

void ScrollView::trackCancel()
{
    m_tracking = false;
    m_dragging = false;
    m_mode = Mode::None;
}
