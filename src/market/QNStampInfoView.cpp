/*
 * Draws one caption-over-figure cell. Both labels are made on first access, and `layoutSubviews`
 * itself asks for both, so laying out creates any label still missing. `setTitle` and `setContent`
 * store the value, hand it to its label and lay out again, and every resize lays out again too.
 * The layout stacks the caption at a fixed top offset and the figure directly below it, each as
 * wide as the view and as tall as its label needs at that width.
 */
#include "market/QNStampInfoView.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Label.h"

#include <QResizeEvent>

QNStampInfoView::QNStampInfoView(QWidget *parent)
    : QWidget(parent)
{
}

QNStampInfoView::~QNStampInfoView() = default;

Label *QNStampInfoView::titleLabel()
{
    // The pointer is set only here, so later calls return the same label with the style given
    // once.
    if (!m_titleLabel) {
        m_titleLabel = new Label(this);
        m_titleLabel->setTextAlignment(Qt::AlignCenter);
        m_titleLabel->setTextColor(qn::colorWithHexString(QStringLiteral("626262")));
        m_titleLabel->setFont(qn::pingFangSCMediumOrSystemFontOfSize(W(11)));
        m_titleLabel->show();
    }
    return m_titleLabel;
}

Label *QNStampInfoView::contentLabel()
{
    if (!m_contentLabel) {
        m_contentLabel = new Label(this);
        m_contentLabel->setTextAlignment(Qt::AlignCenter);
        m_contentLabel->setTextColor(qn::colorWithHexString(QStringLiteral("353535")));
        m_contentLabel->setFont(qn::avenirNextMediumFontOfSize(W(15)));
        // The figure keeps every character (an index's turnover runs to ten digits and
        // more): a wide one is drawn smaller, down to this share of its size.
        m_contentLabel->setAdjustsFontSizeToFitWidth(true);
        m_contentLabel->setMinimumScaleFactor(0.6);
        // The inset is applied on both sides, so the width the figure may fill before it shrinks
        // is the view's width minus twice this.
        const int inset = qRound(W(4));
        m_contentLabel->setContentsMargins(inset, 0, inset, 0);
        m_contentLabel->show();
    }
    return m_contentLabel;
}

void QNStampInfoView::setTitle(const QString &title)
{
    m_title = title;
    titleLabel()->setText(title);
    // Lays out again because the new text can change the height `sizeThatFits` reports.
    layoutSubviews();
}

void QNStampInfoView::setContent(const AttributedString &content)
{
    m_content = content;
    contentLabel()->setAttributedText(content);
    layoutSubviews();
}

void QNStampInfoView::layoutSubviews()
{
    Label *title = titleLabel();
    Label *content = contentLabel();
    const int top = qRound(H(10));
    // The caption's height comes from the label at the view's current width, so a narrower view
    // can give a taller caption.
    title->setGeometry(0, top, width(), title->sizeThatFits(width()).height());
    // `QRect::bottom()` is the last row inside the rect: with the caption at y 10 and 14 high,
    // `bottom()` is 23 and the figure starts at 24, touching it with no gap.
    content->setGeometry(0, title->geometry().bottom() + 1, width(), content->sizeThatFits(width()).height());
}

void QNStampInfoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both rows take the view's width, so every resize must place them again.
    layoutSubviews();
}
