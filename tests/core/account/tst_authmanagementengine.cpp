/*
 * Exercises the account engine's session life against the user defaults and the keychain. Each
 * test starts from an emptied home, may seed fields with storeSession, and uses restart to stand
 * for a new process that reads the defaults file again. It then drives the engine through
 * initCheck, loginWithType followed by a posted login result, logout, setUserInfo or
 * takeUpStoredSession. Afterwards it checks the state, the login and logout posts counted by
 * PostCounter, and what reached disk. A login result only counts while the engine is waiting after
 * loginWithType, and the session id must live only in the keychain, never in the defaults file.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Turns the header's C-string key names into the QString keys that the defaults, the keychain and
// the notification center take; the names are read as Latin-1.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Every field the engine persists. nothingStored requires each of these to be absent from the
// defaults, and separately requires the session id to be absent from the keychain.
const char *const kStoredKeys[] = {kUserNameInfoKey, kUserScoreInfoKey, kUserLevelInfoKey, kUserAvatarURLStringInfoKey,
                                   kUserSignInfoKey, kUserSidInfoKey, kUserSourceTypeKey};

// Counts the posts of one notification for as long as it lives.
class PostCounter
{
public:
    // The lambda captures this, so the counter must stay alive for as long as posts can reach it;
    // the observation is registered under m_context.
    explicit PostCounter(const char *name)
    {
        NotificationCenter::defaultCenter().addObserver(key(name), &m_context, [this](const Notification &note) {
            ++count;
            // Only the last post's object and userInfo are kept; the tests use them to check that
            // login and logout posts carry neither.
            lastObject = note.object;
            lastUserInfo = note.userInfo;
        });
    }
    int count = 0;
    QObject *lastObject = nullptr;
    QVariantMap lastUserInfo;

private:
    QObject m_context;
};

// What the login screens post once they hold the session id and the profile.
QVariantMap loginResultInfo(const QString &sid, int source = QNUserSourceTypeOwnApp)
{
    // Profile values differ from storeSession's ones ("张三"/"120" against "老用户"/"88"), so a test
    // can tell a fresh login from a restored one. Sign 1 makes hasSignedToday true after the
    // login.
    return {
        {key(kUserNameInfoKey), QStringLiteral("张三")},
        {key(kUserScoreInfoKey), QStringLiteral("120")},
        {key(kUserLevelInfoKey), QStringLiteral("3")},
        {key(kUserAvatarURLStringInfoKey), QStringLiteral("http://img.test/u/7_1.jpg")},
        {key(kUserSignInfoKey), 1},
        {key(kUserSidInfoKey), sid},
        {key(kUserSourceTypeKey), source},
    };
}

void postLoginResult(const QVariantMap &userInfo)
{
    // Posted with no object, as the login screens post it; the engine only reacts while it is
    // waiting for a result.
    NotificationCenter::defaultCenter().post(key(kAchieveUserInfoNotification), nullptr, userInfo);
}

// Fields as a previous session left them; `sid` and `source` null mean not stored.
void storeSession(const QString &sid, const QString &source)
{
    UserDefaults &d = UserDefaults::standardUserDefaults();
    // Deliberately different values from loginResultInfo, so the checks after initCheck prove the
    // fields came from the store.
    d.setObject(QStringLiteral("老用户"), key(kUserNameInfoKey));
    d.setObject(QStringLiteral("88"), key(kUserScoreInfoKey));
    d.setObject(QStringLiteral("2"), key(kUserLevelInfoKey));
    d.setObject(QStringLiteral("http://img.test/u/5_1.jpg"), key(kUserAvatarURLStringInfoKey));
    d.setObject(1, key(kUserSignInfoKey));
    // A null source leaves the key absent, which the "sid, missing source" row needs; an empty but
    // non-null string would still be stored.
    if (!source.isNull())
        d.setObject(source, key(kUserSourceTypeKey));
    // Synchronized before any restart, so the defaults file already holds these values when it is
    // read again.
    d.synchronize();
    // The session id goes only to the keychain, the same split the engine itself keeps (see
    // sidNeverInDefaultsFile).
    if (!sid.isNull())
        Keychain::setString(sid, key(kUserSidInfoKey));
}

// A new process: the defaults are read from the file again.
void restart()
{
    // Only the defaults are dropped and re-read; the keychain is untouched, so a stored sid
    // survives the restart.
    UserDefaults::resetStandardUserDefaults();
}

bool nothingStored()
{
    // True only when no persisted key is left in the defaults and no sid is left in the keychain,
    // so it can confirm a full clearing.
    const UserDefaults &d = UserDefaults::standardUserDefaults();
    for (const char *name : kStoredKeys) {
        if (d.hasKey(key(name)))
            return false;
    }
    return !Keychain::contains(key(kUserSidInfoKey));
}

QString defaultsFileText()
{
    // Synchronized first so that pending writes are in the file. The function returns an empty
    // string when the file cannot be opened, which sidNeverInDefaultsFile rejects.
    UserDefaults::standardUserDefaults().synchronize();
    QFile file(UserDefaults::standardUserDefaults().fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class tst_AuthManagementEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void sharedEngineIsOneInstance();
    void freshEngineIsPlain();
    void initCheck_data();
    void initCheck();
    void loginResult_data();
    void loginResult();
    void loginWithTypeTwiceObservesOnce();
    void loginWithTypeNotLoginDoesNothing();
    void loginWithBadType_data();
    void loginWithBadType();
    void loginScreensSetStateDirectly();
    void destroyedEngineStopsWaiting();
    void logout_data();
    void logout();
    void lateSecretsBringTheStoredSession_data();
    void lateSecretsBringTheStoredSession();
    void setUserInfoStoresAndRereads();
    void setUserInfoSign_data();
    void setUserInfoSign();
    void sidNeverInDefaultsFile();
    void accessorsDoNotStore();
    void defaultAvatar();

private:
    // Reset by init before each test, giving every test empty defaults and an empty keychain,
    // which init then verifies.
    TestHome m_home;
};

void tst_AuthManagementEngine::initTestCase()
{
    QNConfiguration::sharedConfiguration().setServerAddress(QStringLiteral("image"), QStringLiteral("http://img.test"));
}

void tst_AuthManagementEngine::init()
{
    m_home.reset();
    QVERIFY(nothingStored());
}

void tst_AuthManagementEngine::sharedEngineIsOneInstance()
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Both calls must return the same object, not two engines.
    QCOMPARE(&QNAuthManagementEngine::sharedEngine(), &engine);
}

void tst_AuthManagementEngine::freshEngineIsPlain()
{
    // A constructed engine reads nothing from the store. It stays in the Checking state with no
    // profile fields and waits for no result until initCheck or loginWithType is called.
    const QNAuthManagementEngine engine;
    QCOMPARE(engine.loginState(), QNLoginStateChecking);
    QCOMPARE(engine.userSourceType(), QNUserSourceTypeQQ);
    QVERIFY(engine.username().isNull());
    QVERIFY(engine.score().isNull());
    QVERIFY(engine.level().isNull());
    QVERIFY(engine.photo().isNull());
    QVERIFY(!engine.sign().isValid());
    QVERIFY(engine.sid().isNull());
    QVERIFY(!engine.userInfo().has_value());
    QVERIFY(!engine.hasSignedToday());
    QVERIFY(!engine.isDefaultfAvatar());
    QVERIFY(!engine.isWaitingForLoginResult());
}

void tst_AuthManagementEngine::initCheck_data()
{
    // A null string and an empty string differ here: the "empty sid" row stores an empty sid,
    // while a null one stores none.
    QTest::addColumn<QString>("storedSid");    // null: none stored
    QTest::addColumn<QString>("storedSource"); // null: none stored
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("source");

    // Nothing is stored at all, so initCheck ends not logged in with no source.
    QTest::newRow("first start") << QString() << QString() << int(QNLoginStateNotLoggedIn)
                                 << int(QNUserSourceTypeNotLogin);
    QTest::newRow("sid, OwnApp") << QStringLiteral("s-own") << QStringLiteral("OwnApp") << int(QNLoginStateLoggedIn)
                                 << int(QNUserSourceTypeOwnApp);
    QTest::newRow("sid, QQ") << QStringLiteral("s-qq") << QStringLiteral("QQ") << int(QNLoginStateLoggedIn)
                             << int(QNUserSourceTypeQQ);
    QTest::newRow("sid, Weibo") << QStringLiteral("s-wb") << QStringLiteral("Weibo") << int(QNLoginStateLoggedIn)
                                << int(QNUserSourceTypeWeibo);
    QTest::newRow("sid, Weixin") << QStringLiteral("s-wx") << QStringLiteral("Weixin") << int(QNLoginStateLoggedIn)
                                 << int(QNUserSourceTypeWeixin);
    // A stored sid with the text "NotLogin" as its source still does not log in.
    QTest::newRow("sid, NotLogin") << QStringLiteral("s-nl") << QStringLiteral("NotLogin")
                                   << int(QNLoginStateNotLoggedIn) << int(QNUserSourceTypeNotLogin);
    QTest::newRow("sid, missing source") << QStringLiteral("s-ms") << QString() << int(QNLoginStateNotLoggedIn)
                                         << int(QNUserSourceTypeNotLogin);
    // Source text is matched exactly: "qq" is not "QQ", so the session is dropped.
    QTest::newRow("sid, unknown source text") << QStringLiteral("s-un") << QStringLiteral("qq")
                                              << int(QNLoginStateNotLoggedIn) << int(QNUserSourceTypeNotLogin);
    // An empty sid counts as no session even when the source is valid.
    QTest::newRow("empty sid, OwnApp") << QStringLiteral("") << QStringLiteral("OwnApp")
                                       << int(QNLoginStateNotLoggedIn) << int(QNUserSourceTypeNotLogin);
    QTest::newRow("no sid, OwnApp") << QString() << QStringLiteral("OwnApp") << int(QNLoginStateNotLoggedIn)
                                    << int(QNUserSourceTypeNotLogin);
}

void tst_AuthManagementEngine::initCheck()
{
    QFETCH(QString, storedSid);
    QFETCH(QString, storedSource);
    QFETCH(int, state);
    QFETCH(int, source);

    // Every row except "first start" writes something, even the "no sid" row, which stores the
    // profile and the source without a sid.
    if (QByteArray(QTest::currentDataTag()) != "first start")
        storeSession(storedSid, storedSource);
    // The engine must read the file as a new process would, not the defaults still held in memory.
    restart();
    PostCounter logins(kUserDidLoginNotification);
    PostCounter logouts(kUserDidLogoutNotification);

    // A local engine, not the shared one, so no state carries over between tests.
    QNAuthManagementEngine engine;
    engine.initCheck();
    QCOMPARE(int(engine.loginState()), state);
    QCOMPARE(int(engine.userSourceType()), source);
    // initCheck restores or clears the session silently: neither a login nor a logout is posted.
    QCOMPARE(logins.count, 0);
    QCOMPARE(logouts.count, 0);

    if (state == QNLoginStateLoggedIn) {
        QCOMPARE(engine.sid(), storedSid);
        QCOMPARE(engine.username(), QStringLiteral("老用户"));
        QCOMPARE(engine.score(), QStringLiteral("88"));
        QCOMPARE(engine.level(), QStringLiteral("2"));
        QCOMPARE(engine.photo(), QStringLiteral("http://img.test/u/5_1.jpg"));
        QCOMPARE(engine.sign().toInt(), 1);
        QVERIFY(engine.hasSignedToday());
        // Nothing was removed.
        QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(key(kUserSourceTypeKey)), storedSource);
        QCOMPARE(Keychain::stringForKey(key(kUserSidInfoKey)), storedSid);
    } else {
        // A failed check clears every stored field, including the profile fields that storeSession
        // wrote.
        QVERIFY(nothingStored());
        QVERIFY(engine.sid().isNull());
        QVERIFY(engine.username().isNull());
        QVERIFY(engine.score().isNull());
        QVERIFY(engine.level().isNull());
        QVERIFY(engine.photo().isNull());
        QVERIFY(!engine.sign().isValid());
        QVERIFY(!engine.hasSignedToday());
        // The clearing is on disk too.
        restart();
        QVERIFY(nothingStored());
    }
}

void tst_AuthManagementEngine::loginResult_data()
{
    QTest::addColumn<int>("loginType");
    QTest::addColumn<bool>("hasUserInfo");
    QTest::addColumn<QVariantMap>("userInfo");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("loginPosts");
    QTest::addColumn<bool>("stillWaiting");
    QTest::addColumn<QString>("storedSource"); // null: nothing stored

    // Login type integers map to stored source text as the rows show: 3 is "OwnApp", 0 is "QQ", 1
    // is "Weibo" and 2 is "Weixin".
    QTest::newRow("own account, sid") << 3 << true << loginResultInfo(QStringLiteral("sid-own")) << int(QNLoginStateLoggedIn)
                                      << 1 << false << QStringLiteral("OwnApp");
    QTest::newRow("QQ, sid") << 0 << true << loginResultInfo(QStringLiteral("sid-qq"), 0) << int(QNLoginStateLoggedIn)
                             << 1 << false << QStringLiteral("QQ");
    QTest::newRow("Weibo, sid") << 1 << true << loginResultInfo(QStringLiteral("sid-wb"), 1) << int(QNLoginStateLoggedIn)
                                << 1 << false << QStringLiteral("Weibo");
    // The source is the one given to loginWithType, not the result's.
    QTest::newRow("Weixin, result says own account")
        << 2 << true << loginResultInfo(QStringLiteral("sid-wx"), 3) << int(QNLoginStateLoggedIn) << 1 << false
        << QStringLiteral("Weixin");
    QVariantMap noSource = loginResultInfo(QStringLiteral("sid-ns"));
    noSource.remove(key(kUserSourceTypeKey));
    // Without a source key in the result, the login still succeeds; the stored source follows
    // loginType 3.
    QTest::newRow("source key missing reads as 0") << 3 << true << noSource << int(QNLoginStateLoggedIn) << 1 << false
                                                   << QStringLiteral("OwnApp");
    // An empty sid refuses the login and, since nothingStored is checked later, also wipes the
    // stale session stored before the attempt.
    QTest::newRow("empty sid") << 3 << true << loginResultInfo(QStringLiteral("")) << int(QNLoginStateRefused) << 0 << false
                               << QString();
    QVariantMap noSid = loginResultInfo(QString());
    noSid.remove(key(kUserSidInfoKey));
    QTest::newRow("missing sid") << 3 << true << noSid << int(QNLoginStateRefused) << 0 << false << QString();
    // As the application delegate posts after a profile refresh.
    QTest::newRow("no userInfo") << 3 << false << QVariantMap() << int(QNLoginStateRefused) << 0 << false << QString();
    // The engine ignores a result whose source is 4: the state stays NotLoggedIn, the engine keeps
    // waiting, and the stale fields are left as they were.
    QTest::newRow("source 4 ignored") << 3 << true << loginResultInfo(QStringLiteral("sid-4"), 4)
                                      << int(QNLoginStateNotLoggedIn) << 0 << true << QStringLiteral("stale");
    QTest::newRow("source 4 as text ignored") << 3 << true << loginResultInfo(QStringLiteral("sid-4"), 4)
                                              << int(QNLoginStateNotLoggedIn) << 0 << true << QStringLiteral("stale");
}

void tst_AuthManagementEngine::loginResult()
{
    QFETCH(int, loginType);
    QFETCH(bool, hasUserInfo);
    QFETCH(QVariantMap, userInfo);
    QFETCH(int, state);
    QFETCH(int, loginPosts);
    QFETCH(bool, stillWaiting);
    QFETCH(QString, storedSource);

    // This row's data is the same as the previous one, so the source 4 is swapped for the text "4"
    // here, which must be ignored just the same.
    if (QByteArray(QTest::currentDataTag()) == "source 4 as text ignored")
        userInfo.insert(key(kUserSourceTypeKey), QStringLiteral("4"));

    // A refused attempt earlier in this process left stale fields behind.
    storeSession(QStringLiteral("stale-sid"), QStringLiteral("stale"));
    QNAuthManagementEngine engine;
    // The state is set explicitly, so that the check below shows loginWithType alone does not
    // change it.
    engine.setLoginState(QNLoginStateNotLoggedIn);
    PostCounter logins(kUserDidLoginNotification);

    engine.loginWithType(loginType);
    QVERIFY(engine.isWaitingForLoginResult());
    // loginWithType registers exactly one observer for the login result.
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), 1);
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);

    postLoginResult(hasUserInfo ? userInfo : QVariantMap());
    QCOMPARE(int(engine.loginState()), state);
    QCOMPARE(logins.count, loginPosts);
    QCOMPARE(engine.isWaitingForLoginResult(), stillWaiting);
    // The observer is removed once a result is consumed (logged in or refused) and stays while the
    // result is ignored.
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), stillWaiting ? 1 : 0);

    if (state == QNLoginStateLoggedIn) {
        // The login post carries no object and no userInfo.
        QVERIFY(logins.lastObject == nullptr);
        QVERIFY(logins.lastUserInfo.isEmpty());
        const QString sid = userInfo.value(key(kUserSidInfoKey)).toString();
        QCOMPARE(engine.sid(), sid);
        QCOMPARE(engine.username(), QStringLiteral("张三"));
        QCOMPARE(engine.score(), QStringLiteral("120"));
        QCOMPARE(engine.level(), QStringLiteral("3"));
        QCOMPARE(engine.photo(), QStringLiteral("http://img.test/u/7_1.jpg"));
        QVERIFY(engine.hasSignedToday());
        // The source comes from loginType, not from the result; the "Weixin, result says own
        // account" row shows the difference.
        QCOMPARE(int(engine.userSourceType()), loginType);

        restart();
        QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(key(kUserSourceTypeKey)), storedSource);
        QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(key(kUserNameInfoKey)), QStringLiteral("张三"));
        QCOMPARE(UserDefaults::standardUserDefaults().integerForKey(key(kUserSignInfoKey)), 1);
        // After the restart, the sid is absent from the defaults but present in the keychain.
        QVERIFY(!UserDefaults::standardUserDefaults().hasKey(key(kUserSidInfoKey)));
        QCOMPARE(Keychain::stringForKey(key(kUserSidInfoKey)), sid);

        // The next start restores the login.
        QNAuthManagementEngine next;
        next.initCheck();
        QCOMPARE(next.loginState(), QNLoginStateLoggedIn);
        QCOMPARE(next.sid(), sid);
        QCOMPARE(int(next.userSourceType()), loginType);
    } else if (state == QNLoginStateRefused) {
        QVERIFY(nothingStored());
        QVERIFY(engine.sid().isNull());
        QVERIFY(engine.username().isNull());
        QVERIFY(!engine.hasSignedToday());
        // A refusal also resets the source to NotLogin, even though loginWithType had set it.
        QCOMPARE(engine.userSourceType(), QNUserSourceTypeNotLogin);
        // A later result finds nobody waiting.
        postLoginResult(loginResultInfo(QStringLiteral("late")));
        QCOMPARE(engine.loginState(), QNLoginStateRefused);
        QCOMPARE(logins.count, 0);
    } else {
        // Ignored: nothing changed, and the next real result still completes the login.
        QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(key(kUserSourceTypeKey)), storedSource);
        QCOMPARE(Keychain::stringForKey(key(kUserSidInfoKey)), QStringLiteral("stale-sid"));
        postLoginResult(loginResultInfo(QStringLiteral("sid-after")));
        QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
        QCOMPARE(logins.count, 1);
        QVERIFY(!engine.isWaitingForLoginResult());
    }
}

// A second loginWithType replaces the source but adds no second observer, so one result gives one
// login post and the stored source is "OwnApp".
void tst_AuthManagementEngine::loginWithTypeTwiceObservesOnce()
{
    QNAuthManagementEngine engine;
    PostCounter logins(kUserDidLoginNotification);
    engine.loginWithType(QNUserSourceTypeQQ);
    engine.loginWithType(QNUserSourceTypeOwnApp);
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), 1);
    QCOMPARE(engine.userSourceType(), QNUserSourceTypeOwnApp);

    postLoginResult(loginResultInfo(QStringLiteral("sid-twice")));
    QCOMPARE(logins.count, 1);
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(key(kUserSourceTypeKey)), QStringLiteral("OwnApp"));
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), 0);

    // A second result (the profile refresh's post) no longer reaches the engine.
    postLoginResult({});
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.sid(), QStringLiteral("sid-twice"));
}

void tst_AuthManagementEngine::loginWithTypeNotLoginDoesNothing()
{
    QNAuthManagementEngine engine;
    engine.setLoginState(QNLoginStateLoggedOut);
    engine.setUserSourceType(QNUserSourceTypeWeibo);
    // NotLogin as the login type is a no-op: state, source and observers are all unchanged.
    engine.loginWithType(QNUserSourceTypeNotLogin);
    QCOMPARE(engine.loginState(), QNLoginStateLoggedOut);
    QCOMPARE(engine.userSourceType(), QNUserSourceTypeWeibo);
    QVERIFY(!engine.isWaitingForLoginResult());
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), 0);
}

void tst_AuthManagementEngine::loginWithBadType_data()
{
    QTest::addColumn<int>("type");
    // Types outside the accepted values, on both sides of the range.
    QTest::newRow("-1") << -1;
    QTest::newRow("5") << 5;
    QTest::newRow("6") << 6;
    QTest::newRow("100") << 100;
}

void tst_AuthManagementEngine::loginWithBadType()
{
    QFETCH(int, type);
    QNAuthManagementEngine engine;
    engine.setLoginState(QNLoginStateLoggedIn);
    engine.setUserSourceType(QNUserSourceTypeWeixin);
    // A bad type drops the state to NotLoggedIn, but it keeps the source and starts no wait.
    engine.loginWithType(type);
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);
    QCOMPARE(engine.userSourceType(), QNUserSourceTypeWeixin);
    QVERIFY(!engine.isWaitingForLoginResult());
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), 0);
}

void tst_AuthManagementEngine::loginScreensSetStateDirectly()
{
    QNAuthManagementEngine engine;
    PostCounter logins(kUserDidLoginNotification);
    engine.loginWithType(QNUserSourceTypeOwnApp);
    // A failed request: the screen sets 3 itself and the engine keeps waiting.
    engine.setLoginState(QNLoginStateRefused);
    QVERIFY(engine.isWaitingForLoginResult());
    QVERIFY(nothingStored());
    QCOMPARE(logins.count, 0);
    // The retry succeeds: the screen sets 4 and posts the result.
    engine.setLoginState(QNLoginStateLoggedIn);
    postLoginResult(loginResultInfo(QStringLiteral("sid-retry")));
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(logins.count, 1);
}

void tst_AuthManagementEngine::destroyedEngineStopsWaiting()
{
    {
        QNAuthManagementEngine engine;
        engine.loginWithType(QNUserSourceTypeOwnApp);
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), 1);
    }
    QCOMPARE(NotificationCenter::defaultCenter().observerCount(key(kAchieveUserInfoNotification)), 0);
    postLoginResult(loginResultInfo(QStringLiteral("nobody")));
    QVERIFY(nothingStored());
}

void tst_AuthManagementEngine::logout_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("after a login") << QStringLiteral("login");
    QTest::newRow("after a restored session") << QStringLiteral("restore");
    QTest::newRow("nobody logged in") << QStringLiteral("none");
}

void tst_AuthManagementEngine::logout()
{
    QFETCH(QString, before);
    QNAuthManagementEngine engine;
    if (before == QLatin1String("login")) {
        engine.loginWithType(QNUserSourceTypeOwnApp);
        postLoginResult(loginResultInfo(QStringLiteral("sid-out")));
    } else if (before == QLatin1String("restore")) {
        storeSession(QStringLiteral("sid-out"), QStringLiteral("QQ"));
        restart();
        engine.initCheck();
    } else {
        // With nothing stored, initCheck leaves the engine not logged in; logout is still
        // exercised from there.
        engine.initCheck();
    }
    // A profile record is set before the logout, so that the check below can show it survives the
    // logout.
    engine.setUserInfo(QNUserInfo(QJsonObject{{QStringLiteral("username"), QStringLiteral("张三")},
                                              {QStringLiteral("sign"), 1}}));
    if (before != QLatin1String("none")) {
        QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
        QVERIFY(engine.hasSignedToday());
        QCOMPARE(engine.sid(), QStringLiteral("sid-out"));
    }

    PostCounter logouts(kUserDidLogoutNotification);
    PostCounter logins(kUserDidLoginNotification);
    // The logout posts once in every row, even when nobody was logged in.
    engine.logout();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedOut);
    // At once, without a restart.
    QVERIFY(!engine.hasSignedToday());
    QVERIFY(engine.sid().isNull());
    QVERIFY(engine.username().isNull());
    QVERIFY(engine.photo().isNull());
    QVERIFY(!engine.sign().isValid());
    QCOMPARE(engine.userSourceType(), QNUserSourceTypeNotLogin);
    QCOMPARE(logouts.count, 1);
    QVERIFY(logouts.lastObject == nullptr);
    QVERIFY(logouts.lastUserInfo.isEmpty());
    QCOMPARE(logins.count, 0);
    // The stored fields are gone from both the defaults and the keychain.
    QVERIFY(nothingStored());
    // The profile record stays.
    QVERIFY(engine.userInfo().has_value());
    QCOMPARE(engine.userInfo()->nickName(), QStringLiteral("张三"));

    // The next start finds nobody.
    restart();
    QNAuthManagementEngine next;
    next.initCheck();
    QCOMPARE(next.loginState(), QNLoginStateNotLoggedIn);
}

void tst_AuthManagementEngine::lateSecretsBringTheStoredSession_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("takenUp");
    QTest::newRow("nothing") << QString() << true;
    // A refused result signs nobody in or out, so the stored session is still taken up.
    QTest::newRow("a login result without a session") << QStringLiteral("refused") << true;
    QTest::newRow("a login") << QStringLiteral("login") << false;
    QTest::newRow("a logout") << QStringLiteral("logout") << false;
}

// A run whose keychain could not give the secrets at start gets them later: it takes
// up the stored session unless it signed someone in or out by itself meanwhile.
void tst_AuthManagementEngine::lateSecretsBringTheStoredSession()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, takenUp);
    storeSession(QStringLiteral("sid-stored"), QStringLiteral("OwnApp"));
    restart();
    // In this mode initCheck does not take up the stored session, as the NotLoggedIn check below
    // expects, even though a sid is stored.
    Keychain::useFileForReadingOnly();
    // The scope guard restores the normal keychain mode even when a check fails early.
    const auto fileAgain = qScopeGuard([] { Keychain::useFileOnly(); });
    QNAuthManagementEngine engine;
    engine.initCheck();
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);

    if (meanwhile == QLatin1String("refused")) {
        engine.loginWithType(QNUserSourceTypeOwnApp);
        postLoginResult(loginResultInfo(QString()));
        QCOMPARE(engine.loginState(), QNLoginStateRefused);
    } else if (meanwhile == QLatin1String("login")) {
        engine.loginWithType(QNUserSourceTypeOwnApp);
        postLoginResult(loginResultInfo(QStringLiteral("sid-of-the-run")));
        QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    } else if (meanwhile == QLatin1String("logout")) {
        engine.logout();
    }

    PostCounter logins(kUserDidLoginNotification);
    std::optional<bool> tookUp;
    // The first callback switches the keychain back to the file. keepsChanges equals takenUp
    // afterwards, so the switch happens only when the stored session is taken up. The decision
    // arrives before the call returns, because tookUp is compared immediately afterwards.
    engine.takeUpStoredSession([] { Keychain::useFileOnly(); }, [&tookUp](bool decided) { tookUp = decided; });
    QCOMPARE(tookUp, std::optional<bool>(takenUp));
    QCOMPARE(Keychain::keepsChanges(), takenUp);
    QCOMPARE(logins.count, takenUp ? 1 : 0);
    if (takenUp) {
        QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
        QCOMPARE(engine.sid(), QStringLiteral("sid-stored"));
        QCOMPARE(engine.username(), QStringLiteral("老用户"));
    } else {
        QVERIFY(engine.sid() != QStringLiteral("sid-stored"));
    }
}

void tst_AuthManagementEngine::setUserInfoStoresAndRereads()
{
    QNAuthManagementEngine engine;
    engine.loginWithType(QNUserSourceTypeWeixin);
    postLoginResult(loginResultInfo(QStringLiteral("sid-profile"), 2));
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);

    // Numbers become strings ("250", "4"). The photo's "_2" suffix becomes "_1": ".../42_2.jpg" is
    // read as ".../42_1.jpg".
    const QJsonObject data = QJsonDocument::fromJson(R"({"username":"李四","score":250,"level":4,
        "photo":"http://img.test/a_b/u/42_2.jpg","sign":0})").object();
    const QNUserInfo info(data);
    engine.setUserInfo(info);

    QVERIFY(engine.userInfo().has_value());
    QCOMPARE(engine.userInfo()->nickName(), QStringLiteral("李四"));
    QCOMPARE(engine.username(), QStringLiteral("李四"));
    QCOMPARE(engine.score(), QStringLiteral("250"));
    QCOMPARE(engine.level(), QStringLiteral("4"));
    QCOMPARE(engine.photo(), QStringLiteral("http://img.test/a_b/u/42_1.jpg"));
    QVERIFY(engine.sign().isValid());
    // A sign of 0 is a stored, valid value that means not signed today, unlike an absent sign.
    QCOMPARE(engine.sign().toInt(), 0);
    QVERIFY(!engine.hasSignedToday());
    // The session and the source follow the store, which still has them.
    QCOMPARE(engine.sid(), QStringLiteral("sid-profile"));
    QCOMPARE(engine.userSourceType(), QNUserSourceTypeWeixin);
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);

    // Stored, so the next start shows the same profile.
    restart();
    const UserDefaults &d = UserDefaults::standardUserDefaults();
    QCOMPARE(d.stringForKey(key(kUserNameInfoKey)), QStringLiteral("李四"));
    QCOMPARE(d.stringForKey(key(kUserScoreInfoKey)), QStringLiteral("250"));
    QCOMPARE(d.stringForKey(key(kUserLevelInfoKey)), QStringLiteral("4"));
    QCOMPARE(d.stringForKey(key(kUserAvatarURLStringInfoKey)), QStringLiteral("http://img.test/a_b/u/42_1.jpg"));
    QCOMPARE(d.integerForKey(key(kUserSignInfoKey)), 0);
    QNAuthManagementEngine next;
    next.initCheck();
    QCOMPARE(next.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(next.username(), QStringLiteral("李四"));
    QCOMPARE(next.score(), QStringLiteral("250"));
    QCOMPARE(next.photo(), QStringLiteral("http://img.test/a_b/u/42_1.jpg"));
    QCOMPARE(next.sign().toInt(), 0);
    QVERIFY(next.sign().isValid());
    // Only the separate fields are persisted; the profile record itself is not restored by
    // initCheck.
    QVERIFY(!next.userInfo().has_value());
}

void tst_AuthManagementEngine::setUserInfoSign_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("signedToday");

    // Only a JSON number, or a boolean, is kept as the sign. Null, text and a missing sign all
    // remove it.
    QTest::newRow("one") << QByteArray(R"({"sign":1})") << true << true;
    QTest::newRow("zero") << QByteArray(R"({"sign":0})") << true << false;
    QTest::newRow("null is absent") << QByteArray(R"({"sign":null})") << false << false;
    QTest::newRow("text is absent") << QByteArray(R"({"sign":"1"})") << false << false;
    QTest::newRow("missing is absent") << QByteArray("{}") << false << false;
    // A JSON boolean decodes to a number on the original platform.
    QTest::newRow("true is one") << QByteArray(R"({"sign":true})") << true << true;
}

void tst_AuthManagementEngine::setUserInfoSign()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, stored);
    QFETCH(bool, signedToday);

    // A stored sign of 1 is seeded first, so the "absent" rows must actively remove it (hasKey
    // becomes false after the restart).
    UserDefaults::standardUserDefaults().setObject(1, key(kUserSignInfoKey));
    QNAuthManagementEngine engine;
    engine.setUserInfo(QNUserInfo(QJsonDocument::fromJson(json).object()));
    QCOMPARE(engine.sign().isValid(), stored);
    QCOMPARE(engine.hasSignedToday(), signedToday);
    restart();
    QCOMPARE(UserDefaults::standardUserDefaults().hasKey(key(kUserSignInfoKey)), stored);
    QNAuthManagementEngine next;
    // readStoreInfo reads the stored fields without the session checks of initCheck.
    next.readStoreInfo();
    QCOMPARE(next.hasSignedToday(), signedToday);
}

void tst_AuthManagementEngine::sidNeverInDefaultsFile()
{
    // A distinctive value, so searching the file text cannot match by chance.
    const QString sid = QStringLiteral("S3cr3tSessi0nValue");
    QNAuthManagementEngine engine;
    engine.loginWithType(QNUserSourceTypeOwnApp);
    postLoginResult(loginResultInfo(sid));
    engine.setUserInfo(QNUserInfo(QJsonObject{{QStringLiteral("username"), QStringLiteral("张三")}}));
    // The fields are rewritten both before and after the restart, to show that neither rewrite
    // puts the sid into the defaults.
    engine.refreshStoredData();
    restart();
    QNAuthManagementEngine next;
    next.initCheck();
    QCOMPARE(next.sid(), sid);
    next.refreshStoredData();

    const QString text = defaultsFileText();
    QVERIFY(!text.isEmpty());
    // Confirms that this is the right file, and that key names appear in it as text, which makes
    // the two absence checks below meaningful.
    QVERIFY(text.contains(QLatin1String("kUserNameInfoKey")));
    QVERIFY2(!text.contains(sid), qPrintable(text));
    QVERIFY(!text.contains(QLatin1String("kUserSidInfoKey")));

    // It is in the private keychain file instead.
    QFile keychain(Keychain::fileName());
    QVERIFY(keychain.open(QIODevice::ReadOnly));
    QVERIFY(keychain.readAll().contains(sid.toUtf8()));
    // The keychain file must have no read or write permission for the group or for others.
    QCOMPARE(QFile::permissions(Keychain::fileName())
                 & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    // And clearing removes it there too.
    next.cleanStoredData();
    QVERIFY(!Keychain::contains(key(kUserSidInfoKey)));
    QVERIFY(nothingStored());
}

void tst_AuthManagementEngine::accessorsDoNotStore()
{
    QNAuthManagementEngine engine;
    engine.loginWithType(QNUserSourceTypeOwnApp);
    postLoginResult(loginResultInfo(QStringLiteral("sid-acc")));
    // The setters change only memory; the defaults keep the values written at login.
    engine.setScore(QStringLiteral("999"));
    engine.setPhoto(QStringLiteral("http://img.test/u/new_1.jpg"));
    QCOMPARE(engine.score(), QStringLiteral("999"));
    QCOMPARE(engine.photo(), QStringLiteral("http://img.test/u/new_1.jpg"));
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(key(kUserScoreInfoKey)), QStringLiteral("120"));
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(key(kUserAvatarURLStringInfoKey)),
             QStringLiteral("http://img.test/u/7_1.jpg"));
    // A sign that is not a number is absent.
    engine.setSign(QStringLiteral("yes"));
    QVERIFY(!engine.sign().isValid());
    QVERIFY(!engine.hasSignedToday());
    // A boolean true counts as signed today, as a number would.
    engine.setSign(true);
    QVERIFY(engine.hasSignedToday());
}

void tst_AuthManagementEngine::defaultAvatar()
{
    // Built from the image server address that initTestCase set.
    QCOMPARE(QNAuthManagementEngine::defaultAvatarUrl(),
             QStringLiteral("http://img.test/velko/user/2016/0722/default_1.jpg"));
    QNAuthManagementEngine engine;
    engine.setPhoto(QStringLiteral("http://img.test/velko/user/2016/0722/default_1.jpg"));
    QVERIFY(engine.isDefaultfAvatar());
    // The comparison is on the exact string: an added query, or the same path on another host, is
    // not the default avatar.
    engine.setPhoto(QStringLiteral("http://img.test/velko/user/2016/0722/default_1.jpg?x"));
    QVERIFY(!engine.isDefaultfAvatar());
    engine.setPhoto(QStringLiteral("http://other.test/velko/user/2016/0722/default_1.jpg"));
    QVERIFY(!engine.isDefaultfAvatar());
    // A profile whose photo is the default avatar (its "_1" suffix survives).
    engine.setUserInfo(QNUserInfo(QJsonObject{
        {QStringLiteral("photo"), QStringLiteral("http://img.test/velko/user/2016/0722/default_1.jpg")}}));
    QVERIFY(engine.isDefaultfAvatar());
}

// Runs without a GUI application; everything in this file stays in the defaults, the keychain and
// notifications.
VELKO_TEST_GUILESS_MAIN(tst_AuthManagementEngine)
#include "tst_authmanagementengine.moc"
