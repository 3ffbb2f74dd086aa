/*
 * Gathers the sign-in outcomes and the form parts that the account screens share. A failed step
 * goes through failLogin, which picks a text by the error's domain and passes it to refuseLogin;
 * that shows the text through showAccountError and then sets the refused login state. A success
 * builds its map with loginResult and hands it to completeLogin, which shows the success text,
 * sets the logged-in state, posts the map and pops the screen's stack. The widget makers build
 * each part as a child of the given parent, style it and show it, so the caller only has to place
 * it.
 */
#include "account/AccountScreenHelpers.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/services/QNStatusHUD.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/text/Fonts.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "ui/QNTextField.h"

#include <QJsonValue>

namespace {
// Seconds the success text stays up in completeLogin, the same as showAccountError's default
// delay.
constexpr double kMessageDelay = 2.0;
// Corner radius as a share of the control's height: a 40-point button gets 6-point corners (0.15 ×
// 40).
constexpr double kCornerRatio = 0.15;

// Turns the char-array keys into QStrings for the map and the notification name; Latin-1 maps each
// byte to one character.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

void qn::showAccountError(const QString &text, double delay)
{
    QNStatusHUD &hud = QNStatusHUD::shared();
    hud.showErrorWithStatus(text);
    hud.dismissWithDelay(delay);
}

void qn::refuseLogin(const QString &text)
{
    showAccountError(text);
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateRefused);
}

void qn::failLogin(const Error &error, const QString &refusalText)
{
    // The link broke, the server was out of reach or its time ran out (also after the
    // request went out): no answer judged the account, signing in again is safe, and
    // a right password must not be doubted.
    const bool noAnswer = error.domain == QLatin1String(kURLErrorDomain);
    // Any other domain, a server refusal included, shows the caller's refusalText instead.
    refuseLogin(noAnswer ? QStringLiteral("网络异常，登录失败，请稍后重试") : refusalText);
}

QVariantMap qn::loginResult(const QNUserInfo &userInfo, const QString &sid, int sourceType, bool outsideAccount)
{
    QVariantMap result{
        {key(kUserNameInfoKey), userInfo.nickName()},
        {key(kUserScoreInfoKey), userInfo.score()},
        {key(kUserLevelInfoKey), userInfo.level()},
        {key(kUserAvatarURLStringInfoKey), userInfo.avatarUrl()},
        {key(kUserSidInfoKey), sid},
        {key(kUserSourceTypeKey), sourceType},
    };
    const QJsonValue sign = userInfo.sign();
    // Only a numeric or boolean sign is passed on; a string, null or missing sign leaves the key
    // out of the map.
    if (sign.isDouble() || sign.isBool())
        result.insert(key(kUserSignInfoKey), sign.toVariant());
    // Only outside-account logins carry the result key; own-account results have no such entry.
    if (outsideAccount)
        result.insert(key(kUserLoginResultKey), QStringLiteral("success"));
    return result;
}

void qn::postLoginResult(const QVariantMap &result)
{
    NotificationCenter::defaultCenter().post(key(kAchieveUserInfoNotification), nullptr, result);
}

void qn::completeLogin(const QVariantMap &result, ViewController *screen)
{
    QNStatusHUD &hud = QNStatusHUD::shared();
    hud.showSuccessWithStatus(QStringLiteral("登录成功"));
    hud.dismissWithDelay(kMessageDelay);
    // The logged-in state is set before the post, so it is already in place when the notification
    // goes out.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    postLoginResult(result);
    // Popping comes last; a null screen skips only this step, and the login is already complete by
    // then.
    popToRoot(screen);
}

void qn::popToRoot(ViewController *screen)
{
    if (!screen)
        return;
    // A screen that is not inside a navigation stack is left where it is.
    if (NavigationController *navigation = screen->navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void qn::setAccountBackground(QWidget *view)
{
    QPalette pal = view->palette();
    // Only the Window role is replaced; the other roles keep the palette the widget already had.
    pal.setColor(QPalette::Window, qn::colorWithHexString(QStringLiteral("ececec")));
    view->setPalette(pal);
}

Label *qn::makeAccountCaption(const QString &text, const char *name, double fontSize, QWidget *parent)
{
    auto *label = new Label(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextColor(qn::colorWithHexString(QStringLiteral("7a7a7a")));
    label->setFont(Fonts::systemFontOfSize(fontSize));
    label->setNumberOfLines(1);
    label->show();
    return label;
}

QNTextField *qn::makeAccountField(const char *name, double fontSize, double height, QWidget *parent)
{
    auto *field = new QNTextField(parent);
    field->setObjectName(QLatin1String(name));
    field->setFontSize(fontSize);
    // A line edit has no corner radius of its own; the style sheet rounds the white
    // background and leaves the font and the text margins alone.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: white; border-radius: %1px; }")
                             .arg(kCornerRatio * height));
    field->show();
    return field;
}

void qn::makeSecureEntry(QNTextField *field)
{
    // Password echo also keeps the text out of the clipboard and the input
    // method's predictions.
    field->setEchoMode(QLineEdit::Password);
    // OR-ed into the current hints, so hints set elsewhere are kept.
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData
                               | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}

Button *qn::makeAccountButton(const QString &title, const char *name, double fontSize, double height,
                              QWidget *parent)
{
    auto *button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setBackgroundColor(qn::colorWithHexString(QStringLiteral("00a0e9")));
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setTitleFont(Fonts::systemFontOfSize(fontSize));
    button->setContentAlignment(Qt::AlignCenter);
    button->setCornerRadius(kCornerRatio * height);
    button->setCursor(Qt::PointingHandCursor);
    button->show();
    return button;
}
