/*
 * Checks how QNStockQuotation spreads a list of text values over its fields by position. Positions
 * 0 to 3 fill the short form. Only a list of 31 or more values also fills positions 4 to 30. Each
 * value is the name of its own position, so every getter can be traced back to the index it read.
 * A field with no value must be a null string, which is distinct from empty text, and any text
 * that is given is kept exactly as it is. The description is checked for which fields it lists and
 * which it leaves out.
 */
#include "market/model/QNStockQuotation.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// "v0".."v<n-1>": each element names its own position.
QStringList positions(int count)
{
    QStringList info;
    for (int i = 0; i < count; ++i)
        info << QStringLiteral("v%1").arg(i);
    return info;
}

// Every field after the first four, with the position it comes from.
QList<QPair<QString, int>> fullFormFields(const QNStockQuotation &q)
{
    // Pairing each getter with its index means that a shift in the reader's positions fails on the
    // exact field that moved.
    return {
        {q.openingPrice(), 4},
        {q.highestPrice(), 5},
        {q.lowestPrice(), 6},
        {q.buyingPrice(), 7},
        {q.sellingPrice(), 8},
        {q.shareVolume(), 9},
        {q.moneyVulume(), 10},
        {q.applicationToBuyFirstPrice(), 11},
        {q.applicationToBuySecondPrice(), 12},
        {q.applicationToBuyThirdPrice(), 13},
        {q.applicationToBuyFourthPrice(), 14},
        {q.applicationToBuyFifthPrice(), 15},
        {q.applicationToBuyFirstVolume(), 16},
        {q.applicationToBuySecondVolume(), 17},
        {q.applicationToBuyThirdVolume(), 18},
        {q.applicationToBuyFourthVolume(), 19},
        {q.applicationToBuyFifthVolume(), 20},
        {q.applicationToSellFirstPrice(), 21},
        {q.applicationToSellSecondPrice(), 22},
        {q.applicationToSellThirdPrice(), 23},
        {q.applicationToSellFourthPrice(), 24},
        {q.applicationToSellFifthPrice(), 25},
        {q.applicationToSellFirstVolume(), 26},
        {q.applicationToSellSecondVolume(), 27},
        {q.applicationToSellThirdVolume(), 28},
        {q.applicationToSellFourthVolume(), 29},
        {q.applicationToSellFifthVolume(), 30},
    };
}

} // namespace

class tst_QNStockQuotation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void arrayLength_data();
    void arrayLength();
    void keepsTextAsGiven();
    void descriptionListsTheDiagnosticFields();
};

void tst_QNStockQuotation::arrayLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("shortFilled"); // how many of positions 0-3 are set
    QTest::addColumn<bool>("full");

    // With no values, only the code is set and all four short-form fields are null.
    QTest::newRow("empty: code only") << 0 << 0 << false;
    QTest::newRow("truncated to two") << 2 << 2 << false;
    QTest::newRow("short form") << 4 << 4 << false;
    // Thirty values are one short of the 31 that the full form needs, so positions 4 to 29 are
    // ignored rather than partly filled.
    QTest::newRow("30 is still short") << 30 << 4 << false;
    QTest::newRow("31 is full") << 31 << 4 << true;
    // Values beyond position 30 are dropped without error.
    QTest::newRow("longer: the rest ignored") << 40 << 4 << true;
}

void tst_QNStockQuotation::arrayLength()
{
    QFETCH(int, length);
    QFETCH(int, shortFilled);
    QFETCH(bool, full);

    const QNStockQuotation q = QNStockQuotation::quotationWithCode(QStringLiteral("600519"), positions(length));
    QCOMPARE(q.code(), QStringLiteral("600519"));
    // The name never comes from the list, so it stays null for every length tested.
    QVERIFY(q.name().isNull());

    const QString shortForm[] = {q.rulingPrice(), q.lastClosingPrice(), q.changeAmount(), q.changeRatio()};
    for (int i = 0; i < 4; ++i) {
        // A short list fills the fields in order: length 2 sets the ruling price to v0 and the
        // last closing price to v1, and leaves both change fields null.
        if (i < shortFilled)
            QCOMPARE(shortForm[i], QStringLiteral("v%1").arg(i));
        else
            QVERIFY2(shortForm[i].isNull(), qPrintable(QString::number(i)));
    }
    for (const auto &field : fullFormFields(q)) {
        // The full-form fields are all or nothing: either each one holds the text of its own
        // position or, below 31 values, each one is null.
        if (full)
            QCOMPARE(field.first, QStringLiteral("v%1").arg(field.second));
        else
            QVERIFY2(field.first.isNull(), "absent, not empty text");
    }
}

void tst_QNStockQuotation::keepsTextAsGiven()
{
    // The values are copied verbatim: "0.00" is not reduced, empty text does not turn into null,
    // and non-numeric "abc" is accepted.
    const QStringList info{QStringLiteral("0.00"), QString(QLatin1String("")), QStringLiteral("-0.35"),
                           QStringLiteral("abc")};
    const QNStockQuotation q = QNStockQuotation::quotationWithCode(QStringLiteral("000001"), info);
    QCOMPARE(q.rulingPrice(), QStringLiteral("0.00"));
    QVERIFY(!q.lastClosingPrice().isNull());
    QVERIFY(q.lastClosingPrice().isEmpty());
    QCOMPARE(q.changeAmount(), QStringLiteral("-0.35"));
    QCOMPARE(q.changeRatio(), QStringLiteral("abc"));
}

void tst_QNStockQuotation::descriptionListsTheDiagnosticFields()
{
    const QNStockQuotation q = QNStockQuotation::quotationWithCode(QStringLiteral("600000"), positions(31));
    const QString text = q.description();
    QVERIFY(text.startsWith(QStringLiteral("<QNStockQuotation:0x")));
    // Entries are separated only by spaces, and the null name prints as nothing, so "name =" is
    // followed by two spaces.
    QVERIFY(text.contains(QStringLiteral(" code = 600000 name =  lastClosingPrice = v1 changeAmount = v2 ")));
    QVERIFY(text.contains(QStringLiteral("bugingPrice = v7 sellingPrice = v8 shareVolume = v9 moneyVolume = v10 ")));
    // On the bid side the first price, at position 11, is followed directly by the first volume,
    // at position 16, rather than following position order.
    QVERIFY(text.contains(QStringLiteral("applicationToBuyFirstPrice = v11 applicationToBuyFirstVolume = v16 ")));
    // The text ends with the fifth bid volume, a space and the closing bracket.
    QVERIFY(text.endsWith(QStringLiteral("applicationToBuyFifthVolume = v20 >")));
    // The current price and the ask side are not part of it.
    QVERIFY(!text.contains(QStringLiteral("v0 ")));
    // No "Sell" anywhere shows that none of the ask-side fields, positions 21 to 30, is printed.
    QVERIFY(!text.contains(QStringLiteral("Sell")));
}

VELKO_TEST_GUILESS_MAIN(tst_QNStockQuotation)
#include "tst_qnstockquotation.moc"
