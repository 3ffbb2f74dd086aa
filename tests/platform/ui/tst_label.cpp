#include "platform/ui/Label.h"
#include "support/PaintedText.h"
#include "support/TestMain.h"

#include <QTextLayout>
#include <QtTest>

class tst_Label : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attributedTextShowsEachRunInItsStyle();
    void attributedTextIsNeverMarkup();
    void coloursSurviveAStyleSheetAbove();
    void textLongerThanItsRoomEndsInAnEllipsis_data();
    void textLongerThanItsRoomEndsInAnEllipsis();
    void oneLineTextShrinksToFitItsWidth_data();
    void oneLineTextShrinksToFitItsWidth();
    void shrunkSizeIsKeptUntilTextRoomOrFontChange_data();
    void shrunkSizeIsKeptUntilTextRoomOrFontChange();
};

void tst_Label::textLongerThanItsRoomEndsInAnEllipsis_data()
{
    QTest::addColumn<int>("numberOfLines"); // 0: any number
    QTest::addColumn<int>("heightInLines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shownLines");
    QTest::addColumn<bool>("elided");
    const QString twoLines = QStringLiteral("一二三四五六七八九十一二三四五");
    const QString long_ = QStringLiteral("涨停板敢死队长期追踪异动逻辑研究会会员第一名兼任直播池突发君的忠实读者");
    QTest::newRow("fits on one line") << 0 << 1 << QStringLiteral("一二三") << 1 << false;
    QTest::newRow("fits on two lines") << 0 << 2 << twoLines << 2 << false;
    QTest::newRow("two lines in the height of one") << 0 << 1 << twoLines << 1 << true;
    QTest::newRow("many lines in the height of two") << 0 << 2 << long_ << 2 << true;
    QTest::newRow("line limit 2, room for 4") << 2 << 4 << long_ << 2 << true;
    QTest::newRow("one long word") << 0 << 1 << QStringLiteral("averyveryverylongusernamefromweibo") << 1 << true;
    QTest::newRow("lines of its own") << 0 << 2 << QStringLiteral("第一行\n第二行\n第三行") << 2 << true;
}

// A phone's label shows the lines it has room for, the last of them ending in
// "…", rather than stopping where the room ends.
void tst_Label::textLongerThanItsRoomEndsInAnEllipsis()
{
    QFETCH(int, numberOfLines);
    QFETCH(int, heightInLines);
    QFETCH(QString, text);
    QFETCH(int, shownLines);
    QFETCH(bool, elided);
    Label label(text);
    QFont font;
    font.setPixelSize(20);
    label.setFont(font);
    label.setNumberOfLines(numberOfLines);
    label.setTextColor(Qt::black);
    label.setBackgroundColor(Qt::white);
    label.setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A line as tall as the font that draws Chinese makes it (a fallback font,
    // taller than the label's own).
    QTextLayout sample(QStringLiteral("一"), font);
    sample.beginLayout();
    QTextLine sampleLine = sample.createLine();
    sampleLine.setLineWidth(1000);
    const int lineHeight = qCeil(sampleLine.height());
    sample.endLayout();
    label.resize(QFontMetrics(font).horizontalAdvance(QStringLiteral("一二三四五六七八九十")) + 4,
                 heightInLines * lineHeight);
    const QImage shot = label.grab().toImage();
    for (int line = 0; line < heightInLines; ++line) {
        const QRect strip(0, line * lineHeight, label.width(), lineHeight);
        const PaintedText::Reading reading = PaintedText::read(shot, Qt::black, Qt::white, strip);
        QCOMPARE(reading.hasInk, line < shownLines);
        if (!reading.hasInk)
            continue;
        QVERIFY2(!reading.touchesRight, qPrintable(QStringLiteral("line %1 is cut at the edge").arg(line)));
        QCOMPARE(reading.ellipsisColumn >= 0, elided && line == shownLines - 1);
    }
}

void tst_Label::oneLineTextShrinksToFitItsWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("styled");      // runs of their own font, or plain text
    QTest::addColumn<bool>("adjusts");
    QTest::addColumn<int>("widthInChars"); // the label's width, in digits of the full size
    QTest::addColumn<double>("minimumScale");
    QTest::addColumn<bool>("shrunk");
    QTest::addColumn<bool>("elided");

    const QString figure = QStringLiteral("+305.88  +2.99%");
    // A stock's name beside its code, as the concept and index rows show them.
    const QString mixed = QStringLiteral("浦发银行 SPDB 600000");
    for (const bool styled : {false, true}) {
        const QByteArray kind = styled ? "styled runs: " : "plain text: ";
        QTest::newRow(kind + "fits as it is") << figure << styled << true << 20 << 0.5 << false << false;
        QTest::newRow(kind + "a little too wide") << figure << styled << true << 10 << 0.5 << true << false;
        QTest::newRow(kind + "too wide, no floor") << figure << styled << true << 5 << 0.0 << true << false;
        QTest::newRow(kind + "too wide even at the floor") << figure << styled << true << 5 << 0.8 << true << true;
        QTest::newRow(kind + "Chinese and Latin, fits as it is") << mixed << styled << true << 30 << 0.5 << false << false;
        QTest::newRow(kind + "Chinese and Latin, a little too wide") << mixed << styled << true << 15 << 0.5 << true
                                                                     << false;
        QTest::newRow(kind + "Chinese and Latin, too wide even at the floor") << mixed << styled << true << 8 << 0.8
                                                                              << true << true;
    }
    QTest::newRow("plain text: option off") << figure << false << false << 10 << 0.5 << false << true;
}

