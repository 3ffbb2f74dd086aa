#pragma once

#include "core/account/QNAccountConstants.h"
#include "core/account/QNSignInAttempt.h"
#include "core/account/QNUserInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/LatestRequest.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

// The process-wide holder of the login state: the login state, the
// account's source, the session id and the profile fields the screens show. It
// restores them at start-up, completes a login when the login screens post
// kAchieveUserInfoNotification, and clears everything at logout, posting
// kUserDidLoginNotification and kUserDidLogoutNotification.
//
// Storage: user name, points, level, avatar address, signed-today number and the
// source's text live in the user defaults under the keys of QNAccountConstants.h.
// The session id is a secret: it lives in the Keychain under "kUserSidInfoKey" and
// never in the user defaults or the console.
//
// A run whose keychain cannot keep changes (its store holds the secrets but did not
// give them at start) cannot read the stored session: it is signed out for itself
// only. Its stored fields then live in memory for the run (a sign-in made in it
// included), and the user defaults and the keychain keep the stored session as it
// was for the next start that can read it.
//
// Absent fields are null QStrings, and an invalid QVariant for `sign`, which
// otherwise always holds a number (anything else given to setSign or found in a
// login result or the store is treated as absent).
//
// Main thread only.
class QNAuthManagementEngine : public QObject
{
    Q_OBJECT
public:
    // The one engine of the process, created on first use with the plain initial
    // state and kept until the process ends.
    static QNAuthManagementEngine &sharedEngine();

    // Public so that tests can make a fresh engine of their own (state 0, source 0,
    // no fields); the application uses sharedEngine() only.
    explicit QNAuthManagementEngine(QObject *parent = nullptr);
    ~QNAuthManagementEngine() override;

    // The image server's default avatar address (isDefaultfAvatar compares with it).
    static QString defaultAvatarUrl();

    // Start-up restore: state 0, readStoreInfo, then 4 for a non-empty stored session
    // with a source other than NotLogin, otherwise 1 and cleanStoredData.
    void initCheck();
    // Profile refresh: keeps the record, stores its fields and reads the store back.
    void setUserInfo(const QNUserInfo &userInfo);
    std::optional<QNUserInfo> userInfo() const { return m_userInfo; }

    // Starts waiting for a login result of source `type` (0 to 3); 4 does nothing;
    // any other value sets the state to 1. At most one observation is kept: calling
    // it again while waiting only changes the source, so the result is handled once.
    // A sign-in of 0 to 3 begins here, superseding the one still out (see
    // QNSignInAttempt); the others begin none and get one that is never current.
    QNSignInAttempt loginWithType(int type);
    bool isWaitingForLoginResult() const { return m_loginObserver != 0; }
    // Completes a pending login from a kAchieveUserInfoNotification; a result whose
    // source is 4 is ignored and the engine keeps waiting.
    void achieveLoginResult(const Notification &notification);
    // State 6, cleanStoredData, kUserDidLogoutNotification. A sign-in still out is
    // superseded first: its answer must not sign the user back in.
    void logout();

    void readStoreInfo();
    void refreshStoredData();
    // For a run whose keychain's store gives the secrets late (an unlock answered
    // after the start had given up): unless the run has signed in or out by itself,
    // `moveStore` makes the keychain keep changes again, and the run takes up the
    // stored session as a start would (the cookie store opens its file, and a stored
    // sign-in is announced as a login). A sign-in that waits for its server goes
    // first: the user's own sign-in wins, and only one that signs nobody in (refused,
    // failed) leaves the run to the stored session. `decided` learns whether the run
    // took it up.
    void takeUpStoredSession(std::function<void()> moveStore, std::function<void(bool tookUp)> decided);
    // The run is over (the application quits, a test ends): the sign-in under way is
    // superseded, the engine stops waiting for its result, and the work that waited
    // for it (taking up the stored session, with the keyring's connection it holds) is
    // dropped undone. The application's quit does it by itself, before the
    // application object goes. The login state and the stored fields stay.
    void endSignIns();
    // Stores the avatar address of the signed-in user (after an upload), where the
    // other stored fields are.
    void storeAvatarURLString(const QString &avatarURLString);
    // Removes the stored fields (and the Keychain's session id), clears the six
    // fields and sets the source to 4; the login state and userInfo stay.
    void cleanStoredData();

    bool hasSignedToday() const;
    bool isDefaultfAvatar() const;

    // The reads asked under the session (the watchlist, the profile): ended whenever a
    // session ends or begins, at logout and at every completed login (with a session id
    // or without), before anyone hears of it. An answer asked for under another session
    // (or under none: a read sent while signed out answering -1 after a sign-in) then
    // reaches nobody. A holder of such a read is made in this scope.
    RequestScope &sessionRequests() { return m_sessionRequests; }

    // Set directly by the login screens and the watchlist model too: no notification,
    // nothing stored.
    QNLoginState loginState() const { return m_loginState; }
    void setLoginState(QNLoginState state) { m_loginState = state; }
    QNUserSourceType userSourceType() const { return m_userSourceType; }
    void setUserSourceType(QNUserSourceType type) { m_userSourceType = type; }

    // Plain accessors: they change the property only, not the stored value.
    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString score() const { return m_score; }
    void setScore(const QString &score) { m_score = score; }
    QString level() const { return m_level; }
    void setLevel(const QString &level) { m_level = level; }
    QString photo() const { return m_photo; }
    void setPhoto(const QString &photo) { m_photo = photo; }
    QVariant sign() const { return m_sign; }
    void setSign(const QVariant &sign);
    QString sid() const { return m_sid; }
    void setSid(const QString &sid) { m_sid = sid; }

private:
    void stopWaitingForLoginResult();
    // Whether the stored fields live in memory for this run (see above).
    bool keepsForTheRunOnly() const;
    // A stored field (invalid when absent), and stores some (an invalid or null
    // value removes its key).
    QVariant storedValue(const char *name) const;
    void storeValues(const QList<std::pair<const char *, QVariant>> &values);

    QString m_username;
    QString m_score;
    QString m_level;
    QString m_photo;
    QVariant m_sign;
    QString m_sid;
    std::optional<QNUserInfo> m_userInfo;
    QNLoginState m_loginState = QNLoginStateChecking;
    QNUserSourceType m_userSourceType = QNUserSourceTypeQQ;
    NotificationCenter::ObserverId m_loginObserver = 0;
    QVariantMap m_runStore;
    // The run signed someone in, or out, by itself while its stored fields lived in
    // memory (a refused sign-in changed nothing).
    bool m_runChangedAccount = false;
    RequestScope m_sessionRequests;
    std::shared_ptr<QNSignInAttempt::Book> m_signIns;
};
