/*
 * Builds the application's four tabs in viewDidLoad, one navigation stack per tab around a root
 * screen chosen by index. Titles, icons and selected icons come from three lists that share that
 * index. Once the tabs exist, it observes five notifications, each of which selects a tab; the
 * destructor removes those observers. Title sizes scale with screen width relative to a 375-wide
 * layout.
 */
#include "app/QNTabBarController.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "core/services/QNLifeCycleConstants.h"
#include "live/QNLiveViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/QNOptionalStocksViewController.h"
#include "personal/QNPersonalCenterViewController.h"
#include "platform/foundation/Device.h"
#include "platform/text/Images.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QIcon>
#include <QWidget>

namespace {
const QString kBrandRed = QStringLiteral("ed3232");
const QString kNormalTitle = QStringLiteral("6f6f6f");
constexpr double kTitleFontSize = 9.0;

double screenWidthScaled(double points)
{
    // A 414-wide screen, for example, turns 9 into 9.936.
    return points * Device::screenWidth() / 375.0;
}
} // namespace

QNTabBarController::QNTabBarController(QObject *parent)
    : TabBarController(parent)
{
}

QNTabBarController::~QNTabBarController()
{
    // The observers capture this, so they must be gone before the object is.
    enableImportantMessagesNotificationObserving(false);
    enableOpenNewsBeforeNotificationObserving(false);
    enableOpenMarketMarkingNotificationObserving(false);
    enableOpenMarketReplayNotificationObserving(false);
    enableOpenPersonalCenterNotificationObserving(false);
}

QStringList QNTabBarController::tabTitles()
{
    // The three name lists must keep the same length and order as the tab indices; viewDidLoad
    // loops over the titles and reads the images with at().
    return {QStringLiteral("直播池"), QStringLiteral("风口板块"), QStringLiteral("自选股"), QStringLiteral("个人中心")};
}

QStringList QNTabBarController::tabImageNames()
{
    return {QStringLiteral("live"), QStringLiteral("concept"), QStringLiteral("optional"), QStringLiteral("personal_center")};
}

QStringList QNTabBarController::tabSelectedImageNames()
{
    return {QStringLiteral("live_chosen"), QStringLiteral("concept_chosen"), QStringLiteral("optional_chosen"),
            QStringLiteral("personal_center_chosen")};
}

ViewController *QNTabBarController::createRootViewController(int index)
{
    QNBaseViewController *root = nullptr;
    switch (index) {
    case TabLive:
        root = new QNLiveViewController;
        break;
    case TabConcepts:
        root = new QNConceptsViewController;
        break;
    case TabOptionalStocks:
        root = new QNOptionalStocksViewController;
        break;
    case TabPersonalCenter:
        root = new QNPersonalCenterViewController;
        break;
    // An unknown index still gets a plain screen; value() gives it an empty title when the index
    // is outside the titles.
    default:
        root = new QNBaseViewController;
        break;
    }
    root->setTitle(tabTitles().value(index));
    return root;
}

void QNTabBarController::loadView()
{
    // The tab bar takes its title size when it is made; only this controller's
    // bar gets the application's size.
    TabBar::Appearance &look = TabBar::appearance();
    // The appearance is shared, so the old size is restored after this bar is made, and bars made
    // later keep it. On a 375-wide screen the size is 9; qMax keeps it at least 1 on very narrow
    // screens.
    const int previousSize = look.titlePixelSize;
    look.titlePixelSize = qMax(1, qRound(screenWidthScaled(kTitleFontSize)));
    TabBarController::loadView();
    look.titlePixelSize = previousSize;
}

