#include "platform/text/RichTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace {

// QTextLayout gives U+FFFC no width without a QTextDocument behind it, so an
// attachment is laid out as an invisible ideograph (which, like the object,
// allows a line break on either side) stretched by letter spacing to the
// object's width.
constexpr QChar kAttachmentStandIn = QChar(0x4E00);

QFont fontFor(const TextStyle &style)
{
    QFont font;
    if (!style.fontFamily.isEmpty())
        font.setFamilies({style.fontFamily});
    font.setPixelSize(std::max(1, int(std::lround(style.fontSize))));
    font.setWeight(QFont::Weight(std::clamp(style.fontWeight, 1, 1000)));
    font.setItalic(style.italic);
    return font;
}

// The fonts of every layout, by the style properties they come from. One
// cache for all layouts: a QFont made afresh is matched against the font
// database again when first used, which costs about as much as shaping a
// short message. Main thread only, as the layouts are.
class FontCache
{
public:
    static FontCache &shared()
    {
        // Never destroyed: fonts must not be released after the application
        // has taken down its font database at exit.
        static FontCache *const cache = new FontCache;
        return *cache;
    }

    QFont font(const TextStyle &style) { return entry(style).font; }

    // The format of a run in this font inside a paragraph in another one.
    // Only the properties that differ from a plain font: a full setFont() makes
    // every format carry (and the engine resolve) all of a font's properties.
    // Formats are kept, so that the layout's format collection finds them
    // (and the fonts they resolve to) by their shared data.
    const QTextCharFormat &fontFormat(const TextStyle &style)
    {
        Entry &e = entry(style);
        if (!e.fontFormat) {
            QTextCharFormat format;
            if (!style.fontFamily.isEmpty())
                format.setFontFamilies(QStringList{style.fontFamily});
            format.setProperty(QTextFormat::FontPixelSize, e.font.pixelSize());
            format.setFontWeight(e.font.weight());
            format.setFontItalic(style.italic);
            e.fontFormat = format;
        }
        return *e.fontFormat;
    }

    // The format an attachment `width` wide is laid out with: the stand-in
    // ideograph stretched by letter spacing to that width, drawn in no colour.
    const QTextCharFormat &standIn(const TextStyle &style, qreal width)
    {
        Entry &e = entry(style);
        for (const auto &[w, format] : e.standIns) {
            if (w == width)
                return format;
        }
        if (e.standInAdvance < 0)
            e.standInAdvance = QFontMetricsF(e.font).horizontalAdvance(kAttachmentStandIn);
        QFont font = e.font;
        font.setLetterSpacing(QFont::AbsoluteSpacing, width - e.standInAdvance);
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(Qt::transparent);
        if (e.standIns.size() >= kMaximumStandIns)
            e.standIns.erase(e.standIns.begin());
        e.standIns.emplace_back(width, format);
        return e.standIns.back().second;
    }

private:
    static constexpr size_t kMaximumFonts = 64;
    static constexpr size_t kMaximumStandIns = 8;

    struct Entry
    {
        QString family;
        double size;
        int weight;
        bool italic;
        QFont font;
        std::optional<QTextCharFormat> fontFormat;
        qreal standInAdvance = -1;
        std::vector<std::pair<qreal, QTextCharFormat>> standIns;
    };

    Entry &entry(const TextStyle &style)
    {
        // Most look-ups ask for the font asked for last.
        const size_t n = m_entries.size();
        for (size_t i = 0; i < n; ++i) {
            Entry &e = m_entries[(m_last + n - i) % n];
            if (e.size == style.fontSize && e.weight == style.fontWeight && e.italic == style.italic
                && e.family == style.fontFamily) {
                m_last = size_t(&e - m_entries.data());
                return e;
            }
        }
        if (m_entries.size() >= kMaximumFonts)
            m_entries.erase(m_entries.begin());
        m_entries.push_back({style.fontFamily, style.fontSize, style.fontWeight, style.italic, fontFor(style), {}, -1, {}});
        m_last = m_entries.size() - 1;
        return m_entries.back();
    }

    std::vector<Entry> m_entries;
    size_t m_last = 0;
};

// What a paragraph's layout is for: heights alone, or drawing and hit-testing.
enum class Purpose { Measuring, Drawing };

