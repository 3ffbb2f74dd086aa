/*
 * Shows the sign-in prompt of the watchlist. The constructor paints the white background and lays
 * out the button, which noLoginButton creates on first call; every resize places it again. A tap
 * goes to the login callback, if one is set.
 */
#include "market/QNOptionalStocksNoLoginView.h"

#include "core/foundation/ColorHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Fonts.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewBackground.h"
#include "ui/ButtonHelpers.h"

QNOptionalStocksNoLoginView::QNOptionalStocksNoLoginView(QWidget *parent)
    : QWidget(parent)
{
    setViewBackgroundColor(this, Qt::white);
    layoutSubviews();
}

QNOptionalStocksNoLoginView::~QNOptionalStocksNoLoginView() = default;

Button *QNOptionalStocksNoLoginView::noLoginButton()
{
    // The first call styles the button, connects its tap and widens its touch area by 30 on each
    // side. Later calls return the same button.
    if (!m_noLoginButton) {
        m_noLoginButton = new Button(this);
        m_noLoginButton->setObjectName(QStringLiteral("noLoginButton"));
        m_noLoginButton->setTitle(QStringLiteral("登录查看自选股"), Button::Normal);
        m_noLoginButton->setTitleColor(qn::colorWithHexString(QStringLiteral("b1b1b1")), Button::Normal);
        m_noLoginButton->setTitleFont(Fonts::systemFontOfSize(15));
        connect(m_noLoginButton, &Button::touchUpInside, this, &QNOptionalStocksNoLoginView::noLoginButtonTouched);
        qn::setEnlargeEdge(m_noLoginButton, 30, 30, 30, 30);
        m_noLoginButton->show();
    }
    return m_noLoginButton;
}

void QNOptionalStocksNoLoginView::noLoginButtonTouched()
{
    // With no callback set, a tap does nothing.
    if (m_loginButtonBlock)
        m_loginButtonBlock();
}

void QNOptionalStocksNoLoginView::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void QNOptionalStocksNoLoginView::layoutSubviews()
{
    Button *button = noLoginButton();
    // The button is 150 by 40 and centred across the view. At width 375 its left edge is 112.5
    // before pixel alignment; its top is H(152).
    button->setGeometry(pixelAlignedRect(QRectF((width() - 150) / 2.0, H(152), 150, 40)));
}
