/*
 * A QTextEdit made into a rich-text composer. It converts its QTextDocument to and from
 * AttributedString runs, and from those to hand-built HTML; HTML coming in goes through
 * HTMLAttributedStringBuilder. Every typed, deleted, pasted or committed change is first offered
 * to a delegate that may refuse it. setAttributedText builds blocks, formatted runs and image
 * resources. loadImages then fetches pictures that arrived without pixels and records them in
 * m_loadedImageNames, which attributedText consults before handing images back. Painting leaves
 * out lines cut by the viewport's edges whenever a whole line is on show.
 */
#include "platform/ui/RichTextEditorView.h"

#include "platform/text/HTMLAttributedStringBuilder.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/KeyboardNotifier.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QtMath>

#include <algorithm>

namespace {

// QTextDocument stores this between blocks, and characterAt reports it. It is distinct from
// AttributedString's own paragraph separator.
constexpr QChar kDocumentParagraphSeparator = QChar(QChar::ParagraphSeparator);

// Escapes the three markup characters and turns a line separator into <br>. Tab is kept. Other
// characters below 0x20, DEL and the attachment placeholder are dropped, so "a<b" plus a line
// separator plus "c" becomes "a&lt;b<br>c".
QString escapedText(const QString &text)
{
    QString out;
    // An eighth extra covers the usual growth from entities, so most strings are built without
    // reallocating.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case QChar::LineSeparator: out += QLatin1String("<br>"); break;
        case '\t': out += ch; break;
        default:
            // Control characters have no place in markup (and break some parsers).
            if (ch.unicode() >= 0x20 && ch.unicode() != 0x7f && ch != AttributedString::kAttachmentCharacter)
                out += ch;
            break;
        }
    }
    return out;
}

QString escapedAttribute(const QString &value)
{
    QString out = escapedText(value);
    // Quotes are escaped only for attributes, because those values sit inside double quotes;
    // element text can keep them.
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// Pasted and dropped text: line ends unified, objects and control characters
// the editor cannot hold dropped.
QString cleanedPlainText(QString text)
{
    // CRLF goes first. Replacing lone CRs first would turn each CRLF into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Qt's paragraph separator, found in text copied from documents, also becomes \n, which
    // insertText turns into a new block.
    text.replace(kDocumentParagraphSeparator, QLatin1Char('\n'));
    QString out;
    out.reserve(text.size());
    for (const QChar ch : std::as_const(text)) {
        if (ch == AttributedString::kAttachmentCharacter)
            continue;
        // After the attachment check, only \n and \t survive among the control characters.
        if (ch.unicode() < 0x20 && ch != QLatin1Char('\n') && ch != QLatin1Char('\t'))
            continue;
        out += ch;
    }
    return out;
}

QSizeF fittedSize(QSizeF size, const QSizeF &maximum)
{
    // Only shrinks, keeping the aspect ratio, and only when both sizes are non-empty: 800×600 into
    // 400×400 gives 400×300, while 200×100 is left as it is.
    if (maximum.isEmpty() || size.isEmpty())
        return size;
    if (size.width() > maximum.width() || size.height() > maximum.height())
        size = size.scaled(maximum, Qt::KeepAspectRatio);
    return size;
}

} // namespace

RichTextEditorView::RichTextEditorView(QWidget *parent)
    : QTextEdit(parent)
{
    KeyboardNotifier::instance();
    setFrameShape(QFrame::NoFrame);
    // Rich content is refused, so pastes and drops come through insertFromMimeData as plain text.
    setAcceptRichText(false);
    // With this on, Tab changes focus before keyPressEvent sees it. keyPressEvent only swallows a
    // Tab that had nowhere to go.
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bars are hidden, but their values still scroll the text; restOnCaretLine and
    // startWithWholeLine set them.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long unbroken word wraps anywhere instead of running past the right edge.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The rounded background is painted by hand; the viewport must let it (and the
    // parent around its corners) show through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Applied now, so the empty document already has the default font, colour and root-frame
    // margins.
    applyTextDefaults();
    applyEdgeInsets();
    // Keeps m_returnKeyEnabled in step with emptiness after every edit.
    connect(this, &QTextEdit::textChanged, this, &RichTextEditorView::updateReturnKeyEnabled);
}

