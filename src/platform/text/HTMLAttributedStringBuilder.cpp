#include "platform/text/HTMLAttributedStringBuilder.h"

#include <QFont>
#include <QUtf8StringView>
#include <QVarLengthArray>

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// What the builder knows about an element name.
enum TagFlag : unsigned {
    // Content never shown: code, metadata, embedded objects and form controls
    // have no place in a message.
    Skipped = 1,
    // Void elements the parser doesn't know as such: it makes the content that
    // follows them their children. The element itself shows nothing; what it
    // "contains" is shown as if it followed.
    VoidUnknownToParser = 2,
    Block = 4,
    TableCell = 8,
};

enum class TagStyle {
    None,
    Bold,
    Italic,
    Underline,
    StrikeOut,
    Heading,
    Paragraph,
    Small,
    Big,
    Monospace,
    Preformatted,
    Center,
    List,
    Indent,
    Anchor,
    Font,
    Image,
    Frame,
    LineBreak,
};

struct Tag
{
    const char *name;
    TagStyle style;
    unsigned flags;
};

// Sorted by name (binary search).
constexpr Tag kTags[] = {
    {"a", TagStyle::Anchor, 0},
    {"address", TagStyle::Italic, Block},
    {"applet", TagStyle::None, Skipped},
    {"area", TagStyle::None, Skipped},
    {"article", TagStyle::None, Block},
    {"aside", TagStyle::None, Block},
    {"audio", TagStyle::None, Skipped},
    {"b", TagStyle::Bold, 0},
    {"base", TagStyle::None, Skipped},
    {"big", TagStyle::Big, 0},
    {"blockquote", TagStyle::Indent, Block},
    {"body", TagStyle::None, Block},
    {"br", TagStyle::LineBreak, 0},
    {"button", TagStyle::None, Skipped},
    {"canvas", TagStyle::None, Skipped},
    {"caption", TagStyle::None, Block},
    {"center", TagStyle::Center, Block},
    {"cite", TagStyle::Italic, 0},
    {"code", TagStyle::Monospace, 0},
    {"datalist", TagStyle::None, Skipped},
    {"dd", TagStyle::Indent, Block},
    {"del", TagStyle::StrikeOut, 0},
    {"details", TagStyle::None, Block},
    {"dfn", TagStyle::Italic, 0},
    {"dialog", TagStyle::None, Skipped},
    {"div", TagStyle::None, Block},
    {"dl", TagStyle::None, Block},
    {"dt", TagStyle::None, Block},
    {"em", TagStyle::Italic, 0},
    {"embed", TagStyle::None, VoidUnknownToParser},
    {"fieldset", TagStyle::None, Block},
    {"figcaption", TagStyle::None, Block},
    {"figure", TagStyle::None, Block},
    {"font", TagStyle::Font, 0},
    {"footer", TagStyle::None, Block},
    {"form", TagStyle::None, Block},
    {"frame", TagStyle::None, Skipped},
    {"frameset", TagStyle::None, Skipped},
    {"h1", TagStyle::Heading, Block},
    {"h2", TagStyle::Heading, Block},
    {"h3", TagStyle::Heading, Block},
    {"h4", TagStyle::Heading, Block},
    {"h5", TagStyle::Heading, Block},
    {"h6", TagStyle::Heading, Block},
    {"head", TagStyle::None, Skipped},
    {"header", TagStyle::None, Block},
    {"hr", TagStyle::None, Block},
    {"html", TagStyle::None, Block},
    {"i", TagStyle::Italic, 0},
    {"iframe", TagStyle::Frame, 0},
    {"img", TagStyle::Image, 0},
    {"input", TagStyle::None, Skipped},
    {"ins", TagStyle::Underline, 0},
    {"kbd", TagStyle::Monospace, 0},
    {"keygen", TagStyle::None, VoidUnknownToParser},
    {"li", TagStyle::Indent, Block},
    {"link", TagStyle::None, Skipped},
    {"main", TagStyle::None, Block},
    {"map", TagStyle::None, Skipped},
    {"math", TagStyle::None, Skipped},
    {"meta", TagStyle::None, Skipped},
    {"nav", TagStyle::None, Block},
    {"noframes", TagStyle::None, Skipped},
    {"noscript", TagStyle::None, Skipped},
    {"object", TagStyle::None, Skipped},
    {"ol", TagStyle::List, Block},
    {"p", TagStyle::Paragraph, Block},
    {"param", TagStyle::None, Skipped},
    {"pre", TagStyle::Preformatted, Block},
    {"s", TagStyle::StrikeOut, 0},
    {"samp", TagStyle::Monospace, 0},
    {"script", TagStyle::None, Skipped},
    {"section", TagStyle::None, Block},
    {"select", TagStyle::None, Skipped},
    {"small", TagStyle::Small, 0},
    {"source", TagStyle::None, VoidUnknownToParser},
    {"strike", TagStyle::StrikeOut, 0},
    {"strong", TagStyle::Bold, 0},
    {"style", TagStyle::None, Skipped},
    {"summary", TagStyle::None, Block},
    {"svg", TagStyle::None, Skipped},
    {"table", TagStyle::None, Block},
    {"tbody", TagStyle::None, Block},
    {"td", TagStyle::None, TableCell},
    {"template", TagStyle::None, Skipped},
    {"textarea", TagStyle::None, Skipped},
    {"tfoot", TagStyle::None, Block},
    {"th", TagStyle::Bold, TableCell},
    {"thead", TagStyle::None, Block},
    {"title", TagStyle::None, Skipped},
    {"tr", TagStyle::None, Block},
    {"track", TagStyle::None, VoidUnknownToParser},
    {"tt", TagStyle::Monospace, 0},
    {"u", TagStyle::Underline, 0},
    {"ul", TagStyle::List, Block},
    {"var", TagStyle::Italic, 0},
    {"video", TagStyle::None, Skipped},
    {"wbr", TagStyle::None, VoidUnknownToParser},
};
constexpr int kTagCount = int(std::size(kTags));

