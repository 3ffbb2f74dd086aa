/*
 * Step 1 of password recovery, built on the controller's view: captions, a phone field, a captcha
 * answer field, a QNAuthcodeView with its "换一个" hint, and "下一步". Each widget getter makes its
 * widget the first time it is called, as a child of view(), and returns the same one afterwards.
 * setupUI makes the captcha and then has the controller filter the view's events, so every resize
 * reruns the layout and every press on the view takes focus from both fields. nextButtonClick
 * checks the number and the answer on the device and then opens the SMS-code step for that number.
 */
#include "account/QNForgetPasswordViewController.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNAuthcodeView.h"
#include "account/QNBoundPasswordViewController.h"
#include "core/foundation/StringHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenFocus.h"
#include "ui/QNTextField.h"

#include <QEvent>
#include <QVersionNumber>

namespace {
constexpr int kMargin = 15;
constexpr int kCaptionHeight = 20;
constexpr int kCaptionMaxWidth = 100;
constexpr int kFieldHeight = 34;
constexpr int kNextButtonHeight = 40;
const char *const kPlaceholderColor = "b6b6b6";

// All three captions share this look: account caption text at 15 points, centred in the box that
// placeCaption gives it.
Label *makeCaption(const QString &text, const char *name, QWidget *parent)
{
    Label *label = qn::makeAccountCaption(text, name, 15, parent);
    label->setTextAlignment(Qt::AlignCenter);
    return label;
}

// Every field on this screen has the same height (34) and the same placeholder colour; only the
// answer field gets a placeholder text.
QNTextField *makeField(const char *name, QWidget *parent)
{
    QNTextField *field = qn::makeAccountField(name, W(14), kFieldHeight, parent);
    field->setPlaceholderColor(QString::fromLatin1(kPlaceholderColor));
    return field;
}

int bottomOf(const QWidget *widget)
{
    return widget->y() + widget->height();
}

int rightOf(const QWidget *widget)
{
    return widget->x() + widget->width();
}

// The caption keeps its natural width up to 100 and is always 20 high; a caption whose text needs
// 140 is cut to 100.
void placeCaption(Label *label, int x, int y)
{
    label->setGeometry(x, y, qMin(label->sizeThatFits().width(), kCaptionMaxWidth), kCaptionHeight);
}
} // namespace

QNForgetPasswordViewController::QNForgetPasswordViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNForgetPasswordViewController::~QNForgetPasswordViewController() = default;

QNAuthcodeView *QNForgetPasswordViewController::authCodeView() const
{
    return m_authCodeView;
}

void QNForgetPasswordViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    configureNavigationBar();
    setupUI();
}

void QNForgetPasswordViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    // Both fields are emptied each time the screen appears, including on return from step 2; the
    // captcha keeps its code because nothing here renews it.
    phoneField()->clear();
    vertifyField()->clear();
}

void QNForgetPasswordViewController::configureNavigationBar()
{
    setTitle(QStringLiteral("忘记密码"));
    qn::setAccountBackground(view());
}

Label *QNForgetPasswordViewController::phoneLabel()
{
    if (!m_phoneLabel)
        m_phoneLabel = makeCaption(QStringLiteral("手机"), "phoneLabel", view());
    return m_phoneLabel;
}

Label *QNForgetPasswordViewController::vertifyLabel()
{
    if (!m_vertifyLabel)
        m_vertifyLabel = makeCaption(QStringLiteral("验证码"), "vertifyLabel", view());
    return m_vertifyLabel;
}

