// velko-test: secret-service
// The remembered sign-in across starts that cannot read the desktop's keyring (its
// daemon not answering, its login keyring locked), against the test's own Secret
// Service: what each start shows the user, and what reaches the servers.
#include "account/AccountScreenHelpers.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "app/QNAppDelegate.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNAuthorFilteredModel.h"
#include "core/services/QNPushModel.h"
#include "personal/QNPersonalCenterHeaderView.h"
#include "personal/QNPersonalCenterViewController.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/PersistentCookieJar.h"
#include "platform/net/SessionManager.h"
#include "platform/system/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/AccountStandIn.h"
#include "support/AppSignIn.h"
#include "support/ConsoleCapture.h"
#include "support/PersonalStandIn.h"
#include "support/PushStatsStandIn.h"
#include "support/SecretServiceHold.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"
#include "support/TestSecretService.h"
#include "ui/QNTextField.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QtTest>

using namespace secretservicetest;

namespace {
const QString kSalt = QStringLiteral("Tq7Lm2Xa9Rt4Vk");

// How the keyring fails the middle start.
enum class Keyring { Frozen, Locked, Failing };
// What the user does on the sign-in screen before the keyring's unlock is typed in.
enum class Meanwhile { Nothing, RefusedSignIn, SignedIn, SignInOutThenRefused, SignInOutThenSignedIn };
} // namespace

Q_DECLARE_METATYPE(Keyring)
Q_DECLARE_METATYPE(Meanwhile)

class tst_KeyringAtStart : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rememberedSignInOutlastsAStartWithoutTheKeyring_data();
    void rememberedSignInOutlastsAStartWithoutTheKeyring();
    void keyringUnlockedLateBringsTheRememberedSignIn_data();
    void keyringUnlockedLateBringsTheRememberedSignIn();
    void unreadableStoredSecretIsReplacedByTheNextSignIn();
    void logoutTheKeyringRefusesIsTriedAgainAtQuit_data();
    void logoutTheKeyringRefusesIsTriedAgainAtQuit();

private:
    // A start of the application over the data folder: the keychain's store chosen
    // (within `deadlineMs`), then the launch. Returns whether the service is the store.
    // The service's answers decide, however long they take, unless
    // `deadlinePassesWhen` passes the deadline (see startKeychain).
    bool start(const std::function<bool()> &deadlinePassesWhen = kOnlyTheServiceDecides,
               SecretServiceKeychain::UnlockedLate late = {});
    // The application quits: what it still writes is written, and every store is read
    // again from its files by the next start.
    void quit();
    // Signs in as the sign-in screen does; the session id.
    QString signIn(const AccountStandIn::Account &account);
    // The personal centre's tab chosen, as the user taps it; its stack (none before
    // the launch).
    NavigationController *personalCentre();
    // The name the personal centre shows at the top.
    QString shownName();
    // The sign-in screen opened over the personal centre, as its controls open it
    // without an account, and "登录" tapped with these words.
    void signInOnTheScreen(const QString &account, const QString &password);
    // The personal centre's stack back at its root, as the back button leaves it.
    void backToThePersonalCentre();
    // The feed's first request since the last clearRequests().
    QByteArray firstFeedRequest() const;

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<StandInServer> m_server;
    AccountStandIn *m_account = nullptr;
    QNAppDelegate *m_delegate = nullptr;
};

void tst_KeyringAtStart::initTestCase()
{
    QVERIFY2(SecretServiceKeychain::isAvailable(), "no Secret Service: run through tests/support/with-secret-service.sh");
    registerTypes();
    NavigationController::setAnimationsEnabled(false);
    QNAppDelegate::setLaunchPauseMilliseconds(0);
}

