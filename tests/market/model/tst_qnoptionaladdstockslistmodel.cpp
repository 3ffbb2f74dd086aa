#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "platform/net/SessionManager.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QAbstractNetworkCache>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QtTest>

// Needed so ScriptedReply can be used as a QTest data column.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

const QString kMain = QStringLiteral("main");
const QString kSid = QStringLiteral("l1stSess10n");

// Callback tally owned through shared_ptr, so it stays valid until the reply arrives, however
// late.
struct Outcome {
    int successes = 0;
    int failures = 0;
    Error error;
    int calls() const { return successes + failures; }
};

// Starts a load and returns its tally; the success callback also checks that it is handed the same
// model object that loaded.
std::shared_ptr<Outcome> load(QNOptionalAddStocksListModel &model)
{
    auto outcome = std::make_shared<Outcome>();
    QNOptionalAddStocksListModel *expected = &model;
    model.loadOptionalAddStocksOnSuccess(
        [outcome, expected](QNOptionalAddStocksListModel &m) {
            QCOMPARE(&m, expected);
            ++outcome->successes;
        },
        [outcome](QNOptionalAddStocksListModel &, const Error &error) {
            ++outcome->failures;
            outcome->error = error;
        });
    return outcome;
}

// Wraps entries as the data of a reply with the given code, e.g. listReply("[]", 0) gives
// {"code":0,"msg":"","data":[]}.
QByteArray listReply(const QByteArray &entries, int code = 1)
{
    return R"({"code":)" + QByteArray::number(code) + R"(,"msg":"","data":)" + entries + "}";
}

// Makes the stored list look as if it had been fetched more than a day ago.
void ageStoredList()
{
    QAbstractNetworkCache *cache = SessionManager::sharedNetworkAccessManager().cache();
    // The cache entry is keyed by the model's stockListURL, so this finds whatever the model
    // stored.
    QNetworkCacheMetaData meta = cache->metaData(QNOptionalAddStocksListModel::stockListURL());
    QVERIFY(meta.isValid());
    // An expiry one minute in the past makes the next load treat the stored list as stale instead
    // of serving it at once.
    meta.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-60));
    cache->updateMetaData(meta);
}

} // namespace

class tst_QNOptionalAddStocksListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void firstLoadFetchesOnce();
    void storedListServesOtherModelsAndRestarts();
    void parsesEntries_data();
    void parsesEntries();
    void keepsOnlyDeliveredLists_data();
    void keepsOnlyDeliveredLists();
    void replyWithoutAnArrayIsNotStored_data();
    void replyWithoutAnArrayIsNotStored();
    void revalidatesAfterADay();
    void staleListCoversAFailedFetch();
    void transportFailureReachesFailure();
    void anAnswerNotAllThereIsNoList_data();
    void anAnswerNotAllThereIsNoList();
    void modelGoneBeforeReply();

private:
    // Number of /stock/list requests the server has seen so far in this test.
    int listRequests() const { return int(m_env->server().requests(kMain, "/stock/list").size()); }

    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<MarketStandIn> m_market;
};

void tst_QNOptionalAddStocksListModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_market = std::make_unique<MarketStandIn>();
    m_market->install(m_env->server());
    // Points the model at the scripted server; the URL is read from configuration, so the model
    // needs no other setting.
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("stockListUrl"),
                                                  m_env->server().baseAddress(kMain) + QStringLiteral("/stock/list"));
    // A logged-in user, whose session must not travel with this request.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
}

