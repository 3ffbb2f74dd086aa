#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNSessionManager.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/QNOptionalStocksActionModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/net/SessionManager.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QtTest>

// Lets ScriptedReply serve as a QTest data column, which stores its values in QVariant.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

const QString kWatchlist = QStringLiteral("watchlist");
const QString kQuotation = QStringLiteral("quotation");
const QString kSid = QStringLiteral("w4tchl1stSess10n");
const QString kPhone = QStringLiteral("13800138000");

// Returns the query's key=value pairs in the order sent. User-Agent and timestamp are cut down to
// their keys, since their values change from run to run. For example, "bus=1&timestamp=42" gives
// {"bus=1", "timestamp"}. Other pairs stay whole and still percent-encoded.
QStringList wire(const RecordedRequest &request)
{
    QStringList out;
    for (const QByteArray &pair : request.query.split('&')) {
        if (pair.startsWith("User-Agent=") || pair.startsWith("timestamp="))
            out << QString::fromLatin1(pair.left(pair.indexOf('=')));
        else
            out << QString::fromLatin1(pair);
    }
    return out;
}

ScriptedReply closedConnection()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

// Counts the callbacks and keeps the last error. calls() lets a test wait for whichever callback
// comes first and later confirm no second one followed.
struct Outcome {
    int successes = 0;
    int failures = 0;
    Error error;
    int calls() const { return successes + failures; }
};

// Compares lists by code, since each read builds new record objects and pointers cannot be
// compared between reads.
QStringList codesOf(const QNStockItemList &stocks)
{
    QStringList codes;
    for (const auto &stock : stocks)
        codes << stock->code();
    return codes;
}

} // namespace

class tst_QNOptionalStocksListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void notLoggedInSendsNothing_data();
    void notLoggedInSendsNothing();
    void requestQueries_data();
    void requestQueries();
    void readBuildsRecords();
    void aNewerReadSupersedesTheOneOnItsWay();
    void aNewerRefreshCancelsEveryStepOfTheOneOnItsWay_data();
    void aNewerRefreshCancelsEveryStepOfTheOneOnItsWay();
    void readReplyCodes_data();
    void readReplyCodes();
    void changeReplyCodes_data();
    void changeReplyCodes();
    void changesDoNotTouchTheList();
    void joinedRefreshCallsSuccessOnceAfterAllAnswers();
    void joinedRefreshOfEmptyWatchlist();
    void joinedRefreshFailures();
    void joinedRefreshReportsEachStep();
    void failedQuotesAreAskedAgainAlone();
    void aChangeOfTheWatchlistEndsTheOwedQuotes_data();
    void aChangeOfTheWatchlistEndsTheOwedQuotes();
    void aChangeWhileTheQuotesAreOnTheirWayReadsTheListAgain();
    void joinedRefreshNeedsSuccessCallback();
    void suspensionCheck_data();
    void suspensionCheck();
    void stockForCode();
    void modelGoneBeforeReply();
    void flowHoldingTheModelHearsTheAddAfterItsScreenIsGone();
    void demoAccountWatchlistThroughStandIn();
    void pollsLeaveOnlyTheStockListOnDisk();

private:
    // Runs one operation and, unless it is expected to answer at once, waits for it.
    std::shared_ptr<Outcome> run(const QString &operation, const QVariant &argument, bool withFailure = true);
    // A request of our own, answered after everything sent before it; returns what
    // the model sent meanwhile (our own request left out).
    QList<RecordedRequest> modelRequests();

    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<MarketStandIn> m_market;
    // A fresh model per test, so no stored list, loading state or quotes still owed carry over.
    // Several tests also build other models of their own.
    std::unique_ptr<QNOptionalStocksListModel> m_model;
};

void tst_QNOptionalStocksListModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    // The main role's /flush answers with code 1. modelRequests() relies on it as its barrier
    // request.
    m_env->server().setReply(QStringLiteral("main"), "/flush", ScriptedReply::json(R"({"code":1})"));
    m_market = std::make_unique<MarketStandIn>();
    m_market->install(m_env->server());
    m_market->addSession(kSid, kPhone);
    m_market->setQuotesMove(false);
    m_model = std::make_unique<QNOptionalStocksListModel>();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
}

void tst_QNOptionalStocksListModel::cleanup()
{
    m_model.reset();
    m_market.reset();
    m_env.reset();
    // Reloading undoes the stockListUrl key that pollsLeaveOnlyTheStockListOnDisk sets on the
    // shared configuration.
    QNConfiguration::reload();
    // The engine is returned to logged out without a sid, so the next test starts from what its
    // own init sets.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

std::shared_ptr<Outcome> tst_QNOptionalStocksListModel::run(const QString &operation, const QVariant &argument,
                                                            bool withFailure)
{
    // Nothing in run() waits. Refusals made before sending are already counted when it returns,
    // and anything that goes over the wire has to be awaited with QTRY on the Outcome.
    auto outcome = std::make_shared<Outcome>();
    QNOptionalStocksListModel *model = m_model.get();
    // Each callback checks it was handed m_model itself rather than some other model.
    auto success = [outcome, model](QNOptionalStocksListModel &m) {
        QCOMPARE(&m, model);
        ++outcome->successes;
    };
    // If withFailure is false the Failure stays empty, which exercises the model's path for a call
    // with no failure callback.
    QNOptionalStocksListModel::Failure failure;
    if (withFailure) {
        failure = [outcome, model](QNOptionalStocksListModel &m, const Error &error) {
            QCOMPARE(&m, model);
            ++outcome->failures;
            outcome->error = error;
        };
    }
    // Any operation name not listed here reaches qFatal, which aborts the whole test run rather
    // than failing a single row.
    if (operation == u"read")
        m_model->loadOptionalStocksOnSuccess(success, failure);
    else if (operation == u"readWithQuotation")
        m_model->loadOptionalStocksWithQuotation(true, success, failure);
    else if (operation == u"readWithoutQuotation")
        m_model->loadOptionalStocksWithQuotation(false, success, failure);
    else if (operation == u"add")
        m_model->addOptionalStock(argument.toString(), success, failure);
    else if (operation == u"deleteOne")
        m_model->deleteOptionalStock(argument.toString(), success, failure);
    else if (operation == u"delete")
        m_model->deleteOptionalStocks(argument.toStringList(), success, failure);
    else
        qFatal("unknown operation");
    return outcome;
}

QList<RecordedRequest> tst_QNOptionalStocksListModel::modelRequests()
{
    bool done = false;
    // The request goes through the WWW session manager to the main role's /flush. Its callback
    // only sets done, which is captured by reference.
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("flush"), {}, [&done](const HTTPURLResponse &, const QJsonValue &, const Error &) {
            done = true;
        });
    task->resume();
    // QTRY_VERIFY leaves the enclosing function with a bare return on failure, which a function
    // returning a list cannot do. It therefore runs inside an immediately called void lambda.
    [&] { QTRY_VERIFY(done); }();
    QList<RecordedRequest> requests;
    // requests() spans every role and path recorded since init or the last clearRequests, and only
    // the barrier's own /flush is dropped.
    for (const RecordedRequest &request : m_env->server().requests()) {
        if (request.path != "/flush")
            requests << request;
    }
    return requests;
}

