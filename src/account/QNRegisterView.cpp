/*
 * Builds the sign-up form from parts made on demand: each getter creates its caption, field or
 * button with the account helpers the first time and keeps it in a QPointer. The constructor
 * creates the focusable parts through setTabOrder, layoutSubviews stacks everything top to bottom
 * for the current width, and resizeEvent and contentHeight run it again. "点击获取" requests the SMS
 * code itself and stores the returned token and key on the form; "注册" and the last field's return
 * key pass the four fields plus those stored values to registerActionBlock.
 */
#include "account/QNRegisterView.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNAccountKeys.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/ColorHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/Fonts.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenFocus.h"
#include "ui/ButtonHelpers.h"
#include "ui/QNTextField.h"

#include <QMouseEvent>

namespace {
constexpr int kMargin = 15;
constexpr int kCaptionHeight = 20;
constexpr int kCaptionMaxWidth = 200;
constexpr int kFieldHeight = 34;
constexpr int kRegisterButtonHeight = 40;
// Length of the countdown started once a code request succeeds.
constexpr int kCountDownSeconds = 60;
const char *const kPlaceholderColor = "b6b6b6";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

QColor hex(const char *text)
{
    return qn::colorWithHexString(QString::fromLatin1(text));
}

int bottomOf(const QWidget *widget)
{
    return widget->y() + widget->height();
}
} // namespace

QNRegisterView::QNRegisterView(QWidget *parent)
    : QWidget(parent)
{
    // Builds before this one kept the last code's token and key in the user
    // defaults, where they outlived the form; nothing reads them any more.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Removes both keys when either exists and writes the defaults out once; when neither exists
    // nothing is touched.
    if (defaults.hasKey(key(kVerifyTokenKey)) || defaults.hasKey(key(kVerifyPublicKeyKey))) {
        defaults.removeObjectForKey(key(kVerifyTokenKey));
        defaults.removeObjectForKey(key(kVerifyPublicKeyKey));
        defaults.synchronize();
    }
    // Calling the getters here creates the four fields and both buttons; the captions are first
    // made when layoutSubviews runs.
    ScreenFocus::setTabOrder({phoneTextField(), verifyTextField(), countDownButton(), passwordTextField(),
                              userTextField(), registerButton()});
}

QNRegisterView::~QNRegisterView() = default;

QNTextField *QNRegisterView::makeField(const char *name)
{
    // Passes 4% of the screen width, 15 on a screen 375 wide, along with the common field height.
    return qn::makeAccountField(name, 0.04 * Device::screenWidth(), kFieldHeight, this);
}

Label *QNRegisterView::phoneLabel()
{
    if (!m_phoneLabel)
        m_phoneLabel = qn::makeAccountCaption(QStringLiteral("手机"), "phoneLabel", 17, this);
    return m_phoneLabel;
}

Label *QNRegisterView::verifyLabel()
{
    if (!m_verifyLabel)
        m_verifyLabel = qn::makeAccountCaption(QStringLiteral("验证码"), "verifyLabel", 17, this);
    return m_verifyLabel;
}

Label *QNRegisterView::passwordLabel()
{
    if (!m_passwordLabel)
        m_passwordLabel = qn::makeAccountCaption(QStringLiteral("密码"), "passwordLabel", 17, this);
    return m_passwordLabel;
}

Label *QNRegisterView::userLabel()
{
    if (!m_userLabel)
        m_userLabel = qn::makeAccountCaption(QStringLiteral("用户名"), "userLabel", 17, this);
    return m_userLabel;
}

QNTextField *QNRegisterView::phoneTextField()
{
    if (!m_phoneTextField)
        m_phoneTextField = makeField("phoneTextField");
    return m_phoneTextField;
}

QNTextField *QNRegisterView::verifyTextField()
{
    if (!m_verifyTextField)
        m_verifyTextField = makeField("verifyTextField");
    return m_verifyTextField;
}

QNTextField *QNRegisterView::passwordTextField()
{
    if (!m_passwordTextField) {
        QNTextField *field = makeField("passwordTextField");
        field->setPlaceholders(QStringLiteral("6-20位字符"));
        field->setPlaceholderColor(QString::fromLatin1(kPlaceholderColor));
        qn::makeSecureEntry(field);
        m_passwordTextField = field;
    }
    return m_passwordTextField;
}

QNTextField *QNRegisterView::userTextField()
{
    if (!m_userTextField) {
        QNTextField *field = makeField("userTextField");
        field->setPlaceholders(QStringLiteral("长度为4-24个字符或2-12个汉字"));
        field->setPlaceholderColor(QString::fromLatin1(kPlaceholderColor));
        // The return key of the form's last field sends, as "注册" does, and as
        // little: not while the sign-up is out ("注册" takes no touches then).
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (registerButton()->isUserInteractionEnabled())
                registerButtonClick();
        });
        m_userTextField = field;
    }
    return m_userTextField;
}

Button *QNRegisterView::countDownButton()
{
    if (!m_countDownButton) {
        m_countDownButton = qn::makeAccountButton(QStringLiteral("点击获取"), "countDownButton", 16, kFieldHeight, this);
        m_countDownButton->setKeyboardRole(Button::Control);
        connect(m_countDownButton, &Button::touchUpInside, this, &QNRegisterView::countDownButtonClick);
    }
    return m_countDownButton;
}