// A phone's label that adjusts its font size keeps every character of a one-line
// text too wide for it by drawing it smaller, down to its floor; beyond the floor it
// is shortened as any label.
void tst_Label::oneLineTextShrinksToFitItsWidth()
{
    QFETCH(QString, text);
    QFETCH(bool, styled);
    QFETCH(bool, adjusts);
    QFETCH(int, widthInChars);
    QFETCH(double, minimumScale);
    QFETCH(bool, shrunk);
    QFETCH(bool, elided);

    QFont font;
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    Label label;
    label.setFont(font);
    label.setTextColor(Qt::black);
    label.setBackgroundColor(Qt::white);
    label.setTextAlignment(Qt::AlignCenter);
    if (styled)
        label.setAttributedText(AttributedString(text, TextStyle::withFont(font, Qt::black)));
    else
        label.setText(text);
    label.setAdjustsFontSizeToFitWidth(adjusts);
    label.setMinimumScaleFactor(minimumScale);
    label.resize(QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * widthInChars + 4,
                 QFontMetrics(font).height() + 4);
    // The size it needs is still told at the full font.
    if (!styled)
        QCOMPARE(label.sizeThatFits().width(), QFontMetrics(font).horizontalAdvance(text));

    const QImage shot = label.grab().toImage();
    const PaintedText::Reading reading = PaintedText::read(shot, Qt::black, Qt::white);
    QVERIFY(reading.hasInk);
    QVERIFY2(!reading.touchesLeft && !reading.touchesRight, "cut at an edge");
    QCOMPARE(reading.ellipsisColumn >= 0, elided);
    // The digits' height tells the size they were drawn at.
    const PaintedText::Reading full = [&] {
        Label unshrunk;
        unshrunk.setFont(font);
        unshrunk.setTextColor(Qt::black);
        unshrunk.setBackgroundColor(Qt::white);
        unshrunk.setText(text);
        unshrunk.resize(unshrunk.sizeThatFits() + QSize(4, 4));
        return PaintedText::read(unshrunk.grab().toImage(), Qt::black, Qt::white);
    }();
    QCOMPARE(reading.lineHeight < full.lineHeight, shrunk);
    if (shrunk)
        QVERIFY(reading.lineHeight >= qFloor(full.lineHeight * minimumScale) - 1);
}

void tst_Label::shrunkSizeIsKeptUntilTextRoomOrFontChange_data()
{
    QTest::addColumn<bool>("styled");
    QTest::newRow("plain text") << false;
    QTest::newRow("styled runs") << true;
}

