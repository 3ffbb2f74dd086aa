#pragma once

#include "account/QNRegisterView.h"
#include "platform/ui/ScrollView.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>

// The sign-up screen: creates an own account from a mainland mobile number, an SMS
// code, a password and a user name. Opened by the sign-in screen's "注册"; its own
// "登录" and a successful sign-up both go one level back. A new account is not
// signed in: the user signs in with it on the screen below.
class QNRegisterViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    explicit QNRegisterViewController(QObject *parent = nullptr);
    ~QNRegisterViewController() override;

    // The screen's content, made on first use; holds the form.
    ScrollView *scroollView();
    void setScroollView(ScrollView *scrollView) { m_scroollView = scrollView; }
    QNRegisterView *registerView() const { return m_registerView; }

protected:
    void viewDidLoad() override;

private:
    void configureNavigationBar();
    void setupUI();
    void loginClick();
    void registerAction(const QString &phone, const QString &verifyCode, const QString &password,
                        const QString &userName, const QString &token, const QString &publicKey);

    QPointer<ScrollView> m_scroollView;
    QPointer<QNRegisterView> m_registerView;
};
