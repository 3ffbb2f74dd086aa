/*
 * Checks that QNHotwordItem::hotwordStocksItemWithDictionary reads id, name and in_time from a
 * JSON object into hotid(), name() and time() as text.
 */
#include "personal/model/QNHotwordItem.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class tst_QNHotwordItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void record_data();
    void record();
};

void tst_QNHotwordItem::record_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("hotid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("time");

    QTest::newRow("text values") << QByteArray(R"({"id":"3","name":"人工智能","in_time":"2016-08-01 09:30:00"})") << "3"
                                 << QString::fromUtf8("人工智能") << "2016-08-01 09:30:00";
    QTest::newRow("numeric id as its text") << QByteArray(R"({"id":42,"name":"5G"})") << "42" << "5G" << QString();
    QTest::newRow("missing and null are null") << QByteArray(R"({"name":null})") << QString() << QString() << QString();
}

void tst_QNHotwordItem::record()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, hotid);
    QFETCH(QString, name);
    QFETCH(QString, time);

    const QNHotwordItem item = QNHotwordItem::hotwordStocksItemWithDictionary(QJsonDocument::fromJson(json).object());
    QCOMPARE(item.hotid(), hotid);
    // isNull is compared as well: a missing or null value must give a null QString, not only an
    // empty one, while a numeric id gives its decimal text.
    QCOMPARE(item.hotid().isNull(), hotid.isNull());
    QCOMPARE(item.name(), name);
    QCOMPARE(item.name().isNull(), name.isNull());
    QCOMPARE(item.time(), time);
    QCOMPARE(item.time().isNull(), time.isNull());
}

VELKO_TEST_GUILESS_MAIN(tst_QNHotwordItem)
#include "tst_qnhotworditem.moc"
