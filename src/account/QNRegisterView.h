#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class Label;
class QNTextField;

// The sign-up form: phone, SMS code with the "点击获取" button, password and user
// name, and "注册". It asks for the code itself (the button then counts down 60
// seconds) and hands everything else to its screen through registerActionBlock.
// Each part is made, and added to the form, the first time its getter is called.
//
// The code's one-time token and key are kept in this form only, never in the user
// defaults: a sign-up passes on those of the code last requested here (empty ones
// before). A refused sign-up leaves them for the next try, which the account server
// takes with the same token (its refusal did not spend it), so the user corrects
// the form and taps "注册" again without a new SMS.
class QNRegisterView : public QWidget
{
    Q_OBJECT
public:
    // phone, code, password, user name, token, public key.
    using RegisterActionBlock = std::function<void(const QString &phone, const QString &verifyCode,
                                                   const QString &password, const QString &userName,
                                                   const QString &token, const QString &publicKey)>;

    explicit QNRegisterView(QWidget *parent = nullptr);
    ~QNRegisterView() override;

    Label *phoneLabel();
    Label *verifyLabel();
    Label *passwordLabel();
    Label *userLabel();
    QNTextField *phoneTextField();
    QNTextField *verifyTextField();
    QNTextField *passwordTextField();
    QNTextField *userTextField();
    Button *countDownButton();
    Button *registerButton();

    RegisterActionBlock registerActionBlock() const { return m_registerActionBlock; }
    void setRegisterActionBlock(RegisterActionBlock block) { m_registerActionBlock = std::move(block); }

    // The token and key of the code last requested on this form (empty before one).
    QString verifyToken() const { return m_token; }
    QString verifyPublicKey() const { return m_publicKey; }

    // The height the form needs: down to the bottom of "注册" plus 5 points.
    int contentHeight();
    // Places the parts for the current width (also done on every resize).
    void layoutSubviews();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void registerButtonClick();
    void countDownButtonClick();
    QNTextField *makeField(const char *name);

    QPointer<Label> m_phoneLabel;
    QPointer<Label> m_verifyLabel;
    QPointer<Label> m_passwordLabel;
    QPointer<Label> m_userLabel;
    QPointer<QNTextField> m_phoneTextField;
    QPointer<QNTextField> m_verifyTextField;
    QPointer<QNTextField> m_passwordTextField;
    QPointer<QNTextField> m_userTextField;
    QPointer<Button> m_countDownButton;
    QPointer<Button> m_registerButton;
    RegisterActionBlock m_registerActionBlock;
    QString m_token;
    QString m_publicKey;
};
