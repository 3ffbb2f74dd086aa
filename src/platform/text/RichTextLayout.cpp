#include "platform/text/RichTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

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

// Runs in a row mostly share their font; a short memo spares building QFonts.
class FontCache
{
public:
    const QFont &font(const TextStyle &style)
    {
        for (const Entry &e : m_entries) {
            if (e.family == style.fontFamily && e.size == style.fontSize && e.weight == style.fontWeight
                && e.italic == style.italic) {
                return e.font;
            }
        }
        if (m_entries.size() > 16)
            m_entries.erase(m_entries.begin());
        m_entries.push_back({style.fontFamily, style.fontSize, style.fontWeight, style.italic, fontFor(style)});
        return m_entries.back().font;
    }

private:
    struct Entry
    {
        QString family;
        double size;
        int weight;
        bool italic;
        QFont font;
    };
    std::vector<Entry> m_entries;
};

} // namespace

struct RichTextLayout::Paragraph
{
    struct Line
    {
        qreal top = 0;       // of the line box
        qreal height = 0;
    };

    int start = 0;
    int length = 0;
    TextStyle style;         // of the paragraph's first run
    std::unique_ptr<QTextLayout> layout;
    std::vector<Line> lines;
    QList<int> attachments;  // indexes of the attachments in this paragraph
    QList<QTextLayout::FormatRange> drawFormats;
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
    layoutParagraphs();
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
    m_paragraphs.clear();
    m_built = true;
    m_decorated = false;
    if (m_text.isEmpty())
        return;
    FontCache fonts;
    const QString &text = m_text.text();
    const QList<TextRun> &runs = m_text.runs();
    int runIndex = 0;
    int start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(AttributedString::kParagraphSeparator, start);
        if (end < 0)
            end = text.size();
        Paragraph p;
        p.start = start;
        p.length = int(end) - start;
        while (runIndex < runs.size() && runs.at(runIndex).end() <= start)
            ++runIndex;
        p.style = runIndex < runs.size() ? runs.at(runIndex).style : TextStyle();

        QString paragraphText = text.mid(start, p.length);
        // Measuring needs only what changes glyph advances; colours and
        // decorations wait for the first draw (see decorate()), since most
        // layouts are only measured (row heights) and formats are costly.
        const TextStyle &base = p.style;
        QList<QTextLayout::FormatRange> measureFormats;
        for (int r = runIndex; r < runs.size() && runs.at(r).start < end; ++r) {
            const TextRun &run = runs.at(r);
            const int from = std::max(run.start, start);
            const int to = std::min(run.end(), int(end));
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = from - start;
            range.length = to - from;
            if (run.attachment >= 0) {
                const QFont &font = fonts.font(run.style);
                const TextAttachment &a = m_text.attachments().at(run.attachment);
                paragraphText[range.start] = kAttachmentStandIn;
                QFont standIn = font;
                const qreal advance = QFontMetricsF(font).horizontalAdvance(kAttachmentStandIn);
                standIn.setLetterSpacing(QFont::AbsoluteSpacing, a.displaySize.width() - advance);
                range.format.setFont(standIn);
                range.format.setForeground(Qt::transparent);
                p.attachments.append(run.attachment);
                measureFormats.append(range);
                p.drawFormats.append(range);
                continue;
            }
            const TextStyle &st = run.style;
            if (st.fontFamily != base.fontFamily || st.fontSize != base.fontSize || st.fontWeight != base.fontWeight
                || st.italic != base.italic) {
                // Only the properties that differ: a full setFont() makes every
                // format carry (and the engine resolve) all of a font's properties.
                const QFont &font = fonts.font(st);
                if (!st.fontFamily.isEmpty())
                    range.format.setFontFamilies(QStringList{st.fontFamily});
                range.format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
                range.format.setFontWeight(font.weight());
                range.format.setFontItalic(st.italic);
                measureFormats.append(range);
            }
            range.format.setForeground(st.color);
            if (st.backgroundColor.isValid())
                range.format.setBackground(st.backgroundColor);
            if (st.underline)
                range.format.setFontUnderline(true);
            if (st.strikeOut)
                range.format.setFontStrikeOut(true);
            p.drawFormats.append(range);
        }
        p.layout = std::make_unique<QTextLayout>(paragraphText, fonts.font(p.style));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(p.style.alignment);
        p.layout->setTextOption(option);
        if (!measureFormats.isEmpty())
            p.layout->setFormats(measureFormats);
        p.layout->setCacheEnabled(true);
        m_paragraphs.push_back(std::move(p));
        start = int(end) + 1;
    }
}

void RichTextLayout::layoutParagraphs()
{
    qreal y = 0;
    qreal widest = 0;
    // Line spacing follows every line but the last, paragraph ends included; it is
    // the spacing of the paragraph the line above belongs to.
    bool firstLine = true;
    qreal previousLineSpacing = 0;
    for (size_t i = 0; i < m_paragraphs.size(); ++i) {
        Paragraph &p = m_paragraphs[i];
        p.lines.clear();
        const qreal indent = std::min(p.style.headIndent, m_width);
        const qreal lineWidth = std::max<qreal>(1, m_width - indent);
        QTextLayout &layout = *p.layout;
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(lineWidth);
            const int lineStart = line.textStart() + p.start;
            const int lineEnd = lineStart + line.textLength();
            qreal ascent = line.ascent();
            const qreal descent = line.descent();
            bool holdsAttachment = false;
            for (int index : std::as_const(p.attachments)) {
                const TextAttachment &a = m_text.attachments().at(index);
                if (a.position >= lineStart && a.position < lineEnd) {
                    ascent = std::max(ascent, a.displaySize.height());
                    holdsAttachment = true;
                }
            }
            qreal boxHeight = ascent + descent;
            qreal baseline = ascent;
            // The glyphs stay centred in a box that the limits make taller or shorter.
            // A picture is never squeezed: its line would run over the neighbouring ones.
            const qreal minimum = p.style.minimumLineHeight;
            const qreal maximum = p.style.maximumLineHeight;
            if (minimum > boxHeight) {
                baseline += (minimum - boxHeight) / 2;
                boxHeight = minimum;
            } else if (maximum > 0 && boxHeight > maximum && !holdsAttachment) {
                baseline -= (boxHeight - maximum) / 2;
                boxHeight = maximum;
            }
            if (!firstLine)
                y += previousLineSpacing;
            firstLine = false;
            previousLineSpacing = p.style.lineSpacing;
            line.setPosition(QPointF(indent, y + baseline - line.ascent()));
            p.lines.push_back({y, boxHeight});
            y += boxHeight;
            widest = std::max(widest, indent + line.naturalTextWidth());
        }
        layout.endLayout();
        if (i + 1 < m_paragraphs.size())
            y += p.style.paragraphSpacing;
    }
    m_size = m_paragraphs.empty() ? QSizeF() : QSizeF(std::min(widest, m_width), y);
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
            const Paragraph::Line &box = p.lines.at(l);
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

void RichTextLayout::decorate()
{
    if (m_decorated || m_width < 0)
        return;
    for (Paragraph &p : m_paragraphs)
        p.layout->setFormats(p.drawFormats);
    m_decorated = true;
    // New formats drop the lines; they break exactly as before.
    layoutParagraphs();
    collectGeometry();
}

void RichTextLayout::draw(QPainter *painter, const QPointF &origin, int highlightedLinkId,
                          const ImageProvider &images)
{
    if (!painter)
        return;
    decorate();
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
