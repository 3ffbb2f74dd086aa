/*
 * Tests for laying out, measuring, hit-testing and drawing rich text. Each test builds an
 * AttributedString from HTML through a shared builder setup, hands it to RichTextLayout, and
 * checks sizes, line counts, link and attachment rectangles, or painted pixels. Most widths are
 * 236, the same width the builder's image cap uses. Several tests compare the static
 * RichTextLayout::measure against a laid-out instance, and check that earlier measuring or drawing
 * leaves no trace in later results.
 */
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "platform/text/RichTextLayout.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QtTest>

namespace {

AttributedString build(const QByteArray &html, double fontSize = 16)
{
    HTMLAttributedStringOptions options;
    options.defaultFontSize = fontSize;
    options.maximumImageSize = QSizeF(236, 236 * 0.618);
    return HTMLAttributedStringBuilder(options).build(html);
}

// Lays out fresh text and asks for its size at a given width; a new layout is created for each
// call, so nothing carries over between calls.
QSizeF measure(const QByteArray &html, qreal width)
{
    RichTextLayout layout(build(html));
    return layout.sizeThatFits(width);
}

// Counts pixels whose colour matches exactly. Antialiased glyph edges blend with the background
// and don't count, which is why callers use loose thresholds such as "> 20" and not exact numbers.
int countPixels(const QImage &image, const std::function<bool(QColor)> &match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

// A long run of CJK text with no spaces, so any line breaks must come between characters rather
// than at word gaps.
const QByteArray kSentence("浦发银行今日早盘快速拉升，盘中一度触及涨停，成交额明显放大，银行板块整体走强。");

} // namespace

// Each slot is run by QtTest in declaration order. A slot with a matching _data slot runs once for
// each row added there.
class tst_RichTextLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyTextHasNoSize();
    void sizeGrowsWithText();
    void sizeShrinksWithWidth_data();
    void sizeShrinksWithWidth();
    void sameWidthGivesSameSize();
    void lineCount_data();
    void lineCount();
    void lineHeightLimitsAndSpacing_data();
    void lineHeightLimitsAndSpacing();
    void linkHitTest();
    void multiLineLinkHasOneRectanglePerLine();
    void attachmentTakesItsSizeAndIsHit();
    void attachmentsWiderThanTheRestOfALineWrap();
    void drawingUsesLinkAndHighlightColours();
    void drawingAttachmentsUsesProvidedImage();
    void measuringAloneGivesTheLaidOutSize_data();
    void measuringAloneGivesTheLaidOutSize();
    void runsInAnotherFontAreLaidOutInIt_data();
    void runsInAnotherFontAreLaidOutInIt();
};

// A layout of empty text reports an empty size, zero lines, an invalid link and attachment index
// -1, and can be drawn.
void tst_RichTextLayout::emptyTextHasNoSize()
{
    RichTextLayout layout{AttributedString()};
    QCOMPARE(layout.sizeThatFits(236), QSizeF());
    QCOMPARE(layout.lineCount(), 0);
    QVERIFY(!layout.linkAt(QPointF(1, 1)).isValid());
    QCOMPARE(layout.attachmentAt(QPointF(1, 1)), -1);
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    layout.draw(&painter, QPointF());   // nothing to draw, nothing to crash
}

void tst_RichTextLayout::sizeGrowsWithText()
{
    // At width 236 the sentence takes at least one line. Doubling and quadrupling it must add
    // height but never exceed the width.
    const QSizeF one = measure(kSentence, 236);
    const QSizeF two = measure(kSentence + kSentence, 236);
    const QSizeF four = measure(kSentence.repeated(4), 236);
    QVERIFY(one.height() > 0);
    QVERIFY2(two.height() > one.height(), qPrintable(QStringLiteral("%1 %2").arg(one.height()).arg(two.height())));
    QVERIFY(four.height() > two.height());
    QVERIFY(four.width() <= 236);

    // A short text is as wide as itself, not as the space it may take.
    const QSizeF word = measure("涨停", 236);
    // A two-character word at width 236 reports its own width, which is well under 100, not the
    // full width on offer.
    QVERIFY(word.width() > 0 && word.width() < 100);
}

void tst_RichTextLayout::sizeShrinksWithWidth_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::newRow("chinese") << kSentence;
    QTest::newRow("latin words") << QByteArray("The quick brown fox jumps over the lazy dog again and again and again.");
    QTest::newRow("one long url") << QByteArray("http://example.com/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    // The rows cover CJK text, spaced Latin words, one unbreakable URL, and mixed text with a link
    // and bold run. Each must wrap to more lines at width 100 than at 236.
    QTest::newRow("mixed with link") << QByteArray("利好 <a href=\"s://1\">浦发银行(600000)</a> 涨停 <b>大涨</b>");
}

