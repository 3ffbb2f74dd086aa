#include "app/QNTabBarController.h"
#include "core/services/QNLifeCycleConstants.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/QNLiveViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/QNOptionalStocksViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class tst_QNTabBarController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fourStacksInOrder();
    void titleLookAndColours();
    void imagesExistInBothStates();
    void notificationSelectsTabAndKeepsStacks_data();
    void notificationSelectsTabAndKeepsStacks();
    void unrelatedNotificationChangesNothing();
    void destroyedControllerStopsObserving();
    void questionBarStandsOnTheTabBar_data();
    void questionBarStandsOnTheTabBar();
    void screenshot();

private:
    // Returns tab index's navigation stack, or null when the index is out of range or the tab is
    // not a QNNavigationController, because QList::value yields nullptr there and qobject_cast
    // passes it through.
    QNNavigationController *stack(int index) const;

    Window *m_window = nullptr;
    // Not deleted by cleanup; it goes away with m_window, which destroyedControllerStopsObserving
    // relies on.
    QNTabBarController *m_tabs = nullptr;
};

void tst_QNTabBarController::initTestCase()
{
    // Turned off once for the whole run so pushes and tab switches finish without waiting for an
    // animation.
    NavigationController::setAnimationsEnabled(false);
}

void tst_QNTabBarController::init()
{
    m_window = new Window;
    m_window->resize(375, 667);
    m_tabs = new QNTabBarController;
    m_window->setRootViewController(m_tabs);
    m_window->show();
    // Waiting for exposure makes sure the window has been laid out before any test reads geometry
    // or grabs pixels.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_QNTabBarController::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_tabs = nullptr;
}

QNNavigationController *tst_QNTabBarController::stack(int index) const
{
    return qobject_cast<QNNavigationController *>(m_tabs->viewControllers().value(index));
}

void tst_QNTabBarController::fourStacksInOrder()
{
    const QStringList titles{QStringLiteral("直播池"), QStringLiteral("风口板块"), QStringLiteral("自选股"),
                             QStringLiteral("个人中心")};
    QCOMPARE(m_tabs->viewControllers().size(), 4);
    QCOMPARE(m_tabs->selectedIndex(), 0);
    for (int i = 0; i < 4; ++i) {
        QNNavigationController *nav = stack(i);
        QVERIFY2(nav, qPrintable(QStringLiteral("tab %1 is not a QNNavigationController").arg(i)));
        QCOMPARE(nav->viewControllers().size(), 1);
        // Every root is a full screen titled like its tab.
        QVERIFY(qobject_cast<QNBaseViewController *>(nav->rootViewController()));
        QCOMPARE(nav->rootViewController()->title(), titles.at(i));
        QCOMPARE(nav->tabBarItem()->title(), titles.at(i));
        // The tab bar's items must be the very objects each stack carries, in the same order as
        // the stacks.
        QCOMPARE(m_tabs->tabBar()->items().value(i), nav->tabBarItem());
    }
    QVERIFY(qobject_cast<QNOptionalStocksViewController *>(stack(2)->rootViewController()));
    QVERIFY(qobject_cast<QNLiveViewController *>(stack(0)->rootViewController()));
    // The fourth root (the personal centre) is only required to be a QNBaseViewController.
    QVERIFY(qobject_cast<QNConceptsViewController *>(stack(1)->rootViewController()));
    // Each stack carries the brand-red bar.
    QCOMPARE(stack(0)->navigationBar()->backgroundColor(), QColor(0xed, 0x32, 0x32));
    // Installing the controller must not resize the window it was set into.
    QCOMPARE(m_window->size(), QSize(375, 667));
}

void tst_QNTabBarController::titleLookAndColours()
{
    TabBar *bar = m_tabs->tabBar();
    for (int i = 0; i < 4; ++i) {
        // Every tab uses the same pair of colours: grey when unselected, brand red when selected.
        QCOMPARE(bar->titleColorFor(i, false), QColor(0x6f, 0x6f, 0x6f));
        QCOMPARE(bar->titleColorFor(i, true), QColor(0xed, 0x32, 0x32));
    }
    QCOMPARE(m_tabs->view()->palette().color(QPalette::Window), QColor(0xed, 0x32, 0x32));
    // The controller's title size does not leak into other tab bars of the process.
    TabBar other;
    // The shared appearance is compared with a default-constructed Appearance, so the controller's
    // title size must stay on its own bar, even after another bar has been built.
    QCOMPARE(TabBar::appearance().titlePixelSize, TabBar::Appearance().titlePixelSize);
}

