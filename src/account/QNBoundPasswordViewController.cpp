#include "account/QNBoundPasswordViewController.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNBoundPasswordView.h"
#include "account/QNNewPasswordViewController.h"
#include "core/account/QNResetPasswordModel.h"
#include "core/foundation/QNValidator.h"
#include "core/services/QNStatusHUD.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "ui/ButtonHelpers.h"
#include "ui/QNTextField.h"

#include <QVBoxLayout>

QNBoundPasswordViewController::QNBoundPasswordViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNBoundPasswordViewController::~QNBoundPasswordViewController() = default;

QNBoundPasswordView *QNBoundPasswordViewController::boundPasswordView() const
{
    return m_boundView;
}

void QNBoundPasswordViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("忘记密码"));

    auto *form = new QNBoundPasswordView;
    form->setObjectName(QStringLiteral("boundPasswordView"));
    form->setPhone(m_phone);
    form->boundLabel()->setText(QStringLiteral("您绑定到手机是：%1").arg(m_phone));
    QPointer<QNBoundPasswordViewController> self(this);
    form->setNextButtonClick([self](const QString &token, const QString &pubKey, const QString &code) {
        if (self)
            self->checkCode(token, pubKey, code);
    });

    // The code is not checked yet while it waits for its token; the wait may last up
    // to the client's minute on a slow link.
    connect(form, &QNBoundPasswordView::codeWaiting, this, [this](bool waiting) {
        if (waiting)
            showProgress(QStringLiteral("验证中..."));
        else
            progressAnswered();
    });

    auto *layout = new QVBoxLayout(view());
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    m_boundView = form;
}

void QNBoundPasswordViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    if (m_pairSpent)
        restartVerification();
}

void QNBoundPasswordViewController::checkCode(const QString &token, const QString &pubKey, const QString &code)
{
    if (m_checking)
        return;
    // Without the pair of a code request that succeeded there is nothing to check a
    // code against: no check goes out, and the user is sent to ask for a code rather
    // than told that the one typed was wrong.
    if (QNValidator::isEmptyString(code) || token.isEmpty() || pubKey.isEmpty()) {
        qn::showAccountError(QStringLiteral("请您输入获取到的验证码"));
        return;
    }
    m_checking = true;
    QPointer<QNBoundPasswordViewController> self(this);
    QNResetPasswordModel::captchaValidation(
        m_phone, code, token, pubKey,
        [self](const QString &newToken, const QString &newKey) {
            if (!self)
                return;
            self->m_checking = false;
            // The server takes a token once: a second check with it could only be
            // refused, so the form must not offer it again.
            self->m_pairSpent = true;
            if (self->m_boundView) {
                self->m_boundView->setToken(QString());
                self->m_boundView->setPubKey(QString());
            }
            auto *next = new QNNewPasswordViewController(newToken, newKey);
            self->pushOnNavigationStack(next);
        },
        [self](const Error &error) {
            if (self)
                self->m_checking = false;
            // The server may have taken the code and spent its token: checked again, it
            // would be refused as a wrong code. A new code is the way on.
            if (isOutcomeUnknown(error)) {
                if (self)
                    self->restartVerification();
                QNStatusHUD::shared().showNote(QStringLiteral("校验结果未知，请重新获取验证码"));
                return;
            }
            qn::showAccountError(QStringLiteral("手机验证码校验失败"));
        });
}

void QNBoundPasswordViewController::restartVerification()
{
    m_pairSpent = false;
    if (!m_boundView)
        return;
    m_boundView->setToken(QString());
    m_boundView->setPubKey(QString());
    m_boundView->verifyTextField()->clear();
    // Without a token no code can be checked: the user may ask for a new one at once
    // rather than wait out the countdown of the spent one.
    qn::stopCountDown(m_boundView->countDownButton());
}
