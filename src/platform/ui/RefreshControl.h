#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class ScrollView;

// What the pull-to-refresh header and the load-more footer share: a strip across a
// scroll view that rides along an edge of its content and shows the title of its
// state, and the callback that asks for data when it starts refreshing. Each kind
// says where it sits and what moves it from state to state.
class RefreshControl : public QWidget
{
    Q_OBJECT
public:
    // Pulling: a header dragged far enough to refresh once let go. NoMoreData: a footer
    // whose list has run out; it asks for nothing until it is reset.
    enum class State { Idle, Pulling, Refreshing, NoMoreData };
    Q_ENUM(State)

    State state() const { return m_state; }
    bool isRefreshing() const { return m_state == State::Refreshing; }
    void setTitle(const QString &title, State state);
    QString title(State state) const { return m_titles.value(state); }
    QString currentTitle() const { return m_titles.value(m_state); }
    void setRefreshingCallback(std::function<void()> refreshing) { m_refreshing = std::move(refreshing); }

Q_SIGNALS:
    void stateChanged(RefreshControl::State state);

protected:
    // Becomes a child of `scrollView` and follows its content from then on; the subclass
    // places itself first (follow()) and shows itself.
    RefreshControl(ScrollView *scrollView, std::function<void()> refreshing, const QString &name,
                   QHash<State, QString> titles);

    ScrollView *scrollView() const { return m_scrollView; }
    void setState(State state);
    void runRefreshingCallback();
    // Across the scroll view at `top` (its coordinates), above the content.
    void placeAt(int top, int height);
    // On every scroll, change of the content's size and resize of the scroll view: where
    // the strip sits now, and what that does to the state.
    virtual void follow() = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<ScrollView> m_scrollView;
    std::function<void()> m_refreshing;
    State m_state = State::Idle;
    QHash<State, QString> m_titles;
    QLabel *m_label = nullptr;
};