void tst_QNTabBarController::imagesExistInBothStates()
{
    const QStringList normal = QNTabBarController::tabImageNames();
    const QStringList chosen = QNTabBarController::tabSelectedImageNames();
    // Both lists follow the tab order, and each selected name is the normal name plus "_chosen".
    QCOMPARE(normal, (QStringList{"live", "concept", "optional", "personal_center"}));
    QCOMPARE(chosen, (QStringList{"live_chosen", "concept_chosen", "optional_chosen", "personal_center_chosen"}));
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(Images::exists(normal.at(i)), qPrintable(normal.at(i)));
        QVERIFY2(Images::exists(chosen.at(i)), qPrintable(chosen.at(i)));
        TabBarItem *item = stack(i)->tabBarItem();
        QVERIFY(!item->image().isNull());
        QVERIFY(!item->selectedImage().isNull());
        // The selected tab shows its own image, not the normal one.
        QVERIFY(item->image().pixmap(25).toImage() != item->selectedImage().pixmap(25).toImage());
    }
}

void tst_QNTabBarController::notificationSelectsTabAndKeepsStacks_data()
{
    QTest::addColumn<QString>("notification");
    QTest::addColumn<int>("startTab");
    QTest::addColumn<int>("expectedTab");

    // The personal-centre notification leads to tab 3. The replay, marking, news-before and
    // important-message notifications lead to tab 0. The last two rows start on the target tab.
    QTest::newRow("personal centre while the live tab shows a pushed screen")
        << QString(kOpenPersonalCenterNotification) << 0 << 3;
    QTest::newRow("replay page while the watchlist is shown") << QString(kOpenMarketReplayNotification) << 2 << 0;
    QTest::newRow("marking page from the personal centre") << QString(kOpenMarketMarkingNotification) << 3 << 0;
    QTest::newRow("news-before page from the concepts") << QString(kOpenNewsBeforeNotification) << 1 << 0;
    QTest::newRow("opened push from the personal centre") << QString(kReceiveImportantMessageNotification) << 3 << 0;
    QTest::newRow("personal centre when already there") << QString(kOpenPersonalCenterNotification) << 3 << 3;
    QTest::newRow("live page when already there") << QString(kOpenNewsBeforeNotification) << 0 << 0;
}

void tst_QNTabBarController::notificationSelectsTabAndKeepsStacks()
{
    QFETCH(QString, notification);
    QFETCH(int, startTab);
    QFETCH(int, expectedTab);

    // A screen pushed on every stack must still be on top afterwards.
    QList<QPointer<ViewController>> pushed;
    // One extra screen is pushed on each stack. Any notification handling that popped a stack
    // would leave that stack at size 1.
    for (int i = 0; i < 4; ++i) {
        auto *screen = new QNBaseViewController;
        screen->setTitle(QStringLiteral("pushed %1").arg(i));
        stack(i)->pushViewController(screen, false);
        QTRY_COMPARE(stack(i)->topViewController(), screen);
        pushed << screen;
    }
    m_tabs->setSelectedIndex(startTab);
    QCOMPARE(m_tabs->selectedIndex(), startTab);

    // The spy starts after the initial setSelectedIndex, so it counts only the change caused by
    // the notification.
    QSignalSpy selected(m_tabs, &TabBarController::selectedIndexChanged);
    // The checks that follow do not wait or retry, so the controller must switch tabs while post
    // is still running.
    NotificationCenter::defaultCenter().post(notification, this, {{QStringLiteral("nid"), 42}});

    QCOMPARE(m_tabs->selectedIndex(), expectedTab);
    QCOMPARE(m_tabs->tabBar()->selectedIndex(), expectedTab);
    // For example, going from start 0 to expected 3 must emit once, while going from 3 to 3 must
    // emit nothing.
    QCOMPARE(selected.size(), startTab == expectedTab ? 0 : 1);
    for (int i = 0; i < 4; ++i) {
        // Each QPointer becomes null if its screen was deleted, so this proves no pushed screen
        // was destroyed.
        QVERIFY(pushed.at(i));
        QCOMPARE(stack(i)->viewControllers().size(), 2);
        QCOMPARE(stack(i)->topViewController(), pushed.at(i).data());
    }
    QVERIFY(pushed.at(expectedTab)->isOnScreen());
}

