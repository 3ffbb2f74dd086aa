#include "platform/ui/RefreshHeader.h"

#include "platform/ui/ScrollView.h"

RefreshHeader::RefreshHeader(ScrollView *scrollView, std::function<void()> refreshing)
    : RefreshControl(scrollView, std::move(refreshing), QStringLiteral("RefreshHeader"),
                     {{State::Idle, QStringLiteral("下拉刷新")},
                      {State::Pulling, QStringLiteral("松开刷新")},
                      {State::Refreshing, QStringLiteral("正在刷新…")}})
{
    if (scrollView) {
        scrollView->setAlwaysBounceVertical(true);
        connect(scrollView, &ScrollView::didEndDragging, this, &RefreshHeader::dragEnded);
    }
    follow();
    show();
}

void RefreshHeader::follow()
{
    ScrollView *view = scrollView();
    if (!view)
        return;
    // Right above the content's top edge, wherever the content is.
    placeAt(qRound(-view->contentOffset().y()) - kHeight, kHeight);
    if (state() == State::Refreshing || !view->isDragging())
        return;
    const qreal pulled = -(view->contentOffset().y() + view->contentInset().top());
    setState(pulled >= kHeight ? State::Pulling : State::Idle);
}

void RefreshHeader::dragEnded()
{
    if (state() == State::Pulling)
        beginRefreshing();
}

void RefreshHeader::beginRefreshing()
{
    ScrollView *view = scrollView();
    if (state() == State::Refreshing || !view)
        return;
    setState(State::Refreshing);
    QMargins inset = view->contentInset();
    m_insetAdded = kHeight;
    inset.setTop(inset.top() + m_insetAdded);
    view->setContentInset(inset);
    // Scrolled into view, also right after a finger let go (the view then starts no glide of its
    // own). A finger still on the content holds it; let go, the content springs back to the new inset.
    if (!view->isDragging() && !view->isDecelerating())
        view->setContentOffset(QPointF(view->contentOffset().x(), -inset.top()), true);
    runRefreshingCallback();
}

void RefreshHeader::endRefreshing()
{
    if (state() != State::Refreshing)
        return;
    setState(State::Idle);
    ScrollView *view = scrollView();
    if (!view)
        return;
    QMargins inset = view->contentInset();
    inset.setTop(inset.top() - m_insetAdded);
    m_insetAdded = 0;
    view->setContentInset(inset);
    if (view->contentOffset().y() < -inset.top())
        view->setContentOffset(QPointF(view->contentOffset().x(), -inset.top()), true);
}
