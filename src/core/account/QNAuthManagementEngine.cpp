#include "core/account/QNAuthManagementEngine.h"

#include "core/foundation/QNConfiguration.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"

namespace {

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The signed-today flag is a number (as an NSNumber was, booleans included) or
// absent. The user defaults hand numbers back as text, so text is read as a
// number only when it comes from the store.
enum class SignText { Absent, Parse };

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

QString storedString(const UserDefaults &defaults, const char *name)
{
    if (!defaults.hasKey(key(name)))
        return QString();
    const QString s = defaults.stringForKey(key(name));
    return s.isNull() ? QStringLiteral("") : s;
}

void storeString(UserDefaults &defaults, const QString &value, const char *name)
{
    if (value.isNull())
        defaults.removeObjectForKey(key(name));
    else
        defaults.setObject(value, key(name));
}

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
{
}

QNAuthManagementEngine::~QNAuthManagementEngine()
{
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
    readStoreInfo();
    if (!m_sid.isEmpty() && m_userSourceType != QNUserSourceTypeNotLogin) {
        m_loginState = QNLoginStateLoggedIn;
    } else {
        m_loginState = QNLoginStateNotLoggedIn;
        cleanStoredData();
    }
}

void QNAuthManagementEngine::setUserInfo(const QNUserInfo &userInfo)
{
    m_userInfo = userInfo;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(userInfo.nickName(), key(kUserNameInfoKey));
    defaults.setObject(userInfo.score(), key(kUserScoreInfoKey));
    defaults.setObject(userInfo.level(), key(kUserLevelInfoKey));
    defaults.setObject(userInfo.avatarUrl(), key(kUserAvatarURLStringInfoKey));
    // A JSON null or text cannot stand for the flag: it is stored as absent.
    defaults.setObject(signNumber(userInfo.sign().toVariant(), SignText::Absent), key(kUserSignInfoKey));
    defaults.synchronize();
    readStoreInfo();
}

void QNAuthManagementEngine::loginWithType(int type)
{
    switch (type) {
    case QNUserSourceTypeQQ:
    case QNUserSourceTypeWeibo:
    case QNUserSourceTypeWeixin:
    case QNUserSourceTypeOwnApp:
        m_userSourceType = QNUserSourceType(type);
        // A second call while waiting keeps the one observation, so a later result
        // completes the login once (one login notification, one store).
        if (m_loginObserver == 0) {
            m_loginObserver = NotificationCenter::defaultCenter().addObserver(
                key(kAchieveUserInfoNotification), this,
                [this](const Notification &notification) { achieveLoginResult(notification); });
        }
        break;
    case QNUserSourceTypeNotLogin:
        break;
    default:
        m_loginState = QNLoginStateNotLoggedIn;
        break;
    }
}

void QNAuthManagementEngine::achieveLoginResult(const Notification &notification)
{
    const QVariantMap &info = notification.userInfo;
    // Profile refreshes and similar posts carry source 4: not a login result.
    if (info.value(key(kUserSourceTypeKey)).toInt() == QNUserSourceTypeNotLogin)
        return;

    stopWaitingForLoginResult();
    m_sessionRequests.end();
    m_username = infoString(info, kUserNameInfoKey);
    m_score = infoString(info, kUserScoreInfoKey);
    m_level = infoString(info, kUserLevelInfoKey);
    m_photo = infoString(info, kUserAvatarURLStringInfoKey);
    m_sign = signNumber(info.value(key(kUserSignInfoKey)), SignText::Absent);
    m_sid = infoString(info, kUserSidInfoKey);

    if (!m_sid.isEmpty()) {
        refreshStoredData();
        m_loginState = QNLoginStateLoggedIn;
        NotificationCenter::defaultCenter().post(key(kUserDidLoginNotification));
    } else {
        cleanStoredData();
        m_loginState = QNLoginStateRefused;
    }
}

void QNAuthManagementEngine::logout()
{
    m_sessionRequests.end();
    m_loginState = QNLoginStateLoggedOut;
    cleanStoredData();
    NotificationCenter::defaultCenter().post(key(kUserDidLogoutNotification));
}

void QNAuthManagementEngine::readStoreInfo()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    m_username = storedString(defaults, kUserNameInfoKey);
    m_score = storedString(defaults, kUserScoreInfoKey);
    m_level = storedString(defaults, kUserLevelInfoKey);
    m_photo = storedString(defaults, kUserAvatarURLStringInfoKey);
    m_sign = signNumber(defaults.objectForKey(key(kUserSignInfoKey)), SignText::Parse);
    m_sid = QString();
    if (Keychain::contains(key(kUserSidInfoKey))) {
        m_sid = Keychain::stringForKey(key(kUserSidInfoKey));
        if (m_sid.isNull())
            m_sid = QStringLiteral("");
    }
    m_userSourceType = sourceFromText(defaults.stringForKey(key(kUserSourceTypeKey)));
}

void QNAuthManagementEngine::refreshStoredData()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    storeString(defaults, m_username, kUserNameInfoKey);
    storeString(defaults, m_score, kUserScoreInfoKey);
    storeString(defaults, m_level, kUserLevelInfoKey);
    storeString(defaults, m_photo, kUserAvatarURLStringInfoKey);
    defaults.setObject(m_sign, key(kUserSignInfoKey));
    // The session id never goes to the defaults file, not even a stale copy.
    defaults.removeObjectForKey(key(kUserSidInfoKey));
    defaults.setObject(sourceText(m_userSourceType), key(kUserSourceTypeKey));
    defaults.synchronize();

    const bool stored = m_sid.isNull() ? Keychain::removeItemForKey(key(kUserSidInfoKey))
                                       : Keychain::setString(m_sid, key(kUserSidInfoKey));
    if (!stored)
        qWarning("QNAuthManagementEngine: the session could not be kept in the keychain");
}

void QNAuthManagementEngine::cleanStoredData()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    for (const char *name : {kUserNameInfoKey, kUserScoreInfoKey, kUserLevelInfoKey, kUserAvatarURLStringInfoKey,
                             kUserSignInfoKey, kUserSidInfoKey, kUserSourceTypeKey})
        defaults.removeObjectForKey(key(name));
    defaults.synchronize();
    if (!Keychain::removeItemForKey(key(kUserSidInfoKey)))
        qWarning("QNAuthManagementEngine: the session could not be removed from the keychain");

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
    return m_sign.isValid() && m_sign.toDouble() != 0;
}

bool QNAuthManagementEngine::isDefaultfAvatar() const
{
    return m_photo == defaultAvatarUrl();
}

void QNAuthManagementEngine::setSign(const QVariant &sign)
{
    m_sign = signNumber(sign, SignText::Absent);
}

void QNAuthManagementEngine::stopWaitingForLoginResult()
{
    if (m_loginObserver != 0) {
        NotificationCenter::defaultCenter().removeObserver(m_loginObserver);
        m_loginObserver = 0;
    }
}
