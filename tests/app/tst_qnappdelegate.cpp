#include "account/AccountScreenHelpers.h"
#include "app/LaunchScreen.h"
#include "app/QNAppDelegate.h"
#include "app/QNTabBarController.h"
#include "core/account/QNAccountConstants.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNPendingLogout.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "core/services/FreshInstallation.h"
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNPushModel.h"
#include "core/services/QNRemindEngine.h"
#include "core/services/QNStatusHUD.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/SessionManager.h"
#include "platform/system/Application.h"
#include "platform/system/SocialService.h"
#include "platform/system/UpdatePrompt.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "personal/QNPersonalCenterHeaderView.h"
#include "personal/QNPersonalCenterViewController.h"
#include "personal/model/QNScoreInfoModel.h"
#include "platform/ui/Label.h"
#include "platform/net/PersistentCookieJar.h"
#include "support/AccountStandIn.h"
#include "support/AppSignIn.h"
#include "support/PersonalStandIn.h"
#include "support/PushStatsStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/Screenshot.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QtTest>

namespace {
const QString kSalt = QStringLiteral("Tq7Lm2Xa9Rt4Vk");

// Every notification of the life cycle that reaches the screens, in order.
class PostedNames : public QObject
{
public:
    // Adds one observer per listed name, with this object as the observer. Only notifications
    // posted after construction are recorded, so tests create an instance just before the step
    // they check.
    PostedNames()
    {
        for (const char *name : {kOpenNewsBeforeNotification, kOpenMarketMarkingNotification,
                                 kOpenMarketReplayNotification, kOpenPersonalCenterNotification,
                                 kReceiveImportantMessageNotification, kAchieveUserInfoNotification}) {
            NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), this,
                                                            [this](const Notification &n) {
                                                                // Both lists grow together, so entry i of names and
                                                                // entry i of userInfos come from the same
                                                                // notification.
                                                                names << n.name;
                                                                userInfos << n.userInfo;
                                                            });
        }
    }
    QStringList names;
    QList<QVariantMap> userInfos;
};

// A notification two days ahead that has no reminder key, so hasReminder() never counts it. Tests
// schedule it first and then check whether a later step cancelled everything or left it alone.
LocalNotification marker()
{
    LocalNotification n;
    n.fireDate = QDateTime::currentDateTime().addDays(2);
    n.alertBody = QStringLiteral("marker");
    n.userInfo = {{QStringLiteral("marker"), true}};
    return n;
}

// True as soon as any entry's userInfo holds the reminder key. An empty list gives false.
bool hasReminder(const QList<LocalNotification> &list)
{
    for (const LocalNotification &n : list) {
        if (n.userInfo.contains(QString::fromLatin1(kAlartLocalNotificationKey)))
            return true;
    }
    return false;
}
} // namespace

// Each slot with a matching _data slot runs once per data row. init() and cleanup() wrap every
// run, including every row.
class tst_QNAppDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void launchBuildsShellAndServices();
    void activationLoggedOut_data();
    void activationLoggedOut();
    void activationLoggedInWaitsForProfile_data();
    void activationLoggedInWaitsForProfile();
    void activationLoggedInProfileFails();
    void profileOfAnEndedSessionChangesNothing_data();
    void profileOfAnEndedSessionChangesNothing();
    void returnToForegroundClearsBadge();
    void urlTable_data();
    void urlTable();
    void remoteNotification_data();
    void remoteNotification();
    void localReminder_data();
    void localReminder();
    void firedReminderReachesPersonalCentre();
    void tokenText_data();
    void tokenText();
    void restartKeepsSessionAndPushChoice();
    void storedSignInLoadsSignedInFeedFirst();
    void pendingLogoutEndsServerSessionOnNextStartOnce();
    void pendingLogoutResetsPushTagsUntilAccepted_data();
    void pendingLogoutResetsPushTagsUntilAccepted();
    void pendingLogoutsAreBounded();

private:
    // Signs in through the loader and then writes the sid and the logged-in state straight into
    // the engine. Unlike signInAsScreen(), this reads no profile and posts no login result.
    void logIn(const AccountStandIn::Account &account);
    // Signs `account` in by its phone through the account server and completes the
    // login as the sign-in screen does (profile read, login result posted). The
    // session id, or a null QString when the sign-in failed.
    QString signInAsScreen(const AccountStandIn::Account &account);
    // As when the process ends and the application starts again over the same data
    // folder: the delegate with its window, the application object and the network
    // stack go; the engine and the push model start as a new process's do. The next
    // launch is the caller's.
    void restartProcess();
    // Sends a request through `client` and waits for its answer: whatever went out
    // on that client before has been answered too.
    static bool settle(QNSessionManager &client);

    // Owns the data folder of one test. restartProcess() restarts it in place, and cleanup()
    // resets it last, after the server.
    std::unique_ptr<TestHome> m_home;
    // Recreated by each init(). Its addresses are written into the configuration, so every client
    // in the test talks to it.
    std::unique_ptr<StandInServer> m_server;
    // Raw pointer set by each init(), with the server passed in at construction. cleanup() never
    // deletes it directly; it only resets the server.
    AccountStandIn *m_account = nullptr;
    // Raw pointer set by each init(). It records push registrations and statistics events, which
    // tests clear before the step they count.
    PushStatsStandIn *m_pushStats = nullptr;
    // Owned by the test. cleanup() and restartProcess() delete it before the shared application is
    // reset.
    QNAppDelegate *m_delegate = nullptr;
};

// Runs once for the whole run. It turns off navigation animations and sets the delegate's launch
// pause to 0 ms, and both settings hold for every test.
void tst_QNAppDelegate::initTestCase()
{
    NavigationController::setAnimationsEnabled(false);
    QNAppDelegate::setLaunchPauseMilliseconds(0);
}

void tst_QNAppDelegate::init()
{
    m_home = std::make_unique<TestHome>();
    Application::resetSharedApplication();
    Application::sharedApplication().setDesktopNotificationsEnabled(false);
    SessionManager::resetSharedNetworkAccessManager();
    QNSessionManager::resetSharedSessionManagers();
    m_server = std::make_unique<StandInServer>();
    // If the server failed to listen, QVERIFY returns from init() here and the test body does not
    // run.
    QVERIFY(m_server->isListening());
    m_server->applyToConfiguration();
    for (const QString &role : StandInServer::allRoles())
        m_server->setDefaultHandler(role, [](const RecordedRequest &) { return ScriptedReply::json(R"({"code":1})"); });
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), kSalt);
    // Points the store look-up at the main role's "/lookup" path, where the launch and foreground
    // tests count requests.
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("storeLookupUrl"),
                                                  m_server->baseAddress(QStringLiteral("main")) + QStringLiteral("/lookup"));
    m_account = new AccountStandIn(m_server.get(), kSalt, m_server.get());
    // Only the demo account exists at first. Tests add more accounts through addAccount().
    m_account->addAccount(AccountStandIn::demoAccount());
    m_pushStats = new PushStatsStandIn(m_server.get());
    m_pushStats->install(*m_server);

    // The engine is shared and is not recreated per test, so init() wipes its stored data and sets
    // it not logged in before each run.
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
    SocialService::sharedService().reset();

    // The delegate is registered but not launched. Each test calls launch() or the delegate's
    // methods itself.
    m_delegate = new QNAppDelegate;
    Application::sharedApplication().setDelegate(m_delegate);
}

