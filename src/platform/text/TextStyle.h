#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// The look of a stretch of attributed text: character attributes, the link it
// belongs to and the paragraph it stands in.
//
// Plain values rather than a QFont, so that attributed text can be built and
// compared without a QGuiApplication (models build it in GUI-less tests);
// RichTextLayout turns them into fonts.
struct TextStyle
{
    // Character attributes.
    QString fontFamily;
    double fontSize = 16;          // pixels (one point is one pixel at scale 1)
    int fontWeight = QFont::Normal;
    bool italic = false;
    QColor color = QColor(Qt::black);
    QColor backgroundColor;        // invalid = none
    bool underline = false;
    bool strikeOut = false;

    // The link this text belongs to: every run of one <a> shares linkId
    // (0 = not a link), so all its fragments can highlight together.
    QUrl link;
    int linkId = 0;
    QColor linkHighlightColor;     // colour while the link is touched; invalid = unchanged

    // HTML attributes of the element (and its ancestors) that the builder does
    // not interpret, e.g. "data-name" of a stock link.
    QVariantMap htmlAttributes;

    // Paragraph attributes; a paragraph takes them from its first run.
    Qt::Alignment alignment = Qt::AlignLeft;
    double headIndent = 0;         // left indent of every line (lists, quotes)
    // Each line box is as high as its fonts (and attachments) need, but at least
    // the minimum and, for lines of text alone, at most the maximum (0 = no limit).
    // Equal limits give every line of text one fixed height.
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineSpacing = 0;        // extra space between one line box and the next
    double paragraphSpacing = 0;   // extra space after the paragraph

    // The character attributes of `font` (its pixel size, else its point size) in `color`.
    static TextStyle withFont(const QFont &font, const QColor &color)
    {
        TextStyle style;
        style.fontFamily = font.family();
        style.fontSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
        style.fontWeight = font.weight();
        style.italic = font.italic();
        style.color = color;
        return style;
    }

    bool isBold() const { return fontWeight >= QFont::DemiBold; }
    bool isLink() const { return linkId != 0; }

    bool operator==(const TextStyle &) const = default;
};