void tst_QNOptionalAddStocksListModel::cleanup()
{
    m_market.reset();
    m_env.reset();
    // Reloading undoes every setKey made during the test, including the unreachable address used
    // in transportFailureReachesFailure.
    QNConfiguration::reload();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

void tst_QNOptionalAddStocksListModel::firstLoadFetchesOnce()
{
    QNOptionalAddStocksListModel model;
    // Searches hear of the new list before the success callback runs.
    std::shared_ptr<Outcome> outcome;
    // -1 stays if the change signal never fires; 0 afterwards proves it fired before the first
    // success.
    int successesAtChange = -1;
    connect(&model, &QNOptionalAddStocksListModel::optionalAddListItemChanged, &model,
            [&] { successesAtChange = outcome->successes; });
    outcome = load(model);
    // Fetched: the answer comes later.
    QCOMPARE(outcome->calls(), 0);
    QVERIFY(!model.hasLoadedList());
    // The full list may take a while, hence the longer time-out.
    QTRY_COMPARE_WITH_TIMEOUT(outcome->successes, 1, 10000);
    QCOMPARE(successesAtChange, 0);
    QCOMPARE(listRequests(), 1);
    QCOMPARE(model.optionalAddListItem().size(), m_market->stockCount() + 3);

    const RecordedRequest request = m_env->server().requests(kMain, "/stock/list").first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/stock/list"));
    // Every header is checked against the session cookie of the logged-in user.
    for (const auto &header : request.headers)
        QVERIFY2(header.second != "Cookie:sid", "no session header");

    const QNOptionalAddStocksItem &first = model.optionalAddListItem().first();
    QCOMPARE(first.code(), QStringLiteral("sh600000"));
    QCOMPARE(first.name(), QString::fromUtf8("浦发银行"));
    QCOMPARE(first.spell(), QStringLiteral("PFYH"));
    const QNOptionalAddStocksItem &last = model.optionalAddListItem().last();
    QCOMPARE(last.code(), QStringLiteral("sz399006"));
}

void tst_QNOptionalAddStocksListModel::storedListServesOtherModelsAndRestarts()
{
    {
        QNOptionalAddStocksListModel model;
        auto outcome = load(model);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->successes, 1, 10000);
    }
    // Another screen's model: answered before the call returns, nothing sent.
    {
        QNOptionalAddStocksListModel model;
        auto outcome = load(model);
        // No QTRY: success is counted before load returns, so a stored list is answered
        // synchronously.
        QCOMPARE(outcome->successes, 1);
        QCOMPARE(model.optionalAddListItem().size(), m_market->stockCount() + 3);
    }
    // After a restart the list is still on disk.
    StandInEnvironment::restartNetwork();
    // Code 0 would not give a list, so any success here must come from the cache.
    m_market->setStockListCode(0); // the server could not deliver it now anyway
    QNOptionalAddStocksListModel model;
    auto outcome = load(model);
    QCOMPARE(outcome->successes, 1);
    QCOMPARE(model.optionalAddListItem().size(), m_market->stockCount() + 3);
    // Across three models and a restart, only the first model's request ever reached the server.
    QCOMPARE(listRequests(), 1);
}

void tst_QNOptionalAddStocksListModel::parsesEntries_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QStringList>("expected"); // "code|name|spell", "(null)" for null

    QTest::newRow("bare and prefixed codes")
        << QByteArray(R"([{"data":{"c":"600519","n":"贵州茅台","p":"GZMT"}},{"data":{"c":"000002","n":"万科A","p":"WKA"}},)"
                      R"({"data":{"c":"sh000001","n":"上证指数","p":"SZZS"}}])")
        << QStringList{QString::fromUtf8("sh600519|贵州茅台|GZMT"), QString::fromUtf8("sz000002|万科A|WKA"),
                       QString::fromUtf8("sh000001|上证指数|SZZS")};
    // An entry without a data object still yields an item, with every field null; its c outside
    // data is not read.
    QTest::newRow("entry without data") << QByteArray(R"([{"c":"600519"},{"data":{"c":"300750"}}])")
                                        << QStringList{"(null)|(null)|(null)", "sz300750|(null)|(null)"};
    // Duplicates are not merged, and a bare 1 gets sz because only a leading 6 gets sh.
    QTest::newRow("duplicates kept in order") << QByteArray(R"([{"data":{"c":"1"}},{"data":{"c":"1"}}])")
                                              << QStringList{"sz1|(null)|(null)", "sz1|(null)|(null)"};
    // Data that is not an array gives an empty list, yet the load still succeeds and counts as
    // loaded.
    QTest::newRow("data not an array") << QByteArray(R"({"c":"600519"})") << QStringList();
}

