#include "platform/ui/RefreshFooter.h"

#include "platform/ui/ScrollView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

RefreshFooter::RefreshFooter(ScrollView *scrollView, std::function<void()> refreshing)
    : QWidget(scrollView)
    , m_scrollView(scrollView)
    , m_refreshing(std::move(refreshing))
{
    setObjectName(QStringLiteral("RefreshFooter"));
    m_titles = {{State::Idle, QStringLiteral("点击或上拉加载更多")},
                {State::Refreshing, QStringLiteral("正在加载…")},
                {State::NoMoreData, QStringLiteral("没有更多数据了")}};
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: #757575; font-size: 13px;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    m_label->setText(currentTitle());
    if (scrollView) {
        QMargins inset = scrollView->contentInset();
        inset.setBottom(inset.bottom() + kHeight);
        scrollView->setContentInset(inset);
        connect(scrollView, &ScrollView::didScroll, this, &RefreshFooter::follow);
    }
    follow();
    show();
}

RefreshFooter::~RefreshFooter()
{
    if (m_scrollView && !m_scrollView->isBeingDestroyed()) {
        QMargins inset = m_scrollView->contentInset();
        inset.setBottom(qMax(0, inset.bottom() - kHeight));
        m_scrollView->setContentInset(inset);
    }
}

QString RefreshFooter::currentTitle() const { return m_titles.value(m_state); }

void RefreshFooter::setTitle(const QString &title, State state)
{
    m_titles.insert(state, title);
    m_label->setText(currentTitle());
}

void RefreshFooter::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_label->setText(currentTitle());
    Q_EMIT stateChanged(state);
}

void RefreshFooter::follow()
{
    if (!m_scrollView)
        return;
    const qreal contentBottom = m_scrollView->contentSize().height() - m_scrollView->contentOffset().y();
    setGeometry(0, qRound(contentBottom), m_scrollView->width(), kHeight);
    raise();
    // Only a person scrolling down to it asks for more; reloads and code that move the
    // content do not.
    if (m_state == State::Idle && m_scrollView->isDragging() && m_scrollView->contentSize().height() > 0
        && contentBottom + kHeight <= m_scrollView->height())
        beginRefreshing();
}

void RefreshFooter::beginRefreshing()
{
    if (m_state != State::Idle)
        return;
    setState(State::Refreshing);
    if (m_refreshing)
        m_refreshing();
}

void RefreshFooter::endRefreshing()
{
    if (m_state == State::Refreshing)
        setState(State::Idle);
}

void RefreshFooter::endRefreshingWithNoMoreData() { setState(State::NoMoreData); }

void RefreshFooter::resetNoMoreData()
{
    if (m_state == State::NoMoreData)
        setState(State::Idle);
}

void RefreshFooter::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void RefreshFooter::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        beginRefreshing();
}