// The text a paragraph is laid out from and the formats of its runs; attachments
// become stand-ins and are listed in `attachments`.
void prepareParagraph(const AttributedString &attributed, int runIndex, int start, int end, Purpose purpose,
                      QString &paragraphText, QList<QTextLayout::FormatRange> &formats, QList<int> &attachments)
{
    FontCache &fonts = FontCache::shared();
    const QList<TextRun> &runs = attributed.runs();
    paragraphText = attributed.text().mid(start, end - start);
    formats.clear();
    if (runIndex >= runs.size())
        return;
    // Measuring needs only what changes glyph advances; colours and
    // decorations are for drawing, and formats are costly.
    const TextStyle &base = runs.at(runIndex).style;
    for (int r = runIndex; r < runs.size() && runs.at(r).start < end; ++r) {
        const TextRun &run = runs.at(r);
        const int from = std::max(run.start, start);
        const int to = std::min(run.end(), end);
        if (to <= from)
            continue;
        QTextLayout::FormatRange range;
        range.start = from - start;
        range.length = to - from;
        if (run.attachment >= 0) {
            const TextAttachment &a = attributed.attachments().at(run.attachment);
            paragraphText[range.start] = kAttachmentStandIn;
            range.format = fonts.standIn(run.style, a.displaySize.width());
            attachments.append(run.attachment);
            formats.append(range);
            continue;
        }
        const TextStyle &st = run.style;
        bool needed = false;
        if (st.fontFamily != base.fontFamily || st.fontSize != base.fontSize || st.fontWeight != base.fontWeight
            || st.italic != base.italic) {
            range.format = fonts.fontFormat(st);
            needed = true;
        }
        if (purpose == Purpose::Drawing) {
            range.format.setForeground(st.color);
            if (st.backgroundColor.isValid())
                range.format.setBackground(st.backgroundColor);
            if (st.underline)
                range.format.setFontUnderline(true);
            if (st.strikeOut)
                range.format.setFontStrikeOut(true);
            needed = true;
        }
        if (needed)
            formats.append(range);
    }
}

template<typename F>
void forEachParagraph(const AttributedString &attributed, F &&f)
{
    if (attributed.isEmpty())
        return;
    static const TextStyle kNoStyle;
    const QString &text = attributed.text();
    const QList<TextRun> &runs = attributed.runs();
    int runIndex = 0;
    int start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(AttributedString::kParagraphSeparator, start);
        if (end < 0)
            end = text.size();
        while (runIndex < runs.size() && runs.at(runIndex).end() <= start)
            ++runIndex;
        f(start, int(end), runIndex, runIndex < runs.size() ? runs.at(runIndex).style : kNoStyle);
        start = int(end) + 1;
    }
}

void setUpLayout(QTextLayout &layout, const TextStyle &style)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(style.alignment);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
}

} // namespace

struct RichTextLayout::Paragraph
{
    int start = 0;
    int length = 0;
    TextStyle style;         // of the paragraph's first run
    std::unique_ptr<QTextLayout> layout;
    std::vector<LineBox> lines;
    QList<int> attachments;  // indexes of the attachments in this paragraph
};

// Where the paragraphs laid out so far have got to.
struct RichTextLayout::Flow
{
    qreal y = 0;
    qreal widest = 0;
    bool firstLine = true;
    qreal previousLineSpacing = 0;
    int paragraphs = 0;
    qreal previousParagraphSpacing = 0;

    QSizeF size(qreal width) const { return QSizeF(std::min(widest, width), y); }
};

RichTextLayout::RichTextLayout() = default;

RichTextLayout::RichTextLayout(const AttributedString &text)
    : m_text(text)
{
}

RichTextLayout::~RichTextLayout() = default;
RichTextLayout::RichTextLayout(RichTextLayout &&) noexcept = default;
RichTextLayout &RichTextLayout::operator=(RichTextLayout &&) noexcept = default;

void RichTextLayout::setText(const AttributedString &text)
{
    m_text = text;
    relayout();
}

void RichTextLayout::relayout()
{
    m_built = false;
    m_paragraphs.clear();
    const qreal width = m_width;
    m_width = -1;
    if (width >= 0)
        setWidth(width);
}

void RichTextLayout::setWidth(qreal width)
{
    width = std::max<qreal>(0, width);
    if (m_built && width == m_width)
        return;
    m_width = width;
    if (!m_built)
        build();
    m_size = layoutParagraphs(m_text, m_paragraphs, m_width);
    collectGeometry();
}

QSizeF RichTextLayout::sizeThatFits(qreal width)
{
    setWidth(width);
    return m_size;
}

int RichTextLayout::lineCount() const
{
    int count = 0;
    for (const Paragraph &p : m_paragraphs)
        count += int(p.lines.size());
    return count;
}

void RichTextLayout::build()
{
    m_paragraphs = paragraphsOf(m_text);
    m_built = true;
}