RichTextEditorView::~RichTextEditorView() = default;

// ---------------------------------------------------------------------------
// Settings

void RichTextEditorView::setTextContentViewEdgeInsets(const QMarginsF &insets)
{
    // These become margins of the document's root frame, inside the text. setContentInset instead
    // shrinks the viewport.
    m_edgeInsets = insets;
    applyEdgeInsets();
}

void RichTextEditorView::applyEdgeInsets()
{
    QTextFrame *root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    // The uniform margin and padding are cleared first, so only the four side values count.
    format.setMargin(0);
    format.setPadding(0);
    format.setLeftMargin(m_edgeInsets.left());
    format.setTopMargin(m_edgeInsets.top());
    format.setRightMargin(m_edgeInsets.right());
    format.setBottomMargin(m_edgeInsets.bottom());
    root->setFrameFormat(format);
}

void RichTextEditorView::setContentInset(const QMargins &inset)
{
    m_contentInset = inset;
    // Margins outside the viewport also shrink the rounded background that paintEvent draws.
    setViewportMargins(inset);
}

void RichTextEditorView::setTextDefaults(const HTMLAttributedStringOptions &defaults)
{
    m_textDefaults = defaults;
    applyTextDefaults();
}

void RichTextEditorView::setDefaultFontFamily(const QString &family)
{
    m_textDefaults.defaultFontFamily = family;
    applyTextDefaults();
}

void RichTextEditorView::setDefaultFontSize(double size)
{
    m_textDefaults.defaultFontSize = size;
    applyTextDefaults();
}

void RichTextEditorView::setMaxImageDisplaySize(const QSizeF &size)
{
    // Only later setAttributedText and setHTMLString calls read this; pictures already placed keep
    // their size.
    m_textDefaults.maximumImageSize = size;
}

void RichTextEditorView::applyTextDefaults()
{
    QFont font = this->font();
    if (!m_textDefaults.defaultFontFamily.isEmpty())
        font.setFamilies({m_textDefaults.defaultFontFamily});
    // The size is rounded and at least 1: a default of 0.4 still gives a 1-pixel font.
    font.setPixelSize(qMax(1, qRound(m_textDefaults.defaultFontSize)));
    setFont(font);
    // The document's default font covers text with no explicit format, such as the empty first
    // line.
    document()->setDefaultFont(font);
    QPalette palette = this->palette();
    // An invalid, unset colour falls back to black. typingFormat, attributedText and askDelegate
    // follow the same rule.
    palette.setColor(QPalette::Text, m_textDefaults.textColor.isValid() ? m_textDefaults.textColor : QColor(Qt::black));
    setPalette(palette);
    // Typing at the caret starts with the default format.
    setCurrentCharFormat(typingFormat());
}

QTextCharFormat RichTextEditorView::typingFormat() const
{
    QTextCharFormat format;
    // The family comes from font(), which applyTextDefaults set from defaultFontFamily, or which
    // is the widget's own when that is empty.
    format.setFontFamilies(QStringList{font().family()});
    format.setProperty(QTextFormat::FontPixelSize, qMax(1, qRound(m_textDefaults.defaultFontSize)));
    format.setForeground(m_textDefaults.textColor.isValid() ? m_textDefaults.textColor : QColor(Qt::black));
    return format;
}

void RichTextEditorView::setEnablesReturnKeyAutomatically(bool enables)
{
    m_enablesReturnKeyAutomatically = enables;
    updateReturnKeyEnabled();
}

bool RichTextEditorView::isReturnKeyEnabled() const
{
    // With the automatic mode off, return is always enabled. With it on, return is enabled only
    // when the document has text.
    return !m_enablesReturnKeyAutomatically || !isEmpty();
}

void RichTextEditorView::updateReturnKeyEnabled()
{
    const bool enabled = isReturnKeyEnabled();
    // The signal fires only on a change, not on every keystroke.
    if (enabled == m_returnKeyEnabled)
        return;
    m_returnKeyEnabled = enabled;
    Q_EMIT returnKeyEnabledChanged(enabled);
}

