/*
 * Shows attributed text through a RichTextLayout drawn inside edge insets, and turns presses on
 * links and embedded images into tap signals. Layout coordinates are widget coordinates less the
 * top-left insets, and each query first lays the text out at the widget's width less the side
 * insets. A press records the link id and attachment index under the pointer (0 and -1 for
 * nothing), and the release emits only if it lands on the same pair. Presses that miss everything
 * fall back to hit areas grown to m_minimumTouchSize.
 */
#include "platform/ui/RichTextView.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Grows the rect evenly about its centre up to the minimum in each direction and never shrinks it:
// a 10×20 rect with a 44×44 minimum gains 17 on each side and 12 above and below, giving 44×44.
QRectF grownTo(const QRectF &rect, const QSizeF &minimum)
{
    const qreal dx = std::max<qreal>(0, minimum.width() - rect.width()) / 2;
    const qreal dy = std::max<qreal>(0, minimum.height() - rect.height()) / 2;
    return rect.adjusted(-dx, -dy, dx, dy);
}

} // namespace

RichTextView::RichTextView(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets layouts ask heightForWidth() for the wrapped text's height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RichTextView::setAttributedString(const AttributedString &text)
{
    // Pressed ids from the old text could name links or attachments the new text lacks, so a
    // pending press is dropped.
    m_pressedLinkId = 0;
    m_pressedAttachment = -1;
    m_layout.setText(text);
    updateGeometry();
    update();
}

void RichTextView::setEdgeInsets(const QMarginsF &insets)
{
    m_insets = insets;
    updateGeometry();
    update();
}

void RichTextView::setImageProvider(const RichTextLayout::ImageProvider &provider)
{
    m_imageProvider = provider;
    update();
}

QSizeF RichTextView::sizeThatFits(qreal width)
{
    // An empty text measures as an invalid size: it needs only the insets.
    const QSizeF text = m_layout.sizeThatFits(width - m_insets.left() - m_insets.right()).expandedTo(QSizeF(0, 0));
    // With width 200 and 8-point side insets the text is measured at 184, and the insets are added
    // back around the measured size.
    const QSizeF size(text.width() + m_insets.left() + m_insets.right(), text.height() + m_insets.top() + m_insets.bottom());
    ensureLayout();   // measuring must not leave the shown text laid out at another width
    return size;
}

int RichTextView::heightForWidth(int width) const
{
    // Measuring re-lays out m_layout at the asked width, so the shown width is kept and put back
    // afterwards, but only when it is not negative.
    const qreal shown = m_layout.width();
    const qreal text = qMax<qreal>(0, m_layout.sizeThatFits(width - m_insets.left() - m_insets.right()).height());
    // Rounded up so that a fractional text height is not clipped.
    const int height = int(std::ceil(text + m_insets.top() + m_insets.bottom()));
    if (shown >= 0)
        m_layout.setWidth(shown);
    return height;
}

QSize RichTextView::sizeHint() const
{
    // A fallback width is used while the widget has none yet.
    const int w = width() > 0 ? width() : 236;
    return QSize(w, heightForWidth(w));
}

void RichTextView::ensureLayout()
{
    m_layout.setWidth(width() - m_insets.left() - m_insets.right());
}

QPointF RichTextView::toLayout(const QPointF &p) const
{
    return p - QPointF(m_insets.left(), m_insets.top());
}

QList<TextLink> RichTextView::links()
{
    ensureLayout();
    QList<TextLink> out = m_layout.links();
    for (TextLink &link : out) {
        for (QRectF &r : link.rects)
            r.translate(m_insets.left(), m_insets.top());
    }
    return out;
}

QRectF RichTextView::attachmentRect(int index)
{
    ensureLayout();
    const QRectF r = m_layout.attachmentRect(index);
    return r.isNull() ? r : r.translated(m_insets.left(), m_insets.top());
}

// Returns (link id, attachment index). An attachment exactly under the point wins over a text
// link, and exact hits win over grown areas. Empty attachment rects are skipped in the grown pass.
std::pair<int, int> RichTextView::hitAt(const QPointF &widgetPoint)
{
    ensureLayout();
    const QPointF p = toLayout(widgetPoint);
    const int attachment = m_layout.attachmentAt(p);
    if (attachment >= 0)
        return {m_layout.text().attachments().at(attachment).linkId, attachment};
    if (const TextLink link = m_layout.linkAt(p); link.isValid())
        return {link.id, -1};
    // Nothing exactly under the finger: the nearest grown hit area, if any.
    for (int i = 0; i < m_layout.text().attachments().size(); ++i) {
        const QRectF r = m_layout.attachmentRect(i);
        if (!r.isEmpty() && grownTo(r, m_minimumTouchSize).contains(p))
            return {m_layout.text().attachments().at(i).linkId, i};
    }
    for (const TextLink &link : m_layout.links()) {
        for (const QRectF &r : link.rects) {
            if (grownTo(r, m_minimumTouchSize).contains(p))
                return {link.id, -1};
        }
    }
    return {0, -1};
}

void RichTextView::paintEvent(QPaintEvent *)
{
    ensureLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_layout.draw(&painter, QPointF(m_insets.left(), m_insets.top()), m_pressedLinkId, m_imageProvider);
}

void RichTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ensureLayout();
}

void RichTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    std::tie(m_pressedLinkId, m_pressedAttachment) = hitAt(event->position());
    if (m_pressedLinkId == 0 && m_pressedAttachment < 0) {
        // Ignoring the event passes the press on to the parent widget.
        event->ignore();
        return;
    }
    update();
}

void RichTextView::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressedLink = m_pressedLinkId;
    const int pressedAttachment = m_pressedAttachment;
    m_pressedLinkId = 0;
    m_pressedAttachment = -1;
    // A release with no recorded press goes to the base class unchanged.
    if (pressedLink == 0 && pressedAttachment < 0) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    update();
    // Only a release over what was pressed is a tap.
    if (event->button() != Qt::LeftButton || hitAt(event->position()) != std::make_pair(pressedLink, pressedAttachment))
        return;
    // Slots on attachmentTapped may delete this view, so the pointer is checked before the link
    // signal. An image inside a link emits both signals.
    const QPointer<RichTextView> alive(this);
    if (pressedAttachment >= 0)
        Q_EMIT attachmentTapped(pressedAttachment);
    if (alive && pressedLink != 0) {
        const TextLink link = m_layout.link(pressedLink);
        if (link.isValid())
            Q_EMIT linkTapped(link.url, link.htmlAttributes, link.id);
        else if (pressedAttachment >= 0) {
            // A link made only of an image has no text fragment of its own.
            const TextAttachment &a = m_layout.text().attachments().at(pressedAttachment);
            const TextRun *run = m_layout.text().runAt(a.position);
            Q_EMIT linkTapped(a.link, run ? run->style.htmlAttributes : QVariantMap(), a.linkId);
        }
    }
}

void RichTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only the left button gives doubleTapped; other buttons keep QWidget's handling.
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleTapped();
    else
        QWidget::mouseDoubleClickEvent(event);
}
