/*
 * Runs HTMLAttributedStringBuilder over HTML fragments and checks the AttributedString it returns.
 * The checks cover the visible text and its separators, the style at each character, links and
 * their attributes, image and frame attachments with their sizes, the style sheet and element
 * callback options, and robustness against deep nesting, long, reentrant and concurrent input.
 * Most cases go through build(), which makes a fresh builder from the options, and every text
 * result passes runsAreConsistent(), the layout rule each result must keep. styleOf() reads the
 * style at the first match of a probe string.
 */
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "support/TestMain.h"

#include <QtTest>

#include <thread>
#include <vector>

namespace {

// Each attachment occupies one of these characters in the text, so counting it in text() counts
// attachments.
const QChar kObject = AttributedString::kAttachmentCharacter;

// A new builder per call, so nothing left in a builder by one case can reach the next.
AttributedString build(const QByteArray &html, const HTMLAttributedStringOptions &options = {})
{
    return HTMLAttributedStringBuilder(options).build(html);
}

// The style of the first character of `probe` inside the text.
TextStyle styleOf(const AttributedString &s, const QString &probe)
{
    // Only the first occurrence counts, so each probe is chosen to appear first where its style is
    // tested; a missing probe gives a default style, which style() rules out with its contains
    // check.
    const qsizetype at = s.text().indexOf(probe);
    if (at < 0)
        return TextStyle();
    // Null only when no run covers the position; a result that passes runsAreConsistent has a run
    // at every position.
    const TextRun *run = s.runAt(int(at));
    return run ? run->style : TextStyle();
}

// Lines of one paragraph, as <br> separates them.
QString lines(const QStringList &parts)
{
    // kLineSeparator differs from "\n": a br yields the separator inside a paragraph, while the
    // ends of blocks yield "\n", as the text rows show.
    return parts.join(AttributedString::kLineSeparator);
}

// Runs must tile the text: the first starts at 0, each starts where the one before ended, none is
// empty, and the last ends at length(). A run with an attachment index must be a single kObject
// character. An empty text with no runs passes, since expected stays 0.
bool runsAreConsistent(const AttributedString &s)
{
    int expected = 0;
    for (const TextRun &run : s.runs()) {
        if (run.start != expected || run.length <= 0)
            return false;
        if (run.attachment >= 0 && (run.length != 1 || s.text().at(run.start) != kObject))
            return false;
        expected = run.end();
    }
    return expected == s.length();
}

} // namespace

class tst_HTMLAttributedString : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
    void style_data();
    void style();
    void linkRunsShareOneIdentifierAndKeepCustomAttributes();
    void linksAreDistinct();
    void unsafeLinksAndHandlersAreDropped_data();
    void unsafeLinksAndHandlersAreDropped();
    void linkOptions();
    void attachments_data();
    void attachments();
    void imageInsideLinkCarriesTheLink();
    void elementCallbackSizesAttachmentsAndStyles();
    void elementCallbackCanHideAnElement();
    void styleSheetRules_data();
    void styleSheetRules();
    void defaultOptionsStyleTheWholeText();
    void deeplyNestedInputDoesNotCrash_data();
    void deeplyNestedInputDoesNotCrash();
    void qstringAndByteInputAgree();
    void callbackMayBuildOtherText();
    void threadsBuildAtTheSameTime();
    void longMessagesComeOutWhole_data();
    void longMessagesComeOutWhole();
};