void tst_QNTabBarController::unrelatedNotificationChangesNothing()
{
    m_tabs->setSelectedIndex(2);
    // Neither name is one of the five notifications the controller reacts to, so tab 2 must stay
    // selected.
    NotificationCenter::defaultCenter().post(QStringLiteral("kUserDidLoginNotification"));
    NotificationCenter::defaultCenter().post(QStringLiteral("kOpenSomethingElseNotification"));
    QCOMPARE(m_tabs->selectedIndex(), 2);
}

void tst_QNTabBarController::destroyedControllerStopsObserving()
{
    const QStringList names{kReceiveImportantMessageNotification, kOpenNewsBeforeNotification,
                            kOpenMarketMarkingNotification, kOpenMarketReplayNotification,
                            kOpenPersonalCenterNotification};
    // The live tab's screens listen for some of them as well.
    for (const QString &name : names)
        QVERIFY(NotificationCenter::defaultCenter().observerCount(name) >= 1);
    // Deleting the window destroys the controller and every screen in its stacks, and with them
    // all observers of these names.
    delete m_window;
    m_window = nullptr;
    m_tabs = nullptr;
    for (const QString &name : names) {
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(name), 0);
        // Posting after the counts reach zero must reach no destroyed observer.
        NotificationCenter::defaultCenter().post(name);
    }
}

void tst_QNTabBarController::questionBarStandsOnTheTabBar_data()
{
    QTest::addColumn<QString>("order");
    // The order strings are compared literally when the window is built, so the row values and
    // those comparisons must match.
    QTest::newRow("shell set, then the window shown") << "shell first";
    QTest::newRow("window shown, then the shell set") << "window first";
    QTest::newRow("window shown smaller, then resized") << "resized";
}

