#include "account/QNNewPasswordViewController.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNNewPasswordSuccessOrFailureViewController.h"
#include "account/QNNewPasswordView.h"
#include "core/account/QNResetPasswordModel.h"
#include "core/account/QNUserIDLoader.h"
#include "core/net/InvalidLoginState.h"
#include "core/foundation/QNValidator.h"
#include "core/services/QNStatusHUD.h"
#include "platform/ui/NavigationController.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
void showNote()
{
    QNStatusHUD::shared().showNote(QStringLiteral("重置结果未知，请尝试用新密码登录"));
}
} // namespace

QNNewPasswordViewController::QNNewPasswordViewController(const QString &token, const QString &pubkey,
                                                         QObject *parent)
    : QNBaseViewController(parent)
    , m_token(token)
    , m_pubkey(pubkey)
{
}

QNNewPasswordViewController::~QNNewPasswordViewController() = default;

QNNewPasswordView *QNNewPasswordViewController::newPasswordView() const
{
    return m_newPasswordView;
}

bool QNNewPasswordViewController::isAcceptablePassword(const QString &password)
{
    static const QRegularExpression rule(QStringLiteral("^[0-9A-Za-z]{6,20}$"));
    return rule.match(password).hasMatch();
}

void QNNewPasswordViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("新密码"));

    auto *form = new QNNewPasswordView;
    form->setObjectName(QStringLiteral("newPasswordView"));
    QPointer<QNNewPasswordViewController> self(this);
    form->setConfirmButtonClick([self](const QString &password) {
        if (self)
            self->confirm(password);
    });
    auto *layout = new QVBoxLayout(view());
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    m_newPasswordView = form;
}

void QNNewPasswordViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    // Back from the result screen (its back arrow): after a refusal the server still
    // holds the token, and the user may try again.
    m_sending = false;
}

void QNNewPasswordViewController::confirm(const QString &password)
{
    if (m_sending)
        return;
    if (m_passwordChanged) {
        // The token went with the change: the server would refuse it now, and the
        // user would read of a failure after their password was changed. Nothing
        // failed: a note says what to do.
        QNStatusHUD::shared().showNote(QStringLiteral("密码已重置，请用新密码登录"));
        return;
    }
    if (m_outcomeUnknown) {
        showNote();
        return;
    }
    // The server would take any text as the new password, also one the sign-in
    // form could never send back; the screen holds it to the rule it shows.
    if (!isAcceptablePassword(password)) {
        qn::showAccountError(QStringLiteral("新密码须为6-20位数字或字母"));
        return;
    }
    m_sending = true;
    QPointer<QNNewPasswordViewController> self(this);
    QNResetPasswordModel::resetNewPassword(
        password, m_token, m_pubkey,
        [self](const QJsonValue &object) {
            if (!self)
                return;
            // The screen stays busy while its result is shown over it.
            const QJsonObject reply = QNValidator::validDictionary(object);
            if (QNNewPasswordSuccessOrFailureViewController::integerValue(reply.value(QStringLiteral("code"))) == 1)
                self->m_passwordChanged = true;
            auto *result = new QNNewPasswordSuccessOrFailureViewController;
            result->setOperationCode(reply.value(QStringLiteral("code")));
            result->setOperationMessage(QNValidator::validString(reply.value(QStringLiteral("msg"))));
            if (!self->pushOnNavigationStack(result))
                self->m_sending = false;
        },
        [self](const Error &error) {
            if (self)
                self->m_sending = false;
            if (isOutcomeUnknown(error)) {
                if (self)
                    self->m_outcomeUnknown = true;
                showNote();
                return;
            }
            if (error.code == kQNEncryptionFailedErrorCode && error.domain == QString::fromLatin1(kQNErrorDomain))
                qn::showAccountError(QStringLiteral("新密码无法加密，请重新获取验证码"));
            else
                qn::showAccountError(QStringLiteral("重置密码失败"));
        });
}
