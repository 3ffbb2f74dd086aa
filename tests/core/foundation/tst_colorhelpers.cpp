/*
 * Checks qn::colorWithHexString against a table of inputs. Six hex digits in either case give an
 * opaque color, with optional surrounding whitespace and a 0x prefix, a hash, or 0x followed by a
 * hash. Any other length or layout gives transparent.
 */
#include "core/foundation/ColorHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_ColorHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colorWithHexString_data();
    void colorWithHexString();
};

void tst_ColorHelpers::colorWithHexString_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QColor>("expected");
    const QColor brand(0xed, 0x32, 0x32);
    const QColor clear(Qt::transparent);

    QTest::newRow("six digits") << QStringLiteral("ed3232") << brand;
    QTest::newRow("hash with blank before, line break after") << QStringLiteral(" #ed3232\n") << brand;
    QTest::newRow("upper case behind 0x") << QStringLiteral("0xED3232") << brand;
    QTest::newRow("upper-case prefix") << QStringLiteral("0XED3232") << brand;
    QTest::newRow("upper case behind hash") << QStringLiteral("#ED3232") << brand;
    QTest::newRow("prefix then hash") << QStringLiteral("0x#ed3232") << brand;
    QTest::newRow("grey") << QStringLiteral("575757") << QColor(0x57, 0x57, 0x57);
    QTest::newRow("black") << QStringLiteral("000000") << QColor(0, 0, 0);
    QTest::newRow("white") << QStringLiteral("ffffff") << QColor(255, 255, 255);
    // Characters past F are not rejected. A pair whose second character is invalid reads only its
    // leading digit (3G gives 3), and a pair of two invalid characters reads as 0.
    QTest::newRow("digit then letter beyond F reads the digit")
        << QStringLiteral("3G0a0B") << QColor(3, 10, 11);
    QTest::newRow("two letters beyond F read as 0") << QStringLiteral("ZZ6464") << QColor(0, 0x64, 0x64);

    QTest::newRow("five digits") << QStringLiteral("ed323") << clear;
    QTest::newRow("three digits") << QStringLiteral("fff") << clear;
    QTest::newRow("hash and five digits") << QStringLiteral("#ed323") << clear;
    QTest::newRow("eight digits") << QStringLiteral("ed3232ff") << clear;
    // Order matters: a hash before 0x is refused, although 0x before a hash is accepted.
    QTest::newRow("hash before 0x") << QStringLiteral("#0xed3232") << clear;
    QTest::newRow("blank inside") << QStringLiteral("ed 3232") << clear;
    QTest::newRow("empty") << QString() << clear;
}

void tst_ColorHelpers::colorWithHexString() {
    QFETCH(QString, input);
    QFETCH(QColor, expected);
    const QColor color = qn::colorWithHexString(input);
    // rgba() includes alpha, so a transparent result cannot pass for opaque black; the alpha
    // comparison states that separately.
    QCOMPARE(color.rgba(), expected.rgba());
    QCOMPARE(color.alpha(), expected.alpha());
}

VELKO_TEST_GUILESS_MAIN(tst_ColorHelpers)
#include "tst_colorhelpers.moc"
