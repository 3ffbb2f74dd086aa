#pragma once

#include "live/QNLiveMessagesViewController.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNScrollPageViewDelegate.h"

#include <QPointer>
#include <QStringList>

// The root screen of the live tab: the feed and the three article pages of the main
// web site under a segment title bar. It follows the pages the user settles on (page
// views, ending the feed's question editing) and switches pages when a push or one of
// the application's URL hosts asks for one.
//
// The pages are child screens: the one shown appears and disappears with this screen
// and with every page change, so the feed polls only while it is on screen.
class QNLiveViewController : public QNBaseViewController, public QNScrollPageViewDelegate
{
    Q_OBJECT
public:
    explicit QNLiveViewController(QObject *parent = nullptr);
    ~QNLiveViewController() override;

    QStringList titles() const { return m_titles; }
    QNScrollPageView *scrollPageView() const { return m_scrollPageView; }
    QNLiveMessagesViewController *messagesViewController() const { return m_messagesViewController; }

    // The article page addresses: the main server's base address and the page's path.
    static QString articleURLString(int index);

    int numberOfChildViewControllers() override;
    ViewController *childViewController(ViewController *reuseViewController, int index) override;
    void didScrollToViewControllerAtIndex(int index) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    QList<ViewController *> appearanceChildren() const override;

private:
    void reportStatisticsWithPageScrollViewIndex(int index);
    void enableImportantNotificationObserving(bool enable);
    void enableOpenNewsBeforeNotificationObserving(bool enable);
    void enableOpenMarketMarkingNotificationObserving(bool enable);
    void enableOpenMarketReplayNotificationObserving(bool enable);
    void selectPage(int index);
    void observeNotificationSelectingPage(const char *name, int index, bool enable);
    // Brings the pages' appearance in line with what is shown: the selected page appears
    // while this screen is on screen, every other page is disappeared.
    void syncPageAppearance();
    ViewController *shownPage() const;

    QStringList m_titles;
    QPointer<QNScrollPageView> m_scrollPageView;
    QPointer<QNLiveMessagesViewController> m_messagesViewController;
    QList<QPointer<ViewController>> m_pages;
};
