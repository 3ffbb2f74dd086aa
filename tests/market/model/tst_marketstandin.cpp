#include "market/model/QNConceptListModel.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

// The sample data the stand-in server program serves must be usable by the
// application: every listed code reads back to its own exchange, and the sector
// sectors name listed stocks.
class tst_MarketStandIn : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stockListIsRealistic();
    void conceptsNameListedStocks();
};

void tst_MarketStandIn::stockListIsRealistic()
{
    MarketStandIn market;
    QVERIFY(market.stockCount() > 3000 && market.stockCount() < 6000);

    QSet<QString> codes;
    QSet<QString> names;
    const QRegularExpression code(QStringLiteral("^(sh6|sz[03])\\d{5}$"));
    const QRegularExpression spell(QStringLiteral("^[A-Z]{2,6}$"));
    for (const MarketStandIn::Stock &stock : market.stocks()) {
        QVERIFY2(code.match(stock.code).hasMatch(), qPrintable(stock.code));
        QVERIFY2(spell.match(stock.spell).hasMatch(), qPrintable(stock.spell));
        QVERIFY(stock.lastClose > 1.0);
        codes.insert(stock.code);
        names.insert(stock.name);
    }
    QCOMPARE(codes.size(), market.stockCount());
    QCOMPARE(names.size(), market.stockCount());

    // The list goes out with bare codes, which must come back to the same exchange.
    const std::optional<QNOptionalAddStocksItemList> items =
        QNOptionalAddStocksListModel::itemsFromReplyBody(market.stockListBody());
    QVERIFY(items);
    QCOMPARE(items->size(), market.stockCount() + 3);
    for (qsizetype i = 0; i < market.stockCount(); ++i)
        QCOMPARE(items->at(i).code(), market.stocks().at(i).code);
    QCOMPARE(items->last().code(), QString::fromLatin1(qn::kGrowthEnterpriseIndexCode));
}

void tst_MarketStandIn::conceptsNameListedStocks()
{
    StandInEnvironment env;
    MarketStandIn market;
    market.install(env.server());
    QNConceptListModel model;
    bool loaded = false;
    model.loadOnSuccess([&](QNBaseListModel &) { loaded = true; });
    QTRY_VERIFY(loaded);
    QVERIFY(!model.todayConcepts().isEmpty());
    QVERIFY(!model.historyConcepts().isEmpty());
    for (const QNConceptItemList &list : {model.todayConcepts(), model.historyConcepts()}) {
        for (const QNConceptItem &sector : list) {
            QVERIFY(!sector.name().isEmpty());
            QVERIFY(sector.leadingStocks().size() >= 2);
            for (const auto &stock : sector.leadingStocks()) {
                const auto listed = market.stock(qn::stockCodeByPrefixedWithExchangeName(stock->code()));
                QVERIFY2(listed, qPrintable(stock->code()));
                QCOMPARE(stock->name(), listed->name);
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_MarketStandIn)
#include "tst_marketstandin.moc"