// Reverses init(). The delegate is deleted before the application is reset, then the session
// managers and the network manager go, then the server, and the data folder goes last.
void tst_QNAppDelegate::cleanup()
{
    delete m_delegate;
    m_delegate = nullptr;
    Application::resetSharedApplication();
    QNSessionManager::resetSharedSessionManagers();
    SessionManager::resetSharedNetworkAccessManager();
    m_server.reset();
    m_home.reset();
}

void tst_QNAppDelegate::logIn(const AccountStandIn::Account &account)
{
    QString sid;
    bool failed = false;
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Exactly one of the two callbacks is expected: success sets sid and failure sets failed.
    QNUserIDLoader::login(engine.loginWithType(QNUserSourceTypeOwnApp), account.phone, account.password,
                          [&sid](const QString &s) { sid = s; }, [&failed](const Error &) { failed = true; });
    // Polls with QTRY's default timeout until either callback has run. A hang fails the test here
    // rather than at the next check.
    QTRY_VERIFY(!sid.isEmpty() || failed);
    QVERIFY(!failed);
    // The loader only returns the sid, so the engine is updated by hand as a sign-in would leave
    // it.
    engine.setSid(sid);
    engine.setLoginState(QNLoginStateLoggedIn);
}

void tst_QNAppDelegate::launchBuildsShellAndServices()
{
    Application &app = Application::sharedApplication();
    // The first launch() returns true. The end of this test checks that a second launch() returns
    // false.
    QVERIFY(app.launch(m_delegate));

    Window *window = m_delegate->window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // Compares the window against a fixed point size.
    QCOMPARE(window->size(), QSize(375, 667));
    QCOMPARE(app.keyWindow(), window);
    QCOMPARE(window->rootViewController(), m_delegate->tabBarController());
    // The tab bar has four tabs, and the code below indexes them with QNTabBarController's tab
    // constants.
    QCOMPARE(m_delegate->tabBarController()->viewControllers().size(), 4);
    // With the launch pause at 0 ms, no launch screen is left in the window's child tree.
    QVERIFY(!window->findChild<LaunchScreen *>());
    Screenshot::save(window, QStringLiteral("app_launched"));
    QVERIFY(app.isStatusBarLightContent());
    QVERIFY(!app.isStatusBarHidden());
    // Launch ends active: the window is up.
    QCOMPARE(app.applicationState(), Application::StateActive);

    // Login state restored (nothing stored: not logged in); first run counts as fresh.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);
    // Nothing was stored before this launch, so it counts as a fresh installation.
    QVERIFY(qn::isFreshInstallation());
    QVERIFY(SocialService::sharedService().isSetUp());
    QVERIFY(SocialService::sharedService().hasAppKey());

    // The core's HUD is the window's HUD now.
    ProgressHUD::clearLog();
    // A status shown through the core's HUD shows up in the platform ProgressHUD, because launch
    // connected the two. The log is cleared first so the status read back is this one.
    QNStatusHUD::shared().showErrorWithStatus(QStringLiteral("注册失败"));
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("注册失败"));
    QNStatusHUD::shared().dismiss();

    // The store look-up asked once, with the store id.
    QTRY_COMPARE(m_server->requests(QStringLiteral("main"), "/lookup").size(), 1);
    // The single look-up carries the configured "storeId" as its "id" query value.
    QCOMPARE(m_server->requests(QStringLiteral("main"), "/lookup").first().queryValue(QStringLiteral("id")),
             QNConfiguration::sharedConfiguration().key(QStringLiteral("storeId")));

    // The push registration answers later with the device's token, which the push model keeps.
    QCOMPARE(app.registeredUserNotificationTypes(), 7);
    // The expected text is the platform's device token in hex. Its 64 characters mean a 32-byte
    // token.
    const QString expected = QString::fromLatin1(Application::remoteNotificationDeviceToken().toHex());
    QCOMPARE(expected.size(), 64);
    // The token arrives asynchronously, so QTRY polls until the push model holds the hex text.
    QTRY_COMPARE(QNPushModel::sharedModel().deviceToken(), expected);

    // Activation reported the launch.
    QTRY_VERIFY(m_pushStats->events().join(QLatin1Char('|')).contains(QStringLiteral("#action#type=launch")));

    // Launch happens once.
    QVERIFY(!app.launch(m_delegate));
}

// The reminder preference is the only thing that varies between rows.
void tst_QNAppDelegate::activationLoggedOut_data()
{
    QTest::addColumn<bool>("reminderOn");
    QTest::newRow("reminder switched on") << true;
    QTest::newRow("reminder switched off") << false;
}

void tst_QNAppDelegate::activationLoggedOut()
{
    QFETCH(bool, reminderOn);
    Application &app = Application::sharedApplication();
    // Stores the preference under the key that activation reads to decide whether to schedule the
    // daily reminder.
    UserDefaults::standardUserDefaults().setBool(reminderOn, QString::fromLatin1(kShouldStartRemind));
    // Scheduled beforehand so the checks can tell whether activation cancelled every scheduled
    // notification.
    app.scheduleLocalNotification(marker());
    // A non-zero badge so the later check shows that activation reset it to 0.
    app.setApplicationIconBadgeNumber(4);

    // Activation is called directly, without launch(), so only the activation path runs.
    m_delegate->applicationDidBecomeActive(app);

    const QList<LocalNotification> scheduled = app.scheduledLocalNotifications();
    if (reminderOn) {
        // Cancel all, add one: the marker is gone, the reminder is the only one.
        QCOMPARE(scheduled.size(), 1);
        const LocalNotification &n = scheduled.first();
        // The reminder fires at 10:30 on today's date and repeats daily.
        QCOMPARE(n.fireDate, QDateTime(QDate::currentDate(), QTime(10, 30)));
        QCOMPARE(n.repeatInterval, LocalNotification::RepeatDaily);
        QCOMPARE(n.alertBody, QStringLiteral("亲,您今天还没签到哦,点击签到赚积分!"));
        QCOMPARE(n.applicationIconBadgeNumber, 1);
        QCOMPARE(n.soundName, QStringLiteral("default"));
        // The userInfo maps the reminder key to the alert text, and hasReminder() matches on that
        // key.
        QCOMPARE(n.userInfo, (QVariantMap{{QString::fromLatin1(kAlartLocalNotificationKey), n.alertBody}}));
    } else {
        // With the reminder off, the marker is gone too, so activation cancelled everything
        // whether or not it added a reminder.
        QVERIFY(scheduled.isEmpty());
    }
    QCOMPARE(app.applicationIconBadgeNumber(), 0);
    // Logged out: the launch is reported, no login, no profile read.
    QTRY_COMPARE(m_pushStats->events().size(), 1);
    // The launch event is the only one logged out, and it ends with the launch action.
    QVERIFY(m_pushStats->events().first().endsWith(QStringLiteral("#action#type=launch")));
    // Logged out, activation never reads the profile from the main server.
    QVERIFY(m_server->requests(QStringLiteral("main"), "/profile").isEmpty());
}

