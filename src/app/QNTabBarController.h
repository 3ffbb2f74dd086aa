#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TabBarController.h"

struct Notification;

// The root of the window: four tabs, each a QNNavigationController around its
// root screen (live pool, hot sectors, watchlist, personal centre), and the place
// where the page-opening notifications become tab selections. Selecting a tab
// this way leaves that tab's stack as it is.
class QNTabBarController : public TabBarController
{
    Q_OBJECT
public:
    enum Tab { TabLive = 0, TabConcepts = 1, TabOptionalStocks = 2, TabPersonalCenter = 3 };

    explicit QNTabBarController(QObject *parent = nullptr);
    ~QNTabBarController() override;

    static QStringList tabTitles();
    static QStringList tabImageNames();
    static QStringList tabSelectedImageNames();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // The root screen of a tab (created with its plain initialiser).
    static ViewController *createRootViewController(int index);

    void enableImportantMessagesNotificationObserving(bool enable);
    void enableOpenNewsBeforeNotificationObserving(bool enable);
    void enableOpenMarketMarkingNotificationObserving(bool enable);
    void enableOpenMarketReplayNotificationObserving(bool enable);
    void enableOpenPersonalCenterNotificationObserving(bool enable);
    void enableObserving(const char *name, bool enable, void (QNTabBarController::*handler)(const Notification &));

    void didReceiveImportantMessagesNotification(const Notification &notification);
    void didReceiveOpenNewsBeforePageNotification(const Notification &notification);
    void didReceiveOpenMarketMarkingPageNotification(const Notification &notification);
    void didReceiveOpenMarketReplayPageNotification(const Notification &notification);
    void didReceiveOpenPersonalCenterPageNotification(const Notification &notification);

    bool m_installingTabs = false;
};
