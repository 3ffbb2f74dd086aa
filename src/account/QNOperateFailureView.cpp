#include "account/QNOperateFailureView.h"

#include "account/AccountScreenHelpers.h"
#include "account/OperateResultLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
QString generalDetail()
{
    return QStringLiteral("验证码错误");
}
} // namespace

QNOperateFailureView::QNOperateFailureView(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
    setAutoFillBackground(true);
    qn::setAccountBackground(this);
}

QNOperateFailureView::~QNOperateFailureView() = default;

ImageView *QNOperateFailureView::operateFailureImageView()
{
    if (!m_operateFailureImageView)
        m_operateFailureImageView =
            qn::makeResultImage(QStringLiteral("personal_center_pass_fail"), "operateFailureImageView", this);
    return m_operateFailureImageView;
}

Label *QNOperateFailureView::operateFailureLabel()
{
    if (!m_operateFailureLabel)
        m_operateFailureLabel = qn::makeResultTitle(QStringLiteral("操作失败"), "operateFailureLabel", this);
    return m_operateFailureLabel;
}

Label *QNOperateFailureView::operateDetailLabel()
{
    if (!m_operateDetailLabel)
        m_operateDetailLabel = qn::makeResultDetail(generalDetail(), "operateDetailLabel", this);
    return m_operateDetailLabel;
}

Label *QNOperateFailureView::operateFailDetailLabel()
{
    if (!m_operateFailDetailLabel)
        m_operateFailDetailLabel =
            qn::makeResultDetail(QStringLiteral("账号不存在请输入正确"), "operateFailDetailLabel", this);
    return m_operateFailDetailLabel;
}

Button *QNOperateFailureView::findPasswordAgainBtn()
{
    if (!m_findPasswordAgainBtn) {
        m_findPasswordAgainBtn = qn::makeResultButton(QStringLiteral("重新找回密码"), "findPasswordAgainBtn", this);
        connect(m_findPasswordAgainBtn, &Button::touchUpInside, this, &QNOperateFailureView::findPasswordAgainClick);
    }
    return m_findPasswordAgainBtn;
}

void QNOperateFailureView::setServerMessage(const QString &message)
{
    // The two general lines guess at the cause; the server's own words name it.
    const bool own = !message.isEmpty();
    operateDetailLabel()->setText(own ? message : generalDetail());
    operateFailDetailLabel()->setVisible(!own);
    setupUI();
}

void QNOperateFailureView::setupUI()
{
    qn::layoutResultColumn(this, operateFailureImageView(), operateFailureLabel(),
                           {operateDetailLabel(), operateFailDetailLabel()}, findPasswordAgainBtn());
}

void QNOperateFailureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setupUI();
}

void QNOperateFailureView::findPasswordAgainClick()
{
    if (m_findPasswordAgainBlock)
        m_findPasswordAgainBlock();
}