std::vector<RichTextLayout::Paragraph> RichTextLayout::paragraphsOf(const AttributedString &attributed)
{
    std::vector<RichTextLayout::Paragraph> paragraphs;
    QString paragraphText;
    QList<QTextLayout::FormatRange> formats;
    forEachParagraph(attributed, [&](int start, int end, int runIndex, const TextStyle &style) {
        Paragraph p;
        p.start = start;
        p.length = end - start;
        p.style = style;
        prepareParagraph(attributed, runIndex, start, end, Purpose::Drawing, paragraphText, formats, p.attachments);
        p.layout = std::make_unique<QTextLayout>(paragraphText, FontCache::shared().font(style));
        setUpLayout(*p.layout, style);
        if (!formats.isEmpty())
            p.layout->setFormats(formats);
        paragraphs.push_back(std::move(p));
    });
    return paragraphs;
}

QSizeF RichTextLayout::measure(const AttributedString &text, qreal width)
{
    width = std::max<qreal>(0, width);
    // One layout, set afresh for every paragraph: making and freeing a layout
    // per paragraph costs more than the few paragraphs of a message take to
    // break into lines. Never freed, like the fonts it holds.
    static QTextLayout *const layout = new QTextLayout;
    Flow flow;
    QString paragraphText;
    QList<QTextLayout::FormatRange> formats;
    QList<int> attachments;
    bool any = false;
    forEachParagraph(text, [&](int start, int end, int runIndex, const TextStyle &style) {
        attachments.clear();
        prepareParagraph(text, runIndex, start, end, Purpose::Measuring, paragraphText, formats, attachments);
        layout->setFont(FontCache::shared().font(style));
        layout->setText(paragraphText);
        setUpLayout(*layout, style);
        // Cleared first: setting formats over formats keeps every format
        // the layout has seen.
        layout->clearFormats();
        if (!formats.isEmpty())
            layout->setFormats(formats);
        flowParagraph(text, *layout, start, style, attachments, width, flow, nullptr);
        any = true;
    });
    layout->clearLayout();
    return any ? flow.size(width) : QSizeF();
}

void RichTextLayout::flowParagraph(const AttributedString &text, QTextLayout &layout, int paragraphStart,
                                   const TextStyle &style, const QList<int> &attachments, qreal width, Flow &flow,
                                   std::vector<LineBox> *lines)
{
    // Line spacing follows every line but the last, paragraph ends included; it is
    // the spacing of the paragraph the line above belongs to.
    if (flow.paragraphs++ > 0)
        flow.y += flow.previousParagraphSpacing;
    flow.previousParagraphSpacing = style.paragraphSpacing;
    if (lines)
        lines->clear();
    const qreal indent = std::min(style.headIndent, width);
    const qreal lineWidth = std::max<qreal>(1, width - indent);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        const int lineStart = line.textStart() + paragraphStart;
        const int lineEnd = lineStart + line.textLength();
        qreal ascent = line.ascent();
        const qreal descent = line.descent();
        bool holdsAttachment = false;
        for (int index : attachments) {
            const TextAttachment &a = text.attachments().at(index);
            if (a.position >= lineStart && a.position < lineEnd) {
                ascent = std::max(ascent, a.displaySize.height());
                holdsAttachment = true;
            }
        }
        qreal boxHeight = ascent + descent;
        qreal baseline = ascent;
        // The glyphs stay centred in a box that the limits make taller or shorter.
        // A picture is never squeezed: its line would run over the neighbouring ones.
        const qreal minimum = style.minimumLineHeight;
        const qreal maximum = style.maximumLineHeight;
        if (minimum > boxHeight) {
            baseline += (minimum - boxHeight) / 2;
            boxHeight = minimum;
        } else if (maximum > 0 && boxHeight > maximum && !holdsAttachment) {
            baseline -= (boxHeight - maximum) / 2;
            boxHeight = maximum;
        }
        if (!flow.firstLine)
            flow.y += flow.previousLineSpacing;
        flow.firstLine = false;
        flow.previousLineSpacing = style.lineSpacing;
        line.setPosition(QPointF(indent, flow.y + baseline - line.ascent()));
        if (lines)
            lines->push_back({flow.y, boxHeight});
        flow.y += boxHeight;
        flow.widest = std::max(flow.widest, indent + line.naturalTextWidth());
    }
    layout.endLayout();
}

QSizeF RichTextLayout::layoutParagraphs(const AttributedString &text, std::vector<Paragraph> &paragraphs, qreal width)
{
    Flow flow;
    for (Paragraph &p : paragraphs)
        flowParagraph(text, *p.layout, p.start, p.style, p.attachments, width, flow, &p.lines);
    return paragraphs.empty() ? QSizeF() : flow.size(width);
}