void tst_KeyringAtStart::init()
{
    m_home = std::make_unique<TestHome>();
    m_server = std::make_unique<StandInServer>();
    QVERIFY(m_server->isListening());
    m_server->applyToConfiguration();
    for (const QString &role : StandInServer::allRoles())
        m_server->setDefaultHandler(role, [](const RecordedRequest &) { return ScriptedReply::json(R"({"code":1})"); });
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), kSalt);
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("storeLookupUrl"),
                                                  m_server->baseAddress(QStringLiteral("main")) + QStringLiteral("/lookup"));
    m_account = new AccountStandIn(m_server.get(), kSalt, m_server.get());
    m_account->addAccount(AccountStandIn::demoAccount());
    (new PushStatsStandIn(m_server.get()))->install(*m_server);
    (new PersonalStandIn(m_account, m_server.get()))->install(*m_server);
    QNAuthManagementEngine::sharedEngine().cleanStoredData();
}

void tst_KeyringAtStart::cleanup()
{
    quit();
    Keychain::useFileOnly();
    m_server.reset();
    m_home.reset();
}

bool tst_KeyringAtStart::start(const std::function<bool()> &deadlinePassesWhen, SecretServiceKeychain::UnlockedLate late)
{
    const bool service = startKeychain(Keychain::kStartDeadlineMs, std::move(late), deadlinePassesWhen);
    Application::sharedApplication().setDesktopNotificationsEnabled(false);
    m_delegate = new QNAppDelegate;
    Application::sharedApplication().launch(m_delegate);
    return service;
}

void tst_KeyringAtStart::quit()
{
    // What the run sent has reached the servers (which answer in this process) before
    // the next start is watched.
    if (m_delegate) {
        auto done = std::make_shared<bool>(false);
        QNSessionManager::sharedWWWSessionManager()
            .dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("barrier"), {},
                                [done](const HTTPURLResponse &, const QJsonValue &, const Error &) { *done = true; })
            ->resume();
        QVERIFY(QTest::qWaitFor([done] { return *done; }, 10000));
    }
    Keychain::waitForPendingWrites();
    QNAuthManagementEngine::sharedEngine().endSignIns();
    Application::sharedApplication().setDelegate(nullptr);
    delete m_delegate;
    m_delegate = nullptr;
    Application::resetSharedApplication();
    // The next start's push model begins without the device token, as a new process's.
    QNPushModel::resetSharedModel();
    QNSessionManager::resetSharedSessionManagers();
    SessionManager::resetSharedNetworkAccessManager();
    UserDefaults::resetStandardUserDefaults();
    Keychain::useFileOnly();
}

QString tst_KeyringAtStart::signIn(const AccountStandIn::Account &account)
{
    return signInAsTheScreenDoes(account);
}

NavigationController *tst_KeyringAtStart::personalCentre()
{
    auto *tabs = m_delegate && m_delegate->window() ? m_delegate->window()->findChild<TabBarController *>() : nullptr;
    if (!tabs)
        return nullptr;
    tabs->setSelectedIndex(tabs->viewControllers().size() - 1);
    return qobject_cast<NavigationController *>(tabs->selectedViewController());
}

QString tst_KeyringAtStart::shownName()
{
    if (!personalCentre())
        return QStringLiteral("(no tabs)");
    auto *header = m_delegate->window()->findChild<QNPersonalCenterHeaderView *>();
    return header ? header->userNameLabel()->text() : QStringLiteral("(no personal centre)");
}

void tst_KeyringAtStart::signInOnTheScreen(const QString &account, const QString &password)
{
    NavigationController *navigation = personalCentre();
    QVERIFY(navigation);
    auto *screen = new QNLoginViewController;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
    QTRY_COMPARE(navigation->topViewController(), screen);
    auto *form = screen->view()->findChild<QNLoginView *>();
    QVERIFY(form);
    QTRY_VERIFY(form->loginButton()->isVisible());
    form->userTextField()->setText(account);
    form->passwordTextField()->setText(password);
    QTest::mouseClick(form->loginButton(), Qt::LeftButton, {}, form->loginButton()->rect().center());
}

void tst_KeyringAtStart::backToThePersonalCentre()
{
    NavigationController *navigation = personalCentre();
    QVERIFY(navigation);
    navigation->popToRootViewControllerAnimated(false);
    QTRY_COMPARE(navigation->viewControllers().size(), 1);
}

