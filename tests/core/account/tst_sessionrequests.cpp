/*
 * Checks that a read begun through LatestRequest on the engine's session requests is cut off by
 * events that end a session and left alone by events that don't. Each data row names one event.
 * The test gives the engine a first session id and the logged-in state, begins a read and wraps
 * its callback, fires the event, and then checks whether the read still runs and whether calling
 * the wrapped callback counts an answer. A second read begun afterward must answer in every row,
 * so cutting off an old read never blocks new ones.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/LatestRequest.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QtTest>

// What the account engine ends of the reads asked under a session: each read asked
// before a logout or a completed login (also one the server refused) answers nobody;
// what does not end a session ends nothing.

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Posts the user-info notification the engine takes login results from, with the given session id
// and source type. The rows use an empty sid with the own-app source as a refused login, and an
// empty sid with the not-login source as a profile refresh.
void postLoginResult(const QString &sid, int source)
{
    NotificationCenter::defaultCenter().post(key(kAchieveUserInfoNotification), nullptr,
                                             {{key(kUserNameInfoKey), QStringLiteral("李四")},
                                              {key(kUserSidInfoKey), sid},
                                              {key(kUserSourceTypeKey), source}});
}

} // namespace

class tst_SessionRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void aReadAnswersOnlyItsSession_data();
    void aReadAnswersOnlyItsSession();

private:
    TestHome m_home;
};

void tst_SessionRequests::initTestCase()
{
    QNConfiguration::sharedConfiguration().setServerAddress(QStringLiteral("image"), QStringLiteral("http://img.test"));
}

void tst_SessionRequests::init()
{
    // Resets the test home before each row so every row starts from the same home.
    m_home.reset();
}

void tst_SessionRequests::aReadAnswersOnlyItsSession_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("answered");

    // Where answered is false, the event must end the first session: the read begun before it
    // stops running, and its wrapped callback does nothing.
    QTest::newRow("logout") << "logout" << false;
    QTest::newRow("a login completed with a session") << "login" << false;
    QTest::newRow("a login refused (no session id)") << "refused" << false;
    // A login that was started but has no result, or a result with the not-login source, keeps the
    // session, so the read still runs and answers once.
    QTest::newRow("a login started, no result yet") << "started" << true;
    QTest::newRow("a profile refresh (not a login result)") << "profile" << true;
}

void tst_SessionRequests::aReadAnswersOnlyItsSession()
{
    QFETCH(QString, event);
    QFETCH(bool, answered);

    QNAuthManagementEngine engine;
    engine.setSid(QStringLiteral("first-session"));
    engine.setLoginState(QNLoginStateLoggedIn);
    LatestRequest read(&engine.sessionRequests());
    int answers = 0;
    // The ticket ties the answer to this begin, and the callback is wrapped before the event, so
    // the event can still cut it off.
    const LatestRequest::Ticket ticket = read.begin();
    auto answer = read.answer(ticket, [&answers] { ++answers; });

    if (event == QLatin1String("logout")) {
        engine.logout();
    } else if (event == QLatin1String("login")) {
        engine.loginWithType(QNUserSourceTypeOwnApp);
        postLoginResult(QStringLiteral("second-session"), QNUserSourceTypeOwnApp);
        // Confirms that the result really switched the session before checking that the old read
        // was dropped.
        QCOMPARE(engine.sid(), QStringLiteral("second-session"));
    } else if (event == QLatin1String("refused")) {
        engine.loginWithType(QNUserSourceTypeOwnApp);
        postLoginResult(QString(), QNUserSourceTypeOwnApp);
        // A refusal without a session id still counts as a completed login, so it drops the old
        // read too.
        QCOMPARE(engine.loginState(), QNLoginStateRefused);
    } else if (event == QLatin1String("started")) {
        engine.loginWithType(QNUserSourceTypeOwnApp);
    } else if (event == QLatin1String("profile")) {
        postLoginResult(QString(), QNUserSourceTypeNotLogin);
    }

    QCOMPARE(read.isRunning(), answered);
    answer();
    QCOMPARE(answers, answered ? 1 : 0);
    // A read asked after the event answers as usual.
    const LatestRequest::Ticket next = read.begin();
    read.answer(next, [&answers] { ++answers; })();
    // The expected count is 1 from the first answer plus 1 from the second (2) when the session
    // was kept, or 0 plus 1 (1) when it was ended.
    QCOMPARE(answers, answered ? 2 : 1);
}

VELKO_TEST_MAIN(tst_SessionRequests)
#include "tst_sessionrequests.moc"
