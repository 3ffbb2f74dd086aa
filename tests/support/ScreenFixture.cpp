#include "support/ScreenFixture.h"

#include "app/QNTabBarController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/AccountStandIn.h"
#include "support/MarketStandIn.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QtTest>

ScreenFixture::ScreenFixture() = default;
ScreenFixture::~ScreenFixture() = default;

QString ScreenFixture::demoPhone() const
{
    return AccountStandIn::demoAccount().phone;
}

bool ScreenFixture::setUp()
{
    // Both switches are process-wide and are set before anything of this test is created.
    // tearDown() turns the manual clock off again, but it leaves animations off.
    NavigationController::setAnimationsEnabled(false);
    RepeatingTimer::setManualClock(true);
    m_env = std::make_unique<StandInEnvironment>();
    // The screens of other tabs, and the calls a test does not look at, find a
    // server that takes everything.
    m_env->acceptEverything();
    m_account = m_env->startAccounts();

    // A login still waiting from an earlier test is ended first, and only then is the stored
    // sign-in cleared, so each test starts signed out.
    endPendingLogin();
    StandInEnvironment::signOut();
    m_sid.clear();
    hud().clear();
    // Everything above runs even when the server failed to listen; the caller learns of that only
    // through this result.
    return m_env->isListening();
}

void ScreenFixture::tearDown()
{
    // The window goes first, so its screens are deleted while the market and the server still
    // exist.
    closeWindow();
    m_market.reset();
    StandInEnvironment::signOut();
    // The account stand-in goes with the server.
    m_account = nullptr;
    m_env.reset();
    RepeatingTimer::setManualClock(false);
}

QList<RecordedRequest> ScreenFixture::requests(const QString &role, const QByteArray &path) const
{
    // An empty path asks for the role's whole log, not for the requests to an empty path.
    return path.isEmpty() ? m_env->server().requests(role) : m_env->server().requests(role, path);
}

MarketStandIn *ScreenFixture::startMarket()
{
    m_market = std::make_unique<MarketStandIn>();
    m_market->install(m_env->server(), m_account);
    m_market->setQuotesMove(false);
    return m_market.get();
}

QString ScreenFixture::signIn()
{
    m_sid = m_env->signIn(*m_account, AccountStandIn::demoAccount());
    return m_sid;
}

QString ScreenFixture::completeSignIn(const AccountStandIn::Account &account)
{
    // The lookup name is the phone when it is set, else the username. The same name is used both
    // to add and to look up, so an account passed twice is added only once.
    const QString name = !account.phone.isEmpty() ? account.phone : account.username;
    if (!m_account->account(name))
        m_account->addAccount(account);
    const AccountStandIn::Account known = *m_account->account(name);
    // The session, its cookie and the source the result names.
    m_sid = m_env->signIn(*m_account, known);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // The engine's current source type, set by m_env->signIn from outsideType, is reused as the
    // login type and sent back in the result, so the two agree.
    const int source = engine.userSourceType();
    engine.loginWithType(source);
    const auto key = [](const char *name) { return QString::fromLatin1(name); };
    // Posting the user-info result is what completes the login the engine now waits for. The
    // avatar sent is the one the engine already holds.
    NotificationCenter::defaultCenter().post(key(kAchieveUserInfoNotification), nullptr,
                                             {{key(kUserNameInfoKey), known.username},
                                              {key(kUserScoreInfoKey), known.score},
                                              {key(kUserLevelInfoKey), known.level},
                                              {key(kUserAvatarURLStringInfoKey), engine.photo()},
                                              {key(kUserSignInfoKey), known.sign},
                                              {key(kUserSidInfoKey), m_sid},
                                              {key(kUserSourceTypeKey), source}});
    return m_sid;
}

bool ScreenFixture::showStack(const QString &rootTitle)
{
    auto *root = new QNBaseViewController;
    root->setTitle(rootTitle);
    auto *nav = new QNNavigationController(root);
    // A one-tab bar, so the single stack sits where the application's own tab bar would put it.
    auto *tabs = new TabBarController;
    tabs->setViewControllers({nav});
    openWindow(tabs);
    m_nav = nav;
    return exposeWindow();
}

bool ScreenFixture::showApplicationTabs(int index)
{
    auto *tabs = new QNTabBarController;
    // The application's tab bar makes its stacks as it is put in the window.
    openWindow(tabs);
    // The tab is selected only after openWindow(), because the application's bar makes its stacks
    // once it is in the window.
    tabs->setSelectedIndex(index);
    if (!exposeWindow())
        return false;
    // An index out of range, or a tab whose controller is not a QNNavigationController, leaves
    // m_nav null and makes this return false.
    m_nav = qobject_cast<QNNavigationController *>(tabs->viewControllers().value(index));
    return m_nav != nullptr;
}

void ScreenFixture::openWindow(TabBarController *tabs)
{
    // Any earlier window is closed first, so the fixture holds at most one window.
    closeWindow();
    m_window = new Window;
    m_window->resize(375, 667);
    m_window->setRootViewController(tabs);
    m_tabs = tabs;
}

bool ScreenFixture::exposeWindow()
{
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window);
}

bool ScreenFixture::activateWindow()
{
    m_window->activateWindow();
    return QTest::qWaitForWindowActive(m_window);
}

void ScreenFixture::closeWindow()
{
    // An alert left open must not call back a screen that is gone.
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->dismissWithoutCallback();
    delete m_window;
    m_window = nullptr;
    // The cached tab bar and stack pointers are cleared along with the window, so tabs(), nav()
    // and root() never point into the closed window.
    m_tabs = nullptr;
    m_nav = nullptr;
}

void ScreenFixture::endPendingLogin()
{
    // Does nothing unless the engine is waiting for a login result.
    if (!QNAuthManagementEngine::sharedEngine().isWaitingForLoginResult())
        return;
    // The result carries only the own-app source type, with no user name and no session id.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                             {{QString::fromLatin1(kUserSourceTypeKey), int(QNUserSourceTypeOwnApp)}});
}

ViewController *ScreenFixture::root() const
{
    // Null before any stack is shown and after closeWindow().
    return m_nav ? m_nav->rootViewController() : nullptr;
}
