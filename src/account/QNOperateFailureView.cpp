/*
 * Builds the failure result screen as a column of parts made on demand: each getter creates its
 * widget with the account helpers on first call and keeps it in a QPointer, so later calls return
 * the same one. setupUI calls every getter and hands the parts to layoutResultColumn, so its first
 * run from the constructor creates them all, and resizes and setServerMessage run it again to
 * place the column anew. A tap on the button goes through findPasswordAgainClick to the block the
 * owner set.
 */
#include "account/QNOperateFailureView.h"

#include "account/AccountScreenHelpers.h"
#include "account/OperateResultLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"


QNOperateFailureView::QNOperateFailureView(QWidget *parent)
    : QWidget(parent)
{
    // Every part exists once this returns, before the background is set and before the view is
    // first shown.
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
        m_operateDetailLabel = qn::makeResultDetail(QStringLiteral("验证码错误"), "operateDetailLabel", this);
    return m_operateDetailLabel;
}

Label *QNOperateFailureView::operateFailDetailLabel()
{
    if (!m_operateFailDetailLabel)
        m_operateFailDetailLabel =
            qn::makeResultDetail(QStringLiteral("账号不存在请输入正确"), "operateFailDetailLabel", this);
    return m_operateFailDetailLabel;
}

Label *QNOperateFailureView::operateServerDetailLabel()
{
    if (!m_operateServerDetailLabel) {
        m_operateServerDetailLabel = qn::makeResultNote(QString(), "operateServerDetailLabel", this);
        // Starts hidden; only setServerMessage shows it, and only when the message has text.
        m_operateServerDetailLabel->hide();
    }
    return m_operateServerDetailLabel;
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
    // The server's words are written for its own logs as often as for people
    // ("token无效"): the screen says what happened in its own lines and keeps
    // them only as a hint for whoever asks for help.
    const QString words = message.simplified();
    Label *detail = operateServerDetailLabel();
    detail->setText(words.isEmpty() ? QString() : QStringLiteral("服务器提示：%1").arg(words));
    detail->setVisible(!words.isEmpty());
    // Lays the column out again, since the line's text and visibility may just have changed.
    setupUI();
}

void QNOperateFailureView::setupUI()
{
    qn::layoutResultColumn(this, operateFailureImageView(), operateFailureLabel(),
                           {operateDetailLabel(), operateFailDetailLabel(), operateServerDetailLabel()},
                           findPasswordAgainBtn());
}

void QNOperateFailureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setupUI();
}

void QNOperateFailureView::findPasswordAgainClick()
{
    // With no block set the tap does nothing.
    if (m_findPasswordAgainBlock)
        m_findPasswordAgainBlock();
}
