/*
 * Implements the shared login engine: it restores the stored profile and session, completes a
 * login from a kAchieveUserInfoNotification, and clears everything at logout. Every read and write
 * goes through storedValue and storeValues. These use the in-memory run store while the keychain
 * cannot keep changes. Otherwise they use the user defaults, with the session id in the Keychain.
 * readStoreInfo loads the fields from that store, refreshStoredData writes them back, and
 * cleanStoredData removes the same seven keys. loginWithType installs the one observer that
 * achieveLoginResult needs, and stopWaitingForLoginResult removes it again.
 */
#include "core/account/QNAuthManagementEngine.h"

#include "core/foundation/QNConfiguration.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/SessionManager.h"

#include <QCoreApplication>

#include <string_view>

namespace {

// The constants are plain ASCII identifiers, so Latin-1 conversion gives exactly the stored key
// text.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The signed-today flag is a number (as an NSNumber was, booleans included) or
// absent. The user defaults hand numbers back as text, so text is read as a
// number only when it comes from the store.
enum class SignText { Absent, Parse };

// Booleans become 1 or 0, and numeric types pass unchanged. Text counts only under Parse, trying
// an integer before a double: "3" gives 3, "0.5" gives 0.5, and "yes" or "" give absent.
QVariant signNumber(const QVariant &value, SignText text)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value;
    case QMetaType::QString: {
        if (text == SignText::Absent)
            return {};
        const QString s = value.toString().trimmed();
        bool ok = false;
        if (const qint64 n = s.toLongLong(&ok); ok)
            return QVariant(n);
        if (const double d = s.toDouble(&ok); ok)
            return QVariant(d);
        return {};
    }
    default:
        return {};
    }
}

// Inverse of sourceFromText; any value outside 0 to 3 is written as "NotLogin".
QString sourceText(QNUserSourceType type)
{
    switch (type) {
    case QNUserSourceTypeQQ:
        return QStringLiteral("QQ");
    case QNUserSourceTypeWeibo:
        return QStringLiteral("Weibo");
    case QNUserSourceTypeWeixin:
        return QStringLiteral("Weixin");
    case QNUserSourceTypeOwnApp:
        return QStringLiteral("OwnApp");
    default:
        return QStringLiteral("NotLogin");
    }
}

// Any unknown or empty text, including a missing key read as "", maps to NotLogin.
QNUserSourceType sourceFromText(const QString &text)
{
    if (text == QLatin1String("QQ"))
        return QNUserSourceTypeQQ;
    if (text == QLatin1String("Weibo"))
        return QNUserSourceTypeWeibo;
    if (text == QLatin1String("Weixin"))
        return QNUserSourceTypeWeixin;
    if (text == QLatin1String("OwnApp"))
        return QNUserSourceTypeOwnApp;
    return QNUserSourceTypeNotLogin;
}