void tst_HTMLAttributedString::text_data()
{
    // Each row pairs raw HTML bytes with the exact text expected; "\n" parts blocks and lines()
    // joins the lines of a br-split paragraph.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("浦发银行今日涨停") << QStringLiteral("浦发银行今日涨停");
    // Runs of blanks, tabs and newlines collapse to one space, and blanks at either end vanish.
    QTest::newRow("whitespace collapses") << QByteArray("  a \n\t b   c  ") << QStringLiteral("a b c");
    QTest::newRow("space across inline elements") << QByteArray("a <b> b </b> c") << QStringLiteral("a b c");
    QTest::newRow("nbsp kept") << QByteArray("a&nbsp;&nbsp;b") << QStringLiteral("a\u00a0\u00a0b");
    // The whitespace between blocks yields nothing; only the block break gives "\n".
    QTest::newRow("paragraphs") << QByteArray("<p>one</p>\n  <p>two</p>") << QStringLiteral("one\ntwo");
    QTest::newRow("text then paragraph then text") << QByteArray("a<p>b</p>c") << QStringLiteral("a\nb\nc");
    // Nested blocks that open and close together yield one break, never an empty line.
    QTest::newRow("nested divs make no blank lines") << QByteArray("<div><div><p>a</p></div></div><div><p>b</p></div>")
                                                     << QStringLiteral("a\nb");
    QTest::newRow("empty paragraphs vanish") << QByteArray("<p></p><p> </p><p>a</p><p></p>") << QStringLiteral("a");
    QTest::newRow("br") << QByteArray("a<br>b<br/>c") << lines({"a", "b", "c"});
    QTest::newRow("leading and trailing br dropped") << QByteArray("<br><br>a<br><br>") << QStringLiteral("a");
    QTest::newRow("br ending a paragraph") << QByteArray("<p>a<br></p><p>b</p>") << QStringLiteral("a\nb");
    QTest::newRow("br before a paragraph") << QByteArray("a<br><p>b</p>") << QStringLiteral("a\nb");
    // With two br before a paragraph, one ends "a" with a line separator and the other merges into
    // the paragraph break, giving "a", separator, "\n", "b"; a single br before a paragraph
    // vanishes entirely.
    QTest::newRow("two br before a paragraph") << QByteArray("a<br><br><p>b</p>") << QString(lines({"a", ""}) + QStringLiteral("\nb"));
    QTest::newRow("space before br dropped") << QByteArray("a <br> b") << lines({"a", "b"});
    QTest::newRow("entities") << QByteArray("&lt;b&gt; &amp; &quot;x&quot; &#20013;&#x6587; &copy;")
                              << QStringLiteral("<b> & \"x\" 中文 ©");
    // An entity the builder does not know stays as its literal text.
    QTest::newRow("unknown entity stays text") << QByteArray("a &bogus; b") << QStringLiteral("a &bogus; b");
    QTest::newRow("unclosed tags") << QByteArray("<p><b>bold <i>both") << QStringLiteral("bold both");
    QTest::newRow("stray closing tags") << QByteArray("a</b></span></div></p>b") << QStringLiteral("ab");
    QTest::newRow("script dropped") << QByteArray("a<script>alert('x')</script>b") << QStringLiteral("ab");
    // An unclosed script consumes everything to the end of the input.
    QTest::newRow("unclosed script swallows nothing visible") << QByteArray("a<script>alert(1)") << QStringLiteral("a");
    QTest::newRow("style dropped") << QByteArray("<style>p{color:red}</style>a") << QStringLiteral("a");
    QTest::newRow("head and title dropped") << QByteArray("<html><head><title>T</title></head><body>a</body></html>")
                                            << QStringLiteral("a");
    QTest::newRow("noscript template object dropped")
        << QByteArray("a<noscript>n</noscript><template>t</template><object>o</object>b") << QStringLiteral("ab");
    QTest::newRow("embed shows nothing, text after it stays") << QByteArray("a<embed src=\"x.swf\">b<wbr>c") << QStringLiteral("abc");
    QTest::newRow("form controls dropped") << QByteArray("a<select><option>o</option></select><textarea>t</textarea>b")
                                           << QStringLiteral("ab");
    QTest::newRow("comment dropped") << QByteArray("a<!-- hidden -->b") << QStringLiteral("ab");
    // The iframe becomes one attachment placeholder; the content between its tags is dropped.
    QTest::newRow("iframe fallback not shown") << QByteArray("a<iframe src=\"http://v/1\">fallback</iframe>b")
                                               << QString(QStringLiteral("a") + kObject + QStringLiteral("b"));
    QTest::newRow("display none") << QByteArray("a<span style=\"display:none\">hidden</span>b") << QStringLiteral("ab");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("only whitespace") << QByteArray(" \n\t ") << QString();
    QTest::newRow("only markup") << QByteArray("<p><b></b></p>") << QString();
    QTest::newRow("angle junk") << QByteArray("<<<>>>") << QStringLiteral("<<<>>>");
    // The unclosed quote takes the rest of the input into the attribute value, so not even "z"
    // reaches the text.
    QTest::newRow("broken attribute") << QByteArray("<a href=\"x>y</a>z") << QString();
    // A '<' that starts no tag stays as text, as do the runs of angle brackets above.
    QTest::newRow("lone less-than") << QByteArray("1 < 2") << QStringLiteral("1 < 2");
    // Each invalid byte becomes one U+FFFD, and decoding goes on after it.
    QTest::newRow("invalid UTF-8 replaced, rest kept") << QByteArray("a\xff\xfe中文") << QStringLiteral("a\ufffd\ufffd中文");
    // The expected text is Qt's own decoding of the same bytes, so the builder must agree with
    // QString::fromUtf8 on a cut-off sequence at the end.
    QTest::newRow("truncated UTF-8 sequence") << QByteArray("中\xe6\x96") << QString::fromUtf8("中\xe6\x96");
    QTest::newRow("NUL byte") << QByteArray("a\0b", 3) << QStringLiteral("ab");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFhi") << QStringLiteral("hi");
    // An object replacement character in the input is dropped, so a placeholder in the text can
    // only come from an attachment.
    QTest::newRow("object replacement character in text") << QByteArray("a\xEF\xBF\xBC" "b") << QStringLiteral("ab");
    QTest::newRow("unordered list") << QByteArray("<ul><li>a</li><li> b </li></ul>") << QStringLiteral("• a\n• b");
    // An li closes the one before it without a closing tag, and numbers count on from the start
    // attribute.
    QTest::newRow("ordered list with start") << QByteArray("<ol start=\"3\"><li>a<li>b</ol>")
                                             << QStringLiteral("3. a\n4. b");
    // List starts at int's edges: no overflow while counting on.
    QTest::newRow("ordered list starting at int's minimum") << QByteArray("<ol start=\"-2147483648\"><li>a<li>b</ol>")
                                                            << QStringLiteral("1. a\n2. b");
    // The count runs past int's maximum: the second item reads 2147483648, not a wrapped negative
    // number.
    QTest::newRow("ordered list starting at int's maximum") << QByteArray("<ol start=\"2147483647\"><li>a<li>b</ol>")
                                                            << QStringLiteral("2147483647. a\n2147483648. b");
    QTest::newRow("ordered list start beyond int is missing") << QByteArray("<ol start=\"99999999999\"><li>a<li>b</ol>")
                                                              << QStringLiteral("1. a\n2. b");
    // A list nested inside another uses a different bullet.
    QTest::newRow("nested list") << QByteArray("<ul><li>a<ul><li>b</li></ul></li></ul>") << QStringLiteral("• a\n◦ b");
    QTest::newRow("blockquote") << QByteArray("x<blockquote>q</blockquote>y") << QStringLiteral("x\nq\ny");
    QTest::newRow("heading") << QByteArray("<h1>T</h1>body") << QStringLiteral("T\nbody");
    QTest::newRow("pre keeps whitespace") << QByteArray("<pre>a  b\nc</pre>") << lines({"a  b", "c"});
    // Cells in a row are joined by a space and rows by a newline.
    QTest::newRow("table cells") << QByteArray("<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>")
                                 << QStringLiteral("a b\nc");
}

