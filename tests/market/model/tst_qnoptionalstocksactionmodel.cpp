#include "core/account/QNAuthManagementEngine.h"
#include "core/net/InvalidLoginState.h"
#include "market/model/QNOptionalStocksActionModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QtTest>

// Registers ScriptedReply with the meta-type system so it can serve as a QTest data column, since
// QTest keeps row values in QVariant.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {
const QString kWatchlist = QStringLiteral("watchlist");
const QString kSid = QStringLiteral("act10nSess10n");
const QString kPhone = QStringLiteral("13800138000");

// Counts how often each callback ran and keeps the last error it was given. Tests that expect
// exactly one answer compare calls() with 1, so a doubled callback would fail them.
struct Outcome {
    int successes = 0;
    int failures = 0;
    Error error;
    int calls() const { return successes + failures; }
};
} // namespace

class tst_QNOptionalStocksActionModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void requestQuery();
    void readsItsReply_data();
    void readsItsReply();
    void replyAfterTheModelIsGoneIsDropped();

private:
    std::shared_ptr<Outcome> add(QNOptionalStocksActionModel &model, const QString &code);

    // Both are rebuilt for every test by init and dropped by cleanup, so no recorded request or
    // scripted reply carries over between tests.
    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<MarketStandIn> m_market;
};

void tst_QNOptionalStocksActionModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_market = std::make_unique<MarketStandIn>();
    m_market->install(m_env->server());
    m_market->addSession(kSid, kPhone);
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
}

void tst_QNOptionalStocksActionModel::cleanup()
{
    // Torn down in reverse order of creation. The engine is then returned to logged out with no
    // sid, so the next test does not inherit this session.
    m_market.reset();
    m_env.reset();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

// The Outcome is held by a shared_ptr that both lambdas capture by value, so it stays readable
// after the model is destroyed. Nothing here waits: the caller decides whether to check the counts
// at once or with QTRY.
std::shared_ptr<Outcome> tst_QNOptionalStocksActionModel::add(QNOptionalStocksActionModel &model, const QString &code)
{
    auto outcome = std::make_shared<Outcome>();
    model.addOptionalStock(code, [outcome] { ++outcome->successes; },
                           [outcome](const Error &error) {
                               ++outcome->failures;
                               outcome->error = error;
                           });
    return outcome;
}

void tst_QNOptionalStocksActionModel::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("errorCode");

    // The "empty code, logged out" row expects the empty-code error, not the login error, so the
    // code must be checked before the login state.
    QTest::newRow("empty code") << "" << int(QNLoginStateLoggedIn) << kQNEmptyStockCodeErrorCode;
    QTest::newRow("empty code, logged out") << "" << int(QNLoginStateLoggedOut) << kQNEmptyStockCodeErrorCode;
    QTest::newRow("not logged in") << "600519" << int(QNLoginStateNotLoggedIn) << kQNInvalidLoginStateErrorCode;
    QTest::newRow("refused login") << "600519" << int(QNLoginStateRefused) << kQNInvalidLoginStateErrorCode;
}

void tst_QNOptionalStocksActionModel::refusedBeforeSending()
{
    QFETCH(QString, code);
    QFETCH(int, state);
    QFETCH(int, errorCode);

    // Only the state changes here; the sid from init stays set, so any refusal comes from the
    // state alone.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginState(state));
    QNOptionalStocksActionModel model;
    auto outcome = add(model, code);
    // The comparison uses no QTRY, so the failure must already have run before addOptionalStock
    // returned.
    QCOMPARE(outcome->failures, 1);
    QCOMPARE(outcome->successes, 0);
    QCOMPARE(outcome->error.domain, QString::fromLatin1(kQNErrorDomain));
    QCOMPARE(outcome->error.code, errorCode);
    if (errorCode == kQNEmptyStockCodeErrorCode) {
        QCOMPARE(outcome->error.userInfo.value("reason").toString(), QStringLiteral("empty stock code"));
        QCOMPARE(outcome->error.userInfo.value("status").toString(), QStringLiteral("failed to add optional stock"));
    }
    // Nothing went out, and a call without callbacks is harmless.
    model.addOptionalStock(code);
    QVERIFY(m_env->server().requests().isEmpty());
}

