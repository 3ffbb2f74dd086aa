/*
 * Qt Test suite for the market indexes view, which shows three index columns, each with a title, a
 * value and a change line. Each test gets a freshly built 375 by 109 view that is shown before it
 * runs and deleted after, so no state carries over between tests. Tests feed quotes through
 * setObject, built from a dictionary keyed by the three index codes. They then check label text,
 * colours and geometry, the tap callback, and finally the grabbed pixels to prove no figure is
 * clipped or shortened.
 */
#include "market/QNMarketIndexesView.h"
#include "platform/ui/Label.h"
#include "support/PaintedText.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

// Expected text colours: red when the first figure is above the second, green when below, grey
// when equal and for the placeholders.
const QColor kRed(0xed, 0x32, 0x32);
const QColor kGreen(0x37, 0xba, 0x4a);
const QColor kGrey(0x64, 0x64, 0x64);

} // namespace

class tst_QNMarketIndexesView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before and cleanup after every test function, including once per data
    // row.
    void init();
    void cleanup();

    void placeholdersAndLook();
    // columns_data defines the rows, and columns runs once per row, fetching them with QFETCH.
    void columns_data();
    void columns();
    void missingQuotesReadZero();
    void tapsReportTheColumnsCode();
    void columnsAreThirds();
    void figuresKeepEveryCharacter_data();
    void figuresKeepEveryCharacter();

private:
    // Owned by the test: created in init and deleted in cleanup.
    QNMarketIndexesView *m_view = nullptr;
};

void tst_QNMarketIndexesView::init()
{
    m_view = new QNMarketIndexesView;
    m_view->resize(375, 109);
    m_view->show();
    // Waiting for exposure lets layout settle, so the geometry checks and pixel grabs see final
    // sizes; the test fails if the window never appears.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void tst_QNMarketIndexesView::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

// Runs before any setObject, so it sees the view's initial placeholders.
void tst_QNMarketIndexesView::placeholdersAndLook()
{
    QStringList titles;
    for (Label *title : m_view->titleLabels()) {
        titles << title->text();
        QCOMPARE(title->textColor(), QColor(0x35, 0x35, 0x35));
    }
    QCOMPARE(titles, (QStringList{"上证指数", "深证指数", "创业指数"}));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_view->marketIndexLabels().at(i)->text(), QStringLiteral("----"));
        QCOMPARE(m_view->marketIndexChangeLabels().at(i)->text(), QStringLiteral("-- --"));
        QCOMPARE(m_view->marketIndexLabels().at(i)->textColor(), kGrey);
        QCOMPARE(m_view->marketIndexChangeLabels().at(i)->textColor(), kGrey);
        // Title, value and change stack from 19 points down, 2 points apart.
        Label *title = m_view->titleLabels().at(i);
        Label *value = m_view->marketIndexLabels().at(i);
        Label *change = m_view->marketIndexChangeLabels().at(i);
        QCOMPARE(title->geometry().top(), 19);
        QVERIFY(value->geometry().top() >= title->geometry().bottom() + 2);
        QVERIFY(change->geometry().top() >= value->geometry().bottom() + 2);
        QVERIFY(change->geometry().bottom() < m_view->height());
    }
    // The bottom line sits on the last pixel row, row 108 of 109, and spans the full width.
    QCOMPARE(m_view->bottomLineView()->geometry().bottom(), m_view->height() - 1);
    QCOMPARE(m_view->bottomLineView()->width(), 375);
}

