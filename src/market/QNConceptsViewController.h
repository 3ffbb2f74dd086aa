#pragma once

#include "market/QNConceptsCollectionViewControllerContainerDelegate.h"
#include "market/model/RefreshPace.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNScrollPageViewDelegate.h"

#include <QPointer>
#include <QStringList>
#include <chrono>

class QNConceptListModel;
class QNConceptsCollectionViewController;
class QNScrollPageView;
class RepeatingTimer;

// The root screen of the hot-sectors tab ("风口板块"): today's concepts on the page
// "今日热门" and the earlier ones on "昨日热门", each a stamp wall, under the segment
// title bar. The concept list ("bk/get") is loaded whenever the screen comes into
// view and every 5 seconds while it stays there; leaving it (another tab, a pushed
// screen) stops the refresh. A tick that finds the load before still on its way
// leaves it to answer, however slow the server (see RefreshPace).
//
// After every successful load each wall is rebuilt once with its new list. The page
// titles follow the lists: both while today's list holds a concept, "昨日热门" alone
// while it is empty. Only a change in the number of titles rebuilds the paging
// widget (on its first page); otherwise the page shown stays. A failed load changes
// nothing. A tapped stamp opens the leading-stocks screen of its concept, titled
// with the concept's name, on this tab's stack.
class QNConceptsViewController : public QNBaseViewController,
                                 public QNScrollPageViewDelegate,
                                 public QNConceptsCollectionViewControllerContainerDelegate
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUpdateInterval{5000};
    static QString todayTitle();
    static QString historyTitle();

    explicit QNConceptsViewController(QObject *parent = nullptr);
    ~QNConceptsViewController() override;

    // Made on first access; the pages get the list model's lists of their day.
    QNConceptListModel *listModel();
    QNConceptsCollectionViewController *historyConceptsViewController();
    QNConceptsCollectionViewController *todayConceptsViewController();
    // Present only while the screen is shown.
    RepeatingTimer *updateTimer() const;
    QStringList titles() const { return m_titles; }
    QNScrollPageView *scrollPageView() const;
    // The page last handed to the paging widget.
    QNConceptsCollectionViewController *currentViewController() const;

    int numberOfChildViewControllers() override;
    ViewController *childViewController(ViewController *reuseViewController, int index) override;
    void didScrollToViewControllerAtIndex(int index) override;

    void conceptsCollectionViewController(QNConceptsCollectionViewController *controller,
                                          const QNConceptItem &conceptItem) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void refreshView();
    void startUpdateTimer();
    void stopUpdateTimer();
    void loadModelUpdates(RefreshPace::Cause cause);
    void reportStatisticsWithPageScrollViewIndex(int index);

    QPointer<QNConceptListModel> m_listModel;
    QPointer<QNConceptsCollectionViewController> m_historyConceptsViewController;
    QPointer<QNConceptsCollectionViewController> m_todayConceptsViewController;
    QPointer<RepeatingTimer> m_updateTimer;
    QStringList m_titles;
    QPointer<QNScrollPageView> m_scrollPageView;
    QPointer<QNConceptsCollectionViewController> m_currentViewController;
};