constexpr bool tagsAreSorted()
{
    for (int i = 1; i < kTagCount; ++i) {
        const char *a = kTags[i - 1].name;
        const char *b = kTags[i].name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b))
            return false;
    }
    return true;
}
static_assert(tagsAreSorted(), "element names must be sorted for the binary search");
constexpr Tag kUnknownTag{"", TagStyle::None, 0};

struct KnownTag
{
    const Tag *tag;
    QString name;
};

// The element names as strings, made once: most elements of a message are known ones.
const QString *knownTagNames()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> out;
        out.reserve(kTagCount);
        for (const Tag &tag : kTags)
            out.push_back(QString::fromLatin1(tag.name));
        return out;
    }();
    return names.data();
}

KnownTag lookUpTag(const char *lowerName)
{
    const Tag *end = kTags + kTagCount;
    const Tag *it = std::lower_bound(kTags, end, lowerName, [](const Tag &tag, const char *name) {
        return tag.name[0] != name[0] ? static_cast<unsigned char>(tag.name[0]) < static_cast<unsigned char>(name[0])
                                      : std::strcmp(tag.name, name) < 0;
    });
    if (it != end && std::strcmp(it->name, lowerName) == 0)
        return {it, knownTagNames()[it - kTags]};
    return {&kUnknownTag, QString::fromUtf8(lowerName)};
}

