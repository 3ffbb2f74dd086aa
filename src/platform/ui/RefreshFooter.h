#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class ScrollView;

// Load-more below a scroll view's content. It sits right after the content (the
// bottom inset grows by its height so it can be seen), starts refreshing when a
// drag brings it fully into view or when it is clicked, and runs the refreshing
// callback. endRefreshing() makes it ready again; endRefreshingWithNoMoreData()
// shows the no-more-data title and stops triggering until resetNoMoreData().
class RefreshFooter : public QWidget
{
    Q_OBJECT
public:
    enum class State { Idle, Refreshing, NoMoreData };
    Q_ENUM(State)
    static constexpr int kHeight = 44;

    RefreshFooter(ScrollView *scrollView, std::function<void()> refreshing);
    ~RefreshFooter() override;

    State state() const { return m_state; }
    bool isRefreshing() const { return m_state == State::Refreshing; }
    void setTitle(const QString &title, State state);
    QString title(State state) const { return m_titles.value(state); }
    QString currentTitle() const;
    void setRefreshingCallback(std::function<void()> refreshing) { m_refreshing = std::move(refreshing); }

    void beginRefreshing();
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();

Q_SIGNALS:
    void stateChanged(RefreshFooter::State state);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setState(State state);
    void follow();

    QPointer<ScrollView> m_scrollView;
    std::function<void()> m_refreshing;
    State m_state = State::Idle;
    QHash<State, QString> m_titles;
    QLabel *m_label = nullptr;
};
