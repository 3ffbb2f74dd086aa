#include "platform/text/HTMLAttributedStringBuilder.h"

#include <QFont>
#include <QSet>
#include <QUtf8StringView>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

struct XmlDocDeleter
{
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Content of these elements is never shown: code, metadata, embedded objects
// and form controls have no place in a message.
const QSet<QString> &skippedElements()
{
    static const QSet<QString> names{
        QStringLiteral("script"), QStringLiteral("style"),   QStringLiteral("head"),    QStringLiteral("title"),
        QStringLiteral("noscript"), QStringLiteral("template"), QStringLiteral("object"),
        QStringLiteral("applet"), QStringLiteral("frameset"), QStringLiteral("frame"),   QStringLiteral("noframes"),
        QStringLiteral("meta"),   QStringLiteral("link"),    QStringLiteral("base"),    QStringLiteral("svg"),
        QStringLiteral("math"),   QStringLiteral("canvas"),  QStringLiteral("audio"),   QStringLiteral("video"),
        QStringLiteral("select"), QStringLiteral("textarea"), QStringLiteral("input"),  QStringLiteral("button"),
        QStringLiteral("param"),  QStringLiteral("map"),
        QStringLiteral("area"),   QStringLiteral("datalist"), QStringLiteral("dialog")};
    return names;
}

// Void elements the parser doesn't know as such: it makes the content that
// follows them their children. The element itself shows nothing; what it
// "contains" is shown as if it followed.
const QSet<QString> &voidElementsUnknownToParser()
{
    static const QSet<QString> names{QStringLiteral("embed"), QStringLiteral("source"), QStringLiteral("track"),
                                     QStringLiteral("wbr"), QStringLiteral("keygen")};
    return names;
}

const QSet<QString> &blockElements()
{
    static const QSet<QString> names{
        QStringLiteral("p"),       QStringLiteral("div"),      QStringLiteral("h1"),      QStringLiteral("h2"),
        QStringLiteral("h3"),      QStringLiteral("h4"),       QStringLiteral("h5"),      QStringLiteral("h6"),
        QStringLiteral("ul"),      QStringLiteral("ol"),       QStringLiteral("li"),      QStringLiteral("blockquote"),
        QStringLiteral("pre"),     QStringLiteral("center"),   QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("header"),  QStringLiteral("footer"),   QStringLiteral("aside"),   QStringLiteral("nav"),
        QStringLiteral("address"), QStringLiteral("figure"),   QStringLiteral("figcaption"), QStringLiteral("table"),
        QStringLiteral("tr"),      QStringLiteral("dl"),       QStringLiteral("dt"),      QStringLiteral("dd"),
        QStringLiteral("hr"),      QStringLiteral("main"),     QStringLiteral("form"),    QStringLiteral("fieldset"),
        QStringLiteral("details"), QStringLiteral("summary"),  QStringLiteral("body"),    QStringLiteral("html"),
        QStringLiteral("caption"), QStringLiteral("thead"),    QStringLiteral("tbody"),   QStringLiteral("tfoot")};
    return names;
}

// Attributes the builder turns into style or objects itself; everything else
// (data-*, id, title, target, …) is handed on with the runs.
const QSet<QString> &interpretedAttributes()
{
    static const QSet<QString> names{QStringLiteral("href"),  QStringLiteral("src"),   QStringLiteral("style"),
                                     QStringLiteral("class"), QStringLiteral("color"), QStringLiteral("size"),
                                     QStringLiteral("face"),  QStringLiteral("align"), QStringLiteral("width"),
                                     QStringLiteral("height"), QStringLiteral("start")};
    return names;
}

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

QString utf8(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

bool isScriptUrl(const QString &value)
{
    // Browsers ignore control characters and blanks inside the scheme
    // ("java\tscript:"), so compare with those removed.
    QString compact;
    for (QChar c : value) {
        if (c == u':')
            break;
        if (c.unicode() > 0x20)
            compact += c.toLower();
    }
    return compact == u"javascript" || compact == u"vbscript" || compact == u"data";
}

double parseLength(const QString &value)
{
    QString v = value.trimmed().toLower();
    if (v.endsWith(QStringLiteral("px")))
        v.chop(2);
    bool ok = false;
    const double n = v.toDouble(&ok);
    return ok && n > 0 && n < 1e6 ? n : 0;
}

double headingScale(const QString &name)
{
    static const double scales[] = {2.0, 1.5, 1.17, 1.0, 0.83, 0.67};
    return scales[name.at(1).digitValue() - 1];
}

class Walker
{
public:
    Walker(const HTMLAttributedStringOptions &options, const CSSStyleSheet &sheet, const TextStyle &base,
           const xmlNode *wrapper)
        : m_options(options), m_sheet(sheet), m_wrapper(wrapper)
    {
        Frame root;
        root.style = base;
        m_frames.push_back(std::move(root));
    }

    AttributedString run(xmlNode *first)
    {
        xmlNode *node = first;
        while (node) {
            bool descended = false;
            if (node->type == XML_ELEMENT_NODE) {
                if (enter(node)) {
                    if (node->children) {
                        node = node->children;
                        descended = true;
                    } else {
                        leave();
                    }
                }
            } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                addText(utf8(node->content));
            }
            if (descended)
                continue;
            while (node && !node->next) {
                node = node->parent;
                if (!node || node->type != XML_ELEMENT_NODE) {
                    node = nullptr;
                    break;
                }
                leave();
            }
            if (node)
                node = node->next;
        }
        trimTrailingBreaks();
        return std::move(m_out);
    }

private:
    struct Frame
    {
        TextStyle style;
        QString name;
        bool block = false;
        bool preformatted = false;
        int listLevel = 0;       // number of ul/ol around
        bool orderedList = false;
        // Wide enough that a start at the top of int's range still counts on.
        qint64 listCounter = 0;
    };

    Frame &top() { return m_frames.back(); }

    QVariantMap attributesOf(xmlNode *node) const
    {
        QVariantMap map;
        for (xmlAttr *a = node->properties; a; a = a->next) {
            const QString name = utf8(a->name).toLower();
            if (name.startsWith(QStringLiteral("on")))
                continue;
            QString value;
            for (xmlNode *c = a->children; c; c = c->next) {
                if (c->type == XML_TEXT_NODE)
                    value += utf8(c->content);
            }
            map.insert(name, value);
        }
        return map;
    }

    // Returns true when the element's content is to be walked (and a frame pushed).
    bool enter(xmlNode *node)
    {
        const QString name = utf8(node->name).toLower();
        if (skippedElements().contains(name))
            return false;
        if (node == m_wrapper || voidElementsUnknownToParser().contains(name)) {
            Frame transparent = m_frames.back();
            transparent.name.clear();
            transparent.block = false;
            m_frames.push_back(std::move(transparent));
            return true;
        }
        const QVariantMap attributes = attributesOf(node);
        const Frame &parent = m_frames.back();

        Frame frame;
        frame.name = name;
        frame.style = parent.style;
        frame.preformatted = parent.preformatted;
        frame.listLevel = parent.listLevel;
        frame.block = blockElements().contains(name);
        TextStyle &style = frame.style;
        const double em = style.fontSize;

        if (name == u"b" || name == u"strong" || name == u"th") {
            style.fontWeight = QFont::Bold;
        } else if (name == u"i" || name == u"em" || name == u"cite" || name == u"var" || name == u"dfn"
                   || name == u"address") {
            style.italic = true;
        } else if (name == u"u" || name == u"ins") {
            style.underline = true;
        } else if (name == u"s" || name == u"strike" || name == u"del") {
            style.strikeOut = true;
        } else if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6') {
            style.fontWeight = QFont::Bold;
            style.fontSize = m_options.defaultFontSize * headingScale(name);
            style.paragraphSpacing = style.fontSize * 0.5;
        } else if (name == u"p") {
            style.paragraphSpacing = em * 0.5;
        } else if (name == u"small") {
            style.fontSize = em / 1.2;
        } else if (name == u"big") {
            style.fontSize = em * 1.2;
        } else if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp" || name == u"pre") {
            style.fontFamily = QStringLiteral("monospace");
            frame.preformatted = frame.preformatted || name == u"pre";
        } else if (name == u"center") {
            style.alignment = Qt::AlignHCenter;
        } else if (name == u"ul" || name == u"ol") {
            frame.listLevel = parent.listLevel + 1;
            frame.orderedList = name == u"ol";
            // A start no int holds is missing, as browsers have it; numbering below 1
            // starts at 1.
            bool ok = false;
            const int start = attributes.value(QStringLiteral("start")).toString().trimmed().toInt(&ok);
            frame.listCounter = std::max<qint64>(0, qint64(ok ? start : 1) - 1);
        } else if (name == u"li" || name == u"blockquote" || name == u"dd") {
            style.headIndent += em * 1.5;
        } else if (name == u"a") {
            const QString href = attributes.value(QStringLiteral("href")).toString().trimmed();
            const QUrl url(href);
            if (!href.isEmpty() && url.isValid() && !isScriptUrl(href)) {
                style.link = url;
                style.linkId = ++m_lastLinkId;
                style.color = m_options.linkColor;
                style.underline = m_options.underlineLinks;
                style.linkHighlightColor = m_options.linkHighlightColor;
            }
        }