void tst_HTMLAttributedString::text()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, expected);
    const AttributedString s = build(html);
    QCOMPARE(s.text(), expected);
    QVERIFY(runsAreConsistent(s));
}

void tst_HTMLAttributedString::style_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("property");
    // Each row names a probe whose first character is read, a property that style() maps to a
    // TextStyle field, and the value expected there. The rows "size garbage" and "beyond int is
    // missing" give 16, the size used when none is set, and 1.5em gives 24 from it.
    QTest::addColumn<QVariant>("expected");

    const QVariant yes(true);
    const QVariant no(false);
    QTest::newRow("b") << QByteArray("a<b>B</b>") << "B" << "bold" << yes;
    QTest::newRow("strong") << QByteArray("a<strong>B</strong>") << "B" << "bold" << yes;
    QTest::newRow("plain not bold") << QByteArray("a<b>B</b>") << "a" << "bold" << no;
    QTest::newRow("after b not bold") << QByteArray("<b>B</b>c") << "c" << "bold" << no;
    QTest::newRow("i") << QByteArray("<i>I</i>") << "I" << "italic" << yes;
    QTest::newRow("em") << QByteArray("<em>I</em>") << "I" << "italic" << yes;
    QTest::newRow("nested b i: bold") << QByteArray("<b>x<i>BI</i></b>") << "BI" << "bold" << yes;
    QTest::newRow("nested b i: italic") << QByteArray("<b>x<i>BI</i></b>") << "BI" << "italic" << yes;
    QTest::newRow("unclosed b spans on") << QByteArray("<b>x<i>y") << "y" << "bold" << yes;
    // Of the spaces collapsed between "x " and "y", the one kept lies inside <b>, so it stays
    // bold.
    QTest::newRow("space between styles keeps the first style") << QByteArray("<b>x </b>y") << " " << "bold" << yes;
    QTest::newRow("u") << QByteArray("<u>U</u>") << "U" << "underline" << yes;
    QTest::newRow("s") << QByteArray("<s>S</s>") << "S" << "strike" << yes;
    QTest::newRow("del") << QByteArray("<del>S</del>") << "S" << "strike" << yes;
    QTest::newRow("font color") << QByteArray("<font color=\"#ff0000\">R</font>") << "R" << "color" << QVariant(QColor(Qt::red));
    QTest::newRow("font color bare hex") << QByteArray("<font color=\"00ff00\">G</font>") << "G" << "color" << QVariant(QColor(Qt::green));
    // A colour that fails to parse leaves the default black in place.
    QTest::newRow("font color invalid keeps default") << QByteArray("<font color=\"nonsense\">X</font>") << "X" << "color" << QVariant(QColor(Qt::black));
    // Legacy sizes map to fixed points: 5 gives 24 and +1 gives 18. Values beyond the scale clamp:
    // 99 and +2147483647 give 48, and -2147483648 gives 10, with no overflow on the way. A number
    // too large for int counts as absent.
    QTest::newRow("font size 5") << QByteArray("<font size=\"5\">F</font>") << "F" << "size" << QVariant(24.0);
    QTest::newRow("font size +1") << QByteArray("<font size=\"+1\">F</font>") << "F" << "size" << QVariant(18.0);
    QTest::newRow("font size out of range clamps") << QByteArray("<font size=\"99\">F</font>") << "F" << "size" << QVariant(48.0);
    QTest::newRow("font size +2147483647 clamps") << QByteArray("<font size=\"+2147483647\">F</font>") << "F" << "size" << QVariant(48.0);
    QTest::newRow("font size -2147483648 clamps") << QByteArray("<font size=\"-2147483648\">F</font>") << "F" << "size" << QVariant(10.0);
    QTest::newRow("font size beyond int is missing") << QByteArray("<font size=\"+99999999999\">F</font>") << "F" << "size" << QVariant(16.0);
    // Each rgb channel clamps to 0..255: 1e10 gives 255, -1e10 gives 0, and 1e308% gives 255. A
    // nan or inf in any place, alpha included, rejects the whole colour.
    QTest::newRow("rgb channel 1e10 clamps") << QByteArray("<span style=\"color: rgb(1e10, 0, 0)\">R</span>") << "R" << "color" << QVariant(QColor(Qt::red));
    QTest::newRow("rgb channel -1e10 clamps") << QByteArray("<span style=\"color: rgb(-1e10, 0, 255)\">B</span>") << "B" << "color" << QVariant(QColor(Qt::blue));
    QTest::newRow("rgb percentage 1e308% clamps") << QByteArray("<font color=\"rgb(0, 1e308%, 0)\">G</font>") << "G" << "color" << QVariant(QColor(Qt::green));
    QTest::newRow("rgb channel nan is no colour") << QByteArray("<span style=\"color: rgb(nan, 0, 0)\">X</span>") << "X" << "color" << QVariant(QColor(Qt::black));
    QTest::newRow("rgb channel inf is no colour") << QByteArray("<span style=\"color: rgb(inf, 0, 0)\">X</span>") << "X" << "color" << QVariant(QColor(Qt::black));
    QTest::newRow("rgba alpha nan is no colour") << QByteArray("<span style=\"color: rgba(255, 0, 0, nan)\">X</span>") << "X" << "color" << QVariant(QColor(Qt::black));
    QTest::newRow("span style color") << QByteArray("<span style=\"color: rgb(0, 0, 255)\">B</span>") << "B" << "color" << QVariant(QColor(Qt::blue));
    QTest::newRow("span style weight") << QByteArray("<span style=\"font-weight:700\">B</span>") << "B" << "bold" << yes;
    // An inline normal weight overrides the bold of the enclosing b.
    QTest::newRow("span style normal weight inside b") << QByteArray("<b><span style=\"font-weight:normal\">N</span></b>") << "N" << "bold" << no;
    QTest::newRow("span style italic") << QByteArray("<span style=\"font-style:italic\">I</span>") << "I" << "italic" << yes;
    QTest::newRow("span style size px") << QByteArray("<span style=\"font-size:20px\">P</span>") << "P" << "size" << QVariant(20.0);
    QTest::newRow("span style size em") << QByteArray("<span style=\"font-size:1.5em\">P</span>") << "P" << "size" << QVariant(24.0);
    QTest::newRow("span style size garbage") << QByteArray("<span style=\"font-size:big\">P</span>") << "P" << "size" << QVariant(16.0);
    QTest::newRow("span style underline") << QByteArray("<span style=\"text-decoration:underline\">U</span>") << "U" << "underline" << yes;
    // Broken declarations yield no colour and do not stop the parse.
    QTest::newRow("span style malformed") << QByteArray("<span style=\"color;;:red:;\">X</span>") << "X" << "color" << QVariant(QColor(Qt::black));
    // With no style sheet in the options, mark is still blue.
    QTest::newRow("mark blue by default sheet") << QByteArray("a<mark>M</mark>") << "M" << "color" << QVariant(QColor(Qt::blue));
    QTest::newRow("h1 bold") << QByteArray("<h1>H</h1>") << "H" << "bold" << yes;
    QTest::newRow("h1 size") << QByteArray("<h1>H</h1>") << "H" << "size" << QVariant(32.0);
    // Links take the default link colour unless their own inline style sets one.
    QTest::newRow("link colour") << QByteArray("<a href=\"http://x\">L</a>") << "L" << "color" << QVariant(QColor(0x1e, 0x90, 0xff));
    QTest::newRow("link inline colour wins") << QByteArray("<a href=\"http://x\" style=\"color:red\">L</a>") << "L" << "color" << QVariant(QColor(Qt::red));
    // An anchor without href is no link and gets no link colour.
    QTest::newRow("anchor without href is plain") << QByteArray("<a name=\"x\">L</a>") << "L" << "color" << QVariant(QColor(Qt::black));
    QTest::newRow("center") << QByteArray("<center>C</center>") << "C" << "alignment" << QVariant(int(Qt::AlignHCenter));
    QTest::newRow("p align right") << QByteArray("<p align=\"right\">R</p>") << "R" << "alignment" << QVariant(int(Qt::AlignRight));
    QTest::newRow("text-align justify") << QByteArray("<p style=\"text-align:justify\">J</p>") << "J" << "alignment" << QVariant(int(Qt::AlignJustify));
    // A list item's text gets a positive head indent.
    QTest::newRow("list item indented") << QByteArray("<ul><li>x</li></ul>") << "x" << "indented" << yes;
}

