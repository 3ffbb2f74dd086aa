#pragma once

#include "platform/ui/RefreshControl.h"

// Pull-to-refresh above a scroll view's content. Dragging the content down past the
// header's height (or pulling it so with the wheel or the keys, see ScrollView) turns
// "idle" into "pulling"; letting go there starts refreshing:
// the header stays in view (the top inset grows by its height) and the refreshing
// callback runs. endRefreshing() puts the inset back. Each state has its own title.
class RefreshHeader : public RefreshControl
{
    Q_OBJECT
public:
    static constexpr int kHeight = 54;

    // Becomes a child of `scrollView` and follows its content.
    RefreshHeader(ScrollView *scrollView, std::function<void()> refreshing);

    // Starting while already refreshing does nothing.
    void beginRefreshing();
    void endRefreshing();

private:
    void follow() override;
    void dragEnded();

    int m_insetAdded = 0;
};
