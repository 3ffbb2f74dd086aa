#pragma once

#include "core/account/QNUserInfo.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <QVariantMap>

class Button;
class Label;
class QNTextField;
class QWidget;
class ViewController;

// What the sign-in, sign-up and outside-account screens share: their HUD texts, a
// refused sign-in, and the login result that completes the account engine's
// pending login.
namespace qn {

// An error text in the status HUD, dismissed after `delay` seconds.
void showAccountError(const QString &text, double delay = 2.0);
// A failed sign-in: the error text (2.0 seconds) and login state 3.
void refuseLogin(const QString &text);
// A failed step of a sign-in (the sign-in call or the profile read after it): a
// failure with no answer (a transport error, its outcome unknown or not) says that
// the link failed and nothing of the password; anything else (a refusal by the
// server) says `refusalText`. Either way login state 3.
void failLogin(const Error &error, const QString &refusalText);

// The userInfo of kAchieveUserInfoNotification: the profile's name, points, level
// and avatar, its signed-today flag (left out when the profile has no numeric
// "sign": there is nothing to pass on and a guess would be wrong), the session id and
// the source type as a number; outside accounts add kUserLoginResultKey "success".
QVariantMap loginResult(const QNUserInfo &userInfo, const QString &sid, int sourceType, bool outsideAccount);
// Posts the result with no object, so that the engine completes its pending login.
void postLoginResult(const QVariantMap &result);
// A completed sign-in: "登录成功" (2.0 seconds), login state 4, the result posted,
// and the screen's stack back at its root (when the screen is still there).
void completeLogin(const QVariantMap &result, ViewController *screen);
// The screen's navigation stack back at its root, animated; nothing without a screen.
void popToRoot(ViewController *screen);

// The account screens' light grey "ececec" behind their forms.
void setAccountBackground(QWidget *view);

// The parts the account forms are made of, shown and added to `parent`:
// a one-line, left-aligned caption in "7a7a7a";
Label *makeAccountCaption(const QString &text, const char *name, double fontSize, QWidget *parent);
// a borderless white text field with its text in the system font of `fontSize`
// and corners rounded to 0.15 of `height`;
QNTextField *makeAccountField(const char *name, double fontSize, double height, QWidget *parent);
// a secure text field: hidden text, kept out of the clipboard and the input
// method's predictions;
void makeSecureEntry(QNTextField *field);
// a "00a0e9" button with a centred white title, corners rounded to 0.15 of `height`.
Button *makeAccountButton(const QString &title, const char *name, double fontSize, double height, QWidget *parent);

} // namespace qn
