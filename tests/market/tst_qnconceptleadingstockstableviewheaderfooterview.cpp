/*
 * Checks the concept leading-stocks table's section header. It checks that the five captions are
 * made once, sit in the content view, are grey and horizontally centred, and that the bottom line
 * has its own colour. It also checks that the columns keep the positions of a 375-point layout
 * whatever width the header is given. The caption test reads the header without laying it out. The
 * column test sizes and shows the header first, so that its geometry can be read.
 */
#include "market/QNConceptLeadingStocksTableViewHeaderFooterView.h"
#include "platform/ui/Label.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNConceptLeadingStocksTableViewHeaderFooterView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void captions();
    void columnsFollowTheScreen_data();
    void columnsFollowTheScreen();
};

void tst_QNConceptLeadingStocksTableViewHeaderFooterView::captions()
{
    QNConceptLeadingStocksTableViewHeaderFooterView header(QStringLiteral("header"));
    // The five getters in column order. The caption texts below and the left and width tables in
    // the column test are listed in this same order.
    const QList<Label *> labels{header.rankLabel(), header.nameLabel(), header.rulePriceLabel(), header.increaseLabel(),
                                header.operationLabel()};
    QStringList texts;
    for (Label *label : labels) {
        texts << label->text();
        QCOMPARE(label->parentWidget(), header.contentView());
        QCOMPARE(label->textColor(), QColor(0x7a, 0x7a, 0x7a));
        // Only the horizontal alignment bits are compared, so a vertical alignment on the label
        // does not fail the check.
        QCOMPARE(label->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
    QCOMPARE(texts, (QStringList{"龙头", "股票名称", "现价", "今日涨幅", "操作"}));
    // Made once: the getters hand back the same caption.
    QCOMPARE(header.rankLabel(), labels.first());
    QCOMPARE(header.bottomLineView()->palette().color(QPalette::Window), QColor(0xdd, 0xdd, 0xdd));
}

void tst_QNConceptLeadingStocksTableViewHeaderFooterView::columnsFollowTheScreen_data()
{
    QTest::addColumn<int>("headerWidth");
    QTest::newRow("as wide as the screen") << 375;
    // A header wider than 375 shows that the captions keep their 375-point places instead of
    // spreading. The line and the content view still take the full width, as the end of the test
    // checks.
    QTest::newRow("wider than the screen") << 500;
}

void tst_QNConceptLeadingStocksTableViewHeaderFooterView::columnsFollowTheScreen()
{
    QFETCH(int, headerWidth);
    QNConceptLeadingStocksTableViewHeaderFooterView header;
    // The height of 75 is what the vertical-centre check below halves to 37.5.
    header.resize(headerWidth, 75);
    header.show();
    // On the 375-point screen the captions start at 18, 67, 150.5, 231.5 and 326, whatever
    // the header's own width.
    const QList<Label *> labels{header.rankLabel(), header.nameLabel(), header.rulePriceLabel(), header.increaseLabel(),
                                header.operationLabel()};
    const QList<double> lefts{18, 67, 150.5, 231.5, 326};
    const QList<int> widths{33, 61, 53, 69, 39};
    for (int i = 0; i < labels.size(); ++i) {
        Label *label = labels.at(i);
        // Left edges may be off by half a point, so a fractional place such as 150.5 passes at 150
        // or 151. The label's text names the caption that fails.
        QVERIFY2(qAbs(label->x() - lefts.at(i)) <= 0.5, qPrintable(label->text()));
        QVERIFY(qAbs(label->width() - widths.at(i)) <= 1);
        // Vertically centred, as high as the text.
        QVERIFY(label->height() < 75);
        // The label's centre is its y plus half its height. With a 75-point header that must come
        // within one point of 37.5.
        QVERIFY(qAbs(label->y() + label->height() / 2.0 - 37.5) <= 1);
    }
    // The line runs along the bottom edge, the full width.
    QCOMPARE(header.bottomLineView()->geometry(), QRect(0, 74, headerWidth, 1));
    QCOMPARE(header.contentView()->geometry(), QRect(0, 0, headerWidth, 75));
}

VELKO_TEST_MAIN(tst_QNConceptLeadingStocksTableViewHeaderFooterView)
#include "tst_qnconceptleadingstockstableviewheaderfooterview.moc"