Button *QNRegisterView::registerButton()
{
    if (!m_registerButton) {
        m_registerButton =
            qn::makeAccountButton(QStringLiteral("注册"), "registerButton", 18, kRegisterButtonHeight, this);
        m_registerButton->setKeyboardRole(Button::FormAction);
        connect(m_registerButton, &Button::touchUpInside, this, &QNRegisterView::registerButtonClick);
    }
    return m_registerButton;
}

void QNRegisterView::layoutSubviews()
{
    const int width = this->width();
    auto placeCaption = [](Label *label, int x, int y) {
        // A caption takes its fitted width but never more than 200, at a fixed height of 20.
        label->setGeometry(x, y, qMin(label->sizeThatFits().width(), kCaptionMaxWidth), kCaptionHeight);
    };
    auto placeWideField = [width](QNTextField *field, int x, int y) {
        // The field runs to 15 short of the right edge: on a form 375 wide, starting at 15, it is
        // 345 wide, and it never goes below 0.
        field->setGeometry(x, y, qMax(0, width - kMargin - x), kFieldHeight);
        field->setLeftWidth(field->leftWidth());
    };

    Label *phone = phoneLabel();
    placeCaption(phone, kMargin, qRound(H(30)));
    const int left = phone->x();
    placeWideField(phoneTextField(), left, bottomOf(phone) + 10);

    placeCaption(verifyLabel(), left, bottomOf(phoneTextField()) + 12);
    QNTextField *verify = verifyTextField();
    // The code field takes 60% of the form width, 225 on a form 375 wide.
    verify->setGeometry(left, bottomOf(verifyLabel()) + 10, qRound(0.6 * width), kFieldHeight);
    verify->setLeftWidth(verify->leftWidth());
    Button *countDown = countDownButton();
    const int countDownLeft = verify->x() + verify->width() + 12;
    const int right = phoneTextField()->x() + phoneTextField()->width();
    // The button fills the gap from 12 past the code field to the phone field's right edge, so the
    // phone field must be placed first: at width 375 that is 252 to 360, 108 wide, clamped at 0 on
    // narrow forms.
    countDown->setGeometry(countDownLeft, verify->y(), qMax(0, right - countDownLeft), kFieldHeight);

    placeCaption(passwordLabel(), left, bottomOf(verify) + 12);
    placeWideField(passwordTextField(), left, bottomOf(passwordLabel()) + 10);

    placeCaption(userLabel(), left, bottomOf(passwordTextField()) + 12);
    placeWideField(userTextField(), left, bottomOf(userLabel()) + 10);

    // Spans the width less both margins, H(39) below the last field.
    registerButton()->setGeometry(kMargin, bottomOf(userTextField()) + qRound(H(39)), qMax(0, width - 2 * kMargin),
                                  kRegisterButtonHeight);
}

int QNRegisterView::contentHeight()
{
    // Lays out first so the bottom read below matches the current width, not an earlier geometry.
    layoutSubviews();
    return bottomOf(registerButton()) + 5;
}

void QNRegisterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNRegisterView::mousePressEvent(QMouseEvent *event)
{
    // Reads the members directly so a tap creates no missing field; null ones are skipped.
    for (QNTextField *field : {m_userTextField.data(), m_passwordTextField.data(), m_phoneTextField.data(),
                               m_verifyTextField.data()}) {
        if (field)
            field->clearFocus();
    }
    QWidget::mousePressEvent(event);
}

void QNRegisterView::registerButtonClick()
{
    // With no block nothing is sent; the token and key are empty strings until a code request has
    // succeeded on this form.
    if (m_registerActionBlock)
        m_registerActionBlock(phoneTextField()->text(), verifyTextField()->text(), passwordTextField()->text(),
                              userTextField()->text(), m_token, m_publicKey);
}

void QNRegisterView::countDownButtonClick()
{
    // Only the length is judged here; the sign-up tests the number's pattern.
    const QString phone = phoneTextField()->text();
    // An empty number or a 12-digit one is refused here, while a 5-digit one passes and is caught
    // only by the pattern check at sign-up.
    if (phone.isEmpty() || phone.size() > 11) {
        qn::showAccountError(QStringLiteral("手机号不合法"));
        return;
    }

    // One request at a time: a second tap before the answer would send a second
    // SMS. The button keeps its look meanwhile.
    Button *button = countDownButton();
    button->setUserInteractionEnabled(false);
    // Lets the callbacks notice that the form was destroyed before the reply.
    QPointer<QNRegisterView> self(this);
    QNUserIDLoader::achieveVerifyCode(
        phone, QString(),
        [self](const QString &token, const QString &publicKey) {
            // The form is gone, so the reply is dropped.
            if (!self)
                return;
            Button *b = self->countDownButton();
            b->setBackgroundColor(hex("bfbfbf"));
            // Greys the button and starts the 60-second countdown with these titles and colours;
            // the token and key below replace those of any earlier code.
            qn::startWithTime(b, kCountDownSeconds, QStringLiteral("点击获取"), QStringLiteral("s"), hex("00a0e9"),
                              hex("8b8a8a"));
            self->m_token = token;
            self->m_publicKey = publicKey;
        },
        [self](const Error &error) {
            // A null error is the server's refusal, whose message the loader showed.
            if (error)
                qn::showAccountError(QStringLiteral("获取验证码失败"));
            // Only the failure path turns touches back on here, so the user can ask again.
            if (self)
                self->countDownButton()->setUserInteractionEnabled(true);
        });
}