void tst_RichTextLayout::sizeShrinksWithWidth()
{
    QFETCH(QByteArray, html);
    RichTextLayout layout(build(html));
    // The same layout instance is measured twice, so sizeThatFits must relayout when the width
    // changes.
    const QSizeF wide = layout.sizeThatFits(236);
    const QSizeF narrow = layout.sizeThatFits(100);
    QVERIFY(wide.width() <= 236);
    QVERIFY(narrow.width() <= 100);
    QVERIFY2(narrow.height() > wide.height(),
             qPrintable(QStringLiteral("%1 vs %2").arg(narrow.height()).arg(wide.height())));
}

void tst_RichTextLayout::sameWidthGivesSameSize()
{
    RichTextLayout layout(build(kSentence));
    const QSizeF first = layout.sizeThatFits(236);
    // Measuring at 80 in between must not change what a later call at 236 returns.
    layout.sizeThatFits(80);
    QCOMPARE(layout.sizeThatFits(236), first);
    // A fresh layout of the same text measures the same: heights computed for
    // a row and for its cell agree.
    QCOMPARE(RichTextLayout(build(kSentence)).sizeThatFits(236), first);
}

void tst_RichTextLayout::lineCount_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<int>("lines");
    QTest::newRow("one line") << QByteArray("涨停") << 1;
    QTest::newRow("br") << QByteArray("a<br>b") << 2;
    // The second <br> starts an empty line, so "a", the empty line and "b" give three lines.
    QTest::newRow("two br make an empty line") << QByteArray("a<br><br>b") << 3;
    QTest::newRow("paragraphs") << QByteArray("<p>a</p><p>b</p>") << 2;
    // Each list item gets its own line.
    QTest::newRow("list") << QByteArray("<ul><li>a</li><li>b</li><li>c</li></ul>") << 3;
}

void tst_RichTextLayout::lineCount()
{
    QFETCH(QByteArray, html);
    QFETCH(int, lines);
    RichTextLayout layout(build(html));
    // setWidth lays the text out; lineCount is read only after that.
    layout.setWidth(236);
    QCOMPARE(layout.lineCount(), lines);
}

void tst_RichTextLayout::lineHeightLimitsAndSpacing_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("spacing");
    QTest::addColumn<double>("height");

    // The 16-pixel font needs more than 15 and less than 30 pixels a line.
    QTest::newRow("minimum raises every line") << QByteArray("a<br>b<br>c") << 30.0 << 0.0 << 10.0 << 3 * 30.0 + 2 * 10.0;
    QTest::newRow("maximum lowers every line") << QByteArray("a<br>b<br>c") << 0.0 << 15.0 << 0.0 << 3 * 15.0;
    // Two lines fixed at 20 with one gap of 20 give 2 × 20 + 20 = 60.
    QTest::newRow("equal limits fix the line") << QByteArray("a<br>b") << 20.0 << 20.0 << 20.0 << 2 * 20.0 + 20.0;
    // Paragraph spacing is set to 0 below, so the 20 between paragraphs comes from lineSpacing
    // alone: 3 × 20 + 2 × 20 = 100.
    QTest::newRow("spacing between paragraphs too")
        << QByteArray("<p>a</p><p>b</p><p>c</p>") << 20.0 << 20.0 << 20.0 << 3 * 20.0 + 2 * 20.0;
    // Negative: the line must stand taller than the picture, whatever the limits say.
    QTest::newRow("a picture's line is not squeezed")
        << QByteArray("<img src=\"x.png\" width=\"100\" height=\"80\">") << 20.0 << 20.0 << 20.0 << -80.0;
}

void tst_RichTextLayout::lineHeightLimitsAndSpacing()
{
    QFETCH(QByteArray, html);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, spacing);
    QFETCH(double, height);

    AttributedString text = build(html);
    // The style is applied over the whole text, 0 to length. paragraphSpacing is zeroed so the
    // expected heights hold only line heights and line spacing.
    text.applyStyle(0, text.length(), [&](TextStyle &s) {
        s.minimumLineHeight = minimum;
        s.maximumLineHeight = maximum;
        s.lineSpacing = spacing;
        s.paragraphSpacing = 0;
    });
    RichTextLayout layout(text);
    const qreal measured = layout.sizeThatFits(236).height();
    // A negative expected height encodes "taller than its magnitude": the picture row only
    // requires more than 80.
    if (height >= 0)
        QCOMPARE(measured, height);
    else
        QVERIFY2(measured > -height, qPrintable(QString::number(measured))); // at least the picture
}

