#pragma once

#include "platform/text/AttributedString.h"
#include "platform/text/CSSStyleSheet.h"
#include "platform/text/HTMLAttributedStringOptions.h"

#include <QByteArray>
#include <QString>

// Turns an HTML fragment (a message body) into AttributedString.
//
// The fragment is parsed by libxml2's forgiving HTML parser, never over the
// network, and turned into text as the parser reports it (no document tree is
// built), so malformed or absurdly deep input still yields text. Paragraph-level elements (p, div,
// h1–h6, li, blockquote, …) end paragraphs, <br> breaks a line, whitespace
// collapses as in a browser, and b/strong, i/em, u, s/del, font, span, mark,
// small/big, code and a[href] style their text; <img> and <iframe> become
// attachments. Scripts, style sheets, document heads, templates, embedded
// objects and form controls contribute nothing, event-handler attributes are
// never kept, and javascript:/vbscript:/data: targets are not links.
//
// Needs no QGuiApplication. Reusable: the options' style sheet is parsed once.
class HTMLAttributedStringBuilder
{
public:
    explicit HTMLAttributedStringBuilder(const HTMLAttributedStringOptions &options = HTMLAttributedStringOptions());

    const HTMLAttributedStringOptions &options() const { return m_options; }

    // Bytes are taken as UTF-8; invalid sequences become U+FFFD.
    AttributedString build(const QByteArray &html) const;
    AttributedString build(const QString &html) const;

    // The style of text outside any element: the options' font and colours.
    TextStyle baseStyle() const;

private:
    HTMLAttributedStringOptions m_options;
    CSSStyleSheet m_styleSheet;
};