void tst_QNOptionalAddStocksListModel::parsesEntries()
{
    QFETCH(QByteArray, entries);
    QFETCH(QStringList, expected);

    m_env->server().setReply(kMain, "/stock/list", ScriptedReply::json(listReply(entries)));
    QNOptionalAddStocksListModel model;
    auto outcome = load(model);
    QTRY_COMPARE(outcome->successes, 1);
    QVERIFY(model.hasLoadedList());
    QStringList got;
    // Shows null strings as (null) so they differ from empty ones in the comparison.
    const auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("(null)") : s; };
    for (const QNOptionalAddStocksItem &item : model.optionalAddListItem())
        got << text(item.code()) + QLatin1Char('|') + text(item.name()) + QLatin1Char('|') + text(item.spell());
    QCOMPARE(got, expected);
}

void tst_QNOptionalAddStocksListModel::keepsOnlyDeliveredLists_data()
{
    QTest::addColumn<ScriptedReply>("reply");

    // Code 0, a missing code, a non-JSON page and an HTTP 500 carrying a well-formed list all
    // count as no list delivered.
    QTest::newRow("code 0") << ScriptedReply::json(listReply(R"([{"data":{"c":"600519"}}])", 0));
    QTest::newRow("no code") << ScriptedReply::json(R"({"data":[{"data":{"c":"600519"}}]})");
    QTest::newRow("not JSON") << ScriptedReply::text("<html>maintenance</html>", "text/html");
    QTest::newRow("error page with a list") << ScriptedReply::json(listReply(R"([{"data":{"c":"600519"}}])"), 500);
}

void tst_QNOptionalAddStocksListModel::keepsOnlyDeliveredLists()
{
    QFETCH(ScriptedReply, reply);

    m_env->server().setReply(kMain, "/stock/list", reply);
    QNOptionalAddStocksListModel model;
    auto outcome = load(model);
    // Nothing delivered: the list stays absent, and the screen is still told.
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(outcome->failures, 0);
    QVERIFY(!model.hasLoadedList());
    QVERIFY(model.optionalAddListItem().isEmpty());
    // Created after the first load, so it counts only the change from the second load.
    QSignalSpy changes(&model, &QNOptionalAddStocksListModel::optionalAddListItemChanged);

    // Not stored: the next load asks again and gets the list.
    m_env->server().setHandler(kMain, "/stock/list", [this](const RecordedRequest &) {
        return ScriptedReply::json(m_market->stockListBody());
    });
    auto second = load(model);
    // Nothing was stored, so no answer comes synchronously; a request goes out instead.
    QCOMPARE(second->calls(), 0);
    QTRY_COMPARE(second->successes, 1);
    QCOMPARE(listRequests(), 2);
    QVERIFY(model.hasLoadedList());
    // The successful second load emits exactly one change.
    QCOMPARE(changes.size(), 1);
}

void tst_QNOptionalAddStocksListModel::replyWithoutAnArrayIsNotStored_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("object") << QByteArray(R"({"c":"600519"})");
    QTest::newRow("text") << QByteArray(R"("maintenance")");
    QTest::newRow("null") << QByteArray("null");
}

// A code-1 reply without a list shows as an empty list, but is not kept: stored, it
// would leave the search empty for a day.
void tst_QNOptionalAddStocksListModel::replyWithoutAnArrayIsNotStored()
{
    QFETCH(QByteArray, data);

    m_env->server().setReply(kMain, "/stock/list", ScriptedReply::json(listReply(data)));
    QNOptionalAddStocksListModel model;
    auto outcome = load(model);
    QTRY_COMPARE(outcome->successes, 1);
    QVERIFY(model.optionalAddListItem().isEmpty());
    // No cache metadata for the URL means the reply was not kept.
    QVERIFY(!SessionManager::sharedNetworkAccessManager().cache()->metaData(
                                                                   QNOptionalAddStocksListModel::stockListURL())
                 .isValid());

    // The next screen asks again and gets the list.
    m_env->server().setHandler(kMain, "/stock/list", [this](const RecordedRequest &) {
        return ScriptedReply::json(m_market->stockListBody());
    });
    QNOptionalAddStocksListModel next;
    auto second = load(next);
    // Nothing cached, so the next model is not answered synchronously and a second request is
    // sent.
    QCOMPARE(second->calls(), 0);
    QTRY_COMPARE(second->successes, 1);
    QCOMPARE(listRequests(), 2);
    QCOMPARE(next.optionalAddListItem().size(), m_market->stockCount() + 3);
}