void RichTextLayout::collectGeometry()
{
    m_links.clear();
    m_attachmentRects = QList<QRectF>(m_text.attachments().size());
    QHash<int, int> linkIndex;
    const QList<TextRun> &runs = m_text.runs();
    for (const Paragraph &p : m_paragraphs) {
        const QTextLayout &layout = *p.layout;
        for (int l = 0; l < layout.lineCount(); ++l) {
            const QTextLine line = layout.lineAt(l);
            const LineBox &box = p.lines.at(l);
            const int lineStart = p.start + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            int r = m_text.runIndexAt(lineStart);
            for (; r >= 0 && r < runs.size() && runs.at(r).start < lineEnd; ++r) {
                const TextRun &run = runs.at(r);
                const int from = std::max(run.start, lineStart) - p.start;
                int to = std::min(run.end(), lineEnd) - p.start;
                if (run.attachment >= 0) {
                    const TextAttachment &a = m_text.attachments().at(run.attachment);
                    const qreal x = line.cursorToX(from);
                    const qreal baseline = line.y() + line.ascent();
                    m_attachmentRects[run.attachment] = QRectF(x, baseline - a.displaySize.height(),
                                                               a.displaySize.width(), a.displaySize.height());
                }
                if (!run.style.isLink())
                    continue;
                // Spaces hanging at the end of a line aren't part of what the reader sees.
                while (to > from && to == lineEnd - p.start && p.layout->text().at(to - 1).isSpace())
                    --to;
                qreal x1 = line.cursorToX(from);
                qreal x2 = line.cursorToX(to);
                if (x2 < x1)
                    std::swap(x1, x2);
                QRectF rect(x1, box.top, x2 - x1, box.height);
                if (run.attachment >= 0)
                    rect = rect.united(m_attachmentRects.at(run.attachment));
                auto it = linkIndex.constFind(run.style.linkId);
                if (it == linkIndex.cend()) {
                    it = linkIndex.insert(run.style.linkId, int(m_links.size()));
                    m_links.append(TextLink{run.style.linkId, run.style.link, run.style.htmlAttributes, {}});
                }
                QList<QRectF> &rects = m_links[*it].rects;
                // Runs of one link on one line (bold inside a link …) make one rectangle.
                if (!rects.isEmpty() && std::abs(rects.last().top() - rect.top()) < 0.01
                    && std::abs(rects.last().right() - rect.left()) < 0.5) {
                    rects.last() = rects.last().united(rect);
                } else {
                    rects.append(rect);
                }
            }
        }
    }
}

void RichTextLayout::draw(QPainter *painter, const QPointF &origin, int highlightedLinkId,
                          const ImageProvider &images)
{
    if (!painter)
        return;
    const QList<TextRun> &runs = m_text.runs();
    for (const Paragraph &p : m_paragraphs) {
        QList<QTextLayout::FormatRange> highlight;
        if (highlightedLinkId != 0) {
            for (int r = std::max(0, m_text.runIndexAt(p.start)); r < runs.size() && runs.at(r).start < p.start + p.length; ++r) {
                const TextRun &run = runs.at(r);
                if (run.style.linkId != highlightedLinkId || run.attachment >= 0 || !run.style.linkHighlightColor.isValid())
                    continue;
                QTextLayout::FormatRange range;
                range.start = run.start - p.start;
                range.length = std::min(run.end(), p.start + p.length) - run.start;
                range.format.setForeground(run.style.linkHighlightColor);
                highlight.append(range);
            }
        }
        p.layout->draw(painter, origin, highlight);
    }
    for (int i = 0; i < m_attachmentRects.size(); ++i) {
        const QRectF rect = m_attachmentRects.at(i).translated(origin);
        if (rect.isEmpty())
            continue;
        const TextAttachment &a = m_text.attachments().at(i);
        QImage image = images ? images(i, a) : QImage();
        if (image.isNull())
            image = a.image;
        if (!image.isNull()) {
            painter->drawImage(rect, image);
        } else {
            painter->fillRect(rect, QColor(0xee, 0xee, 0xee));
        }
    }
}

TextLink RichTextLayout::linkAt(const QPointF &point) const
{
    for (const TextLink &link : m_links) {
        for (const QRectF &rect : link.rects) {
            if (rect.contains(point))
                return link;
        }
    }
    return TextLink();
}

int RichTextLayout::attachmentAt(const QPointF &point) const
{
    for (int i = 0; i < m_attachmentRects.size(); ++i) {
        if (!m_attachmentRects.at(i).isEmpty() && m_attachmentRects.at(i).contains(point))
            return i;
    }
    return -1;
}

TextLink RichTextLayout::link(int linkId) const
{
    for (const TextLink &link : m_links) {
        if (link.id == linkId)
            return link;
    }
    return TextLink();
}

QRectF RichTextLayout::attachmentRect(int index) const
{
    return index >= 0 && index < m_attachmentRects.size() ? m_attachmentRects.at(index) : QRectF();
}
