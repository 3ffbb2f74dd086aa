/*
 * Checks one watchlist row: how a stock item becomes a name, a price and a coloured change badge,
 * the placeholders of an empty row, the column layout, the check box of edit mode, and the tick
 * callback. init gives each test, and each data row, a fresh 375 by 50 cell that is shown and
 * exposed, and cleanup deletes it, so no state carries over between them. The stock helper builds
 * items with one fixed code and name, so only the price, the ratio, the suspension flag and the
 * presence of a quotation vary.
 */
#include "market/QNOptionalStocksTableViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// These are the expected price and badge colours: red for a rise, green for a fall, and grey for
// no change or missing figures.
const QColor kRed(0xed, 0x32, 0x32);
const QColor kGreen(0x37, 0xba, 0x4a);
const QColor kGrey(0x64, 0x64, 0x64);

// With withQuote false the item has no quotation at all, the state of a stock whose quotes have
// not come yet. The quotation list passes the price first and the ratio last, with fixed values
// between them.
QNStockItemPtr stock(const QString &price, const QString &ratio, bool suspended = false, bool withQuote = true)
{
    auto item = std::make_shared<QNStockItem>();
    item->setCode(QStringLiteral("sh600519"));
    item->setName(QStringLiteral("贵州茅台"));
    item->setSuspend(suspended);
    if (withQuote)
        item->setQuotation(std::make_shared<const QNStockQuotation>(
            QNStockQuotation::quotationWithCode(QStringLiteral("600519"), {price, "100.00", "0", ratio})));
    return item;
}

} // namespace

class tst_QNOptionalStocksTableViewCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rowTexts_data();
    void rowTexts();
    void placeholdersAndFonts();
    void longPricesKeepEveryDigit();
    void editModeMovesTheNameAndShowsTheBox();
    void tickReportsThroughTheCallback();

private:
    // Owned by the test object from init to cleanup, and null outside a test.
    QNOptionalStocksTableViewCell *m_cell = nullptr;
};

void tst_QNOptionalStocksTableViewCell::init()
{
    m_cell = new QNOptionalStocksTableViewCell;
    // The cell is shown and exposed before each test, so label geometry reads final values.
    m_cell->resize(375, 50);
    m_cell->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_cell));
}

void tst_QNOptionalStocksTableViewCell::cleanup()
{
    delete m_cell;
    m_cell = nullptr;
}

void tst_QNOptionalStocksTableViewCell::rowTexts_data()
{
    QTest::addColumn<QNStockItemPtr>("item");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QColor>("color");

    // The price is shown with two decimals, and the badge shows the ratio signed, with two
    // decimals and a percent sign.
    QTest::newRow("rise: red price and badge") << stock("1702.5", "1.234") << "1702.50" << "+1.23%" << kRed;
    QTest::newRow("fall: green") << stock("9.95", "-0.5") << "9.95" << "-0.50%" << kGreen;
    QTest::newRow("flat at exactly the previous close: grey, plus sign") << stock("100.00", "0") << "100.00" << "+0.00%"
                                                                        << kGrey;
    // The colour follows the ratio after rounding to two places: 0.004 prints as +0.00% and stays
    // grey, -0.006 prints as -0.01% and turns green, and 0.005 rounds up to +0.01% and turns red.
    QTest::newRow("0.004 rounds to 0: grey") << stock("10", "0.004") << "10.00" << "+0.00%" << kGrey;
    QTest::newRow("-0.006 rounds to -0.01: green") << stock("10", "-0.006") << "10.00" << "-0.01%" << kGreen;
    QTest::newRow("0.005 rounds up") << stock("10", "0.005") << "10.00" << "+0.01%" << kRed;
    // The expected text comes from the same %.2f formatting of 2.675, so the cell must format the
    // parsed number directly and not round it first.
    QTest::newRow("price not rounded before formatting") << stock("2.675", "1") << QString::asprintf("%.2f", 2.675)
                                                         << "+1.00%" << kRed;
    // A suspended stock shows the suspension text in the badge in place of the ratio, but keeps
    // the colour of its ratio's direction: the next row's -2 gives green.
    QTest::newRow("suspended: 停牌 on grey") << stock("0", "0", true) << "0.00" << "停牌" << kGrey;
    QTest::newRow("suspended keeps the direction colour") << stock("5", "-2", true) << "5.00" << "停牌" << kGreen;
    // With no quotation, or with figures that do not parse, the price and the ratio both read as
    // zero and are shown as 0.00 and +0.00% in grey.
    QTest::newRow("no quotation yet: zeros in grey") << stock("", "", false, false) << "0.00" << "+0.00%" << kGrey;
    QTest::newRow("junk figures read zero") << stock("n/a", "--") << "0.00" << "+0.00%" << kGrey;
}

void tst_QNOptionalStocksTableViewCell::rowTexts()
{
    QFETCH(QNStockItemPtr, item);
    QFETCH(QString, price);
    QFETCH(QString, badge);
    QFETCH(QColor, color);
    m_cell->setObject(item);
    // The cell keeps the very item passed in, compared by pointer.
    QVERIFY(m_cell->object() == item);
    QCOMPARE(m_cell->nameLabel()->text(), QStringLiteral("贵州茅台"));
    QCOMPARE(m_cell->priceLabel()->text(), price);
    QCOMPARE(m_cell->priceLabel()->textColor(), color);
    QCOMPARE(m_cell->changeRatioLabel()->text(), badge);
    // The badge text is white on the direction colour, while the price text itself takes that
    // colour.
    QCOMPARE(m_cell->changeRatioLabel()->textColor(), QColor(Qt::white));
    QCOMPARE(m_cell->changeRatioLabel()->backgroundColor(), color);
}