void tst_QNMarketIndexesView::columns_data()
{
    // A quote is read as current value, previous close, change and change percent; only the first
    // two decide the colour.
    QTest::addColumn<QJsonArray>("quote");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QColor>("color");

    // Figures round to two places: 3051.226 becomes 3051.23, 11.126 becomes +11.13 and 0.366
    // becomes +0.37%. A positive or zero figure gets a plus sign, and two spaces separate change
    // from percent.
    QTest::newRow("above the previous close: red, signed")
        << QJsonArray{"3051.226", "3040.10", "11.126", "0.366"} << "3051.23" << "+11.13  +0.37%" << kRed;
    QTest::newRow("below: green")
        << QJsonArray{"10210.5", "10300.0", "-89.5", "-0.87"} << "10210.50" << "-89.50  -0.87%" << kGreen;
    QTest::newRow("at the previous close: grey whatever the change says")
        << QJsonArray{"2100.00", "2100.00", "1.50", "0.07"} << "2100.00" << "+1.50  +0.07%" << kGrey;
    QTest::newRow("colour from the closes, not from the change's sign")
        << QJsonArray{"2000.00", "1990.00", "-3.00", "-0.15"} << "2000.00" << "-3.00  -0.15%" << kRed;
    // Doubles and integers are accepted alike. Since 2000.5 is below 2001, the colour is green.
    QTest::newRow("numbers as JSON numbers") << QJsonArray{2000.5, 2001, -0.5, -0.02} << "2000.50" << "-0.50  -0.02%"
                                             << kGreen;
    // Missing change and percent read as +0.00, yet the colour is still red because 3000 is above
    // 2990.
    QTest::newRow("fewer than four figures read zero")
        << QJsonArray{"3000.00", "2990.00"} << "3000.00" << "+0.00  +0.00%" << kRed;
    // "abc" and "" both read as zero, so the closes are equal, which gives grey and "0.00".
    QTest::newRow("junk figures read zero") << QJsonArray{"abc", "", "x", "y"} << "0.00" << "+0.00  +0.00%" << kGrey;
}

void tst_QNMarketIndexesView::columns()
{
    QFETCH(QJsonArray, quote);
    QFETCH(QString, value);
    QFETCH(QString, change);
    QFETCH(QColor, color);
    // The same quote in each column in turn.
    for (const char *key : {"s_sh000001", "s_sz399001", "s_sz399006"}) {
        // The two untouched columns hold 1, 1, 0, 0 and should read grey "1.00". This baseline
        // shows whether the quote under test leaks into the wrong column.
        QJsonObject reply{{QStringLiteral("s_sh000001"), QJsonArray{"1", "1", "0", "0"}},
                          {QStringLiteral("s_sz399001"), QJsonArray{"1", "1", "0", "0"}},
                          {QStringLiteral("s_sz399006"), QJsonArray{"1", "1", "0", "0"}}};
        // insert replaces the baseline entry for this key.
        reply.insert(QString::fromLatin1(key), quote);
        m_view->setObject(QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(reply));
        // A key's position in this list is the column it is expected to fill, from left to right.
        const int column = QStringList{"s_sh000001", "s_sz399001", "s_sz399006"}.indexOf(QString::fromLatin1(key));
        QCOMPARE(m_view->marketIndexLabels().at(column)->text(), value);
        QCOMPARE(m_view->marketIndexChangeLabels().at(column)->text(), change);
        QCOMPARE(m_view->marketIndexLabels().at(column)->textColor(), color);
        QCOMPARE(m_view->marketIndexChangeLabels().at(column)->textColor(), color);
        // The next column wraps around, so column 2 checks column 0.
        const int other = (column + 1) % 3;
        QCOMPARE(m_view->marketIndexLabels().at(other)->text(), QStringLiteral("1.00"));
        QCOMPARE(m_view->marketIndexLabels().at(other)->textColor(), kGrey);
    }
}

void tst_QNMarketIndexesView::missingQuotesReadZero()
{
    // Only the middle code is present, so column 0 reads zeros in grey and column 1 shows 9000.00.
    m_view->setObject(QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(
        QJsonObject{{QStringLiteral("s_sz399001"), QJsonArray{"9000", "8000", "1000", "12.5"}}}));
    QCOMPARE(m_view->marketIndexLabels().at(0)->text(), QStringLiteral("0.00"));
    QCOMPARE(m_view->marketIndexChangeLabels().at(0)->text(), QStringLiteral("+0.00  +0.00%"));
    QCOMPARE(m_view->marketIndexLabels().at(0)->textColor(), kGrey);
    QCOMPARE(m_view->marketIndexLabels().at(1)->text(), QStringLiteral("9000.00"));
    // No item at all: zeros everywhere.
    m_view->setObject(QNOptionalStocksIndexItem());
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_view->marketIndexLabels().at(i)->text(), QStringLiteral("0.00"));
        QCOMPARE(m_view->marketIndexChangeLabels().at(i)->text(), QStringLiteral("+0.00  +0.00%"));
        QCOMPARE(m_view->marketIndexChangeLabels().at(i)->textColor(), kGrey);
    }
}