// Attributes the builder turns into style or objects itself; everything else
// (data-*, id, title, target, …) is handed on with the runs.
bool isInterpretedAttribute(const QString &name)
{
    static const QString names[] = {QStringLiteral("href"),  QStringLiteral("src"),    QStringLiteral("style"),
                                    QStringLiteral("class"), QStringLiteral("color"),  QStringLiteral("size"),
                                    QStringLiteral("face"),  QStringLiteral("align"),  QStringLiteral("width"),
                                    QStringLiteral("height"), QStringLiteral("start")};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The attributes of one element as the parser gives them: names in lower
// case, event handlers (on…) left out. Kept as a short list: most elements
// have one or two, and most of them are only looked at by name.
class ElementAttributes
{
public:
    explicit ElementAttributes(const xmlChar **attributes)
    {
        if (!attributes)
            return;
        for (const xmlChar **a = attributes; a[0]; a += 2) {
            QString name = QString::fromUtf8(reinterpret_cast<const char *>(a[0])).toLower();
            if (name.startsWith(u"on"))
                continue;
            const xmlChar *value = a[1];
            // A bare boolean attribute ("nowrap") reads as its own name, as in the DOM.
            if (!value && htmlIsBooleanAttr(a[0]))
                value = a[0];
            m_list.append({std::move(name),
                           value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString()});
        }
    }

    // The value of an attribute; null when the element has none of that name.
    QString value(QLatin1StringView name) const
    {
        for (auto it = m_list.crbegin(); it != m_list.crend(); ++it) {
            if (it->name == name)
                return it->value;
        }
        return QString();
    }

    // Every attribute, or only those the builder doesn't interpret.
    QVariantMap toMap(bool uninterpretedOnly = false) const
    {
        QVariantMap map;
        for (const Attribute &a : m_list) {
            if (!uninterpretedOnly || !isInterpretedAttribute(a.name))
                map.insert(a.name, a.value);
        }
        return map;
    }

private:
    struct Attribute
    {
        QString name;
        QString value;
    };
    QVarLengthArray<Attribute, 4> m_list;
};

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isScriptUrl(const QString &value)
{
    // Browsers ignore control characters and blanks inside the scheme
    // ("java\tscript:"), so compare with those removed.
    char compact[11];
    int n = 0;
    for (QChar c : value) {
        if (c == u':')
            break;
        if (c.unicode() <= 0x20)
            continue;
        if (n == int(sizeof compact))
            return false;   // longer than any of the schemes
        const char16_t lower = c.toLower().unicode();
        compact[n++] = lower < 0x80 ? char(lower) : '?';
    }
    const std::string_view scheme(compact, size_t(n));
    return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
}

double parseLength(QStringView value)
{
    value = value.trimmed();
    if (value.endsWith(u"px", Qt::CaseInsensitive))
        value.chop(2);
    bool ok = false;
    const double n = value.toDouble(&ok);
    return ok && n > 0 && n < 1e6 ? n : 0;
}

double headingScale(const QString &name)
{
    static const double scales[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
    return scales[name.at(1).digitValue() - 1];
}

// Turns the parser's events into attributed text as they come: no document
// tree is built. Text of one stretch between tags can arrive in pieces; it is
// gathered and added whole.
class Walker
{
public:
    Walker(const HTMLAttributedStringOptions &options, const CSSStyleSheet &sheet, const TextStyle &base)
        : m_options(options), m_sheet(sheet)
    {
        Frame root;
        root.style = base;
        m_frames.push_back(std::move(root));
    }

    void setParser(xmlParserCtxtPtr parser) { m_parser = parser; }

    void startElement(const xmlChar *rawName, const xmlChar **attributes)
    {
        if (m_stopped)
            return;
        flushCharacters();
        // Nesting deeper than the parser's own limit for documents is given up
        // with the rest of the input: what came before still shows.
        if (m_openElements > int(xmlParserMaxDepth)) {
            stop();
            return;
        }
        ++m_openElements;
        if (m_hiddenDepth > 0) {
            ++m_hiddenDepth;
            return;
        }
        const bool wrapper = !m_sawElement && m_openElements == 1 && xmlStrEqual(rawName, BAD_CAST "body");
        m_sawElement = true;
        if (!enter(rawName, attributes, wrapper))
            m_hiddenDepth = 1;
    }

    void endElement()
    {
        if (m_stopped || m_openElements == 0)
            return;
        flushCharacters();
        --m_openElements;
        if (m_hiddenDepth > 0) {
            --m_hiddenDepth;
            return;
        }
        leave();
    }

    void characters(const xmlChar *text, int length)
    {
        // Text outside every element (after a stray end of the body) has no place.
        if (m_stopped || m_hiddenDepth > 0 || m_openElements == 0 || length <= 0)
            return;
        m_characters.append(reinterpret_cast<const char *>(text), length);
    }

    // A piece of text that stands on its own (a comment ends a stretch of text).
    void separate()
    {
        if (!m_stopped)
            flushCharacters();
    }

    void section(const xmlChar *text, int length)
    {
        if (m_stopped)
            return;
        flushCharacters();
        characters(text, length);
        flushCharacters();
    }

    AttributedString finish()
    {
        if (!m_stopped)
            flushCharacters();
        // Elements the input left open end with it.
        if (m_hiddenDepth > 0) {
            m_openElements -= m_hiddenDepth;
            m_hiddenDepth = 0;
        }
        while (m_openElements > 0) {
            --m_openElements;
            leave();
        }
        trimTrailingBreaks();
        return std::move(m_out);
    }

private:
    struct Frame
    {
        TextStyle style;
        bool block = false;
        bool preformatted = false;
        bool list = false;       // ul or ol
        int listLevel = 0;       // number of ul/ol around
        bool orderedList = false;
        // Wide enough that a start at the top of int's range still counts on.
        qint64 listCounter = 0;
    };

    Frame &top() { return m_frames.back(); }

    void stop()
    {
        m_stopped = true;
        if (m_parser)
            xmlStopParser(m_parser);
    }

    void flushCharacters()
    {
        if (m_characters.isEmpty())
            return;
        addText(QString::fromUtf8(m_characters));
        m_characters.resize(0);   // keeps its room for the next stretch
    }

    // Returns true when the element's content is to be shown (and a frame pushed).
    bool enter(const xmlChar *rawName, const xmlChar **rawAttributes, bool wrapper)
    {
        char lower[16];
        const char *name8 = reinterpret_cast<const char *>(rawName);
        const size_t length = std::strlen(name8);
        KnownTag known{&kUnknownTag, QString()};
        if (length < sizeof lower) {
            for (size_t i = 0; i <= length; ++i)
                lower[i] = (name8[i] >= 'A' && name8[i] <= 'Z') ? char(name8[i] + 32) : name8[i];
            known = lookUpTag(lower);
        } else {
            known.name = QString::fromUtf8(name8).toLower();
        }
        const Tag &tag = *known.tag;
        const QString &name = known.name;
        if (tag.flags & Skipped)
            return false;
        if (wrapper || (tag.flags & VoidUnknownToParser)) {
            Frame transparent = m_frames.back();
            transparent.list = false;
            transparent.block = false;
            m_frames.push_back(std::move(transparent));
            return true;
        }
        const ElementAttributes attributes(rawAttributes);
        const Frame &parent = m_frames.back();

        Frame frame;
        frame.style = parent.style;
        frame.preformatted = parent.preformatted;
        frame.listLevel = parent.listLevel;
        frame.block = tag.flags & Block;
        TextStyle &style = frame.style;
        const double em = style.fontSize;

        switch (tag.style) {
        case TagStyle::Bold:
            style.fontWeight = QFont::Bold;
            break;
        case TagStyle::Italic:
            style.italic = true;
            break;
        case TagStyle::Underline:
            style.underline = true;
            break;
        case TagStyle::StrikeOut:
            style.strikeOut = true;
            break;
        case TagStyle::Heading:
            style.fontWeight = QFont::Bold;
            style.fontSize = m_options.defaultFontSize * headingScale(name);
            style.paragraphSpacing = style.fontSize * 0.5;
            break;
        case TagStyle::Paragraph:
            style.paragraphSpacing = em * 0.5;
            break;
        case TagStyle::Small:
            style.fontSize = em / 1.2;
            break;
        case TagStyle::Big:
            style.fontSize = em * 1.2;
            break;
        case TagStyle::Monospace:
        case TagStyle::Preformatted:
            style.fontFamily = QStringLiteral("monospace");
            frame.preformatted = frame.preformatted || tag.style == TagStyle::Preformatted;
            break;
        case TagStyle::Center:
            style.alignment = Qt::AlignHCenter;
            break;
        case TagStyle::List: {
            frame.list = true;
            frame.listLevel = parent.listLevel + 1;
            frame.orderedList = name == u"ol";
            // A start no int holds is missing, as browsers have it; numbering below 1
            // starts at 1.
            bool ok = false;
            const int start = attributes.value("start"_L1).trimmed().toInt(&ok);
            frame.listCounter = std::max<qint64>(0, qint64(ok ? start : 1) - 1);
            break;
        }
        case TagStyle::Indent:
            style.headIndent += em * 1.5;
            break;
        case TagStyle::Anchor: {
            const QString href = attributes.value("href"_L1).trimmed();
            const QUrl url(href);
            if (!href.isEmpty() && url.isValid() && !isScriptUrl(href)) {
                style.link = url;
                style.linkId = ++m_lastLinkId;
                style.color = m_options.linkColor;
                style.underline = m_options.underlineLinks;
                style.linkHighlightColor = m_options.linkHighlightColor;
            }
            break;
        }
        case TagStyle::Font:
            applyFontAttributes(style, attributes);
            break;
        default:
            break;
        }

        // Presentational attributes rank below style sheets, as in browsers.
        if (frame.block) {
            const QString align = attributes.value("align"_L1).toLower();
            if (align == u"center")
                style.alignment = Qt::AlignHCenter;
            else if (align == u"right")
                style.alignment = Qt::AlignRight;
            else if (align == u"left")
                style.alignment = Qt::AlignLeft;
            else if (align == u"justify")
                style.alignment = Qt::AlignJustify;
        }

        bool visible = true;
        const QString classAttribute = attributes.value("class"_L1);
        const QStringList classes = classAttribute.isEmpty() ? QStringList()
                                                             : classAttribute.split(u' ', Qt::SkipEmptyParts);
        visible = m_sheet.applyTo(style, name, classes, m_options.defaultFontSize);
        const QString inlineStyle = attributes.value("style"_L1);
        if (!inlineStyle.isEmpty()) {
            visible = CSSStyleSheet::applyDeclarations(CSSStyleSheet::parseDeclarations(inlineStyle), style,
                                                       m_options.defaultFontSize)
                      && visible;
        }

        if (m_options.keepUnknownAttributes)
            style.htmlAttributes.insert(attributes.toMap(true));

        std::optional<TextAttachment> attachment;
        if (tag.style == TagStyle::Image || tag.style == TagStyle::Frame)
            attachment = makeAttachment(tag.style == TagStyle::Image, attributes, inlineStyle);

        if (m_options.elementCallback) {
            HTMLElement element(name, [&attributes] { return attributes.toMap(); }, &style,
                                attachment ? &*attachment : nullptr);
            m_options.elementCallback(element);
            visible = visible && !element.isHidden();
        }
        if (!visible)
            return false;

        if (attachment) {
            if (!attachment->source.isEmpty()) {
                flushPendingSpace();
                flushPendingBreak();
                m_out.appendAttachment(std::move(*attachment), style);
                m_lineStart = false;
                m_pendingSpace = false;
            }
            return false;   // an <iframe>'s fallback content is not shown
        }
        if (tag.style == TagStyle::LineBreak) {
            addLineBreak();
            return false;
        }
        if (frame.block)
            blockBoundary();
        if ((tag.flags & TableCell) && !m_lineStart && !m_pendingSpace) {
            m_pendingSpace = true;
            m_pendingSpaceStyle = parent.style;
        }

        const bool listItem = name == u"li";
        m_frames.push_back(std::move(frame));
        if (listItem)
            addListMarker();
        return true;
    }

    void applyFontAttributes(TextStyle &style, const ElementAttributes &attributes) const
    {
        const QColor color = CSSStyleSheet::parseColor(attributes.value("color"_L1));
        if (color.isValid())
            style.color = color;
        const QString face = attributes.value("face"_L1).section(u',', 0, 0).trimmed();
        if (!face.isEmpty())
            style.fontFamily = face;
        const QString size = attributes.value("size"_L1).trimmed();
        if (!size.isEmpty()) {
            static const double scales[] = {0.625, 0.8125, 1.0, 1.125, 1.5, 2.0, 3.0};
            // A size no int holds is missing; others land on the seven sizes.
            bool ok = false;
            qint64 n = size.toInt(&ok);
            if (ok && (size.startsWith(u'+') || size.startsWith(u'-')))
                n += 3;
            if (ok)
                style.fontSize = m_options.defaultFontSize * scales[std::clamp<qint64>(n, 1, 7) - 1];
        }
    }

    void leave()
    {
        const bool block = top().block;
        m_frames.pop_back();
        if (block)
            blockBoundary();
    }

    std::optional<TextAttachment> makeAttachment(bool image, const ElementAttributes &attributes,
                                                 const QString &inlineStyle)
    {
        TextAttachment a;
        a.kind = image ? TextAttachment::Kind::Image : TextAttachment::Kind::Frame;
        const QString src = attributes.value("src"_L1).trimmed();
        // data: is fine for a picture (nothing runs), never for a frame.
        const bool dataImage = a.isImage() && src.startsWith(QStringLiteral("data:image/"), Qt::CaseInsensitive);
        if (!src.isEmpty() && (dataImage || !isScriptUrl(src)))
            a.source = QUrl(src);
        double width = parseLength(attributes.value("width"_L1));
        double height = parseLength(attributes.value("height"_L1));
        for (const CSSStyleSheet::Declaration &d : CSSStyleSheet::parseDeclarations(inlineStyle)) {
            if (d.property == u"width" && parseLength(d.value) > 0)
                width = parseLength(d.value);
            else if (d.property == u"height" && parseLength(d.value) > 0)
                height = parseLength(d.value);
        }
        a.intrinsicSize = QSizeF(width, height);
        if (width > 0 && height > 0) {
            double scale = 1;
            const QSizeF max = m_options.maximumImageSize;
            if (max.width() > 0)
                scale = std::min(scale, max.width() / width);
            if (max.height() > 0)
                scale = std::min(scale, max.height() / height);
            a.displaySize = QSizeF(width * scale, height * scale);
        }
        if (m_options.keepUnknownAttributes)
            a.htmlAttributes = attributes.toMap(true);
        return a;
    }

    void blockBoundary()
    {
        // A <br> right before a paragraph ends or begins makes no extra line.
        if (!m_out.isEmpty() && !m_pendingBreak && m_out.text().back() == AttributedString::kLineSeparator)
            m_out.chop(1);
        if (!m_out.isEmpty())
            m_pendingBreak = true;
        m_lineStart = true;
        m_pendingSpace = false;
    }

    void flushPendingBreak()
    {
        if (m_pendingBreak && !m_out.isEmpty()) {
            m_out.append(QString(AttributedString::kParagraphSeparator), m_out.runs().last().style);
        }
        m_pendingBreak = false;
    }

    void addLineBreak()
    {
        if (m_out.isEmpty() && !m_pendingBreak)
            return;   // no blank lines above the first text
        flushPendingBreak();
        m_out.append(QString(AttributedString::kLineSeparator), top().style);
        m_lineStart = true;
        m_pendingSpace = false;
    }

    void addListMarker()
    {
        QString marker;
        for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
            if (it->list) {
                if (it->orderedList) {
                    marker = QString::number(++it->listCounter) + QStringLiteral(". ");
                } else {
                    static const QString bullets[] = {QStringLiteral("• "), QStringLiteral("◦ "), QStringLiteral("▪ ")};
                    marker = bullets[(it->listLevel - 1) % 3];
                }
                break;
            }
        }
        if (marker.isEmpty())
            marker = QStringLiteral("• ");
        flushPendingBreak();
        TextStyle style = top().style;
        style.link = QUrl();
        style.linkId = 0;
        m_out.append(marker, style);
        m_lineStart = true;   // whitespace right after the marker collapses away
        m_pendingSpace = false;
    }

    void addText(QString raw)
    {
        if (raw.isEmpty())
            return;
        const Frame &frame = top();
        // The text is rewritten in place: what is kept never runs ahead of what is read.
        QChar *const out = raw.data();
        qsizetype kept = 0;
        if (frame.preformatted) {
            for (qsizetype i = 0; i < raw.size(); ++i) {
                const QChar c = out[i];
                if (c == u'\r')
                    continue;
                out[kept++] = c == u'\n' ? AttributedString::kLineSeparator : c;
            }
        } else {
            for (qsizetype i = 0; i < raw.size(); ++i) {
                const QChar c = out[i];
                if (isHtmlSpace(c)) {
                    if (!m_lineStart && !m_pendingSpace) {
                        // The space takes the style of where it stands, not of
                        // the text after it: a blank between two links is no link.
                        flushText(QStringView(out, kept), frame.style);
                        kept = 0;
                        m_pendingSpace = true;
                        m_pendingSpaceStyle = frame.style;
                    }
                    continue;
                }
                if (c.unicode() < 0x20 || c == AttributedString::kAttachmentCharacter
                    || c == AttributedString::kLineSeparator || c == QChar(QChar::ParagraphSeparator)) {
                    continue;   // would be taken for structure or break the layout
                }
                if (m_pendingSpace) {
                    // Text kept before the space has gone out already.
                    flushPendingSpace();
                }
                out[kept++] = c;
                m_lineStart = false;
            }
        }
        const bool endsWithBreak = kept > 0 && out[kept - 1] == AttributedString::kLineSeparator;
        flushText(QStringView(out, kept), frame.style);
        if (frame.preformatted)
            m_lineStart = endsWithBreak;
    }

    void flushPendingSpace()
    {
        if (!m_pendingSpace)
            return;
        flushPendingBreak();
        m_out.append(QStringLiteral(" "), m_pendingSpaceStyle);
        m_pendingSpace = false;
    }

    void flushText(QStringView text, const TextStyle &style)
    {
        if (text.isEmpty())
            return;
        flushPendingBreak();
        m_out.append(text, style);
    }

    void trimTrailingBreaks()
    {
        while (!m_out.isEmpty()) {
            const QChar last = m_out.text().back();
            if (last == AttributedString::kLineSeparator || last == AttributedString::kParagraphSeparator)
                m_out.chop(1);
            else
                break;
        }
    }

    const HTMLAttributedStringOptions &m_options;
    const CSSStyleSheet &m_sheet;
    xmlParserCtxtPtr m_parser = nullptr;
    std::vector<Frame> m_frames;
    AttributedString m_out;
    QByteArray m_characters;       // text of the current stretch, as it came
    int m_openElements = 0;        // as the parser has them
    int m_hiddenDepth = 0;         // > 0 inside an element whose content isn't shown
    bool m_sawElement = false;
    bool m_stopped = false;
    int m_lastLinkId = 0;
    bool m_pendingBreak = false;   // a paragraph ends before the next text
    bool m_pendingSpace = false;   // collapsed whitespace before the next text
    TextStyle m_pendingSpaceStyle;
    bool m_lineStart = true;       // leading whitespace of a line is dropped
};

// The SAX callbacks get the parser; its walker rides in the parser's private field.
Walker &walkerOf(void *parser)
{
    return *static_cast<Walker *>(static_cast<xmlParserCtxtPtr>(parser)->_private);
}

void onStartElement(void *parser, const xmlChar *name, const xmlChar **attributes)
{
    walkerOf(parser).startElement(name, attributes);
}

void onEndElement(void *parser, const xmlChar *)
{
    walkerOf(parser).endElement();
}

void onCharacters(void *parser, const xmlChar *text, int length)
{
    walkerOf(parser).characters(text, length);
}

void onSection(void *parser, const xmlChar *text, int length)
{
    walkerOf(parser).section(text, length);
}

void onComment(void *parser, const xmlChar *)
{
    walkerOf(parser).separate();
}

void onProcessingInstruction(void *parser, const xmlChar *, const xmlChar *)
{
    walkerOf(parser).separate();
}

xmlSAXHandler makeHandler()
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = onStartElement;
    handler.endElement = onEndElement;
    handler.characters = onCharacters;
    // Kept blanks come as characters; these never reach the text.
    handler.ignorableWhitespace = [](void *, const xmlChar *, int) {};
    handler.cdataBlock = onSection;
    handler.comment = onComment;
    handler.processingInstruction = onProcessingInstruction;
    handler.initialized = 1;
    return handler;
}