void QNTabBarController::viewDidLoad()
{
    TabBarController::viewDidLoad();
    // setViewControllers() reloads the bar through viewDidLoad(); that pass must
    // not build the tabs again.
    if (m_installingTabs)
        return;

    QWidget *v = view();
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, qn::colorWithHexString(kBrandRed));
    v->setPalette(pal);
    v->setAutoFillBackground(true);

    const QStringList titles = tabTitles();
    const QStringList images = tabImageNames();
    const QStringList selectedImages = tabSelectedImageNames();
    QList<ViewController *> stacks;
    for (int i = 0; i < titles.size(); ++i) {
        auto *nav = new QNNavigationController(createRootViewController(i));
        TabBarItem *item = nav->tabBarItem();
        item->setTitle(titles.at(i));
        item->setImage(QIcon(Images::named(images.at(i))));
        item->setSelectedImage(QIcon(Images::named(selectedImages.at(i))));
        stacks << nav;
    }
    // The flag makes the nested viewDidLoad() return at its top instead of building a second set
    // of tabs.
    m_installingTabs = true;
    setViewControllers(stacks);
    m_installingTabs = false;

    // Observation begins only after the tabs exist, so a selection always has a tab to go to.
    enableImportantMessagesNotificationObserving(true);
    enableOpenNewsBeforeNotificationObserving(true);
    enableOpenMarketMarkingNotificationObserving(true);
    enableOpenMarketReplayNotificationObserving(true);
    enableOpenPersonalCenterNotificationObserving(true);
}

void QNTabBarController::viewWillAppear(bool animated)
{
    TabBarController::viewWillAppear(animated);
    const QColor normal = qn::colorWithHexString(kNormalTitle);
    const QColor selected = qn::colorWithHexString(kBrandRed);
    // Colours are reapplied to every item on each appearance: grey when not selected, brand red
    // when selected.
    for (ViewController *c : viewControllers()) {
        c->tabBarItem()->setTitleColor(normal, false);
        c->tabBarItem()->setTitleColor(selected, true);
    }
    // The font size keeps its fraction here, unlike the rounded pixel size given at creation.
    tabBar()->setFont(qn::pingFangSCOrSystemFontOfSize(screenWidthScaled(kTitleFontSize)));
}

void QNTabBarController::enableObserving(const char *name, bool enable,
                                         void (QNTabBarController::*handler)(const Notification &))
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString key = QString::fromLatin1(name);
    // Removing first keeps observing single: enabling twice registers one handler, and disabling
    // only removes.
    center.removeObserver(this, key);
    if (enable)
        center.addObserver(key, this, [this, handler](const Notification &n) { (this->*handler)(n); });
}

void QNTabBarController::enableImportantMessagesNotificationObserving(bool enable)
{
    enableObserving(kReceiveImportantMessageNotification, enable,
                    &QNTabBarController::didReceiveImportantMessagesNotification);
}

void QNTabBarController::enableOpenNewsBeforeNotificationObserving(bool enable)
{
    enableObserving(kOpenNewsBeforeNotification, enable, &QNTabBarController::didReceiveOpenNewsBeforePageNotification);
}

void QNTabBarController::enableOpenMarketMarkingNotificationObserving(bool enable)
{
    enableObserving(kOpenMarketMarkingNotification, enable,
                    &QNTabBarController::didReceiveOpenMarketMarkingPageNotification);
}

void QNTabBarController::enableOpenMarketReplayNotificationObserving(bool enable)
{
    enableObserving(kOpenMarketReplayNotification, enable,
                    &QNTabBarController::didReceiveOpenMarketReplayPageNotification);
}

void QNTabBarController::enableOpenPersonalCenterNotificationObserving(bool enable)
{
    enableObserving(kOpenPersonalCenterNotification, enable,
                    &QNTabBarController::didReceiveOpenPersonalCenterPageNotification);
}

void QNTabBarController::didReceiveImportantMessagesNotification(const Notification &)
{
    // An important message, news-before, market marking and market replay all select the live tab;
    // only the personal centre notification selects another.
    setSelectedIndex(TabLive);
}

void QNTabBarController::didReceiveOpenNewsBeforePageNotification(const Notification &)
{
    setSelectedIndex(TabLive);
}

void QNTabBarController::didReceiveOpenMarketMarkingPageNotification(const Notification &)
{
    setSelectedIndex(TabLive);
}

void QNTabBarController::didReceiveOpenMarketReplayPageNotification(const Notification &)
{
    setSelectedIndex(TabLive);
}

void QNTabBarController::didReceiveOpenPersonalCenterPageNotification(const Notification &)
{
    setSelectedIndex(TabPersonalCenter);
}