void tst_QNOptionalAddStocksListModel::revalidatesAfterADay()
{
    m_env->server().setReply(kMain, "/stock/list",
                             ScriptedReply::json(listReply(R"([{"data":{"c":"600519","n":"贵州茅台","p":"GZMT"}}])")));
    QNOptionalAddStocksListModel model;
    auto outcome = load(model);
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(model.optionalAddListItem().size(), 1);

    // Ages the stored list, then changes the reply so the revalidated list can be told apart by
    // its size, 2 against 1.
    ageStoredList();
    m_env->server().setReply(kMain, "/stock/list",
                             ScriptedReply::json(listReply(R"([{"data":{"c":"600519"}},{"data":{"c":"603288"}}])")));
    QNOptionalAddStocksListModel fresh;
    outcome = load(fresh);
    // A stale list is not served synchronously; the model asks the server again.
    QCOMPARE(outcome->calls(), 0);
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(fresh.optionalAddListItem().size(), 2);
    QCOMPARE(listRequests(), 2);

    // The new list is stored for the next day.
    QNOptionalAddStocksListModel later;
    outcome = load(later);
    // Answered synchronously again, now from the newly stored two-entry list.
    QCOMPARE(outcome->successes, 1);
    QCOMPARE(later.optionalAddListItem().size(), 2);
}

void tst_QNOptionalAddStocksListModel::staleListCoversAFailedFetch()
{
    QNOptionalAddStocksListModel model;
    auto outcome = load(model);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->successes, 1, 10000);
    ageStoredList();

    ScriptedReply closed;
    closed.closeWithoutReply = true;
    m_env->server().setReply(kMain, "/stock/list", closed);
    QNOptionalAddStocksListModel offline;
    outcome = load(offline);
    // With a stale list stored, a dropped connection still ends in success with the old list.
    QTRY_COMPARE(outcome->calls(), 1);
    QCOMPARE(outcome->successes, 1);
    QCOMPARE(offline.optionalAddListItem().size(), m_market->stockCount() + 3);

    // A code 0 refusal is covered by the stale list in the same way.
    m_env->server().setReply(kMain, "/stock/list", ScriptedReply::json(listReply("[]", 0)));
    QNOptionalAddStocksListModel refused;
    outcome = load(refused);
    QTRY_COMPARE(outcome->calls(), 1);
    QCOMPARE(outcome->successes, 1);
    QCOMPARE(refused.optionalAddListItem().size(), m_market->stockCount() + 3);
}

void tst_QNOptionalAddStocksListModel::transportFailureReachesFailure()
{
    ScriptedReply closed;
    closed.closeWithoutReply = true;
    m_env->server().setReply(kMain, "/stock/list", closed);
    QNOptionalAddStocksListModel model;
    auto outcome = load(model);
    // With nothing stored, a dropped connection reaches the failure callback in the URL error
    // domain.
    QTRY_COMPARE(outcome->calls(), 1);
    QCOMPARE(outcome->failures, 1);
    QCOMPARE(outcome->error.domain, QString::fromLatin1(kURLErrorDomain));
    QVERIFY(!model.hasLoadedList());

    // A server that is not there at all.
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("stockListUrl"),
                                                  QStringLiteral("http://127.0.0.1:1/stock/list"));
    // The same model is loaded again with a fresh tally.
    outcome = load(model);
    QTRY_COMPARE(outcome->calls(), 1);
    QCOMPARE(outcome->failures, 1);
    QCOMPARE(outcome->error.code, int(URLErrorCannotConnectToHost));
}

