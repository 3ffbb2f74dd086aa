/*
 * Drives the live message list model against a scripted server that answers with set replies and
 * records every request. Each test gets a fresh server, a logged-out auth engine with a fixed
 * session id and a new model; start and run issue one model operation and collect its callbacks
 * into an Outcome, and requestsBeforeFlush sends a last request of its own so that everything the
 * model sent is on record. Lists are written as tokens such as "n1,q2", both to set the model's
 * records and to compare them afterwards. The tests cover how each operation builds its request,
 * how pages merge by id, the single outstanding poll, and how a list replacement or a filter
 * change drops replies asked about the list before it.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNSessionManager.h"
#include "live/model/QNLiveMessageListModel.h"
#include "live/model/QNLiveMessageTimeAxisCoordinate.h"
#include "support/StandInEnvironment.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Name under which the server keeps replies and records requests; every setReply and requests call
// here uses it.
const QString kMain = QStringLiteral("main");
// Session id given to the auth engine in init; requests() asks the recorded request for a header
// by this name to tell whether the session went with it.
const QString kSid = QStringLiteral("S3ss10nLive");
// Every path the model's operations use, so a row's reply answers whichever one its operation
// reaches.
const QByteArrayList kListPaths = {"/index/getList2",      "/live/getlist2", "/index/getLaterList2/",
                                   "/index/getLaterList", "/live/getnew2/", "/index/ask"};

// Messages written as "n1,q2": "n" an editor's message, "q" a question of the user,
// followed by the id.
std::shared_ptr<QNLiveMessageItem> record(const QString &token)
{
    // Built directly, not from JSON: "q" makes the user's own question and any other letter an
    // editor's message; "q" alone leaves an empty id, a question not yet on the server.
    auto item = std::make_shared<QNLiveMessageItem>();
    item->setAuthorId(token.startsWith(QLatin1Char('q')) ? QNLiveMessageItem::AuthorMe
                                                         : QNLiveMessageItem::AuthorBreakingNews);
    item->setMessageId(token.mid(1));
    item->setContent(QStringLiteral("m") + token);
    return item;
}

QNLiveMessageListModel::ItemList records(const QString &tokens)
{
    QNLiveMessageListModel::ItemList list;
    // SkipEmptyParts makes "" an empty list.
    for (const QString &token : tokens.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << record(token);
    return list;
}

// Inverse of records: each record goes back to its letter and id, so a whole list compares as one
// string; a question without id prints as "q".
QString tokens(const QNLiveMessageListModel::ItemList &items)
{
    QStringList out;
    for (const auto &item : items)
        out << (item->isMine() ? QStringLiteral("q") : QStringLiteral("n")) + item->messageId();
    return out.join(QLatin1Char(','));
}

// The same tokens as the server's message objects: only "n" gets editor 1, so a "q" object has no
// editor and reads as the user's own; publish time and time are the same for all.
QJsonArray messagesJson(const QString &list)
{
    QJsonArray array;
    for (const QString &token : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QJsonObject message{{QStringLiteral("nid"), token.mid(1)},
                            {QStringLiteral("content"), QStringLiteral("m") + token},
                            {QStringLiteral("pub_time"), QStringLiteral("2016-07-22 09:30:15")},
                            {QStringLiteral("time"), 1469150415}};
        if (!token.startsWith(QLatin1Char('q')))
            message.insert(QStringLiteral("editor"), 1);
        array.append(message);
    }
    return array;
}

// A reply envelope with the given code and the messages as its data; the rows use code 1 for
// accepted and 0 for refused.
QByteArray reply(int code, const QString &list)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code},
                                     {QStringLiteral("data"), messagesJson(list)},
                                     {QStringLiteral("msg"), QStringLiteral("")}})
        .toJson(QJsonDocument::Compact);
}

// Leaves out the code; the first page treats this like code 0 (see requests_data).
QByteArray replyWithoutCode(const QString &list)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), messagesJson(list)}}).toJson(QJsonDocument::Compact);
}

// The query as it went on the wire: decorations by name only (their values
// change), everything else as "key=value".
QStringList wire(const RecordedRequest &request)
{
    QStringList out;
    for (const auto &pair : request.queryItems()) {
        if (pair.first == u"User-Agent" || pair.first == u"timestamp")
            out << pair.first;
        else
            out << pair.first + QLatin1Char('=') + pair.second;
    }
    return out;
}

// What one operation reported.
struct Outcome {
    int successes = 0;
    int failures = 0;
    Error error;
    // Tokens of the records the success callback reported as added, empty when there were none.
    QString added;
    // Their indexes in the model's list after the merge.
    QList<int> positions;
    // Of a newer page: the records of the server's page, those already listed included.
    int received = -1;
    // Counts every callback, so a second one for the same operation shows up.
    int calls() const { return successes + failures; }
};

} // namespace

class tst_QNLiveMessageListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startsEmptyWithBothSenders();
    void requests_data();
    void requests();
    void preconditionsSendNothing_data();
    void preconditionsSendNothing();
    void unsendableRequests_data();
    void unsendableRequests();
    void mergesById_data();
    void mergesById();
    void replyArrivingTwiceAddsOnce();
    void pollDoesNotOverlap();
    void questionAskedWhileThePollIsOutStaysBehindItsMessages();
    void failedPollDoesNotBlockTheNext();
    void filterChangeTakesEffectWithNextRequest();
    void repliesTheListHasOutgrownAreDropped_data();
    void repliesTheListHasOutgrownAreDropped();
    void loadsAskedWhileTheListIsReplaced_data();
    void loadsAskedWhileTheListIsReplaced();
    void baseItemsMirrorTheRecords();
    void replyAfterModelIsGoneIsDropped();

private:
    // Runs one operation of the model and waits for its callback.
    Outcome run(const QString &operation, const QString &argument, bool expectCallback = true);
    // Starts one operation; its outcome fills in when its callback comes.
    std::shared_ptr<Outcome> start(const QString &operation, const QString &argument);
    // Sends a request of our own and waits for its answer, so that whatever the
    // model sent before it has arrived too; returns the model's requests.
    QList<RecordedRequest> requestsBeforeFlush();

    // Owns the scripted server; a new one is made in init for each test.
    std::unique_ptr<StandInEnvironment> m_env;
    // Points into m_env; cleared in cleanup before m_env is destroyed.
    StandInServer *m_server = nullptr;
    std::unique_ptr<QNLiveMessageListModel> m_model;
};

void tst_QNLiveMessageListModel::init()
{
    // A fresh environment for each test, so scripted, held and recorded requests never carry over
    // from the one before.
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    QVERIFY(m_server->isListening());
    // Answers the request that requestsBeforeFlush sends.
    m_server->setReply(kMain, "/flush", ScriptedReply::json(R"({"code":1})"));

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Stored data is cleared and the state set to logged out, so each row chooses its own login
    // state; the sid is set so requests can carry it.
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
    engine.setSid(kSid);
    // The model is made after the engine's state is set.
    m_model = std::make_unique<QNLiveMessageListModel>();
}

void tst_QNLiveMessageListModel::cleanup()
{
    // The model is destroyed first, while the server its requests go to still exists; the pointer
    // is cleared before the environment that owns its target.
    m_model.reset();
    QNAuthManagementEngine::sharedEngine().cleanStoredData();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    m_server = nullptr;
    m_env.reset();
}

Outcome tst_QNLiveMessageListModel::run(const QString &operation, const QString &argument, bool expectCallback)
{
    const std::shared_ptr<Outcome> outcome = start(operation, argument);
    if (expectCallback) {
        // Waits up to ten seconds for a first callback; a miss only warns, and the test's own
        // checks on the outcome then fail.
        if (!QTest::qWaitFor([outcome] { return outcome->calls() > 0; }, 10000))
            qWarning("no callback arrived");
    }
    // A second callback would come with the same reply: give it a chance to show.
    QCoreApplication::processEvents();
    return *outcome;
}

std::shared_ptr<Outcome> tst_QNLiveMessageListModel::start(const QString &operation, const QString &argument)
{
    // Shared with every callback, so the outcome stays valid for a reply that arrives after start
    // has returned.
    auto outcome = std::make_shared<Outcome>();
    auto failure = [outcome](QNLiveMessageListModel &, const Error &error) {
        ++outcome->failures;
        outcome->error = error;
    };
    auto page = [outcome](QNLiveMessageListModel &, const QNLiveMessageListModel::ItemList &items,
                          const QList<int> &positions) {
        ++outcome->successes;
        outcome->added = tokens(items);
        outcome->positions = positions;
    };
    auto plain = [outcome](QNLiveMessageListModel &) { ++outcome->successes; };

    // The first page uses the base list model's callbacks, which report no records, so added and
    // positions stay empty.
    if (operation == u"load") {
        m_model->loadOnSuccess([outcome](QNBaseListModel &) { ++outcome->successes; },
                               [outcome](QNBaseListModel &, const Error &error) {
                                   ++outcome->failures;
                                   outcome->error = error;
                               });
    } else if (operation == u"previous") {
        m_model->loadPreviousOnSuccess(page, failure);
    } else if (operation == u"next") {
        // The newer-page callback also reports received, the size of the server's page; it is
        // stored before the shared page handler counts the call.
        m_model->loadNextOnSuccess(
            [outcome, page](QNLiveMessageListModel &model, const QNLiveMessageListModel::ItemList &items,
                            const QList<int> &positions, int received) {
                outcome->received = received;
                page(model, items, positions);
            },
            failure);
    } else if (operation == u"updates") {
        m_model->loadUpdatesBasedOnLastId(argument, page, failure);
    } else if (operation == u"timeaxis") {
        // The argument is a coordinate id such as "n12345" or "q77"; its letter and what follows
        // become the request's ctype and lastid (see requests_data).
        m_model->loadModelWithTimeAxisCoordinate(QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(argument, 10),
                                                 plain, failure);
    } else if (operation == u"post") {
        auto question = std::make_shared<QNLiveMessageItem>();
        // "(none)" leaves the question's content unset, to check a question sent without con.
        if (argument != u"(none)")
            question->setContent(argument);
        m_model->postMessage(question, plain, failure);
    } else {
        // An unknown name ends the run at once rather than letting a test pass with nothing sent.
        qFatal("unknown operation");
    }
    return outcome;
}

QList<RecordedRequest> tst_QNLiveMessageListModel::requestsBeforeFlush()
{
    bool done = false;
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("flush"), QVariantMap(),
        [&done](const HTTPURLResponse &, const QJsonValue &, const Error &) { done = true; });
    task->resume();
    // A miss only warns; the request lists checked afterwards then show what did arrive.
    if (!QTest::qWaitFor([&done] { return done; }, 10000))
        qWarning("the flushing request did not come back");
    QList<RecordedRequest> before;
    for (const RecordedRequest &r : m_server->requests(kMain)) {
        // The flush's own request is left out, so the list holds only what the model sent.
        if (r.path != "/flush")
            before << r;
    }
    return before;
}

void tst_QNLiveMessageListModel::startsEmptyWithBothSenders()
{
    QCOMPARE(m_model->count(), 0);
    QVERIFY(m_model->items().isEmpty());
    // The filter starts at 1, which a first page sends as type=1.
    QCOMPARE(m_model->authorFilter(), 1u);
    QVERIFY(!m_model->isLoadingUpdates());
}

void tst_QNLiveMessageListModel::requests_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<unsigned>("filter");
    QTest::addColumn<QString>("before");
    QTest::addColumn<ScriptedReply>("serverReply");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<bool>("session");
    QTest::addColumn<QString>("result");   // "success", "refused" (invalid login state), "transport"
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QList<int>>("positions");

    const ScriptedReply ok12 = ScriptedReply::json(reply(1, QStringLiteral("n1,n2")));
    const ScriptedReply refused = ScriptedReply::json(reply(0, QStringLiteral("n1,n2")));
    const ScriptedReply noCode = ScriptedReply::json(replyWithoutCode(QStringLiteral("n1,n2")));
    const ScriptedReply serverError = ScriptedReply::json(R"({"code":1,"data":[]})", 500);
    const ScriptedReply notAnObject = ScriptedReply::json(R"([{"nid":"1","editor":1}])");
    // Query of every first page: from=1 and the type from the filter, with neither lastid nor
    // ctype.
    const QStringList loadQuery{"User-Agent", "from=1", "timestamp", "type=1"};

    // The first page.
    QTest::newRow("first page logged out: live/getlist2")
        << "load" << QString() << false << 1u << "n9" << ok12 << QByteArray("/live/getlist2") << loadQuery << false
        << "success" << "n1,n2" << QString() << QList<int>();
    // Logged in, the first page goes to index/getList2; logged out, to live/getlist2.
    QTest::newRow("first page logged in: index/getList2")
        << "load" << QString() << true << 1u << "n9" << ok12 << QByteArray("/index/getList2") << loadQuery << false
        << "success" << "n1,n2" << QString() << QList<int>();
    // The filter maps to the type parameter: 1, 2 and 3 go as they are, and 0 goes as type 4.
    QTest::newRow("first page, no sender: type 4")
        << "load" << QString() << false << 0u << "" << ok12 << QByteArray("/live/getlist2")
        << QStringList{"User-Agent", "from=1", "timestamp", "type=4"} << false << "success" << "n1,n2" << QString()
        << QList<int>();
    QTest::newRow("first page, breaking news only: type 2")
        << "load" << QString() << false << 2u << "" << ok12 << QByteArray("/live/getlist2")
        << QStringList{"User-Agent", "from=1", "timestamp", "type=2"} << false << "success" << "n1,n2" << QString()
        << QList<int>();
    QTest::newRow("first page, unusual moves only: type 3")
        << "load" << QString() << false << 3u << "" << ok12 << QByteArray("/live/getlist2")
        << QStringList{"User-Agent", "from=1", "timestamp", "type=3"} << false << "success" << "n1,n2" << QString()
        << QList<int>();
    // Code 0 and a missing code are both refusals: the failure callback gets the refused error and
    // the list keeps its record n9.
    QTest::newRow("first page with code 0 keeps the records")
        << "load" << QString() << false << 1u << "n9" << refused << QByteArray("/live/getlist2") << loadQuery << false
        << "refused" << "n9" << QString() << QList<int>();
    QTest::newRow("first page without code keeps the records")
        << "load" << QString() << false << 1u << "n9" << noCode << QByteArray("/live/getlist2") << loadQuery << false
        << "refused" << "n9" << QString() << QList<int>();
    // A well-formed array where an object is needed fails with an error other than the refused
    // one.
    QTest::newRow("first page, reply is an array: a failure that keeps the records")
        << "load" << QString() << false << 1u << "n9" << notAnObject << QByteArray("/live/getlist2") << loadQuery
        << false << "transport" << "n9" << QString() << QList<int>();
    QTest::newRow("first page, server error keeps the records")
        << "load" << QString() << false << 1u << "n9" << serverError << QByteArray("/live/getlist2") << loadQuery
        << false << "transport" << "n9" << QString() << QList<int>();
    // Code 1 with no messages replaces the list with an empty one.
    QTest::newRow("first page, empty data empties the list")
        << "load" << QString() << false << 1u << "n9" << ScriptedReply::json(reply(1, QString()))
        << QByteArray("/live/getlist2") << loadQuery << false << "success" << "" << QString() << QList<int>();

    // An older page.
    const ScriptedReply ok456 = ScriptedReply::json(reply(1, QStringLiteral("n4,n5,n6")));
    // An older page asks before the first record: its id goes as lastid and its kind as ctype, 2
    // for a question and 1 for an editor's message; the page goes in front, at positions 0 to 2.
    QTest::newRow("older page over a question: ctype 2, its id, in front")
        << "previous" << QString() << false << 1u << "q7,n8" << ok456 << QByteArray("/live/getlist2")
        << QStringList{"User-Agent", "ctype=2", "from=1", "lastid=7", "timestamp", "type=1"} << false << "success"
        << "n4,n5,n6,q7,n8" << "n4,n5,n6" << QList<int>{0, 1, 2};
    QTest::newRow("older page logged in: index/getList2")
        << "previous" << QString() << true << 1u << "n7" << ok456 << QByteArray("/index/getList2")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=7", "timestamp", "type=1"} << false << "success"
        << "n4,n5,n6,n7" << "n4,n5,n6" << QList<int>{0, 1, 2};
    // On an empty list lastid is left out, but ctype 1 still goes.
    QTest::newRow("older page over an empty list: no lastid")
        << "previous" << QString() << false << 1u << "" << ok456 << QByteArray("/live/getlist2")
        << QStringList{"User-Agent", "ctype=1", "from=1", "timestamp", "type=1"} << false << "success" << "n4,n5,n6"
        << "n4,n5,n6" << QList<int>{0, 1, 2};
    QTest::newRow("older page with code 0 keeps the records")
        << "previous" << QString() << false << 1u << "n7" << refused << QByteArray("/live/getlist2")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=7", "timestamp", "type=1"} << false << "refused"
        << "n7" << QString() << QList<int>();
    // An older page with nothing older succeeds and adds nothing.
    QTest::newRow("older page, nothing older")
        << "previous" << QString() << false << 1u << "n7" << ScriptedReply::json(reply(1, QString()))
        << QByteArray("/live/getlist2")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=7", "timestamp", "type=1"} << false << "success"
        << "n7" << "" << QList<int>();

    // A newer page.
    const ScriptedReply ok3 = ScriptedReply::json(reply(1, QStringLiteral("n3")));
    // Newer pages go to index/getLaterList2/ with a trailing slash and carry the session, unlike
    // first and older pages.
    QTest::newRow("newer page: trailing slash, session, appended")
        << "next" << QString() << false << 1u << "n1,n2" << ok3 << QByteArray("/index/getLaterList2/")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=2", "timestamp", "type=1"} << true << "success"
        << "n1,n2,n3" << "n3" << QList<int>{2};
    QTest::newRow("newer page after a question: ctype 2")
        << "next" << QString() << true << 1u << "n1,q2" << ok3 << QByteArray("/index/getLaterList2/")
        << QStringList{"User-Agent", "ctype=2", "from=1", "lastid=2", "timestamp", "type=1"} << true << "success"
        << "n1,q2,n3" << "n3" << QList<int>{2};
    // A question without id is passed over for lastid, which comes from the last record with an
    // id; the new page then goes in before that question, at position 2.
    QTest::newRow("newer page after a question not yet on the server: after the last message the server gave")
        << "next" << QString() << true << 1u << "n1,n2,q" << ok3 << QByteArray("/index/getLaterList2/")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=2", "timestamp", "type=1"} << true << "success"
        << "n1,n2,n3,q" << "n3" << QList<int>{2};
    QTest::newRow("newer page with code 0 keeps the records")
        << "next" << QString() << false << 1u << "n1,n2" << refused << QByteArray("/index/getLaterList2/")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=2", "timestamp", "type=1"} << true << "refused"
        << "n1,n2" << QString() << QList<int>();

    // The poll.
    const QStringList pollQuery{"User-Agent", "from=1", "lastid=2", "timestamp", "type=1"};
    // The poll goes to live/getnew2/ without session and without ctype; lastid is the id the
    // caller passes.
    QTest::newRow("new messages: trailing slash, no session, appended")
        << "updates" << "2" << false << 1u << "n1,n2" << ScriptedReply::json(reply(1, QStringLiteral("n3,n4")))
        << QByteArray("/live/getnew2/") << pollQuery << false << "success" << "n1,n2,n3,n4" << "n3,n4"
        << QList<int>{2, 3};
    // Unlike the pages, the poll takes its messages even with code 0.
    QTest::newRow("new messages with code 0 are taken all the same")
        << "updates" << "2" << false << 1u << "n1,n2" << ScriptedReply::json(reply(0, QStringLiteral("n3")))
        << QByteArray("/live/getnew2/") << pollQuery << false << "success" << "n1,n2,n3" << "n3" << QList<int>{2};
    // A reply without data, or with data that is no array, is a success that adds nothing.
    QTest::newRow("new messages, reply without data")
        << "updates" << "2" << false << 1u << "n1,n2" << ScriptedReply::json(R"({"code":1})")
        << QByteArray("/live/getnew2/") << pollQuery << false << "success" << "n1,n2" << "" << QList<int>();
    QTest::newRow("new messages, data not an array")
        << "updates" << "2" << false << 1u << "n1,n2" << ScriptedReply::json(R"({"code":1,"data":{"nid":"3"}})")
        << QByteArray("/live/getnew2/") << pollQuery << false << "success" << "n1,n2" << "" << QList<int>();
    // An HTML body where JSON is expected fails with an error other than the refused one, and the
    // records stay.
    QTest::newRow("new messages, a captive portal's page is a failure that keeps the records")
        << "updates" << "2" << false << 1u << "n1,n2"
        << ScriptedReply::text("<html><body>Sign in to use the Internet</body></html>", "text/html")
        << QByteArray("/live/getnew2/") << pollQuery << false << "transport" << "n1,n2" << QString() << QList<int>();
    QTest::newRow("new messages, server error keeps the records")
        << "updates" << "2" << false << 1u << "n1,n2" << serverError << QByteArray("/live/getnew2/") << pollQuery
        << false << "transport" << "n1,n2" << QString() << QList<int>();

    // A page at a point of the time axis.
    QTest::newRow("time axis, editor's message: ctype 1, id behind the n")
        << "timeaxis" << "n12345" << false << 1u << "n9" << ok12 << QByteArray("/index/getLaterList")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=12345", "timestamp", "type=1"} << true << "success"
        << "n1,n2" << QString() << QList<int>();
    // A "q" coordinate sends ctype 2, and the type follows the filter, 2 here; the jump's page
    // replaces the list and reports no positions.
    QTest::newRow("time axis, question: ctype 2, id behind the q")
        << "timeaxis" << "q77" << false << 2u << "n9" << ok12 << QByteArray("/index/getLaterList")
        << QStringList{"User-Agent", "ctype=2", "from=1", "lastid=77", "timestamp", "type=2"} << true << "success"
        << "n1,n2" << QString() << QList<int>();
    QTest::newRow("time axis with code 0 keeps the records")
        << "timeaxis" << "n12345" << false << 1u << "n9" << refused << QByteArray("/index/getLaterList")
        << QStringList{"User-Agent", "ctype=1", "from=1", "lastid=12345", "timestamp", "type=1"} << true << "refused"
        << "n9" << QString() << QList<int>();

    // The question.
    QTest::newRow("question: con, session, list unchanged")
        << "post" << "<p>能涨吗？</p>" << true << 1u << "n1" << ScriptedReply::json(R"({"code":1,"msg":"ok"})")
        << QByteArray("/index/ask") << QStringList{"User-Agent", "con=<p>能涨吗？</p>", "timestamp"} << true
        << "success" << "n1" << QString() << QList<int>();
    // Without content the con parameter is left out altogether.
    QTest::newRow("question without content: no con")
        << "post" << "(none)" << true << 1u << "" << ScriptedReply::json(R"({"code":1})") << QByteArray("/index/ask")
        << QStringList{"User-Agent", "timestamp"} << true << "success" << "" << QString() << QList<int>();
    // A question refused with code 0 fails with the refused error; posting never changes the list.
    QTest::newRow("question refused with code 0 is a failure")
        << "post" << "<p>x</p>" << true << 1u << "n1" << ScriptedReply::json(R"({"code":0,"msg":"请先登录"})")
        << QByteArray("/index/ask") << QStringList{"User-Agent", "con=<p>x</p>", "timestamp"} << true << "refused"
        << "n1" << QString() << QList<int>();
    QTest::newRow("question answered with an array is a failure")
        << "post" << "<p>x</p>" << true << 1u << "n1" << notAnObject << QByteArray("/index/ask")
        << QStringList{"User-Agent", "con=<p>x</p>", "timestamp"} << true << "transport" << "n1" << QString()
        << QList<int>();
    QTest::newRow("question, server error is a failure")
        << "post" << "<p>x</p>" << true << 1u << "n1" << serverError << QByteArray("/index/ask")
        << QStringList{"User-Agent", "con=<p>x</p>", "timestamp"} << true << "transport" << "n1" << QString()
        << QList<int>();
}

void tst_QNLiveMessageListModel::requests()
{
    QFETCH(QString, operation);
    QFETCH(QString, argument);
    QFETCH(bool, loggedIn);
    QFETCH(unsigned, filter);
    QFETCH(QString, before);
    QFETCH(ScriptedReply, serverReply);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, query);
    QFETCH(bool, session);
    QFETCH(QString, result);
    QFETCH(QString, after);
    QFETCH(QString, added);
    QFETCH(QList<int>, positions);

    // Every path gets the row's reply, so the row needs no mapping from operation to path.
    for (const QByteArray &p : kListPaths)
        m_server->setReply(kMain, p, serverReply);
    QNAuthManagementEngine::sharedEngine().setLoginState(loggedIn ? QNLoginStateLoggedIn : QNLoginStateNotLoggedIn);
    m_model->setAuthorFilter(filter);
    // Kept so that the records after the operation can be compared by pointer.
    const QNLiveMessageListModel::ItemList old = records(before);
    m_model->setMessageItems(old);

    const Outcome outcome = run(operation, argument);

    const QList<RecordedRequest> sent = requestsBeforeFlush();
    // Exactly one request per operation: no retry and no extra call.
    QCOMPARE(sent.size(), 1);
    const RecordedRequest &request = sent.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, path);
    QCOMPARE(wire(request), query);
    // The session column says whether the request carried the session id.
    QCOMPARE(request.header(kSid.toLatin1()) == "Cookie:sid", session);

    QCOMPARE(outcome.calls(), 1);
    if (result == u"success") {
        QCOMPARE(outcome.successes, 1);
        // A null added column means the row does not check what was added; an empty one checks
        // that nothing was.
        if (!added.isNull()) {
            QCOMPARE(outcome.added, added);
            QCOMPARE(outcome.positions, positions);
        }
    } else {
        QCOMPARE(outcome.failures, 1);
        QVERIFY(!outcome.error.isNull());
        if (result == u"refused") {
            // A refusal carries this fixed domain and code; any other failure must carry another
            // code.
            QCOMPARE(outcome.error.domain, QStringLiteral("com.marlo.finance.tamrin"));
            QCOMPARE(outcome.error.code, 747474);
        } else {
            QVERIFY(outcome.error.code != 747474);
        }
    }
    QCOMPARE(tokens(m_model->messageItems()), after);
    // Records that stay are the same records, not copies.
    if (result != u"success" || operation == u"post") {
        // After a failure or a question the list is unchanged, so index i still holds the very
        // record that was set there.
        for (int i = 0; i < old.size(); ++i)
            QCOMPARE(m_model->messageAt(i).get(), old.at(i).get());
    }
}

void tst_QNLiveMessageListModel::preconditionsSendNothing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("argument");

    // Each row lacks a success callback or a last id, so the model sends nothing and calls nothing
    // back, not even the failure callback.
    QTest::newRow("first page without success callback") << "load-nocallback" << QString();
    QTest::newRow("older page without success callback") << "previous-nocallback" << QString();
    QTest::newRow("newer page without success callback") << "next-nocallback" << QString();
    QTest::newRow("new messages without success callback") << "updates-nocallback" << "2";
    // An empty id and a null id both stop the poll before it is sent.
    QTest::newRow("new messages after an empty id") << "updates" << "";
    QTest::newRow("new messages after no id") << "updates" << QString();
    QTest::newRow("time axis without success callback") << "timeaxis-nocallback" << "n5";
}

void tst_QNLiveMessageListModel::preconditionsSendNothing()
{
    QFETCH(QString, operation);
    QFETCH(QString, argument);

    for (const QByteArray &p : kListPaths)
        m_server->setReply(kMain, p, ScriptedReply::json(reply(1, QStringLiteral("n3"))));
    m_model->setMessageItems(records(QStringLiteral("n1,n2")));
    int failures = 0;
    auto failure = [&failures](QNLiveMessageListModel &, const Error &) { ++failures; };

    if (operation == u"load-nocallback") {
        m_model->loadOnSuccess({}, [&failures](QNBaseListModel &, const Error &) { ++failures; });
    } else if (operation == u"previous-nocallback") {
        m_model->loadPreviousOnSuccess({}, failure);
    } else if (operation == u"next-nocallback") {
        m_model->loadNextOnSuccess({}, failure);
    } else if (operation == u"updates-nocallback") {
        m_model->loadUpdatesBasedOnLastId(argument, {}, failure);
    } else if (operation == u"timeaxis-nocallback") {
        m_model->loadModelWithTimeAxisCoordinate(QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(argument, 1),
                                                 {}, failure);
    } else {
        // No callback is expected here, so run does not wait for one.
        const Outcome outcome = run(operation, argument, false);
        QCOMPARE(outcome.calls(), 0);
    }
    QVERIFY(requestsBeforeFlush().isEmpty());
    QCOMPARE(failures, 0);
    QCOMPARE(tokens(m_model->messageItems()), QStringLiteral("n1,n2"));
    // A poll that was never sent does not count as loading.
    QVERIFY(!m_model->isLoadingUpdates());
}

void tst_QNLiveMessageListModel::unsendableRequests_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("fails");

    // A newer page needs a record with an id to ask after; without one it succeeds at once with
    // nothing added and received 0, and no request goes out.
    QTest::newRow("newer page of an empty list: no records") << "next" << QString() << "" << false;
    QTest::newRow("newer page under questions not yet on the server alone: no records")
        << "next" << QString() << "q,q" << false;
    // A coordinate id must start with "n" or "q" and have more after it; any other form fails at
    // once without a request.
    QTest::newRow("time axis id with another letter") << "timeaxis" << "x12" << "n1" << true;
    QTest::newRow("time axis id without a prefix") << "timeaxis" << "12" << "n1" << true;
    QTest::newRow("time axis id of the prefix alone") << "timeaxis" << "n" << "n1" << true;
    QTest::newRow("time axis id empty") << "timeaxis" << "" << "n1" << true;
}

void tst_QNLiveMessageListModel::unsendableRequests()
{
    QFETCH(QString, operation);
    QFETCH(QString, argument);
    QFETCH(QString, before);
    QFETCH(bool, fails);

    for (const QByteArray &p : kListPaths)
        m_server->setReply(kMain, p, ScriptedReply::json(reply(1, QStringLiteral("n3"))));
    m_model->setMessageItems(records(before));
    const Outcome outcome = run(operation, argument);
    QCOMPARE(outcome.calls(), 1);
    QCOMPARE(outcome.failures, fails ? 1 : 0);
    if (!fails) {
        QCOMPARE(outcome.added, QString());
        QVERIFY(outcome.positions.isEmpty());
        if (operation == u"next")
            QCOMPARE(outcome.received, 0);
    }
    QVERIFY(requestsBeforeFlush().isEmpty());
    // Neither the success nor the failure touched the list.
    QCOMPARE(tokens(m_model->messageItems()), before);
}

void tst_QNLiveMessageListModel::mergesById_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("replyList");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QList<int>>("positions");

    // Records merge by kind and id: a reply overlapping the list adds only what is new, at its
    // place in the merged list.
    QTest::newRow("poll overlapping the loaded page")
        << "updates" << "n1,n2,n3" << "n3,n4" << "n1,n2,n3,n4" << "n4" << QList<int>{3};
    QTest::newRow("poll bringing only known messages")
        << "updates" << "n1,n2" << "n1,n2" << "n1,n2" << "" << QList<int>();
    QTest::newRow("older page overlapping the first records")
        << "previous" << "n3,n4" << "n1,n2,n3" << "n1,n2,n3,n4" << "n1,n2" << QList<int>{0, 1};
    QTest::newRow("newer page overlapping the last records")
        << "next" << "n1,n2" << "n2,n3" << "n1,n2,n3" << "n3" << QList<int>{2};
    QTest::newRow("newer page bringing only known messages")
        << "next" << "n1,n2" << "n1,n2" << "n1,n2" << "" << QList<int>();
    QTest::newRow("newer page in before the questions just asked")
        << "next" << "n1,n2,q,q" << "n3,n4" << "n1,n2,n3,n4,q,q" << "n3,n4" << QList<int>{2, 3};
    // The kind is part of a record's identity: question 5 and message 5 are both kept.
    QTest::newRow("a question and a message with the same id are two")
        << "updates" << "n5" << "q5" << "n5,q5" << "q5" << QList<int>{1};
    // A message repeated inside one reply is added once.
    QTest::newRow("a reply repeating a message inside itself")
        << "updates" << "n1" << "n2,n2,n3" << "n1,n2,n3" << "n2,n3" << QList<int>{1, 2};
    // A first page with repeats keeps each message once.
    QTest::newRow("a first page repeating a message") << "load" << "n9" << "n1,n1,n2" << "n1,n2" << QString()
                                                      << QList<int>();
}

void tst_QNLiveMessageListModel::mergesById()
{
    QFETCH(QString, operation);
    QFETCH(QString, before);
    QFETCH(QString, replyList);
    QFETCH(QString, after);
    QFETCH(QString, added);
    QFETCH(QList<int>, positions);

    for (const QByteArray &p : kListPaths)
        m_server->setReply(kMain, p, ScriptedReply::json(reply(1, replyList)));
    m_model->setMessageItems(records(before));
    // The poll's argument is the id of the last record; the page operations ignore the argument.
    const QString lastId = m_model->messageItems().isEmpty() ? QString() : m_model->messageItems().last()->messageId();
    const Outcome outcome = run(operation, lastId);
    QCOMPARE(outcome.successes, 1);
    QCOMPARE(tokens(m_model->messageItems()), after);
    // received counts every record of the server's page, known ones included: "n1,n2" over n1,n2
    // gives 2 with nothing added.
    if (operation == u"next")
        QCOMPARE(outcome.received, int(replyList.split(QLatin1Char(',')).size()));
    if (!added.isNull()) {
        QCOMPARE(outcome.added, added);
        QCOMPARE(outcome.positions, positions);
    }
}

void tst_QNLiveMessageListModel::replyArrivingTwiceAddsOnce()
{
    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::json(reply(1, QStringLiteral("n3,n4"))));
    m_model->setMessageItems(records(QStringLiteral("n1,n2")));
    const Outcome first = run(QStringLiteral("updates"), QStringLiteral("2"));
    QCOMPARE(first.added, QStringLiteral("n3,n4"));
    // The same reply again: a success with nothing added, since both messages are known by now.
    const Outcome second = run(QStringLiteral("updates"), QStringLiteral("2"));
    QCOMPARE(second.successes, 1);
    QCOMPARE(second.added, QString());
    QVERIFY(second.positions.isEmpty());
    QCOMPARE(tokens(m_model->messageItems()), QStringLiteral("n1,n2,n3,n4"));

    // Questions not yet on the server have no id and are never merged away.
    m_model->appendMessageItem(QNLiveMessageItem::localQuestionWithContent(QStringLiteral("a")));
    m_model->appendMessageItem(QNLiveMessageItem::localQuestionWithContent(QStringLiteral("a")));
    run(QStringLiteral("updates"), QStringLiteral("4"));
    // Four messages plus two questions without id: the poll left both questions in place.
    QCOMPARE(m_model->count(), 6);
}

void tst_QNLiveMessageListModel::pollDoesNotOverlap()
{
    ScriptedReply slow = ScriptedReply::json(reply(1, QStringLiteral("n3")));
    // The delay keeps the first poll outstanding while the second is asked.
    slow.delayMs = 300;
    m_server->setReply(kMain, "/live/getnew2/", slow);
    m_model->setMessageItems(records(QStringLiteral("n1,n2")));

    int successes = 0;
    int secondCalls = 0;
    m_model->loadUpdatesBasedOnLastId(
        QStringLiteral("2"), [&successes](QNLiveMessageListModel &, const auto &, const auto &) { ++successes; });
    QVERIFY(m_model->isLoadingUpdates());
    // Asked while the first poll is out: dropped without a request and without either callback.
    m_model->loadUpdatesBasedOnLastId(
        QStringLiteral("2"), [&secondCalls](QNLiveMessageListModel &, const auto &, const auto &) { ++secondCalls; },
        [&secondCalls](QNLiveMessageListModel &, const Error &) { ++secondCalls; });
    QTRY_COMPARE(successes, 1);
    QVERIFY(!m_model->isLoadingUpdates());
    // Only one request reached the server.
    QCOMPARE(requestsBeforeFlush().size(), 1);
    QCOMPARE(secondCalls, 0);
    QCOMPARE(tokens(m_model->messageItems()), QStringLiteral("n1,n2,n3"));

    // Once the first has answered, the next tick asks again.
    m_model->loadUpdatesBasedOnLastId(
        QStringLiteral("3"), [&successes](QNLiveMessageListModel &, const auto &, const auto &) { ++successes; });
    QTRY_COMPARE(successes, 2);
    const QList<RecordedRequest> sent = requestsBeforeFlush();
    QCOMPARE(sent.size(), 2);
    // The next poll goes out with the new last id.
    QCOMPARE(sent.last().queryValue(QStringLiteral("lastid")), QStringLiteral("3"));
}

// The server had what a poll brings before the user asked a question while it was on
// its way: the question, put at the end at once, stays behind the poll's messages. One
// asked before the poll went out stays where it stood.
void tst_QNLiveMessageListModel::questionAskedWhileThePollIsOutStaysBehindItsMessages()
{
    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::json(reply(1, QStringLiteral("n3,n4"))));
    m_model->setMessageItems(records(QStringLiteral("n1,n2")));
    m_model->appendMessageItem(QNLiveMessageItem::localQuestionWithContent(QStringLiteral("asked before")));
    // The poll's reply is held at the server until released, so a second question can be appended
    // while the poll is out.
    m_server->holdReplies(kMain, "/live/getnew2/");
    const std::shared_ptr<Outcome> poll = start(QStringLiteral("updates"), QStringLiteral("2"));
    // Waits until the poll has reached the server before appending, so the question is asked while
    // it is out.
    QTRY_COMPARE(m_server->heldReplyCount(), 1);
    m_model->appendMessageItem(QNLiveMessageItem::localQuestionWithContent(QStringLiteral("asked meanwhile")));
    m_server->releaseHeldReplies();
    QTRY_COMPARE(poll->successes, 1);

    QCOMPARE(poll->added, QStringLiteral("n3,n4"));
    // The poll's messages go in at 3 and 4: after the question asked before, ahead of the one
    // asked meanwhile.
    QCOMPARE(poll->positions, (QList<int>{3, 4}));
    QCOMPARE(tokens(m_model->messageItems()), QStringLiteral("n1,n2,q,n3,n4,q"));
    QCOMPARE(m_model->messageAt(2)->content(), QStringLiteral("asked before"));
    QCOMPARE(m_model->messageAt(5)->content(), QStringLiteral("asked meanwhile"));
    // The base model's items follow the same six records.
    QCOMPARE(m_model->items().size(), 6);

    // The next poll, the question not yet on the server: what it brings goes behind it.
    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::json(reply(1, QStringLiteral("n5"))));
    run(QStringLiteral("updates"), QStringLiteral("4"));
    QCOMPARE(tokens(m_model->messageItems()), QStringLiteral("n1,n2,q,n3,n4,q,n5"));
}

void tst_QNLiveMessageListModel::failedPollDoesNotBlockTheNext()
{
    // The reply announces a 40-byte body and sends one byte, so the poll fails as a transport
    // error.
    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{"));
    m_model->setMessageItems(records(QStringLiteral("n1")));
    const Outcome failed = run(QStringLiteral("updates"), QStringLiteral("1"));
    QCOMPARE(failed.failures, 1);
    QCOMPARE(failed.successes, 0);
    // The failed poll no longer counts as loading, so the next one is sent.
    QVERIFY(!m_model->isLoadingUpdates());

    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::json(reply(1, QStringLiteral("n2"))));
    const Outcome next = run(QStringLiteral("updates"), QStringLiteral("1"));
    QCOMPARE(next.successes, 1);
    QCOMPARE(tokens(m_model->messageItems()), QStringLiteral("n1,n2"));
}

void tst_QNLiveMessageListModel::filterChangeTakesEffectWithNextRequest()
{
    m_server->setReply(kMain, "/live/getlist2", ScriptedReply::json(reply(1, QStringLiteral("n1"))));
    m_model->updateAuthorFilter(QNAuthorFilterKindBreakingNews, false);   // 1 → 3
    QCOMPARE(m_model->authorFilter(), 3u);
    // The list was empty before and still is.
    QCOMPARE(tokens(m_model->messageItems()), QString());
    run(QStringLiteral("load"), QString());
    // The next first page already sends the new filter as type=3.
    QCOMPARE(requestsBeforeFlush().last().queryValue(QStringLiteral("type")), QStringLiteral("3"));
}

void tst_QNLiveMessageListModel::repliesTheListHasOutgrownAreDropped_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("first");     // asked first, superseded
    QTest::addColumn<QString>("then");      // "load", "timeaxis" or "filter" (异动君 off)
    QTest::addColumn<QString>("list");

    // Replies: first page n1,n2; older page n0; newer page n3; poll n9; a jump asked
    // first n4,n5, a jump asked later n5,n6.
    QTest::newRow("jump, then first page") << "" << "timeaxis" << "load" << "n1,n2";
    QTest::newRow("first page, then jump") << "" << "load" << "timeaxis" << "n5,n6";
    QTest::newRow("jump, then another jump") << "" << "timeaxis" << "timeaxis" << "n5,n6";
    QTest::newRow("older page, then first page") << "n1,n2" << "previous" << "load" << "n1,n2";
    QTest::newRow("newer page, then jump") << "n1,n2" << "next" << "timeaxis" << "n5,n6";
    QTest::newRow("first page, then sender switch") << "n7" << "load" << "filter" << "n7";
    QTest::newRow("jump, then sender switch") << "n7" << "timeaxis" << "filter" << "n7";
    QTest::newRow("poll, then sender switch") << "n7" << "updates" << "filter" << "n7";
    // The poll asked about the list the jump replaced; its messages are asked for
    // again from the newest id the screen knows.
    QTest::newRow("poll, then jump") << "n1,n2" << "updates" << "timeaxis" << "n5,n6";
}

// A load that replaces the list, or a change of the sender filter, supersedes what
// was asked about the list before: that request is cancelled (nothing of it stays
// on the server), its answer reaches nobody, and the list stays as the later load
// left it.
void tst_QNLiveMessageListModel::repliesTheListHasOutgrownAreDropped()
{
    QFETCH(QString, initial);
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(QString, list);

    // Older pages carry ctype and get n0; first pages carry none and get n1,n2.
    m_server->setHandler(kMain, "/live/getlist2", [](const RecordedRequest &request) {
        const bool older = request.queryKeys().contains(QStringLiteral("ctype"));
        return ScriptedReply::json(reply(1, older ? QStringLiteral("n0") : QStringLiteral("n1,n2")));
    });
    m_server->setReply(kMain, "/index/getLaterList2/", ScriptedReply::json(reply(1, QStringLiteral("n3"))));
    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::json(reply(1, QStringLiteral("n9"))));
    // A jump's page starts at the message it was asked for.
    m_server->setHandler(kMain, "/index/getLaterList", [](const RecordedRequest &request) {
        // A jump's page starts at its lastid: "n4" gives n4,n5 and "n5" gives n5,n6, so the final
        // list shows which jump won.
        const int from = request.queryValue(QStringLiteral("lastid")).toInt();
        return ScriptedReply::json(reply(1, QStringLiteral("n%1,n%2").arg(from).arg(from + 1)));
    });
    const QHash<QString, QByteArray> paths{{QStringLiteral("load"), "/live/getlist2"},
                                           {QStringLiteral("previous"), "/live/getlist2"},
                                           {QStringLiteral("next"), "/index/getLaterList2/"},
                                           {QStringLiteral("updates"), "/live/getnew2/"},
                                           {QStringLiteral("timeaxis"), "/index/getLaterList"}};
    m_model->setMessageItems(records(initial));

    // The first request's reply is held, so it is still out when the second operation starts.
    m_server->holdReplies(kMain, paths.value(first));
    // The poll takes a bare id; the jump reads "n4" as a coordinate and the pages ignore it.
    const QString firstArgument = first == u"updates" ? QStringLiteral("2") : QStringLiteral("n4");
    const std::shared_ptr<Outcome> outdated = start(first, firstArgument);
    QVERIFY(m_server->waitForRequests(1));
    QCOMPARE(m_server->unansweredRequestCount(kMain, paths.value(first)), 1);
    if (then == u"filter") {
        m_model->updateAuthorFilter(QNAuthorFilterKindUnusualMoves, false);
    } else {
        const std::shared_ptr<Outcome> later = start(then, QStringLiteral("n5"));
        QVERIFY(m_server->waitForRequests(2));
        // When both operations use the same path both replies are held; the later one, index 1, is
        // released so the later load can land.
        if (m_server->heldReplyCount() == 2)
            QVERIFY(m_server->releaseHeldReply(1));
        QTRY_COMPARE(later->successes, 1);
    }
    // No request is left unanswered: the superseded one was cancelled at the server.
    QTRY_COMPARE(m_server->unansweredRequestCount(kMain), 0);

    // Releasing now sends the held reply toward a request that is already cancelled.
    m_server->releaseHeldReplies();
    // The flush makes sure anything that could still arrive has been handled before the callbacks
    // are counted.
    requestsBeforeFlush();
    QCOMPARE(outdated->calls(), 0);
    QCOMPARE(tokens(m_model->messageItems()), list);
    QVERIFY(!m_model->isLoadingUpdates());
    // Neither the poll flag nor the replacing flag may be left set by the dropped request.
    QVERIFY(!m_model->isReplacingList());
}

void tst_QNLiveMessageListModel::loadsAskedWhileTheListIsReplaced_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("jumpLands");
    QTest::addColumn<QString>("list");

    // Replies: older page n0, newer page n3, poll n9; the jump's page n5,n6.
    QTest::newRow("older page, jump lands") << "previous" << true << "n5,n6";
    QTest::newRow("newer page, jump lands") << "next" << true << "n5,n6";
    QTest::newRow("poll, jump lands") << "updates" << true << "n5,n6";
    // A jump that is refused leaves the list it was asked to replace: what was asked
    // about that list meanwhile still belongs to it.
    QTest::newRow("older page, jump refused") << "previous" << false << "n0,n1,n2";
    QTest::newRow("newer page, jump refused") << "next" << false << "n1,n2,n3";
    QTest::newRow("poll, jump refused") << "updates" << false << "n1,n2,n9";
}

// A page or a poll asked while a jump is out, answered after the jump's page has
// replaced the list: it was asked about the list that went, so it is cancelled when
// the page lands and changes nothing.
void tst_QNLiveMessageListModel::loadsAskedWhileTheListIsReplaced()
{
    QFETCH(QString, operation);
    QFETCH(bool, jumpLands);
    QFETCH(QString, list);

    // Each operation gets a distinct reply, so the final list shows which ones landed.
    m_server->setReply(kMain, "/live/getlist2", ScriptedReply::json(reply(1, QStringLiteral("n0"))));
    m_server->setReply(kMain, "/index/getLaterList2/", ScriptedReply::json(reply(1, QStringLiteral("n3"))));
    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::json(reply(1, QStringLiteral("n9"))));
    // Code 1 lets the jump land; code 0 refuses it.
    m_server->setReply(kMain, "/index/getLaterList", ScriptedReply::json(reply(jumpLands ? 1 : 0, QStringLiteral("n5,n6"))));
    const QHash<QString, QByteArray> paths{{QStringLiteral("previous"), "/live/getlist2"},
                                           {QStringLiteral("next"), "/index/getLaterList2/"},
                                           {QStringLiteral("updates"), "/live/getnew2/"}};
    m_model->setMessageItems(records(QStringLiteral("n1,n2")));

    m_server->holdReplies(kMain, "/index/getLaterList");
    const std::shared_ptr<Outcome> jump = start(QStringLiteral("timeaxis"), QStringLiteral("n5"));
    QVERIFY(m_server->waitForRequests(1));
    // While the jump is out the model reports the list as being replaced.
    QVERIFY(m_model->isReplacingList());
    m_server->holdReplies(kMain, paths.value(operation));
    // The "2" is the poll's last id; the pages ignore it.
    const std::shared_ptr<Outcome> asked = start(operation, QStringLiteral("2"));
    QVERIFY(m_server->waitForRequests(2));
    // Both the jump's reply and the second request's reply are held.
    QCOMPARE(m_server->heldReplyCount(), 2);

    // The jump's reply, held first, is released first.
    QVERIFY(m_server->releaseHeldReply(0));
    QTRY_COMPARE(jump->calls(), 1);
    QCOMPARE(jump->successes, jumpLands ? 1 : 0);
    // A landed jump cancels at the server the request asked meanwhile.
    if (jumpLands)
        QTRY_COMPARE(m_server->unansweredRequestCount(kMain, paths.value(operation)), 0);
    m_server->releaseHeldReplies();
    requestsBeforeFlush();
    // After a landed jump the asked operation gets no callback; after a refused one it completes
    // and its records join the old list, n0 in front of n1,n2 for an older page.
    QCOMPARE(asked->calls(), jumpLands ? 0 : 1);
    QCOMPARE(tokens(m_model->messageItems()), list);
    QVERIFY(!m_model->isLoadingUpdates());
}

void tst_QNLiveMessageListModel::baseItemsMirrorTheRecords()
{
    m_server->setReply(kMain, "/live/getnew2/", ScriptedReply::json(reply(1, QStringLiteral("n2"))));
    m_model->setMessageItems(records(QStringLiteral("n1")));
    run(QStringLiteral("updates"), QStringLiteral("1"));
    const QNBaseListModel &base = *m_model;
    QCOMPARE(base.items().size(), 2);
    // Each base item wraps the same shared record the model lists, not a copy.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(base.items().at(i).value<std::shared_ptr<QNLiveMessageItem>>().get(), m_model->messageAt(i).get());
}

void tst_QNLiveMessageListModel::replyAfterModelIsGoneIsDropped()
{
    ScriptedReply slow = ScriptedReply::json(reply(1, QStringLiteral("n3")));
    // The delay keeps the first page outstanding when the model is destroyed.
    slow.delayMs = 200;
    m_server->setReply(kMain, "/live/getlist2", slow);
    int calls = 0;
    m_model->loadOnSuccess([&calls](QNBaseListModel &) { ++calls; }, [&calls](QNBaseListModel &, const Error &) { ++calls; });
    QVERIFY(m_server->waitForRequests(1));
    // The model goes while its request is still out.
    m_model.reset();
    // The flush answers well after the slow reply, so that one has been handled.
    ScriptedReply slower = ScriptedReply::json(R"({"code":1})");
    // Longer than the 200 ms delay, so the slow reply has arrived and been handled by the time the
    // flush returns.
    slower.delayMs = 600;
    m_server->setReply(kMain, "/flush", slower);
    requestsBeforeFlush();
    // Neither callback ran for a model that no longer exists.
    QCOMPARE(calls, 0);
}

VELKO_TEST_GUILESS_MAIN(tst_QNLiveMessageListModel)
#include "tst_qnlivemessagelistmodel.moc"