void tst_HTMLAttributedString::style()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, probe);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    const AttributedString s = build(html);
    // The contains check keeps styleOf from quietly comparing a default style.
    QVERIFY2(s.text().contains(probe), qPrintable(s.text()));
    QVERIFY(runsAreConsistent(s));
    const TextStyle st = styleOf(s, probe);
    QVariant actual;
    // A property name matched by no branch leaves actual invalid, so the compare fails instead of
    // passing by accident.
    if (property == u"bold")
        actual = st.isBold();
    else if (property == u"italic")
        actual = st.italic;
    else if (property == u"underline")
        actual = st.underline;
    else if (property == u"strike")
        actual = st.strikeOut;
    else if (property == u"color")
        actual = st.color;
    else if (property == u"size")
        actual = st.fontSize;
    else if (property == u"alignment")
        actual = int(st.alignment);
    else if (property == u"indented")
        actual = st.headIndent > 0;
    QCOMPARE(actual, expected);
}

void tst_HTMLAttributedString::linkRunsShareOneIdentifierAndKeepCustomAttributes()
{
    const AttributedString s = build(
        "利好 <a href=\"http://m.example.com/stock?code=sh600000\" data-name=\"浦发银行\" data-code=\"600000\" "
        "class=\"stock\" style=\"font-size:12px\">浦发<b>银行</b>(600000)</a> 涨停");
    QCOMPARE(s.text(), QStringLiteral("利好 浦发银行(600000) 涨停"));
    QVERIFY(runsAreConsistent(s));

    // The three probes fall in three runs of one anchor: plain, bold and plain again.
    const TextStyle first = styleOf(s, QStringLiteral("浦发"));
    const TextStyle bold = styleOf(s, QStringLiteral("银行"));
    const TextStyle last = styleOf(s, QStringLiteral("(600000)"));
    QVERIFY(first.isLink());
    QVERIFY(bold.isBold());
    QVERIFY(!first.isBold());
    // All three runs share one linkId and one target, even across the nested b.
    QCOMPARE(bold.linkId, first.linkId);
    QCOMPARE(last.linkId, first.linkId);
    QCOMPARE(first.link, QUrl(QStringLiteral("http://m.example.com/stock?code=sh600000")));
    QCOMPARE(bold.link, first.link);
    // Only the data- attributes are kept: class, style and href do not appear, since the maps must
    // match exactly.
    const QVariantMap expected{{QStringLiteral("data-name"), QStringLiteral("浦发银行")},
                               {QStringLiteral("data-code"), QStringLiteral("600000")}};
    QCOMPARE(first.htmlAttributes, expected);
    QCOMPARE(bold.htmlAttributes, expected);
    // Text before and after the anchor carries neither a link nor attributes.
    QVERIFY(!styleOf(s, QStringLiteral("利好")).isLink());
    QVERIFY(!styleOf(s, QStringLiteral("涨停")).isLink());
    QVERIFY(styleOf(s, QStringLiteral("涨停")).htmlAttributes.isEmpty());
}

