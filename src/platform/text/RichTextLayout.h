#pragma once

#include "platform/text/AttributedString.h"
#include "platform/text/TextLink.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

// AttributedString laid out to a width: one QTextLayout per paragraph, lines
// broken at the width, attachments taking their display size on their line
// (standing on the baseline), links and attachments found by point.
//
// Measuring needs no widget (models and height caches call measure()), but
// fonts need a QGuiApplication. Coordinates are the layout's own: (0, 0) is the
// top left of the first line. Main thread only.
class RichTextLayout
{
public:
    // The picture for an attachment; a null image draws the placeholder.
    using ImageProvider = std::function<QImage(int index, const TextAttachment &attachment)>;

    RichTextLayout();
    explicit RichTextLayout(const AttributedString &text);
    ~RichTextLayout();
    RichTextLayout(RichTextLayout &&) noexcept;
    RichTextLayout &operator=(RichTextLayout &&) noexcept;
    RichTextLayout(const RichTextLayout &) = delete;
    RichTextLayout &operator=(const RichTextLayout &) = delete;

    // Width of the widest line and total height of `text` at `width`, as
    // sizeThatFits() gives them, for heights alone (row heights, caches): lays
    // out only what changes glyph advances, keeps nothing and finds no links.
    static QSizeF measure(const AttributedString &text, qreal width);

    const AttributedString &text() const { return m_text; }
    void setText(const AttributedString &text);
    // For loaded images and sizes given later; call relayout() after a size change.
    AttributedString &mutableText() { return m_text; }
    void relayout();

    // Lays out at `width` (cached: the same width again costs nothing).
    void setWidth(qreal width);
    qreal width() const { return m_width; }

    // Width of the widest line (never more than `width`) and total height.
    QSizeF sizeThatFits(qreal width);
    QSizeF size() const { return m_size; }
    int lineCount() const;

    // Draws at `origin` (the layout's (0, 0)). Runs of `highlightedLinkId` take
    // their highlight colour. Attachments draw their image (the provider's, else
    // their own) or a placeholder box.
    // Lay out (setWidth) first; drawing uses the lines as they are.
    void draw(QPainter *painter, const QPointF &origin, int highlightedLinkId = 0,
              const ImageProvider &images = ImageProvider());

    // The link under a point (an invalid link when none).
    TextLink linkAt(const QPointF &point) const;
    // Index of the attachment under a point, or -1.
    int attachmentAt(const QPointF &point) const;

    // Every link with the rectangles of all its line fragments.
    const QList<TextLink> &links() const { return m_links; }
    TextLink link(int linkId) const;
    // Where an attachment stands (empty when it isn't laid out).
    QRectF attachmentRect(int index) const;

private:
    struct LineBox
    {
        qreal top = 0;   // of the line box
        qreal height = 0;
    };
    struct Paragraph;
    struct Flow;

    static std::vector<Paragraph> paragraphsOf(const AttributedString &text);
    // Breaks the paragraphs into lines at `width`; returns the size.
    static QSizeF layoutParagraphs(const AttributedString &text, std::vector<Paragraph> &paragraphs, qreal width);
    // Breaks one paragraph into lines below those already laid out; keeps the
    // line boxes in `lines` when given.
    static void flowParagraph(const AttributedString &text, QTextLayout &layout, int paragraphStart,
                              const TextStyle &style, const QList<int> &attachments, qreal width, Flow &flow,
                              std::vector<LineBox> *lines);
    void build();
    void collectGeometry();

    AttributedString m_text;
    std::vector<Paragraph> m_paragraphs;
    qreal m_width = -1;
    bool m_built = false;
    QSizeF m_size;
    QList<TextLink> m_links;
    QList<QRectF> m_attachmentRects;
};
