/*
 * Checks how QNSubscribeItem::subscribeStocksItemWithDictionary turns one JSON value into an
 * item's subsid, name and substime. record_data pairs raw JSON text with the three strings
 * expected back. record parses the text, builds the item and compares each field twice: once by
 * text and once by null-ness. A missing or null key must give a null QString, while an empty JSON
 * string must give an empty but non-null one.
 */
#include "personal/model/QNSubscribeItem.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class tst_QNSubscribeItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void record_data();
    void record();
};

void tst_QNSubscribeItem::record_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("subsid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("substime");

    QTest::newRow("text values") << QByteArray(R"({"sid":"12","name":"贵州茅台","in_time":"2016-08-01 10:00:00"})")
                                 << "12" << QString::fromUtf8("贵州茅台") << "2016-08-01 10:00:00";
    QTest::newRow("leading zeros kept") << QByteArray(R"({"sid":"007","name":"芯片"})") << "007"
                                        << QString::fromUtf8("芯片") << QString();
    // A JSON number is expected back as its plain decimal text, with no fraction or exponent.
    QTest::newRow("numeric id as its text") << QByteArray(R"({"sid":7,"name":"x","in_time":1470000000})") << "7" << "x"
                                            << "1470000000";
    // 9007199254740991 is 2^53 − 1, the largest integer a double holds exactly, so every digit
    // must come back unchanged.
    QTest::newRow("64-bit id exact") << QByteArray(R"({"sid":9007199254740991})") << "9007199254740991" << QString()
                                     << QString();
    QTest::newRow("missing and null are null") << QByteArray(R"({"sid":null})") << QString() << QString() << QString();
    QTest::newRow("empty text stays empty") << QByteArray(R"({"sid":"","name":""})") << "" << "" << QString();
    // The top-level array reaches the factory as an array value, and all three fields must come
    // out null.
    QTest::newRow("not an object") << QByteArray(R"([1,2])") << QString() << QString() << QString();
}

void tst_QNSubscribeItem::record()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, subsid);
    QFETCH(QString, name);
    QFETCH(QString, substime);

    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Keeps a top-level array as an array value instead of turning it into an empty object, so the
    // factory really sees a non-object.
    const QJsonValue value = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    const QNSubscribeItem item = QNSubscribeItem::subscribeStocksItemWithDictionary(value);
    QCOMPARE(item.subsid(), subsid);
    // QCOMPARE on QString treats null and empty as equal, so null-ness needs its own check.
    QCOMPARE(item.subsid().isNull(), subsid.isNull());
    QCOMPARE(item.name(), name);
    QCOMPARE(item.name().isNull(), name.isNull());
    QCOMPARE(item.substime(), substime);
    QCOMPARE(item.substime().isNull(), substime.isNull());
}

VELKO_TEST_GUILESS_MAIN(tst_QNSubscribeItem)
#include "tst_qnsubscribeitem.moc"