void tst_QNOptionalStocksTableViewCell::placeholdersAndFonts()
{
    // Nothing has been set on this fresh cell, so the labels hold dashes and the badge shows a
    // neutral grey.
    QCOMPARE(m_cell->nameLabel()->text(), QStringLiteral("----"));
    QCOMPARE(m_cell->priceLabel()->text(), QStringLiteral("---"));
    QCOMPARE(m_cell->changeRatioLabel()->text(), QStringLiteral("---"));
    QCOMPARE(m_cell->changeRatioLabel()->backgroundColor(), QColor(0x94, 0x94, 0x94));
    QCOMPARE(m_cell->nameLabel()->textColor(), QColor(0x35, 0x35, 0x35));
    // Columns: name from 15, price ending 135 from the right, badge ending 15 from the right.
    const int width = m_cell->contentView()->width();
    // The columns are measured against the content view's width, not the cell's.
    QCOMPARE(m_cell->nameLabel()->geometry().left(), 15);
    QCOMPARE(m_cell->priceLabel()->geometry().right() + 1, width - 135);
    QCOMPARE(m_cell->changeRatioLabel()->geometry().right() + 1, width - 15);
    // The badge is 30 points high inside the 50-point row.
    QCOMPARE(m_cell->changeRatioLabel()->height(), 30);
    QVERIFY(!m_cell->checkBoxButton()->isVisible());
}

void tst_QNOptionalStocksTableViewCell::longPricesKeepEveryDigit()
{
    m_cell->setObject(stock("1801.5", "0.3"));
    Label *price = m_cell->priceLabel();
    // The label must be at least as wide as its text needs, so a four-digit price with decimals is
    // never clipped. It must also stay right-aligned at its column and clear of the name.
    QVERIFY(price->width() >= price->sizeThatFits().width());
    QCOMPARE(price->geometry().right() + 1, m_cell->contentView()->width() - 135);
    QVERIFY(price->geometry().left() > m_cell->nameLabel()->geometry().right());
}

void tst_QNOptionalStocksTableViewCell::editModeMovesTheNameAndShowsTheBox()
{
    m_cell->setObject(stock("10", "1"));
    const QRect price = m_cell->priceLabel()->geometry();
    const QRect badge = m_cell->changeRatioLabel()->geometry();
    // Edit mode puts a 15 by 15 box at x 15, centred in the 50-point row, and moves the name to
    // 41, while the price and the badge keep the geometry they had before.
    m_cell->setEditingStock(true);
    QVERIFY(m_cell->isEditingStock());
    QVERIFY(m_cell->checkBoxButton()->isVisible());
    const QRect box = m_cell->checkBoxButton()->geometry();
    QCOMPARE(box.left(), 15);
    QCOMPARE(box.size(), QSize(15, 15));
    QVERIFY(qAbs(box.center().y() - 25) <= 1);
    QCOMPARE(m_cell->nameLabel()->geometry().left(), 41);
    QCOMPARE(m_cell->priceLabel()->geometry(), price);
    QCOMPARE(m_cell->changeRatioLabel()->geometry(), badge);
    m_cell->setEditingStock(false);
    QVERIFY(!m_cell->checkBoxButton()->isVisible());
    QCOMPARE(m_cell->nameLabel()->geometry().left(), 15);
}

void tst_QNOptionalStocksTableViewCell::tickReportsThroughTheCallback()
{
    // Edit mode is entered first so that the check box is shown and can be clicked.
    m_cell->setEditingStock(true);
    QList<bool> reports;
    m_cell->setDidMarkSelectBlock([&reports](QNOptionalStocksTableViewCell *, bool ticked) { reports << ticked; });
    // Setting the tick reports nothing.
    m_cell->setMarkedSelected(true);
    QVERIFY(m_cell->checkBoxButton()->isSelected());
    QVERIFY(reports.isEmpty());
    m_cell->setMarkedSelected(false);
    // The box flips and reports.
    QTest::mouseClick(m_cell->checkBoxButton(), Qt::LeftButton);
    // The two clicks flip the box on and then off, each one reporting the new state.
    QTest::mouseClick(m_cell->checkBoxButton(), Qt::LeftButton);
    QCOMPARE(reports, (QList<bool>{true, false}));
    // After the two clicks the box is off, and the last report must still read false, so this call
    // leaves no true report behind.
    m_cell->performCheckCheckBox();
    QCOMPARE(reports.last(), false);
    // A reused row loses its tick.
    m_cell->setMarkedSelected(true);
    // Reuse clears the tick in the cell's own flag and on the box, so a recycled row never shows
    // another stock's tick.
    m_cell->prepareForReuse();
    QVERIFY(!m_cell->markedSelected());
    QVERIFY(!m_cell->checkBoxButton()->isSelected());
}

VELKO_TEST_MAIN(tst_QNOptionalStocksTableViewCell)
#include "tst_qnoptionalstockstableviewcell.moc"
