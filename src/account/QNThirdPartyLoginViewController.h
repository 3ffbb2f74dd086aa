#pragma once

#include "account/QNThirdPartyView.h"
#include "core/account/QNSignInAttempt.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>

// Sign-in through a WeChat, QQ or Weibo account, opened by the sign-in screen's
// "其它登录方式". The platform's own sign-in hands back its account; the account
// server then says whether an own account is bound to it: if so, the profile is
// read and the login completed as on the sign-in screen (the stack returns to its
// root); if it answers "not bound yet", "补充用户名" is pushed to create one.
class QNThirdPartyLoginViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    // A platform of the screen: index of its button, source type for the account
    // engine and server, the social service's name, and where its open id comes from.
    struct Platform {
        int sourceType;
        const char *serviceName;
        bool openidIsUnionId; // WeChat: the union id; QQ and Weibo: the account's own id
    };
    // Index 0 WeChat (2, "wxsession"), 1 QQ (0, "qq"), 2 Weibo (1, "sina"); null otherwise.
    static const Platform *platformAt(int index);

    explicit QNThirdPartyLoginViewController(QObject *parent = nullptr);
    ~QNThirdPartyLoginViewController() override;

    QNThirdPartyView *thirdPartyView() const { return m_thirdPartyView; }
    // The sign-in on the platform of button `index` (0, 1 or 2; others do nothing).
    void loginTypeWithThird(int index);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void configureNavigationBar();
    void setupUI();

    QPointer<QNThirdPartyView> m_thirdPartyView;
    // A sign-in is on its way (the platform's, then the account server's) or has
    // succeeded: the platform buttons start no other until it has ended otherwise, or
    // a sign-in begun elsewhere has superseded it.
    bool m_signingIn = false;
    QNSignInAttempt m_attempt;
    // The account had no own account yet and "补充用户名" was pushed for it.
    bool m_awaitingReturn = false;
};