QByteArray tst_KeyringAtStart::firstFeedRequest() const
{
    for (const RecordedRequest &request : m_server->requests(QStringLiteral("main"))) {
        if (request.path == "/index/getList2" || request.path == "/live/getlist2")
            return request.path;
    }
    return {};
}

void tst_KeyringAtStart::rememberedSignInOutlastsAStartWithoutTheKeyring_data()
{
    QTest::addColumn<Keyring>("keyring");
    QTest::addColumn<bool>("signInMeanwhile");
    QTest::newRow("keyring daemon not answering") << Keyring::Frozen << false;
    QTest::newRow("login keyring locked, nobody to unlock it") << Keyring::Locked << false;
    QTest::newRow("keyring daemon not answering, a sign-in made meanwhile") << Keyring::Frozen << true;
    QTest::newRow("login keyring locked, a sign-in made meanwhile") << Keyring::Locked << true;
    QTest::newRow("service answering with an error") << Keyring::Failing << false;
    QTest::newRow("service answering with an error, a sign-in made meanwhile") << Keyring::Failing << true;
}

// Signed in; a start that cannot read the keyring (its daemon frozen, its keyring
// locked, the service answering with an error) is signed out for itself only (and
// what the user does in it lasts that run); the next start that can read it is
// signed in as before, and the server still holds the session.
void tst_KeyringAtStart::rememberedSignInOutlastsAStartWithoutTheKeyring()
{
    QFETCH(Keyring, keyring);
    QFETCH(bool, signInMeanwhile);
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    AccountStandIn::Account other = demo;
    other.phone = QStringLiteral("13800000002");
    other.username = QStringLiteral("另一位用户");
    m_account->addAccount(other);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();

    // A start with the keyring: signed in.
    QVERIFY(start());
    const QString sid = signIn(demo);
    QVERIFY(!sid.isEmpty());
    QTRY_COMPARE(shownName(), demo.username);
    quit();

    // A start without it.
    {
        std::optional<SecretServiceHold> hold;
        std::optional<FailingServiceInPlace> failing;
        const auto unlockAgain = qScopeGuard([&] {
            if (keyring == Keyring::Locked)
                unlockCollection(login);
        });
        switch (keyring) {
        case Keyring::Frozen:
            // Nothing answers before the deadline: the daemon is stopped.
            hold.emplace();
            QVERIFY2(hold->isHolding(), "no test service to hold: run through tests/support/with-secret-service.sh");
            QVERIFY(!start(kDeadlinePassesAtOnce));
            break;
        case Keyring::Locked:
            QVERIFY(lockCollection(login));
            QVERIFY(!start());
            break;
        case Keyring::Failing:
            // An activatable service whose program fails to start.
            failing.emplace();
            QVERIFY(failing->isRegistered());
            QVERIFY(!start());
            break;
        }
        QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
        QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
        QTRY_COMPARE(shownName(), QStringLiteral("登录／注册"));
        if (signInMeanwhile) {
            QVERIFY(!signIn(other).isEmpty());
            QTRY_COMPARE(shownName(), other.username);
        }
        quit();
        // Nothing the run made in place of the stored secrets (a cookie key, a device
        // identifier, a session) waits in a file for the next start to move over them.
        QVERIFY(!QFile::exists(Keychain::fileName()));
    }

    // The next start with the keyring.
    m_server->clearRequests();
    QVERIFY(start());
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.sid(), sid);
    QTRY_COMPARE(shownName(), demo.username);
    QTRY_VERIFY(!firstFeedRequest().isEmpty());
    QCOMPARE(firstFeedRequest(), QByteArray("/index/getList2"));
    // The profile read at activation names the user by the session's cookie, which
    // the server still holds.
    QTRY_VERIFY(!m_server->requests(QStringLiteral("main"), "/profile").isEmpty());
    QVERIFY(m_server->requests(QStringLiteral("main"), "/profile").first().header("Cookie").contains(
        "PHPSESSID=" + sid.toLatin1()));
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(shownName(), demo.username);
}