void tst_QNOptionalStocksActionModel::requestQuery()
{
    QNOptionalStocksActionModel model;
    // The code is passed bare, without an exchange prefix.
    auto outcome = add(model, QStringLiteral("300750"));
    QTRY_COMPARE(outcome->successes, 1);
    const QList<RecordedRequest> requests = m_env->server().requests(kWatchlist, "/mystock/add");
    QCOMPARE(requests.size(), 1);
    QStringList keys = requests.first().queryKeys();
    // The query must carry exactly these five keys and no others.
    QCOMPARE(keys, (QStringList{"User-Agent", "bus", "code", "sid", "timestamp"}));
    // The bare 300750 goes out as sz300750, so the model adds the exchange prefix before sending.
    QCOMPARE(requests.first().queryValue("code"), QStringLiteral("sz300750"));
    QCOMPARE(requests.first().queryValue("bus"), QStringLiteral("1"));
    // The session travels as the watchlist server reads it for every other call:
    // the "sid" parameter beside the session header.
    QCOMPARE(requests.first().queryValue("sid"), kSid);
    QCOMPARE(requests.first().header(kSid.toLatin1()), QByteArray("Cookie:sid"));
    QVERIFY(m_market->watchlist(kPhone).contains(QStringLiteral("sz300750")));
}

void tst_QNOptionalStocksActionModel::readsItsReply_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    // The value 0 means the callback is success. Any other value is the error code the failure
    // callback must receive.
    QTest::addColumn<int>("errorCode"); // 0: success

    ScriptedReply closed;
    closed.closeWithoutReply = true;
    // Worked example of the mapping: code 1 is success and -1 gives the invalid-login error. A
    // code of 0 or 3, a non-JSON page and a closed connection all give error 747475.
    QTest::newRow("1") << ScriptedReply::json(R"({"code":1})") << 0;
    QTest::newRow("0") << ScriptedReply::json(R"({"code":0})") << 747475;
    QTest::newRow("-1") << ScriptedReply::json(R"({"code":-1})") << kQNInvalidLoginStateErrorCode;
    // The stock is in the watchlist already: what the user asked for holds.
    QTest::newRow("already added") << ScriptedReply::json(R"({"code":2,"msg":"已在自选股中"})") << 0;
    QTest::newRow("other refusal") << ScriptedReply::json(R"({"code":3,"msg":"自选股已满"})") << 747475;
    QTest::newRow("not JSON") << ScriptedReply::text("<html></html>", "text/html") << 747475;
    QTest::newRow("connection closed") << closed << 747475;
}

void tst_QNOptionalStocksActionModel::readsItsReply()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(int, errorCode);

    m_env->server().setReply(kWatchlist, "/mystock/add", reply);
    QNOptionalStocksActionModel model;
    // This code already carries its prefix, so the model sends it unchanged.
    auto outcome = add(model, QStringLiteral("sh600519"));
    // The test waits for one callback in total, whether it is a success or a failure.
    QTRY_COMPARE(outcome->calls(), 1);
    QCOMPARE(outcome->successes, errorCode == 0 ? 1 : 0);
    if (errorCode)
        QCOMPARE(outcome->error.code, errorCode);
    // Every row, including the -1 reply, leaves the shared state at LoggedIn. The action model's
    // reply handling therefore does not touch the login state.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
}

void tst_QNOptionalStocksActionModel::replyAfterTheModelIsGoneIsDropped()
{
    ScriptedReply slow = ScriptedReply::json(R"({"code":1,"data":[],"msg":""})");
    // The 200 ms delay keeps the reply away until after the model below has been destroyed.
    slow.delayMs = 200;
    m_env->server().setReply(kWatchlist, "/mystock/add", slow);
    auto model = std::make_unique<QNOptionalStocksActionModel>();
    auto outcome = add(*model, QStringLiteral("sh600000"));
    // The test waits until the server has the request, so the model is destroyed with the request
    // in flight rather than before it went out.
    QVERIFY(m_env->server().waitForRequests(1));
    model.reset();
    // A request sent later with the same delay is answered after the first one.
    QNOptionalStocksActionModel other;
    auto later = add(other, QStringLiteral("sz000001"));
    // The later request carries the same delay. Its answer therefore proves the first reply has
    // had time to arrive.
    QTRY_COMPARE(later->calls(), 1);
    // The earlier callbacks never ran, because the reply reached no destroyed model.
    QCOMPARE(outcome->calls(), 0);
}

VELKO_TEST_GUILESS_MAIN(tst_QNOptionalStocksActionModel)
#include "tst_qnoptionalstocksactionmodel.moc"