void RichTextEditorView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    viewport()->update();
}

void RichTextEditorView::setCornerRadius(qreal radius)
{
    // Negative radii become 0. paintEvent further limits the radius to half the smaller side.
    m_cornerRadius = qMax<qreal>(0, radius);
    viewport()->update();
}

// ---------------------------------------------------------------------------
// Focus

bool RichTextEditorView::becomeFirstResponder()
{
    // A disabled or read-only editor refuses focus and returns false without touching it.
    if (!isEnabled() || isReadOnly())
        return false;
    setFocus(Qt::OtherFocusReason);
    // Focus only counts in the active window; a tap into the window makes it active
    // on a phone, so do the same here.
    if (QWidget *top = window(); top && !top->isActiveWindow())
        top->activateWindow();
    // Focus also counts as taken when the window has not become active yet but will hand its focus
    // to this widget.
    return hasFocus() || (window() && window()->focusWidget() == this);
}

bool RichTextEditorView::resignFirstResponder()
{
    if (hasFocus() || (window() && window()->focusWidget() == this))
        clearFocus();
    // Returns true also when the editor had no focus to begin with.
    return !hasFocus();
}

TextRange RichTextEditorView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    // Start and length, whichever way the selection was dragged; a bare caret gives length 0.
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void RichTextEditorView::setSelectedRange(TextRange range)
{
    // characterCount includes the final paragraph separator, so for "abc" it is 4 and the last
    // valid position is 3.
    const int last = qMax(0, document()->characterCount() - 1);
    const int start = std::clamp(range.location, 0, last);
    // A negative length counts as 0, and the end never comes before the start: location 2 with
    // length 10 in "abc" selects 2 to 3.
    const int end = std::clamp(range.location + qMax(0, range.length), start, last);
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// ---------------------------------------------------------------------------
// Content

bool RichTextEditorView::isEmpty() const
{
    return document()->isEmpty();
}

AttributedString RichTextEditorView::attributedText() const
{
    AttributedString out;
    TextStyle base;
    base.fontFamily = font().family();
    base.fontSize = m_textDefaults.defaultFontSize;
    base.color = m_textDefaults.textColor.isValid() ? m_textDefaults.textColor : QColor(Qt::black);

    // This state lives across calls to styleFor, so link identifiers depend on the order in which
    // fragments are read.
    int lastLinkId = 0;
    QString lastHref;
    bool previousWasLink = false;
    auto styleFor = [&](const QTextCharFormat &format) {
        TextStyle style = base;
        const QStringList families = format.fontFamilies().toStringList();
        if (!families.isEmpty() && !families.first().isEmpty())
            style.fontFamily = families.first();
        // A pixel size wins over a point size. A format with neither keeps the default size.
        if (format.hasProperty(QTextFormat::FontPixelSize))
            style.fontSize = format.intProperty(QTextFormat::FontPixelSize);
        else if (format.hasProperty(QTextFormat::FontPointSize))
            style.fontSize = format.fontPointSize();
        if (format.hasProperty(QTextFormat::FontWeight))
            style.fontWeight = format.fontWeight();
        style.italic = format.fontItalic();
        style.underline = format.fontUnderline();
        style.strikeOut = format.fontStrikeOut();
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            style.color = format.foreground().color();
        const QString href = format.isAnchor() ? format.anchorHref() : QString();
        if (!href.isEmpty()) {
            // Neighbouring fragments of one link share its identifier.
            if (!previousWasLink || href != lastHref)
                ++lastLinkId;
            style.link = QUrl(href);
            style.linkId = lastLinkId;
            style.linkHighlightColor = m_textDefaults.linkHighlightColor;
            style.htmlAttributes = format.property(QTextFormat::UserProperty).toMap();
        }
        previousWasLink = !href.isEmpty();
        lastHref = href;
        return style;
    };

    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) {
            // A new block also ends a link: the same href carried into the next paragraph gets a
            // new id.
            previousWasLink = false;
            out.append(QString(AttributedString::kParagraphSeparator), base);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const TextStyle style = styleFor(format);
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                // One fragment can hold several image characters in a row; each becomes an
                // attachment with the same source and size.
                for (int i = 0; i < fragment.length(); ++i) {
                    TextAttachment attachment;
                    attachment.source = QUrl(image.name());
                    attachment.displaySize = QSizeF(image.width(), image.height());
                    attachment.intrinsicSize = attachment.displaySize;
                    // Pixels are handed back only for images that really loaded, never for the
                    // placeholders drawn in their stead.
                    if (m_loadedImageNames.contains(image.name()))
                        attachment.image =
                            document()->resource(QTextDocument::ImageResource, attachment.source).value<QImage>();
                    out.appendAttachment(attachment, style);
                }
                continue;
            }
            QString text = fragment.text();
            // Placeholder characters in ordinary text are dropped, so only real image fragments
            // produce attachments.
            text.remove(AttributedString::kAttachmentCharacter);
            out.append(text, style);
        }
    }
    return out;
}