void tst_KeyringAtStart::keyringUnlockedLateBringsTheRememberedSignIn_data()
{
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("takenUp");
    QTest::newRow("nothing meanwhile") << Meanwhile::Nothing << true;
    QTest::newRow("a refused sign-in meanwhile") << Meanwhile::RefusedSignIn << true;
    QTest::newRow("signed in meanwhile") << Meanwhile::SignedIn << false;
    QTest::newRow("a sign-in still out when the keyring opens, then refused") << Meanwhile::SignInOutThenRefused
                                                                             << true;
    QTest::newRow("a sign-in still out when the keyring opens, then signed in") << Meanwhile::SignInOutThenSignedIn
                                                                               << false;
}

// The keyring's unlock window of a start that gave up is left to the user: the
// password typed into it later brings the remembered sign-in to the run, which goes
// on past the late read's own deadline as it was. A sign-in the user made meanwhile
// that signed nobody in leaves the run to it; one still waiting for its server when
// the keyring opens goes first, and when it signs the user in, the run keeps it, as
// it keeps one made before. Whichever sign-in the run goes on with, the device token
// comes with the keyring.
void tst_KeyringAtStart::keyringUnlockedLateBringsTheRememberedSignIn()
{
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, takenUp);
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    AccountStandIn::Account other = demo;
    other.phone = QStringLiteral("13800000002");
    other.username = QStringLiteral("另一位用户");
    m_account->addAccount(other);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QVERIFY(start());
    const QString sid = signIn(demo);
    QVERIFY(!sid.isEmpty());
    QTRY_VERIFY(!QNPushModel::sharedModel().deviceToken().isEmpty());
    const QString deviceToken = QNPushModel::sharedModel().deviceToken();
    quit();

    PromptRefusal window(PromptWatcher::Hold);
    QVERIFY2(window.isRegistered(), "the prompter's name is taken");
    const auto unlockAgain = qScopeGuard([&] { unlockCollection(login); });
    QVERIFY(lockCollection(login));
    // The start gives up once the unlock window is up.
    const auto unlockReached = std::make_shared<bool>(false);
    QVERIFY(!start([&window] { return window.isAsking(); },
                   [unlockReached](const std::function<void()> &moveToTheService) {
                       *unlockReached = true;
                       QNAppDelegate::keyringUnlockedLate(moveToTheService);
                   }));
    QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
    QTRY_COMPARE(shownName(), QStringLiteral("登录／注册"));
    QVERIFY(window.isAsking());

    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::RefusedSignIn:
        signInOnTheScreen(other.phone, QStringLiteral("not-the-password"));
        QTRY_COMPARE(engine.loginState(), QNLoginStateRefused);
        break;
    case Meanwhile::SignedIn:
        m_server->clearRequests();
        signInOnTheScreen(other.phone, other.password);
        QTRY_COMPARE(engine.loginState(), QNLoginStateLoggedIn);
        // Its push registration is made: the run has no token to give it yet.
        QTRY_VERIFY(!m_server->requests(QStringLiteral("main"), "/idevice/register").isEmpty());
        QVERIFY(m_server->requests(QStringLiteral("main"), "/idevice/register").first().formValue(
                    QStringLiteral("token")).isEmpty());
        break;
    case Meanwhile::SignInOutThenRefused:
    case Meanwhile::SignInOutThenSignedIn:
        m_server->holdReplies(QStringLiteral("account"), "/user/dologin");
        signInOnTheScreen(other.phone, meanwhile == Meanwhile::SignInOutThenSignedIn
                                           ? other.password
                                           : QStringLiteral("not-the-password"));
        QTRY_COMPARE(m_server->heldReplyCount(), 1);
        break;
    }

    m_server->clearRequests();
    // The late read's deadline (and what the run schedules meanwhile) on the test's clock.
    RepeatingTimer::setManualClock(true);
    const auto realClock = qScopeGuard([] { RepeatingTimer::setManualClock(false); });
    std::optional<ConsoleCapture> console(std::in_place);
    QVERIFY(window.answer("velko-test"));
    // The unlock, its key derivation and the read that follows are the keyring
    // daemon's work: on a loaded machine that takes a while.
    QTRY_VERIFY_WITH_TIMEOUT(*unlockReached, 30000);
    if (m_server->heldReplyCount() > 0) {
        // The sign-in under way is answered first.
        QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
        QCOMPARE(shownName(), QStringLiteral("登录／注册"));
        m_server->releaseHeldReplies();
    }
    backToThePersonalCentre();

    if (takenUp) {
        QTRY_COMPARE_WITH_TIMEOUT(Keychain::storeName(), QStringLiteral("Secret Service"), 30000);
        QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
        QCOMPARE(engine.sid(), sid);
        QTRY_COMPARE(shownName(), demo.username);
        // Requests carry the remembered session from now on.
        QTRY_VERIFY(!m_server->requests(QStringLiteral("main"), "/idevice/gettags").isEmpty());
        QVERIFY(m_server->requests(QStringLiteral("main"), "/idevice/gettags").last().header("Cookie").contains(
            "PHPSESSID=" + sid.toLatin1()));
    } else {
        QTRY_COMPARE(shownName(), other.username);
        QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
        QVERIFY(!engine.sid().isEmpty());
        QVERIFY(engine.sid() != sid);
        QCOMPARE(Keychain::storeName(), QStringLiteral("memory"));
    }
    // The device token the locked start could not read comes with the keyring, whose
    // sign-in the run goes on with or not: the push registrations of the run carry it
    // from now on, the one kept, not a new one. The senders switched in the push
    // settings register their tags anew.
    QNPushModel &push = QNPushModel::sharedModel();
    QTRY_COMPARE(push.deviceToken(), deviceToken);
    push.updateAuthorFilter(QNAuthorFilterKindBoth, push.authorFilter() == QNAuthorFilterNone);
    QTRY_VERIFY(!m_server->requests(QStringLiteral("main"), "/idevice/register").isEmpty());
    for (const RecordedRequest &registration : m_server->requests(QStringLiteral("main"), "/idevice/register")) {
        QVERIFY2(registration.formValue(QStringLiteral("token")) == deviceToken, registration.body.constData());
        QVERIFY(registration.formValue(QStringLiteral("method")) != QLatin1String("delete"));
    }
    // The sign-in's last request is put away, and what the run decided upon it said.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const QByteArray said = console->text();
    console.reset();
    QCOMPARE(said.contains("this run keeps the sign-in it made itself"), !takenUp);

    // The run goes on past the late read's deadline, its finished call put away.
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(Keychain::kStartDeadlineMs + 1000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(0);
    QCOMPARE(Keychain::storeName(), takenUp ? QStringLiteral("Secret Service") : QStringLiteral("memory"));
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.sid() == sid, takenUp);
    QCOMPARE(shownName(), takenUp ? demo.username : other.username);
}

