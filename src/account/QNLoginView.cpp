/*
 * A login form widget: captions and fields for user and password, a "忘记密码" link, "登录" and an
 * "其它登录方式" link. Each child is made by its getter on first call and parented to this view; the
 * constructor's tab-order call creates the five focusable ones, and layoutSubviews creates the
 * captions. Every resize stacks the column from the top and pins the other-login link near the
 * bottom. Button taps and the password field's Return key go to the stored callbacks, each called
 * only when set; the login callback gets both field widgets rather than their texts.
 */
#include "account/QNLoginView.h"

#include "account/AccountScreenHelpers.h"
#include "core/foundation/ColorHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Fonts.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenFocus.h"
#include "ui/QNTextField.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr int kMargin = 15;
constexpr int kCaptionHeight = 20;
constexpr int kCaptionMaxWidth = 200;
constexpr int kFieldHeight = 34;
constexpr int kLinkWidth = 100;
constexpr int kLinkHeight = 20;
constexpr int kLoginButtonHeight = 40;

// The grey shared by both link buttons' titles.
QColor captionColor()
{
    return qn::colorWithHexString(QStringLiteral("7a7a7a"));
}

// A link-like button: no background, grey 15-point title.
Button *makeLinkButton(const QString &title, const char *name, QWidget *parent)
{
    // Shown at once, since Qt does not show children added to a parent that is already visible.
    auto *button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setBackgroundColor(Qt::transparent);
    button->setTitle(title);
    button->setTitleColor(captionColor());
    button->setTitleFont(Fonts::systemFontOfSize(15));
    button->setCursor(Qt::PointingHandCursor);
    button->show();
    return button;
}
} // namespace

QNLoginView::QNLoginView(QWidget *parent)
    : QWidget(parent)
{
    // Calling the getters here creates the five focusable children in this order; the two captions
    // are made later, on the first layout.
    ScreenFocus::setTabOrder(
        {userTextField(), passwordTextField(), forgetPasswordButton(), loginButton(), otherLoginButton()});
}

QNLoginView::~QNLoginView() = default;

Label *QNLoginView::makeCaption(const QString &text, const char *name)
{
    return qn::makeAccountCaption(text, name, 17, this);
}

QNTextField *QNLoginView::makeField(const char *name)
{
    // The field's left width follows the screen: 4% of a 375-point screen is 15.
    return qn::makeAccountField(name, 0.04 * Device::screenWidth(), kFieldHeight, this);
}

Label *QNLoginView::userLabel()
{
    if (!m_userLabel)
        m_userLabel = makeCaption(QStringLiteral("手机／用户名／邮箱"), "userLabel");
    return m_userLabel;
}

Label *QNLoginView::passwordLabel()
{
    if (!m_passwordLabel)
        m_passwordLabel = makeCaption(QStringLiteral("密码"), "passwordLabel");
    return m_passwordLabel;
}

QNTextField *QNLoginView::userTextField()
{
    if (!m_userTextField)
        m_userTextField = makeField("userTextField");
    return m_userTextField;
}

QNTextField *QNLoginView::passwordTextField()
{
    if (!m_passwordTextField) {
        QNTextField *field = makeField("passwordTextField");
        qn::makeSecureEntry(field);
        // With the view filtering the field's events, eventFilter sees Return and Enter before the
        // line edit does.
        field->installEventFilter(this);
        m_passwordTextField = field;
    }
    return m_passwordTextField;
}

Button *QNLoginView::forgetPasswordButton()
{
    if (!m_forgetPasswordButton) {
        m_forgetPasswordButton = makeLinkButton(QStringLiteral("忘记密码"), "forgetPasswordButton", this);
        // Right-aligned so the title ends at the link's right edge, near the view's right side.
        m_forgetPasswordButton->setContentAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_forgetPasswordButton->setKeyboardRole(Button::Control);
        connect(m_forgetPasswordButton, &Button::touchUpInside, this, &QNLoginView::forgetPasswordButtonTouched);
    }
    return m_forgetPasswordButton;
}

Button *QNLoginView::loginButton()
{
    if (!m_loginButton) {
        m_loginButton = qn::makeAccountButton(QStringLiteral("登录"), "loginButton", 18, kLoginButtonHeight, this);
        m_loginButton->setKeyboardRole(Button::FormAction);
        connect(m_loginButton, &Button::touchUpInside, this, &QNLoginView::loginButtonTouched);
    }
    return m_loginButton;
}

