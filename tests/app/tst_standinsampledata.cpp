// The sample data the stand-in server program serves, read as the application reads it.
#include "live/QNLiveMessagesViewController.h"
#include "live/model/QNLiveMessageItem.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "platform/text/AttributedString.h"
#include "support/StandInServer.h"
#include "support/TestMain.h"

#include "StandInData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

namespace {

const QString kMain = QStringLiteral("main");
const QString kQuotation = QStringLiteral("quotation");

QByteArray fetch(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(20000))
        return {};
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

QJsonValue fetchJson(const QString &url)
{
    const QJsonDocument document = QJsonDocument::fromJson(fetch(url));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

class tst_StandInSampleData : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void feedLinksOnlyStocksItQuotes();

private:
    std::unique_ptr<StandInServer> m_server;
};

void tst_StandInSampleData::init()
{
    m_server = std::make_unique<StandInServer>();
    QVERIFY(m_server->isListening());
    m_server->applyToConfiguration();
    StandInData *data = new StandInData(m_server.get());
    data->install();
}

void tst_StandInSampleData::cleanup()
{
    m_server.reset();
}

// A stock link of the feed opens the stock's detail, titled with the name the link
// carries: the stand-in must quote that stock, and list it under that name, or the
// detail shows zeros and an empty chart under a name the search does not know.
void tst_StandInSampleData::feedLinksOnlyStocksItQuotes()
{
    // The day's messages, as the feed pages back through them.
    QList<QJsonObject> messagesOfTheDay;
    QString lastId;
    for (int page = 0; page < 50; ++page) {
        QUrlQuery query{{QStringLiteral("type"), QStringLiteral("1")}};
        if (!lastId.isEmpty()) {
            query.addQueryItem(QStringLiteral("lastid"), lastId);
            query.addQueryItem(QStringLiteral("ctype"), QStringLiteral("1"));
        }
        const QJsonArray messages = fetchJson(m_server->baseAddress(kMain) + QStringLiteral("/live/getlist2?")
                                              + query.toString(QUrl::FullyEncoded))
                                        .toObject()
                                        .value(QStringLiteral("data"))
                                        .toArray();
        if (messages.isEmpty())
            break;
        qint64 oldest = -1;
        for (const QJsonValue &message : messages) {
            messagesOfTheDay << message.toObject();
            const qint64 id = message.toObject().value(QStringLiteral("nid")).toString().toLongLong();
            oldest = oldest < 0 ? id : qMin(oldest, id);
        }
        lastId = QString::number(oldest);
    }
    QVERIFY(messagesOfTheDay.size() > 30);

    // Every stock link of those messages, read as the feed reads a tap on it.
    QMap<QString, QString> linked; // prefixed code → the name the link shows and titles the detail with
    for (const QJsonObject &message : std::as_const(messagesOfTheDay)) {
        const auto item = QNLiveMessageItem::messageItemWithDictionary(message);
        QVERIFY(item);
        const AttributedString text = item->attributedContentWithOptions({});
        QMap<int, QString> shown; // link id → its text
        QMap<int, TextStyle> styles;
        for (const TextRun &run : text.runs()) {
            if (run.style.linkId == 0)
                continue;
            shown[run.style.linkId] += text.text().mid(run.start, run.length);
            styles.insert(run.style.linkId, run.style);
        }
        for (auto it = styles.cbegin(); it != styles.cend(); ++it) {
            const QString code = QNLiveMessagesViewController::stockCodeInLink(it->link.toString());
            QVERIFY2(!code.isEmpty(), qPrintable(it->link.toString()));
            const QString name = it->htmlAttributes.value(QStringLiteral("data-name")).toString();
            QCOMPARE(shown.value(it.key()), name);
            QVERIFY2(!linked.contains(code) || linked.value(code) == name, qPrintable(code));
            linked.insert(code, name);
        }
    }
    // The day runs through every sample message: every link the samples hold is seen.
    QFile samples(QStringLiteral(":/standin/live_messages.json"));
    QVERIFY(samples.open(QIODevice::ReadOnly));
    const QRegularExpression marker(QStringLiteral("\\{S:(s[hz][0-9]{6}):([^}]+)\\}"));
    QSet<QString> sampled;
    for (auto match = marker.globalMatch(QString::fromUtf8(samples.readAll())); match.hasNext();)
        sampled.insert(match.next().captured(1));
    QVERIFY(!sampled.isEmpty());
    QCOMPARE(QSet<QString>(linked.keyBegin(), linked.keyEnd()), sampled);

    // Quoted: one q.php request as the detail asks it, an entry with figures per stock.
    const QStringList codes = linked.keys();
    const QJsonObject quotes =
        fetchJson(m_server->baseAddress(kQuotation) + QStringLiteral("/q.php?l=") + codes.join(QLatin1Char(','))
                  + QStringLiteral("&f=json"))
            .toObject();
    // Listed under the link's name: the stock list the search and the subscriptions read.
    const std::optional<QNOptionalAddStocksItemList> listed =
        QNOptionalAddStocksListModel::itemsFromReplyBody(fetch(m_server->baseAddress(kMain) + QStringLiteral("/stock/list")));
    QVERIFY(listed);
    QHash<QString, QString> listedNames;
    for (const QNOptionalAddStocksItem &item : *listed)
        listedNames.insert(item.code(), item.name());
    QStringList faults;
    for (const QString &code : codes) {
        const QJsonArray quote = quotes.value(code).toArray();
        // The last close: a halted stock's price reads "0", its close never does.
        if (quote.size() <= 10 || quote.at(1).toString().toDouble() <= 0)
            faults << QStringLiteral("%1 %2: not quoted").arg(code, linked.value(code));
        if (listedNames.value(code) != linked.value(code))
            faults << QStringLiteral("%1 %2: listed as \"%3\"").arg(code, linked.value(code), listedNames.value(code));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

VELKO_TEST_MAIN(tst_StandInSampleData)
#include "tst_standinsampledata.moc"