// The keyring's copy of the folder's secret was edited in a keyring manager and no
// longer holds the secrets: a start reads none there and says so, and a sign-in made
// then takes its place, so the next start is signed in. Other secrets of the keyring
// (another application's under the same user) are left as they were.
void tst_KeyringAtStart::unreadableStoredSecretIsReplacedByTheNextSignIn()
{
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    const QString folder = Paths::dataDirectory();
    QVERIFY(start());
    QVERIFY(!signIn(demo).isEmpty());
    quit();
    const QStringList copies = copiesOf(folder);
    QCOMPARE(copies.size(), 1);
    QVERIFY(replaceSecretOf(copies.first(), "edited by hand"));
    const QString another =
        makeItem(defaultCollection(), {{QStringLiteral("server"), QStringLiteral("Another")}, {QStringLiteral("user"), folder}},
                 "another application's secret");
    QVERIFY(!another.isEmpty());
    const auto removeAnother = qScopeGuard([&] { serviceCall(another, kItemInterface, QStringLiteral("Delete")); });

    QByteArray said;
    {
        ConsoleCapture console;
        const bool service = start();
        said = console.text();
        QVERIFY(service);
    }
    QVERIFY2(said.contains("keychain: the secret that the Secret Service keeps for this data folder could not be read"),
             said.constData());
    QVERIFY(!said.contains("did not give it"));
    QCOMPARE(Keychain::storeName(), QStringLiteral("Secret Service"));
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
    QTRY_COMPARE(shownName(), QStringLiteral("登录／注册"));
    const QString sid = signIn(demo);
    QVERIFY(!sid.isEmpty());
    QTRY_COMPARE(shownName(), demo.username);
    quit();

    m_server->clearRequests();
    QVERIFY(start());
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.sid(), sid);
    QTRY_COMPARE(shownName(), demo.username);
    QTRY_VERIFY(!m_server->requests(QStringLiteral("main"), "/profile").isEmpty());
    QVERIFY(m_server->requests(QStringLiteral("main"), "/profile").first().header("Cookie").contains(
        "PHPSESSID=" + sid.toLatin1()));
    // Written where it was; nothing else touched.
    QCOMPARE(copiesOf(folder), copies);
    QCOMPARE(secretOf(another), QByteArray("another application's secret"));
}

