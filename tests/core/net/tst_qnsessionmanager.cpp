/*
 * Drives QNSessionManager clients, and a plain SessionManager, against a local StandInServer. It
 * checks what reaches the server and what each task's completion receives. In these tests each
 * shared client sends to one server role: WWW reaches "main", ID "account", Statistics
 * "statistics", JIFEN "points" and MYSTOCK "watchlist". A task is made with a completion and
 * resumed, then runTask waits for it and counts completions so that a second one would show. init
 * builds a fresh environment for each test and clears the session id, signIn plants a Set-Cookie
 * on the account login path, and StandInEnvironment::restartNetwork lets persistence across a
 * restart be checked.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/net/PersistentCookieJar.h"
#include "support/DecodedReply.h"
#include "support/StandInEnvironment.h"
#include "support/StandInReplies.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

namespace {
// The outcome of one task as its completion saw it. calls counts completions, so callers can
// demand exactly one. object starts as Undefined, which transportFailures expects to remain when a
// transfer fails.
struct Outcome {
    int calls = 0;
    HTTPURLResponse response;
    QJsonValue object = QJsonValue(QJsonValue::Undefined);
    Error error;
};

// Chooses the call run makes: ForData uses dataTaskWithMethod, and TakingAnyReply uses
// dataTaskTakingAnyReply. replyDecoding compares how the two treat replies that are not JSON
// objects.
enum Asking { ForData, TakingAnyReply };

// Runs a task that `make` makes for the completion it is given, and waits for its
// single completion.
Outcome runTask(const std::function<DataTask *(DataTaskCompletion)> &make)
{
    // Shared ownership keeps the Outcome alive for the completion even after runTask returns, so a
    // late completion writes into live memory.
    auto outcome = std::make_shared<Outcome>();
    DataTask *task = make([outcome](const HTTPURLResponse &r, const QJsonValue &o, const Error &e) {
        ++outcome->calls;
        outcome->response = r;
        outcome->object = o;
        outcome->error = e;
    });
    task->resume();
    // The callers compare the count: none is a failure there.
    (void)QTest::qWaitFor([&] { return outcome->calls > 0; }, 10000);
    QTest::qWait(20); // a second completion would arrive here
    // The copy is taken after the extra wait, so it includes any second completion.
    return *outcome;
}

// Runs one request through a client and waits for its single completion.
Outcome run(QNSessionManager &client, const QByteArray &method, const QString &path, const QVariantMap &params = {},
            bool auth = false, Asking asking = ForData)
{
    // The lambda captures by reference. runTask calls it before returning, while every argument is
    // still alive.
    return runTask([&](DataTaskCompletion completion) {
        return asking == TakingAnyReply
                   ? client.dataTaskTakingAnyReply(method, QNRequestEffect::Reads, path, params, auth, completion)
                   : client.dataTaskWithMethod(method, QNRequestEffect::Reads, path, params, auth, completion);
    });
}
} // namespace

class tst_QNSessionManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void decoratedGetHasSortedQuery();
    void callerTimestampWins();
    void statisticsClientIsNotDecorated();
    void postSendsFormBody();
    void everyRequestCarriesClientHeaders();
    void escaping_data();
    void escaping();
    void pathWithLeadingSlashGivesDoubleSlash();
    void sessionHeader_data();
    void sessionHeader();
    void replyDecoding_data();
    void replyDecoding();
    void cookiesCrossRolesAndSurviveRestart();
    void sessionCookiesDoNotSurviveRestart();
    void cookieFileOfAnEarlierVersionIsReadThenSealed();
    void cookieFileWithoutItsKeyStartsWithoutCookies();
    void transportFailures_data();
    void transportFailures();
    void timeoutIsSettablePerClient();
    void cancelCompletesOnce();
    void requestSentOnceReachesTheServerOnce_data();
    void requestSentOnceReachesTheServerOnce();
    void answerLostAfterSendingLeavesTheOutcomeUnknown_data();
    void answerLostAfterSendingLeavesTheOutcomeUnknown();
    void requestSentOnceTakesAConnectionNobodyElseUsed();
    void headIsSentAsAReadOnly();
    void requestsCarryTheCookiesOfTheMomentTheyAreSent();
    void requestsAreWhatTheClientWasWhenTheTaskWasMade();
    void redirectsCarryTheCookiesOfTheirNewAddress();
    void sharedClientsBelongToTheApplication();

private:
    // Signs in on the account server, which answers with this Set-Cookie header.
    void signIn(const QByteArray &setCookie);

    // Owns the server and the data folder for one test. It is made in init and destroyed in
    // cleanup.
    std::unique_ptr<StandInEnvironment> m_env;
    // Points into m_env, so it is valid only while m_env lives.
    StandInServer *m_server = nullptr;
};

void tst_QNSessionManager::init()
{
    // The network thread's timers (a request's time-out) are its own business: a
    // warning of Qt's about them means one was stopped twice or from elsewhere.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("[Tt]imer")));
    // A new environment for each test, so replies scripted and requests recorded by one test do
    // not carry into the next.
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    // The session id lives in the shared engine across tests, so it is cleared here. Only tests
    // that set one expect a session header.
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

void tst_QNSessionManager::cleanup()
{
    // Cleared before the environment goes, because it points at the server that m_env owns.
    m_server = nullptr;
    m_env.reset();
}

void tst_QNSessionManager::signIn(const QByteArray &setCookie)
{
    // The login reply carries the given Set-Cookie. The ID client reaches the "account" role, so
    // the cookie is set by that role's server.
    ScriptedReply login = ScriptedReply::json(R"({"code":1})");
    login.headers.append(qMakePair(QByteArray("Set-Cookie"), setCookie));
    m_server->setReply(QStringLiteral("account"), "/user/dologin", login);
    run(QNSessionManager::sharedIDSessionManager(), "GET", QStringLiteral("user/dologin"));
}

void tst_QNSessionManager::decoratedGetHasSortedQuery()
{
    const Outcome o = run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("live/getnew2/"),
                          {{QStringLiteral("type"), QStringLiteral("1")}});
    QCOMPARE(o.calls, 1);
    QVERIFY(o.error.isNull());
    const RecordedRequest r = m_server->lastRequest(QStringLiteral("main"));
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, QByteArray("/live/getnew2/"));
    // Query keys come out sorted by byte value, so "User-Agent" (uppercase U) comes before
    // "timestamp" and "type". The client adds User-Agent and timestamp to the caller's "type".
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "timestamp", "type"}));
    const QString headerAgent = QString::fromLatin1(r.header("User-Agent"));
    QVERIFY(headerAgent.contains(QLatin1Char('/')));
    // The query copy of the User-Agent is the header value with each '/' turned into ':'.
    QCOMPARE(r.queryValue(QStringLiteral("User-Agent")), QString(headerAgent).replace(QLatin1Char('/'), QLatin1Char(':')));
    // The generated timestamp is ten digits, a dot, then six digits.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{10}\\.\\d{6}$")).match(r.queryValue(QStringLiteral("timestamp"))).hasMatch());
    // On the wire: ":" ";" "(" and blanks escaped, nothing re-encoded by the network stack.
    QVERIFY2(r.query.contains("%3A2.3.0%20%28iPhone%3B%20iOS%2016.0%3B%20Scale%3A2.00%29&timestamp="), r.query.constData());
    QVERIFY(!r.query.contains(' '));
    QVERIFY(!r.query.contains(':'));
    // The header has the form name/2.3.0 (iPhone; iOS version; Scale/2.00). Its ':' (from the
    // '/'), ';', '(' and blanks are what appear escaped in the query checked above.
    QVERIFY(QRegularExpression(QStringLiteral("^\\S+/2\\.3\\.0 \\(iPhone; iOS [\\d.]+; Scale/2\\.00\\)$")).match(headerAgent).hasMatch());
}

void tst_QNSessionManager::callerTimestampWins()
{
    // A caller-given timestamp replaces the generated one: the key appears once and holds the
    // caller's value.
    run(QNSessionManager::sharedIDSessionManager(), "GET", QStringLiteral("mobile/prepare"),
        {{QStringLiteral("timestamp"), QStringLiteral("1469500000000.000000")}});
    const RecordedRequest r = m_server->lastRequest(QStringLiteral("account"));
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "timestamp"}));
    QCOMPARE(r.queryValue(QStringLiteral("timestamp")), QStringLiteral("1469500000000.000000"));
}

void tst_QNSessionManager::statisticsClientIsNotDecorated()
{
    // The statistics client adds neither User-Agent nor timestamp to the query, yet it still sends
    // client headers such as the gzip Content-Encoding.
    run(QNSessionManager::sharedStatisticsSessionManager(), "GET", QStringLiteral("appsta.js"),
        {{QStringLiteral("datatype"), QStringLiteral("tvrn")}});
    const RecordedRequest r = m_server->lastRequest(QStringLiteral("statistics"));
    QCOMPARE(r.queryKeys(), QStringList{"datatype"});
    QCOMPARE(r.header("Content-Encoding"), QByteArray("gzip"));
}

void tst_QNSessionManager::postSendsFormBody()
{
    // A POST puts the parameters in a form body instead of the query. Keys are sorted, the blank
    // becomes %20 and the comma %2C.
    run(QNSessionManager::sharedWWWSessionManager(), "POST", QStringLiteral("idevice/register"),
        {{QStringLiteral("tags"), QStringLiteral("1,2")}, {QStringLiteral("devicetoken"), QStringLiteral("ab cd")}});
    const RecordedRequest r = m_server->lastRequest(QStringLiteral("main"));
    QCOMPARE(r.method, QByteArray("POST"));
    QVERIFY(r.query.isEmpty());
    QCOMPARE(r.body, QByteArray("devicetoken=ab%20cd&tags=1%2C2"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

void tst_QNSessionManager::everyRequestCarriesClientHeaders()
{
    // Each shared client in turn. Every request must reach the role its client names and carry
    // gzip Content-Encoding and an Accept-Language with a q=1 weight.
    const QList<QNSessionManager *> clients = {
        &QNSessionManager::sharedIDSessionManager(),      &QNSessionManager::sharedWWWSessionManager(),
        &QNSessionManager::sharedJIFENSessionManager(),   &QNSessionManager::sharedMYSTOCKSessionManager(),
        &QNSessionManager::sharedIMAGESessionManager(),   &QNSessionManager::sharedHQSessionManager(),
        &QNSessionManager::sharedIPushSessionManager(),   &QNSessionManager::sharedStatisticsSessionManager()};
    for (QNSessionManager *client : clients) {
        run(*client, "GET", QStringLiteral("x"));
        const RecordedRequest r = m_server->lastRequest(client->role());
        QCOMPARE(r.role, client->role());
        QCOMPARE(r.header("Content-Encoding"), QByteArray("gzip"));
        QVERIFY(!r.header("Accept-Language").isEmpty());
        QVERIFY(r.header("Accept-Language").contains(";q=1"));
    }
    QCOMPARE(&QNSessionManager::sharedWWWSessionManager(), clients.at(1)); // created once
}

// Each row is a parameter value and its exact escaped form in the query. Unreserved characters,
// '?' and '/' stay as they are; the other delimiters, '%' and blanks are percent-encoded;
// non-ASCII goes out as UTF-8 bytes.
void tst_QNSessionManager::escaping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("wire");
    // '+' and '=' must be escaped, or a form decoder would read the '+' of a base64 value as a
    // blank.
    QTest::newRow("base64 plus and equals") << QStringLiteral("ab+c/d==") << QByteArray("ab%2Bc/d%3D%3D");
    QTest::newRow("unreserved kept") << QStringLiteral("aZ09-._~") << QByteArray("aZ09-._~");
    QTest::newRow("query delimiters kept") << QStringLiteral("a?b/c") << QByteArray("a?b/c");
    QTest::newRow("general delimiters") << QStringLiteral(":#[]@") << QByteArray("%3A%23%5B%5D%40");
    QTest::newRow("sub delimiters") << QStringLiteral("!$&'()*+,;=") << QByteArray("%21%24%26%27%28%29%2A%2B%2C%3B%3D");
    QTest::newRow("blank and percent") << QStringLiteral("50% off") << QByteArray("50%25%20off");
    QTest::newRow("chinese as UTF-8") << QStringLiteral("中") << QByteArray("%E4%B8%AD");
}

void tst_QNSessionManager::escaping()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, wire);
    // Sent through the statistics client, which adds no query keys of its own, so the whole query
    // is exactly "v=" plus the escaped value. The second check decodes it back to the original.
    run(QNSessionManager::sharedStatisticsSessionManager(), "GET", QStringLiteral("appsta.js"),
        {{QStringLiteral("v"), value}});
    QCOMPARE(m_server->lastRequest(QStringLiteral("statistics")).query, QByteArray("v=") + wire);
    QCOMPARE(m_server->lastRequest(QStringLiteral("statistics")).queryValue(QStringLiteral("v")), value);
}

void tst_QNSessionManager::pathWithLeadingSlashGivesDoubleSlash()
{
    // The request carries the double slash; Qt's HTTP stack folds repeated
    // separators when it writes the request line, so the server sees one.
    QNSessionManager &client = QNSessionManager::sharedWWWSessionManager();
    // Builds the request through the serializer without sending it, so the URL can be checked
    // before the network stack writes it.
    const URLRequest request = client.qnRequestSerializer()->requestWithNetworkAddress(
        client.baseAddress(), QStringLiteral("/stock/list"), "GET", {}, false);
    QCOMPARE(request.url.path(), QStringLiteral("//stock/list"));
    QVERIFY(request.url.toString().startsWith(client.baseAddress() + QStringLiteral("//stock/list?")));
    const Outcome o = run(client, "GET", QStringLiteral("/stock/list"));
    QCOMPARE(o.calls, 1);
    QVERIFY(m_server->lastRequest(QStringLiteral("main")).path.endsWith("/stock/list"));
}

void tst_QNSessionManager::sessionHeader_data()
{
    // A session header is expected only when the task asks for authentication and the id is
    // non-empty with no blank, colon or line break. In every other row no such header goes out at
    // all.
    QTest::addColumn<QString>("sid");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<bool>("headerSent");
    QTest::newRow("authenticated with an id") << QStringLiteral("abc123DEF") << true << true;
    QTest::newRow("not authenticated") << QStringLiteral("abc123DEF") << false << false;
    QTest::newRow("no id") << QString() << true << false;
    QTest::newRow("id with a blank") << QStringLiteral("ab c") << true << false;
    QTest::newRow("id with a colon") << QStringLiteral("ab:c") << true << false;
    // The line break must not split the id into a header line of its own. The X-Evil check in
    // sessionHeader would catch that.
    QTest::newRow("id with a line break") << QStringLiteral("ab\r\nX-Evil: 1") << true << false;
}

void tst_QNSessionManager::sessionHeader()
{
    QFETCH(QString, sid);
    QFETCH(bool, auth);
    QFETCH(bool, headerSent);
    QNAuthManagementEngine::sharedEngine().setSid(sid);
    const Outcome o = run(QNSessionManager::sharedMYSTOCKSessionManager(), "GET", QStringLiteral("mystock/get"), {}, auth);
    // Cleared right after the request and before any check, so a failing check cannot leave the id
    // set for later rows.
    QNAuthManagementEngine::sharedEngine().setSid(QString());
    QCOMPARE(o.calls, 1);
    QVERIFY(o.error.isNull());
    const RecordedRequest r = m_server->lastRequest(QStringLiteral("watchlist"));
    // Where a header is expected, it is named after the id and carries "Cookie:sid" as its value.
    if (headerSent)
        QCOMPARE(r.header(sid.toLatin1()), QByteArray("Cookie:sid"));
    // No header may carry that value when none was expected, and no header name may start with
    // X-Evil.
    for (const auto &h : r.headers) {
        QVERIFY(h.second != "Cookie:sid" || headerSent);
        QVERIFY(!h.first.startsWith("X-Evil"));
    }
}

void tst_QNSessionManager::replyDecoding_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("object");     // what the completion gets, either way
    QTest::addColumn<int>("dataError");      // its error's code, asked for data (0: none)
    QTest::addColumn<int>("anyReplyError");  // asked with dataTaskTakingAnyReply

    const int none = 0;
    const int notData = URLErrorCannotDecodeContentData;
    const int badStatus = URLErrorBadServerResponse;
    // The captive-portal page decodes to text, as its row expects.
    const QByteArray portal = StandInReplies::captivePortalPage().body;
    QTest::newRow("envelope") << 200 << QByteArray("application/json") << QByteArray(R"({"code":1,"data":[]})")
                              << QStringLiteral(R"({"code":1,"data":[]})") << none << none;
    QTest::newRow("junk-wrapped envelope") << 200 << QByteArray("text/html") << QByteArray(R"(<!>{"code":1}   )")
                                           << QStringLiteral(R"({"code":1})") << none << none;
    // A 200 page that decodes only to text fails data callers with cannot-decode. A TakingAnyReply
    // caller gets the same text with no error.
    QTest::newRow("portal page, 200") << 200 << QByteArray("text/html; charset=utf-8") << portal
                                      << QStringLiteral("text:") + QString::fromUtf8(portal) << notData << none;
    // Braces inside a script make the serializer attempt recovery. That fails as invalid JSON for
    // both callers, so no text is handed back.
    QTest::newRow("portal page with a script, 200")
        << 200 << QByteArray("text/html") << QByteArray("<html><script>if (a) { go(); }</script></html>")
        << QStringLiteral("<none>") << kJSONErrorCodeInvalidJSON << kJSONErrorCodeInvalidJSON;
    // The serializer alone returns no error for an empty body, yet a data caller still fails with
    // cannot-decode because it received no object.
    QTest::newRow("empty body, 200") << 200 << QByteArray("application/json") << QByteArray()
                                     << QStringLiteral("<none>") << notData << none;
    // A JSON string or number at the top comes back as text, with its quotes kept, not as a
    // decoded value.
    QTest::newRow("JSON string at the top") << 200 << QByteArray("application/json") << QByteArray(R"("ok")")
                                            << QStringLiteral(R"(text:"ok")") << notData << none;
    QTest::newRow("JSON number at the top") << 200 << QByteArray("text/html") << QByteArray("1")
                                            << QStringLiteral("text:1") << notData << none;
    // An array decodes, but a data caller still fails with cannot-decode, since only an object
    // counts as data there.
    QTest::newRow("array at the top") << 200 << QByteArray("application/json") << QByteArray("[1,2]")
                                      << QStringLiteral("[1,2]") << notData << none;
    QTest::newRow("truncated JSON") << 200 << QByteArray("application/json")
                                    << QByteArray(R"({"code":1,"data":{"now":[{"bk_name":"券)")
                                    << QStringLiteral("<none>") << kJSONErrorCodeInvalidJSON
                                    << kJSONErrorCodeInvalidJSON;
    // A bad status gives the same error to both callers, with the page still delivered as text.
    QTest::newRow("502 page") << 502 << QByteArray("text/html") << QByteArray("<html>502</html>")
                              << QStringLiteral("text:<html>502</html>") << badStatus << badStatus;
    QTest::newRow("503 page with a script") << 503 << QByteArray("text/html")
                                            << QByteArray("<html><script>{x}</script></html>")
                                            << QStringLiteral("<none>") << kJSONErrorCodeInvalidJSON
                                            << kJSONErrorCodeInvalidJSON;
    // A refused content type fails both callers, and no value is decoded.
    QTest::newRow("text/plain") << 200 << QByteArray("text/plain") << QByteArray(R"({"code":1})")
                                << QStringLiteral("<none>") << notData << notData;
    QTest::newRow("non-UTF-8 garbage") << 200 << QByteArray("text/html") << QByteArray("\xc3\x28{\xff}abc")
                                       << QStringLiteral("<none>") << kJSONErrorCodeInvalidJSON
                                       << kJSONErrorCodeInvalidJSON;
}

// What a 2xx reply that is no JSON object becomes: a failure for the callers that read
// data (nearly all), the text or nothing without an error for those that take any reply.
void tst_QNSessionManager::replyDecoding()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, object);
    QFETCH(int, dataError);
    QFETCH(int, anyReplyError);
    // Scripts /profile on the main role with this row's body, type and status. The same reply
    // serves both runs below.
    m_server->setReply(QStringLiteral("main"), "/profile", ScriptedReply::text(body, contentType, status));

    const Outcome data = run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("profile"));
    QCOMPARE(data.calls, 1);
    QCOMPARE(data.response.statusCode, status);
    QCOMPARE(describeDecodedReply(data.object), object);
    QCOMPARE(data.error.code, dataError);
    // Ties isNull to code 0, so an error that has code 0 but is not null also fails.
    QCOMPARE(data.error.isNull(), dataError == 0);

    const Outcome any = run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("profile"), {},
                            false, TakingAnyReply);
    QCOMPARE(any.calls, 1);
    QCOMPARE(any.response.statusCode, status);
    QCOMPARE(describeDecodedReply(any.object), object);
    QCOMPARE(any.error.code, anyReplyError);
    QCOMPARE(any.error.isNull(), anyReplyError == 0);
}

void tst_QNSessionManager::cookiesCrossRolesAndSurviveRestart()
{
    // A far expiry makes the cookie persistent. The account server sets it, yet the WWW client
    // sends it and, after the restart, so does the JIFEN client.
    signIn("PHPSESSID=s3cr3t; expires=Fri, 01 Jan 2100 00:00:00 GMT; path=/");

    run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("profile"));
    QCOMPARE(m_server->lastRequest(QStringLiteral("main")).header("Cookie"), QByteArray("PHPSESSID=s3cr3t"));

    // A new process: the clients and the network stack are made again from the data folder.
    StandInEnvironment::restartNetwork();
    run(QNSessionManager::sharedJIFENSessionManager(), "GET", QStringLiteral("sign"));
    QCOMPARE(m_server->lastRequest(QStringLiteral("points")).header("Cookie"), QByteArray("PHPSESSID=s3cr3t"));
    QFile cookieFile(m_env->home().path() + QStringLiteral("/cookies.txt"));
    // Neither group nor others may read the cookie file.
    QCOMPARE(cookieFile.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // The session id is a secret: the file holds no cookie in clear.
    QVERIFY(cookieFile.open(QIODevice::ReadOnly));
    const QByteArray content = cookieFile.readAll();
    QVERIFY(!content.isEmpty());
    QVERIFY(!content.contains("s3cr3t"));
    QVERIFY(!content.contains("PHPSESSID"));
}

void tst_QNSessionManager::cookieFileOfAnEarlierVersionIsReadThenSealed()
{
    StandInEnvironment::restartNetwork();
    QFile file(m_env->home().path() + QStringLiteral("/cookies.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A cookie file in plain Set-Cookie form, written after the restart and before any request.
    // The client must still read it and send the cookie.
    file.write("PHPSESSID=0ld5e55ion; expires=Fri, 01 Jan 2100 00:00:00 GMT; domain=127.0.0.1; path=/\n");
    file.close();

    run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("profile"));
    QCOMPARE(m_server->lastRequest(QStringLiteral("main")).header("Cookie"), QByteArray("PHPSESSID=0ld5e55ion"));
    // The next change writes the file again, sealed, with both cookies.
    signIn("other=v4lue; expires=Fri, 01 Jan 2100 00:00:00 GMT; path=/");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    file.close();
    // After the rewrite neither value appears in clear, yet after the restart below both must come
    // back.
    QVERIFY(!content.contains("0ld5e55ion"));
    QVERIFY(!content.contains("v4lue"));
    StandInEnvironment::restartNetwork();
    run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("profile"));
    const QByteArray sent = m_server->lastRequest(QStringLiteral("main")).header("Cookie");
    // Both cookies must be present in the one Cookie header, whatever their order.
    QVERIFY2(sent.contains("PHPSESSID=0ld5e55ion") && sent.contains("other=v4lue"), sent.constData());
}

void tst_QNSessionManager::cookieFileWithoutItsKeyStartsWithoutCookies()
{
    signIn("PHPSESSID=s3cr3t; expires=Fri, 01 Jan 2100 00:00:00 GMT; path=/");
    // The key is gone (the keychain was emptied): the file cannot be read, and the
    // application starts as without cookies rather than failing.
    StandInEnvironment::restartNetwork();
    // Must succeed, so the key existed: the file written by signIn was sealed under it.
    QVERIFY(Keychain::removeItemForKey(QStringLiteral("platform.cookieFileKey")));
    run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("profile"));
    // With its key gone, the file yields no cookies, and the request goes out with none rather
    // than failing.
    QVERIFY(!m_server->lastRequest(QStringLiteral("main")).hasHeader("Cookie"));
    // It goes on working: new cookies are kept under the new key.
    signIn("PHPSESSID=n3w; expires=Fri, 01 Jan 2100 00:00:00 GMT; path=/");
    StandInEnvironment::restartNetwork();
    run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("profile"));
    // Only the new cookie comes back; the earlier one was lost with its key.
    QCOMPARE(m_server->lastRequest(QStringLiteral("main")).header("Cookie"), QByteArray("PHPSESSID=n3w"));
}

void tst_QNSessionManager::sessionCookiesDoNotSurviveRestart()
{
    ScriptedReply reply = ScriptedReply::json(R"({"code":1})");
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("temp=1; path=/")));
    // The second cookie's expiry is long past, so it is dropped at once. The exact compare below
    // shows that only temp=1 is sent.
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("old=1; expires=Thu, 01 Jan 2015 00:00:00 GMT; path=/")));
    m_server->setReply(QStringLiteral("account"), "/x", reply);
    run(QNSessionManager::sharedIDSessionManager(), "GET", QStringLiteral("x"));
    run(QNSessionManager::sharedIDSessionManager(), "GET", QStringLiteral("y"));
    QCOMPARE(m_server->lastRequest(QStringLiteral("account")).header("Cookie"), QByteArray("temp=1"));

    StandInEnvironment::restartNetwork();
    // temp=1 had no expiry, so it was never persisted and is gone after the restart.
    run(QNSessionManager::sharedIDSessionManager(), "GET", QStringLiteral("y"));
    QVERIFY(!m_server->lastRequest(QStringLiteral("account")).hasHeader("Cookie"));
}

// Each row breaks the transport in a different way: a close with no bytes, a body shorter than its
// declared Content-Length of 100, and a status line that is not HTTP. All three map to connection
// lost in the URL error domain.
void tst_QNSessionManager::transportFailures_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("closeOnly");
    QTest::addColumn<int>("code");
    QTest::newRow("closed without reply") << QByteArray() << true << int(URLErrorNetworkConnectionLost);
    QTest::newRow("truncated body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"code\":1")
        << false << int(URLErrorNetworkConnectionLost);
    QTest::newRow("malformed status line") << QByteArray("HELLO\r\n\r\n") << false << int(URLErrorNetworkConnectionLost);
}

void tst_QNSessionManager::transportFailures()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, closeOnly);
    QFETCH(int, code);
    ScriptedReply reply = ScriptedReply::rawBytes(raw);
    reply.closeWithoutReply = closeOnly;
    m_server->setReply(QStringLiteral("main"), "/bad", reply);
    const Outcome o = run(QNSessionManager::sharedWWWSessionManager(), "GET", QStringLiteral("bad"));
    QCOMPARE(o.calls, 1);
    // A transport failure delivers no value: object is still the Undefined it started as.
    QVERIFY(o.object.isUndefined());
    QCOMPARE(o.error.domain, QString::fromLatin1(kURLErrorDomain));
    QCOMPARE(o.error.code, code);
}

// A GET, a POST form and a multipart upload. Each is sent once as a read and once as a change,
// then compared.
void tst_QNSessionManager::requestSentOnceReachesTheServerOnce_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("upload");
    QTest::newRow("GET") << QByteArray("GET") << false;
    QTest::newRow("POST form") << QByteArray("POST") << false;
    QTest::newRow("multipart upload") << QByteArray("POST") << true;
}

// The server takes the request and does its work, then the link breaks before a byte
// of the answer: the network stack would send the request again by itself.
void tst_QNSessionManager::requestSentOnceReachesTheServerOnce()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, upload);
    const QString role = QStringLiteral("main");
    // Uploads go to a path of their own. Recorded requests are looked up by role and path.
    const QByteArray path = upload ? "/img/uploadapp" : "/index/ask";
    m_server->setReply(role, path, ScriptedReply::json(R"({"code":1,"data":"taken"})"));
    QNSessionManager &client = QNSessionManager::sharedWWWSessionManager();
    const QVariantMap parameters{{QStringLiteral("question"), QStringLiteral("还会涨吗")}};
    // make(effect) returns a factory for runTask, so the same request is built once as a read and
    // once as a change. Its reference captures stay valid because every factory runs within this
    // test.
    auto make = [&](QNRequestEffect effect) {
        return [&, effect](DataTaskCompletion completion) {
            if (upload) {
                URLRequest request;
                request.url = QUrl(client.baseAddress() + QString::fromLatin1(path));
                // Two multipart parts: a plain "sid" field, and a file part with a file name, type
                // and content.
                return client.uploadTaskWithRequest(request, effect,
                                                    {{"sid", {}, {}, "abc"}, {"userfile", "a.jpg", "image/jpg", "JPEG"}},
                                                    std::move(completion));
            }
            // path.mid(1) drops the leading '/', because a leading slash would reach the URL as a
            // double slash (see pathWithLeadingSlashGivesDoubleSlash).
            return client.dataTaskWithMethod(method, effect, QString::fromLatin1(path.mid(1)), parameters,
                                             std::move(completion));
        };
    };

    // Answered, a request sent once is what any other would have been on the wire
    // but for a "Content-Length: 0" that a GET declares for its empty body.
    const Outcome plain = runTask(make(QNRequestEffect::Reads));
    QCOMPARE(plain.calls, 1);
    QVERIFY(plain.error.isNull());
    const Outcome answered = runTask(make(QNRequestEffect::Changes));
    QCOMPARE(answered.calls, 1);
    QVERIFY(answered.error.isNull());
    QCOMPARE(answered.response.statusCode, 200);
    QCOMPARE(answered.object.toObject().value(QStringLiteral("data")).toString(), QStringLiteral("taken"));
    // Both arrivals are recorded in order: index 0 is the read and index 1 the change.
    const QList<RecordedRequest> both = m_server->requests(role, path);
    QCOMPARE(both.size(), 2);
    const RecordedRequest &usual = both.at(0);
    const RecordedRequest &once = both.at(1);
    QCOMPARE(once.method, method);
    QCOMPARE(once.path, usual.path);
    QCOMPARE(once.queryKeys(), usual.queryKeys());
    // Every query value must match except the timestamp, which each request generates afresh.
    for (const QString &key : usual.queryKeys()) {
        if (key != QLatin1String("timestamp"))
            QCOMPARE(once.queryValue(key), usual.queryValue(key));
    }
    // Copies a request's headers, leaving out those whose lowercased name is in dropped.
    auto headersBut = [](const RecordedRequest &r, const QList<QByteArray> &dropped) {
        HeaderList kept;
        for (const auto &h : r.headers) {
            if (!dropped.contains(h.first.toLower()))
                kept << h;
        }
        return kept;
    };
    // For a GET, the only header difference is the change's "Content-Length: 0"; the read sends no
    // Content-Length.
    if (method == "GET") {
        QVERIFY(!usual.hasHeader("Content-Length"));
        QCOMPARE(once.header("Content-Length"), QByteArray("0"));
        QCOMPARE(headersBut(once, {"content-length"}), usual.headers);
    } else if (upload) {
        // Each upload draws its own multipart boundary.
        auto withoutBoundary = [](const RecordedRequest &r) {
            const QByteArray type = r.header("Content-Type");
            // 9 is the length of "boundary=", so the boundary begins right after it. Replacing it
            // in the body lets two uploads with different boundaries compare equal.
            const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
            return QByteArray(r.body).replace(boundary, "BOUNDARY");
        };
        QVERIFY(once.header("Content-Type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(withoutBoundary(once), withoutBoundary(usual));
        // The declared Content-Length must match the body as received.
        QCOMPARE(once.header("Content-Length"), QByteArray::number(once.body.size()));
        QCOMPARE(headersBut(once, {"content-type", "content-length"}),
                 headersBut(usual, {"content-type", "content-length"}));
    } else {
        // A POST form goes out the same both ways, body and headers alike.
        QCOMPARE(once.body, usual.body);
        QCOMPARE(once.headers, usual.headers);
    }

    // The link breaks after the server took it: it arrives once, and fails once.
    m_server->clearRequests();
    m_server->closeAfterTaking(role, path);
    const Outcome broken = runTask(make(QNRequestEffect::Changes));
    QCOMPARE(broken.calls, 1);
    QCOMPARE(broken.error.domain, QString::fromLatin1(kURLErrorDomain));
    // The change fails as outcome unknown, with the lost connection as its underlying error. The
    // server saw it once, so the stack did not send it again.
    QCOMPARE(broken.error.code, int(URLErrorOutcomeUnknown));
    QVERIFY(isOutcomeUnknown(broken.error));
    QCOMPARE(broken.error.underlyingError().code, int(URLErrorNetworkConnectionLost));
    QCOMPARE(m_server->requests(role, path).size(), 1);

    // The next one finds the server as usual.
    m_server->forgetClosing();
    const Outcome after = runTask(make(QNRequestEffect::Changes));
    QVERIFY(after.error.isNull());
    // Two since clearRequests: the broken one and this one.
    QCOMPARE(m_server->requests(role, path).size(), 2);
}

// Each row gives the method, whether the task is a change, how the link fails, the expected error
// code and underlying code, and how many times the request reaches the server. -1 in that last
// column means more than once.
void tst_QNSessionManager::answerLostAfterSendingLeavesTheOutcomeUnknown_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("underlying");
    QTest::addColumn<int>("arrivals");
    const int unknown = URLErrorOutcomeUnknown;
    const int lost = URLErrorNetworkConnectionLost;
    const int timedOut = URLErrorTimedOut;
    const int refused = URLErrorCannotConnectToHost;
    const bool changes = true;
    const bool reads = false;
    // For a change, a break after the server took the request gives outcome unknown over
    // connection lost, with one arrival.
    QTest::newRow("change by GET, link broken after the server took it")
        << QByteArray("GET") << changes << "broken" << unknown << lost << 1;
    QTest::newRow("change by POST, link broken after the server took it")
        << QByteArray("POST") << changes << "broken" << unknown << lost << 1;
    QTest::newRow("change by GET, no answer in time") << QByteArray("GET") << changes << "silent" << unknown << timedOut << 1;
    QTest::newRow("change by POST, no answer in time")
        << QByteArray("POST") << changes << "silent" << unknown << timedOut << 1;
    // Nothing went out: a plain failure, which the user may safely try again.
    QTest::newRow("change by GET, connection refused") << QByteArray("GET") << changes << "refused" << refused << 0 << 0;
    QTest::newRow("change by POST, connection refused") << QByteArray("POST") << changes << "refused" << refused << 0 << 0;
    // A read is asked again by the stack and fails as the link did.
    QTest::newRow("read, link broken after the server took it") << QByteArray("GET") << reads << "broken" << lost << 0 << -1;
    // A read whose answer never comes fails as timed out after a single arrival; a broken link, by
    // contrast, makes the stack ask again.
    QTest::newRow("read, no answer in time") << QByteArray("GET") << reads << "silent" << timedOut << 0 << 1;
}

// A request sent once whose answer never came may have been done by the server: it
// fails as "outcome unknown", told apart from a request that never went out.
void tst_QNSessionManager::answerLostAfterSendingLeavesTheOutcomeUnknown()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, changes);
    QFETCH(QString, link);
    QFETCH(int, code);
    QFETCH(int, underlying);
    QFETCH(int, arrivals);
    const QString role = QStringLiteral("main");
    QString address = m_server->baseAddress(role);
    // For "refused", listening on a free port and then closing it leaves an address where nothing
    // listens. The connection is refused before anything goes out.
    if (link == QLatin1String("refused")) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
    } else if (link == QLatin1String("broken")) {
        m_server->closeAfterTaking(role, "/index/ask");
    } else {
        ScriptedReply silent;
        silent.neverAnswer = true;
        m_server->setReply(role, "/index/ask", silent);
    }
    // A client of its own, so the address and time-out set here leave the shared clients
    // untouched.
    QNSessionManager client(role, address, true);
    // Long enough for the request to go out on any machine; the server never answers.
    client.requestSerializer()->setTimeoutInterval(3.0);
    const Outcome o = runTask([&](DataTaskCompletion completion) {
        return client.dataTaskWithMethod(method, changes ? QNRequestEffect::Changes : QNRequestEffect::Reads,
                                         QStringLiteral("index/ask"),
                                         {{QStringLiteral("con"), QStringLiteral("还会涨吗")}}, std::move(completion));
    });
    QCOMPARE(o.calls, 1);
    QCOMPARE(o.error.domain, QString::fromLatin1(kURLErrorDomain));
    QCOMPARE(o.error.code, code);
    // Only the outcome-unknown code counts as unknown; a refusal or a failed read does not.
    QCOMPARE(isOutcomeUnknown(o.error), code == URLErrorOutcomeUnknown);
    // For refused rows and reads the underlying code is 0; for changes it is the transport failure
    // behind the unknown outcome.
    QCOMPARE(o.error.underlyingError().code, underlying);
    // -1 is checked as "more than one", since the test does not fix how often the stack asks
    // again.
    const qsizetype arrived = m_server->requests(role, "/index/ask").size();
    if (arrivals >= 0)
        QCOMPARE(arrived, qsizetype(arrivals));
    else
        QVERIFY2(arrived > 1, "a read is asked again");
}

// Qt keeps a connection alive for the next request of its stack. A request sent once
// that took one the server is closing would fail unsent, or be told as of unknown
// outcome although it never arrived.
void tst_QNSessionManager::requestSentOnceTakesAConnectionNobodyElseUsed()
{
    const QString role = QStringLiteral("main");
    // Four paths answered alike. The reply does not matter here, only the connection each request
    // arrives on.
    for (const QByteArray path : {"/read", "/first", "/held", "/next"})
        m_server->setReply(role, path, ScriptedReply::json(R"({"code":1})"));
    QNSessionManager &client = QNSessionManager::sharedWWWSessionManager();
    // Sends one change without waiting, counting its completions in *calls.
    auto once = [&client](const QString &path, int *calls) {
        client.dataTaskWithMethod("GET", QNRequestEffect::Changes, path, {},
                                  [calls](const HTTPURLResponse &, const QJsonValue &, const Error &) { ++*calls; })
            ->resume();
    };
    // A read goes first, so the stack has an open connection it could reuse.
    const Outcome read = run(client, "GET", QStringLiteral("read"));
    QVERIFY(read.error.isNull());
    // One still waiting for its answer, while the next ones come and go.
    m_server->holdReplies(role, "/held");
    int held = 0;
    once(QStringLiteral("held"), &held);
    // Waits until the held request has reached the server before the others start, so it keeps its
    // connection busy while they run.
    QTRY_COMPARE(m_server->heldReplyCount(), 1);
    int first = 0;
    once(QStringLiteral("first"), &first);
    QTRY_COMPARE(first, 1);
    int next = 0;
    once(QStringLiteral("next"), &next);
    QTRY_COMPARE(next, 1);
    // Released only after "first" and "next" have completed, so those two ran while "held" was
    // still waiting.
    m_server->releaseHeldReplies();
    QTRY_COMPARE(held, 1);

    const QList<quint64> connections = {m_server->requests(role, "/read").value(0).connection,
                                        m_server->requests(role, "/held").value(0).connection,
                                        m_server->requests(role, "/first").value(0).connection,
                                        m_server->requests(role, "/next").value(0).connection};
    QVERIFY(!connections.contains(0));
    // The four connection ids must be distinct, so no request shared a connection with another.
    QCOMPARE(QSet<quint64>(connections.cbegin(), connections.cend()).size(), connections.size());
}

// A HEAD changes nothing; sent once, Qt would send it as a verb of its own and then
// wait for a body that never comes. As a read it is answered; as a change it is
// refused before anything goes out.
void tst_QNSessionManager::headIsSentAsAReadOnly()
{
    const QString role = QStringLiteral("main");
    // As servers answer a HEAD: the length of the body a GET would bring, and no body.
    m_server->setReply(role, "/probe",
                       ScriptedReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                               "Content-Length: 12\r\n\r\n"));
    // A plain SessionManager sends the given URLRequest, so the HEAD goes out with the method set
    // below.
    SessionManager client(QUrl(m_server->baseAddress(role)));
    URLRequest request;
    request.method = "HEAD";
    request.url = QUrl(m_server->baseAddress(role) + QStringLiteral("/probe"));
    request.timeoutInterval = 10.0;

    // As a read, the HEAD completes with 200, although the body its Content-Length announces never
    // comes.
    const Outcome read = runTask([&](DataTaskCompletion completion) {
        return client.dataTaskWithRequest(request, RequestEffect::Reads, std::move(completion));
    });
    QCOMPARE(read.calls, 1);
    QVERIFY2(read.error.isNull(), qPrintable(read.error.localizedDescription()));
    QCOMPARE(read.response.statusCode, 200);
    QCOMPARE(m_server->requests(role, "/probe").size(), 1);
    QCOMPARE(m_server->lastRequest(role).method, QByteArray("HEAD"));

    // As a change, the client logs this warning and sends nothing. ignoreMessage also makes the
    // test fail if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "SessionManager: a HEAD request is a read; made as a change it is not sent");
    const Outcome change = runTask([&](DataTaskCompletion completion) {
        return client.dataTaskWithRequest(request, RequestEffect::Changes, std::move(completion));
    });
    QCOMPARE(change.calls, 1);
    QCOMPARE(change.error.domain, QString::fromLatin1(kURLErrorDomain));
    // The failure is not outcome unknown, since nothing went out.
    QVERIFY(!isOutcomeUnknown(change.error));
    // Status 0: no reply was ever received.
    QVERIFY(change.response.statusCode == 0);
    QVERIFY(m_env->flush());
    // Still one arrival after flush: the refused change never reached the server.
    QCOMPARE(m_server->requests(role, "/probe").size(), 1);
}

void tst_QNSessionManager::timeoutIsSettablePerClient()
{
    // A dead port first: refused at once.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const int deadPort = probe.serverPort();
    probe.close();
    QNSessionManager dead(QStringLiteral("main"), QStringLiteral("http://127.0.0.1:%1").arg(deadPort), true);
    const Outcome refused = run(dead, "GET", QStringLiteral("x"));
    // A refused connection fails at once with cannot-connect-to-host, not after the time-out.
    QCOMPARE(refused.error.code, int(URLErrorCannotConnectToHost));

    ScriptedReply silent;
    silent.neverAnswer = true;
    m_server->setReply(QStringLiteral("main"), "/silent", silent);
    QNSessionManager &client = QNSessionManager::sharedWWWSessionManager();
    // Shared clients start at 60 seconds. The change to 0.3 applies to the WWW client only, as the
    // ID client's 60 at the end shows.
    QCOMPARE(client.requestSerializer()->timeoutInterval(), 60.0);
    client.requestSerializer()->setTimeoutInterval(0.3);
    const Outcome o = run(client, "GET", QStringLiteral("silent"));
    QCOMPARE(o.calls, 1);
    // The silent reply never comes, so the 0.3-second time-out decides the outcome.
    QCOMPARE(o.error.code, int(URLErrorTimedOut));
    QCOMPARE(QNSessionManager::sharedIDSessionManager().requestSerializer()->timeoutInterval(), 60.0);
}

void tst_QNSessionManager::cancelCompletesOnce()
{
    ScriptedReply slow = ScriptedReply::json(R"({"code":1})");
    // A 300 ms delay keeps the reply from arriving before cancel is called.
    slow.delayMs = 300;
    m_server->setReply(QStringLiteral("main"), "/slow", slow);
    int calls = 0;
    Error error;
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("slow"), {},
        [&](const HTTPURLResponse &, const QJsonValue &, const Error &e) {
            ++calls;
            error = e;
        });
    task->resume();
    // Cancels only after the server has the request, so cancel meets a transfer in progress.
    QVERIFY(m_server->waitForRequests(1));
    task->cancel();
    QTRY_COMPARE(calls, 1);
    // 400 ms outlasts the 300 ms delay, so the delayed reply has had time to arrive, and a second
    // completion would show in calls.
    QTest::qWait(400);
    QCOMPARE(calls, 1);
    // The single completion reports cancellation, not the reply that came later.
    QCOMPARE(error.code, int(URLErrorCancelled));
}

// Transfers run on a thread of their own, but a request leaves with the cookies the
// store held when it was sent (a logout clears them right after sending its own
// request), and every completion comes back on the main thread.
void tst_QNSessionManager::requestsCarryTheCookiesOfTheMomentTheyAreSent()
{
    signIn("PHPSESSID=s3cr3t; path=/");

    ScriptedReply slow = ScriptedReply::json(R"({"code":1})");
    slow.delayMs = 200;
    m_server->setReply(QStringLiteral("main"), "/before", slow);
    m_server->setReply(QStringLiteral("main"), "/after", slow);
    QList<QThread *> threads;
    auto record = [&threads](const HTTPURLResponse &, const QJsonValue &, const Error &) {
        threads.append(QThread::currentThread());
    };
    QNSessionManager &client = QNSessionManager::sharedWWWSessionManager();
    // The first task is resumed before the store is cleared and the second after it. The slow
    // replies keep both transfers open at the same time.
    client.dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("before"), {}, record)->resume();
    SessionManager::sharedCookieJar().removeAllCookies();
    client.dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("after"), {}, record)->resume();
    QTRY_COMPARE(threads.size(), 2);
    QThread *const mainThread = QCoreApplication::instance()->thread();
    // Both completions ran on the main thread, whatever thread carried the transfers.
    QCOMPARE(threads, (QList<QThread *>{mainThread, mainThread}));

    // The first request carries the cookie and the second carries none, although neither had
    // completed when the store was cleared.
    QCOMPARE(m_server->requests(QStringLiteral("main"), "/before").value(0).header("Cookie"), QByteArray("PHPSESSID=s3cr3t"));
    QVERIFY(!m_server->requests(QStringLiteral("main"), "/after").value(0).hasHeader("Cookie"));
}

// A task's request is built later, on the network thread, but from the session id and
// the client's settings as they were when the task was made.
void tst_QNSessionManager::requestsAreWhatTheClientWasWhenTheTaskWasMade()
{
    QNSessionManager &client = QNSessionManager::sharedMYSTOCKSessionManager();
    // The id is set before the task is made, then cleared and a new header value added before it
    // is resumed.
    QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("abc123"));
    int calls = 0;
    DataTask *task = client.dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("mystock/get"),
                                               {{QStringLiteral("n"), 1}}, true,
                                               [&calls](const HTTPURLResponse &, const QJsonValue &, const Error &) {
                                                   ++calls;
                                               });
    QNAuthManagementEngine::sharedEngine().setSid(QString());
    client.requestSerializer()->setValue("later", "X-Later");
    const QUrl asMade = task->originalRequest().url;
    task->resume();
    QTRY_COMPARE(calls, 1);
    // Clears the X-Later value again, so the shared client is left as it was for later tests.
    client.requestSerializer()->setValue(QByteArray(), "X-Later");

    const RecordedRequest r = m_server->lastRequest(QStringLiteral("watchlist"));
    // The session header still comes from the id held when the task was made, and X-Later, added
    // afterwards, is absent.
    QCOMPARE(r.header("abc123"), QByteArray("Cookie:sid"));
    QVERIFY(!r.hasHeader("X-Later"));
    // The same request, timestamp included, whichever thread built it.
    QCOMPARE(r.target, asMade.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    QVERIFY(r.queryKeys().contains(QStringLiteral("timestamp")));
}

// A redirect is followed with the cookies of the address it leads to: the session
// cookie stays with its own host.
void tst_QNSessionManager::redirectsCarryTheCookiesOfTheirNewAddress()
{
    signIn("PHPSESSID=s3cr3t; path=/");

    // Another loopback address stands for another host.
    StandInServer elsewhere({QStringLiteral("other")}, nullptr, {}, QHostAddress(QStringLiteral("127.0.0.2")));
    if (!elsewhere.isListening())
        QSKIP("127.0.0.2 cannot be listened on here");
    elsewhere.setReply(QStringLiteral("other"), "/landing", ScriptedReply::json(R"({"code":1,"where":"elsewhere"})"));
    // A 302 to an absolute address on the other host.
    ScriptedReply away = ScriptedReply::json("", 302);
    away.headers.append(qMakePair(QByteArray("Location"), (elsewhere.baseAddress(QStringLiteral("other")) + "/landing").toUtf8()));
    m_server->setReply(QStringLiteral("main"), "/away", away);
    // A 302 to a relative path on the same host.
    ScriptedReply home = ScriptedReply::json("", 302);
    home.headers.append(qMakePair(QByteArray("Location"), QByteArray("/profile")));
    m_server->setReply(QStringLiteral("main"), "/home", home);

    QNSessionManager &client = QNSessionManager::sharedWWWSessionManager();
    const Outcome far = run(client, "GET", QStringLiteral("away"));
    QVERIFY(far.error.isNull());
    QCOMPARE(far.object.toObject().value(QStringLiteral("where")).toString(), QStringLiteral("elsewhere"));
    QCOMPARE(far.response.url.host(), QStringLiteral("127.0.0.2"));
    // The first leg to main carries the cookie. The landing page on the other host is asked for
    // once and gets no Cookie header.
    QCOMPARE(m_server->requests(QStringLiteral("main"), "/away").value(0).header("Cookie"), QByteArray("PHPSESSID=s3cr3t"));
    QCOMPARE(elsewhere.requests(QStringLiteral("other"), "/landing").size(), 1);
    QVERIFY(!elsewhere.requests(QStringLiteral("other"), "/landing").value(0).hasHeader("Cookie"));

    const Outcome near = run(client, "GET", QStringLiteral("home"));
    QVERIFY(near.error.isNull());
    // A redirect within the same host keeps the cookie.
    QCOMPARE(m_server->requests(QStringLiteral("main"), "/profile").value(0).header("Cookie"), QByteArray("PHPSESSID=s3cr3t"));
}

// The application frees the shared clients when it ends; one freed earlier is made
// again on the next use instead of being handed out dangling.
void tst_QNSessionManager::sharedClientsBelongToTheApplication()
{
    // A QPointer turns null when its object is deleted, which the check after delete relies on.
    QPointer<QNSessionManager> client = &QNSessionManager::sharedWWWSessionManager();
    QCOMPARE(client->parent(), QCoreApplication::instance());
    QCOMPARE(&QNSessionManager::sharedWWWSessionManager(), client.data());
    QCOMPARE(QNSessionManager::sharedStatisticsSessionManager().parent(), QCoreApplication::instance());

    // Frees the shared client early. The getter must then build a new one with the application as
    // parent, role "main" and a working request path.
    delete client.data();
    QVERIFY(client.isNull());
    QNSessionManager &again = QNSessionManager::sharedWWWSessionManager();
    QCOMPARE(again.parent(), QCoreApplication::instance());
    QCOMPARE(again.role(), QStringLiteral("main"));
    const Outcome o = run(again, "GET", QStringLiteral("live/getnew2/"));
    QCOMPARE(o.calls, 1);
    QVERIFY(o.error.isNull());
    QCOMPARE(m_server->lastRequest(QStringLiteral("main")).path, QByteArray("/live/getnew2/"));
}

VELKO_TEST_GUILESS_MAIN(tst_QNSessionManager)
#include "tst_qnsessionmanager.moc"
