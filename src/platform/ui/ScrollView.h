#pragma once

#include <QEasingCurve>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QVariantAnimation;

// A scrolling viewport in the manner of a phone: `contentView()` holds the content
// (lay it out in content coordinates, from 0,0 to contentSize()), `contentOffset()`
// is the content point shown at the view's top-left corner, and `contentInset()`
// widens the scrollable range around the content (a 64-point top inset lets the
// first row rest under a bar; a refreshing header adds its height).
//
// Dragging with the mouse scrolls (past the ends with a rubber band unless bounces()
// is off, snapping back on release), a quick release keeps gliding (deceleration),
// and the wheel scrolls within the range. A drag that starts on a child widget
// (a button in a cell) takes the press away from that child, so it does not click.
//
// The wheel and, while the view has the focus, the keys (arrows, Page Up/Down,
// Home/End) reach what a drag reaches: a turn that starts at an end pulls the
// content past it as a drag would, and the pull ends like a drag let go once the
// wheel has rested for kPullSettleMilliseconds (on the repeating timers' clock), so a
// refresh header under the pull loads and the content springs back. A step that
// starts inside the range stops at the end. Views give themselves the focus as they
// like (a table takes it on a click, unless a text input has the keys).
//
// The events come as signals: didScroll on every change of the offset;
// willBeginDragging, didEndDragging(willDecelerate), willBeginDecelerating and
// didEndDecelerating around drags; didEndScrollingAnimation after an animated
// setContentOffset(). A listener that moves the content itself when a drag ends
// (an animated setContentOffset()) owns that move: no glide starts against it.
//
// Scroll views inside each other: the innermost one under the pointer that can
// scroll takes the drags it can use; one that takesDragsLeftInside() (a pager)
// takes those the views inside it let go.
class ScrollView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDragThreshold = 8;
    static constexpr int kWheelStep = 40; // points per wheel notch
    static constexpr int kAnimationMilliseconds = 300;
    static constexpr int kPullSettleMilliseconds = 250;

    explicit ScrollView(QWidget *parent = nullptr);
    ~ScrollView() override;

    QWidget *contentView() const { return m_contentView; }

    QPointF contentOffset() const { return m_offset; }
    // Not clamped: code may place the content anywhere (as a refreshing header does).
    void setContentOffset(const QPointF &offset, bool animated = false);
    QSizeF contentSize() const { return m_contentSize; }
    // Content that gets shorter than the offset reaches pulls a view at rest back to
    // the new end (no empty band stays below the content); so does a view that grows.
    void setContentSize(const QSizeF &size);
    QMargins contentInset() const { return m_inset; }
    void setContentInset(const QMargins &inset);

    // The range a drag or the wheel settles in.
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;

    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    // Lets short content be dragged vertically (pull-to-refresh on an empty list needs it).
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool always) { m_alwaysBounceVertical = always; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    // Whether the user moves the content now: a drag (also the wheel's pull past an
    // end), the glide after it, or a step of the wheel or the keys.
    bool isScrollingByUser() const { return m_dragging || m_decelerating || m_userStep; }
    bool canScrollVertically() const;
    bool canScrollHorizontally() const;

    bool isBeingDestroyed() const { return m_destroying; }

    // Stops a glide or an animated scroll where it is.
    void stopScrolling();

Q_SIGNALS:
    void didScroll();
    void willBeginDragging();
    void didEndDragging(bool willDecelerate);
    void willBeginDecelerating();
    void didEndDecelerating();
    void didEndScrollingAnimation();
    void contentSizeChanged();

protected:
    // Called after the offset, the size or the insets changed; subclasses place their content here.
    virtual void layoutContent() {}
    // A mostly horizontal drag on content that does not scroll sideways: a subclass may take it
    // (a row's swipe) by returning true, then hears the moves and the end, in view coordinates.
    virtual bool beginHorizontalSwipe(const QPointF &position)
    {
        Q_UNUSED(position)
        return false;
    }
    virtual void horizontalSwipeMoved(qreal dx) { Q_UNUSED(dx) }
    virtual void horizontalSwipeEnded(qreal dx, qreal velocity)
    {
        Q_UNUSED(dx)
        Q_UNUSED(velocity)
    }
    // A press anywhere in the view (before any drag starts), in view coordinates.
    virtual void pressed(const QPointF &position) { Q_UNUSED(position) }

    // What a kind of scroll view (a pager) changes in how drags are taken and end; the
    // tracking, the rubber band, the animations and the events stay the same.
    //
    // Whether a drag along an axis is this view's: the direction is chosen once the pointer
    // has moved kDragThreshold points. A drag along an axis the view does not take goes to a
    // row's swipe or to an enclosing view; while a drag goes on, such an axis stays put.
    virtual bool dragsHorizontally() const { return canScrollHorizontally(); }
    virtual bool dragsVertically() const { return canScrollVertically(); }
    // A view that takes the drags the scroll views inside it let go (a pager whose pages
    // hold lists): the scroll view nearest the pointer has the first say.
    virtual bool takesDragsLeftInside() const { return false; }
    // Whether a drag let go with `velocity` (points per second, in content direction) goes
    // on moving, and to where; asked again after didEndDragging, whose listeners may have
    // changed the range.
    virtual bool glidesAfterDrag(const QPointF &velocity) const;
    virtual QPointF glideTarget(const QPointF &velocity) const;
    // A press stops a glide where it is. A view that may come to rest only at some offsets
    // (a pager's pages) holds it instead and lets it go on when the press ends without a drag.
    virtual bool resumesCaughtGlide() const { return false; }
    struct Motion {
        int milliseconds; // 0: the move happens at once, before the call returns
        QEasingCurve::Type curve;
    };
    // The animation of a glide after a drag, or of an animated setContentOffset().
    virtual Motion motion(bool glide) const;
    // The content view spans at least the view's width and exactly the content's height.
    virtual QSize contentViewSize() const;

    QPointF clamped(const QPointF &offset) const;
    // The offset when the current (or last) press began.
    QPointF dragStartOffset() const { return m_startOffset; }

    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class ScrollTracker;
    enum class Mode { None, Pending, Dragging, Swiping };

    bool holdsDrag() const { return m_mode == Mode::Dragging || m_mode == Mode::Swiping; }
    void applyOffset(const QPointF &offset);
    // A view at rest whose offset lies past the end of its range settles at the end.
    void settleAtEnd(bool horizontally);
    // A step of the wheel or the keys; `pulls`: it may pull the content past an end.
    void stepByUser(const QPointF &step, bool pulls);
    void endUserPull();
    void placeContentView();
    void animateTo(const QPointF &target, bool glide);
    void glideTo(const QPointF &target);
    void dropAnimation();
    // Clears the moving flags and says which move ended.
    void finishMove();
    // From the press/move/release the tracker sees anywhere inside this view.
    void trackPress(const QPointF &viewPos, qint64 timestamp);
    bool trackMove(const QPointF &viewPos, qint64 timestamp); // true: the move is taken
    void trackRelease(qint64 timestamp);

    QWidget *m_contentView = nullptr;
    QPointF m_offset;
    QSizeF m_contentSize;
    QMargins m_inset;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_scrollEnabled = true;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_animatingScroll = false;
    bool m_destroying = false;
    bool m_glidePaused = false;
    bool m_userStep = false;
    bool m_userPull = false;
    qreal m_pullDistance = 0; // how far the wheel or keys went past the end, before damping
    QPointF m_glideTarget;

    Mode m_mode = Mode::None;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QPointF m_startOffset;
    QPointF m_velocity; // points per second, in content direction
    qint64 m_lastTime = 0;
    QPointer<QVariantAnimation> m_animation;
};
