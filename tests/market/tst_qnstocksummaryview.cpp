/*
 * Checks how QNStockSummaryView turns a stock's quotation into text, colours, fonts and geometry.
 * Each test builds a view, hands it a QNStockItem made by stock() from a fullQuote() array, and
 * reads back the price, change amount and ratio labels and the six stamp views. textsAndColours
 * pins the rounding, sign and colour rules row by row, while looks and layout pin styling and
 * frames at 375 × 200. updateTimeIsBeijingTime relies on initTestCase having moved the process to
 * another time zone. indexFiguresKeepEveryCharacter reads the painted pixels of each stamp to
 * prove long figures are drawn whole.
 */
#include "market/QNStampInfoView.h"
#include "market/QNStockSummaryView.h"
#include "platform/ui/Label.h"
#include "support/PaintedText.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QtTest>

#include <ctime>

namespace {

// A full quotation array: price, last close, change, ratio, open, high, low, bid,
// ask, volume, turnover, then the five bid and ask levels.
QStringList fullQuote(const QString &price, const QString &lastClose, const QString &change, const QString &ratio,
                      const QString &open, const QString &high, const QString &low, const QString &volume,
                      const QString &turnover)
{
    // Bid and ask both take the price, and the entries after the turnover are padded with "0"
    // until the list holds 31, so the quotation is built from a full-length array.
    QStringList info{price, lastClose, change, ratio, open, high, low, price, price, volume, turnover};
    while (info.size() < 31)
        info << QStringLiteral("0");
    return info;
}

QNStockItemPtr stock(const QStringList &info, bool suspended)
{
    auto item = std::make_shared<QNStockItem>();
    item->setCode(QStringLiteral("sh600000"));
    item->setSuspend(suspended);
    // An empty list leaves the item with no quotation at all, which the no-quotation row relies
    // on; the item still carries its code and suspended flag.
    if (!info.isEmpty())
        item->setQuotation(std::make_shared<const QNStockQuotation>(QNStockQuotation::quotationWithCode(QStringLiteral("600000"), info)));
    return item;
}

QString stampTexts(QNStockSummaryView &view)
{
    QStringList texts;
    // Joins the stamps' figures with '|' in stampViews() order, which looks pins as open, last
    // close, high, low, volume, turnover.
    for (QNStampInfoView *stamp : view.stampViews())
        texts << stamp->content().text();
    return texts.join(QLatin1Char('|'));
}

QColor runColor(Label *label)
{
    const AttributedString text = label->attributedText();
    // An invalid QColor is returned for a label with no styled runs, so the comparison fails
    // instead of reading the first element of an empty list.
    return text.runs().isEmpty() ? QColor() : text.runs().first().style.color;
}

} // namespace

class tst_QNStockSummaryView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void textsAndColours_data();
    void textsAndColours();
    void looks();
    void updateTimeIsBeijingTime();
    void layout();
    void indexFiguresKeepEveryCharacter_data();
    void indexFiguresKeepEveryCharacter();
    void screenshot();
};

void tst_QNStockSummaryView::initTestCase()
{
    // A machine far from Beijing: the update time must not follow it.
    qputenv("TZ", "America/New_York");
    // tzset makes the C runtime re-read TZ, so local time in this process is New York time;
    // updateTimeIsBeijingTime checks that the local offset really differs from +8 hours before
    // trusting its result.
    tzset();
}