void tst_QNAppDelegate::activationLoggedInWaitsForProfile_data()
{
    // "sign" is the profile's value for today's sign-in, and "reminderExpected" says whether a
    // reminder should be left after the profile arrives.
    QTest::addColumn<int>("sign");
    QTest::addColumn<bool>("reminderExpected");
    QTest::newRow("not signed today: reminder started") << 0 << true;
    QTest::newRow("signed today: reminder stopped") << 1 << false;
}

void tst_QNAppDelegate::activationLoggedInWaitsForProfile()
{
    QFETCH(int, sign);
    QFETCH(bool, reminderExpected);
    AccountStandIn::Account account = AccountStandIn::demoAccount();
    // Uses its own phone and name, so the profile that comes back can be told apart from the demo
    // account's.
    account.phone = QStringLiteral("13900139000");
    account.username = QStringLiteral("signer");
    // The server-side profile reports this sign value: 0 means not signed today and 1 means
    // signed.
    account.sign = sign;
    m_account->addAccount(account);
    // logIn() reads no profile, so the only profile read here is the one activation starts.
    logIn(account);
    // What the engine knew before the refresh says the opposite of the profile.
    QNAuthManagementEngine::sharedEngine().setSign(sign ? 0 : 1);
    // The reminder preference is on in both rows, so only the profile's sign value decides the
    // outcome.
    UserDefaults::standardUserDefaults().setBool(true, QString::fromLatin1(kShouldStartRemind));
    Application &app = Application::sharedApplication();
    // The marker shows that nothing was cancelled before the profile answered.
    app.scheduleLocalNotification(marker());
    // Drops any events left by logIn(), so the count below starts from activation.
    m_pushStats->clear();

    // Created before activation so the profile's posting is recorded.
    PostedNames posted;
    m_delegate->applicationDidBecomeActive(app);

    // Nothing decided before the profile arrives.
    QCOMPARE(app.scheduledLocalNotifications().size(), 1);
    // Only the marker is scheduled, so no reminder was added before the profile arrived.
    QVERIFY(!hasReminder(app.scheduledLocalNotifications()));
    // Clearing the badge does not wait for the profile.
    QCOMPARE(app.applicationIconBadgeNumber(), 0);

    // The profile's result arrives as the single notification posted during activation.
    QTRY_COMPARE(posted.names, QStringList{kAchieveUserInfoNotification});
    // The refresh is not taken for a login result.
    QCOMPARE(posted.userInfos.first().value(kUserSourceTypeKey).toInt(), int(QNUserSourceTypeNotLogin));
    // The username now comes from the profile, not from logIn().
    QCOMPARE(QNAuthManagementEngine::sharedEngine().username(), QStringLiteral("signer"));
    // The profile's sign overrides the opposite value set above: row 1 gives true and row 0 gives
    // false.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().hasSignedToday(), sign == 1);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    const QList<LocalNotification> scheduled = app.scheduledLocalNotifications();
    QCOMPARE(hasReminder(scheduled), reminderExpected);
    // Either way the marker is cancelled. Row 0 leaves only the reminder (1), and row 1 leaves
    // nothing (0).
    QCOMPARE(scheduled.size(), reminderExpected ? 1 : 0);

    // After activation, the statistics log shows the launch followed by the login.
    QTRY_COMPARE(m_pushStats->events().size(), 2);
    QVERIFY(m_pushStats->events().at(0).endsWith(QStringLiteral("#action#type=launch")));
    QVERIFY(m_pushStats->events().at(1).endsWith(QStringLiteral("#action#type=login")));
}

void tst_QNAppDelegate::activationLoggedInProfileFails()
{
    // Logged in by the stored state, but the server no longer knows the session.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    // The reminder preference is on, so the unchanged schedule checked below is not just the
    // preference at work.
    UserDefaults::standardUserDefaults().setBool(true, QString::fromLatin1(kShouldStartRemind));
    Application &app = Application::sharedApplication();
    app.scheduleLocalNotification(marker());
    // Records anything the failed profile read might post.
    PostedNames posted;

    m_delegate->applicationDidBecomeActive(app);
    // One profile request goes out. The default handler answers {"code":1}, and this test treats
    // that as the server no longer knowing the session.
    QTRY_COMPARE(m_server->requests(QStringLiteral("main"), "/profile").size(), 1);
    // The refusal was answered at once; a request sent after it arrived comes back after it.
    bool barrier = false;
    // Sent on the same shared client as the profile read. Its answer comes after the refusal, so
    // once barrier is set the refusal has been fully handled.
    QNSessionManager::sharedWWWSessionManager()
        .dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("barrier"), {},
                            [&barrier](const HTTPURLResponse &, const QJsonValue &, const Error &) { barrier = true; })
        ->resume();
    QTRY_VERIFY(barrier);

    // Ignored: nothing posted, the reminder not reconsidered, the login state kept.
    QVERIFY(posted.names.isEmpty());
    // The marker is still the only scheduled notification, so the failed read neither cancelled
    // nor added anything.
    QCOMPARE(app.scheduledLocalNotifications().size(), 1);
    QVERIFY(!hasReminder(app.scheduledLocalNotifications()));
    // The refusal does not end the login stored on the device.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    // The badge is still reset, because that happens at activation whether or not the profile read
    // succeeds.
    QCOMPARE(app.applicationIconBadgeNumber(), 0);
}

void tst_QNAppDelegate::profileOfAnEndedSessionChangesNothing_data()
{
    // Sets what happens between the held profile read and its late release: a plain sign-out, or a
    // sign-out followed by another account signing in.
    QTest::addColumn<bool>("anotherSignIn");
    QTest::newRow("signed out since") << false;
    QTest::newRow("another account signed in since") << true;
}

