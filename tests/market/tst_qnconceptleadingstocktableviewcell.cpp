/*
 * Tests the leading-stock row cell on its own, outside any table, at a size of 375 by 75. Init
 * creates a fresh cell and cleanup deletes it. A helper builds a stock record from price and
 * change texts, adds a quotation only when either text is non-null, and the tests set the record
 * on the cell. The tests check how the figures are formatted and coloured, the choice between the
 * add button and the added label, that reuse drops the tap callback, and where the columns sit.
 * Several read the cell's painted pixels to prove that text is drawn whole, or shortened with an
 * ellipsis.
 */
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/PaintedText.h"
#include "support/TestMain.h"

#include <QJsonObject>
#include <QtTest>

namespace {

// The code is always 600519. The name and rank default to values that textsAndColours checks.
QNConceptLeadingStockItemPtr stock(const QString &rulingPrice, const QString &changeRatio, bool hasAdded = false,
                                   const QString &name = QStringLiteral("贵州茅台"), const QString &rank = QStringLiteral("2"))
{
    auto item = QNConceptLeadingStockItem::stockItemWithDictionary(
        QJsonObject{{"code", "600519"}, {"name", name}, {"sort", rank}});
    // Null texts leave the record without any quotation, which the no-quotation row relies on.
    // Empty or unreadable texts still create one.
    if (!rulingPrice.isNull() || !changeRatio.isNull()) {
        auto quotation = std::make_shared<QNStockQuotation>();
        quotation->setRulingPrice(rulingPrice);
        quotation->setChangeRatio(changeRatio);
        item->setQuotation(quotation);
    }
    item->setHasAdded(hasAdded);
    return item;
}

// What the row paints where the widget stands.
QImage paintedOver(QWidget *row, QWidget *widget)
{
    // mapTo turns the widget's origin into row coordinates, so nested labels are grabbed where
    // they sit in the row.
    return row->grab(QRect(widget->mapTo(row, QPoint(0, 0)), widget->size())).toImage();
}

int centreX(QWidget *widget)
{
    // An integer centre, rounded down. For example, a 14-wide badge at x 28 gives 35, within one
    // point of 34.5.
    return widget->x() + widget->width() / 2;
}

} // namespace

class tst_QNConceptLeadingStockTableViewCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void textsAndColours_data();
    void textsAndColours();
    void addButtonOrAddedMark();
    void reuseForgetsTheCallback();
    void columnsUnderTheCaptions();
    void longNamesAndRanksStayInTheirPlaces_data();
    void longNamesAndRanksStayInTheirPlaces();
    void figuresKeepEveryCharacter_data();
    void figuresKeepEveryCharacter();

private:
    QNConceptLeadingStockTableViewCell *m_cell = nullptr;
};

void tst_QNConceptLeadingStockTableViewCell::init()
{
    m_cell = new QNConceptLeadingStockTableViewCell(QStringLiteral("row"));
    // Same width as the header test, so the columns land under its captions.
    m_cell->resize(375, 75);
}

void tst_QNConceptLeadingStockTableViewCell::cleanup()
{
    delete m_cell;
    m_cell = nullptr;
}

void tst_QNConceptLeadingStockTableViewCell::textsAndColours_data()
{
    QTest::addColumn<QString>("rulingPrice");
    QTest::addColumn<QString>("changeRatio");
    QTest::addColumn<QString>("priceText");
    QTest::addColumn<QString>("changeText");
    QTest::addColumn<QString>("colour");

    const QString red = QStringLiteral("ed3232");
    const QString green = QStringLiteral("37ba4a");
    const QString grey = QStringLiteral("646464");
    // 12.345 rounds to 12.35 and 1.234 to +1.23%. A positive change shows red.
    QTest::newRow("rise") << "12.345" << "1.234" << "12.35" << "+1.23%" << red;
    // 9.995 gives 10.00 and 0.005 gives +0.01%, so halves round up.
    QTest::newRow("price whose product is a half") << "9.995" << "0.005" << "10.00" << "+0.01%" << red;
    QTest::newRow("price rounded down") << "3.14159" << "-1.236" << "3.14" << "-1.24%" << green;
    // -1.235 gives -1.23%: a negative half rounds towards plus.
    QTest::newRow("negative half goes up") << "7.999" << "-1.235" << "8.00" << "-1.23%" << green;
    // -0.005 and -0.004 both become zero at two decimals. Both show +0.00% in grey, with no minus
    // sign and no green.
    QTest::newRow("falling to nothing is flat") << "20.00" << "-0.005" << "20.00" << "+0.00%" << grey;
    QTest::newRow("just below zero is flat") << "20.00" << "-0.004" << "20.00" << "+0.00%" << grey;
    QTest::newRow("unchanged") << "5" << "0" << "5.00" << "+0.00%" << grey;
    // Unparseable texts and a missing quotation both fall back to 0.00 and +0.00% in grey.
    QTest::newRow("unreadable texts") << "--" << "" << "0.00" << "+0.00%" << grey;
    QTest::newRow("no quotation") << QString() << QString() << "0.00" << "+0.00%" << grey;
}

