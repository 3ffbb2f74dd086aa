// Cost of reading the full stock list: decoding a 5,000-entry reply and building
// the search entries, beside a plain JSON decode of the same bytes, so that the
// share of building the entries (prefixing codes, copying texts) shows.
#include "market/model/QNOptionalAddStocksListModel.h"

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

QTEST_GUILESS_MAIN(bench_StockList)
#include "bench_stocklist.moc"