// The profile asked for at activation answers after its session has ended: the
// answer is the old account's, and nobody takes it.
void tst_QNAppDelegate::profileOfAnEndedSessionChangesNothing()
{
    QFETCH(bool, anotherSignIn);
    const QString image = m_server->baseAddress(QStringLiteral("image"));
    AccountStandIn::Account first = AccountStandIn::demoAccount();
    first.phone = QStringLiteral("13900139011");
    first.username = QStringLiteral("甲用户");
    first.score = QStringLiteral("880");
    // Contains "first_", which the end of the test uses to check that the first account's photo
    // was never stored.
    first.photo = image + QStringLiteral("/velko/user/2026/0101/first_2.jpg");
    AccountStandIn::Account second = AccountStandIn::demoAccount();
    second.phone = QStringLiteral("13900139012");
    second.username = QStringLiteral("乙用户");
    second.score = QStringLiteral("15");
    m_account->addAccount(first);
    m_account->addAccount(second);
    // The first account signs in the way the sign-in screen does, so its session is the one the
    // activation profile read belongs to.
    QVERIFY(!signInAsScreen(first).isEmpty());

    // Profile replies are held from here on, so the activation read stays unanswered until the
    // test releases it.
    m_server->holdReplies(QStringLiteral("main"), "/profile");
    Application &app = Application::sharedApplication();
    // Launch runs activation, which sends the profile read that is now held.
    QVERIFY(app.launch(m_delegate));
    // Waits until that read has reached the server and is being held, so it surely started under
    // the first session.
    QTRY_COMPARE(m_server->heldReplyCount(), 1);
    // Selecting the personal centre tab makes its header view reachable for the checks on what the
    // screen shows.
    m_delegate->tabBarController()->setSelectedIndex(QNTabBarController::TabPersonalCenter);
    auto *nav = qobject_cast<NavigationController *>(
        m_delegate->tabBarController()->viewControllers().at(QNTabBarController::TabPersonalCenter));
    QVERIFY(nav);
    auto *personal = qobject_cast<QNPersonalCenterViewController *>(nav->rootViewController());
    QVERIFY(personal && personal->personalCenterHeaderView());
    QNPersonalCenterHeaderView *header = personal->personalCenterHeaderView();

    bool signedOut = false;
    // Ends the first session while its profile read is still held.
    QNUserIDLoader::logoutOnSuccess([&signedOut] { signedOut = true; });
    QTRY_VERIFY(signedOut);
    if (anotherSignIn) {
        // The new account's own profile read answers; the old one's stays held.
        const QMetaObject::Connection own =
            connect(m_server.get(), &StandInServer::requestReceived, this, [this](const RecordedRequest &request) {
                if (request.path == "/profile") {
                    QTimer::singleShot(0, m_server.get(),
                                       [this] { m_server->releaseHeldReply(m_server->heldReplyCount() - 1); });
                }
            });
        const QString sid = signInAsScreen(second);
        // Disconnected right after the sign-in, so the only releases after this are the test's
        // own.
        disconnect(own);
        QVERIFY(!sid.isEmpty());
    }
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Empty when nobody is signed in, which is also what the stored-name checks below compare
    // against.
    const QString name = anotherSignIn ? second.username : QString();
    QCOMPARE(engine.username(), name);
    QCoreApplication::processEvents();
    // What the header shows is captured before the release, so the checks below can show that the
    // late reply changed nothing on screen.
    const QString nameShown = header->userNameLabel()->text();
    QCOMPARE(nameShown, anotherSignIn ? second.username : QStringLiteral("登录／注册"));
    const QString avatarShown = header->avatarURLString();
    const QString photo = engine.photo();
    // Created just before the release, so it records only what the stale reply causes.
    PostedNames posted;

    // Releases the first account's read, which is the only reply still held in either row.
    m_server->releaseHeldReplies();
    const int port = m_server->port(QStringLiteral("main"));
    // Waits until no "/profile" request is in flight on the main port, so the late reply has come
    // back.
    QTRY_VERIFY(!requestPathsUnderWay(port).contains(QStringLiteral("/profile")));
    // settle() makes sure the answer has also gone through the client's callbacks, and
    // processEvents() lets queued UI updates run before the checks.
    QVERIFY(settle(QNSessionManager::sharedWWWSessionManager()));
    QCoreApplication::processEvents();

    QVERIFY(posted.names.isEmpty());
    QCOMPARE(engine.username(), name);
    QCOMPARE(engine.photo(), photo);
    QCOMPARE(engine.score(), anotherSignIn ? second.score : QString());
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The name key exists in the defaults only when the second account signed in, and its value is
    // that account's name.
    QCOMPARE(defaults.hasKey(QString::fromLatin1(kUserNameInfoKey)), anotherSignIn);
    QCOMPARE(defaults.stringForKey(QString::fromLatin1(kUserNameInfoKey)), name);
    QCOMPARE(defaults.hasKey(QString::fromLatin1(kUserScoreInfoKey)), anotherSignIn);
    // Whatever avatar address is stored, it never points at the first account's photo.
    QVERIFY(!defaults.stringForKey(QString::fromLatin1(kUserAvatarURLStringInfoKey)).contains(QStringLiteral("first_")));
    // A plain sign-out leaves the state logged out, and the late reply does not bring it back.
    QCOMPARE(engine.loginState(), anotherSignIn ? QNLoginStateLoggedIn : QNLoginStateLoggedOut);
    QCOMPARE(header->userNameLabel()->text(), nameShown);
    QCOMPARE(header->avatarURLString(), avatarShown);
}

void tst_QNAppDelegate::returnToForegroundClearsBadge()
{
    Application &app = Application::sharedApplication();
    // Launch is needed here for the store look-up and the version-check date.
    app.launch(m_delegate);
    // Launch asked the store once.
    QTRY_COMPARE(m_server->requests(QStringLiteral("main"), "/lookup").size(), 1);
    // Launch stored the date of its version check, which the next steps compare against.
    const QDateTime launchCheck = UpdatePrompt::sharedPrompt().lastVersionCheckDate();
    QVERIFY(launchCheck.isValid());

    // Five is set just before the spy exists, so the spy counts only what the foreground return
    // does.
    app.setApplicationIconBadgeNumber(5);
    QSignalSpy badges(&app, &Application::badgeNumberChanged);
    m_delegate->applicationWillEnterForeground(app);
    QCOMPARE(app.applicationIconBadgeNumber(), 0);
    QCOMPARE(badges.size(), 2); // 1, then 0
    // Checked less than a day ago: the daily check does not ask again.
    QCOMPARE(UpdatePrompt::sharedPrompt().lastVersionCheckDate(), launchCheck);

    // A day later it does.
    UserDefaults::standardUserDefaults().setObject(QDateTime::currentDateTime().addDays(-2).toString(Qt::ISODate),
                                                   QStringLiteral("UpdatePromptLastVersionCheckDate"));
    // The stored check date was just moved two days back, so it is more than a day old and this
    // return asks the store again.
    m_delegate->applicationWillEnterForeground(app);
    // That makes the second look-up of the test.
    QTRY_COMPARE(m_server->requests(QStringLiteral("main"), "/lookup").size(), 2);
}

void tst_QNAppDelegate::urlTable_data()
{
    // "url" goes to openURL(). "posted" is the single notification name expected, or empty for
    // none. "answer" is openURL()'s return value.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("posted");
    QTest::addColumn<bool>("answer");

    const QString none;
    QTest::newRow("own scheme, newsBefore") << "velko://newsBefore" << QString(kOpenNewsBeforeNotification) << true;
    QTest::newRow("own scheme, marking") << "velko://marking" << QString(kOpenMarketMarkingNotification) << true;
    QTest::newRow("own scheme, replay") << "velko://replay" << QString(kOpenMarketReplayNotification) << true;
    QTest::newRow("own scheme, replay with path and query")
        << "velko://replay/today?from=web" << QString(kOpenMarketReplayNotification) << true;
    // The own scheme is answered true even when its host names no screen, and nothing is posted.
    QTest::newRow("own scheme, unknown host") << "velko://market" << none << true;
    // Host matching is case-sensitive, so "NewsBefore" posts nothing.
    QTest::newRow("own scheme, host in other case") << "velko://NewsBefore" << none << true;
    // With no host part, the URL is still taken by the own scheme but routes nowhere.
    QTest::newRow("own scheme, no host") << "velko:replay" << none << true;
    QTest::newRow("own scheme, empty host") << "velko:///replay" << none << true;
    // Scheme matching is case-sensitive too: the capitalised scheme is not the own one, so the
    // social service gets it and refuses it.
    QTest::newRow("capitalised scheme goes to the social service") << "Velko://replay" << none << false;
    // A scheme the social service claims is answered true without any notification being posted.
    QTest::newRow("social service callback") << "wx4c1e9d0a7b3f2e61://oauth?code=abc" << none << true;
    // Any other scheme falls through to the social service, which returns false.
    QTest::newRow("other scheme refused by the social service") << "https://example.com/replay" << none << false;
}

