/*
 * Lays out the new-password form by hand. The caption, the secure field and "确定" are each created
 * once, by their getters, the first time they are asked for. setupUI places them from the current
 * width, in the constructor and again on every resize. Both the button and the field's return key
 * lead to confirmButtonTouched, which hands the field's text to the stored callback when one is
 * set.
 */
#include "account/QNNewPasswordView.h"

#include "account/AccountScreenHelpers.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenFocus.h"
#include "ui/QNTextField.h"

#include <QMouseEvent>

namespace {
constexpr int kMargin = 15;
constexpr int kFieldHeight = 34;
constexpr int kConfirmHeight = 40;

int bottomOf(const QWidget *widget)
{
    return widget->y() + widget->height();
}
} // namespace

QNNewPasswordView::QNNewPasswordView(QWidget *parent)
    : QWidget(parent)
{
    setupUI();
    setAutoFillBackground(true);
    qn::setAccountBackground(this);
    ScreenFocus::setTabOrder({passwordTextField(), confirmBtn()});
}

QNNewPasswordView::~QNNewPasswordView() = default;

Label *QNNewPasswordView::passwordLabel()
{
    if (!m_passwordLabel)
        m_passwordLabel = qn::makeAccountCaption(QStringLiteral("新密码"), "passwordLabel", 16, this);
    return m_passwordLabel;
}

QNTextField *QNNewPasswordView::passwordTextField()
{
    if (!m_passwordTextField) {
        QNTextField *field = qn::makeAccountField("passwordTextField", 14, kFieldHeight, this);
        field->setPlaceholders(QStringLiteral("6-20位数字或字母"));
        field->setPlaceholderColor(QStringLiteral("b6b6b6"));
        qn::makeSecureEntry(field);
        // The return key of the form's last field sends, as "确定" does.
        connect(field, &QLineEdit::returnPressed, this, &QNNewPasswordView::confirmButtonTouched);
        m_passwordTextField = field;
    }
    return m_passwordTextField;
}

Button *QNNewPasswordView::confirmBtn()
{
    if (!m_confirmBtn) {
        m_confirmBtn = qn::makeAccountButton(QStringLiteral("确定"), "confirmBtn", 15, kConfirmHeight, this);
        m_confirmBtn->setKeyboardRole(Button::FormAction);
        connect(m_confirmBtn, &Button::touchUpInside, this, &QNNewPasswordView::confirmButtonTouched);
    }
    return m_confirmBtn;
}

void QNNewPasswordView::setupUI()
{
    const int width = this->width();
    Label *label = passwordLabel();
    // The caption is as wide as its text needs, but never wider than 100.
    label->setGeometry(kMargin, 20, qMin(label->sizeThatFits().width(), 100), 20);
    QNTextField *field = passwordTextField();
    // The field starts at y = 20 + 20 + 15 = 55 and spans the width minus both margins, never
    // below 0. For example, width 375 gives 345.
    field->setGeometry(kMargin, bottomOf(label) + 15, qMax(0, width - 2 * kMargin), kFieldHeight);
    field->setLeftWidth(field->leftWidth());
    // The button sits 39 below the field, at y = 55 + 34 + 39 = 128, with the field's width.
    confirmBtn()->setGeometry(kMargin, bottomOf(field) + 39, qMax(0, width - 2 * kMargin), kConfirmHeight);
}

void QNNewPasswordView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    setupUI();
}

void QNNewPasswordView::mousePressEvent(QMouseEvent *event)
{
    // A press on the form's background takes the focus from the field before normal handling.
    passwordTextField()->clearFocus();
    QWidget::mousePressEvent(event);
}

void QNNewPasswordView::confirmButtonTouched()
{
    // With no callback set, the press is dropped and nothing is sent.
    if (m_confirmButtonClick)
        m_confirmButtonClick(passwordTextField()->text());
}