void tst_HTMLAttributedString::linksAreDistinct()
{
    const AttributedString s = build("<a href=\"a://1\">one</a> <a href=\"a://2\">two</a> <a href=\"a://1\">three</a>");
    // A nonzero linkId marks a link; each anchor gets its own.
    const int one = styleOf(s, QStringLiteral("one")).linkId;
    const int two = styleOf(s, QStringLiteral("two")).linkId;
    const int three = styleOf(s, QStringLiteral("three")).linkId;
    QVERIFY(one != 0 && two != 0 && three != 0);
    QVERIFY(one != two);
    // The same target twice is still two links: they highlight separately.
    QVERIFY(one != three);
    // The probe " two" lands on the space between the first two anchors, which is no link.
    QVERIFY(!styleOf(s, QStringLiteral(" two")).isLink());
}

void tst_HTMLAttributedString::unsafeLinksAndHandlersAreDropped_data()
{
    // A leading blank, mixed case or a tab inside the scheme still gets javascript rejected, and
    // an empty href gives no link. Custom schemes and relative paths stay links.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<bool>("isLink");
    QTest::newRow("javascript") << QByteArray("<a href=\"javascript:alert(1)\" onclick=\"x()\">L</a>") << false;
    QTest::newRow("javascript upper case with blanks") << QByteArray("<a href=\" JaVa\tScript:alert(1)\">L</a>") << false;
    QTest::newRow("vbscript") << QByteArray("<a href=\"vbscript:msgbox\">L</a>") << false;
    QTest::newRow("data") << QByteArray("<a href=\"data:text/html,<script>x</script>\">L</a>") << false;
    QTest::newRow("empty href") << QByteArray("<a href=\"\">L</a>") << false;
    QTest::newRow("http with handler") << QByteArray("<a href=\"http://x/\" onclick=\"steal()\" onmouseover=\"x\">L</a>") << true;
    QTest::newRow("custom scheme") << QByteArray("<a href=\"stock://sh600000\">L</a>") << true;
    QTest::newRow("relative") << QByteArray("<a href=\"/stock/600000\">L</a>") << true;
}

void tst_HTMLAttributedString::unsafeLinksAndHandlersAreDropped()
{
    QFETCH(QByteArray, html);
    QFETCH(bool, isLink);
    const AttributedString s = build(html);
    // The text stays "L" whether or not the link is kept; no attribute whose name starts with "on"
    // survives, even when the link does.
    QCOMPARE(s.text(), QStringLiteral("L"));
    const TextStyle st = styleOf(s, QStringLiteral("L"));
    QCOMPARE(st.isLink(), isLink);
    QCOMPARE(st.link.isEmpty(), !isLink);
    for (auto it = st.htmlAttributes.cbegin(); it != st.htmlAttributes.cend(); ++it)
        QVERIFY2(!it.key().startsWith(QStringLiteral("on")), qPrintable(it.key()));
}

void tst_HTMLAttributedString::linkOptions()
{
    // One options object serves three builds, and each build reads its fields as they stand then:
    // underline off then on, and keepUnknownAttributes off, which drops data-name.
    HTMLAttributedStringOptions options;
    options.linkColor = QColor(0x11, 0x22, 0x33);
    options.underlineLinks = false;
    options.linkHighlightColor = QColor(Qt::red);
    TextStyle st = styleOf(build("<a href=\"http://x\">L</a>", options), QStringLiteral("L"));
    QCOMPARE(st.color, QColor(0x11, 0x22, 0x33));
    QVERIFY(!st.underline);
    QCOMPARE(st.linkHighlightColor, QColor(Qt::red));

    options.underlineLinks = true;
    st = styleOf(build("<a href=\"http://x\">L</a>", options), QStringLiteral("L"));
    QVERIFY(st.underline);

    options.keepUnknownAttributes = false;
    st = styleOf(build("<a href=\"http://x\" data-name=\"n\">L</a>", options), QStringLiteral("L"));
    QVERIFY(st.htmlAttributes.isEmpty());
}

