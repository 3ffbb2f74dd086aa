#include "platform/net/LatestRequest.h"
#include "platform/net/SessionManager.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QtTest>
#include <memory>

namespace {
// What came back to the holder's user for one request: whether its answer was used,
// and the error it completed with.
struct Answer {
    bool completed = false;
    bool used = false;
    Error error;
};
} // namespace

class tst_LatestRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void aNewRequestCancelsTheOneItSupersedes();
    void supersededAnswersReachNobody();
    void cancelLeavesNothingRunning();
    void aHolderGoingAwayCancelsItsRequest();
    void everyStepOfASupersededRequestIsCancelled();
    void answersReachNobodyOnceTheHolderIsGone();
    void endingTheScopeSupersedesEveryHolderInIt();

private:
    // Starts a GET of `path` through `holder`; the answer lands in the returned record.
    std::shared_ptr<Answer> start(LatestRequest &holder, const QByteArray &path);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<StandInServer> m_server;
    std::unique_ptr<SessionManager> m_client;
};

void tst_LatestRequest::init()
{
    m_home = std::make_unique<TestHome>();
    m_server = std::make_unique<StandInServer>(QStringList{QStringLiteral("main")});
    QVERIFY(m_server->isListening());
    m_client = std::make_unique<SessionManager>(QUrl(m_server->baseAddress(QStringLiteral("main"))));
}

void tst_LatestRequest::cleanup()
{
    m_client.reset();
    m_server.reset();
    SessionManager::resetSharedNetworkAccessManager();
    m_home.reset();
}

std::shared_ptr<Answer> tst_LatestRequest::start(LatestRequest &holder, const QByteArray &path)
{
    auto answer = std::make_shared<Answer>();
    const LatestRequest::Ticket ticket = holder.begin();
    URLRequest request;
    request.url = QUrl(m_server->baseAddress(QStringLiteral("main")) + QString::fromLatin1(path));
    auto use = holder.answer(ticket, [answer](const Error &) { answer->used = true; });
    DataTask *task = m_client->dataTaskWithRequest(
        request, RequestEffect::Reads, [answer, use](const HTTPURLResponse &, const QJsonValue &, const Error &error) mutable {
            answer->completed = true;
            answer->error = error;
            use(error);
        });
    holder.attach(ticket, task);
    task->resume();
    return answer;
}

// A hung server holds at most the one request that still counts: each new one cancels
// the one before, whose connection closes.
void tst_LatestRequest::aNewRequestCancelsTheOneItSupersedes()
{
    ScriptedReply hang;
    hang.neverAnswer = true;
    m_server->setReply(QStringLiteral("main"), "/hang", hang);
    LatestRequest holder;
    QList<std::shared_ptr<Answer>> answers;
    for (int i = 0; i < 4; ++i) {
        answers << start(holder, "/hang");
        QVERIFY(m_server->waitForRequests(i + 1));
        QTRY_COMPARE(m_server->unansweredRequestCount(QStringLiteral("main"), "/hang"), 1);
    }
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(answers.at(i)->completed);
        QVERIFY(!answers.at(i)->used);
        QCOMPARE(answers.at(i)->error.code, int(URLErrorCancelled));
    }
    QVERIFY(holder.isRunning());
    QVERIFY(!answers.last()->completed);
}

// An answer that arrives after a later request began is not used, whichever order the
// server answers in; the later one is.
void tst_LatestRequest::supersededAnswersReachNobody()
{
    m_server->setReply(QStringLiteral("main"), "/list", ScriptedReply::json(R"({"code":1})"));
    m_server->holdReplies(QStringLiteral("main"), "/list");
    LatestRequest holder;
    auto first = start(holder, "/list");
    QVERIFY(m_server->waitForRequests(1));
    auto second = start(holder, "/list");
    QVERIFY(m_server->waitForRequests(2));
    m_server->releaseHeldReplies();
    QTRY_VERIFY(first->completed && second->completed);
    QVERIFY(!first->used);
    QVERIFY(second->used);
    QVERIFY(!second->error);
    QVERIFY(!holder.isRunning());
}

void tst_LatestRequest::cancelLeavesNothingRunning()
{
    ScriptedReply hang;
    hang.neverAnswer = true;
    m_server->setReply(QStringLiteral("main"), "/hang", hang);
    LatestRequest holder;
    auto answer = start(holder, "/hang");
    QVERIFY(m_server->waitForRequests(1));
    holder.cancel();
    QVERIFY(!holder.isRunning());
    QTRY_VERIFY(answer->completed);
    QVERIFY(!answer->used);
    QTRY_COMPARE(m_server->unansweredRequestCount(QStringLiteral("main"), "/hang"), 0);
}

