// Cost of rendering a page of live-feed messages: our renderer (libxml2 parse,
// attributed text, QTextLayout to a 236-point bubble) against QTextDocument
// doing the same job from the same HTML. Run a release build for figures;
// comparison() prints both side by side (medians of main-thread CPU time).
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "platform/text/RichTextLayout.h"

#include <QTextDocument>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// One width, in points, serves both renderers: ours through RichTextLayout and QTextDocument
// through setTextWidth().
constexpr qreal kBubbleWidth = 236;
constexpr int kMessages = 1000;

struct Stock
{
    const char *name;
    const char *code;
};

const Stock kStocks[] = {{"浦发银行", "600000"}, {"招商银行", "600036"}, {"贵州茅台", "600519"},
                         {"中国平安", "601318"}, {"万科A", "000002"},    {"格力电器", "000651"},
                         {"宁德时代", "300750"}, {"比亚迪", "002594"}};

QList<QByteArray> feedMessages()
{
    QList<QByteArray> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        const Stock &s = kStocks[i % 8];
        // A second stock, used only in the first message shape; for example i = 4 gives (13 % 8) =
        // 5, which is 格力电器.
        const Stock &t = kStocks[(i * 3 + 1) % 8];
        // Codes that start with '6' get "sh" and all others get "sz", so 600000 becomes sh600000
        // and 000002 becomes sz000002.
        const QByteArray link = QByteArray("<a href=\"http://m.example.com/stock/") + (s.code[0] == '6' ? "sh" : "sz")
                                + s.code + "\" data-name=\"" + s.name + "\">" + s.name + "(" + s.code + ")</a>";
        QByteArray html;
        // Four message shapes chosen by i % 4, so each of the 1000 messages falls into one shape
        // and each shape gets 250 messages.
        switch (i % 4) {
        case 0:
            html = "<p>【异动】<b>银行板块</b>午后快速拉升，" + link + "涨超" + QByteArray::number(i % 9 + 1)
                   + "%，<mark>" + t.name + "</mark>、兴业银行等跟涨，板块成交额较昨日明显放大。</p>";
            break;
        case 1:
            html = "<p>" + link + "公告，公司拟以自有资金回购股份，回购价格不超过<b>"
                   + QByteArray::number(10 + i % 40) + "元/股</b>，回购金额不低于5亿元。</p><p>消息公布后股价<mark>直线拉升</mark>。</p>";
            break;
        case 2:
            html = "<b>突发：</b>监管层发布新规，涉及" + link + "等多家上市公司。<br>详情请关注后续报道。";
            break;
        default:
            html = "<p>" + link + "盘中触及涨停，封单超过" + QByteArray::number(i % 20 + 1)
                   + "万手。</p><img src=\"http://img.example.com/live/" + QByteArray::number(i) + ".jpg\""
                   + (i % 8 == 3 ? " width=\"600\" height=\"400\"" : "") + ">";
            break;
        }
        out.append(html);
    }
    return out;
}

HTMLAttributedStringOptions feedOptions()
{
    HTMLAttributedStringOptions options;
    options.defaultFontFamily = QStringLiteral("Noto Sans CJK SC");
    options.defaultFontSize = 16;
    options.alignment = Qt::AlignJustify;
    options.underlineLinks = false;
    // The largest image box is 236 by 236 × 0.618, about 145.8.
    options.maximumImageSize = QSizeF(236, 236 * 0.618);
    const QSizeF max = options.maximumImageSize;
    // Any attachment whose display size is still empty is given the largest box, so those images
    // take up a set height when the text is measured.
    options.elementCallback = [max](HTMLElement &element) {
        if (TextAttachment *a = element.attachment(); a && a->displaySize.isEmpty())
            a->displaySize = max;
    };
    return options;
}

// What the feed does for a row height: the text, then its height alone.
qreal renderAll(const HTMLAttributedStringBuilder &builder, const QList<QByteArray> &messages)
{
    qreal total = 0;
    for (const QByteArray &html : messages)
        total += RichTextLayout::measure(builder.build(html), kBubbleWidth).height();
    return total;
}

// What a shown message costs: a layout that can draw and hit-test links.
qreal renderAllForDrawing(const HTMLAttributedStringBuilder &builder, const QList<QByteArray> &messages)
{
    qreal total = 0;
    for (const QByteArray &html : messages) {
        RichTextLayout layout(builder.build(html));
        // The link count is added only so that links() is called for every message; the sum serves
        // as a check value and measures nothing.
        total += layout.sizeThatFits(kBubbleWidth).height() + layout.links().size();
    }
    return total;
}

qint64 threadCpuNanoseconds()
{
    timespec t{};
    // CLOCK_THREAD_CPUTIME_ID counts only CPU time used by the calling thread, so time spent
    // waiting or in other threads is left out.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // tv_sec is widened to qint64 before it is multiplied, so whole seconds turn into nanoseconds
    // in 64 bits.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

template<typename F>
qint64 cpuTime(F &&f)
{
    const qint64 start = threadCpuNanoseconds();
    f();
    return threadCpuNanoseconds() - start;
}

// The samples are taken by value, so sorting leaves the caller's series in round order.
double medianMilliseconds(std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    // With an odd count the middle sample is taken, so 15 rounds give sorted index 7; with an even
    // count the two middle samples are averaged.
    const qint64 middle = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    // The median is converted from nanoseconds to milliseconds.
    return middle / 1e6;
}

qreal renderAllWithTextDocument(const QList<QString> &messages)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(16);
    qreal total = 0;
    for (const QString &html : messages) {
        // A new document for each message, so QTextDocument pays its setup on every message, much
        // as our builder builds fresh text each time.
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDefaultStyleSheet(QStringLiteral("mark {color:blue}"));
        document.setHtml(html);
        document.setTextWidth(kBubbleWidth);
        // size() after setTextWidth() gives the height laid out at the bubble width.
        total += document.size().height();
    }
    return total;
}

} // namespace