void tst_RichTextLayout::linkHitTest()
{
    // The link sits between plain runs on one line at width 236, so it must yield exactly one
    // rectangle.
    RichTextLayout layout(build("看好 <a href=\"stock://sh600000\" data-name=\"浦发银行\">浦发银行(600000)</a> 后市"));
    layout.setWidth(236);
    QCOMPARE(layout.links().size(), 1);
    const TextLink link = layout.links().first();
    QCOMPARE(link.rects.size(), 1);
    const QRectF rect = link.rects.first();
    QVERIFY(rect.width() > 50);
    QVERIFY(rect.left() > 10);   // "看好 " comes first

    // Hitting the centre of the link's own rectangle must return the same id, URL and custom data
    // attribute. Looking the link up by id must agree.
    const TextLink hit = layout.linkAt(rect.center());
    QVERIFY(hit.isValid());
    QCOMPARE(hit.id, link.id);
    QCOMPARE(hit.url, QUrl(QStringLiteral("stock://sh600000")));
    QCOMPARE(hit.htmlAttributes.value(QStringLiteral("data-name")).toString(), QStringLiteral("浦发银行"));
    QCOMPARE(layout.link(link.id).url, hit.url);

    QVERIFY(!layout.linkAt(QPointF(2, rect.center().y())).isValid());              // on "看"
    QVERIFY(!layout.linkAt(QPointF(rect.right() + 5, rect.center().y())).isValid()); // on "后市"
    // A point 5 below the rectangle misses, so hits are limited to the line box and not to the
    // column.
    QVERIFY(!layout.linkAt(QPointF(rect.center().x(), rect.bottom() + 5)).isValid());
    // Link and attachment hit tests are separate: a link point reports no attachment.
    QCOMPARE(layout.attachmentAt(rect.center()), -1);
}

void tst_RichTextLayout::multiLineLinkHasOneRectanglePerLine()
{
    RichTextLayout layout(build("开头<a href=\"s://long\" data-name=\"长\">这是一个很长的链接文字，会跨过好几行显示出来</a>结尾"));
    // At width 100 the long link text must wrap over at least three lines, and it may not have
    // more rectangles than there are lines.
    layout.setWidth(100);
    QCOMPARE(layout.links().size(), 1);
    const TextLink link = layout.links().first();
    QVERIFY2(link.rects.size() >= 3, qPrintable(QString::number(link.rects.size())));
    QVERIFY(link.rects.size() <= layout.lineCount());
    for (int i = 0; i < link.rects.size(); ++i) {
        const QRectF r = link.rects.at(i);
        QVERIFY(r.width() > 0 && r.height() > 0);
        // The extra 0.5 allows for sub-pixel rounding at the right edge of the 100-wide layout.
        QVERIFY(r.right() <= 100.5);
        QCOMPARE(layout.linkAt(r.center()).id, link.id);
        QCOMPARE(layout.linkAt(r.center()).htmlAttributes.value(QStringLiteral("data-name")).toString(), QStringLiteral("长"));
        if (i > 0)
            QVERIFY(r.top() >= link.rects.at(i - 1).bottom() - 0.01);   // one per line, in order
    }
    // The middle lines hold nothing but the link.
    QVERIFY(link.rects.at(1).width() > 80);
}

void tst_RichTextLayout::attachmentTakesItsSizeAndIsHit()
{
    // The image comes right after one character and just before a one-character link, so the
    // link's rectangle can locate the text that follows it.
    RichTextLayout layout(build("图<img src=\"http://x/1.png\" width=\"100\" height=\"50\"><a href=\"s://after\">后</a>"));
    const QSizeF size = layout.sizeThatFits(236);
    const QRectF rect = layout.attachmentRect(0);
    // A 100×50 image fits within the 236 × 145.85 cap, so it keeps its declared size.
    QCOMPARE(rect.size(), QSizeF(100, 50));
    QVERIFY(rect.left() > 5);            // after "图"
    QVERIFY(rect.top() >= 0);
    QVERIFY(size.height() >= 50);
    QCOMPARE(layout.lineCount(), 1);
    QCOMPARE(layout.attachmentAt(rect.center()), 0);
    // Three pixels left of the image lands on the preceding character, which is no attachment.
    QCOMPARE(layout.attachmentAt(QPointF(rect.left() - 3, rect.center().y())), -1);
    QVERIFY(!layout.linkAt(rect.center()).isValid());

    // The text after the object starts where the object ends.
    const QRectF after = layout.links().first().rects.first();
    QVERIFY2(std::abs(after.left() - rect.right()) < 1.0,
             qPrintable(QStringLiteral("%1 vs %2").arg(after.left()).arg(rect.right())));
    // Text shares the object's baseline.
    QVERIFY(after.bottom() >= rect.bottom());
}

