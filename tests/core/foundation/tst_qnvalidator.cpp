/*
 * Checks the QNValidator helpers, which coerce loosely typed JSON values into a string, bool,
 * array or object. Each case is decoded from JSON text, so it matches what a parsed reply holds.
 * Values of the wrong type, JSON null and missing values come back as an empty string, false, an
 * empty array or an empty object.
 */
#include "core/foundation/QNValidator.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QtTest>

class tst_QNValidator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyString();
    void validString_data();
    void validString();
    void validBool_data();
    void validBool();
    void validArray();
    void validDictionary();
};

// The value of "v" in a decoded JSON object, as the models see it.
static QJsonValue decoded(const char *json) {
    // The literal is wrapped as the value of "v" because a bare scalar cannot be the top level of
    // a QJsonDocument. Text that fails to parse yields an empty object, so "v" reads as Undefined.
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + json + "}").object().value(QStringLiteral("v"));
}

void tst_QNValidator::emptyString() {
    // Both a null and an empty QString count as empty. A blank or a CJK character does not.
    QVERIFY(QNValidator::isEmptyString(QString()));
    QVERIFY(QNValidator::isEmptyString(QStringLiteral("")));
    QVERIFY(!QNValidator::isEmptyString(QStringLiteral(" ")));
    QVERIFY(!QNValidator::isEmptyString(QStringLiteral("中")));
    QVERIFY(!QNValidator::isNotEmptyString(QString()));
    QVERIFY(QNValidator::isNotEmptyString(QStringLiteral("a")));
}

void tst_QNValidator::validString_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");
    // Null, missing, array, object and empty-string values all give an empty string.
    QTest::newRow("JSON null") << decoded("null") << QString();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString();
    QTest::newRow("array") << decoded("[1,2]") << QString();
    QTest::newRow("object") << decoded(R"({"a":1})") << QString();
    QTest::newRow("string") << decoded(R"("突发君")") << QStringLiteral("突发君");
    QTest::newRow("empty string") << decoded(R"("")") << QString();
    QTest::newRow("integer") << decoded("5") << QStringLiteral("5");
    QTest::newRow("negative") << decoded("-3") << QStringLiteral("-3");
    // An integral decimal prints without a fractional part, so 5.0 becomes "5".
    QTest::newRow("integral decimal") << decoded("5.0") << QStringLiteral("5");
    QTest::newRow("fraction") << decoded("5.5") << QStringLiteral("5.5");
    QTest::newRow("tenth") << decoded("0.1") << QStringLiteral("0.1");
    QTest::newRow("price") << decoded("3051.8623") << QStringLiteral("3051.8623");
    // 2^53 + 1 cannot be held exactly in a double, yet the text must come back digit for digit.
    QTest::newRow("large id beyond 2^53")
        << decoded("9007199254740993") << QStringLiteral("9007199254740993");
    QTest::newRow("timestamp") << decoded("1469513109") << QStringLiteral("1469513109");
    // Large magnitudes use exponent form, so 1e20 becomes "1e+20" rather than 21 digits.
    QTest::newRow("exponent") << decoded("1e20") << QStringLiteral("1e+20");
    // Booleans become "1" and "0".
    QTest::newRow("true") << decoded("true") << QStringLiteral("1");
    QTest::newRow("false") << decoded("false") << QStringLiteral("0");
}

void tst_QNValidator::validString() {
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    const QString s = QNValidator::validString(value);
    QCOMPARE(s, expected);
    // The result is never a null QString, even in the empty cases.
    QVERIFY(!s.isNull());
}