void tst_QNOptionalStocksListModel::notLoggedInSendsNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("sid");

    // Each of the six operations gets four rows, 24 in all.
    const QStringList operations{"read", "readWithQuotation", "readWithoutQuotation", "add", "deleteOne", "delete"};
    for (const QString &operation : operations) {
        QTest::addRow("%s, not logged in", qPrintable(operation)) << operation << int(QNLoginStateNotLoggedIn) << kSid;
        QTest::addRow("%s, logged out", qPrintable(operation)) << operation << int(QNLoginStateLoggedOut) << kSid;
        QTest::addRow("%s, still checking", qPrintable(operation)) << operation << int(QNLoginStateChecking) << kSid;
        // Being logged in without a sid is refused the same way as the three other states.
        QTest::addRow("%s, logged in without session", qPrintable(operation))
            << operation << int(QNLoginStateLoggedIn) << QString();
    }
}

void tst_QNOptionalStocksListModel::notLoggedInSendsNothing()
{
    QFETCH(QString, operation);
    QFETCH(int, state);
    QFETCH(QString, sid);

    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginState(state));
    QNAuthManagementEngine::sharedEngine().setSid(sid);
    // deleteOptionalStocks takes a list, while every other operation takes one code.
    const QVariant argument = operation == u"delete" ? QVariant(QStringList{"600519"}) : QVariant("600519");

    const auto outcome = run(operation, argument);
    // At once, before the call returns.
    QCOMPARE(outcome->failures, 1);
    QCOMPARE(outcome->successes, 0);
    QCOMPARE(outcome->error.domain, QString::fromLatin1(kQNErrorDomain));
    QCOMPARE(outcome->error.code, kQNInvalidLoginStateErrorCode);
    // The refusal carries a fixed message in userInfo besides its domain and code.
    QCOMPARE(outcome->error.userInfo.value("message").toString(), QStringLiteral("Please make sure you have logined."));

    // Without a failure callback nothing at all happens.
    const auto silent = run(operation, argument, false);
    QCOMPARE(silent->calls(), 0);
    // Neither call sent anything, and the refusal left the login state exactly as the row set it.
    QVERIFY(modelRequests().isEmpty());
    QCOMPARE(int(QNAuthManagementEngine::sharedEngine().loginState()), state);
}

void tst_QNOptionalStocksListModel::requestQueries_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("query");

    // The sid pair carries the session id as its value.
    const QString sid = QStringLiteral("sid=") + kSid;
    QTest::newRow("read") << "read" << QVariant() << QByteArray("/mystock/get")
                          << QStringList{"User-Agent", "bus=1", "busid=1", sid, "timestamp"};
    // The bare 600519 is sent as sh600519.
    QTest::newRow("add, bare code prefixed") << "add" << QVariant("600519") << QByteArray("/mystock/add")
                                             << QStringList{"User-Agent", "bus=1", "code=sh600519", sid, "timestamp"};
    QTest::newRow("delete one") << "deleteOne" << QVariant("sz300750") << QByteArray("/mystock/dels")
                                << QStringList{"User-Agent", "bus=1", "code=sz300750", sid, "timestamp"};
    // Worked example: 600519 becomes sh600519, sz000002 stays as it is, and 000001 becomes
    // sz000001. The three are joined in argument order by commas, which are sent encoded as %2C.
    QTest::newRow("delete several, prefixed in order")
        << "delete" << QVariant(QStringList{"600519", "sz000002", "000001"}) << QByteArray("/mystock/dels")
        << QStringList{"User-Agent", "bus=1", "code=sh600519%2Csz000002%2Csz000001", sid, "timestamp"};
}

void tst_QNOptionalStocksListModel::requestQueries()
{
    QFETCH(QString, operation);
    QFETCH(QVariant, argument);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, query);

    auto outcome = run(operation, argument);
    QTRY_COMPARE(outcome->calls(), 1);
    const QList<RecordedRequest> requests = modelRequests();
    // Apart from the barrier's /flush, the model sent exactly one request.
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.role, kWatchlist);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, path);
    // wire() keeps the sent order, so this also fixes the order of the parameters.
    QCOMPARE(wire(request), query);
    // The session header is named after the session id.
    QCOMPARE(request.header(kSid.toLatin1()), QByteArray("Cookie:sid"));
}

void tst_QNOptionalStocksListModel::readBuildsRecords()
{
    // The data array mixes a bare number, 7, with the objects, and its last entry has a numeric
    // code.
    m_env->server().setReply(kWatchlist, "/mystock/get",
                             ScriptedReply::json(R"({"code":1,"data":[{"code":"sh600519","name":"贵州茅台"},7,)"
                                                 R"({"code":"sz000001","name":"平安银行"},{"code":600000}]})"));
    auto outcome = run("read", {});
    QTRY_COMPARE(outcome->successes, 1);
    QVERIFY(m_model->hasLoadedOptionalStocks());
    // The entry 7 is skipped. The numeric code 600000 becomes the string "600000", with no prefix
    // added.
    QCOMPARE(codesOf(m_model->optionalStocks()), (QStringList{"sh600519", "sz000001", "600000"}));
    for (const auto &stock : m_model->optionalStocks()) {
        // Freshly read records are marked added, are not suspended and carry no quotation yet.
        QVERIFY(stock->hasAdded());
        QVERIFY(!stock->isSuspend());
        QVERIFY(!stock->quotation());
    }
    QCOMPARE(m_model->optionalStocks().first()->name(), QString::fromUtf8("贵州茅台"));

    // Every read builds new records.
    const QNStockItemPtr first = m_model->optionalStocks().first();
    outcome = run("read", {});
    QTRY_COMPARE(outcome->successes, 1);
    // A different pointer for the first record shows the second read replaced the records rather
    // than updating them.
    QVERIFY(m_model->optionalStocks().first() != first);

    // A data value that is a string rather than an array still counts as a success, with an empty
    // list.
    m_env->server().setReply(kWatchlist, "/mystock/get", ScriptedReply::json(R"({"code":1,"data":"none"})"));
    outcome = run("read", {});
    QTRY_COMPARE(outcome->successes, 1);
    QVERIFY(m_model->optionalStocks().isEmpty());
}