void tst_QNAppDelegate::urlTable()
{
    QFETCH(QString, url);
    QFETCH(QString, posted);
    QFETCH(bool, answer);

    // Launch first, so the social service is set up before URLs reach it.
    Application::sharedApplication().launch(m_delegate);
    // Created after launch, so notifications from launch are not counted.
    PostedNames names;
    QCOMPARE(Application::sharedApplication().openURL(url), answer);
    // Expects exactly one posting of the named notification, or none for an empty name.
    QCOMPARE(names.names, posted.isEmpty() ? QStringList() : QStringList{posted});
}

void tst_QNAppDelegate::remoteNotification_data()
{
    // "state" is the application state when the push arrives. "opened" says whether the user
    // opened it. "posts" says whether the important-message notification should be posted.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("posts");

    QTest::newRow("arrives while in front") << int(Application::StateActive) << false << false;
    QTest::newRow("arrives in the background") << int(Application::StateBackground) << false << false;
    // Only the rows where the push was opened post anything. The application state alone decides
    // nothing.
    QTest::newRow("opened from the background") << int(Application::StateBackground) << true << true;
    QTest::newRow("opened from the notification centre while in front") << int(Application::StateActive) << true << true;
}

void tst_QNAppDelegate::remoteNotification()
{
    QFETCH(int, state);
    QFETCH(bool, opened);
    QFETCH(bool, posts);

    Application &app = Application::sharedApplication();
    // After launch the state is active, and the background rows then move it to the background.
    app.launch(m_delegate);
    QCOMPARE(app.applicationState(), Application::StateActive);
    if (state == Application::StateBackground)
        app.enterBackground();
    QCOMPARE(int(app.applicationState()), state);

    // A payload with an alert and a notification id. It must reach the observers unchanged when it
    // is posted.
    const QVariantMap payload{{QStringLiteral("aps"), QVariantMap{{QStringLiteral("alert"), QStringLiteral("突发")}}},
                              {QStringLiteral("nid"), QStringLiteral("12345")}};
    PostedNames names;
    QList<int> results;
    // The completion handler appends every result it receives, so the check below also proves it
    // ran exactly once.
    app.receiveRemoteNotification(payload, opened, [&results](ApplicationDelegate::BackgroundFetchResult r) { results << r; });

    // Every row reports new data exactly once, whether or not anything was posted.
    QCOMPARE(results, QList<int>{ApplicationDelegate::BackgroundFetchResultNewData});
    if (posts) {
        QCOMPARE(names.names, QStringList{kReceiveImportantMessageNotification});
        QCOMPARE(names.userInfos.first(), payload);
        // The tab bar took the user to the live tab; the application is in front again.
        QCOMPARE(m_delegate->tabBarController()->selectedIndex(), 0);
        // An opened push leaves the application active even when it arrived in the background.
        QCOMPARE(app.applicationState(), Application::StateActive);
    } else {
        QVERIFY(names.names.isEmpty());
        // A push that was not opened leaves the application in the state it arrived in.
        QCOMPARE(int(app.applicationState()), state);
    }
    // Without a completion handler nothing breaks either.
    app.receiveRemoteNotification(payload, false);
}

void tst_QNAppDelegate::localReminder_data()
{
    // Delivering the reminder lowers the badge by one but never below zero.
    QTest::addColumn<int>("badgeBefore");
    QTest::addColumn<int>("badgeAfter");
    QTest::newRow("badge 1 goes to 0") << 1 << 0;
    QTest::newRow("badge 3 goes to 2") << 3 << 2;
    QTest::newRow("badge 0 stays 0") << 0 << 0;
}

void tst_QNAppDelegate::localReminder()
{
    QFETCH(int, badgeBefore);
    QFETCH(int, badgeAfter);

    Application &app = Application::sharedApplication();
    UserDefaults::standardUserDefaults().setBool(true, QString::fromLatin1(kShouldStartRemind));
    // With the preference on, starting the clock schedules the reminder, and the following check
    // expects it to be the only notification scheduled.
    QNRemindEngine::startClock();
    QCOMPARE(app.scheduledLocalNotifications().size(), 1);
    // The row's starting badge is set after scheduling, so scheduling cannot change it.
    app.setApplicationIconBadgeNumber(badgeBefore);

    PostedNames names;
    // Hands the delegate the reminder as it is scheduled, without waiting for it to fire.
    m_delegate->didReceiveLocalNotification(app, app.scheduledLocalNotifications().first());
    QCOMPARE(names.names, QStringList{kOpenPersonalCenterNotification});
    // Row "badge 3 goes to 2": 3 − 1 = 2. Row "badge 0 stays 0": the badge stays at 0.
    QCOMPARE(app.applicationIconBadgeNumber(), badgeAfter);

    // With no reminder scheduled (it was stopped), nothing is posted.
    QNRemindEngine::shutdownClock();
    // Only the marker is scheduled now, with no reminder key.
    app.scheduleLocalNotification(marker());
    names.names.clear();
    // A delivered marker is not the reminder, so nothing is posted.
    m_delegate->didReceiveLocalNotification(app, marker());
    QVERIFY(names.names.isEmpty());
    // The badge still drops by one. Row 3 goes 3 → 2 → 1, and row 1 goes 1 → 0 → max(0, −1) = 0.
    QCOMPARE(app.applicationIconBadgeNumber(), std::max(0, badgeAfter - 1));
}

void tst_QNAppDelegate::firedReminderReachesPersonalCentre()
{
    Application &app = Application::sharedApplication();
    app.launch(m_delegate);
    UserDefaults::standardUserDefaults().setBool(true, QString::fromLatin1(kShouldStartRemind));
    QNRemindEngine::startClock();
    // The reminder has to fire while the application is in the background.
    app.enterBackground();

    // The next 10:30 comes: the scheduler fires, the delegate routes it.
    const QDateTime next = app.localNotificationScheduler().nextFireDate();
    // The scheduler reports the reminder's next fire date, which must be valid and at 10:30.
    QVERIFY(next.isValid());
    QCOMPARE(next.time(), QTime(10, 30));
    // A clock one second after the fire date makes the reminder due without waiting for real time.
    app.localNotificationScheduler().setClock([next] { return next.addSecs(1); });
    PostedNames names;
    // Fires everything that is due. Here that is only the reminder, which the delegate routes to
    // the personal centre.
    app.localNotificationScheduler().fireDueNotifications();

    QCOMPARE(names.names, QStringList{kOpenPersonalCenterNotification});
    // Routing selected the personal centre tab.
    QCOMPARE(m_delegate->tabBarController()->selectedIndex(), int(QNTabBarController::TabPersonalCenter));
    // The reminder set the badge to 1 in the background; the routing took it back to 0.
    QCOMPARE(app.applicationIconBadgeNumber(), 0);
    // It repeats: still scheduled, for the day after.
    QCOMPARE(app.scheduledLocalNotifications().size(), 1);
    // Firing did not remove the daily reminder: its next fire date moved exactly one day on.
    QCOMPARE(app.localNotificationScheduler().nextFireDate(), next.addDays(1));
}