// Every message gets a parser of its own that reads its own copy of the bytes. libxml2
// 2.9 cannot be trusted with less: an input over memory it does not own (a "static"
// buffer) loses its place once the parser drops what it has read of a long message, and
// a parser reset for the next message still held on to the previous one's bytes; both
// made it read outside the message. A fresh parser costs a few allocations per message.
void parse(Walker &walker, const QByteArray &html)
{
    static const xmlSAXHandler handler = makeHandler();
    htmlParserCtxtPtr parser = htmlCreateMemoryParserCtxt(html.constData(), int(html.size()));
    if (!parser)
        return;
    if (parser->input) {
        *parser->sax = handler;
        parser->_private = &walker;
        walker.setParser(parser);
        htmlCtxtUseOptions(parser, HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                       | HTML_PARSE_NOIMPLIED | HTML_PARSE_NODEFDTD);
        // The bytes are valid UTF-8 (repaired before), so they need no converter of
        // their own; encoding hints in the message (<meta charset>) are ignored since
        // the encoding is settled.
        parser->charset = XML_CHAR_ENCODING_UTF8;
        parser->input->encoding = xmlStrdup(BAD_CAST "UTF-8");
        htmlParseDocument(parser);
        walker.setParser(nullptr);
    }
    if (parser->myDoc)
        xmlFreeDoc(parser->myDoc);
    htmlFreeParserCtxt(parser);
}

} // namespace