Label *QNForgetPasswordViewController::exchangeLabel()
{
    if (!m_exchangeLabel) {
        m_exchangeLabel = makeCaption(QStringLiteral("换一个"), "exchangeLabel", view());
        // Only the picture itself makes a new code; a tap on the hint is a tap beside it.
        m_exchangeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return m_exchangeLabel;
}

QNTextField *QNForgetPasswordViewController::phoneField()
{
    if (!m_phoneField)
        m_phoneField = makeField("phoneField", view());
    return m_phoneField;
}

QNTextField *QNForgetPasswordViewController::vertifyField()
{
    if (!m_vertifyField) {
        m_vertifyField = makeField("vertifyField", view());
        m_vertifyField->setPlaceholders(QStringLiteral("不区分大小写"));
        // The return key of the form's last field goes on, as "下一步" does.
        connect(m_vertifyField, &QLineEdit::returnPressed, this, &QNForgetPasswordViewController::nextButtonClick);
    }
    return m_vertifyField;
}

Button *QNForgetPasswordViewController::nextButtonn()
{
    if (!m_nextButtonn) {
        m_nextButtonn = qn::makeAccountButton(QStringLiteral("下一步"), "nextButtonn", 18, kNextButtonHeight, view());
        m_nextButtonn->setKeyboardRole(Button::FormAction);
        connect(m_nextButtonn, &Button::touchUpInside, this, &QNForgetPasswordViewController::nextButtonClick);
    }
    return m_nextButtonn;
}

void QNForgetPasswordViewController::setupUI()
{
    // A child added to a widget that may already be visible is not shown by Qt on its own, hence
    // the explicit show().
    auto *authCode = new QNAuthcodeView(view());
    authCode->show();
    m_authCodeView = authCode;
    // The filter goes on only after m_authCodeView is set, because layoutSubviews reads it without
    // a check; a Resize filtered any earlier would reach a null pointer.
    view()->installEventFilter(this);
    // The first layout is done here for the current size, since no Resize may follow if the view
    // already has its final size.
    layoutSubviews();
    ScreenFocus::setTabOrder({phoneField(), vertifyField(), m_authCodeView, nextButtonn()});
}

void QNForgetPasswordViewController::layoutSubviews()
{
    const int width = view()->width();
    // Systems up to 8.0 laid the view under the bar; the column then starts below it.
    const bool later = QVersionNumber::fromString(Device::systemVersion()) > QVersionNumber(8, 0);
    placeCaption(phoneLabel(), kMargin, later ? 15 : 79);
    const int left = phoneLabel()->x();
    QNTextField *phone = phoneField();
    // The phone field runs from the caption's left edge to kMargin short of the right edge; qMax
    // keeps the width at 0 or more on a very narrow view.
    phone->setGeometry(left, bottomOf(phoneLabel()) + 10, qMax(0, width - kMargin - left), kFieldHeight);
    phone->setLeftWidth(phone->leftWidth());

    placeCaption(vertifyLabel(), left, bottomOf(phone) + 20);
    QNTextField *vertify = vertifyField();
    // The answer field's width follows the screen, not the view: a 375-point screen gives
    // qRound(240.0) = 240.
    vertify->setGeometry(left, bottomOf(vertifyLabel()) + 10, qRound(0.64 * Device::screenWidth()), kFieldHeight);
    vertify->setLeftWidth(vertify->leftWidth());

    const int codeLeft = rightOf(vertify) + 9;
    // The captcha fills the gap from 9 points right of the answer field to the phone field's right
    // edge, at the answer field's y and height.
    m_authCodeView->setGeometry(codeLeft, vertify->y(), qMax(0, rightOf(phone) - codeLeft), vertify->height());
    exchangeLabel()->setGeometry(m_authCodeView->x(), bottomOf(m_authCodeView) + 10, m_authCodeView->width(),
                                 kCaptionHeight);

    nextButtonn()->setGeometry(left, bottomOf(vertify) + 60, qMax(0, rightOf(phone) - left), kNextButtonHeight);
}

bool QNForgetPasswordViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()) {
        if (event->type() == QEvent::Resize)
            layoutSubviews();
        else if (event->type() == QEvent::MouseButtonPress)
            resignFields();
    }
    // The base filter's result is returned, so resizes and presses still reach the view after
    // being handled here.
    return QNBaseViewController::eventFilter(watched, event);
}

void QNForgetPasswordViewController::resignFields()
{
    phoneField()->clearFocus();
    vertifyField()->clearFocus();
}

void QNForgetPasswordViewController::nextButtonClick()
{
    resignFields();
    const QString phone = phoneField()->text();
    // A number that qn_isMobileNumber rejects stops the flow before the captcha is checked; the
    // error is shown and the screen stays.
    if (!qn::qn_isMobileNumber(phone)) {
        qn::showAccountError(QStringLiteral("请您输入正确手机号"));
        return;
    }
    // An empty answer never matches, even a code that could not be made.
    const QString answer = vertifyField()->text();
    // The comparison ignores case, so "aB3x" matches a code of "Ab3X", as the placeholder "不区分大小写"
    // tells the user.
    if (answer.isEmpty() || answer.compare(m_authCodeView->authCodeStr(), Qt::CaseInsensitive) != 0) {
        qn::showAccountError(QStringLiteral("请您输入正确验证码"));
        return;
    }
    // Each valid tap makes a new step-2 controller; the phone is set before the push because step
    // 2's viewDidLoad reads it into its form.
    auto *bound = new QNBoundPasswordViewController;
    bound->setPhone(phone);
    pushOnNavigationStack(bound);
}