// Two reads overlap (a refresh that hung, then a newer one): the newer one cancels
// the earlier, whose answer, however late, reaches nobody; the newer list stays.
void tst_QNOptionalStocksListModel::aNewerReadSupersedesTheOneOnItsWay()
{
    m_market->setWatchlist(kPhone, {QStringLiteral("sh600519")});
    // Replies to /mystock/get are held, so both reads stay open until the test releases them.
    m_env->server().holdReplies(kWatchlist, "/mystock/get");
    auto earlier = run("read", {});
    QVERIFY(m_env->server().waitForRequests(1));
    // The list changes between the two requests so their answers can be told apart.
    m_market->setWatchlist(kPhone, {QStringLiteral("sh600519"), QStringLiteral("sz000001")});
    auto newer = run("read", {});
    QVERIFY(m_env->server().waitForRequests(2));
    // Both requests have reached the server and each has a held reply.
    QTRY_COMPARE(m_env->server().heldReplyCount(), 2);
    // The earlier request's connection is closed: only the newer one waits.
    QTRY_COMPARE(m_env->server().unansweredRequestCount(kWatchlist, "/mystock/get"), 1);
    // releaseHeldReply(1) answers the second held request, the newer read's.
    QVERIFY(m_env->server().releaseHeldReply(1));
    QTRY_COMPARE(newer->successes, 1);
    QCOMPARE(codesOf(m_model->optionalStocks()), (QStringList{"sh600519", "sz000001"}));

    m_env->server().releaseHeldReplies();
    // The older reply is released too, and the barrier gives it time to be handled before the
    // checks below.
    modelRequests();
    QCOMPARE(earlier->calls(), 0);
    QCOMPARE(newer->calls(), 1);
    // The late answer of the older read did not overwrite the newer list.
    QCOMPARE(codesOf(m_model->optionalStocks()), (QStringList{"sh600519", "sz000001"}));
}

void tst_QNOptionalStocksListModel::aNewerRefreshCancelsEveryStepOfTheOneOnItsWay_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("waiting"); // requests of that path one refresh leaves waiting

    QTest::newRow("the watchlist hangs") << kWatchlist << QByteArray("/mystock/get") << 1;
    QTest::newRow("the quotes hang") << kQuotation << QByteArray("/q.php") << 1;
    QTest::newRow("the suspension answers hang") << kQuotation << QByteArray("/esp.php") << 2;
}

// However far a refresh has come (the read, the quotes, the suspension questions), a
// newer one cancels what it still waits for: a hung server holds one refresh's
// requests, and the superseded one calls back nobody.
void tst_QNOptionalStocksListModel::aNewerRefreshCancelsEveryStepOfTheOneOnItsWay()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, path);
    QFETCH(int, waiting);

    // Two stocks priced "0": two suspension questions a refresh.
    m_market->setWatchlist(kPhone, {"sh600519", "sz000002", "sh600000"});
    m_market->setQuoteOverride(QStringLiteral("sz000002"), QJsonArray{"0", "26.10", "0", "0"});
    m_market->setQuoteOverride(QStringLiteral("sh600000"), QJsonArray{"0", "16.21", "0", "0"});
    ScriptedReply hang;
    hang.neverAnswer = true;
    // Only the chosen path never answers, while earlier steps answer normally, so each refresh
    // gets as far as that step and waits there.
    m_env->server().setReply(role, path, hang);

    QList<std::shared_ptr<Outcome>> refreshes;
    // Each round the recorded count grows by waiting while the unanswered count stays at waiting.
    // For the /esp.php row, after the third refresh 6 requests are recorded and only 2 are still
    // open, so each new refresh has closed the previous one's.
    for (int i = 1; i <= 4; ++i) {
        refreshes << run("readWithQuotation", {});
        QTRY_COMPARE(m_env->server().requests(role, path).size(), i * waiting);
        QTRY_COMPARE(m_env->server().unansweredRequestCount(role, path), waiting);
    }
    // The barrier gives any late callback its chance before confirming none of the four was
    // called.
    modelRequests();
    for (const auto &refresh : std::as_const(refreshes))
        QCOMPARE(refresh->calls(), 0);

    // A read that cannot go out (the session has ended) supersedes it all the same:
    // nothing waits, and only the newest caller hears of it.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    auto loggedOut = run("readWithQuotation", {});
    // The refusal is checked without QTRY because it arrives before run() returns.
    QCOMPARE(loggedOut->error.code, kQNInvalidLoginStateErrorCode);
    // Even the refused call dropped what the fourth refresh was still waiting for.
    QTRY_COMPARE(m_env->server().unansweredRequestCount(role, path), 0);
    modelRequests();
    for (const auto &refresh : std::as_const(refreshes))
        QCOMPARE(refresh->calls(), 0);
}

void tst_QNOptionalStocksListModel::readReplyCodes_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("withFailure");
    QTest::addColumn<int>("errorCode"); // 0: success
    QTest::addColumn<int>("stateAfter");

    // The state is set to "checking" while the request is out, so that every change
    // the reply makes shows.
    const int unchanged = QNLoginStateChecking;
    // Worked examples: 0 sets LoggedIn and -1 sets NotLoggedIn, both with error 747475. The string
    // "-1" counts as -1, and a missing code counts as 0. An errorCode of -1 marks the rows that
    // expect no callback at all.
    QTest::newRow("1: read") << ScriptedReply::json(R"({"code":1,"data":[]})") << true << 0 << unchanged;
    QTest::newRow("0: logged in after all") << ScriptedReply::json(R"({"code":0,"msg":"失败"})") << true << 747475
                                            << int(QNLoginStateLoggedIn);
    QTest::newRow("-1: not logged in") << ScriptedReply::json(R"({"code":-1,"msg":"请先登录"})") << true << 747475
                                       << int(QNLoginStateNotLoggedIn);
    // With no failure callback, the -1 and 0 replies also leave the state at Checking.
    QTest::newRow("-1 without failure callback") << ScriptedReply::json(R"({"code":-1})") << false << -1 << unchanged;
    QTest::newRow("0 without failure callback") << ScriptedReply::json(R"({"code":0})") << false << -1 << unchanged;
    QTest::newRow("other code") << ScriptedReply::json(R"({"code":2})") << true << 747475 << unchanged;
    QTest::newRow("code as text") << ScriptedReply::json(R"({"code":"-1"})") << true << 747475
                                  << int(QNLoginStateNotLoggedIn);
    QTest::newRow("no code counts as 0") << ScriptedReply::json(R"({"data":[]})") << true << 747475
                                         << int(QNLoginStateLoggedIn);
    // A proxy's page is no answer of the server's: it says nothing about the session.
    QTest::newRow("page instead of JSON: state kept") << ScriptedReply::text("<html>oops</html>", "text/html") << true
                                                      << 747475 << unchanged;
    QTest::newRow("connection closed: state kept") << closedConnection() << true << 747475 << unchanged;
    // A body saying -1 under HTTP status 500 still leaves the state unchanged.
    QTest::newRow("server error: state kept") << ScriptedReply::json(R"({"code":-1})", 500) << true << 747475
                                              << unchanged;
}