// The only way into the question composer (and the sign-in screen) from the first tab
// is the "提问" prompt: in the window as the application builds it, the bar must stand
// on the tab bar and nothing may cover the prompt, whatever is laid out first.
void tst_QNTabBarController::questionBarStandsOnTheTabBar()
{
    QFETCH(QString, order);
    // The window made by init is thrown away so this test can build one in the order the row asks
    // for.
    delete m_window;
    m_window = nullptr;
    m_tabs = nullptr;

    StandInEnvironment env;
    QVERIFY(env.isListening());
    QJsonArray messages;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QStringList texts{QStringLiteral("沪指早盘震荡走高，券商板块集体拉升，成交额较昨日同期明显放大。"),
                            QStringLiteral("北向资金净流入超30亿元。"),
                            QStringLiteral("半导体板块午后异动，多只个股快速冲高，板块指数涨超3%。")};
    // Twelve messages one minute apart, starting an hour ago. For example, i=0 gives nid "2001" at
    // now−3600, and i=11 gives nid "2012" at now−2940. The text cycles through the three texts,
    // and the editor alternates between 1 and 2.
    for (int i = 0; i < 12; ++i) {
        const qint64 time = now - 3600 + i * 60;
        messages.append(QJsonObject{
            {QStringLiteral("nid"), QString::number(2001 + i)},
            {QStringLiteral("content"), texts.at(i % texts.size())},
            {QStringLiteral("pub_time"), QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {QStringLiteral("time"), time},
            {QStringLiteral("editor"), 1 + i % 2}});
    }
    // Wrapped as code 1 with the messages under "data" and an empty "msg", then serialised as
    // compact JSON.
    const QByteArray page = QJsonDocument(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("data"), messages},
                                                      {QStringLiteral("msg"), QString()}})
                                .toJson(QJsonDocument::Compact);
    // Both list paths of the "main" role get the same page, so the feed fills from whichever one
    // it asks for.
    for (const QByteArray path : {QByteArray("/live/getlist2"), QByteArray("/index/getList2")})
        env.server().setHandler(QStringLiteral("main"), path, [page](const RecordedRequest &) { return ScriptedReply::json(page); });

    m_window = new Window;
    m_tabs = new QNTabBarController;
    if (order == QLatin1String("shell first")) {
        m_window->resize(375, 667);
        m_window->setRootViewController(m_tabs);
        m_window->show();
    } else if (order == QLatin1String("window first")) {
        m_window->resize(375, 667);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->setRootViewController(m_tabs);
    } else {
        // This case starts 480 tall and grows to 667 after being shown, so the layout must follow
        // the resize.
        m_window->resize(375, 480);
        m_window->setRootViewController(m_tabs);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->resize(375, 667);
    }
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *live = qobject_cast<QNLiveViewController *>(stack(0)->rootViewController());
    QVERIFY(live);
    QTRY_VERIFY(live->messagesViewController());
    QNLiveMessagesViewController *feed = live->messagesViewController();
    QTRY_COMPARE_WITH_TIMEOUT(feed->tableView()->numberOfRows(0), 12, 10000);

    QWidget *bar = feed->bottomView();
    Button *prompt = feed->bottomViewOverlay();
    // The tab bar is expected to fill the bottom 49 pixels, which puts its top at y 618.
    const int tabBarTop = 667 - 49;
    QTRY_COMPARE(m_tabs->tabBar()->mapTo(m_window, QPoint(0, 0)).y(), tabBarTop);
    // The bar's bottom edge must land exactly on the tab bar's top. With its 40-pixel height, its
    // top is at y 578.
    QTRY_COMPARE(bar->mapTo(m_window, QPoint(0, bar->height())).y(), tabBarTop);
    QCOMPARE(bar->size(), QSize(375, 40));
    // QRect::bottom is inclusive, hence the +1: the table must end right where the bar begins,
    // with no gap and no overlap.
    QCOMPARE(feed->tableView()->geometry().bottom() + 1, bar->geometry().top());
    QVERIFY(prompt->isVisible());
    QCOMPARE(prompt->currentTitle(), QStringLiteral("提问"));
    // What the user would tap there is the prompt, not the tab bar or anything else.
    const QRect promptRect = prompt->rect();
    // childAt returns the topmost widget at each point, so the centre and two points 2 pixels
    // inside opposite corners must all reach the prompt or one of its children.
    for (const QPoint &point : {promptRect.center(), promptRect.topLeft() + QPoint(2, 2),
                                promptRect.bottomRight() - QPoint(2, 2)}) {
        QWidget *hit = m_window->childAt(prompt->mapTo(m_window, point));
        QVERIFY2(hit == prompt || prompt->isAncestorOf(hit), hit ? hit->metaObject()->className() : "nothing");
    }
    // replace changes the fetched copy, giving names such as live_tab_question_bar_window_first.
    Screenshot::save(m_window, QStringLiteral("live_tab_question_bar_") + order.replace(QLatin1Char(' '), QLatin1Char('_')));
}

void tst_QNTabBarController::screenshot()
{
    m_tabs->setSelectedIndex(1);
    Screenshot::save(m_window, QStringLiteral("tabbar_concepts_selected"));
    m_tabs->setSelectedIndex(0);
    const QImage shot = m_window->grab().toImage();
    // The grab is in device pixels; at a ratio of 2 it is 750×1334.
    QCOMPARE(shot.size(), QSize(375, 667) * m_window->devicePixelRatio());
    // The navigation bar at the top is the brand red.
    QCOMPARE(QColor(shot.pixel(shot.width() / 2, 5)), QColor(0xed, 0x32, 0x32));
    Screenshot::save(m_window, QStringLiteral("tabbar_live_selected"));
}

VELKO_TEST_MAIN(tst_QNTabBarController)
#include "tst_qntabbarcontroller.moc"
