/*
 * Checks two qn helpers. roundedUpSize rounds each dimension of a size up to a whole number.
 * qn_minSizeToRenderWithMaxWidth measures HTML-built text within a width limit and adds the given
 * insets.
 */
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "support/TestMain.h"
#include "ui/AttributedStringHelpers.h"

#include <QtTest>

class tst_AttributedStringHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundsUp_data();
    void roundsUp();
    void fitsWithinWidthAndInsets();
};

void tst_AttributedStringHelpers::roundsUp_data()
{
    QTest::addColumn<QSizeF>("fitted");
    QTest::addColumn<QSizeF>("expected");
    // Each fraction rounds up: 120.3 to 121 and 37.2 to 38.
    QTest::newRow("fractions") << QSizeF(120.3, 37.2) << QSizeF(121, 38);
    QTest::newRow("whole points stay") << QSizeF(120, 38) << QSizeF(120, 38);
    QTest::newRow("empty") << QSizeF(0, 0) << QSizeF(0, 0);
}

void tst_AttributedStringHelpers::roundsUp()
{
    QFETCH(QSizeF, fitted);
    QFETCH(QSizeF, expected);
    QCOMPARE(qn::roundedUpSize(fitted), expected);
}

void tst_AttributedStringHelpers::fitsWithinWidthAndInsets()
{
    const AttributedString text = HTMLAttributedStringBuilder().build(
        QStringLiteral("<p>沪指午后震荡走高，创业板指涨逾1%，<b>券商股</b>集体拉升，两市成交额突破八千亿元。</p>"));
    const QMarginsF insets(12, 8, 12, 8);
    const QSizeF wide = qn::qn_minSizeToRenderWithMaxWidth(text, 600, insets);
    // At 150 the paragraph must wrap onto more lines than at 600, so it comes out taller.
    const QSizeF narrow = qn::qn_minSizeToRenderWithMaxWidth(text, 150, insets);
    QVERIFY(narrow.width() <= 150);
    QVERIFY(narrow.height() > wide.height());
    // The insets alone give 8 + 8 vertically; the check asks for at least 16 more for the text.
    QVERIFY(wide.height() >= 16 + 16);
    QCOMPARE(narrow.width(), std::ceil(narrow.width()));
    QCOMPARE(narrow.height(), std::ceil(narrow.height()));
    const QSizeF empty = qn::qn_minSizeToRenderWithMaxWidth(AttributedString(), 200, insets);
    // Empty text measures to the insets only: 12 + 12 wide and 8 + 8 high.
    QCOMPARE(empty, QSizeF(24, 16));
}

VELKO_TEST_MAIN(tst_AttributedStringHelpers)
#include "tst_attributedstringhelpers.moc"