Button *QNLoginView::otherLoginButton()
{
    if (!m_otherLoginButton) {
        m_otherLoginButton = makeLinkButton(QStringLiteral("其它登录方式"), "otherLoginButton", this);
        m_otherLoginButton->setKeyboardRole(Button::Control);
        connect(m_otherLoginButton, &Button::touchUpInside, this, &QNLoginView::otherLoginButtonTouched);
    }
    return m_otherLoginButton;
}

void QNLoginView::layoutSubviews()
{
    const int width = this->width();
    const int height = this->height();

    Label *user = userLabel();
    user->setGeometry(kMargin, 30, qMin(user->sizeThatFits().width(), kCaptionMaxWidth), kCaptionHeight);

    QNTextField *userField = userTextField();
    // Both fields share this width: from the caption's left edge to kMargin short of the right
    // edge, kept at 0 or more.
    const int fieldWidth = qMax(0, width - kMargin - user->x());
    // QRect::bottom() is y + height − 1, so bottom() + 1 is the caption's lower edge: a caption at
    // y 30 and 20 high puts the field at 30 + 20 + 10 = 60.
    userField->setGeometry(user->x(), user->geometry().bottom() + 1 + 10, fieldWidth, kFieldHeight);
    userField->setLeftWidth(userField->leftWidth());

    Label *password = passwordLabel();
    password->setGeometry(userField->x(), userField->geometry().bottom() + 1 + 12,
                          qMin(password->sizeThatFits().width(), kCaptionMaxWidth), kCaptionHeight);

    QNTextField *passwordField = passwordTextField();
    passwordField->setGeometry(userField->x(), password->geometry().bottom() + 1 + 10, fieldWidth, kFieldHeight);
    passwordField->setLeftWidth(passwordField->leftWidth());

    Button *forget = forgetPasswordButton();
    // The link ends one point short of the right edge: a width of 320 gives x = 319 − 100 = 219.
    forget->setGeometry(width - 1 - kLinkWidth, passwordField->geometry().bottom() + 1 + 10, kLinkWidth, kLinkHeight);

    Button *login = loginButton();
    login->setGeometry(kMargin, forget->geometry().bottom() + 1 + qRound(H(39)), qMax(0, width - 2 * kMargin),
                       kLoginButtonHeight);

    Button *other = otherLoginButton();
    // Placed from the bottom, not below the column: with a height of 568 its top is 568 − 34 − 20
    // = 514.
    other->setGeometry((width - kLinkWidth) / 2, height - 34 - kLinkHeight, kLinkWidth, kLinkHeight);
}

void QNLoginView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNLoginView::mousePressEvent(QMouseEvent *event)
{
    // Unlike the getters, these checks create nothing: a press before the fields exist just clears
    // no focus.
    if (m_userTextField)
        m_userTextField->clearFocus();
    if (m_passwordTextField)
        m_passwordTextField->clearFocus();
    QWidget::mousePressEvent(event);
}

bool QNLoginView::isPasswordReturnKeyEnabled()
{
    // Return on the password field only counts while the field has text.
    return !passwordTextField()->text().isEmpty();
}

bool QNLoginView::textFieldShouldReturn(QNTextField *textField)
{
    // Only the password field submits; true means Return was handled, even when no login callback
    // is set.
    if (!textField || textField != m_passwordTextField)
        return false;
    if (m_loginButtonClick)
        m_loginButtonClick(userTextField(), passwordTextField());
    return true;
}

bool QNLoginView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_passwordTextField && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A disabled "Go" key cannot be pressed: the press is swallowed.
            if (isPasswordReturnKeyEnabled())
                textFieldShouldReturn(m_passwordTextField);
            // Return and Enter are always swallowed, so the line edit never handles them itself;
            // an empty password makes the key do nothing.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QNLoginView::loginButtonTouched()
{
    // The same callback and arguments as the password field's Return key.
    if (m_loginButtonClick)
        m_loginButtonClick(userTextField(), passwordTextField());
}

void QNLoginView::forgetPasswordButtonTouched()
{
    // Nothing happens until a callback is set; the same holds for the other-login link below.
    if (m_forgetPasswordButtonClick)
        m_forgetPasswordButtonClick();
}

void QNLoginView::otherLoginButtonTouched()
{
    if (m_otherLoginButtonClick)
        m_otherLoginButtonClick();
}
