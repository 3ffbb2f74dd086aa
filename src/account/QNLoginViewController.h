#pragma once

#include "core/account/QNSignInAttempt.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNTextField.h"

#include <QPointer>

class QNLoginView;

// The own-account sign-in screen (phone number, user name or e-mail address and a
// password). Screens that need a logged-in user push it, with the bottom bar
// hidden, on their own stack; it takes nothing and reports nothing back: on success
// it completes the account engine's pending login with the profile and pops the
// stack to its root, so the asking screen reads the login state again next time.
class QNLoginViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    explicit QNLoginViewController(QObject *parent = nullptr);
    ~QNLoginViewController() override;

    // What a screen does when an action needs an account and nobody is logged in: a
    // new sign-in screen, tab bar hidden, pushed animated on `screen`'s stack.
    static void pushOnStackOf(ViewController *screen);

    // The form's two fields, kept once a sign-in has been asked for (null before).
    QNTextField *userTextField() const { return m_userTextField; }
    void setUserTextField(QNTextField *field) { m_userTextField = field; }
    QNTextField *passwordTextField() const { return m_passwordTextField; }
    void setPasswordTextField(QNTextField *field) { m_passwordTextField = field; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void configureNavigationBar();
    void setupUI();
    // Shows what is missing and answers false when a field is empty.
    bool validateInput();
    void login(QNTextField *userTextField, QNTextField *passwordTextField);
    void registerClick();
    void forgetPasswordClick();
    void otherLoginClick();

    QPointer<QNTextField> m_userTextField;
    QPointer<QNTextField> m_passwordTextField;
    QPointer<QNLoginView> m_loginView;
    // The screen's sign-in is on its way ("登录中...") or has succeeded: the button
    // and the return key start no second session (only a refusal, or a sign-in begun
    // elsewhere that superseded it, lets the user try again).
    bool m_signingIn = false;
    QNSignInAttempt m_attempt;
};