void tst_QNOptionalStocksListModel::readReplyCodes()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, withFailure);
    QFETCH(int, errorCode);
    QFETCH(int, stateAfter);

    m_env->server().setReply(kWatchlist, "/mystock/get", reply);
    auto outcome = run("read", {}, withFailure);
    // This works only because run() returns before the reply, so the state is already Checking
    // when the reply is handled.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateChecking);
    if (errorCode < 0) {
        // With no callback expected, the test waits for the request to arrive and then uses the
        // barrier as the point by which the reply has been handled.
        QVERIFY(m_env->server().waitForRequests(1));
        modelRequests(); // the reply has been handled by now
        QCOMPARE(outcome->calls(), 0);
    } else {
        QTRY_COMPARE(outcome->calls(), 1);
        QCOMPARE(outcome->successes, errorCode == 0 ? 1 : 0);
        if (errorCode) {
            QCOMPARE(outcome->error.domain, QString::fromLatin1(kQNErrorDomain));
            QCOMPARE(outcome->error.code, errorCode);
            // A failed read leaves the model reporting that it has loaded no list.
            QCOMPARE(m_model->hasLoadedOptionalStocks(), false);
        }
    }
    QCOMPARE(int(QNAuthManagementEngine::sharedEngine().loginState()), stateAfter);
}

void tst_QNOptionalStocksListModel::changeReplyCodes_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("errorCode"); // 0: success

    // Each operation with its path and the error code a refusal gives: 747475 for add and 747473
    // for delete.
    const struct {
        const char *operation;
        QByteArray path;
        int refused;
    } operations[] = {{"add", "/mystock/add", 747475}, {"delete", "/mystock/dels", 747473}};
    for (const auto &op : operations) {
        QTest::addRow("%s: 1", op.operation) << op.operation << ScriptedReply::json(R"({"code":1})") << 0;
        QTest::addRow("%s: 0", op.operation) << op.operation << ScriptedReply::json(R"({"code":0})") << op.refused;
        QTest::addRow("%s: -1", op.operation) << op.operation << ScriptedReply::json(R"({"code":-1})")
                                              << kQNInvalidLoginStateErrorCode;
        QTest::addRow("%s: other code is a refusal too", op.operation)
            << op.operation << ScriptedReply::json(R"({"code":3,"msg":"已存在"})") << op.refused;
        // The server's answer to adding a stock it already holds: the stock is in the watchlist.
        QTest::addRow("%s: 2", op.operation) << op.operation
                                             << ScriptedReply::json(R"({"code":2,"msg":"该股票已在自选股中"})")
                                             << (QByteArray(op.path) == "/mystock/add" ? 0 : op.refused);
        // An empty object has no code and is refused.
        QTest::addRow("%s: no code", op.operation) << op.operation << ScriptedReply::json("{}") << op.refused;
        QTest::addRow("%s: connection closed", op.operation) << op.operation << closedConnection() << op.refused;
    }
}

void tst_QNOptionalStocksListModel::changeReplyCodes()
{
    QFETCH(QString, operation);
    QFETCH(ScriptedReply, reply);
    QFETCH(int, errorCode);

    m_env->server().setReply(kWatchlist, operation == u"add" ? "/mystock/add" : "/mystock/dels", reply);
    const QVariant argument = operation == u"add" ? QVariant("600519") : QVariant(QStringList{"600519"});
    auto outcome = run(operation, argument);
    QTRY_COMPARE(outcome->calls(), 1);
    QCOMPARE(outcome->successes, errorCode == 0 ? 1 : 0);
    if (errorCode) {
        QCOMPARE(outcome->error.domain, QString::fromLatin1(kQNErrorDomain));
        QCOMPARE(outcome->error.code, errorCode);
    }
    // Only the add row with code 3 checks that the refusal's userInfo carries the server's code
    // and msg.
    if (QTest::currentDataTag() == QByteArray("add: other code is a refusal too")) {
        QCOMPARE(outcome->error.userInfo.value("code").toInt(), 3);
        QCOMPARE(outcome->error.userInfo.value("msg").toString(), QString::fromUtf8("已存在"));
    }
    // Only the read speaks for the session.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    modelRequests();
    // After the barrier there is still only the one callback.
    QCOMPARE(outcome->calls(), 1);
}

void tst_QNOptionalStocksListModel::changesDoNotTouchTheList()
{
    auto outcome = run("read", {});
    QTRY_COMPARE(outcome->successes, 1);
    // The stored records are captured as pointers to compare after the changes.
    const QNStockItemList before = m_model->optionalStocks();
    QVERIFY(!before.isEmpty());

    outcome = run("add", QVariant("sz300750"));
    QTRY_COMPARE(outcome->successes, 1);
    outcome = run("delete", QVariant(QStringList{"sh600519"}));
    QTRY_COMPARE(outcome->successes, 1);
    // The same pointers in the same order show that neither the add nor the delete edited the
    // stored list.
    QCOMPARE(m_model->optionalStocks(), before);

    // The server did change: the next read shows it.
    QVERIFY(m_market->watchlist(kPhone).contains(QStringLiteral("sz300750")));
    QVERIFY(!m_market->watchlist(kPhone).contains(QStringLiteral("sh600519")));
    outcome = run("read", {});
    QTRY_COMPARE(outcome->successes, 1);
    QVERIFY(codesOf(m_model->optionalStocks()).contains(QStringLiteral("sz300750")));

    // Adding a stock that is already there is refused by the server, and that is
    // what the user wanted: the model reports it added, and the list holds it once.
    outcome = run("add", QVariant("300750"));
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(outcome->failures, 0);
    QCOMPARE(m_market->watchlist(kPhone).count(QStringLiteral("sz300750")), 1);
}

