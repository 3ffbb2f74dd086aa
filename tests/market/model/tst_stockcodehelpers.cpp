/*
 * Checks, row by row, the qn helpers that find, add and strip the sh/sz exchange prefix of a stock
 * code and tell market indexes apart. Each row feeds one code to all four helpers. A second test
 * calls two of them without their out-parameters. Only a lower-case sh or sz counts as a prefix.
 * Bare codes starting with 6 go to sh, and every other bare code in the rows, the empty one
 * included, goes to sz.
 */
#include "market/model/StockCodeHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_StockCodeHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void codeRules_data();
    void codeRules();
    void outParametersAreOptional();
};

void tst_StockCodeHelpers::codeRules_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<bool>("included");
    QTest::addColumn<QString>("prefixed");
    QTest::addColumn<QString>("trimmed");
    // Being an index depends on more than the digits: sh000001 is an index while sz000001 is a
    // stock, and 399001 and 399006 are indexes with or without their sz prefix.
    QTest::addColumn<bool>("marketIndex");

    QTest::newRow("bare 6: Shanghai") << "600519" << "sh" << false << "sh600519" << "600519" << false;
    QTest::newRow("bare 0: Shenzhen") << "000001" << "sz" << false << "sz000001" << "000001" << false;
    QTest::newRow("bare 3: Shenzhen") << "300750" << "sz" << false << "sz300750" << "300750" << false;
    QTest::newRow("bare 9: Shenzhen") << "900901" << "sz" << false << "sz900901" << "900901" << false;
    QTest::newRow("Shanghai index") << "sh000001" << "sh" << true << "sh000001" << "000001" << true;
    QTest::newRow("Shenzhen stock sharing its digits") << "sz000001" << "sz" << true << "sz000001" << "000001" << false;
    QTest::newRow("prefixed Shenzhen index") << "sz399001" << "sz" << true << "sz399001" << "399001" << true;
    QTest::newRow("bare Shenzhen index") << "399001" << "sz" << false << "sz399001" << "399001" << true;
    QTest::newRow("bare growth index") << "399006" << "sz" << false << "sz399006" << "399006" << true;
    QTest::newRow("prefix kept even on a 6-code") << "sz600000" << "sz" << true << "sz600000" << "600000" << false;
    QTest::newRow("upper-case prefix is not a prefix") << "SH000001" << "sz" << false << "szSH000001" << "SH000001"
                                                        << false;
    QTest::newRow("mixed-case prefix") << "Sh600000" << "sz" << false << "szSh600000" << "Sh600000" << false;
    QTest::newRow("one character") << "6" << "sh" << false << "sh6" << "6" << false;
    QTest::newRow("empty") << "" << "sz" << false << "sz" << "" << false;
    QTest::newRow("prefix alone") << "sh" << "sh" << true << "sh" << "" << false;
}

void tst_StockCodeHelpers::codeRules()
{
    QFETCH(QString, code);
    QFETCH(QString, exchange);
    QFETCH(bool, included);
    QFETCH(QString, prefixed);
    QFETCH(QString, trimmed);
    QFETCH(bool, marketIndex);

    // The flag starts as the opposite of the expected value, so the comparison after the call
    // passes only if the helper actually writes it.
    bool flag = !included;
    QCOMPARE(qn::exchangeNameIfIncluded(code, &flag), exchange);
    QCOMPARE(flag, included);
    QCOMPARE(qn::stockCodeByPrefixedWithExchangeName(code), prefixed);
    // The out-exchange starts as a marker text, so the check below proves the trimming helper
    // writes it even when nothing is trimmed, as for bare 300750, which must report sz.
    QString outExchange = QStringLiteral("unset");
    QCOMPARE(qn::stockCodeByTrimmingExchangeName(code, &outExchange), trimmed);
    QCOMPARE(outExchange, exchange);
    QCOMPARE(qn::isMarketIndex(code), marketIndex);
}

void tst_StockCodeHelpers::outParametersAreOptional()
{
    QCOMPARE(qn::exchangeNameIfIncluded(QStringLiteral("sh600000")), QStringLiteral("sh"));
    QCOMPARE(qn::stockCodeByTrimmingExchangeName(QStringLiteral("sz000002")), QStringLiteral("000002"));
}

VELKO_TEST_GUILESS_MAIN(tst_StockCodeHelpers)
#include "tst_stockcodehelpers.moc"