void tst_QNStockSummaryView::textsAndColours_data()
{
    QTest::addColumn<QStringList>("quote");
    QTest::addColumn<bool>("suspended");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("stamps");

    // Volume is divided by 100 and turnover by 1000 with the 万 suffix, both cut down rather than
    // rounded: 1234567 → 12345, 2034567890 → 2034567万, 199 → 1, 999 → 0万.
    QTest::newRow("rising")
        << fullQuote("16.48", "16.21", "0.27", "1.666", "16.25", "16.52", "16.20", "1234567", "2034567890") << false
        << "16.48" << "+0.27" << "+1.67%" << "ed3232" << "16.25|16.21|16.52|16.20|12345|2034567万";
    QTest::newRow("falling")
        << fullQuote("9.02", "9.12", "-0.10", "-1.096", "9.10", "9.15", "9.01", "88800", "801234") << false << "9.02"
        << "-0.10" << "-1.10%" << "37ba4a" << "9.10|9.12|9.15|9.01|888|801万";
    QTest::newRow("flat") << fullQuote("5.00", "5.00", "0.00", "0.00", "5.00", "5.02", "4.98", "199", "999") << false
                          << "5.00" << "0.00" << "+0.00%" << "646464" << "5.00|5.00|5.02|4.98|1|0万";
    // A suspended stock shows the suspended text instead of its price, yet its stamps and colour
    // still come from the figures: 24.43 for open and last close, zero high and low.
    QTest::newRow("suspended: the stamps keep their figures")
        << fullQuote("0", "24.43", "0.00", "0.00", "24.43", "0", "0", "0", "0") << true << "停牌" << "0.00" << "+0.00%"
        << "646464" << "24.43|24.43|0.00|0.00|0|0万";
    QTest::newRow("suspended while rising is red")
        << fullQuote("10.10", "10.00", "0.10", "1.00", "10.00", "10.10", "10.00", "100", "1000") << true << "停牌"
        << "+0.10" << "+1.00%" << "ed3232" << "10.00|10.00|10.10|10.00|1|1万";
    // Ratios round half up (0.555 → +0.56%, -0.555 → -0.55%), while the price and the amount go up
    // to the next hundredth (1.231 → 1.24, 0.011 → +0.02, -1.239 → -1.23); empty day figures show
    // as zero in the stamps.
    QTest::newRow("ratio half goes up") << fullQuote("1.231", "1.22", "0.011", "0.555", "", "", "", "", "") << false
                                        << "1.24" << "+0.02" << "+0.56%" << "ed3232" << "0.00|1.22|0.00|0.00|0|0万";
    QTest::newRow("negative ratio half goes up")
        << fullQuote("-1.239", "1", "-0.005", "-0.555", "", "", "", "", "") << false << "-1.23" << "0.00" << "-0.55%"
        << "37ba4a" << "0.00|1.00|0.00|0.00|0|0万";
    // The colour and the amount's plus sign follow the rounded ratio, not the amount: -0.004
    // rounds to 0.00%, so the amount 0.01 is shown flat and unsigned, while the ratio keeps its +
    // even at zero.
    QTest::newRow("tiny fall is flat, positive amount without plus")
        << fullQuote("10.01", "10.00", "0.01", "-0.004", "", "", "", "", "") << false << "10.01" << "0.01" << "+0.00%"
        << "646464" << "0.00|10.00|0.00|0.00|0|0万";
    // Four entries stop after the ratio, so open, high, low, volume and turnover read as zero
    // while the last close still reaches its stamp.
    QTest::newRow("short form has no day figures") << QStringList{"30.86", "30.00", "0.86", "2.87"} << false << "30.86"
                                                   << "+0.86" << "+2.87%" << "ed3232" << "0.00|30.00|0.00|0.00|0|0万";
    QTest::newRow("unreadable figures read as zero")
        << fullQuote("--", "n/a", "", "x", "?", "", "", "many", "") << false << "0.00" << "0.00" << "+0.00%" << "646464"
        << "0.00|0.00|0.00|0.00|0|0万";
    QTest::newRow("no quotation") << QStringList() << false << "0.00" << "0.00" << "+0.00%" << "646464"
                                  << "0.00|0.00|0.00|0.00|0|0万";
}

void tst_QNStockSummaryView::textsAndColours()
{
    QFETCH(QStringList, quote);
    QFETCH(bool, suspended);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(QString, ratio);
    QFETCH(QString, colour);
    QFETCH(QString, stamps);

    QNStockSummaryView view;
    view.resize(375, 200);
    view.setStockItem(stock(quote, suspended));
    // Colours are written as hex digits in the data rows; the same colour must reach the price
    // label and the first run of both change labels.
    const QColor expected(QLatin1Char('#') + colour);
    QCOMPARE(view.rulingPriceLabel()->text(), price);
    QCOMPARE(view.rulingPriceLabel()->textColor(), expected);
    QCOMPARE(view.changeAmountLabel()->attributedText().text(), amount);
    QCOMPARE(runColor(view.changeAmountLabel()), expected);
    QCOMPARE(view.changeRatioLabel()->attributedText().text(), ratio);
    QCOMPARE(runColor(view.changeRatioLabel()), expected);
    QCOMPARE(stampTexts(view), stamps);

    // Without any record the view reads the same as without a quotation.
    if (quote.isEmpty()) {
        QNStockSummaryView empty;
        // A fresh view, so nothing left over from an earlier setStockItem can make the two
        // readings agree.
        empty.setStockItem(nullptr);
        QCOMPARE(empty.rulingPriceLabel()->text(), price);
        QCOMPARE(stampTexts(empty), stamps);
        QCOMPARE(empty.rulingPriceLabel()->textColor(), expected);
    }
}