void tst_QNAppDelegate::tokenText_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("text");

    // Byte i starts as i·8+1, which gives 1, 9, 17, … up to 249 for i = 31, so every value fits in
    // one byte.
    QByteArray first(32, '\0');
    for (int i = 0; i < 32; ++i)
        first[i] = char(i * 8 + 1);
    // Overwrites the first two bytes, so the row name's "starting 0x01 0xAB" holds.
    first[0] = char(0x01);
    first[1] = char(0xAB);
    QString firstText;
    // The expected text uses two lowercase hex digits per byte with a leading zero, so 0x01
    // becomes "01" and 0xAB becomes "ab".
    for (unsigned char b : first)
        firstText += QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0'));
    QTest::newRow("32 bytes starting 0x01 0xAB") << first << firstText;
    QTest::newRow("all 0xFF") << QByteArray(32, char(0xFF)) << QString(64, QLatin1Char('f'));
    // Zero bytes are kept as "00" each, so the text is still 64 characters long.
    QTest::newRow("all zero keeps leading zeros") << QByteArray(32, '\0') << QString(64, QLatin1Char('0'));
    // A short token is converted byte for byte, without padding to 32 bytes.
    QTest::newRow("short token, byte for byte") << QByteArray::fromHex("01ab0c") << QStringLiteral("01ab0c");
    // An empty token gives an empty string.
    QTest::newRow("empty token") << QByteArray() << QString();
}

void tst_QNAppDelegate::tokenText()
{
    QFETCH(QByteArray, token);
    QFETCH(QString, text);
    // A static function, so it needs neither the delegate nor a launch.
    const QString formatted = QNAppDelegate::deviceTokenString(token);
    QCOMPARE(formatted, text);
    // For 32-byte tokens, the text is always 64 characters long and all lowercase.
    if (token.size() == 32) {
        QVERIFY(formatted.startsWith(text.left(4)));
        QCOMPARE(formatted.size(), 64);
        QCOMPARE(formatted, formatted.toLower());
    }
    // The first row's leading bytes 0x01 0xAB must come out as "01ab" at the start of the text.
    if (token.startsWith(QByteArray::fromHex("01ab")))
        QVERIFY(formatted.startsWith(QStringLiteral("01ab")));
}

QString tst_QNAppDelegate::signInAsScreen(const AccountStandIn::Account &account)
{
    // Delegates to the shared support helper, which returns the sid or a null string as described
    // on the declaration.
    return signInAsTheScreenDoes(account);
}

void tst_QNAppDelegate::restartProcess()
{
    // The delegate goes before the application is reset, as in cleanup().
    delete m_delegate;
    m_delegate = nullptr;
    Application::resetSharedApplication();
    QNSessionManager::resetSharedSessionManagers();
    SessionManager::resetSharedNetworkAccessManager();
    // Restarts the test home while keeping its folder, so whatever the first process stored can be
    // read back.
    m_home->restart();

    // The engine and the push model are shared objects that survive this call. Their in-memory
    // fields are reset as a new process would start, so the next launch can only learn the login,
    // sid, score, sign and push filter from stored data.
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.setLoginState(QNLoginStateChecking);
    engine.setSid(QString());
    engine.setScore(QString());
    engine.setSign(QVariant());
    QNPushModel::sharedModel().setAuthorFilter(QNAuthorFilterNone);

    Application::sharedApplication().setDesktopNotificationsEnabled(false);
    // A new delegate is registered but not launched. The caller launches it.
    m_delegate = new QNAppDelegate;
    Application::sharedApplication().setDelegate(m_delegate);
}

bool tst_QNAppDelegate::settle(QNSessionManager &client)
{
    // Held through a shared pointer, so a callback that arrives after qWaitFor has given up and
    // this function has returned still writes to live memory.
    auto done = std::make_shared<bool>(false);
    client.dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("barrier"), {},
                              [done](const HTTPURLResponse &, const QJsonValue &, const Error &) { *done = true; })
        ->resume();
    // Waits up to 10000 ms and returns false on a timeout. Callers wrap it in QVERIFY.
    return QTest::qWaitFor([done] { return *done; }, 10000);
}

namespace {
// The tags of every "replace" registration, in order.
QStringList registeredTags(const PushStatsStandIn &push)
{
    QStringList tags;
    for (const QVariantMap &form : push.registrations()) {
        if (form.value(QStringLiteral("method")).toString() == QLatin1String("replace"))
            tags << form.value(QStringLiteral("tags")).toString();
    }
    return tags;
}
} // namespace

// Signed in with "remember me", both senders switched on for pushes and the day's
// points collected; the application quits and starts again. The session outlives
// the process (its cookie has a lifetime), so the requests that name the user by
// the cookie alone find them: the push choice reads back as set, nothing resets
// the device to tags "0", and the profile refresh shows the server's balance.
void tst_QNAppDelegate::restartKeepsSessionAndPushChoice()
{
    m_pushStats->install(*m_server, m_account);
    (new PersonalStandIn(m_account, m_server.get()))->install(*m_server);
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    Application::sharedApplication().launch(m_delegate);
    // The device token must be known before sign-in, so the login re-applies the push
    // registration.
    QTRY_VERIFY(!QNPushModel::sharedModel().deviceToken().isEmpty());

    const QString sid = signInAsScreen(demo);
    QVERIFY(!sid.isEmpty());
    QNPushModel &push = QNPushModel::sharedModel();
    // The login's re-application registered what the server had for a new user.
    QTRY_COMPARE(registeredTags(*m_pushStats), QStringList{QStringLiteral("0")});
    // Switching one sender on sets the server's tags for this session to [1].
    push.updateAuthorFilter(QNAuthorFilterKindBreakingNews, true);
    QTRY_COMPARE(m_pushStats->serverTags(sid), QJsonArray{1});
    // Switching the second sender on gives [1, 2], and the model's filter reads as both.
    push.updateAuthorFilter(QNAuthorFilterKindUnusualMoves, true);
    QCOMPARE(push.authorFilter(), unsigned(QNAuthorFilterBoth));
    QTRY_COMPARE(m_pushStats->serverTags(sid), (QJsonArray{1, 2}));
    bool signedIn = false;
    // Collects the day's points, so that after the restart hasSignedToday() has something to keep.
    QNScoreInfoModel::signInfoOnSuccess([&signedIn](const QNScoreItem &) { signedIn = true; }, {});
    QTRY_VERIFY(signedIn);
    QVERIFY(QNAuthManagementEngine::sharedEngine().hasSignedToday());
    // Points collected on another device while this one is closed.
    QVERIFY(m_account->updateAccount(demo.phone, [](AccountStandIn::Account &a) { a.score = QStringLiteral("300"); }));

    // From here on, what remains is only what the first process stored.
    restartProcess();
    m_pushStats->clear();
    // Records are cleared so every count below belongs to the new launch.
    m_server->clearRequests();
    // Created before the launch, so the tag read that the launch triggers is caught.
    QSignalSpy tagsRead(&push, &QNPushModel::authorFilterRefreshed);
    Application::sharedApplication().launch(m_delegate);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Right after launch() returns, the stored login and sid are already restored.
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.sid(), sid);

    // The new token's re-application read the server's tags, and the profile
    // refresh of the activation arrived.
    QTRY_VERIFY(tagsRead.count() >= 1);
    QCOMPARE(push.authorFilter(), unsigned(QNAuthorFilterBoth));
    // The score comes from the server's account, changed while the process was down, so the
    // profile refresh really reached the server.
    QTRY_COMPARE(engine.score(), QStringLiteral("300"));
    // settle() lets the remaining requests finish, and after that the day's sign-in still holds.
    QVERIFY(settle(QNSessionManager::sharedWWWSessionManager()));
    QVERIFY(engine.hasSignedToday());
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    // Every tag read and every profile read carried the old session's cookie, so they were made
    // for the signed-in user.
    for (const QByteArray path : {QByteArray("/idevice/gettags"), QByteArray("/profile")}) {
        const QList<RecordedRequest> requests = m_server->requests(QStringLiteral("main"), path);
        QVERIFY2(!requests.isEmpty(), path.constData());
        for (const RecordedRequest &request : requests)
            QVERIFY2(request.header("Cookie").contains("PHPSESSID=" + sid.toLatin1()), path.constData());
    }
    // No registration after the restart reset the tags to "0". The failure message lists all the
    // tags that were registered.
    QVERIFY2(!registeredTags(*m_pushStats).contains(QStringLiteral("0")),
             qPrintable(registeredTags(*m_pushStats).join(QLatin1Char('|'))));
    // The server's tags for the session are unchanged at [1, 2].
    QCOMPARE(m_pushStats->serverTags(sid), (QJsonArray{1, 2}));
}

