/*
 * Holds one logout button, created on first use, that spans the view's width less a 15-pixel
 * margin on each side, sits 20 pixels from the top and is 40 high; a click is passed on to the
 * owner's callback when one is set.
 */
#include "personal/QNPersonalCenterFooterView.h"

#include "core/foundation/ColorHelpers.h"
#include "platform/text/Fonts.h"
#include "platform/ui/Button.h"

#include <QResizeEvent>

namespace {
constexpr int kMargin = 15;
constexpr int kTop = 20;
constexpr int kButtonHeight = 40;
} // namespace

QNPersonalCenterFooterView::QNPersonalCenterFooterView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QNPersonalCenterFooterView"));
}

QNPersonalCenterFooterView::~QNPersonalCenterFooterView() = default;

Button *QNPersonalCenterFooterView::logoutButton()
{
    if (!m_logoutButton) {
        m_logoutButton = new Button(QStringLiteral("退出"), this);
        m_logoutButton->setObjectName(QStringLiteral("logoutButton"));
        m_logoutButton->setBackgroundColor(qn::colorWithHexString(QStringLiteral("00a0e9")));
        m_logoutButton->setTitleColor(Qt::white);
        m_logoutButton->setTitleFont(Fonts::systemFontOfSize(18));
        // Corner radius of 40 * 0.15 = 6 pixels.
        m_logoutButton->setCornerRadius(kButtonHeight * 0.15);
        connect(m_logoutButton, &Button::clicked, this, [this] {
            // The callback is looked up at click time, so it may be set before or after the button
            // is created.
            if (m_logoutButtonTouched)
                m_logoutButtonTouched();
        });
        m_logoutButton->show();
    }
    return m_logoutButton;
}

void QNPersonalCenterFooterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // qMax keeps the width at zero instead of negative when the view is narrower than 30; the
    // first resize also creates the button if nothing else has.
    logoutButton()->setGeometry(kMargin, kTop, qMax(0, width() - 2 * kMargin), kButtonHeight);
}
