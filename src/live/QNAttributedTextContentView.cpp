/*
 * Shows one rich text through a child RichTextView and lays an ImageView over each image
 * attachment, placed from the text view's attachment rectangles. setAttributedString drops the old
 * image views; for an interactive view it builds new ones, which start their loads. Every resize
 * or inset change lays the text out at the new size and moves the image views again. Taps arrive
 * as the text view's signals and reach the weakly held delegate only while the view is
 * interactive. A view made with the frame constructor is never interactive and connects no
 * signals.
 */
#include "live/QNAttributedTextContentView.h"

#include "platform/text/Images.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RichTextView.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

// Widget geometry is in whole points: round the edges, not the size, so that
// neighbouring rectangles keep touching.
QRect edgeRoundedRect(const QRectF &r)
{
    // QRect's right and bottom are inclusive, hence the -1. A rectangle at x 10.4 with width 20.3
    // has edges 10.4 and 30.7, rounded to 10 and 31, so the QRect spans 10 to 30 and is 21 points
    // wide.
    return QRect(QPoint(qRound(r.left()), qRound(r.top())), QPoint(qRound(r.right()) - 1, qRound(r.bottom()) - 1));
}

} // namespace

// m_interactive keeps its default of true here, so taps are forwarded and setAttributedString
// builds image views.
QNAttributedTextContentView::QNAttributedTextContentView(QWidget *parent)
    : QWidget(parent)
    , m_textView(new RichTextView(this))
{
    m_textView->setObjectName(QStringLiteral("textView"));
    connect(m_textView, &RichTextView::linkTapped, this,
            [this](const QUrl &url, const QVariantMap &attributes) { linkPushed(url, attributes); });
    connect(m_textView, &RichTextView::attachmentTapped, this, [this](int index) { imageViewTouched(index); });
    connect(m_textView, &RichTextView::doubleTapped, this, [this] { doubleTapGestureUpdated(); });
}

// No signals are connected and m_interactive is false, so this view only lays out and measures
// text.
QNAttributedTextContentView::QNAttributedTextContentView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
    , m_textView(new RichTextView(this))
    , m_interactive(false)
{
    m_textView->setObjectName(QStringLiteral("textView"));
    setGeometry(frame);
}

QNAttributedTextContentView::~QNAttributedTextContentView() = default;

const AttributedString &QNAttributedTextContentView::attributedString() const
{
    return m_textView->attributedString();
}

void QNAttributedTextContentView::setAttributedString(const AttributedString &text)
{
    // The old image views are removed first, so none is left over the new text; a measuring view
    // has none and builds none.
    clearOverlays();
    m_textView->setAttributedString(text);
    if (m_interactive)
        buildOverlays();
}

QMarginsF QNAttributedTextContentView::edgeInsets() const
{
    return m_textView->edgeInsets();
}

void QNAttributedTextContentView::setEdgeInsets(const QMarginsF &insets)
{
    // New insets move every attachment, so the image views are placed again.
    m_textView->setEdgeInsets(insets);
    placeOverlays();
}

QSizeF QNAttributedTextContentView::sizeThatFits(qreal width)
{
    return m_textView->sizeThatFits(width);
}

void QNAttributedTextContentView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void QNAttributedTextContentView::setTextViewingDelegate(QNTextViewingDelegate *delegate)
{
    m_delegate = delegate;
}

QList<ImageView *> QNAttributedTextContentView::imageViews() const
{
    QList<ImageView *> views;
    for (const ImageOverlay &overlay : m_overlays) {
        if (overlay.view)
            views << overlay.view.data();
    }
    return views;
}

// Walks all attachments so that `i` is the same index the overlays store. An image with no
// overlay, as in a measuring view, keeps the image its attachment already carries.
QList<TextAttachment> QNAttributedTextContentView::imageAttachments() const
{
    QList<TextAttachment> out;
    const QList<TextAttachment> &all = attributedString().attachments();
    for (int i = 0; i < all.size(); ++i) {
        if (!all.at(i).isImage())
            continue;
        TextAttachment attachment = all.at(i);
        for (const ImageOverlay &overlay : m_overlays) {
            if (overlay.attachmentIndex == i)
                attachment.image = overlay.image;
        }
        out << attachment;
    }
    return out;
}

QList<TextLink> QNAttributedTextContentView::links() const
{
    QList<TextLink> out = m_textView->links();
    // The text view reports rectangles in its own coordinates; shifting them by its position puts
    // them in this view's coordinates.
    const QPointF offset = m_textView->pos();
    for (TextLink &link : out) {
        for (QRectF &r : link.rects)
            r.translate(offset);
    }
    return out;
}