void tst_LatestRequest::aHolderGoingAwayCancelsItsRequest()
{
    ScriptedReply hang;
    hang.neverAnswer = true;
    m_server->setReply(QStringLiteral("main"), "/hang", hang);
    auto completed = std::make_shared<bool>(false);
    {
        LatestRequest holder;
        const LatestRequest::Ticket ticket = holder.begin();
        URLRequest request;
        request.url = QUrl(m_server->baseAddress(QStringLiteral("main")) + QStringLiteral("/hang"));
        DataTask *task = m_client->dataTaskWithRequest(
            request, RequestEffect::Reads, [completed](const HTTPURLResponse &, const QJsonValue &, const Error &) { *completed = true; });
        holder.attach(ticket, task);
        task->resume();
        QVERIFY(m_server->waitForRequests(1));
    }
    QTRY_VERIFY(*completed);
    QTRY_COMPARE(m_server->unansweredRequestCount(QStringLiteral("main"), "/hang"), 0);
}

// A request of several steps (a read, then questions side by side) holds all their
// tasks: superseding it cancels each of them, and their answers reach nobody.
void tst_LatestRequest::everyStepOfASupersededRequestIsCancelled()
{
    ScriptedReply hang;
    hang.neverAnswer = true;
    m_server->setReply(QStringLiteral("main"), "/hang", hang);
    LatestRequest holder;
    const LatestRequest::Ticket ticket = holder.begin();
    auto completions = std::make_shared<int>(0);
    auto used = std::make_shared<int>(0);
    for (int i = 0; i < 3; ++i) {
        URLRequest request;
        request.url = QUrl(m_server->baseAddress(QStringLiteral("main")) + QStringLiteral("/hang"));
        DataTask *task = m_client->dataTaskWithRequest(
            request, RequestEffect::Reads, [&holder, ticket, completions, used](const HTTPURLResponse &, const QJsonValue &, const Error &) {
                ++*completions;
                if (holder.isCurrent(ticket))
                    ++*used;
            });
        holder.attach(ticket, task);
        task->resume();
    }
    QVERIFY(m_server->waitForRequests(3));
    QTRY_COMPARE(m_server->unansweredRequestCount(QStringLiteral("main"), "/hang"), 3);

    auto next = start(holder, "/hang");
    QVERIFY(m_server->waitForRequests(4));
    QTRY_COMPARE(*completions, 3);
    QCOMPARE(*used, 0);
    QTRY_COMPARE(m_server->unansweredRequestCount(QStringLiteral("main"), "/hang"), 1);
    QVERIFY(!next->completed);
}

// The server answers after the holder (and the object it belongs to) went away: the
// wrapped completion never runs, so it may use its owner freely.
void tst_LatestRequest::answersReachNobodyOnceTheHolderIsGone()
{
    m_server->setReply(QStringLiteral("main"), "/list", ScriptedReply::json(R"({"code":1})"));
    m_server->holdReplies(QStringLiteral("main"), "/list");
    auto used = std::make_shared<bool>(false);
    std::function<void(const Error &)> late;
    {
        LatestRequest holder;
        late = holder.answer(holder.begin(), [used](const Error &) { *used = true; });
    }
    late(Error());
    QVERIFY(!*used);

    // The same through a task that the holder still carried when it went.
    auto answer = std::make_shared<std::shared_ptr<Answer>>();
    {
        LatestRequest holder;
        *answer = start(holder, "/list");
        QVERIFY(m_server->waitForRequests(1));
    }
    m_server->releaseHeldReplies();
    QTRY_VERIFY((*answer)->completed);
    QVERIFY(!(*answer)->used);
}

// A scope's end (a list replaced, a session ended) supersedes the request of every
// holder in it, whichever kind, and of no holder outside it; a request asked after
// the end answers.
void tst_LatestRequest::endingTheScopeSupersedesEveryHolderInIt()
{
    m_server->setReply(QStringLiteral("main"), "/list", ScriptedReply::json(R"({"code":1})"));
    m_server->holdReplies(QStringLiteral("main"), "/list");
    RequestScope scope;
    LatestRequest page(&scope);
    LatestRequest poll(&scope);
    LatestRequest outside;
    const quint64 generation = scope.generation();
    auto pageAnswer = start(page, "/list");
    auto pollAnswer = start(poll, "/list");
    auto outsideAnswer = start(outside, "/list");
    QVERIFY(m_server->waitForRequests(3));

    scope.end();
    QCOMPARE(scope.generation(), generation + 1);
    QVERIFY(!page.isRunning());
    QVERIFY(!poll.isRunning());
    QVERIFY(outside.isRunning());
    auto after = start(page, "/list");
    QVERIFY(m_server->waitForRequests(4));
    m_server->releaseHeldReplies();
    QTRY_VERIFY(pageAnswer->completed && pollAnswer->completed && outsideAnswer->completed && after->completed);
    QVERIFY(!pageAnswer->used);
    QVERIFY(!pollAnswer->used);
    QVERIFY(outsideAnswer->used);
    QVERIFY(after->used);
}

VELKO_TEST_GUILESS_MAIN(tst_LatestRequest)
#include "tst_latestrequest.moc"