void RichTextEditorView::setAttributedText(const AttributedString &text)
{
    document()->clear();
    // The insets are applied again, so the cleared document keeps its root-frame margins.
    applyEdgeInsets();
    setCurrentCharFormat(typingFormat());

    QTextCursor cursor(document());
    // The whole rebuild is one edit block, so undo treats it as a single step.
    cursor.beginEditBlock();
    for (const TextRun &run : text.runs()) {
        const TextStyle &style = run.style;
        QTextCharFormat format = typingFormat();
        if (!style.fontFamily.isEmpty())
            format.setFontFamilies(QStringList{style.fontFamily});
        format.setProperty(QTextFormat::FontPixelSize, qMax(1, qRound(style.fontSize)));
        format.setFontWeight(style.fontWeight);
        format.setFontItalic(style.italic);
        format.setFontUnderline(style.underline);
        format.setFontStrikeOut(style.strikeOut);
        format.setForeground(style.color);
        if (style.isLink()) {
            format.setAnchor(true);
            format.setAnchorHref(style.link.toString(QUrl::FullyEncoded));
            if (!style.htmlAttributes.isEmpty())
                format.setProperty(QTextFormat::UserProperty, style.htmlAttributes);
        }
        if (run.attachment >= 0) {
            const TextAttachment &attachment = text.attachments().at(run.attachment);
            // Only pictures can stand in an editor; embedded frames are dropped.
            if (!attachment.isImage() || !attachment.source.isValid())
                continue;
            // The display size is used first, then the intrinsic size, then the maximum, and the
            // result is fitted. With no sizes and a 300×200 maximum the picture is 300×200. Empty
            // everywhere falls back to 40×40.
            QSizeF size = attachment.displaySize;
            if (size.isEmpty())
                size = attachment.intrinsicSize.isEmpty() ? m_textDefaults.maximumImageSize : attachment.intrinsicSize;
            size = fittedSize(size, m_textDefaults.maximumImageSize);
            if (size.isEmpty())
                size = QSizeF(40, 40);
            const QString name = attachment.source.toString(QUrl::FullyEncoded);
            QImage picture = attachment.image;
            // An image that came with pixels counts as loaded, so loadImages leaves it alone.
            if (!picture.isNull()) {
                m_loadedImageNames.insert(name);
            } else {
                // Without a resource the document would draw a broken-file icon.
                picture = QImage(size.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
                picture.fill(QColor(0xee, 0xee, 0xee));
            }
            // Registered under the encoded URL string, the same name the image format carries, so
            // loadImages and attributedText find it again.
            document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
            QTextImageFormat image;
            image.merge(format);
            image.setName(name);
            image.setWidth(size.width());
            image.setHeight(size.height());
            cursor.insertImage(image);
            continue;
        }
        const QString piece = text.text().mid(run.start, run.length);
        // Each AttributedString separator starts a block: a piece holding one separator gives two
        // blocks, the second begun by insertBlock.
        const QStringList paragraphs = piece.split(AttributedString::kParagraphSeparator);
        for (int i = 0; i < paragraphs.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            QString chunk = paragraphs.at(i);
            chunk.remove(AttributedString::kAttachmentCharacter);
            cursor.insertText(chunk, format);
        }
    }
    cursor.endEditBlock();
    // The caret left at the end must not take on the last run's style, such as a link.
    setCurrentCharFormat(typingFormat());
    moveCursor(QTextCursor::End);
    // An editor not being edited scrolls back to the caret line. One being edited keeps its
    // scroll.
    if (!isBeingEdited())
        restOnCaretLine();
    // Asks the cache for every image that arrived without pixels.
    loadImages();
    updateReturnKeyEnabled();
}

void RichTextEditorView::setHTMLString(const QString &html)
{
    HTMLAttributedStringOptions options = m_textDefaults;
    // Without a default family, the widget's own family is used, so parsed HTML that names no font
    // matches typed text.
    if (options.defaultFontFamily.isEmpty())
        options.defaultFontFamily = font().family();
    setAttributedText(HTMLAttributedStringBuilder(options).build(html));
}

QString RichTextEditorView::HTMLString() const
{
    // Every AttributedString paragraph becomes a <p>, and each run is escaped and wrapped in the
    // b, i, u and s tags its style asks for. Links open and close by linkId, and images become
    // <img> with their display size rounded. An empty document gives an empty string.
    if (isEmpty())
        return QString();
    const AttributedString text = attributedText();
    // When the widget's own font is bold, no run is wrapped in <b>.
    const bool baseBold = font().bold();

    QString html;
    QString paragraph;
    int openLinkId = 0;
    auto closeLink = [&] {
        if (openLinkId)
            paragraph += QLatin1String("</a>");
        openLinkId = 0;
    };
    auto openLinkFor = [&](const TextStyle &style) {
        // A run carrying the link id already open continues inside the same <a>.
        if (style.linkId == openLinkId)
            return;
        closeLink();
        // A link with an invalid URL keeps its text but gets no anchor.
        if (!style.isLink() || !style.link.isValid())
            return;
        paragraph += QLatin1String("<a href=\"") + escapedAttribute(style.link.toString(QUrl::FullyEncoded))
                     + QLatin1String("\">");
        openLinkId = style.linkId;
    };
    auto endParagraph = [&] {
        closeLink();
        // An empty paragraph still takes a line, as it did in the editor.
        html += QLatin1String("<p>") + (paragraph.isEmpty() ? QStringLiteral("<br>") : paragraph)
                + QLatin1String("</p>");
        paragraph.clear();
    };
    auto styled = [&](const QString &escaped, const TextStyle &style) {
        if (escaped.isEmpty())
            return escaped;
        QString open, close;
        auto wrap = [&](bool on, const char *tag) {
            if (!on)
                return;
            open += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>');
            // The closing tags are built in reverse so the tags nest: a bold italic run gives
            // <b><i>x</i></b>.
            close.prepend(QLatin1String("</") + QLatin1String(tag) + QLatin1Char('>'));
        };
        wrap(style.isBold() && !baseBold, "b");
        wrap(style.italic, "i");
        // A link's underline is its decoration, not the writer's emphasis.
        wrap(style.underline && !style.isLink(), "u");
        wrap(style.strikeOut, "s");
        return open + escaped + close;
    };

    for (const TextRun &run : text.runs()) {
        if (run.attachment >= 0) {
            // An image inside a link is placed in that link's <a>.
            openLinkFor(run.style);
            const TextAttachment &attachment = text.attachments().at(run.attachment);
            paragraph += QLatin1String("<img src=\"") + escapedAttribute(attachment.source.toString(QUrl::FullyEncoded))
                         + QLatin1Char('"');
            if (!attachment.displaySize.isEmpty()) {
                paragraph += QStringLiteral(" width=\"%1\" height=\"%2\"")
                                 .arg(qRound(attachment.displaySize.width()))
                                 .arg(qRound(attachment.displaySize.height()));
            }
            paragraph += QLatin1Char('>');
            continue;
        }
        const QStringList pieces =
            text.text().mid(run.start, run.length).split(AttributedString::kParagraphSeparator);
        for (int i = 0; i < pieces.size(); ++i) {
            // Each separator closes the paragraph so far. "a", separator, separator, "b" gives
            // <p>a</p><p><br></p><p>b</p>.
            if (i > 0)
                endParagraph();
            // Empty pieces open no link, so no <a> is left hanging in an empty paragraph.
            if (pieces.at(i).isEmpty())
                continue;
            openLinkFor(run.style);
            paragraph += styled(escapedText(pieces.at(i)), run.style);
        }
    }
    // The last paragraph is always closed here, even when empty.
    endParagraph();
    return html;
}

void RichTextEditorView::loadImages()
{
    // Collects the distinct image names in the document and asks ImageCache for each one not yet
    // loaded.
    QSet<QString> names;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                names.insert(format.toImageFormat().name());
        }
    }
    for (const QString &name : std::as_const(names)) {
        if (m_loadedImageNames.contains(name))
            continue;
        ImageCache::sharedCache().loadImage(
            QUrl(name), ImageCache::NoOptions, this,
            [this, name](const QImage &image, const Error &, ImageCache::CacheType, const QUrl &) {
                // A failed or empty load is ignored, and the placeholder stays.
                if (image.isNull())
                    return;
                m_loadedImageNames.insert(name);
                document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
                // Marking the whole document dirty makes the layout redraw with the new resource
                // in place of the placeholder.
                document()->markContentsDirty(0, document()->characterCount());
                viewport()->update();
            });
    }
}

