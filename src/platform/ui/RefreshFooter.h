#pragma once

#include "platform/ui/RefreshControl.h"

// Load-more below a scroll view's content. It sits right after the content (the
// bottom inset grows by its height so it can be seen), starts refreshing when the
// user's scrolling (a drag and its glide, the wheel, the keys) brings it fully into
// view or when it is clicked, and runs the refreshing callback. endRefreshing() makes it ready again; endRefreshingWithNoMoreData()
// shows the no-more-data title and stops triggering until resetNoMoreData().
class RefreshFooter : public RefreshControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    RefreshFooter(ScrollView *scrollView, std::function<void()> refreshing);
    ~RefreshFooter() override;

    void beginRefreshing();
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void follow() override;
};
