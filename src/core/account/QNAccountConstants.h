#pragma once

// Names shared by the account engine, the login screens and the
// observers of logins and logouts: notification names, user-defaults keys and
// the keys of the login notification's userInfo. Each text equals its identifier.

// Posted by the login screens and the profile refresh; completes a pending login.
inline constexpr char kAchieveUserInfoNotification[] = "kAchieveUserInfoNotification";
// Posted by the account engine, with no object and no userInfo.
inline constexpr char kUserDidLoginNotification[] = "kUserDidLoginNotification";
inline constexpr char kUserDidLogoutNotification[] = "kUserDidLogoutNotification";

// User-defaults keys, each also a key of the login notification's userInfo.
inline constexpr char kUserNameInfoKey[] = "kUserNameInfoKey";
inline constexpr char kUserScoreInfoKey[] = "kUserScoreInfoKey";
inline constexpr char kUserLevelInfoKey[] = "kUserLevelInfoKey";
inline constexpr char kUserAvatarURLStringInfoKey[] = "kUserAvatarURLStringInfoKey";
inline constexpr char kUserSignInfoKey[] = "kUserSignInfoKey";
// The session id travels under this key in the login notification; the engine
// keeps it in the Keychain under the same name, never in the user defaults.
inline constexpr char kUserSidInfoKey[] = "kUserSidInfoKey";
// Stored as text ("QQ", "Weibo", "Weixin", "OwnApp", "NotLogin"); a number 0 to 4
// in the login notification.
inline constexpr char kUserSourceTypeKey[] = "kUserSourceTypeKey";
// Only in the outside-account screens' login notifications, value "success"; the
// engine does not read it.
inline constexpr char kUserLoginResultKey[] = "kUserLoginResultKey";

// Values 2 and 5 are not used. Every reader tests only for QNLoginStateLoggedIn.
enum QNLoginState : int {
    QNLoginStateChecking = 0,
    QNLoginStateNotLoggedIn = 1,
    QNLoginStateRefused = 3,
    QNLoginStateLoggedIn = 4,
    QNLoginStateLoggedOut = 6,
};

enum QNUserSourceType : int {
    QNUserSourceTypeQQ = 0,
    QNUserSourceTypeWeibo = 1,
    QNUserSourceTypeWeixin = 2,
    QNUserSourceTypeOwnApp = 3,
    QNUserSourceTypeNotLogin = 4,
};