void tst_KeyringAtStart::logoutTheKeyringRefusesIsTriedAgainAtQuit_data()
{
    QTest::addColumn<bool>("unlockedBeforeQuit");
    QTest::newRow("keyring unlocked again before the quit") << true;
    QTest::newRow("keyring still locked at the quit") << false;
}

// The keyring locks itself while signed in, the user logs out (the keyring refuses
// the change), then quits the application: the quit tries the change once more, so a
// keyring unlocked meanwhile keeps the logout for the next start; one still locked
// leaves a console line that counts what was not kept, and no secret in a file.
void tst_KeyringAtStart::logoutTheKeyringRefusesIsTriedAgainAtQuit()
{
    QFETCH(bool, unlockedBeforeQuit);
    PromptRefusal refusal;
    QVERIFY2(refusal.isRegistered(), "the prompter's name is taken");
    const QString login = defaultCollection();
    QVERIFY(login.startsWith(kServicePath));
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QVERIFY(start());
    const QString sid = signIn(demo);
    QVERIFY(!sid.isEmpty());
    QTRY_COMPARE(shownName(), demo.username);
    QVERIFY(Keychain::waitForPendingWrites());

    const auto unlockAgain = qScopeGuard([&] { unlockCollection(login); });
    QVERIFY(lockCollection(login));
    bool loggedOut = false;
    QNUserIDLoader::logoutOnSuccess([&loggedOut] { loggedOut = true; });
    QTRY_VERIFY(loggedOut);
    QTRY_COMPARE(shownName(), QStringLiteral("登录／注册"));
    QVERIFY(Keychain::hasUnsavedChanges());
    if (unlockedBeforeQuit)
        QVERIFY(unlockCollection(login));

    // The application's quit: its event loop ends.
    QByteArray said;
    {
        ConsoleCapture console;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        said = console.text();
    }
    QCOMPARE(Keychain::hasUnsavedChanges(), !unlockedBeforeQuit);
    QVERIFY2(!said.contains(sid.toUtf8()), said.constData());
    QDirIterator files(m_home->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(!text.contains(sid.toUtf8()) && !text.contains(sid.toUtf8().toBase64()), qPrintable(file.fileName()));
    }
    if (!unlockedBeforeQuit) {
        QVERIFY2(said.contains("keychain: the Secret Service refused the secrets again; "), said.constData());
        QVERIFY2(said.contains(" removed) are not kept, and the next start reads the secrets as the Secret Service "
                               "last took them\n"),
                 said.constData());
        return;
    }
    QVERIFY2(!said.contains("not kept"), said.constData());
    quit();
    QVERIFY(start());
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
    QTRY_COMPARE(shownName(), QStringLiteral("登录／注册"));
}

VELKO_TEST_MAIN(tst_KeyringAtStart)
#include "tst_keyringatstart.moc"
