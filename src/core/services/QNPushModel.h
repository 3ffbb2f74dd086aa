#pragma once

#include "core/services/QNAuthorFilteredModel.h"
#include "platform/net/LatestRequest.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

class DataTask;
struct Notification;

// Keeps the device's push registration and its sender tags in step with the main
// application server ("idevice/register", "idevice/gettags").
//
// Its filter (starting at 0, no sender) stands for the senders pushed to this
// device. Whenever a transition gives tags that the server has not yet accepted
// for the current session and device token, or that a registration still on its way
// would replace, the model registers them ("method" "replace"). What the server accepted (reply code 1) is booked in the keychain
// under "<session id>-<device token>-tags" with the value
// "<session id>-<device token>-<tags>" (an absent session id or token is written
// "(null)"); a refused or failed registration books nothing, so the same tags are
// sent again the next time they are asked for.
//
// At login it reads the server's tags and registers them for the new session; at
// logout it resets the device to tags "0" — always, when it has a device token, so
// that the previous user's senders stop reaching the device. That reset is owed
// until the push server accepts it: it goes out again with the logouts the account
// server has not answered (QNPendingLogout), at the next start and when the
// network comes back, as long as nobody has signed in since.
//
// One tags read and one tags registration count at a time: a later one supersedes
// (cancels) the one under way, whose answer then reaches nobody, and a change of the
// filter here (a switch, a login, a logout) supersedes the read under way.
//
// The device token is a secret: it goes to the keychain and the push server only,
// never to the console or the user defaults.
//
// Main thread only; request callbacks hold the model weakly.
class QNPushModel : public QNAuthorFilteredModel
{
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(QNPushModel &model)>;

    // The one push model of the process, created on first use; it observes logins
    // and logouts from then on.
    static QNPushModel &sharedModel();
    // For tests that play several runs in one process: the next sharedModel() is a
    // new model, without the device token of the run before, as a new process's.
    static void resetSharedModel();

    // Public so that tests can make a model of their own (it observes logins and
    // logouts while it lives); the application uses sharedModel() only.
    explicit QNPushModel(QObject *parent = nullptr);
    ~QNPushModel() override;

    QString deviceToken() const { return m_deviceToken; }
    // A new token from the platform: unregisters a different token registered
    // before ("method" "delete"), keeps the new one (also in the keychain), then
    // registers it plainly when nobody is logged in, or re-applies the server's
    // tags for the logged-in user. An empty token is ignored.
    void setDeviceToken(const QString &deviceToken);

    // While logged in: reads the server's tags into the filter (no transition) and
    // then calls the handler. Nothing happens, and the handler is not called, when
    // nobody is logged in or the read fails or is refused, nor when the filter was
    // changed here (a transition, a login or a logout) after the read was asked for:
    // the server's answer then predates what the device holds. A read asked while
    // another is under way supersedes it; the answer of the later read serves the
    // handlers of both.
    void refreshAuthorFilterWithCompletionHandler(CompletionHandler completionHandler = {});

    // Sends the tags reset of the last logout again, unless the push server has
    // accepted it, someone is signed in now (their own registration decides the
    // device's tags), or it is on its way. It goes without cookies: it names no
    // user's session.
    void sendPendingTagsReset();

    // The transition, then a tags registration unless the server already accepted
    // these tags for this session and token.
    void updateAuthorFilter(unsigned kind, bool status) override;

    // Registers `deviceToken` without tags. Registration results are not looked
    // at, so the handler is never called.
    void registerDeviceToken(const QString &deviceToken, CompletionHandler completionHandler = {});

    // "<session id>-<device token>-tags", the keychain key of the booked tags.
    static QString tagsKeychainKey(const QString &sid, const QString &deviceToken);

Q_SIGNALS:
    // After each successful read of the server's tags, once the completion handler
    // (and with it a re-application of the filter) has run.
    void authorFilterRefreshed();

private:
    using Success = std::function<void(QNPushModel &model)>;
    using Failure = std::function<void(QNPushModel &model, const Error &error)>;

    // POST "idevice/register" with the parameters as a form body. A transport error
    // calls failure with the error, reply code 1 success, any other reply failure
    // with no error. Returns the task, already sent.
    DataTask *registerVelkoWithParameters(const QVariantMap &parameters, Success success, Failure failure);
    // The same, without the cookie store's cookies (and keeping none its reply sets)
    // unless `handlesCookies`.
    DataTask *sendRegistration(const QVariantMap &parameters, bool handlesCookies, Success success, Failure failure);
    // The registration parameters of `oldToken` with "method" "delete".
    void unrigsterTokenOnVelko(const QString &oldToken, Success success, Failure failure);
    void userDidLoginNotification(const Notification &notification);
    void userDidLogoutNotification(const Notification &notification);
    // Reads the server's tags, then registers them for this session and token
    // unless they are already booked.
    void reapplyAuthorFilter();
    // Registers the tags of the current filter unless they are booked and no
    // registration of other tags is on its way (or the same registration is on its
    // way); `always` registers them even then.
    void registerAuthorFilterTags(bool always);
    // Sends a tags registration ("method" "replace") of `tags` for `deviceToken`,
    // superseding the one under way, and books it under `sid` once the server has
    // accepted it.
    void sendTagsRegistration(const QString &sid, const QString &deviceToken, const QString &tags,
                              bool handlesCookies);
    // Whether the registration under way books `booking`.
    bool isRegistering(const QString &booking) const;
    // The filter changed here (a switch, a login, a logout): a tags read under way
    // would bring back what it was.
    void supersedeTagsRead();

    QString m_deviceToken;
    // The session whose tags this model last registered; its booking is dropped at
    // logout, because the reset to "0" overrides whatever it says.
    QString m_sessionId;
    LatestRequest m_tagsRead;
    // Whoever asked for the read under way (or for the reads it superseded).
    QList<CompletionHandler> m_tagsReadHandlers;
    LatestRequest m_tagsRegistration;
    // The booking text of the registration under way.
    QString m_registeringBooking;
};
