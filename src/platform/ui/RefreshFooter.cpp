/*
 * Load-more footer riding just below a scroll view's content. Construction adds kHeight to the
 * bottom inset so the strip can be scrolled into view, and destruction takes that back. follow()
 * moves the strip with the content and starts refreshing when the user's scrolling shows all of
 * it. A click inside the strip also starts it. Refreshing can start only from Idle.
 * endRefreshing() and resetNoMoreData() are the ways back to Idle.
 */
#include "platform/ui/RefreshFooter.h"

#include "platform/ui/ScrollView.h"

#include <QMouseEvent>

RefreshFooter::RefreshFooter(ScrollView *scrollView, std::function<void()> refreshing)
    : RefreshControl(scrollView, std::move(refreshing), QStringLiteral("RefreshFooter"),
                     {{State::Idle, QStringLiteral("点击或上拉加载更多")},
                      {State::Refreshing, QStringLiteral("正在加载…")},
                      {State::NoMoreData, QStringLiteral("没有更多数据了")}})
{
    if (scrollView) {
        // The existing bottom inset is grown, not replaced, so insets set by others survive: a
        // bottom of 10 becomes 54.
        QMargins inset = scrollView->contentInset();
        inset.setBottom(inset.bottom() + kHeight);
        scrollView->setContentInset(inset);
    }
    follow();
    show();
}

RefreshFooter::~RefreshFooter()
{
    ScrollView *view = scrollView();
    // A scroll view already being torn down is left alone. qMax stops the inset going below zero
    // if it was lowered meanwhile.
    if (view && !view->isBeingDestroyed()) {
        QMargins inset = view->contentInset();
        inset.setBottom(qMax(0, inset.bottom() - kHeight));
        view->setContentInset(inset);
    }
}

void RefreshFooter::follow()
{
    ScrollView *view = scrollView();
    if (!view)
        return;
    // This is the content's bottom edge in the scroll view's coordinates. Content 800 high at
    // offset 500 gives 300, so the strip covers 300 to 344.
    const qreal contentBottom = view->contentSize().height() - view->contentOffset().y();
    // The check below fires only when the whole strip is inside the view, the content is not empty
    // and the offset is not above its minimum. In a view 400 high, a bottom at 300 triggers (300 +
    // 44 <= 400), while one at 380 does not.
    placeAt(qRound(contentBottom), kHeight);
    // Only a person scrolling down to it asks for more, by a drag, its glide, the wheel or
    // the keys; reloads and code that move the content do not, nor does a pull of the
    // header above on a short list.
    if (state() == State::Idle && view->isScrollingByUser() && view->contentSize().height() > 0
        && view->contentOffset().y() >= view->minimumContentOffset().y() && contentBottom + kHeight <= view->height())
        beginRefreshing();
}

void RefreshFooter::beginRefreshing()
{
    // Both Refreshing and NoMoreData are refused, so a scroll or click never runs the callback
    // twice.
    if (state() != State::Idle)
        return;
    setState(State::Refreshing);
    runRefreshingCallback();
}

void RefreshFooter::endRefreshing()
{
    // Only a running refresh ends here; NoMoreData stays until resetNoMoreData().
    if (state() == State::Refreshing)
        setState(State::Idle);
}

// This works from any state, even mid-refresh. The footer then stays silent until
// resetNoMoreData().
void RefreshFooter::endRefreshingWithNoMoreData() { setState(State::NoMoreData); }

void RefreshFooter::resetNoMoreData()
{
    if (state() == State::NoMoreData)
        setState(State::Idle);
}

void RefreshFooter::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching the scroll view, and the release then comes to
    // this widget.
    event->accept();
}

void RefreshFooter::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the strip counts. A press dragged off the strip and released elsewhere
    // starts nothing.
    if (rect().contains(event->position().toPoint()))
        beginRefreshing();
}