void tst_QNOptionalStocksListModel::joinedRefreshCallsSuccessOnceAfterAllAnswers()
{
    // Two halted stocks (answered late, in the opposite order), one trading, one
    // priced "0" that is only waiting for its first trade, one "0.00" that is not
    // asked about, and one the quotation server does not know.
    m_market->setWatchlist(kPhone, {"sh600519", "sz000002", "sz300104", "sh600000", "sz000651", "sh609999"});
    // The first field is the number 0 rather than a string, and this stock is still asked about.
    m_market->setQuoteOverride(QStringLiteral("sh600000"), QJsonArray{0, "16.21", "0", "0"});
    // "0.00" is not treated as zero, so this stock gets no suspension question.
    m_market->setQuoteOverride(QStringLiteral("sz000651"), QJsonArray{"0.00", "23.69", "0", "0"});
    // The handler answers "0" for 600000 and "1" for the rest. The code arrives without its
    // exchange prefix. The 400 ms delay for 000002 makes the other two answer first.
    m_env->server().setHandler(kQuotation, "/esp.php", [](const RecordedRequest &request) {
        const QString code = request.queryValue(QStringLiteral("code"));
        ScriptedReply reply = ScriptedReply::text(code == u"600000" ? "0" : "1", "text/html");
        reply.delayMs = code == u"000002" ? 400 : 100;
        return reply;
    });

    int successes = 0;
    QStringList suspendedAtSuccess;
    // Stays at -1 unless the success callback runs.
    qsizetype answeredAtSuccess = -1;
    m_model->loadOptionalStocksWithQuotation(
        true,
        [&](QNOptionalStocksListModel &model) {
            ++successes;
            // Counted inside the success callback, this shows all three questions had already gone
            // out when success ran.
            answeredAtSuccess = m_env->server().requests(kQuotation, "/esp.php").size();
            for (const auto &stock : model.optionalStocks()) {
                if (stock->isSuspend())
                    suspendedAtSuccess << stock->code();
            }
        },
        [](QNOptionalStocksListModel &, const Error &error) { QFAIL(qPrintable(error.localizedDescription())); });
    // A ten-second limit because the slowest suspension answer is delayed by 400 ms on top of the
    // read and the quotes.
    QTRY_COMPARE_WITH_TIMEOUT(successes, 1, 10000);
    QCOMPARE(answeredAtSuccess, 3);
    // 600000 was answered "0", so only the two answered "1" are suspended.
    QCOMPARE(suspendedAtSuccess, (QStringList{"sz000002", "sz300104"}));

    QStringList asked;
    for (const RecordedRequest &request : m_env->server().requests(kQuotation, "/esp.php"))
        asked << request.queryValue(QStringLiteral("code"));
    asked.sort();
    QCOMPARE(asked, (QStringList{"000002", "300104", "600000"}));

    const QNStockItemList stocks = m_model->optionalStocks();
    QCOMPARE(stocks.size(), 6);
    QCOMPARE(stocks.at(0)->quotation()->lastClosingPrice(), QStringLiteral("301.50"));
    // The ruling price is stored as the string "0".
    QCOMPARE(stocks.at(1)->quotation()->rulingPrice(), QStringLiteral("0"));
    // The numeric 0 is stored as the string "0" too.
    QCOMPARE(stocks.at(3)->quotation()->rulingPrice(), QStringLiteral("0"));
    QVERIFY(!stocks.at(3)->isSuspend());
    QVERIFY(!stocks.at(4)->isSuspend());
    // The code the quotation server does not know stays in the list, with no quotation.
    QVERIFY(!stocks.at(5)->quotation());

    // The quotes were asked for once, for every distinct code.
    const QList<RecordedRequest> quotes = m_env->server().requests(kQuotation, "/q.php");
    QCOMPARE(quotes.size(), 1);
    // One /q.php request lists every code with an s_ prefix, in watchlist order.
    QCOMPARE(quotes.first().queryValue(QStringLiteral("l")),
             QStringLiteral("s_sh600519,s_sz000002,s_sz300104,s_sh600000,s_sz000651,s_sh609999"));

    modelRequests();
    // After the barrier, success has still run only once.
    QCOMPARE(successes, 1);
}

void tst_QNOptionalStocksListModel::joinedRefreshOfEmptyWatchlist()
{
    m_market->setWatchlist(kPhone, {});
    auto outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->successes, 1);
    QVERIFY(m_model->optionalStocks().isEmpty());
    const QList<RecordedRequest> quotes = m_env->server().requests(kQuotation, "/q.php");
    QCOMPARE(quotes.size(), 1);
    // Even an empty watchlist sends /q.php, with an empty "l".
    QCOMPARE(quotes.first().queryValue(QStringLiteral("l")), QString());
    // With no stocks there are no suspension questions.
    QVERIFY(m_env->server().requests(kQuotation, "/esp.php").isEmpty());
    modelRequests();
    QCOMPARE(outcome->calls(), 1);
}

void tst_QNOptionalStocksListModel::joinedRefreshFailures()
{
    // The quotes fail: the fresh watchlist is already in place, without quotations.
    m_env->server().setReply(kQuotation, "/q.php", closedConnection());
    auto outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->failures, 1);
    // The closed connection surfaces as an error in the URL error domain.
    QCOMPARE(outcome->error.domain, QString::fromLatin1(kURLErrorDomain));
    QCOMPARE(codesOf(m_model->optionalStocks()), MarketStandIn::defaultWatchlist());
    // The list read before the quotes failed stays stored, with no quotation on it.
    QVERIFY(!m_model->optionalStocks().first()->quotation());

    // The read fails: no quotes are asked for. (Without the cancellation the next call
    // would take the cycle up at its quotes.)
    m_model->cancelLoadingOptionalStocks();
    m_env->server().clearRequests();
    m_market->setScriptedCode("/mystock/get", -1, QStringLiteral("请先登录"));
    outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->failures, 1);
    // The failed read gives 747475 and switches the shared state to NotLoggedIn.
    QCOMPARE(outcome->error.code, 747475);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);
    QVERIFY(m_env->server().requests(kQuotation, "/q.php").isEmpty());
    // The list from the earlier call is kept after the failed read.
    QCOMPARE(m_model->optionalStocks().size(), MarketStandIn::defaultWatchlist().size());

    // And the next call fails at once.
    outcome = run("readWithQuotation", {});
    // The check uses no QTRY, because the state is now NotLoggedIn and the call is refused at
    // once.
    QCOMPARE(outcome->error.code, kQNInvalidLoginStateErrorCode);
}

