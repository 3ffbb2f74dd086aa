/*
 * Hosts the concept board: a paged view with a today page and a yesterday page, each a stamp wall
 * fed from one shared concept list model. While the board is shown, a repeating timer and each
 * appearance ask the model to load. Each successful load hands both lists to their walls and drops
 * or restores the today page when today's list empties or fills. The page view asks
 * childViewController() for each page's wall. A tapped concept arrives through the container
 * delegate, which pushes that concept's leading stocks screen.
 */
#include "market/QNConceptsViewController.h"

#include "core/services/QNStatisticsModel.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/model/QNConceptListModel.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/NavigationController.h"
#include "ui/QNScrollPageView.h"
#include "ui/TabPageLayout.h"

QString QNConceptsViewController::todayTitle()
{
    return QStringLiteral("今日热门");
}

QString QNConceptsViewController::historyTitle()
{
    return QStringLiteral("昨日热门");
}

QNConceptsViewController::QNConceptsViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNConceptsViewController::~QNConceptsViewController()
{
    // Stops the timer here so that its callback, which captures this, cannot run after
    // destruction.
    stopUpdateTimer();
}

QNConceptListModel *QNConceptsViewController::listModel()
{
    // Made on first use and parented to the board; both walls and every load share this one model.
    if (!m_listModel)
        m_listModel = new QNConceptListModel(this);
    return m_listModel;
}

QNConceptsCollectionViewController *QNConceptsViewController::historyConceptsViewController()
{
    if (!m_historyConceptsViewController) {
        // Each wall starts from the model's list as it is at creation; later loads reach it
        // through refreshView().
        m_historyConceptsViewController = new QNConceptsCollectionViewController(listModel()->historyConcepts(), this);
        m_historyConceptsViewController->setContainerDelegate(this);
    }
    return m_historyConceptsViewController;
}

QNConceptsCollectionViewController *QNConceptsViewController::todayConceptsViewController()
{
    if (!m_todayConceptsViewController) {
        m_todayConceptsViewController = new QNConceptsCollectionViewController(listModel()->todayConcepts(), this);
        // Only this wall sends a logged-out user to sign in.
        m_todayConceptsViewController->setForToday(true);
        m_todayConceptsViewController->setContainerDelegate(this);
    }
    return m_todayConceptsViewController;
}

// MARK: - Life cycle

void QNConceptsViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("风口板块"));
    // Both titles are set up front; the first load that finds today's list empty drops the today
    // page.
    m_titles = {todayTitle(), historyTitle()};
    m_scrollPageView =
        new QNScrollPageView(qn::tabPageScrollPageViewFrame(), qn::tabPageSegmentStyle(), m_titles, this, this, view());
    m_scrollPageView->show();
}

void QNConceptsViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    startUpdateTimer();
    loadModelUpdates(RefreshPace::Cause::Screen);
}

void QNConceptsViewController::viewDidAppear(bool animated)
{
    QNBaseViewController::viewDidAppear(animated);
    // Reports the page shown on appearance, since scrolling reports only the pages scrolled to.
    if (m_scrollPageView)
        reportStatisticsWithPageScrollViewIndex(m_scrollPageView->selectedIndex());
}

void QNConceptsViewController::viewWillDisappear(bool animated)
{
    QNBaseViewController::viewWillDisappear(animated);
    stopUpdateTimer();
}

// MARK: - Refreshing

void QNConceptsViewController::startUpdateTimer()
{
    // Stopping first means a repeated appearance never leaves two timers ticking.
    stopUpdateTimer();
    m_updateTimer = new RepeatingTimer(kUpdateInterval, [this] { loadModelUpdates(RefreshPace::Cause::Tick); }, this);
}

void QNConceptsViewController::stopUpdateTimer()
{
    if (m_updateTimer) {
        m_updateTimer->invalidate();
        delete m_updateTimer.data();
    }
    m_updateTimer = nullptr;
}

void QNConceptsViewController::loadModelUpdates(RefreshPace::Cause cause)
{
    // RefreshPace decides from whether a load is already running and what asked for this one; when
    // it says no, nothing is sent.
    if (!RefreshPace::shouldAsk(listModel()->isLoading(), cause))
        return;
    // The load may answer after the board is gone; the guard turns that answer into nothing.
    QPointer<QNConceptsViewController> self(this);
    // A failed load keeps what is shown; the next tick tries again.
    listModel()->loadOnSuccess(
        [self](QNBaseListModel &) {
            if (self)
                self->refreshView();
        },
        [](QNBaseListModel &, const Error &) {});
}

void QNConceptsViewController::refreshView()
{
    // With two titles shown and an empty today list, m_titles becomes just the yesterday title.
    // The counts then differ, and the page view reloads with it at page 0.
    const qsizetype shownCount = m_titles.size();
    const QNConceptItemList today = listModel()->todayConcepts();
    m_titles = today.isEmpty() ? QStringList{historyTitle()} : QStringList{todayTitle(), historyTitle()};
    // The today wall gets its list even when it is empty, so a stale today wall is never left
    // behind.
    todayConceptsViewController()->setConcepts(today);
    historyConceptsViewController()->setConcepts(listModel()->historyConcepts());
    if (m_titles.size() != shownCount && m_scrollPageView)
        m_scrollPageView->reloadWithNewTitles(m_titles, 0, false);
}

// MARK: - Pages

int QNConceptsViewController::numberOfChildViewControllers()
{
    return int(m_titles.size());
}

ViewController *QNConceptsViewController::childViewController(ViewController *, int index)
{
    // The board decides which wall a page shows: the offered (cached) one may belong to
    // the other day after the titles changed.
    if (m_titles.size() == 1)
        m_currentViewController = historyConceptsViewController();
    else if (index == 0)
        m_currentViewController = todayConceptsViewController();
    else if (index == 1)
        m_currentViewController = historyConceptsViewController();
    return m_currentViewController;
}

void QNConceptsViewController::didScrollToViewControllerAtIndex(int index)
{
    reportStatisticsWithPageScrollViewIndex(index);
}

void QNConceptsViewController::reportStatisticsWithPageScrollViewIndex(int index)
{
    QNStatisticsModel &statistics = QNStatisticsModel::sharedStatisticsModel();
    // Uses the same mapping as childViewController(): a single page, or page 1, is yesterday's.
    if (m_titles.size() == 1 || index == 1)
        statistics.reportConceptsOfLastDayPageAccess();
    else if (index == 0)
        statistics.reportConceptsOfTodayPageAccess();
}

// MARK: - Opening a concept

void QNConceptsViewController::conceptsCollectionViewController(QNConceptsCollectionViewController *,
                                                                const QNConceptItem &conceptItem)
{
    // Created without a parent and titled with the concept's name before the push.
    auto *leadingStocks = new QNConceptLeadingStocksViewController(conceptItem);
    leadingStocks->setTitle(conceptItem.name());
    pushOnNavigationStack(leadingStocks);
}

RepeatingTimer *QNConceptsViewController::updateTimer() const
{
    return m_updateTimer;
}

QNScrollPageView *QNConceptsViewController::scrollPageView() const
{
    return m_scrollPageView;
}

QNConceptsCollectionViewController *QNConceptsViewController::currentViewController() const
{
    return m_currentViewController;
}