void tst_QNOptionalAddStocksListModel::anAnswerNotAllThereIsNoList_data()
{
    QTest::addColumn<bool>("trickles");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("error");
    // The error column is read only when no list is stored; stored rows leave it 0.
    QTest::newRow("trickling past the time-out") << true << false << int(URLErrorTimedOut);
    QTest::newRow("trickling past the time-out, an older list stored") << true << true << 0;
    QTest::newRow("broken off half-way") << false << false << int(URLErrorNetworkConnectionLost);
    QTest::newRow("broken off half-way, an older list stored") << false << true << 0;
}

void tst_QNOptionalAddStocksListModel::anAnswerNotAllThereIsNoList()
{
    QFETCH(bool, trickles);
    QFETCH(bool, stored);
    QFETCH(int, error);
    if (stored) {
        QNOptionalAddStocksListModel first;
        auto outcome = load(first);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->successes, 1, 10000);
        ageStoredList();
    }
    const QByteArray body = m_market->stockListBody();
    ScriptedReply reply;
    if (trickles) {
        // A byte every 50 ms: the whole list would take days.
        reply = ScriptedReply::json(body);
        reply.trickleIntervalMs = 50;
    } else {
        // The header announces the whole body but only the first half is sent, e.g. Content-Length
        // 1000 followed by 500 bytes.
        reply = ScriptedReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                                        "Content-Length: "
                                        + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(body.size() / 2));
    }
    m_env->server().setReply(kMain, "/stock/list", reply);

    QNOptionalAddStocksListModel model;
    // A 300 ms time-out lets the trickling reply fail quickly.
    model.setTimeout(std::chrono::milliseconds(300));
    auto outcome = load(model);
    // Only one callback may run, whichever way the fetch ends.
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls(), 1, 10000);
    if (stored) {
        QCOMPARE(outcome->successes, 1);
        QCOMPARE(model.optionalAddListItem().size(), m_market->stockCount() + 3);
    } else {
        QCOMPARE(outcome->failures, 1);
        QCOMPARE(outcome->error.domain, QString::fromLatin1(kURLErrorDomain));
        QCOMPARE(outcome->error.code, error);
        QVERIFY(!model.hasLoadedList());
    }

    // What came of it was not stored: the next start asks again and gets the list.
    m_env->server().setReply(kMain, "/stock/list", ScriptedReply::json(body));
    QNOptionalAddStocksListModel next;
    outcome = load(next);
    QTRY_COMPARE_WITH_TIMEOUT(outcome->successes, 1, 10000);
    QCOMPARE(next.optionalAddListItem().size(), m_market->stockCount() + 3);
    // With an older list stored, its first fetch adds one request: first, failed and next make 3,
    // otherwise failed and next make 2.
    QCOMPARE(listRequests(), stored ? 3 : 2);
}

void tst_QNOptionalAddStocksListModel::modelGoneBeforeReply()
{
    ScriptedReply slow = ScriptedReply::json(m_market->stockListBody());
    // The 100 ms delay keeps the reply in flight while the model is destroyed.
    slow.delayMs = 100;
    m_env->server().setReply(kMain, "/stock/list", slow);
    int calls = 0;
    {
        QNOptionalAddStocksListModel model;
        model.loadOptionalAddStocksOnSuccess([&](QNOptionalAddStocksListModel &) { ++calls; },
                                             [&](QNOptionalAddStocksListModel &, const Error &) { ++calls; });
        // Waits until the request has reached the server before the model leaves scope.
        QVERIFY(m_env->server().waitForRequests(1));
    }
    // A later model's own fetch, sent after the first, is answered after it.
    QNOptionalAddStocksListModel next;
    auto outcome = load(next);
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(listRequests(), 2);
    // The destroyed model's reply arrived before the later one, yet neither of its callbacks ran.
    QCOMPARE(calls, 0);
}

VELKO_TEST_GUILESS_MAIN(tst_QNOptionalAddStocksListModel)
#include "tst_qnoptionaladdstockslistmodel.moc"
