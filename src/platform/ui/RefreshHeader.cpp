#include "platform/ui/RefreshHeader.h"

#include "platform/ui/ScrollView.h"

#include <QLabel>
#include <QVBoxLayout>

RefreshHeader::RefreshHeader(ScrollView *scrollView, std::function<void()> refreshing)
    : QWidget(scrollView)
    , m_scrollView(scrollView)
    , m_refreshing(std::move(refreshing))
{
    setObjectName(QStringLiteral("RefreshHeader"));
    m_titles = {{State::Idle, QStringLiteral("下拉刷新")},
                {State::Pulling, QStringLiteral("松开刷新")},
                {State::Refreshing, QStringLiteral("正在刷新…")}};
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: #757575; font-size: 13px;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_label->setText(currentTitle());
    if (scrollView) {
        scrollView->setAlwaysBounceVertical(true);
        connect(scrollView, &ScrollView::didScroll, this, &RefreshHeader::follow);
        connect(scrollView, &ScrollView::didEndDragging, this, &RefreshHeader::dragEnded);
    }
    follow();
    show();
}

QString RefreshHeader::currentTitle() const { return m_titles.value(m_state); }

void RefreshHeader::setTitle(const QString &title, State state)
{
    m_titles.insert(state, title);
    m_label->setText(currentTitle());
}

void RefreshHeader::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_label->setText(currentTitle());
    Q_EMIT stateChanged(state);
}

void RefreshHeader::follow()
{
    if (!m_scrollView)
        return;
    // Right above the content's top edge, wherever the content is.
    const int contentTop = qRound(-m_scrollView->contentOffset().y());
    setGeometry(0, contentTop - kHeight, m_scrollView->width(), kHeight);
    raise();
    if (m_state == State::Refreshing || !m_scrollView->isDragging())
        return;
    const qreal pulled = -(m_scrollView->contentOffset().y() + m_scrollView->contentInset().top());
    setState(pulled >= kHeight ? State::Pulling : State::Idle);
}

void RefreshHeader::dragEnded()
{
    if (m_state == State::Pulling)
        beginRefreshing();
}

void RefreshHeader::beginRefreshing()
{
    if (m_state == State::Refreshing || !m_scrollView)
        return;
    setState(State::Refreshing);
    QMargins inset = m_scrollView->contentInset();
    m_insetAdded = kHeight;
    inset.setTop(inset.top() + m_insetAdded);
    m_scrollView->setContentInset(inset);
    // When a finger let go the scroll view springs back to the new inset by itself.
    if (!m_scrollView->isDragging() && !m_scrollView->isDecelerating())
        m_scrollView->setContentOffset(QPointF(m_scrollView->contentOffset().x(), -inset.top()), true);
    if (m_refreshing)
        m_refreshing();
}

void RefreshHeader::endRefreshing()
{
    if (m_state != State::Refreshing)
        return;
    setState(State::Idle);
    if (!m_scrollView)
        return;
    QMargins inset = m_scrollView->contentInset();
    inset.setTop(inset.top() - m_insetAdded);
    m_insetAdded = 0;
    m_scrollView->setContentInset(inset);
    if (m_scrollView->contentOffset().y() < -inset.top())
        m_scrollView->setContentOffset(QPointF(m_scrollView->contentOffset().x(), -inset.top()), true);
}