void tst_QNValidator::validBool_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("JSON null") << decoded("null") << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("true") << decoded("true") << true;
    QTest::newRow("false") << decoded("false") << false;
    // For numbers, any nonzero value is true, negatives included.
    QTest::newRow("0") << decoded("0") << false;
    QTest::newRow("1") << decoded("1") << true;
    QTest::newRow("2") << decoded("2") << true;
    QTest::newRow("-1") << decoded("-1") << true;
    // The string rows show the rule. Leading blanks, a sign and zeros are passed over, and the
    // next character decides: 1 to 9, y, Y or t give true. So " 007" and "00y" are true, while
    // "+0", "no" and "false" are false.
    QTest::newRow("\"\"") << decoded(R"("")") << false;
    QTest::newRow("\"0\"") << decoded(R"("0")") << false;
    QTest::newRow("\"1\"") << decoded(R"("1")") << true;
    QTest::newRow("\"yes\"") << decoded(R"("yes")") << true;
    QTest::newRow("\"YES\"") << decoded(R"("YES")") << true;
    QTest::newRow("\"true\"") << decoded(R"("true")") << true;
    QTest::newRow("\"no\"") << decoded(R"("no")") << false;
    QTest::newRow("\"false\"") << decoded(R"("false")") << false;
    QTest::newRow("\" 007\"") << decoded(R"(" 007")") << true;
    QTest::newRow("\"-1\"") << decoded(R"("-1")") << true;
    QTest::newRow("\"+0\"") << decoded(R"("+0")") << false;
    QTest::newRow("\"00y\"") << decoded(R"("00y")") << true;
    QTest::newRow("\"1abc\"") << decoded(R"("1abc")") << true;
    // A line break is not passed over like a blank, so "\n1" is false.
    QTest::newRow("line break first") << decoded(R"("\n1")") << false;
    // Containers are never true, even when non-empty.
    QTest::newRow("array") << decoded("[1]") << false;
    QTest::newRow("object") << decoded(R"({"a":1})") << false;
}

void tst_QNValidator::validBool() {
    QFETCH(QJsonValue, value);
    QFETCH(bool, expected);
    QCOMPARE(QNValidator::validBool(value), expected);
}

void tst_QNValidator::validArray() {
    // The array comes back unchanged, its null element included.
    const QJsonArray array = decoded(R"([1,"a",null])").toArray();
    QCOMPARE(QNValidator::validArray(QJsonValue(array)), array);
    QCOMPARE(QNValidator::validArray(decoded("[]")), QJsonArray());
    QCOMPARE(QNValidator::validArray(decoded("null")), QJsonArray());
    QCOMPARE(QNValidator::validArray(QJsonValue(QJsonValue::Undefined)), QJsonArray());
    // An object that holds an array is still not an array, and the string "[1]" is not parsed as
    // one.
    QCOMPARE(QNValidator::validArray(decoded(R"({"a":[1]})")), QJsonArray());
    QCOMPARE(QNValidator::validArray(decoded(R"("[1]")")), QJsonArray());
    QCOMPARE(QNValidator::validArray(decoded("1")), QJsonArray());
}

void tst_QNValidator::validDictionary() {
    const QJsonObject object = decoded(R"({"code":1,"data":null,"msg":"成功"})").toObject();
    QCOMPARE(QNValidator::validDictionary(QJsonValue(object)), object);
    // A null member inside the object is kept as null, not dropped.
    QVERIFY(QNValidator::validDictionary(QJsonValue(object)).value(QStringLiteral("data")).isNull());
    QCOMPARE(QNValidator::validDictionary(decoded("null")), QJsonObject());
    QCOMPARE(QNValidator::validDictionary(QJsonValue(QJsonValue::Undefined)), QJsonObject());
    QCOMPARE(QNValidator::validDictionary(decoded("[{}]")), QJsonObject());
    // A string that looks like an object is not parsed into one.
    QCOMPARE(QNValidator::validDictionary(decoded(R"("{}")")), QJsonObject());
    QCOMPARE(QNValidator::validDictionary(decoded("true")), QJsonObject());
}

VELKO_TEST_GUILESS_MAIN(tst_QNValidator)
#include "tst_qnvalidator.moc"
