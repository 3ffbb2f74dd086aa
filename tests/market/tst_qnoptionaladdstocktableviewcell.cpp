/*
 * Checks the row widget that shows one stock search result. The tests cover how setObject turns
 * the item's code into an upper-case exchange tag after the name, where the label and add button
 * sit, and how a watchlist given through setOptionalStocks marks the row as added. They also check
 * that the add button reports the item to a callback and that prepareForReuse restores the unadded
 * look. init gives each test a fresh 375×43 cell, shown and exposed, and cleanup deletes it. The
 * tests set the watchlist before calling setObject, and call setObject again whenever the
 * watchlist changes.
 */
#include "market/QNOptionalAddStockTableViewCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/StockItemLists.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// Builds a search item from a code and a name. The spell field gets one fixed value because no
// test here searches by initials.
QNOptionalAddStocksItem entry(const QString &code, const QString &name)
{
    QNOptionalAddStocksItem item;
    item.setCode(code);
    item.setName(name);
    item.setSpell(QStringLiteral("X"));
    return item;
}

} // namespace

class tst_QNOptionalAddStockTableViewCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void nameAndCode_data();
    void nameAndCode();
    void addedMarks_data();
    void addedMarks();
    void addButtonReportsTheEntry();
    void reuseBringsTheAddButtonBack();

private:
    QNOptionalAddStockTableViewCell *m_cell = nullptr;
};

void tst_QNOptionalAddStockTableViewCell::init()
{
    m_cell = new QNOptionalAddStockTableViewCell;
    // The expected button geometry in nameAndCode is computed from this 375 width.
    m_cell->resize(375, 43);
    m_cell->show();
    // Waiting for the window to be exposed means layout and show handling have run before the
    // first check.
    QVERIFY(QTest::qWaitForWindowExposed(m_cell));
}

void tst_QNOptionalAddStockTableViewCell::cleanup()
{
    delete m_cell;
    m_cell = nullptr;
}

void tst_QNOptionalAddStockTableViewCell::nameAndCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    // The exchange tag is upper-cased inside parentheses. A bare code gets SH when it starts with
    // 6 and SZ otherwise, so "601318" shows as "(SH601318)" and "300059" as "(SZ300059)". Every
    // row uses the same name, so only the code part varies.
    QTest::newRow("Shanghai") << "sh600519" << "贵州茅台 (SH600519)";
    QTest::newRow("Shenzhen") << "sz000001" << "贵州茅台 (SZ000001)";
    QTest::newRow("bare code starting with 6 is Shanghai") << "601318" << "贵州茅台 (SH601318)";
    QTest::newRow("other bare codes are Shenzhen") << "300059" << "贵州茅台 (SZ300059)";
}

void tst_QNOptionalAddStockTableViewCell::nameAndCode()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    // A cell with no object yet shows four dashes.
    QCOMPARE(m_cell->nameLabel()->text(), QStringLiteral("----"));
    m_cell->setObject(entry(code, QStringLiteral("贵州茅台")));
    QCOMPARE(m_cell->nameLabel()->text(), text);
    QCOMPARE(m_cell->nameLabel()->geometry().left(), 15);
    QVERIFY(m_cell->nameLabel()->width() <= 200);
    // The button is 40 wide and 30 tall at y 6, with a right margin of 15, so its left edge is 375
    // − 15 − 40 = 320.
    QCOMPARE(m_cell->addButton()->geometry(), QRect(375 - 15 - 40, 6, 40, 30));
}

