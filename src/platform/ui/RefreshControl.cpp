/*
 * Builds the strip that every refresh control shares: a centred label showing the title of the
 * current state, kept over the scroll view's content. The constructor hooks follow() to scrolling,
 * to changes in content size and, through an event filter, to resizes of the scroll view. A
 * subclass therefore only decides where the strip sits and which state it is in. setState()
 * relabels and signals only on a real change. runRefreshingCallback() calls whatever callback is
 * set.
 */
#include "platform/ui/RefreshControl.h"

#include "platform/ui/ScrollView.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

RefreshControl::RefreshControl(ScrollView *scrollView, std::function<void()> refreshing, const QString &name,
                               QHash<State, QString> titles)
    : QWidget(scrollView)
    , m_scrollView(scrollView)
    , m_refreshing(std::move(refreshing))
    , m_titles(std::move(titles))
{
    setObjectName(name);
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setStyleSheet(QStringLiteral("color: #757575; font-size: 13px;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_label);
    // m_state starts at Idle, so the Idle title shows at once. A state with no title shows an
    // empty label, because QHash::value returns an empty QString.
    m_label->setText(currentTitle());
    if (scrollView) {
        connect(scrollView, &ScrollView::didScroll, this, [this] { follow(); });
        // Rows added or taken away move the edge the control rides on, without a scroll.
        connect(scrollView, &ScrollView::contentSizeChanged, this, [this] { follow(); });
        // A resize of the scroll view arrives through no signal, so it is caught by the filter
        // below.
        scrollView->installEventFilter(this);
    }
}

bool RefreshControl::eventFilter(QObject *watched, QEvent *event)
{
    // Every event, this one included, still passes on to the base filter; nothing is consumed
    // here.
    if (watched == m_scrollView && event->type() == QEvent::Resize)
        follow();
    return QWidget::eventFilter(watched, event);
}

void RefreshControl::setTitle(const QString &title, State state)
{
    // A new title replaces any earlier one for that state. The label is set again either way, but
    // its text changes only when the title belongs to the current state.
    m_titles.insert(state, title);
    m_label->setText(currentTitle());
}

void RefreshControl::setState(State state)
{
    // follow() may set the same state on every scroll, so repeats stop here and stateChanged fires
    // only on a change.
    if (m_state == state)
        return;
    m_state = state;
    m_label->setText(currentTitle());
    Q_EMIT stateChanged(state);
}

void RefreshControl::runRefreshingCallback()
{
    // An empty callback is skipped rather than called.
    if (m_refreshing)
        m_refreshing();
}

void RefreshControl::placeAt(int top, int height)
{
    // The strip spans the scroll view's full width; without a scroll view it keeps its own width.
    // raise() runs on every placement, so children added to the scroll view since the last one do
    // not cover it.
    setGeometry(0, top, m_scrollView ? m_scrollView->width() : width(), height);
    raise();
}
