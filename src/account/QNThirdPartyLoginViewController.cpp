#include "account/QNThirdPartyLoginViewController.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNAddUserNameViewController.h"
#include "account/QNThirdPartyView.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/net/QNReplyEnvelope.h"
#include "platform/system/SocialService.h"
#include "platform/ui/NavigationController.h"

#include <QJsonObject>
#include <QVBoxLayout>

namespace {
const QString kLoginFailed = QStringLiteral("登录失败");

// The account server's answer for a platform account it has no own account for:
// code 0 exactly. Anything else that is not a success (another code, no code, no
// object) is a refusal or a broken reply, never a reason to create an account.
bool isNotBoundYet(const QJsonValue &reply)
{
    const QJsonValue code = reply.toObject().value(QStringLiteral("code"));
    if (code.isDouble())
        return code.toDouble() == 0;
    if (code.isString())
        return code.toString().trimmed() == QLatin1String("0");
    return false;
}
} // namespace

const QNThirdPartyLoginViewController::Platform *QNThirdPartyLoginViewController::platformAt(int index)
{
    static const Platform kPlatforms[] = {
        {QNUserSourceTypeWeixin, kSocialPlatformWechatSession, true},
        {QNUserSourceTypeQQ, kSocialPlatformQQ, false},
        {QNUserSourceTypeWeibo, kSocialPlatformSina, false},
    };
    return index >= 0 && index < int(std::size(kPlatforms)) ? &kPlatforms[index] : nullptr;
}

QNThirdPartyLoginViewController::QNThirdPartyLoginViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNThirdPartyLoginViewController::~QNThirdPartyLoginViewController() = default;

void QNThirdPartyLoginViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    configureNavigationBar();
    setupUI();
}

void QNThirdPartyLoginViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    if (m_awaitingReturn) {
        m_awaitingReturn = false;
        m_signingIn = false;
    }
}

void QNThirdPartyLoginViewController::configureNavigationBar()
{
    setTitle(QStringLiteral("登录"));
    qn::setAccountBackground(view());
}

void QNThirdPartyLoginViewController::setupUI()
{
    auto *thirdPartyView = new QNThirdPartyView;
    thirdPartyView->setObjectName(QStringLiteral("thirdPartyView"));
    QPointer<QNThirdPartyLoginViewController> self(this);
    thirdPartyView->setDidSelectLoginAgent([self](int index) {
        if (self)
            self->loginTypeWithThird(index);
    });
    auto *layout = new QVBoxLayout(view());
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(thirdPartyView);
    m_thirdPartyView = thirdPartyView;
}

void QNThirdPartyLoginViewController::loginTypeWithThird(int index)
{
    const Platform *platform = platformAt(index);
    if (!platform || (m_signingIn && m_attempt.isCurrent()))
        return;
    const int sourceType = platform->sourceType;
    const QString serviceName = QString::fromLatin1(platform->serviceName);
    const bool openidIsUnionId = platform->openidIsUnionId;
    const QNSignInAttempt attempt = QNAuthManagementEngine::sharedEngine().loginWithType(sourceType);
    m_attempt = attempt;
    m_signingIn = true;

    QPointer<QNThirdPartyLoginViewController> self(this);
    const auto answered = [self] {
        if (self)
            self->m_signingIn = false;
    };
    SocialService &service = SocialService::sharedService();
    service.login(serviceName, attempt.whileCurrent([self, attempt, sourceType, serviceName, openidIsUnionId,
                                                      answered](const SocialAccount &response) {
        // Declined or failed on the platform's side: the user knows; nothing to say.
        if (response.responseCode != SocialService::ResultSuccess) {
            answered();
            return;
        }
        const SocialAccount account = SocialService::sharedService().account(serviceName);
        const QString openid = openidIsUnionId ? account.unionId : account.usid;
        // The account server knows a platform account only by this id.
        if (openid.isEmpty()) {
            answered();
            qn::refuseLogin(kLoginFailed);
            return;
        }
        // The server takes the id as it is, in plain: it has no means to check that
        // the platform really signed this user in.
        QNUserIDLoader::thirdLogin(
            attempt, sourceType, openid,
            [self, attempt, sourceType, account, openid, answered](const QJsonValue &reply, const QString &sid) {
                if (isNotBoundYet(reply)) {
                    // "补充用户名" goes on from here: the buttons wait until the user
                    // comes back to this screen.
                    if (!self)
                        return;
                    self->m_awaitingReturn = true;
                    auto *addUserName = new QNAddUserNameViewController(sid, account.iconURL, openid, sourceType,
                                                                        account.expirationDate);
                    addUserName->setTitle(QStringLiteral("补充用户名"));
                    if (!self->pushOnNavigationStack(addUserName)) {
                        self->m_awaitingReturn = false;
                        answered();
                    }
                    return;
                }
                // Only a success with a session signs in; a refusal creates nothing.
                if (!QNReplyEnvelope::fromObject(reply).isSuccess() || sid.isEmpty()) {
                    answered();
                    qn::refuseLogin(kLoginFailed);
                    return;
                }
                QNUserIDLoader::achieveUserInformation(
                    attempt,
                    [self, sid, sourceType](const QNUserInfo &userInfo) {
                        // Signed in: the screen is on its way out and starts no other sign-in.
                        qn::completeLogin(qn::loginResult(userInfo, sid, sourceType, true), self);
                    },
                    [answered](const Error &error) {
                        answered();
                        qn::failLogin(error, QStringLiteral("获取用户信息失败"));
                    });
            },
            [answered](const Error &error) {
                answered();
                qn::failLogin(error, kLoginFailed);
            });
    }));
}
