/*
 * Tests the model that loads a live-message timeline from the main server's /index/getTimeLine
 * endpoint. The model turns each member of the reply's data object into a coordinate, sorted by
 * timestamp. Before every test a fresh environment is built with a local server and a logged-in
 * session, and after it everything is torn down; each test scripts the server with replies, held
 * replies or a handler. The tests cover the static parser on its own, the query a load sends, what
 * success and failure leave in the model, and how a load that is superseded or made stale by a
 * filter change never reaches its callbacks.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/net/QNSessionManager.h"
#include "live/model/QNLiveMessageTimeAxisModel.h"
#include "support/StandInEnvironment.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Server role under which the timeline replies are scripted and the requests are recorded.
const QString kMain = QStringLiteral("main");
// Session id placed on the shared auth engine; request() checks that it never shows up as a header
// name.
const QString kSid = QStringLiteral("S3ss10nAxis");

// Flattens coordinates into id@timestamp pairs joined by commas, using QString::number's default
// format. So 8.64e12 prints as 8.64e+12, and an empty list gives an empty string.
QString described(const QList<QNLiveMessageTimeAxisCoordinate> &coordinates)
{
    QStringList out;
    for (const auto &c : coordinates)
        out << c.messageId() + QLatin1Char('@') + QString::number(c.timestamp());
    return out.join(QLatin1Char(','));
}

} // namespace

class tst_QNLiveMessageTimeAxisModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void timeAxisFromResponse_data();
    void timeAxisFromResponse();
    void request_data();
    void request();
    void loadReplacesTheTimeline_data();
    void loadReplacesTheTimeline();
    void failureKeepsTheTimeline();
    void everyPollShowsTheServersTimeline();
    void withoutSuccessCallbackTheReplyIsDropped();
    void replyAskedUnderAnotherFilterIsDropped();
    void aLoadSupersedesTheOneUnderWay();

private:
    std::unique_ptr<StandInEnvironment> m_env;
    // Points into m_env and is only valid between init and cleanup.
    StandInServer *m_server = nullptr;
    std::unique_ptr<QNLiveMessageTimeAxisModel> m_model;
};

void tst_QNLiveMessageTimeAxisModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    QVERIFY(m_server->isListening());
    // The session is set on the shared engine before the model is created, so every load in a test
    // runs as a logged-in user.
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    m_model = std::make_unique<QNLiveMessageTimeAxisModel>();
}

void tst_QNLiveMessageTimeAxisModel::cleanup()
{
    // The model goes first so none of its loads outlives the server it talks to. The shared engine
    // is then cleared and logged out so the next test starts from nothing.
    m_model.reset();
    QNAuthManagementEngine::sharedEngine().cleanStoredData();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    m_server = nullptr;
    m_env.reset();
}

void tst_QNLiveMessageTimeAxisModel::timeAxisFromResponse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    // Members can come in any name order; they always come back sorted by ascending timestamp,
    // never by name.
    QTest::newRow("three members sorted by time")
        << QByteArray(R"({"code":1,"data":{"n30":30,"q10":10,"n20":20}})") << "q10@10,n20@20,n30@30";
    // A numeric string parses to the same double as a JSON number, so 20.5 given as text still
    // sorts after 20.25.
    QTest::newRow("decimal text as the same number")
        << QByteArray(R"({"data":{"n1":"20.5","n2":20.25}})") << "n2@20.25,n1@20.5";
    QTest::newRow("members named in another order")
        << QByteArray(R"({"data":{"a":3,"z":1,"m":2}})") << "z@1,m@2,a@3";
    // Any reply without a data object gives an empty timeline: data missing, data as an array,
    // data null, or the whole reply an array.
    QTest::newRow("no data") << QByteArray(R"({"code":0,"msg":"x"})") << "";
    QTest::newRow("data as an array") << QByteArray(R"({"code":1,"data":[{"n1":1}]})") << "";
    QTest::newRow("data null") << QByteArray(R"({"code":1,"data":null})") << "";
    QTest::newRow("reply is an array") << QByteArray(R"([1,2])") << "";
    // A member whose timestamp can't be read is kept with timestamp 0, and so it sorts first.
    QTest::newRow("unreadable timestamp counts as 0") << QByteArray(R"({"data":{"n5":5,"n1":"x"}})") << "n1@0,n5@5";
    // Times no calendar shows read as missing (their milliseconds overflow 64 bits).
    QTest::newRow("timestamp 1e300 reads as missing") << QByteArray(R"({"data":{"n5":5,"n1":1e300}})") << "n1@0,n5@5";
    QTest::newRow("timestamp -1e300 reads as missing") << QByteArray(R"({"data":{"n5":5,"n1":-1e300}})") << "n1@0,n5@5";
    QTest::newRow("timestamp text 4.5e17s reads as missing")
        << QByteArray(R"({"data":{"n5":5,"n1":"4.5e17s"}})") << "n1@0,n5@5";
    QTest::newRow("timestamp text 1e999 reads as missing") << QByteArray(R"({"data":{"n5":5,"n1":"1e999"}})")
                                                           << "n1@0,n5@5";
    // 9.2e15 is already refused while 8.64e12 is kept, so the accepted range ends somewhere
    // between the two.
    QTest::newRow("timestamp 9.2e15 reads as missing") << QByteArray(R"({"data":{"n5":5,"n1":9.2e15}})") << "n1@0,n5@5";
    QTest::newRow("timestamp at the limit is kept") << QByteArray(R"({"data":{"n1":8.64e12}})") << "n1@8.64e+12";
}

void tst_QNLiveMessageTimeAxisModel::timeAxisFromResponse()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // The parser takes a QJsonValue. A top-level array is passed on as an array; anything else is
    // passed as the object, which is empty if the JSON failed to parse.
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const QList<QNLiveMessageTimeAxisCoordinate> coordinates = QNLiveMessageTimeAxisModel::timeAxisFromResponse(value);
    QCOMPARE(described(coordinates), expected);
    // The scrubber's labels come from the same timestamps.
    for (const QNLiveMessageTimeAxisCoordinate &coordinate : coordinates)
        QCOMPARE(coordinate.time().size(), 5);
}

void tst_QNLiveMessageTimeAxisModel::request_data()
{
    QTest::addColumn<unsigned>("filter");
    QTest::addColumn<QString>("type");
    // Each filter value is expected to reach the server unchanged, as the type query item.
    QTest::newRow("no sender: 0, not the lists' 4") << 0u << "0";
    QTest::newRow("both senders") << 1u << "1";
    QTest::newRow("breaking news only") << 2u << "2";
    QTest::newRow("unusual moves only") << 3u << "3";
}

void tst_QNLiveMessageTimeAxisModel::request()
{
    QFETCH(unsigned, filter);
    QFETCH(QString, type);
    // An empty data object is enough for a success, so this test only inspects the request that
    // was sent.
    m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::json(R"({"code":1,"data":{}})"));
    m_model->setAuthorFilter(filter);
    int calls = 0;
    m_model->loadOnSuccess([&calls](QNBaseListModel &) { ++calls; });
    QTRY_COMPARE(calls, 1);

    const QList<RecordedRequest> sent = m_server->requests(kMain);
    QCOMPARE(sent.size(), 1);
    const RecordedRequest &r = sent.first();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, QByteArray("/index/getTimeLine"));
    // Comparing the full key list pins down exactly these four query items, with User-Agent sent
    // as a query item rather than only as a header.
    QCOMPARE(r.queryKeys(), (QStringList{"User-Agent", "from", "timestamp", "type"}));
    QCOMPARE(r.queryValue(QStringLiteral("from")), QStringLiteral("1"));
    QCOMPARE(r.queryValue(QStringLiteral("type")), type);
    // The session id must not be sent as a header name.
    QVERIFY(!r.hasHeader(kSid.toLatin1()));
}

void tst_QNLiveMessageTimeAxisModel::loadReplacesTheTimeline_data()
{
    QTest::addColumn<ScriptedReply>("serverReply");
    QTest::addColumn<QString>("expected");
    QTest::newRow("timeline") << ScriptedReply::json(R"({"code":1,"data":{"n3":300,"n1":100}})") << "n1@100,n3@300";
    // A refusal with code 0 and no data still counts as a success and empties the timeline; only a
    // failed transport keeps the old one, as failureKeepsTheTimeline shows.
    QTest::newRow("refusal without data: empty, still success")
        << ScriptedReply::json(R"({"code":0,"msg":"no"})") << "";
    QTest::newRow("data as an array: empty") << ScriptedReply::json(R"({"code":1,"data":[]})") << "";
}

void tst_QNLiveMessageTimeAxisModel::loadReplacesTheTimeline()
{
    QFETCH(ScriptedReply, serverReply);
    QFETCH(QString, expected);
    m_server->setReply(kMain, "/index/getTimeLine", serverReply);
    // The seeded point is in no reply, so its absence afterwards shows a load replaces the
    // timeline instead of merging into it.
    m_model->setCoordinates({QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(QStringLiteral("n9"), 9)});
    int successes = 0;
    int failures = 0;
    m_model->loadOnSuccess([&successes](QNBaseListModel &) { ++successes; },
                           [&failures](QNBaseListModel &, const Error &) { ++failures; });
    QTRY_COMPARE(successes, 1);
    QCOMPARE(failures, 0);
    QCOMPARE(described(m_model->coordinates()), expected);
    // items() mirrors coordinates() one to one: each item is the same coordinate wrapped in a
    // QVariant, and isEqual checks it.
    QCOMPARE(m_model->items().size(), m_model->coordinates().size());
    for (int i = 0; i < m_model->coordinates().size(); ++i)
        QVERIFY(m_model->coordinates().at(i).isEqual(m_model->items().at(i)));
}

// Polls that bring the same reply again keep the timeline; a changed reply, or one
// that comes after the timeline was set here, replaces it.
void tst_QNLiveMessageTimeAxisModel::everyPollShowsTheServersTimeline()
{
    // Each poll scripts the reply, starts a load and waits up to ten seconds for exactly one
    // success. It returns the timeline as text, or "no answer" if the wait times out.
    const auto poll = [this](const QByteArray &json) {
        m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::json(json));
        int successes = 0;
        m_model->loadOnSuccess([&successes](QNBaseListModel &) { ++successes; });
        if (!QTest::qWaitFor([&successes] { return successes == 1; }, 10000))
            return QStringLiteral("no answer");
        return described(m_model->coordinates());
    };
    QCOMPARE(poll(R"({"code":1,"data":{"n1":100}})"), QStringLiteral("n1@100"));
    QCOMPARE(poll(R"({"code":1,"data":{"n1":100}})"), QStringLiteral("n1@100"));
    QCOMPARE(poll(R"({"code":1,"data":{"n1":100,"n2":200}})"), QStringLiteral("n1@100,n2@200"));
    m_model->setCoordinates({});
    // The reply here is the same as the previous one, yet it must refill the cleared timeline. So
    // the model can't skip a reply just because it matches the last one it got.
    QCOMPARE(poll(R"({"code":1,"data":{"n1":100,"n2":200}})"), QStringLiteral("n1@100,n2@200"));
    QCOMPARE(poll(R"({"code":1,"data":{"n1":100}})"), QStringLiteral("n1@100"));
    QCOMPARE(m_model->items().size(), 1);
}

void tst_QNLiveMessageTimeAxisModel::failureKeepsTheTimeline()
{
    // Status 502 has to fail the load even though the body holds a valid timeline.
    m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::json(R"({"code":1,"data":{"n1":1}})", 502));
    m_model->setCoordinates({QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(QStringLiteral("n9"), 9)});
    int successes = 0;
    int failures = 0;
    Error error;
    m_model->loadOnSuccess([&successes](QNBaseListModel &) { ++successes; },
                           [&failures, &error](QNBaseListModel &, const Error &e) {
                               ++failures;
                               error = e;
                           });
    QTRY_COMPARE(failures, 1);
    // The failure callback receives a non-null Error, and the seeded n9 point stays in place.
    QVERIFY(!error.isNull());
    QCOMPARE(successes, 0);
    QCOMPARE(described(m_model->coordinates()), QStringLiteral("n9@9"));
}

void tst_QNLiveMessageTimeAxisModel::withoutSuccessCallbackTheReplyIsDropped()
{
    m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::json(R"({"code":1,"data":{"n1":1}})"));
    m_model->setCoordinates({QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(QStringLiteral("n9"), 9)});
    // An empty success callback still sends the request, but the reply must not change the
    // timeline.
    m_model->loadOnSuccess({});
    QVERIFY(m_server->waitForRequests(1));
    // A second load with a callback comes back after the first reply was handled.
    int successes = 0;
    m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::json(R"({"code":1,"data":{"n2":2}})"));
    QNLiveMessageTimeAxisModel other;
    other.loadOnSuccess([&successes](QNBaseListModel &) { ++successes; });
    QTRY_COMPARE(successes, 1);
    QCOMPARE(described(m_model->coordinates()), QStringLiteral("n9@9"));
    // Both models share one server, so two requests are recorded: the first load was sent, and
    // only its result was dropped.
    QCOMPARE(m_server->requests(kMain).size(), 2);
}

// A timeline asked for before a sender was switched off holds that sender's points:
// the switch cancels it, nothing of it stays on the server, its answer reaches
// nobody and the timeline stays as it was.
void tst_QNLiveMessageTimeAxisModel::replyAskedUnderAnotherFilterIsDropped()
{
    m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::json(R"({"code":1,"data":{"n1":1,"n2":2}})"));
    // Holding replies keeps the answer back, so the filter change happens while the request is
    // still open.
    m_server->holdReplies(kMain, "/index/getTimeLine");
    m_model->setCoordinates({QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(QStringLiteral("n2"), 2)});
    int calls = 0;
    m_model->loadOnSuccess([&calls](QNBaseListModel &) { ++calls; }, [&calls](QNBaseListModel &, const Error &) { ++calls; });
    QVERIFY(m_server->waitForRequests(1));
    QCOMPARE(m_server->unansweredRequestCount(kMain, "/index/getTimeLine"), 1);
    // Switching the breaking-news sender off cancels the open load at once: isLoading turns false,
    // and the server sees the connection go, leaving no request waiting.
    m_model->updateAuthorFilter(QNAuthorFilterKindBreakingNews, false);
    QVERIFY(!m_model->isLoading());
    QTRY_COMPARE(m_server->unansweredRequestCount(kMain, "/index/getTimeLine"), 0);
    // Releasing the held replies only now confirms that even a late answer has nowhere to go.
    m_server->releaseHeldReplies();

    // A load under the new filter comes back after anything the first could still do.
    m_server->setReply(kMain, "/index/getTimeLine", ScriptedReply::json(R"({"code":1,"data":{"n3":3}})"));
    QNLiveMessageTimeAxisModel other;
    int otherSuccesses = 0;
    other.loadOnSuccess([&otherSuccesses](QNBaseListModel &) { ++otherSuccesses; });
    QTRY_COMPARE(otherSuccesses, 1);
    // Neither callback ran, not even the failure one, so a cancel caused by a filter change is
    // silent.
    QCOMPARE(calls, 0);
    QCOMPARE(described(m_model->coordinates()), QStringLiteral("n2@2"));
}

// Each load supersedes the one still under way: a hung server holds one request, and
// of two answers only the later load's counts.
void tst_QNLiveMessageTimeAxisModel::aLoadSupersedesTheOneUnderWay()
{
    // A shared counter lets the handler answer the first request with n1 and every later one with
    // n2, so the final timeline shows whose answer the model used.
    auto asked = std::make_shared<int>(0);
    m_server->setHandler(kMain, "/index/getTimeLine", [asked](const RecordedRequest &) {
        return ScriptedReply::json(++*asked == 1 ? R"({"code":1,"data":{"n1":1}})" : R"({"code":1,"data":{"n2":2}})");
    });
    m_server->holdReplies(kMain, "/index/getTimeLine");
    int firstCalls = 0;
    int secondSuccesses = 0;
    m_model->loadOnSuccess([&firstCalls](QNBaseListModel &) { ++firstCalls; },
                           [&firstCalls](QNBaseListModel &, const Error &) { ++firstCalls; });
    QVERIFY(m_server->waitForRequests(1));
    m_model->loadOnSuccess([&secondSuccesses](QNBaseListModel &) { ++secondSuccesses; });
    QVERIFY(m_server->waitForRequests(2));
    // After the second load starts, the server still holds one open request while the model counts
    // as loading. The first load's connection is no longer waited on.
    QTRY_COMPARE(m_server->unansweredRequestCount(kMain, "/index/getTimeLine"), 1);
    QVERIFY(m_model->isLoading());

    // The first answer is sent all the same, to the connection its request left.
    m_server->releaseHeldReplies();
    QTRY_COMPARE(secondSuccesses, 1);
    QVERIFY(!m_model->isLoading());
    // The first load's callbacks never run, neither success nor failure, and the timeline holds
    // only the second answer.
    QCOMPARE(firstCalls, 0);
    QCOMPARE(described(m_model->coordinates()), QStringLiteral("n2@2"));
}

VELKO_TEST_GUILESS_MAIN(tst_QNLiveMessageTimeAxisModel)
#include "tst_qnlivemessagetimeaxismodel.moc"
