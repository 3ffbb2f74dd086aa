#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class Label;
class QNTextField;

// The sign-in form: account and password captions and fields, "忘记密码", the
// "登录" button and "其它登录方式" at the bottom. It keeps no account data: the
// screen hears the user's actions through the callbacks. Each part is made, and
// added to the form, the first time its getter is called.
//
// The password field's return key ("Go") is enabled only while the field holds
// text; with text it starts the sign-in like the button, and the field keeps the
// focus (the keyboard stays up). A press on the form outside the fields takes the
// focus from both fields.
class QNLoginView : public QWidget
{
    Q_OBJECT
public:
    using LoginButtonClick = std::function<void(QNTextField *userTextField, QNTextField *passwordTextField)>;
    using ButtonClick = std::function<void()>;

    explicit QNLoginView(QWidget *parent = nullptr);
    ~QNLoginView() override;

    Label *userLabel();
    Label *passwordLabel();
    QNTextField *userTextField();
    QNTextField *passwordTextField();
    Button *forgetPasswordButton();
    Button *loginButton();
    Button *otherLoginButton();

    LoginButtonClick loginButtonClick() const { return m_loginButtonClick; }
    void setLoginButtonClick(LoginButtonClick block) { m_loginButtonClick = std::move(block); }
    ButtonClick forgetPasswordButtonClick() const { return m_forgetPasswordButtonClick; }
    void setForgetPasswordButtonClick(ButtonClick block) { m_forgetPasswordButtonClick = std::move(block); }
    ButtonClick otherLoginButtonClick() const { return m_otherLoginButtonClick; }
    void setOtherLoginButtonClick(ButtonClick block) { m_otherLoginButtonClick = std::move(block); }

    // Whether the password keyboard's "Go" key can be pressed now.
    bool isPasswordReturnKeyEnabled();
    // The return key of a field whose delegate the form is (the password field only):
    // asks for the sign-in and answers true. Other fields answer false.
    bool textFieldShouldReturn(QNTextField *textField);

    // Places the parts for the current size (also done on every resize).
    void layoutSubviews();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loginButtonTouched();
    void forgetPasswordButtonTouched();
    void otherLoginButtonTouched();
    Label *makeCaption(const QString &text, const char *name);
    QNTextField *makeField(const char *name);

    QPointer<Label> m_userLabel;
    QPointer<Label> m_passwordLabel;
    QPointer<QNTextField> m_userTextField;
    QPointer<QNTextField> m_passwordTextField;
    QPointer<Button> m_forgetPasswordButton;
    QPointer<Button> m_loginButton;
    QPointer<Button> m_otherLoginButton;
    LoginButtonClick m_loginButtonClick;
    ButtonClick m_forgetPasswordButtonClick;
    ButtonClick m_otherLoginButtonClick;
};