class bench_RichText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void renderer();
    void rendererForDrawing();
    void htmlToText();
    void measureText();
    void textDocumentBaseline();
    void comparison();

private:
    QList<QByteArray> m_messages;
    // UTF-8 decoded copies for QTextDocument, made once in initTestCase() so that decoding is
    // never part of a timed round.
    QList<QString> m_messageStrings;
};

void bench_RichText::initTestCase()
{
    m_messages = feedMessages();
    for (const QByteArray &m : std::as_const(m_messages))
        m_messageStrings.append(QString::fromUtf8(m));
    // Warm the font caches so that neither side pays for the first font lookup.
    renderAll(HTMLAttributedStringBuilder(feedOptions()), m_messages.mid(0, 8));
    // The first 8 messages cover all four shapes and all eight stocks, since i % 4 and i % 8 both
    // run through every value in 0..7.
    renderAllWithTextDocument(m_messageStrings.mid(0, 8));
}

void bench_RichText::renderer()
{
    // The builder is made outside QBENCHMARK, so building it is never timed.
    const HTMLAttributedStringBuilder builder(feedOptions());
    qreal total = 0;
    QBENCHMARK {
        total = renderAll(builder, m_messages);
    }
    QVERIFY(total > 0);
}

void bench_RichText::rendererForDrawing()
{
    const HTMLAttributedStringBuilder builder(feedOptions());
    qreal total = 0;
    QBENCHMARK {
        total = renderAllForDrawing(builder, m_messages);
    }
    QVERIFY(total > 0);
}

// The two halves of renderer(), apart.
void bench_RichText::htmlToText()
{
    const HTMLAttributedStringBuilder builder(feedOptions());
    qsizetype total = 0;
    QBENCHMARK {
        for (const QByteArray &html : std::as_const(m_messages))
            total += builder.build(html).length();
    }
    QVERIFY(total > 0);
}

void bench_RichText::measureText()
{
    const HTMLAttributedStringBuilder builder(feedOptions());
    // The texts are built before the benchmark starts, so this one times only the measuring, the
    // second half of renderer().
    QList<AttributedString> texts;
    for (const QByteArray &html : std::as_const(m_messages))
        texts.append(builder.build(html));
    qreal total = 0;
    QBENCHMARK {
        for (const AttributedString &text : std::as_const(texts))
            total += RichTextLayout::measure(text, kBubbleWidth).height();
    }
    QVERIFY(total > 0);
}

void bench_RichText::textDocumentBaseline()
{
    qreal total = 0;
    QBENCHMARK {
        total = renderAllWithTextDocument(m_messageStrings);
    }
    QVERIFY(total > 0);
}

// All in one place, in turn, for several rounds; the medians side by side.
void bench_RichText::comparison()
{
    constexpr int kRounds = 15;
    const HTMLAttributedStringBuilder builder(feedOptions());
    // One series for each kind of work, each getting one sample per round.
    std::vector<qint64> measured, drawable, anchor, built, laidOut;
    QList<AttributedString> texts;
    for (int round = 0; round < kRounds; ++round) {
        measured.push_back(cpuTime([&] { renderAll(builder, m_messages); }));
        drawable.push_back(cpuTime([&] { renderAllForDrawing(builder, m_messages); }));
        anchor.push_back(cpuTime([&] { renderAllWithTextDocument(m_messageStrings); }));
        // Cleared each round, so the build step appends 1000 fresh texts and the measuring step
        // that follows sees only this round's texts.
        texts.clear();
        built.push_back(cpuTime([&] {
            for (const QByteArray &html : std::as_const(m_messages))
                texts.append(builder.build(html));
        }));
        laidOut.push_back(cpuTime([&] {
            for (const AttributedString &text : std::as_const(texts))
                RichTextLayout::measure(text, kBubbleWidth);
        }));
    }
    const double anchorMs = medianMilliseconds(anchor);
    const double measuredMs = medianMilliseconds(measured);
    const double drawableMs = medianMilliseconds(drawable);
    qInfo("%d messages at %g points, median CPU time of %d rounds:", kMessages, kBubbleWidth, kRounds);
    qInfo("  %-44s %8s %8s %7s", "", "ours", "anchor", "ratio");
    // Below 1 means ours used less CPU time; for example 12 ms against 30 ms prints 0.40.
    qInfo("  %-44s %5.1f ms %5.1f ms %7.2f", "height (text + measure) vs QTextDocument", measuredMs, anchorMs,
          measuredMs / anchorMs);
    qInfo("  %-44s %5.1f ms %5.1f ms %7.2f", "drawable layout with links vs QTextDocument", drawableMs, anchorMs,
          drawableMs / anchorMs);
    qInfo("  the height's halves: HTML to text %.1f ms, measuring the text %.1f ms", medianMilliseconds(built),
          medianMilliseconds(laidOut));
}

// QTextDocument and RichTextLayout need fonts, so this test runs with a GUI application object.
QTEST_MAIN(bench_RichText)
#include "bench_richtext.moc"
