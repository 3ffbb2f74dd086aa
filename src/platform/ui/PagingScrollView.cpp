#include "platform/ui/PagingScrollView.h"

#include "platform/ui/ScrollView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <cmath>

namespace {
bool g_animationsEnabled = true;
}

// Sees every press, move and release before the widget under the pointer does, so a
// horizontal drag that starts over a page's content (a list, a button in a row) pages.
// A vertical scroller inside a page keeps its own (vertical) drags: both trackers
// decide the direction at the same threshold, and this one never takes a drag that
// a horizontally scrolling view inside the page could use.
class PagingTracker : public QObject
{
public:
    static PagingTracker &instance()
    {
        static auto *tracker = [] {
            auto *t = new PagingTracker;
            qApp->installEventFilter(t);
            return t;
        }();
        return *tracker;
    }

    void forget(PagingScrollView *view)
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
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        // An ignored event comes back here once per parent it propagates to; only the first counts.
        if (mouse->timestamp() == m_lastTimestamp && type == m_lastType && mouse->globalPosition() == m_lastGlobal
            && m_lastReceiver && m_lastReceiver != widget && widget->isAncestorOf(m_lastReceiver))
            return m_lastResult;
        m_lastTimestamp = mouse->timestamp();
        m_lastType = type;
        m_lastGlobal = mouse->globalPosition();
        m_lastReceiver = widget;
        m_lastResult = handle(widget, mouse);
        return m_lastResult;
    }

private:
    bool handle(QWidget *widget, QMouseEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            m_active = nullptr;
            m_inner.clear();
            if (event->button() != Qt::LeftButton)
                return false;
            QList<QPointer<ScrollView>> inner;
            PagingScrollView *view = nullptr;
            for (QWidget *w = widget; w; w = w->parentWidget()) {
                if (auto *pager = qobject_cast<PagingScrollView *>(w); pager && pager->isScrollEnabled()) {
                    view = pager;
                    break;
                }
                if (auto *sv = qobject_cast<ScrollView *>(w)) {
                    if (sv->isScrollEnabled() && sv->canScrollHorizontally())
                        return false; // a sideways scroller inside the page owns sideways drags
                    inner << sv;
                }
            }
            if (!view)
                return false;
            m_active = view;
            m_inner = inner;
            m_pressTarget = widget;
            view->trackPress(view->mapFromGlobal(event->globalPosition()), event->timestamp());
            return false;
        }
        case QEvent::MouseMove: {
            if (!m_active || !(event->buttons() & Qt::LeftButton))
                return false;
            for (const auto &sv : std::as_const(m_inner)) {
                if (sv && sv->isDragging()) {
                    m_active->m_mode = PagingScrollView::Mode::None;
                    return false;
                }
            }
            const bool wasTaken = m_active->m_mode == PagingScrollView::Mode::Dragging;
            const bool taken =
                m_active->trackMove(m_active->mapFromGlobal(event->globalPosition()), event->timestamp());
            if (taken && !wasTaken)
                cancelPress();
            return taken;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_active || event->button() != Qt::LeftButton)
                return false;
            QPointer<PagingScrollView> view = m_active;
            m_active = nullptr;
            const bool taken = view->m_mode == PagingScrollView::Mode::Dragging;
            view->trackRelease(event->timestamp());
            return taken;
        }
        default:
            return false;
        }
    }

    // The child that got the press hears a release far outside itself, so it does not click.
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

    QPointer<PagingScrollView> m_active;
    QList<QPointer<ScrollView>> m_inner;
    QPointer<QWidget> m_pressTarget;
    bool m_synthesizing = false;
    QPointF m_lastGlobal;
    QPointer<QWidget> m_lastReceiver;
    quint64 m_lastTimestamp = 0;
    QEvent::Type m_lastType = QEvent::None;
    bool m_lastResult = false;
};

PagingScrollView::PagingScrollView(QWidget *parent)
    : QWidget(parent)
{
    PagingTracker::instance();
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    setAttribute(Qt::WA_StyledBackground, true);
    placeContentView();
}

PagingScrollView::~PagingScrollView()
{
    PagingTracker::instance().forget(this);
    if (m_animation) {
        m_animation->disconnect(this);
        m_animation->stop();
    }
}

void PagingScrollView::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool PagingScrollView::animationsEnabled()
{
    return g_animationsEnabled;
}

void PagingScrollView::setContentSize(const QSizeF &size)
{
    m_contentSize = QSizeF(qMax<qreal>(0, size.width()), qMax<qreal>(0, size.height()));
    placeContentView();
}

int PagingScrollView::pageCount() const
{
    if (width() <= 0)
        return 0;
    return qMax(1, int(std::ceil(m_contentSize.width() / width() - 1e-9)));
}

int PagingScrollView::currentPage() const
{
    if (width() <= 0)
        return 0;
    return qBound(0, int(std::lround(m_offset.x() / width())), qMax(0, pageCount() - 1));
}

qreal PagingScrollView::maximumContentOffsetX() const
{
    return qMax<qreal>(0, m_contentSize.width() - width());
}

qreal PagingScrollView::clampedX(qreal x) const
{
    return qBound<qreal>(0, x, maximumContentOffsetX());
}

void PagingScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
}

void PagingScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return;
    stopScrolling();
    if (!animated || offset == m_offset) {
        applyOffset(offset);
        return;
    }
    m_animatingScroll = true;
    animateTo(offset);
}

void PagingScrollView::stopScrolling()
{
    m_settlePaused = false;
    if (m_animation) {
        QVariantAnimation *a = m_animation;
        m_animation = nullptr;
        a->disconnect(this);
        a->stop();
        a->deleteLater();
    }
    finishMove();
}

void PagingScrollView::finishMove()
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

void PagingScrollView::applyOffset(const QPointF &offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    placeContentView();
    Q_EMIT didScroll();
}

void PagingScrollView::placeContentView()
{
    const int w = qMax(qCeil(m_contentSize.width()), width());
    const int h = qMax(qCeil(m_contentSize.height()), height());
    m_contentView->setGeometry(qRound(-m_offset.x()), qRound(-m_offset.y()), w, h);
}

void PagingScrollView::animateTo(const QPointF &target)
{
    if (!g_animationsEnabled) {
        applyOffset(target);
        finishMove();
        return;
    }
    auto *a = new QVariantAnimation(this);
    a->setStartValue(m_offset);
    a->setEndValue(target);
    a->setDuration(kAnimationMilliseconds);
    a->setEasingCurve(QEasingCurve::OutCubic);
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyOffset(v.toPointF()); });
    connect(a, &QAbstractAnimation::finished, this, [this, a] {
        m_animation = nullptr;
        a->deleteLater();
        finishMove();
    });
    m_animation = a;
    a->start();
}

void PagingScrollView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeContentView();
}

void PagingScrollView::trackPress(const QPointF &viewPos, qint64 timestamp)
{
    if (m_decelerating) {
        // A finger catches a settling page where it is; if it lets go without dragging, the page
        // settles on; if it drags, the settle is forgotten and the new drag decides the page.
        if (m_animation) {
            QVariantAnimation *a = m_animation;
            m_animation = nullptr;
            a->disconnect(this);
            a->stop();
            a->deleteLater();
        }
        m_settlePaused = true;
    } else if (m_animation) {
        stopScrolling();
    }
    m_tracking = true;
    m_mode = Mode::Pending;
    m_pressPos = viewPos;
    m_lastPos = viewPos;
    m_startOffsetX = m_offset.x();
    m_velocity = 0;
    m_lastTime = timestamp;
}

bool PagingScrollView::trackMove(const QPointF &viewPos, qint64 timestamp)
{
    const QPointF total = viewPos - m_pressPos;
    if (m_mode == Mode::Pending) {
        if (qAbs(total.x()) < kDragThreshold && qAbs(total.y()) < kDragThreshold)
            return false;
        if (qAbs(total.x()) <= qAbs(total.y()) || width() <= 0) {
            m_mode = Mode::None;
            return false;
        }
        m_mode = Mode::Dragging;
        m_dragging = true;
        if (m_settlePaused) {
            m_settlePaused = false;
            m_decelerating = false;
        }
        Q_EMIT willBeginDragging();
    }
    if (m_mode != Mode::Dragging)
        return false;
    const qint64 dt = qMax<qint64>(1, timestamp - m_lastTime);
    m_velocity = -(viewPos.x() - m_lastPos.x()) * 1000.0 / dt;
    m_lastPos = viewPos;
    m_lastTime = timestamp;

    qreal wanted = m_startOffsetX - total.x();
    const qreal limit = clampedX(wanted);
    wanted = m_bounces ? limit + (wanted - limit) / 2 : limit;
    applyOffset(QPointF(wanted, m_offset.y()));
    return true;
}

void PagingScrollView::trackRelease(qint64 timestamp)
{
    m_tracking = false;
    const Mode mode = m_mode;
    m_mode = Mode::None;
    if (mode != Mode::Dragging) {
        if (m_settlePaused) {
            m_settlePaused = false;
            animateTo(m_settleTarget);
        }
        return;
    }
    m_dragging = false;
    const qreal w = width();
    // A pointer that rested before letting go has no speed left.
    const qreal velocity = timestamp - m_lastTime > 100 ? 0 : m_velocity;
    const qreal position = m_offset.x() / w;
    int page;
    if (velocity > kFlickVelocity)
        page = int(std::floor(position)) + 1;
    else if (velocity < -kFlickVelocity)
        page = int(std::ceil(position)) - 1;
    else
        page = int(std::lround(position));
    // One flick turns one page, however fast.
    const int startPage = int(std::lround(m_startOffsetX / w));
    page = qBound(startPage - 1, page, startPage + 1);
    page = qBound(0, page, qMax(0, pageCount() - 1));
    const QPointF target(clampedX(page * w), m_offset.y());
    const bool willDecelerate = target != m_offset;
    Q_EMIT didEndDragging(willDecelerate);
    if (!willDecelerate)
        return;
    // Listeners may have moved the content already (a jump from a title tap).
    if (m_animation || m_decelerating || m_offset == target)
        return;
    m_decelerating = true;
    m_settleTarget = target;
    Q_EMIT willBeginDecelerating();
    animateTo(target);
}
