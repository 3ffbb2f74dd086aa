#include "account/QNBoundPasswordView.h"

#include "account/AccountScreenHelpers.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/ColorHelpers.h"
#include "core/services/QNStatusHUD.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenFocus.h"
#include "ui/ButtonHelpers.h"
#include "ui/QNTextField.h"

#include <QMouseEvent>

#include <utility>

namespace {
constexpr int kMargin = 15;
constexpr int kFieldHeight = 34;
constexpr int kNextButtonHeight = 40;
constexpr int kCountDownSeconds = 60;

QColor hex(const char *text)
{
    return qn::colorWithHexString(QString::fromLatin1(text));
}

int bottomOf(const QWidget *widget)
{
    return widget->y() + widget->height();
}
} // namespace

QNBoundPasswordView::QNBoundPasswordView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    qn::setAccountBackground(this);
    ScreenFocus::setTabOrder({verifyTextField(), countDownButton(), nextButton()});
}

QNBoundPasswordView::~QNBoundPasswordView() = default;

Label *QNBoundPasswordView::boundLabel()
{
    if (!m_boundLabel)
        m_boundLabel = qn::makeAccountCaption(QString(), "boundLabel", 16, this);
    return m_boundLabel;
}

QNTextField *QNBoundPasswordView::verifyTextField()
{
    if (!m_verifyTextField) {
        QNTextField *field = qn::makeAccountField("verifyTextField", W(14), kFieldHeight, this);
        field->setPlaceholders(QStringLiteral("验证码"));
        field->setPlaceholderColor(QStringLiteral("b6b6b6"));
        // The return key of the form's last field goes on, as "下一步" does.
        connect(field, &QLineEdit::returnPressed, this, &QNBoundPasswordView::nextButtonTouched);
        m_verifyTextField = field;
    }
    return m_verifyTextField;
}

Button *QNBoundPasswordView::countDownButton()
{
    if (!m_countDownButton) {
        m_countDownButton = qn::makeAccountButton(QStringLiteral("点击获取"), "countDownButton", 16, kFieldHeight, this);
        m_countDownButton->setKeyboardRole(Button::Control);
        connect(m_countDownButton, &Button::touchUpInside, this, &QNBoundPasswordView::countDownButtonClick);
    }
    return m_countDownButton;
}

Button *QNBoundPasswordView::nextButton()
{
    if (!m_nextButton) {
        m_nextButton = qn::makeAccountButton(QStringLiteral("下一步"), "nextButton", 15, kNextButtonHeight, this);
        m_nextButton->setKeyboardRole(Button::FormAction);
        connect(m_nextButton, &Button::touchUpInside, this, &QNBoundPasswordView::nextButtonTouched);
    }
    return m_nextButton;
}

void QNBoundPasswordView::layoutSubviews()
{
    const int width = this->width();
    Label *bound = boundLabel();
    const int boundWidth = qMin(bound->sizeThatFits().width(), 250);
    bound->setGeometry((width - boundWidth) / 2, 30, boundWidth, 20);

    QNTextField *verify = verifyTextField();
    verify->setGeometry(kMargin, bottomOf(bound) + 30, qRound(0.6 * width), kFieldHeight);
    verify->setLeftWidth(verify->leftWidth());
    const int countDownLeft = verify->x() + verify->width() + 12;
    countDownButton()->setGeometry(countDownLeft, verify->y(), qMax(0, width - kMargin - countDownLeft),
                                   kFieldHeight);
    nextButton()->setGeometry(kMargin, bottomOf(verify) + 39, qMax(0, width - 2 * kMargin), kNextButtonHeight);
}

void QNBoundPasswordView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNBoundPasswordView::mousePressEvent(QMouseEvent *event)
{
    verifyTextField()->clearFocus();
    QWidget::mousePressEvent(event);
}

void QNBoundPasswordView::countDownButtonClick()
{
    // The button waits its 60 seconds while the request brings a code, so a code on
    // its way is not replaced at every tap; a request that fails leaves nothing to
    // wait for (see codeRequestAnswered).
    Button *button = countDownButton();
    button->setBackgroundColor(hex("bfbfbf"));
    qn::startWithTime(button, kCountDownSeconds, QStringLiteral("点击获取"), QStringLiteral("s"), hex("00a0e9"),
                      hex("8b8a8a"));

    // Whatever pair the form holds belongs to an earlier SMS, which this request's
    // replaces: checked with the new code it could only be refused.
    const quint64 request = ++m_codeRequest;
    m_codeRequestOut = true;
    m_token.clear();
    m_pubKey.clear();
    QPointer<QNBoundPasswordView> self(this);
    QNUserIDLoader::achieveVerifyCode(
        m_phone, QStringLiteral("1"),
        [self, request](const QString &token, const QString &publicKey) {
            if (!self || request != self->m_codeRequest)
                return;
            self->m_token = token;
            self->m_pubKey = publicKey;
            self->codeRequestAnswered(request, true);
        },
        [self, request](const Error &error) {
            if (self && request != self->m_codeRequest)
                return;
            // A null error is the server's refusal, whose message the loader showed.
            if (error)
                qn::showAccountError(QStringLiteral("获取验证码失败"));
            if (self)
                self->codeRequestAnswered(request, false);
        });
}

void QNBoundPasswordView::codeRequestAnswered(quint64 request, bool succeeded)
{
    if (request != m_codeRequest)
        return;
    m_codeRequestOut = false;
    // The request dropped the pair of the code before it and brought none: no code
    // can be checked until another request succeeds, so the user may ask at once.
    if (!succeeded)
        qn::stopCountDown(countDownButton());
    if (!m_waitingCode)
        return;
    const QString code = *std::exchange(m_waitingCode, std::nullopt);
    Q_EMIT codeWaiting(false);
    // A failed request left no pair: the check could only fail, and its
    // "手机验证码校验失败" would hide the request's own message, which says why.
    if (!succeeded)
        return;
    // The check shows nothing while it is out; the spinner of the wait is over.
    QNStatusHUD::shared().dismiss();
    if (m_nextButtonClick)
        m_nextButtonClick(m_token, m_pubKey, code);
}

void QNBoundPasswordView::nextButtonTouched()
{
    if (!m_nextButtonClick)
        return;
    const QString code = verifyTextField()->text();
    // Checked against the pair the form holds now, the code would be refused without
    // the server being asked: its token is still on the way. The latest code typed is
    // the one checked, once.
    if (m_codeRequestOut && !code.isEmpty()) {
        const bool waitingAlready = m_waitingCode.has_value();
        m_waitingCode = code;
        if (!waitingAlready)
            Q_EMIT codeWaiting(true);
        return;
    }
    m_nextButtonClick(m_token, m_pubKey, code);
}