void tst_QNConceptLeadingStockTableViewCell::textsAndColours()
{
    QFETCH(QString, rulingPrice);
    QFETCH(QString, changeRatio);
    QFETCH(QString, priceText);
    QFETCH(QString, changeText);
    QFETCH(QString, colour);

    const QNConceptLeadingStockItemPtr item = stock(rulingPrice, changeRatio);
    m_cell->setObject(item);
    QCOMPARE(m_cell->object(), item);
    QCOMPARE(m_cell->rankLabel()->text(), QStringLiteral("2"));
    QCOMPARE(m_cell->nameLabel()->text(), QStringLiteral("贵州茅台"));
    QCOMPARE(m_cell->rulePriceLabel()->attributedText().text(), priceText);
    QCOMPARE(m_cell->changeRatioLabel()->attributedText().text(), changeText);
    // The price takes the colour of the change's direction.
    const QColor expected(QLatin1Char('#') + colour);
    QCOMPARE(m_cell->rulePriceLabel()->textColor(), expected);
    QCOMPARE(m_cell->changeRatioLabel()->textColor(), expected);
    // The colour sits both on the label and in the first run of the attributed text.
    QCOMPARE(m_cell->rulePriceLabel()->attributedText().runs().first().style.color, expected);
    // The row only shows its record.
    QCOMPARE(item->hasAdded(), false);
}

void tst_QNConceptLeadingStockTableViewCell::addButtonOrAddedMark()
{
    m_cell->show();
    // A record already in the watchlist shows only the label.
    m_cell->setObject(stock("10", "1", true));
    QVERIFY(!m_cell->addButton()->isVisible());
    QVERIFY(m_cell->addedIndicatorLabel()->isVisible());
    QCOMPARE(m_cell->addedIndicatorLabel()->text(), QStringLiteral("已添加"));
    QCOMPARE(m_cell->addedIndicatorLabel()->textColor(), QColor(0x7a, 0x7a, 0x7a));

    // The same row given a stock not in the watchlist offers the button again.
    const QNConceptLeadingStockItemPtr other = stock("10", "1", false);
    // Giving the same cell another record switches back, so setObject sets both widgets each time.
    m_cell->setObject(other);
    QVERIFY(m_cell->addButton()->isVisible());
    QVERIFY(!m_cell->addedIndicatorLabel()->isVisible());
    QCOMPARE(Images::nameOf(m_cell->addButton()->backgroundImage()), QStringLiteral("concept_add"));

    QList<QNConceptLeadingStockItemPtr> tapped;
    // The callback receives the tapped record. The cell leaves hasAdded alone.
    m_cell->setAddAction([&tapped](const QNConceptLeadingStockItemPtr &item) { tapped << item; });
    QTest::mouseClick(m_cell->addButton(), Qt::LeftButton, {}, m_cell->addButton()->rect().center());
    QCOMPARE(tapped, QList<QNConceptLeadingStockItemPtr>{other});
    QCOMPARE(other->hasAdded(), false);
}

