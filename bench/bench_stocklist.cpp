// Cost of reading the full stock list: decoding a 5,000-entry reply and building
// the search entries, beside a plain JSON decode of the same bytes (the anchor),
// and beside the same entries built by walking the decoded document.
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/StockListReplyReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class bench_StockList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void plainJsonDecode();
    void decodeAndBuildEntries();
    void decodeAndBuildEntriesThroughTheDocument();

private:
    QByteArray m_reply;
};

void bench_StockList::initTestCase()
{
    const QString names[] = {QStringLiteral("华兴科技"), QStringLiteral("东方电子"), QStringLiteral("中天医药"),
                             QStringLiteral("金山软件"), QStringLiteral("长江电力")};
    const QString spells[] = {QStringLiteral("HXKJ"), QStringLiteral("DFDZ"), QStringLiteral("ZTYY"),
                              QStringLiteral("JSRJ"), QStringLiteral("CJDL")};
    QJsonArray data;
    for (int i = 0; i < 5000; ++i) {
        // Shanghai, Shenzhen main board and growth board codes, bare as the list sends them.
        const int base = i % 3 == 0 ? 600000 : (i % 3 == 1 ? 0 : 300000);
        const QString code = QStringLiteral("%1").arg(base + i, 6, 10, QLatin1Char('0'));
        data.append(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("c"), code},
                                                                     {QStringLiteral("n"), names[i % 5]},
                                                                     {QStringLiteral("p"), spells[i % 5]}}}});
    }
    m_reply = QJsonDocument(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QString()},
                                        {QStringLiteral("data"), data}})
                  .toJson(QJsonDocument::Compact);
    QVERIFY(QNOptionalAddStocksListModel::itemsFromReplyBody(m_reply)->size() == 5000);
    // The usual reply is read in one pass, not through the document.
    QVERIFY(StockListReplyReader::read(m_reply).has_value());
}

void bench_StockList::plainJsonDecode()
{
    QBENCHMARK {
        const QJsonDocument document = QJsonDocument::fromJson(m_reply);
        Q_UNUSED(document);
    }
}

void bench_StockList::decodeAndBuildEntries()
{
    QBENCHMARK {
        const auto items = QNOptionalAddStocksListModel::itemsFromReplyBody(m_reply);
        Q_UNUSED(items);
    }
}

void bench_StockList::decodeAndBuildEntriesThroughTheDocument()
{
    QBENCHMARK {
        const auto items = QNOptionalAddStocksListModel::itemsFromReplyDocument(m_reply);
        Q_UNUSED(items);
    }
}

QTEST_GUILESS_MAIN(bench_StockList)
#include "bench_stocklist.moc"
