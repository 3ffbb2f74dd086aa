/*
 * Checks the grey section header above the watchlist rows: its reuse identifier, and three
 * dark-grey column titles centred on the 35-point height. The columns are the name from x 15, the
 * price ending 135 from the right, and the change ending 15 from the right. Switching edit mode on
 * and off must only flip the flag.
 */
#include "market/QNOptionalStocksSectionHeaderView.h"
#include "platform/ui/Label.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNOptionalStocksSectionHeaderView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void titlesOverTheColumns();
};

void tst_QNOptionalStocksSectionHeaderView::titlesOverTheColumns()
{
    QNOptionalStocksSectionHeaderView header;
    header.resize(375, 35);
    QCOMPARE(header.reuseIdentifier(), QStringLiteral("QNOptionalStocksSectionHeaderView"));
    QCOMPARE(header.palette().color(QPalette::Window), QColor(0xef, 0xef, 0xef));
    QCOMPARE(header.nameLabel()->text(), QStringLiteral("股票名称"));
    QCOMPARE(header.priceLabel()->text(), QStringLiteral("现价"));
    QCOMPARE(header.changeRatioLabel()->text(), QStringLiteral("今日涨幅"));
    for (Label *label : {header.nameLabel(), header.priceLabel(), header.changeRatioLabel()}) {
        QCOMPARE(label->textColor(), QColor(0x5f, 0x5f, 0x5f));
        // 17 is half of the 35-point height rounded down, and the one-point slack allows for
        // rounding the label's own centre.
        QVERIFY(qAbs(label->geometry().center().y() - 17) <= 1);
    }
    QCOMPARE(header.nameLabel()->geometry().left(), 15);
    // right() is the last pixel column, so adding 1 gives the label's edge: 375 - 135 = 240.
    QCOMPARE(header.priceLabel()->geometry().right() + 1, 375 - 135);
    QCOMPARE(header.changeRatioLabel()->geometry().right() + 1, 375 - 15);

    // Edit mode changes nothing on screen.
    const QList<QRect> before{header.nameLabel()->geometry(), header.priceLabel()->geometry(),
                              header.changeRatioLabel()->geometry()};
    header.setEditing(true);
    QVERIFY(header.isEditing());
    // All three rectangles are compared as one list after the switch, so any label that moves
    // fails the check.
    QCOMPARE((QList<QRect>{header.nameLabel()->geometry(), header.priceLabel()->geometry(),
                           header.changeRatioLabel()->geometry()}),
             before);
    header.setEditing(false);
    QVERIFY(!header.isEditing());
}

VELKO_TEST_MAIN(tst_QNOptionalStocksSectionHeaderView)
#include "tst_qnoptionalstockssectionheaderview.moc"