// Against a slow server each step is a round trip: a caller hears of the list and of
// the quotes as each lands, and of the whole once, at the end.
void tst_QNOptionalStocksListModel::joinedRefreshReportsEachStep()
{
    // A local shadowing the file-level constant of the same value.
    const QString kQuotation = QStringLiteral("quotation");
    m_market->setWatchlist(kPhone, {"sh600519", "sz000002"});
    m_market->setQuoteOverride(QStringLiteral("sz000002"), QJsonArray{"0", "23.69", "0", "0"});
    m_market->setSuspended(QStringLiteral("sz000002"), true);
    // Both quote and suspension replies are held so each step can be observed on its own.
    m_env->server().holdReplies(kQuotation, "/q.php");
    m_env->server().holdReplies(kQuotation, "/esp.php");

    QStringList heard;
    m_model->loadOptionalStocksWithQuotation(
        true,
        [&](QNOptionalStocksListModel &model) {
            heard << QStringLiteral("done: %1").arg(model.optionalStocks().at(1)->isSuspend() ? "suspended" : "trading");
        },
        [&](QNOptionalStocksListModel &, const Error &error) { heard << error.localizedDescription(); },
        [&](QNOptionalStocksListModel &model, QNOptionalStocksListModel::RefreshStep step) {
            const QNStockItemPtr first = model.optionalStocks().value(0);
            if (step == QNOptionalStocksListModel::RefreshStep::ListStored)
                heard << QStringLiteral("list of %1, %2").arg(model.optionalStocks().size()).arg(first->quotation() ? "quoted" : "bare");
            else
                heard << QStringLiteral("quotes: %1").arg(first->quotation() ? first->quotation()->rulingPrice() : QString());
        });
    // The list step arrives before any quotes, and the one held reply is the /q.php reply.
    QTRY_COMPARE(heard, QStringList{"list of 2, bare"});
    QTRY_COMPARE(m_env->server().heldReplyCount(), 1);
    // The model stays in its loading state while any step is outstanding.
    QVERIFY(m_model->isLoadingOptionalStocks());

    // A stock that was shown as suspended trades again: its quote says so.
    m_model->optionalStocks().at(0)->setSuspend(true);
    // releaseHeldReply(0) answers the /q.php request, the only reply held.
    m_env->server().releaseHeldReply(0);
    QTRY_COMPARE(heard.size(), 2);
    // The quotes entry must carry a non-empty price, which makes it longer than the 8 characters
    // of "quotes: ".
    QVERIFY2(heard.last().startsWith(QStringLiteral("quotes: ")) && heard.last().size() > 8, qPrintable(heard.last()));
    QVERIFY(!m_model->optionalStocks().at(0)->isSuspend());
    // Next, the suspension question is held.
    QTRY_COMPARE(m_env->server().heldReplyCount(), 1);
    QVERIFY(m_model->isLoadingOptionalStocks());

    m_env->server().releaseHeldReplies();
    QTRY_COMPARE(heard.size(), 3);
    // The success callback comes last, after the suspension answer, and sees the stock as
    // suspended.
    QCOMPARE(heard.last(), QStringLiteral("done: suspended"));
    QVERIFY(!m_model->isLoadingOptionalStocks());
}

// Quotes that failed after the list came are asked again by the next call, for the
// list already read; the call after reads the list as usual, and so does one after a
// cancellation.
void tst_QNOptionalStocksListModel::failedQuotesAreAskedAgainAlone()
{
    const QString kQuotation = QStringLiteral("quotation");
    const QString kWatchlist = QStringLiteral("watchlist");
    m_env->server().setReply(kQuotation, "/q.php", closedConnection());
    auto outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->failures, 1);
    QCOMPARE(m_env->server().requests(kWatchlist, "/mystock/get").size(), 1);

    m_market->install(m_env->server());
    m_env->server().clearRequests();
    outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->successes, 1);
    // No /mystock/get was sent: only the quotes owed for the stored list were asked for.
    QVERIFY(m_env->server().requests(kWatchlist, "/mystock/get").isEmpty());
    QCOMPARE(m_env->server().requests(kQuotation, "/q.php").size(), 1);
    QVERIFY(m_model->optionalStocks().first()->quotation());

    m_env->server().clearRequests();
    outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->successes, 1);
    // With nothing owed any more, the third call reads the list as usual.
    QCOMPARE(m_env->server().requests(kWatchlist, "/mystock/get").size(), 1);

    m_env->server().setReply(kQuotation, "/q.php", closedConnection());
    outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->failures, 1);
    m_market->install(m_env->server());
    // The cancellation drops the quotes owed from the failure just before it.
    m_model->cancelLoadingOptionalStocks();
    m_env->server().clearRequests();
    outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->successes, 1);
    // After the cancellation the call reads the list again.
    QCOMPARE(m_env->server().requests(kWatchlist, "/mystock/get").size(), 1);
}

void tst_QNOptionalStocksListModel::aChangeOfTheWatchlistEndsTheOwedQuotes_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("listAfter"); // on the server

    const QStringList three{"sh600519", "sz000002", "sh601318"};
    // Each row names the change made and the list the server must hold after it.
    QTest::newRow("deleted through this model") << "delete here" << QStringList{"sh600519", "sh601318"};
    QTest::newRow("added through another model") << "add elsewhere" << (three + QStringList{"sz300059"});
    QTest::newRow("deleted through another model") << "delete elsewhere" << QStringList{"sh600519", "sh601318"};
    QTest::newRow("added through the action model") << "action add" << (three + QStringList{"sz300059"});
    // The server may have taken it all the same.
    QTest::newRow("a delete whose answer was lost") << "lost delete" << QStringList{"sh600519", "sh601318"};
}

// Quotes owed for a stored list are asked for that list only while nothing has
// changed the watchlist since it was read: after a change, from any screen, the next
// call reads the list again.
void tst_QNOptionalStocksListModel::aChangeOfTheWatchlistEndsTheOwedQuotes()
{
    QFETCH(QString, change);
    QFETCH(QStringList, listAfter);
    m_market->setWatchlist(kPhone, {"sh600519", "sz000002", "sh601318"});
    m_env->server().setReply(kQuotation, "/q.php", closedConnection());
    auto outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->failures, 1);
    // Quotes answer again from here on, so any later failure comes only from the change.
    m_market->install(m_env->server());

    QNOptionalStocksListModel other;
    QNOptionalStocksActionModel action;
    bool answered = false;
    // A generic variadic lambda accepts any callback signature, so the same one serves as success
    // and failure for every model used here.
    const auto done = [&answered](auto &&...) { answered = true; };
    if (change == u"delete here") {
        m_model->deleteOptionalStock(QStringLiteral("sz000002"), done, done);
    } else if (change == u"add elsewhere") {
        other.addOptionalStock(QStringLiteral("300059"), done, done);
    } else if (change == u"delete elsewhere") {
        other.deleteOptionalStock(QStringLiteral("sz000002"), done, done);
    } else if (change == u"action add") {
        action.addOptionalStock(QStringLiteral("sz300059"), done, done);
    } else {
        // Taken by the server, but the answer never reaches the client.
        m_env->server().setHandler(kWatchlist, "/mystock/dels", [this](const RecordedRequest &) {
            m_market->setWatchlist(kPhone, {"sh600519", "sh601318"});
            ScriptedReply lost;
            lost.closeWithoutReply = true;
            return lost;
        });
        other.deleteOptionalStock(QStringLiteral("sz000002"), done, done);
    }
    // answered is set by either callback, and for the lost delete it is the failure that sets it.
    QTRY_VERIFY(answered);
    QCOMPARE(m_market->watchlist(kPhone), listAfter);

    m_env->server().clearRequests();
    outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->successes, 1);
    // One read of the list shows the owed quotes were dropped after the change.
    QCOMPARE(m_env->server().requests(kWatchlist, "/mystock/get").size(), 1);
    QCOMPARE(codesOf(m_model->optionalStocks()), listAfter);
    // Every stock of the re-read list has a quotation.
    for (const QNStockItemPtr &stock : m_model->optionalStocks())
        QVERIFY(stock->quotation());
}

