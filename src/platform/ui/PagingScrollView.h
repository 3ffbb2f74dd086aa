#pragma once

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QVariantAnimation;

// A horizontally paged viewport in the manner of a phone's paging scroll view:
// `contentView()` holds the content laid out side by side, one page per view
// width, and `contentOffset()` is the content point shown at the top-left corner.
//
// A mouse drag moves the content with the pointer; on release it settles on a
// page: the next or previous one when the pointer was flicked faster than
// kFlickVelocity, otherwise the page showing most (more than half a page moved
// turns it), never more than one page away from where the drag began.
//
// The events come as signals, in the order a phone platform sends them:
//   drag:  willBeginDragging, didScroll..., didEndDragging(willDecelerate), then,
//          when the content still has to move to its page, willBeginDecelerating,
//          didScroll..., didEndDecelerating;
//   code:  setContentOffset() gives didScroll (one per animation frame) and, when
//          animated and the offset changes, didEndScrollingAnimation; never drag
//          or deceleration events.
// A press during a settle holds the content where it is: released without a drag,
// the settle goes on (and ends with didEndDecelerating); a drag forgets it (no
// didEndDecelerating) and settles on its own page. A press during an animated
// setContentOffset() ends it where it is, with didEndScrollingAnimation.
//
// Animations can be switched off process-wide (tests): moves then happen at once,
// with the same signals in the same order, before the call returns.
class PagingScrollView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDragThreshold = 8;
    static constexpr int kAnimationMilliseconds = 300;
    static constexpr qreal kFlickVelocity = 300; // points per second

    explicit PagingScrollView(QWidget *parent = nullptr);
    ~PagingScrollView() override;

    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    QWidget *contentView() const { return m_contentView; }

    QPointF contentOffset() const { return m_offset; }
    // Not clamped and not snapped to a page: code may place the content anywhere.
    void setContentOffset(const QPointF &offset, bool animated = false);
    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);

    // The page width is the view's width.
    int pageCount() const;
    // The page nearest to the current offset.
    int currentPage() const;
    qreal maximumContentOffsetX() const;

    // Past the first or last page a drag follows at half speed and springs back.
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    // Stops a settle or an animated move where it is, with its end signal.
    void stopScrolling();

Q_SIGNALS:
    void didScroll();
    void willBeginDragging();
    void didEndDragging(bool willDecelerate);
    void willBeginDecelerating();
    void didEndDecelerating();
    void didEndScrollingAnimation();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class PagingTracker;
    enum class Mode { None, Pending, Dragging };

    void applyOffset(const QPointF &offset);
    void placeContentView();
    void animateTo(const QPointF &target);
    void finishMove();
    qreal clampedX(qreal x) const;

    void trackPress(const QPointF &viewPos, qint64 timestamp);
    bool trackMove(const QPointF &viewPos, qint64 timestamp); // true: the move is taken
    void trackRelease(qint64 timestamp);

    QWidget *m_contentView = nullptr;
    QPointF m_offset;
    QSizeF m_contentSize;
    bool m_bounces = true;
    bool m_scrollEnabled = true;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_animatingScroll = false;
    bool m_settlePaused = false;
    QPointF m_settleTarget;

    Mode m_mode = Mode::None;
    QPointF m_pressPos;
    QPointF m_lastPos;
    qreal m_startOffsetX = 0;
    qreal m_velocity = 0; // points per second, in content direction
    qint64 m_lastTime = 0;
    QPointer<QVariantAnimation> m_animation;
};