void tst_RichTextLayout::attachmentsWiderThanTheRestOfALineWrap()
{
    // A 472×200 image is wider than the line. Scaled by half it keeps its aspect ratio at 236×100,
    // within the height cap. It then fills a line of its own at x = 0 between the two text runs,
    // giving three lines.
    RichTextLayout layout(build("文字<img src=\"http://x/1.png\"  width=\"472\" height=\"200\">文字"));
    layout.setWidth(236);
    const QRectF rect = layout.attachmentRect(0);
    QCOMPARE(rect.size(), QSizeF(236, 100));
    QCOMPARE(rect.left(), 0.0);
    QCOMPARE(layout.lineCount(), 3);
    QVERIFY(layout.size().height() > 100);
}

void tst_RichTextLayout::drawingUsesLinkAndHighlightColours()
{
    HTMLAttributedStringOptions options;
    // Large glyphs give enough solid pixels of one exact colour for the counts below.
    options.defaultFontSize = 40;
    const AttributedString text = HTMLAttributedStringBuilder(options).build(
        QByteArray("<b>黑</b><a href=\"s://1\"><b>蓝蓝</b></a>"));
    RichTextLayout layout(text);
    const QSizeF size = layout.sizeThatFits(300);
    // The image is 20 larger than the text so that drawing at offset (10, 10) leaves a 10-pixel
    // margin on every side.
    QImage image(size.toSize() + QSize(20, 20), QImage::Format_ARGB32);
    const int linkId = layout.links().first().id;
    const QList<QRectF> rectsBeforeDrawing = layout.links().first().rects;

    auto render = [&](int highlighted) {
        image.fill(Qt::white);
        QPainter painter(&image);
        // The third argument is the id of the link drawn highlighted. The render(0) checks show
        // that 0 leaves every link in its normal colour.
        layout.draw(&painter, QPointF(10, 10), highlighted);
    };
    const QColor linkColor = options.linkColor;
    auto isLinkColour = [&](QColor c) { return c == linkColor; };
    auto isRed = [](QColor c) { return c == QColor(Qt::red); };
    auto isBlack = [](QColor c) { return c == QColor(Qt::black); };

    render(0);
    QVERIFY(countPixels(image, isLinkColour) > 20);
    QVERIFY(countPixels(image, isBlack) > 20);
    QCOMPARE(countPixels(image, isRed), 0);

    // Drawing adds colours to the layouts; the lines must not move.
    QCOMPARE(layout.size(), size);
    QCOMPARE(layout.links().first().rects, rectsBeforeDrawing);

    render(linkId);
    QVERIFY(countPixels(image, isRed) > 20);
    // While highlighted the link is drawn red, so no pixel keeps the normal link colour, and the
    // bold black run is unchanged.
    QCOMPARE(countPixels(image, isLinkColour), 0);
    QVERIFY(countPixels(image, isBlack) > 20);
}