// A change answered while the quotes of a stored list are on their way: the list
// they were asked for is out of date, so the refresh reads it again before it
// reports the quotes joined.
void tst_QNOptionalStocksListModel::aChangeWhileTheQuotesAreOnTheirWayReadsTheListAgain()
{
    m_market->setWatchlist(kPhone, {"sh600519", "sz000002", "sh601318"});
    // The quotes are held so the change lands while they are still outstanding.
    m_env->server().holdReplies(kQuotation, "/q.php");
    QList<QStringList> joined;
    int successes = 0;
    m_model->loadOptionalStocksWithQuotation(
        true, [&successes](QNOptionalStocksListModel &) { ++successes; }, {},
        [&joined](QNOptionalStocksListModel &model, QNOptionalStocksListModel::RefreshStep step) {
            if (step == QNOptionalStocksListModel::RefreshStep::QuotationsJoined)
                joined << codesOf(model.optionalStocks());
        });
    // The refresh has read the list and is now waiting on its quotes.
    QTRY_COMPARE(m_env->server().heldReplyCount(), 1);

    QNOptionalStocksListModel other;
    bool deleted = false;
    // A second model deletes a stock from the list while the quotes are still held.
    other.deleteOptionalStock(QStringLiteral("sz000002"), [&deleted](QNOptionalStocksListModel &) { deleted = true; });
    QTRY_VERIFY(deleted);
    m_env->server().releaseHeldReplies();

    QTRY_COMPARE(successes, 1);
    // Two reads were made: the first, and the re-read after the change.
    QCOMPARE(m_env->server().requests(kWatchlist, "/mystock/get").size(), 2);
    // QuotationsJoined was reported once, and only for the list after the delete.
    QCOMPARE(joined, QList<QStringList>{(QStringList{"sh600519", "sh601318"})});
    QCOMPARE(codesOf(m_model->optionalStocks()), (QStringList{"sh600519", "sh601318"}));
    QVERIFY(m_model->optionalStocks().first()->quotation());
}

void tst_QNOptionalStocksListModel::joinedRefreshNeedsSuccessCallback()
{
    int failures = 0;
    // An empty success callback is passed.
    m_model->loadOptionalStocksWithQuotation(true, {}, [&](QNOptionalStocksListModel &, const Error &) { ++failures; });
    QVERIFY(modelRequests().isEmpty());
    // Nothing was sent, and the failure callback was not called either.
    QCOMPARE(failures, 0);
}

void tst_QNOptionalStocksListModel::suspensionCheck_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("answer"); // 1 yes, 0 no, -1 failure

    QTest::newRow("suspended") << "sz000002" << ScriptedReply::text("1", "text/html") << 1;
    QTest::newRow("trading") << "600519" << ScriptedReply::text("0", "text/html") << 0;
    // Any non-zero integer counts as suspended.
    QTest::newRow("any non-zero integer") << "600519" << ScriptedReply::text("2", "text/html") << 1;
    // A trailing line break in the answer is tolerated.
    QTest::newRow("number with a line break") << "600519" << ScriptedReply::text("1\n", "text/html") << 1;
    QTest::newRow("not a number") << "600519" << ScriptedReply::text("busy", "text/html") << -1;
    // Answers no int holds are no answer, not a wrapped or undefined value.
    QTest::newRow("2^32 as JSON") << "600519" << ScriptedReply::json("4294967296") << -1;
    // 99999999999 is larger than 2147483647, the largest int, so it fails rather than wrapping.
    QTest::newRow("text of 11 digits") << "600519" << ScriptedReply::text("99999999999", "text/html") << -1;
    QTest::newRow("connection closed") << "600519" << closedConnection() << -1;
}

void tst_QNOptionalStocksListModel::suspensionCheck()
{
    QFETCH(QString, code);
    QFETCH(ScriptedReply, reply);
    QFETCH(int, answer);

    m_env->server().setReply(kQuotation, "/esp.php", reply);
    // -2 is a sentinel meaning no callback has run yet.
    int got = -2;
    Error error;
    m_model->judgeStockWhetherSuspended(
        code, [&](bool suspended) { got = suspended ? 1 : 0; },
        [&](const Error &e) {
            got = -1;
            error = e;
        });
    QTRY_VERIFY(got != -2);
    QCOMPARE(got, answer);

    // (A dropped connection is retried once by the network stack.)
    const QList<RecordedRequest> requests = m_env->server().requests(kQuotation, "/esp.php");
    QVERIFY(!requests.isEmpty());
    // Worked example: sz000002 is sent as code=000002 and 600519 as itself. No bus or sid
    // parameter goes with it.
    QCOMPARE(wire(requests.first()), (QStringList{"User-Agent", "code=" + qn::stockCodeByTrimmingExchangeName(code), "timestamp"}));
    // The session header still goes along with the question.
    QCOMPARE(requests.first().header(kSid.toLatin1()), QByteArray("Cookie:sid"));
}

void tst_QNOptionalStocksListModel::stockForCode()
{
    // The list holds sh600519, sh000001 and sz000001, so the digits 000001 appear under both
    // exchanges.
    m_env->server().setReply(kWatchlist, "/mystock/get",
                             ScriptedReply::json(R"({"code":1,"data":[{"code":"sh600519"},{"code":"sh000001"},)"
                                                 R"({"code":"sz000001"}]})"));
    auto outcome = run("read", {});
    QTRY_COMPARE(outcome->successes, 1);
    // stockForCode matches on digits alone, so even sz600519 finds sh600519.
    QCOMPARE(m_model->stockForCode(QStringLiteral("600519")), m_model->optionalStocks().at(0));
    QCOMPARE(m_model->stockForCode(QStringLiteral("sz600519")), m_model->optionalStocks().at(0));
    // Both exchanges hold the digits: the earlier record answers.
    QCOMPARE(m_model->stockForCode(QStringLiteral("sz000001")), m_model->optionalStocks().at(1));
    // A code that is not in the list, or an empty one, gives a null pointer.
    QVERIFY(!m_model->stockForCode(QStringLiteral("300750")));
    QVERIFY(!m_model->stockForCode(QString()));
    // By prefixed code, the index and the stock of the same digits stay apart.
    QCOMPARE(m_model->stockWithPrefixedCode(QStringLiteral("sz000001")), m_model->optionalStocks().at(2));
    // The bare 000001 is given the sz prefix and matches the third record only.
    QCOMPARE(m_model->stockWithPrefixedCode(QStringLiteral("000001")), m_model->optionalStocks().at(2));
    QCOMPARE(m_model->stockWithPrefixedCode(QStringLiteral("sh000001")), m_model->optionalStocks().at(1));
    // The bare 600519 is given the sh prefix.
    QCOMPARE(m_model->stockWithPrefixedCode(QStringLiteral("600519")), m_model->optionalStocks().at(0));
    // A prefix that does not match finds nothing.
    QVERIFY(!m_model->stockWithPrefixedCode(QStringLiteral("sz600519")));
    QVERIFY(!m_model->stockWithPrefixedCode(QString()));

    // The empty code of the suspension check is refused at once.
    Error error;
    m_model->judgeStockWhetherSuspended(QString(), [](bool) { QFAIL("no answer expected"); },
                                        [&](const Error &e) { error = e; });
    // The check uses no QTRY, because the empty code is refused before the call returns.
    QCOMPARE(error.code, kQNEmptyStockCodeErrorCode);
    QCOMPARE(error.userInfo.value("reason").toString(), QStringLiteral("empty stock code"));
}