void tst_HTMLAttributedString::attachments_data()
{
    // intrinsic is the size the HTML states; display is that size scaled down, keeping its aspect
    // ratio, to fit maximum.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QSizeF>("maximum");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QUrl>("source");
    QTest::addColumn<QSizeF>("intrinsic");
    QTest::addColumn<QSizeF>("display");

    // Most rows share this bound, 236 wide.
    const QSizeF max(236, 236 * 0.618);
    const QUrl pic(QStringLiteral("http://img.example.com/a.png"));
    const int image = int(TextAttachment::Kind::Image);
    const int frame = int(TextAttachment::Kind::Frame);
    QTest::newRow("sized image") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"100\" height=\"50\">")
                                 << max << 1 << image << pic << QSizeF(100, 50) << QSizeF(100, 50);
    QTest::newRow("sized with px") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"100px\" height=\"50px\">")
                                   << max << 1 << image << pic << QSizeF(100, 50) << QSizeF(100, 50);
    QTest::newRow("sized by inline style") << QByteArray("<img src=\"http://img.example.com/a.png\" style=\"width:80px;height:40px\">")
                                           << max << 1 << image << pic << QSizeF(80, 40) << QSizeF(80, 40);
    QTest::newRow("unsized image") << QByteArray("<img src=\"http://img.example.com/a.png\">")
                                   << max << 1 << image << pic << QSizeF(0, 0) << QSizeF(0, 0);
    // With only one dimension known, display stays 0 by 0 while intrinsic keeps the width it was
    // given.
    QTest::newRow("width only") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"100\">")
                                << max << 1 << image << pic << QSizeF(100, 0) << QSizeF(0, 0);
    // A percentage width is ignored and counts as 0.
    QTest::newRow("percent width ignored") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"50%\" height=\"10\">")
                                           << max << 1 << image << pic << QSizeF(0, 10) << QSizeF(0, 0);
    // The scale is the smaller of max width over width and max height over height. 472 by 100
    // under 236 gives 0.5, so 236 by 50; 100 by 1000 under a height of 100 gives 0.1, so 10 by
    // 100.
    QTest::newRow("too wide scales down") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"472\" height=\"100\">")
                                          << max << 1 << image << pic << QSizeF(472, 100) << QSizeF(236, 50);
    QTest::newRow("too tall scales down") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"100\" height=\"1000\">")
                                          << QSizeF(236, 100) << 1 << image << pic << QSizeF(100, 1000) << QSizeF(10, 100);
    // An empty QSizeF() maximum sets no limit.
    QTest::newRow("no maximum") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"1000\" height=\"500\">")
                                << QSizeF() << 1 << image << pic << QSizeF(1000, 500) << QSizeF(1000, 500);
    // 300 by 150 under width 236 scales by 236/300 to 236 by 118, which also fits the height
    // bound.
    QTest::newRow("iframe") << QByteArray("<iframe src=\"http://img.example.com/a.png\" width=\"300\" height=\"150\"></iframe>")
                            << max << 1 << frame << pic << QSizeF(300, 150) << QSizeF(236, 118);
    // A missing or rejected source drops the attachment entirely, for images and frames alike.
    QTest::newRow("image without source dropped") << QByteArray("<img width=\"10\" height=\"10\">")
                                                  << max << 0 << image << QUrl() << QSizeF() << QSizeF();
    QTest::newRow("javascript source dropped") << QByteArray("<img src=\"javascript:alert(1)\">")
                                               << max << 0 << image << QUrl() << QSizeF() << QSizeF();
    QTest::newRow("data frame dropped") << QByteArray("<iframe src=\"data:text/html,x\"></iframe>")
                                        << max << 0 << image << QUrl() << QSizeF() << QSizeF();
    // Negative and non-numeric dimensions count as absent.
    QTest::newRow("negative size ignored") << QByteArray("<img src=\"http://img.example.com/a.png\" width=\"-5\" height=\"abc\">")
                                           << max << 1 << image << pic << QSizeF(0, 0) << QSizeF(0, 0);
}

void tst_HTMLAttributedString::attachments()
{
    QFETCH(QByteArray, html);
    QFETCH(QSizeF, maximum);
    QFETCH(int, count);
    HTMLAttributedStringOptions options;
    options.maximumImageSize = maximum;
    // The fragment sits after a line separator and before more text, so the placeholder never
    // lands at either end of the string.
    const AttributedString s = build("看图<br>" + html + "完", options);
    QVERIFY(runsAreConsistent(s));
    QCOMPARE(s.attachments().size(), count);
    QCOMPARE(s.text().count(kObject), count);
    // Rows with nothing kept stop here, before the other columns are fetched.
    if (count == 0)
        return;
    QFETCH(int, kind);
    QFETCH(QUrl, source);
    QFETCH(QSizeF, intrinsic);
    QFETCH(QSizeF, display);
    const TextAttachment &a = s.attachments().first();
    QCOMPARE(int(a.kind), kind);
    QCOMPARE(a.source, source);
    QCOMPARE(a.intrinsicSize, intrinsic);
    QCOMPARE(a.displaySize, display);
    QCOMPARE(s.text().at(a.position), kObject);
    // The run at the placeholder points at index 0 of attachments().
    QCOMPARE(s.runAt(a.position)->attachment, 0);
}

void tst_HTMLAttributedString::imageInsideLinkCarriesTheLink()
{
    // The image inside the anchor carries the anchor's target, its linkId and its data- attribute.
    const AttributedString s = build("<a href=\"http://x/big.png\" data-name=\"n\"><img src=\"http://x/s.png\" width=\"10\" height=\"10\"></a>");
    QCOMPARE(s.attachments().size(), 1);
    const TextAttachment &a = s.attachments().first();
    QCOMPARE(a.link, QUrl(QStringLiteral("http://x/big.png")));
    QVERIFY(a.linkId != 0);
    const TextRun *run = s.runAt(a.position);
    QCOMPARE(run->style.linkId, a.linkId);
    QCOMPARE(run->style.htmlAttributes.value(QStringLiteral("data-name")).toString(), QStringLiteral("n"));
}

void tst_HTMLAttributedString::elementCallbackSizesAttachmentsAndStyles()
{
    // What the live feed does: objects without a size in the HTML take the
    // maximum image size; sized ones stay as they are.
    const QSizeF max(236, 236 * 0.618);
    // Records the elements the callback sees, in the order it sees them.
    QStringList seen;
    HTMLAttributedStringOptions options;
    options.maximumImageSize = max;
    options.elementCallback = [&](HTMLElement &e) {
        seen << e.name();
        // attachment() is non-null here only for img and iframe, and an empty displaySize marks
        // one that the HTML gave no size. Only images also get an intrinsic size, so the iframe
        // keeps 0 by 0.
        if (TextAttachment *a = e.attachment(); a && a->displaySize.isEmpty()) {
            a->displaySize = max;
            if (a->isImage())
                a->intrinsicSize = max;
        }
        // A colour set through style() in the callback wins over the link colour, and the run
        // stays a link.
        if (e.attribute(QStringLiteral("data-name")) == u"浦发银行")
            e.style().color = QColor(Qt::darkGreen);
    };
    const AttributedString s = build("<p>a<img src=\"http://x/1.png\"><img src=\"http://x/2.png\" width=\"20\" height=\"10\">"
                                     "<iframe src=\"http://x/v\"></iframe><a href=\"s://1\" data-name=\"浦发银行\">浦发</a></p>",
                                     options);
    // The callback runs once for each element in document order, the p before its children.
    QCOMPARE(seen, (QStringList{QStringLiteral("p"), QStringLiteral("img"), QStringLiteral("img"),
                                QStringLiteral("iframe"), QStringLiteral("a")}));
    QCOMPARE(s.attachments().size(), 3);
    QCOMPARE(s.attachments().at(0).displaySize, max);
    QCOMPARE(s.attachments().at(0).intrinsicSize, max);
    // The image with its own size keeps it.
    QCOMPARE(s.attachments().at(1).displaySize, QSizeF(20, 10));
    QCOMPARE(s.attachments().at(2).displaySize, max);
    QCOMPARE(s.attachments().at(2).intrinsicSize, QSizeF(0, 0));
    QCOMPARE(styleOf(s, QStringLiteral("浦发")).color, QColor(Qt::darkGreen));
    QVERIFY(styleOf(s, QStringLiteral("浦发")).isLink());
}

