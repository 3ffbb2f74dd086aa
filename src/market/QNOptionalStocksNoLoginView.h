#pragma once

#include <QWidget>
#include <functional>

class Button;

// What the watchlist shows below the index strip while nobody is signed in: the
// button "登录查看自选股", which takes touches up to 30 points around it.
class QNOptionalStocksNoLoginView : public QWidget
{
    Q_OBJECT
public:
    using LoginButtonBlock = std::function<void()>;

    explicit QNOptionalStocksNoLoginView(QWidget *parent = nullptr);
    ~QNOptionalStocksNoLoginView() override;

    // Made on first access.
    Button *noLoginButton();
    LoginButtonBlock loginButtonBlock() const { return m_loginButtonBlock; }
    void setLoginButtonBlock(LoginButtonBlock block) { m_loginButtonBlock = std::move(block); }

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void noLoginButtonTouched();

    Button *m_noLoginButton = nullptr;
    LoginButtonBlock m_loginButtonBlock;
};
