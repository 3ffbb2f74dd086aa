#include "core/account/QNAuthManagementEngine.h"
#include "core/net/QNSessionManager.h"
#include "market/model/QNConceptListModel.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QtTest>

// Needed so ScriptedReply can be used as a QTest data column.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {
const QString kMain = QStringLiteral("main");
const QString kSid = QStringLiteral("c0nceptSess10n");

// Callback tally owned through shared_ptr, so it outlives load's frame and is still valid whenever
// the reply arrives.
struct Outcome {
    int successes = 0;
    int failures = 0;
    Error error;
    // Lets a test check that no callback has run yet, or that exactly one has.
    int calls() const { return successes + failures; }
};

// Reduces a concept list to its names in order, so two lists compare in one QCOMPARE.
QStringList names(const QNConceptItemList &concepts)
{
    QStringList out;
    for (const QNConceptItem &sector : concepts)
        out << sector.name();
    return out;
}
} // namespace

class tst_QNConceptListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void loadsBothLists();
    void replies_data();
    void replies();
    void failureKeepsLists_data();
    void failureKeepsLists();
    void noSuccessCallbackDropsReply();

private:
    std::shared_ptr<Outcome> load(bool withSuccess = true);

    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<MarketStandIn> m_market;
    std::unique_ptr<QNConceptListModel> m_model;
};

void tst_QNConceptListModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    // /flush answers the extra request that noSuccessCallbackDropsReply sends to learn that the
    // model's reply has come in.
    m_env->server().setReply(kMain, "/flush", ScriptedReply::json(R"({"code":1})"));
    m_market = std::make_unique<MarketStandIn>();
    m_market->install(m_env->server());
    m_model = std::make_unique<QNConceptListModel>();
    // A logged-in session is in place so the tests can show the concept request goes out without
    // it.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
}

void tst_QNConceptListModel::cleanup()
{
    m_model.reset();
    m_market.reset();
    m_env.reset();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

std::shared_ptr<Outcome> tst_QNConceptListModel::load(bool withSuccess)
{
    auto outcome = std::make_shared<Outcome>();
    QNConceptListModel *model = m_model.get();
    // Left empty when withSuccess is false, so the model receives a default-constructed success
    // callback.
    QNBaseListModel::Success success;
    if (withSuccess) {
        // The callback receives a QNBaseListModel reference, so the pointer comparison proves it
        // was handed the very model that loaded.
        success = [outcome, model](QNBaseListModel &m) {
            QCOMPARE(&m, static_cast<QNBaseListModel *>(model));
            ++outcome->successes;
        };
    }
    // The failure callback is always set, so any failure shows in the tally.
    m_model->loadOnSuccess(success, [outcome](QNBaseListModel &, const Error &error) {
        ++outcome->failures;
        outcome->error = error;
    });
    return outcome;
}

void tst_QNConceptListModel::loadsBothLists()
{
    QVERIFY(!m_model->hasLoadedConcepts());
    auto outcome = load();
    // QTRY keeps spinning the event loop until the asynchronous reply has been handled.
    QTRY_COMPARE(outcome->successes, 1);

    const RecordedRequest request = m_env->server().requests(kMain, "/bk/get").first();
    // The query holds only User-Agent and timestamp; no session id is added.
    QCOMPARE(request.queryKeys(), (QStringList{"User-Agent", "timestamp"}));
    for (const auto &header : request.headers)
        QVERIFY2(header.second != "Cookie:sid", "no session header");

    const QNConceptItemList today = m_model->todayConcepts();
    const QNConceptItemList earlier = m_model->historyConcepts();
    QVERIFY(today.size() >= 5);
    QVERIFY(earlier.size() >= 5);
    QCOMPARE(today.first().name(), QString::fromUtf8("深港通"));
    const auto firstStock = today.first().leadingStocks().first();
    QCOMPARE(firstStock->code(), QStringLiteral("000002"));
    QCOMPARE(firstStock->name(), QString::fromUtf8("万科A"));
    QCOMPARE(firstStock->rank(), QStringLiteral("1"));
    // Ranks are strings, here the second stock of the first history sector.
    QCOMPARE(earlier.first().leadingStocks().at(1)->rank(), QStringLiteral("2"));

    // items holds exactly two QVariant-wrapped lists: today's at index 0 and history at index 1.
    QCOMPARE(m_model->items().size(), 2);
    QCOMPARE(names(m_model->items().at(0).value<QNConceptItemList>()), names(today));
    QCOMPARE(names(m_model->items().at(1).value<QNConceptItemList>()), names(earlier));
    // The items share the records the lists hold.
    QCOMPARE(m_model->items().at(0).value<QNConceptItemList>().first().leadingStocks().first(), firstStock);
}

void tst_QNConceptListModel::replies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("today");
    QTest::addColumn<QStringList>("earlier");

    QTest::newRow("now empty, three earlier")
        << QByteArray(R"({"code":1,"data":{"now":[],"his":[{"bk_name":"A"},{"bk_name":"B"},{"bk_name":"C"}]}})")
        << QStringList() << QStringList{"A", "B", "C"};
    // A code other than 1 does not stop the data from being read.
    QTest::newRow("code not 1 is read all the same")
        << QByteArray(R"({"code":0,"data":{"now":[{"bk_name":"A"}],"his":[]}})") << QStringList{"A"} << QStringList();
    QTest::newRow("missing lists") << QByteArray(R"({"code":1,"data":{}})") << QStringList() << QStringList();
    QTest::newRow("missing data") << QByteArray(R"({"code":1})") << QStringList() << QStringList();
    QTest::newRow("data not an object") << QByteArray(R"({"code":1,"data":[1,2]})") << QStringList() << QStringList();
    // A now that is a string gives an empty list; in his, the null and the string are skipped and
    // only B remains.
    QTest::newRow("list not an array, elements not objects")
        << QByteArray(R"({"data":{"now":"A","his":[null,{"bk_name":"B"},"C"]}})") << QStringList() << QStringList{"B"};
}