void QNAttributedTextContentView::paintEvent(QPaintEvent *)
{
    // An invalid or fully transparent colour paints nothing, which leaves the parent's background
    // showing.
    if (!m_backgroundColor.isValid() || m_backgroundColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}

void QNAttributedTextContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void QNAttributedTextContentView::buildOverlays()
{
    const QList<TextAttachment> &attachments = attributedString().attachments();
    const QPixmap placeholder = Images::named(QStringLiteral("live_image_placeholder"));
    // `i` counts all attachments, not just images, so it matches the index used by attachmentRect
    // and by the attachmentTapped signal.
    for (int i = 0; i < attachments.size(); ++i) {
        // Frames and other objects get no view and can't be tapped.
        if (!attachments.at(i).isImage())
            continue;
        auto *view = new ImageView(m_textView);
        view->setObjectName(QStringLiteral("attachmentImageView"));
        view->setContentMode(ImageView::ScaleToFill);
        // The text view finds taps itself (with the grown touch area and the
        // image-then-link order), so the picture mustn't swallow the press.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Added before the load starts, so the completion below finds this overlay whenever it
        // runs.
        m_overlays.append(ImageOverlay{i, view, QImage()});
        const QPointer<QNAttributedTextContentView> self(this);
        // The editors' image host gets the shared cookies and may set its own.
        view->setImageWithURL(attachments.at(i).source, placeholder, ImageCache::HandleCookies,
                              [self, view = QPointer<ImageView>(view)](const QImage &image, const Error &,
                                                                        ImageCache::CacheType, const QUrl &) {
                                  // Either may be gone by then: clearOverlays deletes the views
                                  // when a new text is set, and the widget itself may be
                                  // destroyed. The overlay is found by its view rather than by
                                  // index, because indices repeat from one text to the next.
                                  if (!self || !view)
                                      return;
                                  for (ImageOverlay &overlay : self->m_overlays) {
                                      if (overlay.view == view)
                                          overlay.image = image;
                                  }
                              });
    }
    // Placed before being shown, so no view appears briefly at the origin.
    placeOverlays();
    for (const ImageOverlay &overlay : std::as_const(m_overlays)) {
        if (overlay.view)
            overlay.view->show();
    }
}

void QNAttributedTextContentView::clearOverlays()
{
    // A QPointer reads null for a view already destroyed with its parent, and deleting null does
    // nothing.
    for (const ImageOverlay &overlay : std::as_const(m_overlays))
        delete overlay.view.data();
    m_overlays.clear();
}

void QNAttributedTextContentView::placeOverlays()
{
    // A hidden view gets its resize event only when shown; the text must be laid
    // out at the new width before the overlays are placed by it.
    m_textView->setGeometry(rect());
    for (const ImageOverlay &overlay : std::as_const(m_overlays)) {
        if (!overlay.view)
            continue;
        // An attachment the text view has not laid out gives an empty rectangle; its view then
        // gets a null QRect and shows nothing.
        const QRectF frame = m_textView->attachmentRect(overlay.attachmentIndex);
        overlay.view->setGeometry(frame.isEmpty() ? QRect() : edgeRoundedRect(frame));
    }
}

void QNAttributedTextContentView::linkPushed(const QUrl &url, const QVariantMap &attributes)
{
    // The URL goes out as a fully percent-encoded string, together with the link's custom
    // attributes.
    if (QNTextViewingDelegate *delegate = m_delegate.get(); delegate && m_interactive)
        delegate->textContentView(this, url.toString(QUrl::FullyEncoded), attributes);
}

void QNAttributedTextContentView::imageViewTouched(int attachmentIndex)
{
    QNTextViewingDelegate *delegate = m_delegate.get();
    if (!delegate || !m_interactive)
        return;
    // The first overlay for that attachment that still has a living view is reported; a tap on an
    // attachment without a view reports nothing.
    for (const ImageOverlay &overlay : std::as_const(m_overlays)) {
        if (overlay.attachmentIndex == attachmentIndex && overlay.view) {
            delegate->textContentView(this, overlay.view.data());
            return;
        }
    }
}

void QNAttributedTextContentView::doubleTapGestureUpdated()
{
    // Sends m_viewingHTMLText as it stands, which is empty unless setViewingHTMLText was called.
    if (QNTextViewingDelegate *delegate = m_delegate.get(); delegate && m_interactive)
        delegate->textContentView(this, m_viewingHTMLText);
}
