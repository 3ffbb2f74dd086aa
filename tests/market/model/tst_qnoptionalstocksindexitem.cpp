/*
 * Checks how an index item is built from a decoded JSON value.
 * optionalStocksIndexItemWithDictionary copies the value under each of the three index keys
 * exactly as decoded, with no type conversion, even when that value is not an array. Keys that are
 * absent come back undefined. A non-object input, such as text from a page, yields an item whose
 * three values are all undefined. description() is checked only for its leading type name and
 * address and for its last field.
 */
#include "market/model/QNOptionalStocksIndexItem.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class tst_QNOptionalStocksIndexItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keepsArraysAsDecoded();
    void missingKeysAndOtherReplies();
};

void tst_QNOptionalStocksIndexItem::keepsArraysAsDecoded()
{
    // The third key holds a plain string rather than an array, so the test can show it is kept
    // anyway.
    const QJsonValue reply = QJsonDocument::fromJson(
                                 R"({"s_sh000001":["3054.30","3040.12",14.18,"0.47"],)"
                                 R"("s_sz399001":["10487.52","10501.00","-13.48","-0.13"],"s_sz399006":"odd"})")
                                 .object();
    const QNOptionalStocksIndexItem item = QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(reply);
    QCOMPARE(item.s_sh000001().toArray().at(0).toString(), QStringLiteral("3054.30"));
    // Kept as it came: the number stays a number.
    QVERIFY(item.s_sh000001().toArray().at(2).isDouble());
    // The second array keeps all four entries, including the strings that look like negative
    // numbers.
    QCOMPARE(item.s_sz399001().toArray().size(), 4);
    QCOMPARE(item.s_sz399006(), QJsonValue(QStringLiteral("odd")));
    // The check looks only at the start, the type name and a hex address, and at the closing
    // field. The address differs from run to run.
    QVERIFY(item.description().startsWith(QStringLiteral("<QNOptionalStocksIndexItem:0x")));
    QVERIFY(item.description().contains(QStringLiteral(", s_sz399006 = odd>")));
}

void tst_QNOptionalStocksIndexItem::missingKeysAndOtherReplies()
{
    const QNOptionalStocksIndexItem partial = QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(
        QJsonDocument::fromJson(R"({"s_sh000001":["1","1","0","0"]})").object());
    QVERIFY(partial.s_sh000001().isArray());
    // A missing key yields undefined, not null and not an empty array.
    QVERIFY(partial.s_sz399001().isUndefined());
    QVERIFY(partial.s_sz399006().isUndefined());

    // A string value stands in for a reply that was a page rather than an object.
    const QNOptionalStocksIndexItem fromText =
        QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(QJsonValue(QStringLiteral("<html>")));
    QVERIFY(fromText.s_sh000001().isUndefined());
    QVERIFY(fromText.s_sz399001().isUndefined());
    QVERIFY(fromText.s_sz399006().isUndefined());
}

VELKO_TEST_GUILESS_MAIN(tst_QNOptionalStocksIndexItem)
#include "tst_qnoptionalstocksindexitem.moc"