// A userInfo value as text; a missing or invalid value is absent (null).
QString infoString(const QVariantMap &info, const char *name)
{
    // A missing or null value stays a null QString, but a present value that converts to no text
    // becomes "", so it is not taken as absent.
    const QVariant v = info.value(key(name));
    if (!v.isValid() || v.isNull())
        return QString();
    const QString s = v.toString();
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

QNAuthManagementEngine &QNAuthManagementEngine::sharedEngine()
{
    // Never destroyed: the engine lives until the process ends, and observers of
    // other static objects may still reach it while those are torn down.
    static QNAuthManagementEngine *const engine = new QNAuthManagementEngine;
    return *engine;
}

QNAuthManagementEngine::QNAuthManagementEngine(QObject *parent)
    : QObject(parent)
    , m_signIns(std::make_shared<QNSignInAttempt::Book>(*this))
{
    // The shared engine is never destroyed, but what a sign-in leaves waiting holds
    // tasks and connections (the keyring's) that must go while the application object
    // is still there.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &QNAuthManagementEngine::endSignIns);
}

QNAuthManagementEngine::~QNAuthManagementEngine()
{
    // Removes the observer whose callback captures this engine, so no later post reaches a
    // destroyed object.
    stopWaitingForLoginResult();
}

QString QNAuthManagementEngine::defaultAvatarUrl()
{
    return QNConfiguration::sharedConfiguration().serverAddress(QStringLiteral("image"))
           + QStringLiteral("/velko/user/2016/0722/default_1.jpg");
}

void QNAuthManagementEngine::initCheck()
{
    m_loginState = QNLoginStateChecking;
    m_runChangedAccount = false;
    // Dropping the run store first means a run-only start reads no session: m_sid is empty, so the
    // state becomes 1 and cleanStoredData touches only memory.
    m_runStore.clear();
    readStoreInfo();
    // Both parts are needed: a stored session whose source text is missing reads as NotLogin and
    // is signed out and cleaned.
    if (!m_sid.isEmpty() && m_userSourceType != QNUserSourceTypeNotLogin) {
        m_loginState = QNLoginStateLoggedIn;
    } else {
        m_loginState = QNLoginStateNotLoggedIn;
        cleanStoredData();
    }
}

void QNAuthManagementEngine::setUserInfo(const QNUserInfo &userInfo)
{
    // readStoreInfo also reloads m_sid and the source from the store, so values set only through
    // the plain setters are replaced.
    m_userInfo = userInfo;
    // A JSON null or text cannot stand for the flag: it is stored as absent.
    storeValues({{kUserNameInfoKey, userInfo.nickName()},
                 {kUserScoreInfoKey, userInfo.score()},
                 {kUserLevelInfoKey, userInfo.level()},
                 {kUserAvatarURLStringInfoKey, userInfo.avatarUrl()},
                 {kUserSignInfoKey, signNumber(userInfo.sign().toVariant(), SignText::Absent)}});
    readStoreInfo();
}

QNSignInAttempt QNAuthManagementEngine::loginWithType(int type)
{
    switch (type) {
    case QNUserSourceTypeQQ:
    case QNUserSourceTypeWeibo:
    case QNUserSourceTypeWeixin:
    case QNUserSourceTypeOwnApp:
        // The source changes even when an observer already exists, so the last call decides which
        // source a result is stored under.
        m_userSourceType = QNUserSourceType(type);
        // A second call while waiting keeps the one observation, so a later result
        // completes the login once (one login notification, one store).
        if (m_loginObserver == 0) {
            m_loginObserver = NotificationCenter::defaultCenter().addObserver(
                key(kAchieveUserInfoNotification), this,
                [this](const Notification &notification) { achieveLoginResult(notification); });
        }
        return m_signIns->begin();
    case QNUserSourceTypeNotLogin:
        break;
    default:
        // No observer is installed here, and the returned attempt is default-constructed.
        m_loginState = QNLoginStateNotLoggedIn;
        break;
    }
    return QNSignInAttempt();
}

void QNAuthManagementEngine::achieveLoginResult(const Notification &notification)
{
    const QVariantMap &info = notification.userInfo;
    // Profile refreshes and similar posts carry source 4: not a login result.
    if (info.value(key(kUserSourceTypeKey)).toInt() == QNUserSourceTypeNotLogin)
        return;

    // Removed before anything is stored or posted: later kAchieveUserInfoNotification posts,
    // including any made by listeners of the login notification, are no longer handled.
    stopWaitingForLoginResult();
    m_sessionRequests.end();
    m_username = infoString(info, kUserNameInfoKey);
    m_score = infoString(info, kUserScoreInfoKey);
    m_level = infoString(info, kUserLevelInfoKey);
    m_photo = infoString(info, kUserAvatarURLStringInfoKey);
    // Text under the sign key counts as absent here, unlike values read back from the store.
    m_sign = signNumber(info.value(key(kUserSignInfoKey)), SignText::Absent);
    m_sid = infoString(info, kUserSidInfoKey);

    if (!m_sid.isEmpty()) {
        // Marks the run so that takeUpStoredSession will no longer replace this sign-in with the
        // stored session.
        if (keepsForTheRunOnly())
            m_runChangedAccount = true;
        refreshStoredData();
        m_loginState = QNLoginStateLoggedIn;
        NotificationCenter::defaultCenter().post(key(kUserDidLoginNotification));
    } else {
        // A result without a session id also drops any previously stored session and resets the
        // source to NotLogin.
        cleanStoredData();
        m_loginState = QNLoginStateRefused;
    }
}

void QNAuthManagementEngine::logout()
{
    // Done before the state and store change, so an answer arriving afterwards finds its attempt
    // superseded.
    m_signIns->supersede();
    if (keepsForTheRunOnly())
        m_runChangedAccount = true;
    m_sessionRequests.end();
    m_loginState = QNLoginStateLoggedOut;
    cleanStoredData();
    NotificationCenter::defaultCenter().post(key(kUserDidLogoutNotification));
}

void QNAuthManagementEngine::takeUpStoredSession(std::function<void()> moveStore,
                                                 std::function<void(bool tookUp)> decided)
{
    // Captures by reference, so it must not outlive this call; the deferred path moves `decided`
    // away and returns without calling it.
    const auto decide = [&decided](bool tookUp) {
        if (decided)
            decided(tookUp);
    };
    if (!keepsForTheRunOnly() || m_runChangedAccount) {
        decide(false);
        return;
    }
    // Re-enters from the start once that sign-in finishes: if it signed someone in,
    // m_runChangedAccount is now set and the call declines.
    if (m_signIns->isAwaitingItsServer()) {
        m_signIns->afterTheOneUnderWay(
            [this, moveStore = std::move(moveStore), decided = std::move(decided)]() mutable {
                takeUpStoredSession(std::move(moveStore), std::move(decided));
            });
        return;
    }
    moveStore();
    // If moveStore did not make the keychain keep changes, nothing is touched and the run stays as
    // it was.
    if (keepsForTheRunOnly()) {
        decide(false);
        return;
    }
    m_runStore.clear();
    // What the run asked while signed out answers nobody in the session it takes up.
    m_sessionRequests.end();
    // The cookie file is reopened before initCheck and before the login is announced.
    SessionManager::reopenCookieFile();
    initCheck();
    if (m_loginState == QNLoginStateLoggedIn)
        NotificationCenter::defaultCenter().post(key(kUserDidLoginNotification));
    decide(true);
}

void QNAuthManagementEngine::endSignIns()
{
    // Clears the attempt book first, then the observer; the login state and fields are left alone.
    m_signIns->clear();
    stopWaitingForLoginResult();
}

bool QNAuthManagementEngine::keepsForTheRunOnly() const
{
    return !Keychain::keepsChanges();
}

QVariant QNAuthManagementEngine::storedValue(const char *name) const
{
    if (keepsForTheRunOnly())
        return m_runStore.value(key(name));
    // A present key whose text is null becomes "", so the caller can tell it apart from an absent
    // session.
    if (name == std::string_view(kUserSidInfoKey)) {
        if (!Keychain::contains(key(name)))
            return {};
        const QString sid = Keychain::stringForKey(key(name));
        return sid.isNull() ? QStringLiteral("") : sid;
    }
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    return defaults.hasKey(key(name)) ? defaults.objectForKey(key(name)) : QVariant();
}

void QNAuthManagementEngine::storeValues(const QList<std::pair<const char *, QVariant>> &values)
{
    // An absent field: no value, or a null text.
    const auto isPresent = [](const QVariant &value) {
        // A null QString counts as absent, but an empty "" is present and gets stored.
        return value.isValid() && !value.isNull()
            && !(value.typeId() == QMetaType::QString && value.toString().isNull());
    };
    // In run-only mode the user defaults and the keychain are never written, so the next start
    // still finds the old session.
    if (keepsForTheRunOnly()) {
        for (const auto &[name, value] : values) {
            if (isPresent(value))
                m_runStore.insert(key(name), value);
            else
                m_runStore.remove(key(name));
        }
        return;
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    bool defaultsChanged = false;
    for (const auto &[name, value] : values) {
        const bool present = isPresent(value);
        if (name == std::string_view(kUserSidInfoKey)) {
            // The session id never goes to the defaults file, not even a stale copy.
            if (defaults.hasKey(key(name))) {
                defaults.removeObjectForKey(key(name));
                defaultsChanged = true;
            }
            // A keychain failure only warns; the in-memory m_sid keeps its value for the run.
            const bool kept = present ? Keychain::setString(value.toString(), key(name))
                                      : Keychain::removeItemForKey(key(name));
            if (!kept)
                qWarning("QNAuthManagementEngine: the session could not be kept in the keychain");
            continue;
        }
        if (present)
            defaults.setObject(value, key(name));
        else
            defaults.removeObjectForKey(key(name));
        defaultsChanged = true;
    }
    // Synchronised once per batch, and only when a defaults key was set or removed; a batch
    // holding only the session id may skip it.
    if (defaultsChanged)
        defaults.synchronize();
}

void QNAuthManagementEngine::readStoreInfo()
{
    const auto text = [this](const char *name) {
        const QVariant v = storedValue(name);
        if (!v.isValid())
            return QString();
        const QString s = v.toString();
        return s.isNull() ? QStringLiteral("") : s;
    };
    m_username = text(kUserNameInfoKey);
    m_score = text(kUserScoreInfoKey);
    m_level = text(kUserLevelInfoKey);
    m_photo = text(kUserAvatarURLStringInfoKey);
    // Parse is used because the user defaults return numbers as text.
    m_sign = signNumber(storedValue(kUserSignInfoKey), SignText::Parse);
    m_sid = text(kUserSidInfoKey);
    m_userSourceType = sourceFromText(storedValue(kUserSourceTypeKey).toString());
}

void QNAuthManagementEngine::refreshStoredData()
{
    // Writes all seven keys from the current fields; the source goes out as text, for example 2 as
    // "Weixin".
    storeValues({{kUserNameInfoKey, m_username},
                 {kUserScoreInfoKey, m_score},
                 {kUserLevelInfoKey, m_level},
                 {kUserAvatarURLStringInfoKey, m_photo},
                 {kUserSignInfoKey, m_sign},
                 {kUserSidInfoKey, m_sid},
                 {kUserSourceTypeKey, sourceText(m_userSourceType)}});
}

void QNAuthManagementEngine::storeAvatarURLString(const QString &avatarURLString)
{
    storeValues({{kUserAvatarURLStringInfoKey, avatarURLString}});
}

void QNAuthManagementEngine::cleanStoredData()
{
    QList<std::pair<const char *, QVariant>> removed;
    // Each of the seven keys is given an invalid value, which storeValues turns into a removal,
    // including the session id in the Keychain.
    for (const char *name : {kUserNameInfoKey, kUserScoreInfoKey, kUserLevelInfoKey, kUserAvatarURLStringInfoKey,
                             kUserSignInfoKey, kUserSidInfoKey, kUserSourceTypeKey})
        removed.append({name, QVariant()});
    storeValues(removed);
    m_runStore.clear();

    m_username = QString();
    m_score = QString();
    m_level = QString();
    m_photo = QString();
    m_sign = QVariant();
    m_sid = QString();
    m_userSourceType = QNUserSourceTypeNotLogin;
}

bool QNAuthManagementEngine::hasSignedToday() const
{
    // Absent, 0, 0.0 or a false flag (stored as 0) give false; 1 or 2 give true.
    return m_sign.isValid() && m_sign.toDouble() != 0;
}

bool QNAuthManagementEngine::isDefaultfAvatar() const
{
    // An exact text comparison with an address built from the current image server, so a photo
    // kept from another server address never matches.
    return m_photo == defaultAvatarUrl();
}

void QNAuthManagementEngine::setSign(const QVariant &sign)
{
    m_sign = signNumber(sign, SignText::Absent);
}

void QNAuthManagementEngine::stopWaitingForLoginResult()
{
    // 0 stands for no observer, which is also what isWaitingForLoginResult tests.
    if (m_loginObserver != 0) {
        NotificationCenter::defaultCenter().removeObserver(m_loginObserver);
        m_loginObserver = 0;
    }
}