void tst_QNConceptLeadingStockTableViewCell::reuseForgetsTheCallback()
{
    m_cell->show();
    int taps = 0;
    m_cell->setObject(stock("12.345", "1.234"));
    m_cell->setAddAction([&taps](const QNConceptLeadingStockItemPtr &) { ++taps; });
    // prepareForReuse puts the placeholders 00.00 and +00.00% in the plain texts and drops the
    // callback, so the tap after it counts nothing.
    m_cell->prepareForReuse();
    QCOMPARE(m_cell->rulePriceLabel()->text(), QStringLiteral("00.00"));
    QCOMPARE(m_cell->changeRatioLabel()->text(), QStringLiteral("+00.00%"));
    QTest::mouseClick(m_cell->addButton(), Qt::LeftButton, {}, m_cell->addButton()->rect().center());
    QCOMPARE(taps, 0);
}

void tst_QNConceptLeadingStockTableViewCell::columnsUnderTheCaptions()
{
    m_cell->show();
    m_cell->setObject(stock("12.345", "1.234"));
    QCoreApplication::processEvents();
    // On the 375-point screen the columns are centred at 34.5, 98, 177.5, 266.5 and 346.
    QVERIFY(qAbs(centreX(m_cell->rankLabel()) - 34.5) <= 1);
    QVERIFY(qAbs(centreX(m_cell->nameLabel()) - 98) <= 1);
    QVERIFY(qAbs(centreX(m_cell->rulePriceLabel()) - 177.5) <= 1);
    QVERIFY(qAbs(centreX(m_cell->changeRatioLabel()) - 266.5) <= 1);
    QVERIFY(qAbs(centreX(m_cell->addButton()) - 346) <= 1);
    QVERIFY(qAbs(centreX(m_cell->addedIndicatorLabel()) - 346) <= 1);
    // The rank badge is a 14-point circle, however long its text.
    QCOMPARE(m_cell->rankLabel()->size(), QSize(14, 14));
    // With another record, the badge keeps its size of 14 by 14.
    m_cell->setObject(stock("1", "1"));
    QCOMPARE(m_cell->rankLabel()->size(), QSize(14, 14));
    // The add button is 13 by 13, and the price label spans the content view's full height.
    QCOMPARE(m_cell->addButton()->size(), QSize(13, 13));
    QCOMPARE(m_cell->rulePriceLabel()->height(), m_cell->contentView()->height());
    // A four-digit price is shown whole, not cut at the column's edges.
    m_cell->setObject(stock("1301.5", "1.5"));
    // A font built from the run's style measures 1301.50, to prove it fits inside the label's
    // width.
    const TextStyle style = m_cell->rulePriceLabel()->attributedText().runs().first().style;
    QFont font(style.fontFamily);
    font.setPixelSize(qRound(style.fontSize));
    font.setWeight(QFont::Weight(style.fontWeight));
    const QFontMetrics metrics(font);
    QVERIFY(metrics.horizontalAdvance(QStringLiteral("1301.50")) < m_cell->rulePriceLabel()->width());
    // The price label must end less than 10 points past the change label's left edge.
    QVERIFY(m_cell->rulePriceLabel()->geometry().right() < m_cell->changeRatioLabel()->x() + 10);
}

void tst_QNConceptLeadingStockTableViewCell::longNamesAndRanksStayInTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rank");
    QTest::addColumn<bool>("shortened");

    QTest::newRow("short name, one digit") << QStringLiteral("贵州茅台") << QStringLiteral("2") << false;
    // A rank of 10 or 100 must still fit in the 14-point badge. The nine-character name is
    // expected to end in an ellipsis.
    QTest::newRow("long name, two digits") << QStringLiteral("中国石油天然气股份") << QStringLiteral("10") << true;
    QTest::newRow("three digits") << QStringLiteral("万科A") << QStringLiteral("100") << false;
}

