/*
 * Checks that stock records built from JSON objects read their fields as text. QNStockItem reads
 * code and name, and its subclass QNConceptLeadingStockItem also reads rank. Each record starts
 * with no quotation and with the added and suspended flags false. Records are handled through
 * shared pointers, so a change made through one copy of a pointer shows through every other copy.
 * The description text of each class is matched by a regular expression, including when it is
 * called through a base-class pointer.
 */
#include "market/model/QNConceptLeadingStockItem.h"
#include "market/model/QNStockItem.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
// Parses the text and takes its top-level object; text that is not valid JSON yields an empty
// object.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class tst_QNStockItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsCodeAndName_data();
    void readsCodeAndName();
    void leadingStockReadsRank_data();
    void leadingStockReadsRank();
    void recordsAreSharedByIdentity();
    void descriptions();
};

void tst_QNStockItem::readsCodeAndName_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("watchlist entry") << QByteArray(R"({"code":"sh600519","name":"贵州茅台"})") << "sh600519"
                                     << QString::fromUtf8("贵州茅台");
    QTest::newRow("bare code") << QByteArray(R"({"code":"000001","name":"平安银行"})") << "000001"
                               << QString::fromUtf8("平安银行");
    // A numeric code must come out as its decimal text and a null name as empty text, so the
    // reader converts these values instead of rejecting them.
    QTest::newRow("number and null") << QByteArray(R"({"code":600000,"name":null})") << "600000" << "";
    QTest::newRow("missing keys") << QByteArray("{}") << "" << "";
}

void tst_QNStockItem::readsCodeAndName()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, code);
    QFETCH(QString, name);

    // Every row, whatever keys it has, must also give a record with no quotation that is neither
    // added nor suspended.
    const auto item = QNStockItem::stockItemWithDictionary(object(json));
    QCOMPARE(item->code(), code);
    QCOMPARE(item->name(), name);
    QVERIFY(!item->quotation());
    QVERIFY(!item->hasAdded());
    QVERIFY(!item->isSuspend());
}

void tst_QNStockItem::leadingStockReadsRank_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("rank");

    QTest::newRow("number") << QByteArray(R"({"code":"300750","name":"宁德时代","sort":3})") << "3";
    QTest::newRow("text as it comes") << QByteArray(R"({"code":"300750","name":"宁德时代","sort":"03"})") << "03";
    // Both a null and an absent sort key read as an empty rank. The number 3 reads "3", but the
    // text "03" keeps its zero, so the rank text is not normalised.
    QTest::newRow("null") << QByteArray(R"({"code":"300750","sort":null})") << "";
    QTest::newRow("missing") << QByteArray(R"({"code":"300750"})") << "";
}

void tst_QNStockItem::leadingStockReadsRank()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, rank);

    const auto item = QNConceptLeadingStockItem::stockItemWithDictionary(object(json));
    QCOMPARE(item->rank(), rank);
    // Reading the rank must not disturb the code, which the subclass reads the same way as the
    // base class.
    QCOMPARE(item->code(), QStringLiteral("300750"));
    QVERIFY(!item->quotation());
    QVERIFY(!item->hasAdded());
    QVERIFY(!item->isSuspend());
}

void tst_QNStockItem::recordsAreSharedByIdentity()
{
    const QJsonObject json = object(R"({"code":"sh600036","name":"招商银行"})");
    // Two records built from the same JSON are separate objects: indexOf(b) returns 1, not 0,
    // because the list compares pointers and not field values.
    const QNStockItemPtr a = QNStockItem::stockItemWithDictionary(json);
    const QNStockItemPtr b = QNStockItem::stockItemWithDictionary(json);
    QNStockItemList list{a, b};
    QCOMPARE(list.indexOf(b), 1);

    // Setting the quotation through a copied pointer changes the record the list holds, while b,
    // built from the same JSON, still has none.
    QNStockItemPtr alias = a;
    // A one-element list fills only the ruling price of the quotation.
    alias->setQuotation(std::make_shared<const QNStockQuotation>(
        QNStockQuotation::quotationWithCode(QStringLiteral("600036"), {QStringLiteral("17.80")})));
    QCOMPARE(list.first()->quotation()->rulingPrice(), QStringLiteral("17.80"));
    QVERIFY(!b->quotation());
}

void tst_QNStockItem::descriptions()
{
    auto item = QNStockItem::stockItemWithDictionary(object(R"({"code":"sh600519","name":"M"})"));
    // The description names the class and the address, prints a missing quotation as (null), and
    // prints the flag as YES or NO.
    item->setHasAdded(true);
    QVERIFY(QRegularExpression(QStringLiteral("^<QNStockItem:0x[0-9a-f]+ code = sh600519; name = M; quotation = "
                                              "\\(null\\); hasAdded = YES>$"))
                .match(item->description())
                .hasMatch());

    auto leading = QNConceptLeadingStockItem::stockItemWithDictionary(object(R"({"code":"1","name":"N","sort":2})"));
    // Called through the base pointer, the description still names the subclass and includes the
    // rank, so description follows the object's actual type.
    const QNStockItemPtr asBase = leading;
    QVERIFY(QRegularExpression(QStringLiteral("^<QNConceptLeadingStockItem:0x[0-9a-f]+ code = 1; name = N; rank = 2; "
                                              "quotation = \\(null\\); hasAdded = NO>$"))
                .match(asBase->description())
                .hasMatch());
}

VELKO_TEST_GUILESS_MAIN(tst_QNStockItem)
#include "tst_qnstockitem.moc"
