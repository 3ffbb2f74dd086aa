#pragma once

#include "platform/text/RichTextLayout.h"

#include <QMarginsF>
#include <QWidget>

// Shows attributed text inside edge insets and reports taps: on a link (with
// its target and HTML attributes), on an attachment, and double taps. A tap
// on an image inside a link reports the image first, then the link. While a
// link is pressed its runs take their highlight colour.
//
// The rectangles of links and attachments (widget coordinates) let a cell lay
// its own buttons or image views over them.
class RichTextView : public QWidget
{
    Q_OBJECT
public:
    explicit RichTextView(QWidget *parent = nullptr);

    const AttributedString &attributedString() const { return m_layout.text(); }
    void setAttributedString(const AttributedString &text);

    QMarginsF edgeInsets() const { return m_insets; }
    void setEdgeInsets(const QMarginsF &insets);

    // Taps this close to a link or attachment still hit it (a finger is not a
    // pointer); each side of a hit area is at least this long. Default 25 × 25.
    QSizeF minimumTouchSize() const { return m_minimumTouchSize; }
    void setMinimumTouchSize(const QSizeF &size) { m_minimumTouchSize = size; }

    // Pictures for attachments (an image cache, typically); call update() when one arrives.
    void setImageProvider(const RichTextLayout::ImageProvider &provider);

    // Size needed at `width`, insets included.
    QSizeF sizeThatFits(qreal width);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Laid out at the current width; rectangles in widget coordinates.
    QList<TextLink> links();
    QRectF attachmentRect(int index);
    int highlightedLinkId() const { return m_pressedLinkId; }

Q_SIGNALS:
    void linkTapped(const QUrl &url, const QVariantMap &htmlAttributes, int linkId);
    void attachmentTapped(int index);
    void doubleTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void ensureLayout();
    QPointF toLayout(const QPointF &widgetPoint) const;
    // What a tap at a widget point hits, or {0, -1}.
    std::pair<int, int> hitAt(const QPointF &widgetPoint);

    // mutable: heightForWidth is const in QWidget but measuring lays out.
    mutable RichTextLayout m_layout;
    QMarginsF m_insets;
    QSizeF m_minimumTouchSize{25, 25};
    RichTextLayout::ImageProvider m_imageProvider;
    int m_pressedLinkId = 0;
    int m_pressedAttachment = -1;
};