// The first page of the feed of a start with a stored sign-in is the signed-in
// user's ("index/getList2", with their own questions), not the signed-out one.
void tst_QNAppDelegate::storedSignInLoadsSignedInFeedFirst()
{
    const QString sid = m_account->openSession(AccountStandIn::demoAccount().phone);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.setUsername(AccountStandIn::demoAccount().username);
    engine.setSid(sid);
    engine.setUserSourceType(QNUserSourceTypeOwnApp);
    // Writes the engine's data to storage, so restartProcess() can read it back.
    engine.refreshStoredData();
    restartProcess();
    // Clears the records so only the new launch's requests are seen.
    m_server->clearRequests();

    Application::sharedApplication().launch(m_delegate);
    // Keeps only the two feed paths, in the order they were received: the signed-in one and the
    // signed-out one.
    const auto feedRequests = [this] {
        QList<QByteArray> paths;
        for (const RecordedRequest &request : m_server->requests(QStringLiteral("main"))) {
            if (request.path == "/index/getList2" || request.path == "/live/getlist2")
                paths << request.path;
        }
        return paths;
    };
    QTRY_VERIFY(!feedRequests().isEmpty());
    // The first feed request of the launch is the signed-in one.
    QCOMPARE(feedRequests().first(), QByteArray("/index/getList2"));
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
}

// A logout while the account server cannot be reached ends the session on the
// device at once; the server's session is ended at the next start, by its id
// alone, so the session the user has opened since stays; and only once.
void tst_QNAppDelegate::pendingLogoutEndsServerSessionOnNextStartOnce()
{
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    Application::sharedApplication().launch(m_delegate);
    const QString oldSid = signInAsScreen(demo);
    QVERIFY(!oldSid.isEmpty());

    // A reply that closes the connection without answering, so the logout looks as if the server
    // cannot be reached.
    ScriptedReply offline;
    offline.closeWithoutReply = true;
    m_account->setScriptedReply("/user/logout", offline);
    bool loggedOut = false;
    QNUserIDLoader::logoutOnSuccess([&loggedOut] { loggedOut = true; });
    QTRY_VERIFY(loggedOut);
    // The device ends the session at once even though the server never answered.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedOut);
    // The network stack may send a request again once on a kept-alive connection that
    // closed without an answer, so this counts nothing.
    QTRY_VERIFY(!m_server->requests(QStringLiteral("account"), "/user/logout").isEmpty());
    QVERIFY(settle(QNSessionManager::sharedIDSessionManager()));
    QVERIFY(m_account->hasSession(oldSid));
    // The secret waits in the keychain, in no other file of the data folder.
    QDirIterator files(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName() == Keychain::fileName() || !file.open(QIODevice::ReadOnly))
            continue;
        QVERIFY2(!file.readAll().contains(oldSid.toLatin1()), qPrintable(file.fileName()));
    }

    // Signed in again before the server came back: a new session.
    const QString newSid = signInAsScreen(demo);
    // A second sign-in before the server came back produces a different sid.
    QVERIFY(!newSid.isEmpty());
    QVERIFY(newSid != oldSid);
    // From now on the logout request gets a normal answer.
    m_account->clearScriptedCode("/user/logout");

    restartProcess();
    m_server->clearRequests();
    Application::sharedApplication().launch(m_delegate);
    // The next start sends exactly one logout request.
    QTRY_COMPARE(m_server->requests(QStringLiteral("account"), "/user/logout").size(), 1);
    QVERIFY(settle(QNSessionManager::sharedIDSessionManager()));
    const RecordedRequest retry = m_server->requests(QStringLiteral("account"), "/user/logout").first();
    // The request names the old sid in its query.
    QCOMPARE(retry.queryValue(QStringLiteral("sid")), oldSid);
    // Its cookie does not carry the new session, so the pending logout uses the old id alone.
    QVERIFY2(!retry.header("Cookie").contains(newSid.toLatin1()), retry.header("Cookie").constData());
    // The server ended the old session and kept the new one, and the device is still signed in
    // with the new sid.
    QVERIFY(!m_account->hasSession(oldSid));
    QVERIFY(m_account->hasSession(newSid));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().sid(), newSid);

    // Answered: the start after that sends nothing more.
    restartProcess();
    // Clears the records so the check below sees only this third start.
    m_server->clearRequests();
    Application::sharedApplication().launch(m_delegate);
    // A profile read shows this start's traffic has begun, and settle() lets the account client's
    // queue drain before the absence of a logout is checked.
    QTRY_VERIFY(!m_server->requests(QStringLiteral("main"), "/profile").isEmpty());
    QVERIFY(settle(QNSessionManager::sharedIDSessionManager()));
    QVERIFY(m_server->requests(QStringLiteral("account"), "/user/logout").isEmpty());
    QVERIFY(m_account->hasSession(newSid));
}

namespace {
// The registrations that reset `token` to tags "0".
int tagsResets(const PushStatsStandIn &push, const QString &token)
{
    // Counts the registrations for this token that replaced its tags with "0".
    int resets = 0;
    for (const QVariantMap &form : push.registrations()) {
        if (form.value(QStringLiteral("token")).toString() == token
            && form.value(QStringLiteral("method")).toString() == QLatin1String("replace")
            && form.value(QStringLiteral("tags")).toString() == QLatin1String("0"))
            ++resets;
    }
    return resets;
}
} // namespace

