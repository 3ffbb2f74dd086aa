/*
 * Checks helpers that turn quotation text into numbers and round them for display. The readers
 * take a leading decimal number, skipping blanks and ignoring trailing text. They yield zero for
 * empty, absent, hexadecimal or infinity text. The 64-bit integer reader stops at a decimal point
 * or an exponent and clamps at the type's maximum. Three rounding rules are compared through their
 * printf output: change ratios to two decimals, prices to cents, and a rule that raises positive
 * prices and cuts negative ones.
 */
#include "market/model/QuotationNumbers.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QuotationNumbers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reading_data();
    void reading();
    void changeRatioRounding_data();
    void changeRatioRounding();
    void priceRounding_data();
    void priceRounding();
    void summaryPriceRule_data();
    void summaryPriceRule();
    void integerReading_data();
    void integerReading();
};

void tst_QuotationNumbers::reading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("decimal") << "12.34" << 12.34;
    QTest::newRow("negative") << "-0.35" << -0.35;
    // Reading stops at the first character that cannot continue a number, so "  7.5%" gives 7.5.
    QTest::newRow("leading blanks and trailing junk") << "  7.5%" << 7.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("absent") << QString() << 0.0;
    QTest::newRow("not a number") << "--" << 0.0;
    // "0x10" gives 0, not 16.
    QTest::newRow("hexadecimal is not read") << "0x10" << 0.0;
    QTest::newRow("infinity is not read") << "inf" << 0.0;
}

void tst_QuotationNumbers::reading()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(qn::quotationDoubleValue(text), value);
    // The float reader must equal the double result narrowed to float.
    QCOMPARE(qn::quotationFloatValue(text), float(value));
}

void tst_QuotationNumbers::changeRatioRounding_data()
{
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("shown"); // "%+.2f%%"

    QTest::newRow("1.234") << "1.234" << "+1.23%";
    // -1.235 shows -1.23 while -1.236 shows -1.24, so a negative half moves up rather than away
    // from zero.
    QTest::newRow("negative half goes up") << "-1.235" << "-1.23%";
    QTest::newRow("-1.236") << "-1.236" << "-1.24%";
    QTest::newRow("0.005 rounds up") << "0.005" << "+0.01%";
    // Results that round to zero must print "+0.00", so no negative zero may come out for -0.005
    // or -0.004.
    QTest::newRow("-0.005 is no change") << "-0.005" << "+0.00%";
    QTest::newRow("-0.004 is no change") << "-0.004" << "+0.00%";
    QTest::newRow("0.004 is no change") << "0.004" << "+0.00%";
    QTest::newRow("-0.006 is a fall") << "-0.006" << "-0.01%";
    QTest::newRow("limit up") << "10.00" << "+10.00%";
    // An absent ratio reads as 0 and prints as no change.
    QTest::newRow("absent") << QString() << "+0.00%";
}

void tst_QuotationNumbers::changeRatioRounding()
{
    QFETCH(QString, ratio);
    QFETCH(QString, shown);
    const float r = qn::changeRatioRoundedToTwoDecimals(qn::quotationFloatValue(ratio));
    QCOMPARE(QString::asprintf("%+.2f%%", double(r)), shown);
}

void tst_QuotationNumbers::priceRounding_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("shown"); // "%.2f"

    QTest::newRow("12.345") << "12.345" << "12.35";
    // 9.995 gives 10.00: the carry is decided by the single-precision product with 100.
    QTest::newRow("single-precision product decides") << "9.995" << "10.00";
    QTest::newRow("3.14159") << "3.14159" << "3.14";
    QTest::newRow("7.999") << "7.999" << "8.00";
    QTest::newRow("suspended 0") << "0" << "0.00";
    // 1e30 times 100 does not fit in an int, so the result is held at 2147483647 hundredths
    // instead of overflowing.
    QTest::newRow("huge value does not overflow") << "1e30" << QString::asprintf("%.2f", double(float(2147483647) / 100.0f));
}

void tst_QuotationNumbers::priceRounding()
{
    QFETCH(QString, price);
    QFETCH(QString, shown);
    QCOMPARE(QString::asprintf("%.2f", double(qn::priceRoundedToCents(qn::quotationFloatValue(price)))), shown);
}

void tst_QuotationNumbers::summaryPriceRule_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("shown"); // "%.2f"

    // Any positive fraction of a cent goes up (1.231 becomes 1.24), a negative one is cut toward
    // zero (-1.239 becomes -1.23), and -0.001 ends at 0.00 with no minus sign.
    QTest::newRow("1.231 goes up") << "1.231" << "1.24";
    QTest::newRow("1.239 goes up") << "1.239" << "1.24";
    QTest::newRow("-1.231 is cut") << "-1.231" << "-1.23";
    QTest::newRow("-1.239 is cut") << "-1.239" << "-1.23";
    QTest::newRow("10.005") << "10.005" << "10.01";
    QTest::newRow("5.996") << "5.996" << "6.00";
    // 30.86 must stay 30.86, so float error alone does not raise an exact-cent price by one cent.
    QTest::newRow("30.86 stays") << "30.86" << "30.86";
    QTest::newRow("-0.001 is zero") << "-0.001" << "0.00";
    QTest::newRow("absent") << QString() << "0.00";
    QTest::newRow("index level") << "3054.30" << "3054.30";
    // Huge values are held at 214748365 and -214748364 hundredths instead of overflowing.
    QTest::newRow("huge value is held") << "1e30" << QString::asprintf("%.2f", double(float(214748365) / 100.0f));
    QTest::newRow("huge negative value is held") << "-1e30" << QString::asprintf("%.2f", double(float(-214748364) / 100.0f));
}

void tst_QuotationNumbers::summaryPriceRule()
{
    QFETCH(QString, price);
    QFETCH(QString, shown);
    QCOMPARE(QString::asprintf("%.2f", double(qn::priceRaisedToCents(qn::quotationFloatValue(price)))), shown);
}

void tst_QuotationNumbers::integerReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");

    QTest::newRow("volume") << "1234567" << qint64(1234567);
    // The integer reader cuts the decimals, so 1234.9 becomes 1234.
    QTest::newRow("decimals are cut") << "1234.9" << qint64(1234);
    QTest::newRow("blanks and sign") << "  -42x" << qint64(-42);
    QTest::newRow("beyond 32 bits") << "98765432109" << qint64(98765432109);
    // A value past the 64-bit range is clamped to the largest qint64.
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << std::numeric_limits<qint64>::max();
    // The exponent is not read, so reading stops after the 1.
    QTest::newRow("exponent is not read") << "1e3" << qint64(1);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("not a number") << "--" << qint64(0);
}

void tst_QuotationNumbers::integerReading()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(qn::quotationInteger64Value(text), value);
}

VELKO_TEST_GUILESS_MAIN(tst_QuotationNumbers)
#include "tst_quotationnumbers.moc"
