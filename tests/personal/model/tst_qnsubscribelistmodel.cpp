/*
 * Tests QNSubscribeListModel's four server operations against a scripted local server: reading the
 * user's subscriptions, subscribing to a name, deleting by id, and reading hot words. init builds
 * a fresh environment, registers one session for a phone number with the subscription handler, and
 * marks the shared QNAuthManagementEngine as logged in with that session. cleanup tears these down
 * and logs the shared engine out, so every test starts from the same global state. The call helper
 * sends each operation through callbacks that count into a shared Outcome, which outlives the
 * model, so tests can check whether any callback ever ran. The tests cover the login gate, the
 * shape of each request, reply parsing, list state after failures, per-account data, late replies
 * and superseded reads.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "personal/model/QNSubscribeListModel.h"
#include "platform/net/SessionManager.h"
#include "support/StandInEnvironment.h"
#include "support/SubscriptionStandIn.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QtTest>

// Needed so ScriptedReply can be a data-driven column, because QTest stores column values in
// QVariant.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {
const QString kMain = QStringLiteral("main");
// The session that init registers and sets on the engine. requests expects it both as the sid
// query value and as the name of a header.
const QString kSid = QStringLiteral("subscr1bes3ss10n");
// The account that owns the session. The subscription handler keeps one list per phone, so tests
// seed and read the server's list through it.
const QString kPhone = QStringLiteral("13800138000");

enum Operation { Load, Add, Delete, Hotwords };

// Record of what the callbacks did. It is held by shared_ptr so the lambdas that capture it stay
// valid however long the model keeps them.
struct Outcome {
    int successes = 0;
    int failures = 0;
    // Stays null on a refusal and is set on a transport failure; tests use this to tell the two
    // kinds of failure apart.
    Error error;
    // Filled by the success callback; readsTheReply expects it to point at the model that was
    // called.
    QNSubscribeListModel *model = nullptr;
    int calls() const { return successes + failures; }
};

// The server path the tests expect each operation to hit. It is used both to check recorded
// requests and to script or hold replies for that path.
QByteArray pathOf(Operation operation)
{
    switch (operation) {
    case Load: return "/subs/getMy";
    case Add: return "/subs/addMy";
    case Delete: return "/subs/delMy";
    case Hotwords: return "/subs/get";
    }
    // Reached only for a value outside the enum, since every member returns above.
    return {};
}
} // namespace

class tst_QNSubscribeListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void nothingSentWhileLoggedOut_data();
    void nothingSentWhileLoggedOut();
    void requests_data();
    void requests();
    void readsTheReply_data();
    void readsTheReply();
    void failedReadKeepsTheList();
    void subscribeAndDeleteOnTheServer();
    void subscriptionsBelongToTheirAccount();
    void replyAfterTheModelIsGone_data();
    void replyAfterTheModelIsGone();
    void laterReadSupersedesTheOneOnItsWay();

private:
    std::shared_ptr<Outcome> call(QNSubscribeListModel &model, Operation operation, const QString &argument = QString());

    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<SubscriptionStandIn> m_subscriptions;
};

void tst_QNSubscribeListModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_subscriptions = std::make_unique<SubscriptionStandIn>();
    m_subscriptions->install(m_env->server());
    m_subscriptions->addSession(kSid, kPhone);
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
}

void tst_QNSubscribeListModel::cleanup()
{
    m_subscriptions.reset();
    m_env.reset();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

// Starts one operation and returns at once. The Outcome fills in later, as the event loop delivers
// the reply, so callers wait on it with QTRY_*.
std::shared_ptr<Outcome> tst_QNSubscribeListModel::call(QNSubscribeListModel &model, Operation operation,
                                                        const QString &argument)
{
    auto outcome = std::make_shared<Outcome>();
    const auto withModel = [outcome](QNSubscribeListModel *m) {
        ++outcome->successes;
        outcome->model = m;
    };
    const auto failure = [outcome](const Error &error) {
        ++outcome->failures;
        outcome->error = error;
    };
    switch (operation) {
    case Load: model.loadSubscribeListOnSuccess(withModel, failure); break;
    case Add: model.addSubscribeList(argument, withModel, failure); break;
    // Delete's success callback takes no model, so it gets its own counting lambda instead of
    // withModel.
    case Delete: model.deleteSubscribeList(argument, [outcome] { ++outcome->successes; }, failure); break;
    case Hotwords: model.achieveSubscribeListOnSuccess(withModel, failure); break;
    }
    return outcome;
}

// Crosses the four operations with the four states other than logged in, giving sixteen rows.
void tst_QNSubscribeListModel::nothingSentWhileLoggedOut_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("state");

    const QList<QPair<const char *, QNLoginState>> states{{"not logged in", QNLoginStateNotLoggedIn},
                                                          {"checking", QNLoginStateChecking},
                                                          {"refused", QNLoginStateRefused},
                                                          {"logged out", QNLoginStateLoggedOut}};
    const QList<QPair<const char *, Operation>> operations{
        {"read", Load}, {"subscribe", Add}, {"delete", Delete}, {"hot words", Hotwords}};
    for (const auto &operation : operations) {
        for (const auto &state : states)
            QTest::addRow("%s, %s", operation.first, state.first) << int(operation.second) << int(state.second);
    }
}

void tst_QNSubscribeListModel::nothingSentWhileLoggedOut()
{
    QFETCH(int, operation);
    QFETCH(int, state);

    // Only the login state changes; the sid set in init stays. A refusal here therefore comes from
    // the state alone.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginState(state));
    QNSubscribeListModel model;
    // "12" serves as the name for Add and as the id for Delete; the reads ignore it.
    auto outcome = call(model, Operation(operation), QStringLiteral("12"));
    // At once, before the call returned, and with no error: no request was made.
    QCOMPARE(outcome->failures, 1);
    QCOMPARE(outcome->successes, 0);
    QVERIFY(outcome->error.isNull());
    // A refused call leaves neither list marked as loaded.
    QVERIFY(!model.hasSubscribeItem());
    QVERIFY(!model.hasHotwordItem());
    // Calls without callbacks are harmless too.
    model.loadSubscribeListOnSuccess({}, {});
    model.deleteSubscribeList(QStringLiteral("1"), {}, {});
    // A sent request would have its data task by now.
    QVERIFY(SessionManager::sharedNetworkAccessManager().findChildren<DataTask *>().isEmpty());
    // The server log is empty across all paths, which also rules out a request sent and finished
    // already.
    QVERIFY(m_env->server().requests().isEmpty());
}

void tst_QNSubscribeListModel::requests_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("argumentKey");

    // Every request carries these three query keys. The expected lists are sorted to match the
    // sorted keys that were sent, so key order on the wire does not matter.
    const QStringList base{"User-Agent", "sid", "timestamp"};
    QTest::newRow("read") << int(Load) << QString() << base << QString();
    QTest::newRow("hot words") << int(Hotwords) << QString() << base << QString();
    // The name holds a space, an ampersand and non-ASCII text, so it only matches if it is
    // percent-encoded on the way out and decoded intact.
    QTest::newRow("subscribe") << int(Add) << QString::fromUtf8("新能源 汽车&5G") << QStringList{"User-Agent", "name", "sid", "timestamp"}
                               << "name";
    // The subscription's own id travels as "subid"; "sid" stays the session.
    QTest::newRow("delete") << int(Delete) << "007" << QStringList{"User-Agent", "sid", "subid", "timestamp"} << "subid";
}

void tst_QNSubscribeListModel::requests()
{
    QFETCH(int, operation);
    QFETCH(QString, argument);
    QFETCH(QStringList, keys);
    QFETCH(QString, argumentKey);

    QNSubscribeListModel model;
    auto outcome = call(model, Operation(operation), argument);
    // Waiting for the callback ensures the request has reached the server before its log is read.
    QTRY_COMPARE(outcome->calls(), 1);
    const QList<RecordedRequest> requests = m_env->server().requests(kMain);
    // Exactly one request to the main host: no retry and no extra call.
    QCOMPARE(requests.size(), 1);
    const RecordedRequest request = requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, pathOf(Operation(operation)));
    QStringList sent = request.queryKeys();
    sent.sort();
    // Comparing the whole key list catches missing and extra parameters alike.
    QCOMPARE(sent, keys);
    QCOMPARE(request.queryValue(QStringLiteral("sid")), kSid);
    if (!argumentKey.isEmpty())
        QCOMPARE(request.queryValue(argumentKey), argument);
    // Authenticated: the session header names the user too.
    QCOMPARE(request.header(kSid.toLatin1()), QByteArray("Cookie:sid"));
}

void tst_QNSubscribeListModel::readsTheReply_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("outcome"); // 1 success, 0 refusal (null error), -1 transport error
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("names");

    ScriptedReply closed;
    closed.closeWithoutReply = true;
    const QList<QPair<const char *, Operation>> reads{{"read", Load}, {"hot words", Hotwords}};
    for (const auto &read : reads) {
        // The user's own records name their id key sid, while hot words use id. The same rows are
        // therefore built with the key each read parses.
        const bool mine = read.second == Load;
        const QByteArray idKey = mine ? "sid" : "id";
        // Row builder that prefixes the row name with the read's label and fills the operation
        // column; the caller appends the other columns.
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", read.first, name) << int(read.second); };
        // Ids must come back as sent, with leading zeros and order kept. An in_time present on one
        // record and absent on the other must not matter.
        row("two records") << ScriptedReply::json(R"({"code":1,"data":[{")" + idKey + R"(":"12","name":"芯片"},{")" + idKey
                                                  + R"(":"007","name":"白酒","in_time":"2016-08-01"}]})")
                           << 1 << QStringList{"12", "007"} << QStringList{QString::fromUtf8("芯片"), QString::fromUtf8("白酒")};
        row("numeric id") << ScriptedReply::json(R"({"code":1,"data":[{")" + idKey + R"(":7,"name":"x"}]})") << 1
                          << QStringList{"7"} << QStringList{"x"};
        // Array entries that are not objects are skipped rather than failing the read, so only the
        // one object survives.
        row("non-objects skipped") << ScriptedReply::json(R"({"code":1,"data":[null,"12",3,[],{")" + idKey
                                                          + R"(":"5","name":"y"},true]})")
                                   << 1 << QStringList{"5"} << QStringList{"y"};
        // data being null, missing or an object still counts as success, with an empty list.
        row("data null") << ScriptedReply::json(R"({"code":1,"data":null})") << 1 << QStringList() << QStringList();
        row("data missing") << ScriptedReply::json(R"({"code":1})") << 1 << QStringList() << QStringList();
        row("data an object") << ScriptedReply::json(R"({"code":1,"data":{"sid":"1","name":"z"}})") << 1 << QStringList()
                              << QStringList();
        // A code sent as the string "1" must still count as success.
        row("code as text") << ScriptedReply::json(R"({"code":"1","data":[]})") << 1 << QStringList() << QStringList();
        // The refused reply carries data under both sid and id, so either read would parse it; a
        // refusal must still leave the list unset.
        row("refused") << ScriptedReply::json(R"({"code":0,"msg":"失败","data":[{"sid":"1","id":"1"}]})") << 0
                       << QStringList() << QStringList();
        row("not logged in on the server") << ScriptedReply::json(R"({"code":-1,"msg":"请先登录"})") << 0 << QStringList()
                                           << QStringList();
        // A body that is not JSON, an HTTP 500 with an otherwise good body, and a closed
        // connection must all report a non-null error.
        row("not JSON") << ScriptedReply::text("<html>busy</html>", "text/html") << -1 << QStringList() << QStringList();
        row("server error") << ScriptedReply::json(R"({"code":1,"data":[]})", 500) << -1 << QStringList() << QStringList();
        row("connection closed") << closed << -1 << QStringList() << QStringList();
    }
    QTest::newRow("subscribe: accepted") << int(Add) << ScriptedReply::json(R"({"code":1})") << 1 << QStringList()
                                         << QStringList();
    // A code of 2 is a refusal too, not just 0 or -1.
    QTest::newRow("subscribe: refused") << int(Add) << ScriptedReply::json(R"({"code":2,"msg":"已订阅"})") << 0
                                        << QStringList() << QStringList();
    QTest::newRow("subscribe: closed") << int(Add) << closed << -1 << QStringList() << QStringList();
    QTest::newRow("delete: accepted") << int(Delete) << ScriptedReply::json(R"({"code":1})") << 1 << QStringList()
                                      << QStringList();
    QTest::newRow("delete: refused") << int(Delete) << ScriptedReply::json(R"({"code":0})") << 0 << QStringList()
                                     << QStringList();
    // A 502 status overrides a body that would otherwise be accepted.
    QTest::newRow("delete: server error") << int(Delete) << ScriptedReply::json(R"({"code":1})", 502) << -1
                                          << QStringList() << QStringList();
}

void tst_QNSubscribeListModel::readsTheReply()
{
    QFETCH(int, operation);
    QFETCH(ScriptedReply, reply);
    QFETCH(int, outcome);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);

    // Scripts the reply for this operation's path only; other paths keep the server's normal
    // handling.
    m_env->server().setReply(kMain, pathOf(Operation(operation)), reply);
    QNSubscribeListModel model;
    // "1" serves as both the name added and the id deleted.
    auto result = call(model, Operation(operation), QStringLiteral("1"));
    QTRY_COMPARE(result->calls(), 1);
    QCOMPARE(result->successes, outcome == 1 ? 1 : 0);
    // Success and refusal both leave the error null. Only a transport failure sets it, so
    // error.isNull() is false only when outcome is -1.
    QCOMPARE(result->error.isNull(), outcome != -1);
    // Delete's success callback carries no model, so the pointer is checked only for the other
    // operations.
    if (outcome == 1 && operation != Delete)
        QCOMPARE(result->model, &model);

    // Only a successful read fills its own list.
    QCOMPARE(model.hasSubscribeItem(), outcome == 1 && operation == Load);
    QCOMPARE(model.hasHotwordItem(), outcome == 1 && operation == Hotwords);
    QStringList gotIds;
    QStringList gotNames;
    // Add and Delete rows fall through to the hot-word branch. Their expected empty lists confirm
    // that neither call fills the hot-word list.
    if (operation == Load) {
        for (const QNSubscribeItem &item : model.subscribeItem()) {
            gotIds << item.subsid();
            gotNames << item.name();
        }
    } else {
        for (const QNHotwordItem &item : model.hotwordItem()) {
            gotIds << item.hotid();
            gotNames << item.name();
        }
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotNames, names);
}

void tst_QNSubscribeListModel::failedReadKeepsTheList()
{
    QNSubscribeListModel model;
    auto first = call(model, Load);
    QTRY_COMPARE(first->successes, 1);
    // The server's current list for the account. The model's copy is compared with it by size and
    // by first name.
    const QStringList before = m_subscriptions->subscriptionNames(kPhone);
    QCOMPARE(model.subscribeItem().size(), before.size());

    // Forces code 0 on the read path, so the next read is a refusal.
    m_subscriptions->setScriptedCode("/subs/getMy", 0);
    auto refused = call(model, Load);
    QTRY_COMPARE(refused->failures, 1);
    // The refused read must keep the earlier items, not clear them.
    QCOMPARE(model.subscribeItem().size(), before.size());
    QCOMPARE(model.subscribeItem().first().name(), before.first());

    // A successful read replaces the whole list, empty or not.
    m_subscriptions->clearScriptedCode("/subs/getMy");
    // An empty server list makes the next read succeed with zero items.
    m_subscriptions->setSubscriptions(kPhone, {});
    auto emptied = call(model, Load);
    QTRY_COMPARE(emptied->successes, 1);
    // hasSubscribeItem stays true for an empty list: it records that a read succeeded, not that
    // items exist.
    QVERIFY(model.hasSubscribeItem());
    QVERIFY(model.subscribeItem().isEmpty());
}

void tst_QNSubscribeListModel::subscribeAndDeleteOnTheServer()
{
    // Ids 7 and 007 are seeded side by side, so a delete must send the id text and not a number
    // parsed from it.
    m_subscriptions->setSubscriptions(kPhone, {{"7", QString::fromUtf8("白酒"), "2016-08-01 10:00:00"},
                                               {"007", QString::fromUtf8("芯片"), "2016-08-01 10:00:01"}});
    QNSubscribeListModel model;
    auto read = call(model, Load);
    QTRY_COMPARE(read->successes, 1);

    auto added = call(model, Add, QString::fromUtf8("人工智能"));
    QTRY_COMPARE(added->successes, 1);
    // Adding does not touch the list; the caller reads again.
    QCOMPARE(model.subscribeItem().size(), 2);
    // The new subscription is appended at the end of the server's list.
    QCOMPARE(m_subscriptions->subscriptionNames(kPhone),
             (QStringList{QString::fromUtf8("白酒"), QString::fromUtf8("芯片"), QString::fromUtf8("人工智能")}));

    // "007" names its own subscription, not the one with id 7.
    auto deleted = call(model, Delete, model.subscribeItem().at(1).subsid());
    QTRY_COMPARE(deleted->successes, 1);
    // The model's list is untouched by the delete as well; only a read refreshes it.
    QCOMPARE(model.subscribeItem().size(), 2);
    QCOMPARE(m_subscriptions->subscriptionNames(kPhone),
             (QStringList{QString::fromUtf8("白酒"), QString::fromUtf8("人工智能")}));

    // Deleting an id that is already gone is a refusal with a null error, not a transport failure.
    auto again = call(model, Delete, QStringLiteral("007"));
    QTRY_COMPARE(again->failures, 1);
    QVERIFY(again->error.isNull());

    auto reread = call(model, Load);
    QTRY_COMPARE(reread->successes, 1);
    // The re-read reflects the server: two items remain, with the one just added last.
    QCOMPARE(model.subscribeItem().size(), 2);
    QCOMPARE(model.subscribeItem().last().name(), QString::fromUtf8("人工智能"));
}

void tst_QNSubscribeListModel::subscriptionsBelongToTheirAccount()
{
    const QString otherSid = QStringLiteral("0therSess10n");
    const QString otherPhone = QStringLiteral("13900139000");
    // A second session tied to another phone, seeded with an empty list.
    m_subscriptions->addSession(otherSid, otherPhone);
    m_subscriptions->setSubscriptions(otherPhone, {});

    QNSubscribeListModel model;
    // Sent with the session from init, so the name lands in kPhone's list.
    auto added = call(model, Add, QStringLiteral("5G"));
    QTRY_COMPARE(added->successes, 1);
    QVERIFY(m_subscriptions->subscriptionNames(kPhone).contains(QStringLiteral("5G")));

    // Changing only the engine's sid switches accounts: the same model now reads the other phone's
    // empty list.
    QNAuthManagementEngine::sharedEngine().setSid(otherSid);
    auto read = call(model, Load);
    QTRY_COMPARE(read->successes, 1);
    QVERIFY(model.subscribeItem().isEmpty());
    // A session the server does not know is refused.
    QNAuthManagementEngine::sharedEngine().setSid(QStringLiteral("unknown"));
    auto refused = call(model, Load);
    QTRY_COMPARE(refused->failures, 1);
    QVERIFY(refused->error.isNull());
}

void tst_QNSubscribeListModel::replyAfterTheModelIsGone_data()
{
    QTest::addColumn<int>("operation");
    QTest::newRow("read") << int(Load);
    QTest::newRow("subscribe") << int(Add);
    QTest::newRow("delete") << int(Delete);
    QTest::newRow("hot words") << int(Hotwords);
}

void tst_QNSubscribeListModel::replyAfterTheModelIsGone()
{
    QFETCH(int, operation);
    const Operation op = Operation(operation);
    // Both are declared outside the block so they outlive the model.
    std::shared_ptr<Outcome> outcome;
    // QPointer clears itself when the task is deleted, which is how the test knows the reply was
    // handled.
    QPointer<DataTask> task;
    // Holding the reply keeps the request outstanding at the moment the model is destroyed.
    m_env->server().holdReplies(QStringLiteral("main"), pathOf(op));
    {
        QNSubscribeListModel model;
        outcome = call(model, op, op == Delete ? QStringLiteral("1") : QStringLiteral("5G"));
        // The task is a child of the shared network manager, not of the model, so it can outlive
        // the model.
        const auto tasks = SessionManager::sharedNetworkAccessManager().findChildren<DataTask *>();
        QCOMPARE(tasks.size(), 1);
        task = tasks.first();
        // On its way when the model goes.
        QTRY_COMPARE(m_env->server().heldReplyCount(), 1);
    }
    // The model's scope has ended, so the reply arrives with no model to take it.
    m_env->server().releaseHeldReplies();
    // The reply has been handled once its task has completed and gone.
    QTRY_VERIFY(!task);
    // Still one request only: nothing was retried after the model went.
    QCOMPARE(m_env->server().requests().size(), 1);
    // Neither callback ran for the destroyed model.
    QCOMPARE(outcome->calls(), 0);
}

// A read asked while another is on its way answers for both: the earlier one's answer,
// whenever it comes, reaches nobody.
void tst_QNSubscribeListModel::laterReadSupersedesTheOneOnItsWay()
{
    // The first read is held while the server has one item.
    m_subscriptions->setSubscriptions(kPhone, {{QStringLiteral("1"), QStringLiteral("芯片"), QStringLiteral("2016-08-01 10:00:00")}});
    m_env->server().holdReplies(QStringLiteral("main"), "/subs/getMy");
    QNSubscribeListModel model;
    auto first = call(model, Load);
    QTRY_COMPARE(m_env->server().heldReplyCount(), 1);
    // The server's list grows to two between the two reads, and the model must end with two items.
    m_subscriptions->setSubscriptions(kPhone, {{QStringLiteral("1"), QStringLiteral("芯片"), QStringLiteral("2016-08-01 10:00:00")},
                                               {QStringLiteral("2"), QStringLiteral("5G"), QStringLiteral("2016-08-01 10:05:00")}});
    auto second = call(model, Load);
    // Both requests are now held, so their replies are released together.
    QTRY_COMPARE(m_env->server().heldReplyCount(), 2);
    m_env->server().releaseHeldReplies();
    QTRY_COMPARE(second->successes, 1);
    QCOMPARE(model.subscribeItem().size(), 2);
    // Delivers any reply still queued before checking that the first read's callbacks never ran.
    QCoreApplication::processEvents();
    QCOMPARE(first->calls(), 0);
    QCOMPARE(second->calls(), 1);
}

VELKO_TEST_GUILESS_MAIN(tst_QNSubscribeListModel)
#include "tst_qnsubscribelistmodel.moc"
