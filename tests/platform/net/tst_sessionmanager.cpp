#include "platform/net/SessionManager.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"
#include "support/TlsStandIn.h"

#include <QtTest>
#include <memory>
#include <optional>

namespace {
// Filled by the completion callback; calls counts how often it ran, so the test can require
// exactly one completion.
struct Outcome {
    int calls = 0;
    HTTPURLResponse response;
    Error error;
};
} // namespace

class tst_SessionManager : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void redirectToHttpsVerifiesTheHostItLeadsTo_data();
    void redirectToHttpsVerifiesTheHostItLeadsTo();

private:
    std::unique_ptr<TestHome> m_home;
};

void tst_SessionManager::init()
{
    m_home = std::make_unique<TestHome>();
}

void tst_SessionManager::cleanup()
{
    SessionManager::resetSharedNetworkAccessManager();
    m_home.reset();
}

void tst_SessionManager::redirectToHttpsVerifiesTheHostItLeadsTo_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<RequestEffect>("effect");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("arrives"); // the method the secure server gets; empty: nothing gets there

    // A 307 keeps the POST and its body; a 302 turns the POST into a GET, which the row records as
    // the method expected at the landing.
    QTest::newRow("change, 307: method and body go on")
        << QByteArray("POST") << RequestEffect::Changes << 307 << true << QByteArray("POST");
    QTest::newRow("change, 302: goes on as a GET")
        << QByteArray("POST") << RequestEffect::Changes << 302 << true << QByteArray("GET");
    QTest::newRow("read, 302") << QByteArray("GET") << RequestEffect::Reads << 302 << true << QByteArray("GET");
    // An empty arrives value selects the early-return branch below: an error is required and the
    // landing path must stay untouched.
    QTest::newRow("change, to a certificate nobody trusts")
        << QByteArray("POST") << RequestEffect::Changes << 307 << false << QByteArray();
}

// A server moves a request made over plain HTTP to HTTPS. The hop there checks the
// certificate against the host it leads to, as any HTTPS request does: the request
// arrives where the certificate is trusted, and nowhere where it is not.
void tst_SessionManager::redirectToHttpsVerifiesTheHostItLeadsTo()
{
    QFETCH(QByteArray, method);
    QFETCH(RequestEffect, effect);
    QFETCH(int, status);
    QFETCH(bool, trusted);
    QFETCH(QByteArray, arrives);

    StandInServer plain({QStringLiteral("main")});
    StandInServer secure({QStringLiteral("secure")}, nullptr, {}, QHostAddress(QHostAddress::LocalHost),
                         TlsStandIn::serverConfiguration());
    QVERIFY(plain.isListening());
    QVERIFY(secure.isListening());
    QVERIFY(secure.baseAddress(QStringLiteral("secure")).startsWith(QLatin1String("https://127.0.0.1:")));
    // An empty JSON reply with the row's status, whose Location header points at the secure
    // server's /landing.
    ScriptedReply moved = ScriptedReply::json("", status);
    moved.headers.append(
        {"Location", (secure.baseAddress(QStringLiteral("secure")) + QStringLiteral("/landing")).toUtf8()});
    plain.setReply(QStringLiteral("main"), "/change", moved);
    secure.setReply(QStringLiteral("secure"), "/landing", ScriptedReply::json(R"({"code":1})"));
    // A Trust object exists only in rows marked trusted, and it lives until the test returns;
    // untrusted rows run without one.
    std::optional<TlsStandIn::Trust> trust;
    if (trusted)
        trust.emplace();

    SessionManager client(QUrl(plain.baseAddress(QStringLiteral("main"))));
    URLRequest request;
    request.method = method;
    request.url = QUrl(plain.baseAddress(QStringLiteral("main")) + QStringLiteral("/change"));
    // Only POST rows get a form body, so the 307 row can check that the body survives and the 302
    // row can check that it is dropped.
    if (method == "POST") {
        request.body = "note=1";
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
    }
    // Held by shared_ptr, so the lambda's copy keeps the record alive for as long as the callback
    // can run.
    auto outcome = std::make_shared<Outcome>();
    client
        .dataTaskWithRequest(request, effect,
                             [outcome](const HTTPURLResponse &r, const QJsonValue &, const Error &e) {
                                 ++outcome->calls;
                                 outcome->response = r;
                                 outcome->error = e;
                             })
        ->resume();
    // Waits up to 10 seconds for the single completion, because the redirect and the TLS handshake
    // finish asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 10000);

    // The plain server sees the original request exactly once in every row, whether or not the hop
    // to HTTPS succeeds.
    QCOMPARE(plain.requests(QStringLiteral("main"), "/change").size(), 1);
    const QList<RecordedRequest> landed = secure.requests(QStringLiteral("secure"), "/landing");
    if (arrives.isEmpty()) {
        QVERIFY(outcome->error);
        QCOMPARE(landed.size(), 0);
        return;
    }
    QVERIFY2(outcome->error.isNull(), qPrintable(outcome->error.localizedDescription()));
    QCOMPARE(outcome->response.statusCode, 200);
    QCOMPARE(outcome->response.url.scheme(), QStringLiteral("https"));
    QCOMPARE(landed.size(), 1);
    QCOMPARE(landed.first().method, arrives);
    // A body is expected only when a POST arrives; for the 302 row the GET must arrive without it.
    QCOMPARE(landed.first().body, arrives == "POST" ? QByteArray("note=1") : QByteArray());
}

VELKO_TEST_GUILESS_MAIN(tst_SessionManager)
#include "tst_sessionmanager.moc"