void tst_HTMLAttributedString::elementCallbackCanHideAnElement()
{
    HTMLAttributedStringOptions options;
    // A hidden element drops its own text, its children's text and their attachments.
    options.elementCallback = [](HTMLElement &e) { e.setHidden(e.attribute(QStringLiteral("class")) == u"ad"); };
    const AttributedString s = build("a<div class=\"ad\">buy <b>now</b><img src=\"http://x\"></div>b", options);
    QCOMPARE(s.text(), QStringLiteral("ab"));
    QVERIFY(s.attachments().isEmpty());
}

void tst_HTMLAttributedString::styleSheetRules_data()
{
    // Every row reads the colour of M in a mark inside p.hot; black means no rule reached it.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QColor>("expected");

    const QByteArray html("<p class=\"hot\">x<mark>M</mark></p>");
    QTest::newRow("element") << "mark {color:blue}" << html << QColor(Qt::blue);
    QTest::newRow("selector list") << "em, mark { color : #00ff00 }" << html << QColor(Qt::green);
    QTest::newRow("inherited from class rule") << ".hot {color:red}" << html << QColor(Qt::red);
    // mark's own rule beats the colour it inherits from p.hot.
    QTest::newRow("element beats inherited") << ".hot {color:red} mark {color:blue}" << html << QColor(Qt::blue);
    QTest::newRow("later rule wins") << "mark {color:red} mark {color:blue}" << html << QColor(Qt::blue);
    QTest::newRow("element and class") << "p.hot {color:red}" << html << QColor(Qt::red);
    // Only element, class, element.class and selector lists count; a rule with a descendant or
    // pseudo-class selector is skipped whole.
    QTest::newRow("descendant selector skipped") << "p mark {color:red}" << html << QColor(Qt::black);
    QTest::newRow("pseudo class skipped") << "mark:hover {color:red}" << html << QColor(Qt::black);
    // The whole @media block is skipped, yet the rule after it still applies and mark inherits its
    // blue.
    QTest::newRow("media block skipped") << "@media screen { mark {color:red} } p {color:blue}" << html << QColor(Qt::blue);
    QTest::newRow("comments") << "/* mark {color:red} */ mark {/*x*/color:blue}" << html << QColor(Qt::blue);
    QTest::newRow("important") << "mark {color:blue !important}" << html << QColor(Qt::blue);
    // As in browsers, the end of the sheet closes an open block.
    QTest::newRow("unterminated") << "mark {color:blue" << html << QColor(Qt::blue);
    QTest::newRow("garbage") << "}}{{;;@@" << html << QColor(Qt::black);
    QTest::newRow("empty") << "" << html << QColor(Qt::black);
    QTest::newRow("inline beats sheet") << "mark {color:red}" << QByteArray("<mark style=\"color:blue\">M</mark>") << QColor(Qt::blue);
    // A style element in the HTML is dropped and never feeds the sheet.
    QTest::newRow("style element ignored") << "" << QByteArray("<style>mark{color:red}</style><mark>M</mark>") << QColor(Qt::black);
}

void tst_HTMLAttributedString::styleSheetRules()
{
    QFETCH(QString, sheet);
    QFETCH(QByteArray, html);
    QFETCH(QColor, expected);
    HTMLAttributedStringOptions options;
    options.styleSheet = sheet;
    QCOMPARE(styleOf(build(html, options), QStringLiteral("M")).color, expected);
}

void tst_HTMLAttributedString::defaultOptionsStyleTheWholeText()
{
    // The default font, size, text colour and alignment from the options reach all three runs,
    // bold and paragraph text included.
    HTMLAttributedStringOptions options;
    options.defaultFontFamily = QStringLiteral("Noto Sans CJK SC");
    options.defaultFontSize = 15;
    options.textColor = QColor(0x33, 0x33, 0x33);
    options.alignment = Qt::AlignJustify;
    const AttributedString s = build("a<b>b</b><p>c</p>", options);
    QCOMPARE(s.runs().size(), 3);
    for (const TextRun &run : s.runs()) {
        QCOMPARE(run.style.fontFamily, QStringLiteral("Noto Sans CJK SC"));
        QCOMPARE(run.style.fontSize, 15.0);
        QCOMPARE(run.style.color, QColor(0x33, 0x33, 0x33));
        QCOMPARE(run.style.alignment, Qt::AlignJustify);
    }
}

