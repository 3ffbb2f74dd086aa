#include "account/QNAddUserNameViewController.h"

#include "account/AccountScreenHelpers.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNValidator.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/services/QNStatusHUD.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenFocus.h"
#include "ui/QNTextField.h"

#include <QEvent>

namespace {
constexpr int kNoteMaxWidth = 250;
constexpr int kCaptionMaxWidth = 100;

int bottomOf(const QWidget *widget)
{
    return widget->y() + widget->height();
}

// A registration whose answer was lost, for a platform account of `type`.
void showNote(int type)
{
    QString platform = QStringLiteral("微博");
    if (type == QNUserSourceTypeQQ)
        platform = QStringLiteral("QQ");
    else if (type == QNUserSourceTypeWeixin)
        platform = QStringLiteral("微信");
    QNStatusHUD::shared().showNote(QStringLiteral("注册结果未知，请重新用%1登录").arg(platform));
}

// The server's own words, or ours when it sent none (an empty error says nothing).
QString messageOr(const QNReplyEnvelope &envelope, const char *fallback)
{
    return envelope.msg.isEmpty() ? QString::fromUtf8(fallback) : envelope.msg;
}
} // namespace

QNAddUserNameViewController::QNAddUserNameViewController(const QString &sid, const QString &iconUrl,
                                                         const QString &openid, int type,
                                                         const QDateTime &expirationDate, QObject *parent)
    : QNBaseViewController(parent)
    , m_openid(openid)
    , m_type(type)
{
    // The session of "callback/login" belongs to no account yet, and the avatar and
    // expiry are the platform's: the registration needs none of them.
    Q_UNUSED(sid)
    Q_UNUSED(iconUrl)
    Q_UNUSED(expirationDate)
}

QNAddUserNameViewController::~QNAddUserNameViewController() = default;

void QNAddUserNameViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    qn::setAccountBackground(view());
    setupUI();
}

Label *QNAddUserNameViewController::userNameLabel()
{
    if (!m_userNameLabel) {
        m_userNameLabel = qn::makeAccountCaption(QStringLiteral("用户名"), "userNameLabel", 15, view());
        m_userNameLabel->setTextAlignment(Qt::AlignCenter);
    }
    return m_userNameLabel;
}

QNTextField *QNAddUserNameViewController::userNameField()
{
    if (!m_userNameField) {
        m_userNameField = qn::makeAccountField("userNameField", W(14), H(34), view());
        // The return key sends the name, as "确定" does.
        connect(m_userNameField, &QLineEdit::returnPressed, this, &QNAddUserNameViewController::confirmButtonClick);
    }
    return m_userNameField;
}

Button *QNAddUserNameViewController::confirmButton()
{
    if (!m_confirmButton) {
        m_confirmButton = qn::makeAccountButton(QStringLiteral("确定"), "confirmButton", 18, H(40), view());
        m_confirmButton->setKeyboardRole(Button::FormAction);
        connect(m_confirmButton, &Button::touchUpInside, this, &QNAddUserNameViewController::confirmButtonClick);
    }
    return m_confirmButton;
}

Label *QNAddUserNameViewController::userDescribeLabel()
{
    if (!m_userDescribeLabel) {
        m_userDescribeLabel = qn::makeAccountCaption(QStringLiteral("＊ 用户名不可修改"), "userDescribeLabel", 16, view());
        m_userDescribeLabel->setTextAlignment(Qt::AlignCenter);
    }
    return m_userDescribeLabel;
}

Label *QNAddUserNameViewController::addDescribeLabel()
{
    if (!m_addDescribeLabel) {
        m_addDescribeLabel =
            qn::makeAccountCaption(QStringLiteral("＊ 补充用户名后可采用用户名登录"), "addDescribeLabel", 16, view());
        m_addDescribeLabel->setTextAlignment(Qt::AlignCenter);
    }
    return m_addDescribeLabel;
}

void QNAddUserNameViewController::setupUI()
{
    view()->installEventFilter(this);
    layoutSubviews();
    ScreenFocus::setTabOrder({userNameField(), confirmButton()});
}