void tst_QNOptionalAddStockTableViewCell::addedMarks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("watchlist");
    QTest::addColumn<bool>("added");
    // Bare codes take their exchange before matching, so "600519" and "sh600519" match whichever
    // side holds the bare form. sh000001 and sz000001 share digits but stay distinct, and a bare
    // "000001" counts as sz000001 because it does not start with 6.
    QTest::newRow("no watchlist") << "sh600519" << QStringList() << false;
    QTest::newRow("in the watchlist") << "sh600519" << QStringList{"sz000001", "sh600519"} << true;
    QTest::newRow("watchlist code held bare") << "sh600519" << QStringList{"600519"} << true;
    QTest::newRow("entry code held bare") << "600519" << QStringList{"sh600519"} << true;
    QTest::newRow("index sh000001 does not mark the stock sz000001") << "sz000001" << QStringList{"sh000001"} << false;
    QTest::newRow("stock sz000001 does not mark the index sh000001") << "sh000001" << QStringList{"sz000001"} << false;
    QTest::newRow("bare 000001 in the watchlist is the Shenzhen stock") << "sz000001" << QStringList{"000001"} << true;
}

void tst_QNOptionalAddStockTableViewCell::addedMarks()
{
    QFETCH(QString, code);
    QFETCH(QStringList, watchlist);
    QFETCH(bool, added);
    m_cell->setOptionalStocks(stockItemsWithCodes(watchlist));
    m_cell->setObject(entry(code, QStringLiteral("平安银行")));
    QCOMPARE(m_cell->isStockAdded(), added);
    // An added row disables its button and titles it "已添加". An unadded row has an empty title and
    // shows an image instead.
    QCOMPARE(m_cell->addButton()->isEnabled(), !added);
    QCOMPARE(m_cell->addButton()->title(), added ? QStringLiteral("已添加") : QString());
}

void tst_QNOptionalAddStockTableViewCell::addButtonReportsTheEntry()
{
    m_cell->setObject(entry(QStringLiteral("sz300059"), QStringLiteral("东方财富")));
    // Without a callback a tap does nothing.
    QTest::mouseClick(m_cell->addButton(), Qt::LeftButton);
    QStringList reported;
    m_cell->setAddCellIndexPathBlock([&reported](const QNOptionalAddStocksItem &item) { reported << item.code(); });
    // Two taps give two reports: the cell neither blocks repeats nor marks itself.
    QTest::mouseClick(m_cell->addButton(), Qt::LeftButton);
    QTest::mouseClick(m_cell->addButton(), Qt::LeftButton);
    // The row does not change itself; the owner marks it.
    QCOMPARE(reported, (QStringList{"sz300059", "sz300059"}));
    QVERIFY(!m_cell->isStockAdded());

    // "已添加" takes no taps.
    m_cell->setOptionalStocks(stockItemsWithCodes({QStringLiteral("sz300059")}));
    // Setting the same object again is what re-evaluates the mark after the watchlist changed.
    m_cell->setObject(m_cell->object());
    QTest::mouseClick(m_cell->addButton(), Qt::LeftButton);
    // The count stays at 2 because the disabled "已添加" button ignores the click.
    QCOMPARE(reported.size(), 2);
}

void tst_QNOptionalAddStockTableViewCell::reuseBringsTheAddButtonBack()
{
    m_cell->setOptionalStocks(stockItemsWithCodes({QStringLiteral("sh600519")}));
    m_cell->setObject(entry(QStringLiteral("sh600519"), QStringLiteral("贵州茅台")));
    QVERIFY(m_cell->isStockAdded());
    // In the added state the button carries its title and no image.
    QVERIFY(m_cell->addButton()->image().isNull());
    // prepareForReuse clears the title and restores the image, so a recycled cell does not carry
    // the last row's added look into the next one.
    m_cell->prepareForReuse();
    QCOMPARE(m_cell->addButton()->title(), QString());
    QVERIFY(!m_cell->addButton()->image().isNull());
    m_cell->setObject(entry(QStringLiteral("sh601318"), QStringLiteral("中国平安")));
    QVERIFY(!m_cell->isStockAdded());
    QVERIFY(m_cell->addButton()->isEnabled());
    QVERIFY(!m_cell->addButton()->image().isNull());
}

VELKO_TEST_MAIN(tst_QNOptionalAddStockTableViewCell)
#include "tst_qnoptionaladdstocktableviewcell.moc"