// The size a too-wide text shrinks to is worked out once: painting again (a row that
// scrolls, a figure's neighbour that changes) finds it kept, and only a new text, room
// or font looks for it again.
void tst_Label::shrunkSizeIsKeptUntilTextRoomOrFontChange()
{
    QFETCH(bool, styled);
    const QString shortText = QStringLiteral("浦发银行 SPDB");
    const QString longText = shortText + QStringLiteral(" 600000");
    QFont font;
    font.setPixelSize(20);
    Label label;
    const auto show = [&](const QString &text) {
        if (styled)
            label.setAttributedText(AttributedString(text, TextStyle::withFont(label.font(), Qt::black)));
        else
            label.setText(text);
    };
    label.setFont(font);
    label.setTextColor(Qt::black);
    label.setBackgroundColor(Qt::white);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.5);
    show(longText);
    const int fullWidth = QFontMetrics(font).horizontalAdvance(longText);
    label.resize(fullWidth * 3 / 4, QFontMetrics(font).height() + 4);
    const auto lineHeight = [&] { return PaintedText::read(label.grab().toImage(), Qt::black, Qt::white).lineHeight; };

    const QImage shrunk = label.grab().toImage();
    const int shrunkHeight = PaintedText::read(shrunk, Qt::black, Qt::white).lineHeight;
    QCOMPARE(label.shrinkFitsComputed(), 1);
    QCOMPARE(label.grab().toImage(), shrunk);
    QCOMPARE(label.shrinkFitsComputed(), 1);
    // What leaves the fit alone keeps it.
    label.setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.grab();
    label.setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(label.grab().toImage(), shrunk);
    QCOMPARE(label.shrinkFitsComputed(), 1);

    // A shorter text fits at the full size.
    show(shortText);
    const int fullHeight = lineHeight();
    QVERIFY2(fullHeight > shrunkHeight, qPrintable(QStringLiteral("%1 %2").arg(fullHeight).arg(shrunkHeight)));
    QCOMPARE(label.shrinkFitsComputed(), 2);
    show(longText);
    QCOMPARE(label.grab().toImage(), shrunk);
    QCOMPARE(label.shrinkFitsComputed(), 3);

    // Room for the whole text.
    label.resize(fullWidth + 8, label.height());
    QCOMPARE(lineHeight(), fullHeight);
    QCOMPARE(label.shrinkFitsComputed(), 4);
    label.resize(fullWidth * 3 / 4, label.height());
    QCOMPARE(label.grab().toImage(), shrunk);
    QCOMPARE(label.shrinkFitsComputed(), 5);

    // A larger font needs a smaller share of itself (styled runs keep the sizes they
    // were given: the label's font is their default only).
    if (!styled) {
        QFont larger = font;
        larger.setPixelSize(24);
        label.setFont(larger);
        QCOMPARE(lineHeight(), shrunkHeight);
        QCOMPARE(label.shrinkFitsComputed(), 6);
    }
}

void tst_Label::attributedTextShowsEachRunInItsStyle()
{
    QFont big;
    big.setPixelSize(30);
    big.setWeight(QFont::DemiBold);
    QFont small;
    small.setPixelSize(10);
    AttributedString text(QStringLiteral("+1.23"), TextStyle::withFont(big, QColor(0xed, 0x32, 0x32)));
    text.append(QStringLiteral("%"), TextStyle::withFont(small, QColor(0x37, 0xba, 0x4a)));

    Label label;
    label.setAttributedText(text);
    QCOMPARE(label.attributedText(), text);
    QCOMPARE(label.textFormat(), Qt::RichText);
    QVERIFY(label.text().contains(QStringLiteral("color:#ed3232")));
    QVERIFY(label.text().contains(QStringLiteral("font-size:30px")));
    QVERIFY(label.text().contains(QStringLiteral("font-weight:600")));
    QVERIFY(label.text().contains(QStringLiteral("color:#37ba4a")));

    // The runs' sizes decide the fitted size, not the label's own font.
    label.setFont(small);
    const QSize fitted = label.sizeThatFits();
    QVERIFY2(fitted.height() >= QFontMetrics(big).height(), qPrintable(QString::number(fitted.height())));

    label.setText(QStringLiteral("plain"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QVERIFY(label.attributedText().isEmpty());
}

void tst_Label::attributedTextIsNeverMarkup()
{
    Label label;
    label.setAttributedText(AttributedString(QStringLiteral("<b>A&B</b>\nC")));
    QVERIFY(!label.text().contains(QStringLiteral("<b>")));
    QVERIFY(label.text().contains(QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt;<br>C")));
}

void tst_Label::coloursSurviveAStyleSheetAbove()
{
    // As a paging widget styles its own background: the labels below are polished by
    // the style sheet style, which must not take their colours back.
    QWidget page;
    page.setObjectName(QStringLiteral("page"));
    page.setStyleSheet(QStringLiteral("QWidget#page { background-color: white; }"));
    auto *row = new QWidget(&page);
    auto *label = new Label(QStringLiteral("今日热门"), row);
    label->setTextColor(QColor(0x57, 0x57, 0x57));
    label->setTextColor(QColor(0xed, 0x32, 0x32));
    page.resize(200, 40);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xed, 0x32, 0x32));

    label->setTextColor(QColor(0x57, 0x57, 0x57));
    page.setStyleSheet(QStringLiteral("QWidget#page { background-color: #fafafa; }"));
    QCoreApplication::processEvents();
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x57, 0x57, 0x57));
    QCOMPARE(label->textColor(), QColor(0x57, 0x57, 0x57));
}

VELKO_TEST_MAIN(tst_Label)
#include "tst_label.moc"
