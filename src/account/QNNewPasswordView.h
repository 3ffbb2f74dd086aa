/*
 * Declares the new-password form widget. Its caption, field and button come into being on the
 * first call to their getters. The QPointer members become null if a part is destroyed, so each
 * getter then makes a new part. Callers set confirmButtonClick to receive the typed password;
 * until then "确定" does nothing.
 */
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class Label;
class QNTextField;

// Password recovery, step 3's form: "新密码", the password field and "确定", which
// hands the typed password to confirmButtonClick.
class QNNewPasswordView : public QWidget
{
    Q_OBJECT
public:
    using ConfirmButtonClick = std::function<void(const QString &password)>;

    explicit QNNewPasswordView(QWidget *parent = nullptr);
    ~QNNewPasswordView() override;

    Label *passwordLabel();
    QNTextField *passwordTextField();
    Button *confirmBtn();

    ConfirmButtonClick confirmButtonClick() const { return m_confirmButtonClick; }
    void setConfirmButtonClick(ConfirmButtonClick block) { m_confirmButtonClick = std::move(block); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setupUI();
    void confirmButtonTouched();

    QPointer<Label> m_passwordLabel;
    QPointer<QNTextField> m_passwordTextField;
    QPointer<Button> m_confirmBtn;
    ConfirmButtonClick m_confirmButtonClick;
};