// ---------------------------------------------------------------------------
// Editing

bool RichTextEditorView::askDelegate(TextRange range, const QString &replacement)
{
    RichTextEditorViewDelegate *delegate = m_delegate.get();
    // Without a delegate every change is allowed.
    if (!delegate)
        return true;
    QTextCharFormat format = textCursor().charFormat();
    TextStyle style;
    style.fontFamily = font().family();
    style.fontSize = m_textDefaults.defaultFontSize;
    style.color = m_textDefaults.textColor.isValid() ? m_textDefaults.textColor : QColor(Qt::black);
    // The replacement is shown to the delegate styled as typing would style it. The caret's colour
    // is used only when the caret is not on a link.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && !format.isAnchor())
        style.color = format.foreground().color();
    return delegate->shouldChangeTextInRange(this, range, AttributedString(replacement, style));
}

bool RichTextEditorView::shouldCapitalizeAt(int position) const
{
    // Looks back from the position. For Sentences, "Hi. " capitalises next, because the scan
    // passes the space and finds '.'; "e.g" does not. For Words, a space after any character is
    // enough. The start of the document, a new paragraph or a line separator always capitalises.
    // Full-width 。！？ need no space.
    switch (m_autocapitalization) {
    case AutocapitalizationType::None:
        return false;
    case AutocapitalizationType::AllCharacters:
        return true;
    case AutocapitalizationType::Words:
    case AutocapitalizationType::Sentences:
        break;
    }
    bool sawSpace = false;
    for (int i = position - 1; i >= 0; --i) {
        const QChar ch = document()->characterAt(i);
        if (ch == kDocumentParagraphSeparator || ch == QChar(QChar::LineSeparator))
            return true;
        if (ch.isSpace()) {
            sawSpace = true;
            continue;
        }
        if (m_autocapitalization == AutocapitalizationType::Words)
            return sawSpace;
        if (ch == u'。' || ch == u'！' || ch == u'？')
            return true;
        return sawSpace && (ch == u'.' || ch == u'!' || ch == u'?');
    }
    return true;
}

