/*
 * Checks that QNConceptItem::conceptWithDictionary turns a sector object into a name and a list of
 * leading-stock records, and that copies of an item share those records instead of holding their
 * own. The data-driven test flattens each stock to a code:name:rank string so a whole list
 * compares in one QCOMPARE. The copy test changes a record through one copy and reads it back
 * through the other.
 */
#include "market/model/QNConceptItem.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

class tst_QNConceptItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buildsFromConceptObject_data();
    void buildsFromConceptObject();
    void copiesShareLeadingStocks();
};

void tst_QNConceptItem::buildsFromConceptObject_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("stocks"); // "code:name:rank"

    // The rank comes from sort whether the server sends it as a number or as a string, and codes
    // are kept exactly as sent, prefixed or bare.
    QTest::newRow("three stocks in server order")
        << QByteArray(R"({"bk_name":"锂电池","stocks":[{"code":"300750","name":"宁德时代","sort":1},)"
                      R"({"code":"sz002460","name":"赣锋锂业","sort":"2"},{"code":"002594","name":"比亚迪","sort":3}]})")
        << QString::fromUtf8("锂电池")
        << QStringList{QString::fromUtf8("300750:宁德时代:1"), QString::fromUtf8("sz002460:赣锋锂业:2"),
                       QString::fromUtf8("002594:比亚迪:3")};
    QTest::newRow("empty stocks") << QByteArray(R"({"bk_name":"白酒","stocks":[]})") << QString::fromUtf8("白酒")
                                  << QStringList();
    QTest::newRow("missing stocks") << QByteArray(R"({"bk_name":"券商"})") << QString::fromUtf8("券商") << QStringList();
    QTest::newRow("stocks not an array") << QByteArray(R"({"bk_name":"券商","stocks":{"code":"1"}})")
                                         << QString::fromUtf8("券商") << QStringList();
    // Elements that are not objects are dropped rather than turned into empty records; a missing
    // sort leaves the rank empty, hence the trailing colon.
    QTest::newRow("non-object elements skipped")
        << QByteArray(R"({"bk_name":"X","stocks":[1,null,{"code":"600000","name":"浦发银行"}]})") << "X"
        << QStringList{QString::fromUtf8("600000:浦发银行:")};
    // Without bk_name the name must be a null string, not merely an empty one.
    QTest::newRow("missing name") << QByteArray(R"({"stocks":[]})") << QString() << QStringList();
}

void tst_QNConceptItem::buildsFromConceptObject()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(QStringList, stocks);

    const QNConceptItem sector = QNConceptItem::conceptWithDictionary(QJsonDocument::fromJson(json).object());
    QCOMPARE(sector.name(), name);
    // QString equality treats null and empty as equal, so nullness is compared on its own.
    QCOMPARE(sector.name().isNull(), name.isNull());
    QStringList got;
    for (const auto &stock : sector.leadingStocks()) {
        // Every stored record must be a live pointer; a null entry fails here before it is
        // dereferenced.
        QVERIFY(stock);
        got << stock->code() + QLatin1Char(':') + stock->name() + QLatin1Char(':') + stock->rank();
    }
    QCOMPARE(got, stocks);
}

void tst_QNConceptItem::copiesShareLeadingStocks()
{
    const QNConceptItem sector = QNConceptItem::conceptWithDictionary(
        QJsonDocument::fromJson(R"({"bk_name":"A","stocks":[{"code":"600000"}]})").object());
    const QNConceptItem copy = sector;
    // The flag is set through a const copy, so leadingStocks hands out pointers whose records stay
    // writable; seeing it through the original proves both items point at the same record.
    copy.leadingStocks().first()->setHasAdded(true);
    QVERIFY(sector.leadingStocks().first()->hasAdded());
    QVERIFY(sector.description().contains(QStringLiteral("name = A; leadingStocks = (<QNConceptLeadingStockItem:")));
}

VELKO_TEST_GUILESS_MAIN(tst_QNConceptItem)
#include "tst_qnconceptitem.moc"
