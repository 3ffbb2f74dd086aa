/*
 * Checks how QNOptionalAddStocksItem::optionalAddStocksItemWithDictionary reads one entry of the
 * add-stocks list: c, n and p become code, name and spell, and a bare code gets a market prefix
 * chosen by its first digit. Missing or non-string fields, and a null value in place of an object,
 * give null strings, which the test tells apart from empty ones.
 */
#include "market/model/QNOptionalAddStocksItem.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

class tst_QNOptionalAddStocksItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entry_data();
    void entry();
};

void tst_QNOptionalAddStocksItem::entry_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spell");

    // A bare code starting with 6 gets sh, while codes starting with 0 or 3 in the next rows get
    // sz; a code that already has a prefix is left unchanged.
    QTest::newRow("bare 6 becomes sh") << QByteArray(R"({"c":"600519","n":"贵州茅台","p":"GZMT"})") << "sh600519"
                                       << QString::fromUtf8("贵州茅台") << "GZMT";
    QTest::newRow("bare 0 becomes sz") << QByteArray(R"({"c":"000001","n":"平安银行","p":"PAYH"})") << "sz000001"
                                       << QString::fromUtf8("平安银行") << "PAYH";
    QTest::newRow("bare 3 becomes sz") << QByteArray(R"({"c":"300059","n":"东方财富","p":"DFCF"})") << "sz300059"
                                       << QString::fromUtf8("东方财富") << "DFCF";
    QTest::newRow("prefixed stays") << QByteArray(R"({"c":"sh000001","n":"上证指数","p":"SZZS"})") << "sh000001"
                                    << QString::fromUtf8("上证指数") << "SZZS";
    QTest::newRow("missing keys are null") << QByteArray(R"({"c":"600000"})") << "sh600000" << QString() << QString();
    // A numeric c is not converted to text, so the code stays null while the name and spell are
    // still read.
    QTest::newRow("numeric code is not a code") << QByteArray(R"({"c":1,"n":"X","p":"X"})") << QString() << "X" << "X";
    QTest::newRow("no object") << QByteArray("null") << QString() << QString() << QString();
}

void tst_QNOptionalAddStocksItem::entry()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, spell);

    // The null row is passed as a JSON null value, so the item is built from something that is not
    // an object at all.
    const QJsonValue value = json == "null" ? QJsonValue(QJsonValue::Null) : QJsonValue(QJsonDocument::fromJson(json).object());
    const QNOptionalAddStocksItem item = QNOptionalAddStocksItem::optionalAddStocksItemWithDictionary(value);
    QCOMPARE(item.code(), code);
    // Nullness is compared on its own, because null and empty strings compare equal.
    QCOMPARE(item.code().isNull(), code.isNull());
    QCOMPARE(item.name(), name);
    QCOMPARE(item.name().isNull(), name.isNull());
    // Spell is compared by value only; its nullness is not checked.
    QCOMPARE(item.spell(), spell);
}

VELKO_TEST_GUILESS_MAIN(tst_QNOptionalAddStocksItem)
#include "tst_qnoptionaladdstocksitem.moc"