void RichTextEditorView::keyPressEvent(QKeyEvent *event)
{
    // The delegate may delete the editor from its callback. self then turns null, and each path
    // checks it before touching members.
    QPointer<RichTextEditorView> self(this);
    const int key = event->key();
    // The keypad modifier is dropped, so keypad Enter counts as a plain Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;

    // A desktop's keys the phone's keyboard does not have: Escape puts the keyboard away,
    // and Tab, which moves the focus where there is somewhere to move it, never types
    // (a tab stop in a question is not wanted, and it would be typed past the delegate).
    if (key == Qt::Key_Escape) {
        event->accept();
        resignFirstResponder();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        event->accept();
        return;
    }

    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        // Any modifier other than Shift, such as Ctrl+Return, is swallowed and inserts nothing.
        if (isReadOnly() || !isReturnKeyEnabled() || (modifiers & ~Qt::ShiftModifier))
            return;
        // Shift+Return is the desktop's line break; the plain key is the phone's
        // return key, which the delegate may take as Send.
        const QString replacement =
            (modifiers & Qt::ShiftModifier) ? QString(QChar(QChar::LineSeparator)) : QStringLiteral("\n");
        if (!askDelegate(selectedRange(), replacement) || !self)
            return;
        QTextCursor cursor = textCursor();
        // Inserted with the typing format, so a new line never continues a link.
        cursor.insertText(replacement, typingFormat());
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }

    if (isReadOnly()) {
        // A read-only editor still gets navigation and copy from the base class.
        QTextEdit::keyPressEvent(event);
        return;
    }

    const bool deletes = key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Cut);
    if (deletes) {
        QTextCursor probe = textCursor();
        // With no selection, a probe cursor works out what the key would delete: Backspace one
        // character back, Ctrl+Backspace a word back, Delete forward. Cut with no selection
        // removes nothing, so no probe is made.
        if (!probe.hasSelection() && !event->matches(QKeySequence::Cut)) {
            const bool word = modifiers & Qt::ControlModifier;
            const auto move = key == Qt::Key_Backspace
                                  ? (word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter)
                                  : (word ? QTextCursor::NextWord : QTextCursor::NextCharacter);
            probe.movePosition(move, QTextCursor::KeepAnchor);
        }
        // At the document's edges the probe does not move. Nothing would be deleted, so the
        // delegate is not asked.
        if (probe.hasSelection()) {
            const TextRange range{probe.selectionStart(), probe.selectionEnd() - probe.selectionStart()};
            if (!askDelegate(range, QString()) || !self) {
                event->accept();
                return;
            }
        }
        QTextEdit::keyPressEvent(event);
        return;
    }

    const QString text = event->text();
    // Only printable text without Ctrl or Meta counts as typing. Shortcuts and paste go to the
    // base class, which sends paste to insertFromMimeData.
    const bool types = !text.isEmpty() && text.at(0).isPrint() && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))
                       && !event->matches(QKeySequence::Paste);
    if (!types) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    QString typed = text;
    // Only a single lowercase character is capitalised; longer text is left as typed.
    if (typed.size() == 1 && typed.at(0).isLower() && shouldCapitalizeAt(textCursor().selectionStart()))
        typed = typed.toUpper();
    if (!askDelegate(selectedRange(), typed) || !self) {
        event->accept();
        return;
    }
    // Text typed right after a link does not extend it.
    if (textCursor().charFormat().isAnchor())
        setCurrentCharFormat(typingFormat());
    if (typed == text) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    // A copy of the event with the capitalised text makes the base class insert that; whether it
    // was accepted is passed back.
    QKeyEvent capitalized(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                          event->nativeVirtualKey(), event->nativeModifiers(), typed, event->isAutoRepeat(),
                          ushort(event->count()));
    QTextEdit::keyPressEvent(&capitalized);
    event->setAccepted(capitalized.isAccepted());
}

