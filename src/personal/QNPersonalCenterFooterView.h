#pragma once

#include <QWidget>
#include <functional>

class Button;

// The footer under the personal centre's last section: the blue "退出" button.
class QNPersonalCenterFooterView : public QWidget
{
    Q_OBJECT
public:
    explicit QNPersonalCenterFooterView(QWidget *parent = nullptr);
    ~QNPersonalCenterFooterView() override;

    void setLogoutButtonTouched(std::function<void()> callback) { m_logoutButtonTouched = std::move(callback); }
    Button *logoutButton();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::function<void()> m_logoutButtonTouched;
    Button *m_logoutButton = nullptr;
};
