#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class ScrollView;

// Pull-to-refresh above a scroll view's content. Dragging the content down past the
// header's height turns "idle" into "pulling"; letting go there starts refreshing:
// the header stays in view (the top inset grows by its height) and the refreshing
// callback runs. endRefreshing() puts the inset back. Each state has its own title.
class RefreshHeader : public QWidget
{
    Q_OBJECT
public:
    enum class State { Idle, Pulling, Refreshing };
    Q_ENUM(State)
    static constexpr int kHeight = 54;

    // Becomes a child of `scrollView` and follows its content.
    RefreshHeader(ScrollView *scrollView, std::function<void()> refreshing);

    State state() const { return m_state; }
    bool isRefreshing() const { return m_state == State::Refreshing; }
    void setTitle(const QString &title, State state);
    QString title(State state) const { return m_titles.value(state); }
    QString currentTitle() const;
    void setRefreshingCallback(std::function<void()> refreshing) { m_refreshing = std::move(refreshing); }

    // Starting while already refreshing does nothing.
    void beginRefreshing();
    void endRefreshing();

Q_SIGNALS:
    void stateChanged(RefreshHeader::State state);

private:
    void setState(State state);
    void follow();
    void dragEnded();

    QPointer<ScrollView> m_scrollView;
    std::function<void()> m_refreshing;
    State m_state = State::Idle;
    QHash<State, QString> m_titles;
    QLabel *m_label = nullptr;
    int m_insetAdded = 0;
};