        // Presentational attributes rank below style sheets, as in browsers.
        if (name == u"font") {
            const QColor color = CSSStyleSheet::parseColor(attributes.value(QStringLiteral("color")).toString());
            if (color.isValid())
                style.color = color;
            const QString face = attributes.value(QStringLiteral("face")).toString().section(u',', 0, 0).trimmed();
            if (!face.isEmpty())
                style.fontFamily = face;
            const QString size = attributes.value(QStringLiteral("size")).toString().trimmed();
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
        if (frame.block && attributes.contains(QStringLiteral("align"))) {
            const QString align = attributes.value(QStringLiteral("align")).toString().toLower();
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
        const QString classAttribute = attributes.value(QStringLiteral("class")).toString();
        const QStringList classes = classAttribute.isEmpty() ? QStringList()
                                                             : classAttribute.split(u' ', Qt::SkipEmptyParts);
        visible = m_sheet.applyTo(style, name, classes, m_options.defaultFontSize);
        const QString inlineStyle = attributes.value(QStringLiteral("style")).toString();
        if (!inlineStyle.isEmpty()) {
            visible = CSSStyleSheet::applyDeclarations(CSSStyleSheet::parseDeclarations(inlineStyle), style,
                                                       m_options.defaultFontSize)
                      && visible;
        }

        if (m_options.keepUnknownAttributes) {
            for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
                if (!interpretedAttributes().contains(it.key()))
                    style.htmlAttributes.insert(it.key(), it.value());
            }
        }

        std::optional<TextAttachment> attachment;
        if (name == u"img" || name == u"iframe")
            attachment = makeAttachment(name, attributes, inlineStyle);

        if (m_options.elementCallback) {
            HTMLElement element(name, attributes, &style, attachment ? &*attachment : nullptr);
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
        if (name == u"br") {
            addLineBreak();
            return false;
        }
        if (frame.block)
            blockBoundary();
        if ((name == u"td" || name == u"th") && !m_lineStart && !m_pendingSpace) {
            m_pendingSpace = true;
            m_pendingSpaceStyle = parent.style;
        }

        m_frames.push_back(std::move(frame));
        if (name == u"li")
            addListMarker();
        return true;
    }

    void leave()
    {
        const bool block = top().block;
        m_frames.pop_back();
        if (block)
            blockBoundary();
    }

    std::optional<TextAttachment> makeAttachment(const QString &name, const QVariantMap &attributes,
                                                 const QString &inlineStyle)
    {
        TextAttachment a;
        a.kind = name == u"img" ? TextAttachment::Kind::Image : TextAttachment::Kind::Frame;
        const QString src = attributes.value(QStringLiteral("src")).toString().trimmed();
        // data: is fine for a picture (nothing runs), never for a frame.
        const bool dataImage = a.isImage() && src.startsWith(QStringLiteral("data:image/"), Qt::CaseInsensitive);
        if (!src.isEmpty() && (dataImage || !isScriptUrl(src)))
            a.source = QUrl(src);
        double width = parseLength(attributes.value(QStringLiteral("width")).toString());
        double height = parseLength(attributes.value(QStringLiteral("height")).toString());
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
        if (m_options.keepUnknownAttributes) {
            for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
                if (!interpretedAttributes().contains(it.key()))
                    a.htmlAttributes.insert(it.key(), it.value());
            }
        }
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
            if (it->name == u"ul" || it->name == u"ol") {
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

    void addText(const QString &raw)
    {
        if (raw.isEmpty())
            return;
        const Frame &frame = top();
        QString out;
        out.reserve(raw.size() + 1);
        if (frame.preformatted) {
            for (QChar c : raw) {
                if (c == u'\r')
                    continue;
                out += c == u'\n' ? AttributedString::kLineSeparator : c;
            }
        } else {
            for (QChar c : raw) {
                if (isHtmlSpace(c)) {
                    if (!m_lineStart && !m_pendingSpace) {
                        // The space takes the style of where it stands, not of
                        // the text after it: a blank between two links is no link.
                        flushText(out, frame.style);
                        m_pendingSpace = true;
                        m_pendingSpaceStyle = frame.style;
                    }
                    continue;
                }
                if (c.unicode() < 0x20 || c == AttributedString::kAttachmentCharacter
                    || c == AttributedString::kLineSeparator || c == QChar(QChar::ParagraphSeparator)) {
                    continue;   // would be taken for structure or break the layout
                }
                flushPendingSpace();
                out += c;
                m_lineStart = false;
            }
        }
        const bool endsWithBreak = !out.isEmpty() && out.back() == AttributedString::kLineSeparator;
        flushText(out, frame.style);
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

    void flushText(QString &text, const TextStyle &style)
    {
        if (text.isEmpty())
            return;
        flushPendingBreak();
        m_out.append(text, style);
        text.clear();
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
    std::vector<Frame> m_frames;
    AttributedString m_out;
    int m_lastLinkId = 0;
    bool m_pendingBreak = false;   // a paragraph ends before the next text
    const xmlNode *m_wrapper;
    bool m_pendingSpace = false;   // collapsed whitespace before the next text
    TextStyle m_pendingSpaceStyle;
    bool m_lineStart = true;       // leading whitespace of a line is dropped
};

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

    const XmlDocPtr doc(htmlReadMemory(wrapped.constData(), int(wrapped.size()), nullptr, "UTF-8",
                                       HTML_PARSE_NONET | HTML_PARSE_RECOVER | HTML_PARSE_NOERROR
                                           | HTML_PARSE_NOWARNING | HTML_PARSE_NOIMPLIED | HTML_PARSE_NODEFDTD));
    if (!doc)
        return AttributedString();
    xmlNode *first = doc->children;
    const xmlNode *wrapper = first && first->type == XML_ELEMENT_NODE && xmlStrEqual(first->name, BAD_CAST "body")
                                 ? first
                                 : nullptr;
    Walker walker(m_options, m_styleSheet, baseStyle(), wrapper);
    return walker.run(first);
}
