#pragma once

#include "platform/ui/ScrollView.h"

// A horizontally paged viewport in the manner of a phone's paging scroll view:
// `contentView()` holds the content laid out side by side, one page per view
// width, and `contentOffset()` is the content point shown at the top-left corner.
//
// A mouse drag moves the content with the pointer; on release it settles on a
// page: the next or previous one when the pointer was flicked faster than
// kFlickVelocity, otherwise the page showing most (more than half a page moved
// turns it), never more than one page away from where the drag began. Past the
// first or last page a drag follows at half speed and springs back (bounces()).
// Vertical drags and the wheel are left to the views inside the pages and around.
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
class PagingScrollView : public ScrollView
{
    Q_OBJECT
public:
    static constexpr qreal kFlickVelocity = 300; // points per second

    explicit PagingScrollView(QWidget *parent = nullptr);

    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // The page width is the view's width.
    int pageCount() const;
    // The page nearest to the current offset.
    int currentPage() const;

protected:
    // A wheel would leave the content between two pages.
    void wheelEvent(QWheelEvent *event) override;

    // Sideways drags turn pages even when there is only one (it bounces); vertical ones
    // belong to the lists inside the pages.
    bool dragsHorizontally() const override { return width() > 0; }
    bool dragsVertically() const override { return false; }
    bool takesDragsLeftInside() const override { return true; }
    bool glidesAfterDrag(const QPointF &velocity) const override;
    QPointF glideTarget(const QPointF &velocity) const override;
    // The content may rest only on a page.
    bool resumesCaughtGlide() const override { return true; }
    Motion motion(bool glide) const override;
    // Pages fill the view's height whatever height the content size gives.
    QSize contentViewSize() const override;
};