void tst_QNStockSummaryView::looks()
{
    QNStockSummaryView view;
    view.resize(375, 200);
    view.setStockItem(stock(fullQuote("16.48", "16.21", "0.27", "1.67", "16.25", "16.52", "16.20", "100", "1000"), false));
    QCOMPARE(view.rulingPriceLabel()->font().pixelSize(), 47);
    QCOMPARE(view.rulingPriceLabel()->textAlignment(), Qt::AlignCenter);
    const TextStyle change = view.changeRatioLabel()->attributedText().runs().first().style;
    QCOMPARE(change.fontSize, 13.0);
    QCOMPARE(change.fontWeight, int(QFont::DemiBold));
    QCOMPARE(view.updatedTimeLabel()->textColor(), QColor(QStringLiteral("#626262")));
    QCOMPARE(view.updatedTimeLabel()->font().pixelSize(), 11);

    // Titles are compared in stampViews() order, the same order stampTexts joins the figures in.
    const QStringList titles{"今开", "昨收", "最高价", "最低价", "成交量(手)", "成交额"};
    for (int i = 0; i < titles.size(); ++i) {
        QNStampInfoView *stamp = view.stampViews().at(i);
        QCOMPARE(stamp->title(), titles.at(i));
        QCOMPARE(stamp->palette().color(QPalette::Window), QColor(Qt::white));
        const TextStyle style = stamp->content().runs().first().style;
        QCOMPARE(style.color, QColor(QStringLiteral("#353535")));
        QCOMPARE(style.fontSize, 14.0);
        QCOMPARE(style.fontWeight, int(QFont::DemiBold));
    }
    // The grey background shows as the grid's lines.
    QCOMPARE(view.palette().color(QPalette::Window), QColor(QStringLiteral("#dddddd")));
    QCOMPARE(view.topContatinerView()->palette().color(QPalette::Window), QColor(Qt::white));
}

void tst_QNStockSummaryView::updateTimeIsBeijingTime()
{
    const QTimeZone beijing = QNStockSummaryView::beijingTimeZone();
    // The Beijing zone must sit at +8 hours now and the process's local zone must not, or the test
    // could pass while the view showed local time.
    QCOMPARE(beijing.offsetFromUtc(QDateTime::currentDateTimeUtc()), 8 * 3600);
    QVERIFY(QDateTime::currentDateTime().offsetFromUtc() != 8 * 3600);

    QNStockSummaryView view;
    // before and after bracket setStockItem, which stamps the update time, both read in the
    // Beijing zone.
    const QDateTime before = QDateTime::currentDateTimeUtc().toTimeZone(beijing);
    view.setStockItem(nullptr);
    const QDateTime after = QDateTime::currentDateTimeUtc().toTimeZone(beijing);
    const QString text = view.updatedTimeLabel()->text();
    QVERIFY2(text.endsWith(QStringLiteral(" (北京)")), qPrintable(text));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) \\(北京\\)$")).match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    // The shown text is parsed back as a wall-clock time in the Beijing zone, so a time rendered
    // in New York would land hours outside the bracket.
    const QDateTime shown =
        QDateTime(QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")).date(),
                  QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")).time(), beijing);
    // The text carries whole seconds only, so before is cut down to its second: a call at
    // 10:00:00.800 may show 10:00:00, which still passes.
    QVERIFY2(shown >= before.addMSecs(-before.time().msec()) && shown <= after, qPrintable(text));
}

void tst_QNStockSummaryView::layout()
{
    QNStockSummaryView view;
    view.resize(375, 200);
    view.setStockItem(stock(fullQuote("16.48", "16.21", "0.27", "1.67", "16.25", "16.52", "16.20", "100", "1000"), false));
    // The top container takes the full width and the first 95 points; the stamp grid fills the
    // rest below it.
    QCOMPARE(view.topContatinerView()->geometry(), QRect(0, 0, 375, 95));
    const QRect price = view.rulingPriceLabel()->geometry();
    QCOMPARE(price.topLeft(), QPoint(19, 15));
    QCOMPARE(price.height(), 52);
    // The price label is exactly as wide as its text, so everything placed from its right edge
    // moves with the length of the price.
    QCOMPARE(price.width(), view.rulingPriceLabel()->sizeThatFits().width());
    const QRect time = view.updatedTimeLabel()->geometry();
    QCOMPARE(time.left(), 19);
    // QRect::bottom() is the last row inside the rect, so +1 reaches the edge below; the time sits
    // 3 points under the price, and the ratio 21 points right of it.
    QCOMPARE(time.top(), price.bottom() + 1 + 3);
    const QRect ratio = view.changeRatioLabel()->geometry();
    QCOMPARE(ratio.left(), price.right() + 1 + 21);
    // The ratio's lower edge is fixed 36 points above the container's bottom, at 59, with the
    // amount stacked straight on top of it.
    QCOMPARE(ratio.bottom() + 1, 95 - 36);
    QCOMPARE(ratio.width(), 100);
    const QRect amount = view.changeAmountLabel()->geometry();
    QCOMPARE(amount.left(), ratio.left());
    QCOMPARE(amount.bottom() + 1, ratio.top());

    // Two rows of three 124.67 × 51.75 cells with 1-point gaps.
    const QList<QNStampInfoView *> stamps = view.stampViews();
    // The top row starts at 96, one point under the container, and the second at 149 = 96 + 52 +
    // 1; fractional cell edges come out as whole-pixel widths of 125 or 124.
    const QList<QRect> cells{QRect(0, 96, 125, 52),  QRect(126, 96, 124, 52),  QRect(251, 96, 125, 52),
                             QRect(0, 149, 125, 52), QRect(126, 149, 124, 52), QRect(251, 149, 125, 52)};
    for (int i = 0; i < stamps.size(); ++i)
        QCOMPARE(stamps.at(i)->geometry(), cells.at(i));
}