void RichTextEditorView::inputMethodEvent(QInputMethodEvent *event)
{
    // Preedit-only updates and read-only editors pass straight through without asking.
    if (event->commitString().isEmpty() || isReadOnly()) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    QPointer<RichTextEditorView> self(this);
    const bool allowed = askDelegate(selectedRange(), event->commitString());
    if (!self)
        return;
    if (allowed) {
        QTextEdit::inputMethodEvent(event);
        return;
    }
    // On a refused commit the preedit is kept, but nothing is committed.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    QTextEdit::inputMethodEvent(&withoutCommit);
}

bool RichTextEditorView::canInsertFromMimeData(const QMimeData *source) const
{
    // Only sources with text are taken, so images or other data on their own are refused.
    return source && source->hasText();
}

void RichTextEditorView::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText() || isReadOnly())
        return;
    const QString text = cleanedPlainText(source->text());
    if (text.isEmpty())
        return;
    QPointer<RichTextEditorView> self(this);
    if (!askDelegate(selectedRange(), text) || !self)
        return;
    QTextCursor cursor = textCursor();
    // Pasted text takes the editor's defaults, never the style of a neighbouring link.
    cursor.insertText(text, typingFormat());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void RichTextEditorView::paintEvent(QPaintEvent *event)
{
    const QRectF bounds = viewport()->rect();
    if (m_backgroundColor.alpha() > 0) {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backgroundColor);
        // The radius is limited to half the smaller side: a 40×20 viewport with radius 16 uses 10.
        const qreal radius = std::min({m_cornerRadius, bounds.height() / 2, bounds.width() / 2});
        painter.drawRoundedRect(bounds, radius, radius);
    }
    // Lines cut by the top or the bottom edge are left out, as long as a whole line is
    // there to read (a view lower than one line shows what it can).
    const QList<QRectF> lines = visibleLineRects();
    const bool someWhole = std::any_of(lines.cbegin(), lines.cend(), [&bounds](const QRectF &line) {
        return line.top() >= bounds.top() && line.bottom() <= bounds.bottom();
    });
    if (!someWhole) {
        QTextEdit::paintEvent(event);
        return;
    }
    qreal top = bounds.top();
    qreal bottom = bounds.bottom();
    for (const QRectF &line : lines) {
        // In a 0–100 viewport with lines at -8–12, 12–32 and so on up to 92–112, the painted band
        // becomes 12–92.
        if (line.top() < bounds.top() && line.bottom() > bounds.top())
            top = std::max(top, line.bottom());
        if (line.bottom() > bounds.bottom() && line.top() < bounds.bottom())
            bottom = std::min(bottom, line.top());
    }
    const QRect shown = event->rect().intersected(
        QRect(QPoint(int(bounds.left()), qCeil(top)), QPoint(int(bounds.right()), qFloor(bottom) - 1)));
    if (shown.isEmpty())
        return;
    // The text edit clips its drawing to the rectangle of the event.
    QPaintEvent clipped(shown);
    QTextEdit::paintEvent(&clipped);
}