void tst_QNMarketIndexesView::tapsReportTheColumnsCode()
{
    // No callback: a tap does nothing.
    QTest::mouseClick(m_view->containerViews().at(1), Qt::LeftButton, {}, QPoint(60, 50));
    // The earlier tap with no callback must not be reported later: exactly three codes are
    // expected.
    QStringList tapped;
    m_view->setMarketIndexBlock([&tapped](const QString &code) { tapped << code; });
    // Tapping out of order, middle then left then right, shows each column reports its own code
    // without the "s_" prefix. The point (60, 50) lies inside a 125 by 109 column.
    for (int i : {1, 0, 2})
        QTest::mouseClick(m_view->containerViews().at(i), Qt::LeftButton, {}, QPoint(60, 50));
    QCOMPARE(tapped, (QStringList{"sz399001", "sh000001", "sz399006"}));
}

void tst_QNMarketIndexesView::columnsAreThirds()
{
    const QList<QWidget *> columns = m_view->containerViews();
    // 375 divides exactly into three 125-point columns, each at the full 109-point height.
    QCOMPARE(columns.at(0)->geometry(), QRect(0, 0, 125, 109));
    QCOMPARE(columns.at(1)->geometry(), QRect(125, 0, 125, 109));
    QCOMPARE(columns.at(2)->geometry(), QRect(250, 0, 125, 109));
    for (QWidget *column : columns) {
        // Every label fills its column, so whether a figure fits depends only on its text and
        // font.
        for (Label *label : column->findChildren<Label *>())
            QCOMPARE(label->width(), column->width());
    }
}

void tst_QNMarketIndexesView::figuresKeepEveryCharacter_data()
{
    QTest::addColumn<QJsonArray>("quote");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QColor>("color");

    // Rows are chosen for long change strings. "-1051.34  -10.01%" is the widest at 17 characters.
    QTest::newRow("three-figure rise") << QJsonArray{"10523.45", "10217.57", "305.88", "2.99"} << "+305.88  +2.99%"
                                       << kRed;
    QTest::newRow("a hundred points") << QJsonArray{"3433.33", "3333.33", "100.00", "3.00"} << "+100.00  +3.00%"
                                      << kRed;
    QTest::newRow("four-figure fall") << QJsonArray{"9456.78", "10508.12", "-1051.34", "-10.01"}
                                      << "-1051.34  -10.01%" << kGreen;
    QTest::newRow("small move") << QJsonArray{"3051.23", "3040.10", "11.13", "0.37"} << "+11.13  +0.37%" << kRed;
}

// Every column's figures are painted whole, in the app's own fonts: no "…" and nothing
// cut at the column's edges, however far an index moves.
void tst_QNMarketIndexesView::figuresKeepEveryCharacter()
{
    QFETCH(QJsonArray, quote);
    QFETCH(QString, change);
    QFETCH(QColor, color);

    m_view->setObject(QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(
        QJsonObject{{QStringLiteral("s_sh000001"), quote}, {QStringLiteral("s_sz399001"), quote},
                    {QStringLiteral("s_sz399006"), quote}}));
    // Handles pending events, such as relayout and repaint, before pixels are grabbed.
    QCoreApplication::processEvents();
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(m_view->marketIndexChangeLabels().at(column)->text(), change);
        for (Label *figure : {m_view->marketIndexLabels().at(column), m_view->marketIndexChangeLabels().at(column)}) {
            // Grabs the view's pixels under the label, with its top-left mapped into view
            // coordinates.
            const QImage painted = m_view->grab(QRect(figure->mapTo(m_view, QPoint(0, 0)), figure->size())).toImage();
            const PaintedText::Reading reading = PaintedText::read(painted, color, Qt::white);
            const QString what = QStringLiteral("column %1: %2").arg(column).arg(figure->text());
            QVERIFY2(reading.hasInk, qPrintable(what));
            QVERIFY2(!reading.touchesLeft && !reading.touchesRight, qPrintable(what + QStringLiteral(" is cut")));
            QVERIFY2(reading.ellipsisColumn < 0, qPrintable(what + QStringLiteral(" is shortened")));
            // One run of ink per character: none is cut off between two glyphs either.
            const int characters = int(QString(figure->text()).remove(QLatin1Char(' ')).size());
            QVERIFY2(reading.inkRuns == characters, qPrintable(what + QStringLiteral(": %1 runs").arg(reading.inkRuns)));
            // The painted line must be at least 7 pixels tall.
            QVERIFY2(reading.lineHeight >= 7, qPrintable(what + QStringLiteral(" is too small to read")));
        }
    }
}

VELKO_TEST_MAIN(tst_QNMarketIndexesView)
#include "tst_qnmarketindexesview.moc"
