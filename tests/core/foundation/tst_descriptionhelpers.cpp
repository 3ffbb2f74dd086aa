/*
 * Checks qn::descriptionWithLocale, which renders JSON and variant data as text. Objects become
 * braces with one tab-indented "key = value" line per entry, in the sorted key order QJsonObject
 * keeps. Arrays become brackets with one unindented item per line, and entries are separated by a
 * comma at line end. Each JSON row is rendered four ways (as a QJsonValue, as its QVariant, and as
 * the raw object or array), and all four must give the same text.
 */
#include "core/foundation/DescriptionHelpers.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

class tst_DescriptionHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void json_data();
    void json();
    void variants();
};

void tst_DescriptionHelpers::json_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("object") << QByteArray(R"({"name":"张三","age":5})")
                            << QStringLiteral("{\n\tage = 5,\n\tname = 张三\n}");
    // null prints <null> and true prints 1.
    QTest::newRow("array") << QByteArray(R"([1,"中",null,true,0.5])")
                           << QStringLiteral("[\n1,\n中,\n<null>,\n1,\n0.5\n]");
    QTest::newRow("empty object") << QByteArray("{}") << QStringLiteral("{\n}");
    QTest::newRow("empty array") << QByteArray("[]") << QStringLiteral("[\n]");
    QTest::newRow("nested array last")
        << QByteArray(R"({"a":[1,2]})") << QStringLiteral("{\n\ta = [\n1,\n2\n]\n}");
    // Nesting adds no indentation: an inner object's lines also start with a single tab, and its
    // closing brace starts the line.
    QTest::newRow("nested object first")
        << QByteArray(R"({"a":{"b":"c"},"d":1})") << QStringLiteral("{\n\ta = {\n\tb = c\n},\n\td = 1\n}");
    QTest::newRow("nested empty object") << QByteArray(R"({"a":{}})") << QStringLiteral("{\n\ta = {\n}\n}");
    // Commas inside a value are left as they are; only separators between entries are added.
    QTest::newRow("comma in the last value")
        << QByteArray(R"({"a":"x,y"})") << QStringLiteral("{\n\ta = x,y\n}");
    QTest::newRow("array of objects") << QByteArray(R"([{"code":1},{"code":0}])")
                                      << QStringLiteral("[\n{\n\tcode = 1\n},\n{\n\tcode = 0\n}\n]");
}

void tst_DescriptionHelpers::json() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    QVERIFY(!doc.isNull());
    // The document holds either an object or an array, so it is wrapped as a QJsonValue of
    // whichever it is.
    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    QCOMPARE(qn::descriptionWithLocale(value), expected);
    QCOMPARE(qn::descriptionWithLocale(value.toVariant()), expected);
    if (doc.isObject())
        QCOMPARE(qn::descriptionWithLocale(doc.object()), expected);
    else
        QCOMPARE(qn::descriptionWithLocale(doc.array()), expected);
}

void tst_DescriptionHelpers::variants() {
    const QVariantMap map{{QStringLiteral("b"), true},
                          {QStringLiteral("c"), QVariant()},
                          {QStringLiteral("d"), QVariant::fromValue(nullptr)},
                          {QStringLiteral("e"), QStringList{QStringLiteral("x")}}};
    // A null QVariant prints (null), the same as an undefined JSON value, while a variant holding
    // nullptr prints <null>, like JSON null. A string list renders as an array.
    QCOMPARE(qn::descriptionWithLocale(QVariant(map)),
             QStringLiteral("{\n\tb = 1,\n\tc = (null),\n\td = <null>,\n\te = [\nx\n]\n}"));
    QCOMPARE(qn::descriptionWithLocale(QVariant(QVariantList{})), QStringLiteral("[\n]"));
    QCOMPARE(qn::descriptionWithLocale(QVariant(QStringLiteral("中文"))), QStringLiteral("中文"));
    QCOMPARE(qn::descriptionWithLocale(QVariant(42)), QStringLiteral("42"));
    QCOMPARE(qn::descriptionWithLocale(QJsonValue(QJsonValue::Null)), QStringLiteral("<null>"));
    QCOMPARE(qn::descriptionWithLocale(QJsonValue(QJsonValue::Undefined)), QStringLiteral("(null)"));
}

VELKO_TEST_GUILESS_MAIN(tst_DescriptionHelpers)
#include "tst_descriptionhelpers.moc"
