#pragma once

#include "ui/QNBaseViewController.h"

#include <QPointer>

class Button;
class Label;
class QNAuthcodeView;
class QNTextField;

// Password recovery, step 1 ("忘记密码"): the phone number and the answer to an
// image captcha drawn on the device. Both are judged here and nothing is sent;
// "下一步" opens the SMS-code step for the number. Coming back to the screen clears
// both fields but keeps the captcha.
class QNForgetPasswordViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    explicit QNForgetPasswordViewController(QObject *parent = nullptr);
    ~QNForgetPasswordViewController() override;

    Label *phoneLabel();
    Label *vertifyLabel();
    Label *exchangeLabel();
    QNTextField *phoneField();
    QNTextField *vertifyField();
    Button *nextButtonn();
    // Made by the screen's set-up (null before the view is loaded).
    QNAuthcodeView *authCodeView() const;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configureNavigationBar();
    void setupUI();
    void layoutSubviews();
    void nextButtonClick();
    void resignFields();

    QPointer<Label> m_phoneLabel;
    QPointer<Label> m_vertifyLabel;
    QPointer<Label> m_exchangeLabel;
    QPointer<QNTextField> m_phoneField;
    QPointer<QNTextField> m_vertifyField;
    QPointer<Button> m_nextButtonn;
    QPointer<QNAuthcodeView> m_authCodeView;
};
