/*
 * Builds the success result screen the same way as the failure one: each getter makes its part on
 * first call and keeps it, setupUI passes all of them to layoutResultColumn, and both the
 * constructor and every resize run setupUI. A tap on the button reaches the owner's loginBlock
 * through loginButtonClick.
 */
#include "account/QNOperateSuccessView.h"

#include "account/AccountScreenHelpers.h"
#include "account/OperateResultLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

QNOperateSuccessView::QNOperateSuccessView(QWidget *parent)
    : QWidget(parent)
{
    // Creates every part through the getters before the background is set.
    setupUI();
    setAutoFillBackground(true);
    qn::setAccountBackground(this);
}

QNOperateSuccessView::~QNOperateSuccessView() = default;

ImageView *QNOperateSuccessView::operateSuccessImageView()
{
    if (!m_operateSuccessImageView)
        m_operateSuccessImageView =
            qn::makeResultImage(QStringLiteral("personal_center_pass_succeed"), "operateSuccessImageView", this);
    return m_operateSuccessImageView;
}

Label *QNOperateSuccessView::operateSuccessLabel()
{
    if (!m_operateSuccessLabel)
        m_operateSuccessLabel = qn::makeResultTitle(QStringLiteral("操作成功"), "operateSuccessLabel", this);
    return m_operateSuccessLabel;
}

Label *QNOperateSuccessView::operateDetailLabel()
{
    if (!m_operateDetailLabel)
        m_operateDetailLabel =
            qn::makeResultDetail(QStringLiteral("你可以采用新密码登录Velko"), "operateDetailLabel", this);
    return m_operateDetailLabel;
}

Button *QNOperateSuccessView::loginNvoBtn()
{
    if (!m_loginNvoBtn) {
        m_loginNvoBtn = qn::makeResultButton(QStringLiteral("登录Velko"), "loginNvoBtn", this);
        connect(m_loginNvoBtn, &Button::touchUpInside, this, &QNOperateSuccessView::loginButtonClick);
    }
    return m_loginNvoBtn;
}

void QNOperateSuccessView::setupUI()
{
    qn::layoutResultColumn(this, operateSuccessImageView(), operateSuccessLabel(), {operateDetailLabel()},
                           loginNvoBtn());
}

void QNOperateSuccessView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setupUI();
}

void QNOperateSuccessView::loginButtonClick()
{
    // An unset block makes the tap a no-op.
    if (m_loginBlock)
        m_loginBlock();
}