void tst_QNConceptLeadingStockTableViewCell::longNamesAndRanksStayInTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, rank);
    QFETCH(bool, shortened);

    m_cell->show();
    m_cell->setObject(stock("12.345", "1.234", false, name, rank));
    QCoreApplication::processEvents();
    QCOMPARE(m_cell->nameLabel()->text(), name);
    QCOMPARE(m_cell->rankLabel()->text(), rank);

    // The rank is drawn inside its ring: only there does it change what the badge paints.
    Label *badge = m_cell->rankLabel();
    QCOMPARE(badge->size(), QSize(14, 14));
    // Painting the badge with and without its text, then comparing pixels, isolates what the rank
    // draws.
    const QImage withRank = paintedOver(m_cell, badge);
    badge->setText(QString());
    const QImage ringOnly = paintedOver(m_cell, badge);
    badge->setText(rank);
    QCOMPARE(withRank.size(), ringOnly.size());
    const qreal ratio = withRank.devicePixelRatio();
    const QPointF centre(withRank.width() / 2.0, withRank.height() / 2.0);
    // Inner radius in device pixels: half the badge width less one point. At ratio 1 a 14-pixel
    // badge gives 6, at ratio 2 a 28-pixel badge gives 12.
    const qreal inner = (withRank.width() / 2.0) - 1.0 * ratio;
    int inside = 0;
    for (int y = 0; y < withRank.height(); ++y) {
        for (int x = 0; x < withRank.width(); ++x) {
            if (withRank.pixel(x, y) == ringOnly.pixel(x, y))
                continue;
            // Distance from the badge centre to the pixel's centre.
            const qreal distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            QVERIFY2(distance < inner, qPrintable(QStringLiteral("rank painted at (%1, %2), outside the ring").arg(x).arg(y)));
            ++inside;
        }
    }
    // At least one pixel must differ, so a rank that draws nothing fails.
    QVERIFY(inside > 0);

    // The name fits its column or ends in "…"; it is never cut at the column's edges.
    const PaintedText::Reading reading = PaintedText::read(paintedOver(m_cell, m_cell->nameLabel()),
                                                           QColor(0x35, 0x35, 0x35), QColor(0xf8, 0xf8, 0xf8));
    QVERIFY(reading.hasInk);
    QVERIFY(!reading.touchesLeft);
    QVERIFY(!reading.touchesRight);
    QCOMPARE(reading.ellipsisColumn >= 0, shortened);
}

void tst_QNConceptLeadingStockTableViewCell::figuresKeepEveryCharacter_data()
{
    QTest::addColumn<QString>("rulingPrice");
    QTest::addColumn<QString>("changeRatio");
    QTest::addColumn<QString>("colour");

    // Limit moves of 10% and 20% give the widest figures, such as -10.00% and 1980.00.
    QTest::newRow("limit up") << "1980.00" << "10.00" << "ed3232";
    QTest::newRow("limit down") << "8.91" << "-10.00" << "37ba4a";
    QTest::newRow("growth board limit up") << "123.45" << "20.00" << "ed3232";
    QTest::newRow("small move") << "12.35" << "1.23" << "ed3232";
}

// Price and change are painted whole, in the app's own fonts: no "…", nothing cut at
// the column's edges.
void tst_QNConceptLeadingStockTableViewCell::figuresKeepEveryCharacter()
{
    QFETCH(QString, rulingPrice);
    QFETCH(QString, changeRatio);
    QFETCH(QString, colour);

    m_cell->show();
    m_cell->setObject(stock(rulingPrice, changeRatio));
    QCoreApplication::processEvents();
    const QColor ink(QLatin1Char('#') + colour);
    // Each figure is read against its direction colour on the row background.
    for (Label *figure : {m_cell->rulePriceLabel(), m_cell->changeRatioLabel()}) {
        const PaintedText::Reading reading =
            PaintedText::read(paintedOver(m_cell, figure), ink, QColor(0xf8, 0xf8, 0xf8));
        const QString what = figure->attributedText().text();
        QVERIFY2(reading.hasInk, qPrintable(what));
        QVERIFY2(!reading.touchesLeft && !reading.touchesRight, qPrintable(what + QStringLiteral(" is cut")));
        QVERIFY2(reading.ellipsisColumn < 0, qPrintable(what + QStringLiteral(" is shortened")));
        // One run of ink per character: none is cut off between two glyphs either.
        QVERIFY2(reading.inkRuns == what.size(), qPrintable(QStringLiteral("%1: %2 runs").arg(what).arg(reading.inkRuns)));
        // Drawn no smaller than the smallest size still read at a glance.
        QVERIFY2(reading.lineHeight >= 8, qPrintable(QString::number(reading.lineHeight)));
    }
}

VELKO_TEST_MAIN(tst_QNConceptLeadingStockTableViewCell)
#include "tst_qnconceptleadingstocktableviewcell.moc"