QList<QRectF> RichTextEditorView::visibleLineRects() const
{
    QList<QRectF> lines;
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    // Subtracting the scroll values turns document coordinates into viewport coordinates, which
    // paintEvent compares against.
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *text = block.layout();
        if (!text)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft() - scrolled;
        for (int i = 0; i < text->lineCount(); ++i)
            lines << text->lineAt(i).rect().translated(origin);
    }
    return lines;
}

void RichTextEditorView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // An editor not being edited snaps back to the caret line. One being edited pulls a cut top
    // line into view, but only when it grew.
    if (!isBeingEdited())
        restOnCaretLine();
    else if (event->size().height() > event->oldSize().height())
        startWithWholeLine();
}

bool RichTextEditorView::isBeingEdited() const
{
    // The focus widget of a window in the background still has the keyboard to come back to.
    return hasFocus() || (window() && window()->focusWidget() == this);
}

void RichTextEditorView::restOnCaretLine()
{
    // Not from where the text stood: that depends on the heights the view had while it was
    // typed or set (the composer's bar on its way down), and the line would come to rest a
    // few points higher or lower each time, or cut.
    verticalScrollBar()->setValue(0);
    // Scrolling starts from the top each time, so the caret line always lands at the same place.
    ensureCursorVisible();
}

void RichTextEditorView::startWithWholeLine()
{
    QScrollBar *bar = verticalScrollBar();
    // At the top there is no cut line above the view.
    if (bar->value() <= 0)
        return;
    const qreal height = viewport()->height();
    const qreal caretBottom = cursorRect().bottom() + 1;
    for (const QRectF &line : visibleLineRects()) {
        // Lines wholly above the view are skipped. The first line reaching into the view decides:
        // if it is whole, nothing moves; if it is cut, the view scrolls up by the hidden part.
        if (line.bottom() <= 0)
            continue;
        if (line.top() >= 0)
            return;
        // Back to the cut line's top, unless the caret's line would leave the view.
        if (caretBottom - line.top() <= height)
            bar->setValue(bar->value() + qFloor(line.top()));
        return;
    }
}