void tst_HTMLAttributedString::deeplyNestedInputDoesNotCrash_data()
{
    QTest::addColumn<QByteArray>("open");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<int>("depth");
    // Each row nests open depth times around "深", closes the same number of times, then adds
    // "end".
    QTest::addColumn<QString>("complete");   // the whole text, when the parser keeps it all
    // Within the parser's depth limit everything is kept; beyond it the parser
    // gives up on the rest, and what it parsed must still come out whole.
    QTest::newRow("inline, 200") << QByteArray("<b>") << QByteArray("</b>") << 200 << QStringLiteral("深end");
    QTest::newRow("block, 200") << QByteArray("<div>") << QByteArray("</div>") << 200 << QStringLiteral("深\nend");
    QTest::newRow("inline, 20000") << QByteArray("<b>") << QByteArray("</b>") << 20000 << QString();
    QTest::newRow("block, 20000") << QByteArray("<div>x") << QByteArray("</div>") << 20000 << QString();
    QTest::newRow("unclosed spans, 20000") << QByteArray("<span style=\"color:red\">") << QByteArray() << 20000 << QString();
    QTest::newRow("links, 20000") << QByteArray("<a href=\"http://x\" data-n=\"1\">") << QByteArray("</a>") << 20000 << QString();
    QTest::newRow("list items, 20000") << QByteArray("<ul><li>") << QByteArray() << 20000 << QString();
}

void tst_HTMLAttributedString::deeplyNestedInputDoesNotCrash()
{
    QFETCH(QByteArray, open);
    QFETCH(QByteArray, close);
    QFETCH(int, depth);
    QFETCH(QString, complete);
    const QByteArray html = open.repeated(depth) + "深" + close.repeated(depth) + "end";
    const AttributedString s = build(html);
    QVERIFY(runsAreConsistent(s));
    // Rows past the limit leave complete empty, so only the run layout is checked there.
    if (!complete.isEmpty()) {
        QCOMPARE(s.text(), complete);
        // The first character is bold only in the b row.
        QCOMPARE(s.runAt(0)->style.isBold(), open == "<b>");
    }
}

void tst_HTMLAttributedString::qstringAndByteInputAgree()
{
    const QString html = QStringLiteral("<p>中文 <a href=\"s://1\" data-name=\"浦发银行\">浦发银行</a></p>");
    HTMLAttributedStringBuilder builder;
    // The QString and UTF-8 overloads must give equal results, compared with AttributedString's
    // ==.
    QCOMPARE(builder.build(html), builder.build(html.toUtf8()));
    // A BOM from a UTF-16 source must not reach the text.
    QCOMPARE(builder.build(QChar(0xFEFF) + html).text(), builder.build(html).text());
}

// The parser drops what it has read of a long message as it goes; its place in the
// message must survive that, however long the message and whatever came before it.
void tst_HTMLAttributedString::longMessagesComeOutWhole_data()
{
    // Each row gives a word count and the tag that wraps every seventh word.
    QTest::addColumn<int>("words");
    QTest::addColumn<QByteArray>("tag");
    QTest::newRow("short") << 20 << QByteArray("b");
    QTest::newRow("just over the parser's chunk") << 120 << QByteArray("b");
    QTest::newRow("long") << 600 << QByteArray("b");
    QTest::newRow("long, tags of non-ASCII names") << 600 << QByteArray("b\xe4\xb8\xad");
    QTest::newRow("very long") << 5000 << QByteArray("span");
}

void tst_HTMLAttributedString::longMessagesComeOutWhole()
{
    QFETCH(int, words);
    QFETCH(QByteArray, tag);
    // Every message is built from its own bytes, freed before the next one is read.
    for (int round = 0; round < 3; ++round) {
        QByteArray html;
        QStringList expected;
        for (int i = 0; i < words; ++i) {
            const QByteArray word = "w" + QByteArray::number(round) + "x" + QByteArray::number(i);
            // Word i is wrapped when i % 7 == 3. The trailing space is trimmed, so the expected
            // text is the words joined by single spaces.
            html += (i % 7 == 3) ? "<" + tag + ">" + word + "</" + tag + "> " : word + " ";
            expected << QString::fromLatin1(word);
        }
        QCOMPARE(build(html).text(), expected.join(QLatin1Char(' ')));
    }
}

void tst_HTMLAttributedString::callbackMayBuildOtherText()
{
    // A callback that turns an element's title into text of its own parses
    // while the message is being parsed; neither may lose its place.
    HTMLAttributedStringOptions inner;
    HTMLAttributedStringOptions options;
    QStringList titles;
    // The callback builds with a builder of its own while the outer build is still running.
    options.elementCallback = [&](HTMLElement &e) {
        if (const QString title = e.attribute(QStringLiteral("title")); !title.isEmpty())
            titles << HTMLAttributedStringBuilder(inner).build(title).text();
    };
    // The entity-coded title decodes to "<i>x</i> y", which the inner build turns into "x y"; the
    // outer text must still read "abc\nd".
    const AttributedString s = build("<p>a<b title=\"&lt;i&gt;x&lt;/i&gt; y\">b</b>c</p><p>d</p>", options);
    QCOMPARE(s.text(), QStringLiteral("abc\nd"));
    QVERIFY(styleOf(s, QStringLiteral("b")).isBold());
    QVERIFY(!styleOf(s, QStringLiteral("c")).isBold());
    QCOMPARE(titles, QStringList{QStringLiteral("x y")});
}

void tst_HTMLAttributedString::threadsBuildAtTheSameTime()
{
    // The expected result is built once on the main thread.
    const QByteArray html("<p>利好 <a href=\"s://1\" data-name=\"浦发银行\">浦发<b>银行</b></a></p><ul><li>a<li>b</ul>"
                          "<img src=\"http://x/1.png\" width=\"10\" height=\"10\">");
    const AttributedString expected = build(html);
    // Each thread adds only to its own slot, matches[t], so the counters never race.
    std::vector<int> matches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Each thread uses its own const builder for 50 builds, and every build must equal the
            // expected result, making 4 by 50 matches in all.
            const HTMLAttributedStringBuilder builder;
            for (int i = 0; i < 50; ++i)
                matches[t] += builder.build(html) == expected ? 1 : 0;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(matches, std::vector<int>(4, 50));
}

VELKO_TEST_GUILESS_MAIN(tst_HTMLAttributedString)
#include "tst_htmlattributedstring.moc"