HTMLAttributedStringBuilder::HTMLAttributedStringBuilder(const HTMLAttributedStringOptions &options)
    : m_options(options), m_styleSheet(options.styleSheet)
{
    if (!(m_options.defaultFontSize > 0))
        m_options.defaultFontSize = 16;
}

TextStyle HTMLAttributedStringBuilder::baseStyle() const
{
    TextStyle style;
    style.fontFamily = m_options.defaultFontFamily;
    style.fontSize = m_options.defaultFontSize;
    style.color = m_options.textColor.isValid() ? m_options.textColor : QColor(Qt::black);
    style.alignment = m_options.alignment;
    return style;
}

AttributedString HTMLAttributedStringBuilder::build(const QString &html) const
{
    return build(html.toUtf8());
}

AttributedString HTMLAttributedStringBuilder::build(const QByteArray &html) const
{
    QByteArray body = html;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    // libxml2 falls back to Latin-1 for the rest of the input at the first
    // invalid sequence, and stops at a NUL; repair both before parsing.
    if (body.contains('\0'))
        body.replace('\0', "");
    if (!QUtf8StringView(body).isValidUtf8())
        body = QString::fromUtf8(body).toUtf8();
    if (body.trimmed().isEmpty())
        return AttributedString();

    // Without a container the parser puts an implied paragraph around each
    // piece of text at the top level of the fragment, and a stray </div> in
    // the fragment would close a <div> container; a stray </body> is rare.
    QByteArray wrapped;
    wrapped.reserve(body.size() + 13);
    wrapped.append("<body>").append(body).append("</body>");
    if (wrapped.size() > std::numeric_limits<int>::max())
        return AttributedString();

    Walker walker(m_options, m_styleSheet, baseStyle());
    parse(walker, wrapped);
    return walker.finish();
}