void tst_QNConceptListModel::replies()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, today);
    QFETCH(QStringList, earlier);

    m_env->server().setReply(kMain, "/bk/get", ScriptedReply::json(body));
    auto outcome = load();
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(names(m_model->todayConcepts()), today);
    QCOMPARE(names(m_model->historyConcepts()), earlier);
    QCOMPARE(m_model->items().size(), 2);
    QVERIFY(m_model->hasLoadedConcepts());
}

void tst_QNConceptListModel::failureKeepsLists_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("domain");

    ScriptedReply closed;
    closed.closeWithoutReply = true;
    // A dropped connection fails in the URL error domain.
    QTest::newRow("connection closed") << closed << QString::fromLatin1(kURLErrorDomain);
    // Answered, but not with the sectors: a captive portal's or a proxy's page.
    QTest::newRow("not JSON") << ScriptedReply::text("<html></html>", "text/html")
                              << QString::fromLatin1(kResponseSerializationErrorDomain);
    // Valid JSON that is an array instead of an object fails as a serialization error.
    QTest::newRow("an array") << ScriptedReply::json("[]") << QString::fromLatin1(kResponseSerializationErrorDomain);
}

void tst_QNConceptListModel::failureKeepsLists()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, domain);

    auto outcome = load();
    // A first successful load with the default reply, so there are lists to keep.
    QTRY_COMPARE(outcome->successes, 1);
    const QStringList before = names(m_model->todayConcepts());
    QVERIFY(!before.isEmpty());

    m_env->server().setReply(kMain, "/bk/get", reply);
    // Assigning to outcome starts a fresh tally for the failing load.
    outcome = load();
    QTRY_COMPARE(outcome->failures, 1);
    QCOMPARE(outcome->successes, 0);
    QCOMPARE(outcome->error.domain, domain);
    // The failure leaves both the today list and the two items exactly as the first load left
    // them.
    QCOMPARE(names(m_model->todayConcepts()), before);
    QCOMPARE(m_model->items().size(), 2);
}

void tst_QNConceptListModel::noSuccessCallbackDropsReply()
{
    auto outcome = load(false);
    // Waits until the model's request has reached the server before queuing the flush behind it.
    QVERIFY(m_env->server().waitForRequests(1));
    // A request of our own, answered after the model's: by then its reply is in.
    bool flushed = false;
    QNSessionManager::sharedWWWSessionManager()
        .dataTaskWithMethod("GET", QNRequestEffect::Reads, QStringLiteral("flush"), {},
                            [&flushed](const HTTPURLResponse &, const QJsonValue &, const Error &) { flushed = true; })
        ->resume();
    // Once the flush has been answered, the model's reply has been handled as well.
    QTRY_VERIFY(flushed);
    // With no success callback the reply is dropped whole: no callback runs, not even the failure
    // one, and nothing is loaded.
    QCOMPARE(outcome->calls(), 0);
    QVERIFY(!m_model->hasLoadedConcepts());
    QVERIFY(m_model->items().isEmpty());
}

VELKO_TEST_GUILESS_MAIN(tst_QNConceptListModel)
#include "tst_qnconceptlistmodel.moc"