void tst_QNOptionalStocksListModel::modelGoneBeforeReply()
{
    ScriptedReply slow = ScriptedReply::json(R"({"code":1,"data":[]})");
    // The 200 ms delay keeps the reply away until after m_model has been destroyed.
    slow.delayMs = 200;
    m_env->server().setReply(kWatchlist, "/mystock/get", slow);
    int calls = 0;
    m_model->loadOptionalStocksWithQuotation(
        true, [&](QNOptionalStocksListModel &) { ++calls; }, [&](QNOptionalStocksListModel &, const Error &) { ++calls; });
    QVERIFY(m_env->server().waitForRequests(1));
    // The model is destroyed while its request is in flight.
    m_model.reset();
    // A second read, sent later with the same delay, is answered after the first.
    QNOptionalStocksListModel other;
    int otherCalls = 0;
    other.loadOptionalStocksOnSuccess([&](QNOptionalStocksListModel &) { ++otherCalls; });
    QTRY_COMPARE(otherCalls, 1);
    // Neither callback of the destroyed model ran.
    QCOMPARE(calls, 0);
}

// How the add-stock screen keeps its "添加成功" after being popped: the add's callbacks
// hold the model strongly and the screen weakly.
void tst_QNOptionalStocksListModel::flowHoldingTheModelHearsTheAddAfterItsScreenIsGone()
{
    auto screen = std::make_unique<QObject>();
    // The model is shared so the callbacks can hold it. QPointer watched tracks when it is finally
    // destroyed.
    auto model = std::make_shared<QNOptionalStocksListModel>();
    const QPointer<QObject> weakScreen(screen.get());
    const QPointer<QNOptionalStocksListModel> watched(model.get());
    QStringList messages;
    int secondReads = 0;
    model->addOptionalStock(
        QStringLiteral("sz000651"),
        [model, weakScreen, &messages, &secondReads](QNOptionalStocksListModel &) {
            messages << QStringLiteral("添加成功");
            // With the screen gone, the follow-up read is skipped.
            if (!weakScreen)
                return;
            ++secondReads;
            model->loadOptionalStocksOnSuccess([](QNOptionalStocksListModel &) {});
        },
        [model, &messages](QNOptionalStocksListModel &, const Error &) {
            messages << QStringLiteral("请您先登录，再进行添加哦");
        });
    // The pop: the screen goes, and with it its own hold on the model.
    screen.reset();
    // The test's own hold is dropped, leaving the callbacks as the model's only owners.
    model.reset();
    // The model is still alive because the pending callbacks keep it.
    QVERIFY(watched);

    QTRY_COMPARE(messages, QStringList{QStringLiteral("添加成功")});
    QCOMPARE(secondReads, 0);
    QVERIFY(m_market->watchlist(kPhone).contains(QStringLiteral("sz000651")));
    // Once the reply has been handled nothing holds the model any more.
    QTRY_VERIFY(watched.isNull());
}

void tst_QNOptionalStocksListModel::demoAccountWatchlistThroughStandIn()
{
    // Sessions the stand-in does not know are told to log in.
    QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("unknownSession"));
    auto outcome = run("read", {});
    QTRY_COMPARE(outcome->failures, 1);
    // The rejected session switches the shared state to NotLoggedIn.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);

    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
    outcome = run("readWithQuotation", {});
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(codesOf(m_model->optionalStocks()), MarketStandIn::defaultWatchlist());
    for (const auto &stock : m_model->optionalStocks()) {
        QVERIFY(stock->quotation());
        QCOMPARE(stock->isSuspend(), m_market->suspendedCodes().contains(stock->code()));
    }
}

// The watchlist screen reads the watchlist, its quotes and suspensions every five
// seconds, each time under a new URL (the timestamp) that carries the session id.
// None of that may reach the disk; the stock list is kept there on purpose.
void tst_QNOptionalStocksListModel::pollsLeaveOnlyTheStockListOnDisk()
{
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("stockListUrl"),
                                                  m_env->server().baseAddress(QStringLiteral("main"))
                                                      + QStringLiteral("/stock/list"));
    m_market->setQuoteOverride(QStringLiteral("sh600519"), QJsonArray{0, "1688.00", "0", "0"}); // asks esp.php
    QNOptionalAddStocksListModel stockList;
    bool listed = false;
    // The stock list is loaded first, so the cache holds the one entry it is expected to keep.
    stockList.loadOptionalAddStocksOnSuccess([&](QNOptionalAddStocksListModel &) { listed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(listed, 10000);
    for (int poll = 0; poll < 3; ++poll) {
        // Each poll waits for its own success, up to ten seconds, before the next one starts.
        auto outcome = run("readWithQuotation", {});
        QTRY_COMPARE_WITH_TIMEOUT(outcome->successes, 1, 10000);
    }
    QVERIFY(m_env->server().requests(kWatchlist, "/mystock/get").size() >= 3);
    QVERIFY(!m_env->server().requests(kQuotation, "/q.php").isEmpty());
    QVERIFY(!m_env->server().requests(kQuotation, "/esp.php").isEmpty());

    // The shared network access manager's cache must be a QNetworkDiskCache.
    auto *cache = qobject_cast<QNetworkDiskCache *>(SessionManager::sharedNetworkAccessManager().cache());
    QVERIFY(cache);
    QStringList stored;
    // QNetworkDiskCache keeps each stored response in a file ending in .d. fileMetaData reads back
    // the URL of each one.
    QDirIterator files(cache->cacheDirectory(), {QStringLiteral("*.d")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        stored << cache->fileMetaData(files.next()).url().toString();
    // The disk holds exactly one response: the stock list's.
    QCOMPARE(stored, QStringList{QNOptionalAddStocksListModel::stockListURL().toString()});
}

VELKO_TEST_GUILESS_MAIN(tst_QNOptionalStocksListModel)
#include "tst_qnoptionalstockslistmodel.moc"
