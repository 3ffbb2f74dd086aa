/*
 * Shows the empty-watchlist prompt: an image button centred near the top, with the hint centred
 * below it. Both are built in the constructor and placed again on every resize. A tap on the
 * button hands this view and the button to the callback.
 */
#include "market/QNOptionalStocksNoStockView.h"

#include "core/foundation/ColorHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewBackground.h"

QNOptionalStocksNoStockView::QNOptionalStocksNoStockView(QWidget *parent)
    : QWidget(parent)
{
    setViewBackgroundColor(this, Qt::white);

    m_addButton = new Button(this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setImage(Images::named(QStringLiteral("optional_add")), Button::Normal);
    connect(m_addButton, &Button::touchUpInside, this, &QNOptionalStocksNoStockView::addStocksButtonTouched);

    m_hintLabel = new Label(QStringLiteral("暂无股票，点击添加"), this);
    m_hintLabel->setFont(Fonts::systemFontOfSize(15));
    m_hintLabel->setTextColor(qn::colorWithHexString(QStringLiteral("b1b1b1")));
    m_hintLabel->setTextAlignment(Qt::AlignCenter);
    // The hint lets touches pass through, so only the button reacts.
    m_hintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    layoutSubviews();
}

QNOptionalStocksNoStockView::~QNOptionalStocksNoStockView() = default;

void QNOptionalStocksNoStockView::addStocksButtonTouched()
{
    // With no callback set, a tap does nothing.
    if (m_addStockButtonTouchedBlock)
        m_addStockButtonTouchedBlock(this, m_addButton);
}

void QNOptionalStocksNoStockView::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void QNOptionalStocksNoStockView::layoutSubviews()
{
    // The button is a 90 by 90 square, centred across the view, with its top at H(95).
    const QRectF button((width() - 90) / 2.0, H(95), 90, 90);
    m_addButton->setGeometry(pixelAlignedRect(button));
    const QSize text = m_hintLabel->sizeThatFits();
    // The label is at most 200 wide: a 230-wide text gets 200, and at width 375 it starts at 87.5.
    // Its top is H(16) below the button's bottom, which is H(95) + 90.
    const double labelWidth = qMin(200, text.width());
    m_hintLabel->setGeometry(
        pixelAlignedRect(QRectF((width() - labelWidth) / 2.0, button.bottom() + H(16), labelWidth, text.height())));
}