void tst_RichTextLayout::drawingAttachmentsUsesProvidedImage()
{
    RichTextLayout layout(build("<img src=\"http://x/1.png\" width=\"40\" height=\"30\"><img src=\"http://x/2.png\" width=\"40\" height=\"30\">"));
    layout.setWidth(236);
    QImage green(4, 4, QImage::Format_ARGB32);
    green.fill(Qt::green);
    // Only the second attachment gets its own image, green, set through mutableText after layout.
    layout.mutableText().attachment(1).image = green;

    QImage image(200, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStringList asked;
    // The provider is asked once per attachment, in order. It returns blue for index 0 and a null
    // image for index 1, so the second falls back to the attachment's own green.
    layout.draw(&painter, QPointF(), 0, [&](int index, const TextAttachment &a) {
        asked << a.source.toString();
        QImage blue(4, 4, QImage::Format_ARGB32);
        blue.fill(Qt::blue);
        return index == 0 ? blue : QImage();
    });
    // The painter is ended before pixels are read, so the drawing is finished when the image is
    // inspected.
    painter.end();
    QCOMPARE(asked, (QStringList{QStringLiteral("http://x/1.png"), QStringLiteral("http://x/2.png")}));
    QCOMPARE(image.pixelColor(layout.attachmentRect(0).center().toPoint()), QColor(Qt::blue));
    // No image from the provider: the attachment's own.
    QCOMPARE(image.pixelColor(layout.attachmentRect(1).center().toPoint()), QColor(Qt::green));
    // The invisible stand-in glyph under an object leaves no trace beside it.
    QCOMPARE(image.pixelColor(QPoint(150, 50)), QColor(Qt::white));
}

void tst_RichTextLayout::measuringAloneGivesTheLaidOutSize_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<qreal>("width");
    QTest::newRow("empty") << QByteArray() << qreal(236);
    QTest::newRow("sentence") << kSentence.repeated(3) << qreal(236);
    QTest::newRow("narrow") << kSentence << qreal(60);
    // A negative width must still give the same answer from measure and from sizeThatFits.
    QTest::newRow("no width") << kSentence << qreal(-5);
    QTest::newRow("styles and link") << QByteArray("利好 <a href=\"s://1\">浦发银行(600000)</a> <b>大涨</b> <small>小</small><h1>大</h1>")
                                     << qreal(236);
    QTest::newRow("paragraphs, list, line breaks") << QByteArray("<p>a</p><p>b<br>c</p><ul><li>d</li><li>e</li></ul>")
                                                   << qreal(236);
    QTest::newRow("pictures") << QByteArray("图<img src=\"http://x/1.png\" width=\"100\" height=\"50\">"
                                            "<img src=\"http://x/2.png\" width=\"472\" height=\"200\">后")
                              << qreal(236);
}

void tst_RichTextLayout::measuringAloneGivesTheLaidOutSize()
{
    // Row heights come from measure(); the shown text must need exactly that.
    QFETCH(QByteArray, html);
    QFETCH(qreal, width);
    AttributedString text = build(html);
    // Non-default line height and spacing are applied so that the static measure must honour
    // styles set after building, not only the builder's defaults.
    text.applyStyle(0, text.length(), [](TextStyle &s) {
        s.minimumLineHeight = 20;
        s.lineSpacing = 4;
    });
    RichTextLayout layout(text);
    QCOMPARE(RichTextLayout::measure(text, width), layout.sizeThatFits(width));
    // The unstyled text is compared as well, so defaults and overrides both agree.
    QCOMPARE(RichTextLayout::measure(build(html), width), RichTextLayout(build(html)).sizeThatFits(width));
}

void tst_RichTextLayout::runsInAnotherFontAreLaidOutInIt_data()
{
    QTest::addColumn<QByteArray>("styled");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("widthChange");    // sign of styled − plain
    QTest::addColumn<int>("heightChange");

    // No row wraps at width 1000. Bold Ms are wider and small ones narrower on the same line. The
    // big M in the second paragraph widens that line and raises its height.
    QTest::newRow("bold") << QByteArray("MMMM<b>MMMMMMMM</b>") << QByteArray("MMMMMMMMMMMM") << 1 << 0;
    QTest::newRow("small") << QByteArray("MMMM<small>MMMMMMMM</small>") << QByteArray("MMMMMMMMMMMM") << -1 << 0;
    QTest::newRow("big, second paragraph") << QByteArray("<p>M</p><p>M<big>M</big></p>")
                                           << QByteArray("<p>M</p><p>MM</p>") << 1 << 1;
}

void tst_RichTextLayout::runsInAnotherFontAreLaidOutInIt()
{
    // Both the measuring and the drawing layout give a run its own font; a
    // text measured right after another one takes nothing over from it.
    QFETCH(QByteArray, styled);
    QFETCH(QByteArray, plain);
    QFETCH(int, widthChange);
    QFETCH(int, heightChange);
    const qreal width = 1000;
    const QSizeF plainAlone = RichTextLayout::measure(build(plain), width);
    const QSizeF styledSize = RichTextLayout::measure(build(styled), width);
    // Measuring the plain text again after the styled one must return the first result, so no font
    // or state carries over between calls.
    QCOMPARE(RichTextLayout::measure(build(plain), width), plainAlone);
    // The helper measure goes through a layout instance's sizeThatFits and must match the static
    // measure.
    QCOMPARE(measure(styled, width), styledSize);
    // Differences under 0.01 count as no change, so rounding noise doesn't flip the sign.
    const auto sign = [](qreal d) { return std::abs(d) < 0.01 ? 0 : d > 0 ? 1 : -1; };
    QCOMPARE(sign(styledSize.width() - plainAlone.width()), widthChange);
    QCOMPARE(sign(styledSize.height() - plainAlone.height()), heightChange);
}

VELKO_TEST_MAIN(tst_RichTextLayout)
#include "tst_richtextlayout.moc"
