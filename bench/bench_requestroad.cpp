// Cost of the request road's pure steps: building a decorated query and
// decoding a large feed reply, clean and wrapped in stray bytes.
#include "core/net/QNJSONResponseSerializer.h"
#include "core/net/QNRequestSerializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// The reply built in initTestCase() is kept in m_feed and shared by both rows of the decode
// benchmark, so each round of decodeFeedReply() times decoding alone and never the building of the
// reply.
class bench_RequestRoad : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void buildDecoratedGet();
    void decodeFeedReply_data();
    void decodeFeedReply();

private:
    QByteArray m_feed;
};

void bench_RequestRoad::initTestCase()
{
    QJsonArray items;
    // 2000 entries with ids 100000 to 101999 and authors alternating between 1 and 2; the minute
    // is padded to two digits, so i = 5 and i = 65 both give "10:05".
    for (int i = 0; i < 2000; ++i) {
        items.append(QJsonObject{{QStringLiteral("id"), 100000 + i},
                                 {QStringLiteral("content"), QStringLiteral("<p>消息 %1 <a href=\"stock://sh600000\">浦发银行</a></p>").arg(i)},
                                 {QStringLiteral("author"), i % 2 + 1},
                                 {QStringLiteral("pubtime"), QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'))}});
    }
    m_feed = QJsonDocument(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("data"), items}}).toJson(QJsonDocument::Compact);
}

void bench_RequestRoad::buildDecoratedGet()
{
    QNRequestSerializer serializer;
    // The serializer is set up once, outside the timed loop, so each round times only building the
    // request from the same three parameters.
    serializer.setAppendUserAgentAndTimestamp(true);
    const QVariantMap params{{QStringLiteral("type"), QStringLiteral("4")},
                             {QStringLiteral("from"), QStringLiteral("1")},
                             {QStringLiteral("lastid"), QStringLiteral("123456")}};
    QBENCHMARK {
        const URLRequest r = serializer.requestWithNetworkAddress(QStringLiteral("http://127.0.0.1:18802"),
                                                                  QStringLiteral("live/getnew2/"), "GET", params, false);
        Q_UNUSED(r);
    }
}

void bench_RequestRoad::decodeFeedReply_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("clean") << m_feed;
    // The same JSON with a leading comment and trailing newlines, so the two rows time the clean
    // reply and the wrapped one from identical content.
    QTest::newRow("wrapped in stray bytes") << QByteArray("<!-- debug -->") + m_feed + "\n\n\n";
}

void bench_RequestRoad::decodeFeedReply()
{
    QFETCH(QByteArray, body);
    QNJSONResponseSerializer serializer;
    HTTPURLResponse response;
    // Status and header are set once before the loop; each round times only
    // responseObjectForResponse() on the fetched body.
    response.statusCode = 200;
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    QBENCHMARK {
        Error error;
        const QJsonValue v = serializer.responseObjectForResponse(response, body, &error);
        Q_UNUSED(v);
    }
}

// Nothing here lays out or draws text, so a core application object without a GUI is enough.
QTEST_GUILESS_MAIN(bench_RequestRoad)
#include "bench_requestroad.moc"