void tst_QNStockSummaryView::indexFiguresKeepEveryCharacter_data()
{
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("turnover");
    QTest::addColumn<QString>("volumeText");
    QTest::addColumn<QString>("turnoverText");

    // Volume is cut down by 100 and turnover by 1000: 34567890123 → 345678901 and 456789012345 →
    // 456789012万.
    QTest::newRow("12-digit turnover") << "34567890123" << "456789012345" << "345678901" << "456789012万";
    QTest::newRow("13-digit turnover") << "123456789012" << "1234567890123" << "1234567890" << "1234567890万";
    // Wider than the stamp at its full size: only a smaller size keeps it whole.
    QTest::newRow("15-digit turnover") << "123456789012" << "123456789012345" << "1234567890" << "123456789012万";
    QTest::newRow("a stock's day") << "1234567" << "20345678" << "12345" << "20345万";
}

// An index's day (the Shenzhen index near 10 500, a turnover of a trillion yuan) is
// painted whole in every stamp, in the app's own fonts: no "…", nothing cut.
void tst_QNStockSummaryView::indexFiguresKeepEveryCharacter()
{
    QFETCH(QString, volume);
    QFETCH(QString, turnover);
    QFETCH(QString, volumeText);
    QFETCH(QString, turnoverText);

    QNStockSummaryView view;
    view.resize(375, 200);
    // Index-sized prices around ten thousand; only volume and turnover change between rows.
    view.setStockItem(stock(fullQuote("10523.45", "10217.57", "305.88", "2.99", "10230.12", "10587.66", "10198.03",
                                      volume, turnover),
                            false));
    // The view has to be shown and exposed before grab() paints real glyphs in the app's fonts.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.handVolumeLabel()->content().text(), volumeText);
    QCOMPARE(view.moneyVolumeLabel()->content().text(), turnoverText);
    for (QNStampInfoView *stamp : view.stampViews()) {
        Label *figure = stamp->contentLabel();
        // Grabs only the figure label's rectangle, mapped into view coordinates, and reads it as
        // #353535 ink on white, the colours looks pins for the stamps.
        const QImage painted = view.grab(QRect(figure->mapTo(&view, QPoint(0, 0)), figure->size())).toImage();
        const PaintedText::Reading reading = PaintedText::read(painted, QColor(0x35, 0x35, 0x35), Qt::white);
        const QString what = stamp->title() + QLatin1Char(' ') + stamp->content().text();
        QVERIFY2(reading.hasInk, qPrintable(what));
        // Ink reaching either side of the grab is read as text clipped at the label's edge.
        QVERIFY2(!reading.touchesLeft && !reading.touchesRight, qPrintable(what + QStringLiteral(" is cut")));
        QVERIFY2(reading.ellipsisColumn < 0, qPrintable(what + QStringLiteral(" is shortened")));
        // One run of ink per character: none is cut off between two glyphs either.
        QVERIFY2(reading.inkRuns == stamp->content().text().size(),
                 qPrintable(what + QStringLiteral(": %1 runs").arg(reading.inkRuns)));
        // A line under 7 pixels high counts as shrunk too far, so fitting by a smaller font size
        // has a floor.
        QVERIFY2(reading.lineHeight >= 7, qPrintable(what + QStringLiteral(" is too small to read")));
    }
    // The data tag names the file, with spaces turned into underscores so the name stays one word.
    QString name = QStringLiteral("stock_summary_index_") + QString::fromLatin1(QTest::currentDataTag());
    Screenshot::save(&view, name.replace(QLatin1Char(' '), QLatin1Char('_')));
}

void tst_QNStockSummaryView::screenshot()
{
    QNStockSummaryView view;
    view.resize(375, 200);
    // The same figures as the rising row, saved as an image of the whole view.
    view.setStockItem(stock(fullQuote("16.48", "16.21", "0.27", "1.666", "16.25", "16.52", "16.20", "1234567", "2034567890"),
                            false));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Screenshot::save(&view, QStringLiteral("stock_summary_rising"));
}

VELKO_TEST_MAIN(tst_QNStockSummaryView)
#include "tst_qnstocksummaryview.moc"
