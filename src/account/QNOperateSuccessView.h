/*
 * Declares the success result view, its parts made on demand and the callback its button fires.
 */
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class ImageView;
class Label;

// The password-reset result when the server took the new password: "操作成功",
// "你可以采用新密码登录Velko" and the button "登录Velko", which fires loginBlock.
class QNOperateSuccessView : public QWidget
{
    Q_OBJECT
public:
    using LoginBlock = std::function<void()>;

    explicit QNOperateSuccessView(QWidget *parent = nullptr);
    ~QNOperateSuccessView() override;

    ImageView *operateSuccessImageView();
    Label *operateSuccessLabel();
    Label *operateDetailLabel();
    Button *loginNvoBtn();

    LoginBlock loginBlock() const { return m_loginBlock; }
    // Takes the callback by value and moves it in; an empty one leaves the button without effect.
    void setLoginBlock(LoginBlock block) { m_loginBlock = std::move(block); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void loginButtonClick();

    // Each stays null until its getter first runs; QPointer also turns null if the widget is
    // destroyed.
    QPointer<ImageView> m_operateSuccessImageView;
    QPointer<Label> m_operateSuccessLabel;
    QPointer<Label> m_operateDetailLabel;
    QPointer<Button> m_loginNvoBtn;
    LoginBlock m_loginBlock;
};