void tst_QNAppDelegate::pendingLogoutResetsPushTagsUntilAccepted_data()
{
    // Says whether someone signed in again between the failed logout and the restart.
    QTest::addColumn<bool>("signedInSince");
    QTest::newRow("signed out since") << false;
    QTest::newRow("signed in again since") << true;
}

// A logout that neither the account server nor the push server takes: the
// device's reset to tags "0" goes out again at the next start, with the session's
// logout, until the push server has taken it; but not once someone has signed in
// again, whose pushes it would end.
void tst_QNAppDelegate::pendingLogoutResetsPushTagsUntilAccepted()
{
    QFETCH(bool, signedInSince);
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QNPushModel &push = QNPushModel::sharedModel();
    Application::sharedApplication().launch(m_delegate);
    // The device's token, kept in its data folder.
    const QString token = QNAppDelegate::deviceTokenString(Application::remoteNotificationDeviceToken());
    QTRY_COMPARE(push.deviceToken(), token);
    // Server tags [1] before sign-in, so the login registers "1" and not a reset.
    m_pushStats->setServerTags({1});
    const QString oldSid = signInAsScreen(demo);
    QVERIFY(!oldSid.isEmpty());
    // The login's own registration of the user's tags.
    QTRY_COMPARE(registeredTags(*m_pushStats), QStringList{QStringLiteral("1")});

    // Busy, both of them.
    m_account->setScriptedCode("/user/logout", 0, QStringLiteral("busy"));
    // Push registrations now get a 503 HTML page, so the reset to "0" is not accepted.
    m_pushStats->setRegisterReply(ScriptedReply::text("<h1>503 Service Unavailable</h1>", "text/html", 503));
    // Clears the records, so the reset count starts at the logout.
    m_pushStats->clear();
    bool loggedOut = false;
    QNUserIDLoader::logoutOnSuccess([&loggedOut] { loggedOut = true; });
    QTRY_VERIFY(loggedOut);
    // The logout sent one reset, and it was refused.
    QTRY_COMPARE(tagsResets(*m_pushStats, token), 1);
    // settle() makes sure the refused reset has been handled before the next step.
    QVERIFY(settle(QNSessionManager::sharedWWWSessionManager()));

    QString newSid;
    // In this row the push server accepts registrations again and has tags [1, 2], and the same
    // account signs in with a new session.
    if (signedInSince) {
        m_pushStats->setRegisterReply(std::nullopt);
        m_pushStats->setServerTags({1, 2});
        newSid = signInAsScreen(demo);
        QVERIFY(!newSid.isEmpty());
    }
    // Both servers answer normally for the rest of the test.
    m_account->clearScriptedCode("/user/logout");
    m_pushStats->setRegisterReply(std::nullopt);

    restartProcess();
    m_server->clearRequests();
    m_pushStats->clear();
    Application::sharedApplication().launch(m_delegate);
    // Either way, the next start sends the old session's logout once, naming the old sid.
    QTRY_COMPARE(m_server->requests(QStringLiteral("account"), "/user/logout").size(), 1);
    QCOMPARE(m_server->requests(QStringLiteral("account"), "/user/logout").first().queryValue(QStringLiteral("sid")),
             oldSid);
    // Someone has signed in since, so no reset goes out. The new session keeps its sid and its
    // tags [1, 2].
    if (signedInSince) {
        QTRY_COMPARE(push.deviceToken(), token);
        QVERIFY(settle(QNSessionManager::sharedWWWSessionManager()));
        QCOMPARE(tagsResets(*m_pushStats, token), 0);
        QCOMPARE(QNAuthManagementEngine::sharedEngine().sid(), newSid);
        QCOMPARE(m_pushStats->serverTags(newSid), (QJsonArray{1, 2}));
        // The signed-in row ends here, and the rest covers only the signed-out row.
        return;
    }
    // The refused reset is sent again at this start, once.
    QTRY_COMPARE(tagsResets(*m_pushStats, token), 1);
    // It names nobody's session.
    for (const RecordedRequest &request : m_server->requests(QStringLiteral("main"), "/idevice/register"))
        QVERIFY2(!request.header("Cookie").contains(oldSid.toLatin1()), request.header("Cookie").constData());

    // Taken: the start after that sends it no more.
    QVERIFY(settle(QNSessionManager::sharedWWWSessionManager()));
    // A third start after the reset was accepted sends neither the reset nor the logout.
    restartProcess();
    m_server->clearRequests();
    m_pushStats->clear();
    Application::sharedApplication().launch(m_delegate);
    QTRY_COMPARE(push.deviceToken(), token);
    QVERIFY(settle(QNSessionManager::sharedIDSessionManager()));
    QVERIFY(settle(QNSessionManager::sharedWWWSessionManager()));
    QCOMPARE(tagsResets(*m_pushStats, token), 0);
    QVERIFY(m_server->requests(QStringLiteral("account"), "/user/logout").isEmpty());
}

// Sessions whose logout the account server has not ended wait for it in
// a list of bounded length: the oldest are dropped.
void tst_QNAppDelegate::pendingLogoutsAreBounded()
{
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    Application::sharedApplication().launch(m_delegate);
    // Busy: the sessions stay open there.
    m_account->setScriptedCode("/user/logout", 0, QStringLiteral("busy"));
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Three sessions beyond the maximum, which are the ones the bound should drop.
    const int extra = 3;
    QStringList sessions;
    for (int i = 0; i < QNPendingLogout::kMaximumPendingSessions + extra; ++i) {
        const QString sid = m_account->openSession(demo.phone);
        sessions << sid;
        engine.setSid(sid);
        engine.setLoginState(QNLoginStateLoggedIn);
        // An empty callback is passed, and nothing waits on it.
        QNUserIDLoader::logoutOnSuccess({});
    }
    // One logout request per session before the restart, all of them refused.
    QTRY_COMPARE(m_server->requests(QStringLiteral("account"), "/user/logout").size(), int(sessions.size()));
    QVERIFY(settle(QNSessionManager::sharedIDSessionManager()));
    m_account->clearScriptedCode("/user/logout");

    restartProcess();
    m_server->clearRequests();
    Application::sharedApplication().launch(m_delegate);
    // At least the maximum number of logouts must arrive, and the exact set is compared below.
    QTRY_VERIFY(m_server->requests(QStringLiteral("account"), "/user/logout").size()
                >= QNPendingLogout::kMaximumPendingSessions);
    QVERIFY(settle(QNSessionManager::sharedIDSessionManager()));
    QStringList sent;
    for (const RecordedRequest &request : m_server->requests(QStringLiteral("account"), "/user/logout"))
        sent << request.queryValue(QStringLiteral("sid"));
    // Both lists are sorted because the order of sending is not checked.
    sent.sort();
    // Drops the first three sessions opened, which are the oldest. With a maximum of N, sessions 0
    // to N+2 were opened and sessions 3 to N+2 are expected.
    QStringList newest = sessions.mid(extra);
    newest.sort();
    // Exact equality means every kept session was sent exactly once and none of the three oldest
    // were sent.
    QCOMPARE(sent, newest);
}

VELKO_TEST_MAIN(tst_QNAppDelegate)
#include "tst_qnappdelegate.moc"