void QNAddUserNameViewController::layoutSubviews()
{
    const int width = view()->width();
    const int left = qRound(W(15));
    Label *caption = userNameLabel();
    caption->setGeometry(left, qRound(H(15)), qMin(caption->sizeThatFits().width(), kCaptionMaxWidth),
                         qRound(H(20)));

    QNTextField *field = userNameField();
    field->setGeometry(left, bottomOf(caption) + qRound(H(10)), qMax(0, width - left - left), qRound(H(34)));
    field->setLeftWidth(field->leftWidth());

    confirmButton()->setGeometry(left, bottomOf(field) + qRound(H(40)), field->width(), qRound(H(40)));

    Label *note = userDescribeLabel();
    note->setGeometry(left, bottomOf(confirmButton()) + qRound(H(42)), qMin(note->sizeThatFits().width(), kNoteMaxWidth),
                      qRound(H(20)));
    Label *add = addDescribeLabel();
    add->setGeometry(left, bottomOf(note) + qRound(H(12)), qMin(add->sizeThatFits().width(), kNoteMaxWidth),
                     qRound(H(20)));
}

bool QNAddUserNameViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()) {
        if (event->type() == QEvent::Resize)
            layoutSubviews();
        else if (event->type() == QEvent::MouseButtonPress && m_userNameField)
            m_userNameField->clearFocus();
    }
    return QNBaseViewController::eventFilter(watched, event);
}

void QNAddUserNameViewController::confirmButtonClick()
{
    if (m_confirming && m_attempt.isCurrent())
        return;
    if (m_outcomeUnknown) {
        showNote(m_type);
        return;
    }
    const QString name = userNameField()->text();
    if (QNValidator::isEmptyString(name)) {
        qn::showAccountError(QStringLiteral("用户名不能为空哦"));
        return;
    }
    // The name's check already belongs to the sign-in: a sign-in begun elsewhere
    // meanwhile must not be superseded by a registration that its answer leads to.
    // The engine waits since the platform's button, for this same source.
    const QNSignInAttempt attempt = QNAuthManagementEngine::sharedEngine().loginWithType(m_type);
    m_attempt = attempt;
    m_confirming = true;
    QPointer<QNAddUserNameViewController> self(this);
    const std::function<void()> answered = [self] {
        if (self)
            self->m_confirming = false;
    };
    const int type = m_type;
    const QString openid = m_openid;
    QNUserIDLoader::thirdValidate(
        attempt, name,
        [self, attempt, name, type, openid, answered](const QJsonValue &reply) {
            const QNReplyEnvelope check = QNReplyEnvelope::fromObject(reply);
            if (check.isEnvelope && check.code == -6) {
                answered();
                // The server's "msg" carries the name it suggests instead.
                qn::showAccountError(QStringLiteral("用户名已存在,推荐您使用%1").arg(check.msg), 3.0);
                return;
            }
            if (!check.isSuccess()) {
                answered();
                qn::showAccountError(messageOr(check, "用户名验证失败"));
                return;
            }
            QNUserIDLoader::thirdRegister(
                attempt, name, QString(), type, openid,
                [self, attempt, type, answered](const QJsonValue &registered, const QString &sid) {
                    const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(registered);
                    if (!envelope.isSuccess()) {
                        answered();
                        qn::showAccountError(messageOr(envelope, "注册失败"));
                        return;
                    }
                    // Registered, but without a session nobody is signed in.
                    if (sid.isEmpty()) {
                        answered();
                        qn::refuseLogin(QStringLiteral("登录失败"));
                        return;
                    }
                    // The account exists now: its login completes even if the user has
                    // left the screen meanwhile.
                    finishRegistration(self, attempt, sid, type, answered);
                },
                [self, type, answered](const Error &error) {
                    answered();
                    if (isOutcomeUnknown(error)) {
                        if (self)
                            self->m_outcomeUnknown = true;
                        showNote(type);
                        return;
                    }
                    // Also when no fresh token could be had: nothing was registered.
                    qn::showAccountError(QStringLiteral("注册失败"));
                });
        },
        [answered](const Error &) {
            answered();
            qn::showAccountError(QStringLiteral("用户名验证失败"));
        });
}

void QNAddUserNameViewController::finishRegistration(QPointer<QNAddUserNameViewController> self,
                                                     const QNSignInAttempt &attempt, const QString &sid, int type,
                                                     const std::function<void()> &answered)
{
    QNUserIDLoader::achieveUserInformation(
        attempt,
        [self, sid, type](const QNUserInfo &userInfo) {
            // Signed in: the screen is on its way out and registers nothing more.
            // No message and no login state of its own: the account engine, waiting
            // since the platform button was tapped, completes the login on this post.
            qn::postLoginResult(qn::loginResult(userInfo, sid, type, true));
            qn::popToRoot(self);
        },
        [answered](const Error &) {
            answered();
            qn::refuseLogin(QStringLiteral("获取用户信息失败"));
        });
}
