#include "core/services/QNPushModel.h"

#include "core/account/QNAccountConstants.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNValidator.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"
#include "core/services/PushParameters.h"
#include "core/services/QNServicesConstants.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/NotificationCenter.h"

#include <QJsonArray>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace {

// How an absent value is written into the booking texts.
QString orNull(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("(null)") : text;
}

QString bookingText(const QString &sid, const QString &deviceToken, const QString &tags)
{
    return orNull(sid) + QLatin1Char('-') + orNull(deviceToken) + QLatin1Char('-') + tags;
}

// The tags part of a booking: the text after its last "-"; null without a booking.
QString bookedTags(const QString &key)
{
    const QString booking = Keychain::stringForKey(key);
    if (booking.isNull())
        return QString();
    return booking.mid(booking.lastIndexOf(QLatin1Char('-')) + 1);
}

// The server's tags sorted ascending (numbers by value, anything else by text) and
// joined with ",": [2, 1] gives "1,2", [] gives "".
QString joinedServerTags(const QJsonValue &data)
{
    QJsonArray array = QNValidator::validArray(data);
    QList<QJsonValue> tags(array.begin(), array.end());
    std::stable_sort(tags.begin(), tags.end(), [](const QJsonValue &a, const QJsonValue &b) {
        if (a.isDouble() && b.isDouble())
            return a.toDouble() < b.toDouble();
        return QNValidator::validString(a) < QNValidator::validString(b);
    });
    QStringList texts;
    for (const QJsonValue &tag : tags)
        texts << QNValidator::validString(tag);
    return texts.join(QLatin1Char(','));
}

} // namespace

namespace {
QNPushModel *&sharedInstance()
{
    // Never destroyed by the application: request callbacks and observers may reach
    // it until the end.
    static QNPushModel *model = nullptr;
    return model;
}
} // namespace

QNPushModel &QNPushModel::sharedModel()
{
    QNPushModel *&model = sharedInstance();
    if (!model)
        model = new QNPushModel;
    return *model;
}

void QNPushModel::resetSharedModel()
{
    delete std::exchange(sharedInstance(), nullptr);
}

QNPushModel::QNPushModel(QObject *parent)
    : QNAuthorFilteredModel(parent)
{
    setAuthorFilter(QNAuthorFilterNone);
    m_sessionId = QNAuthManagementEngine::sharedEngine().sid();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(QString::fromLatin1(kUserDidLoginNotification), this,
                       [this](const Notification &notification) { userDidLoginNotification(notification); });
    center.addObserver(QString::fromLatin1(kUserDidLogoutNotification), this,
                       [this](const Notification &notification) { userDidLogoutNotification(notification); });
}

QNPushModel::~QNPushModel() = default;

QString QNPushModel::tagsKeychainKey(const QString &sid, const QString &deviceToken)
{
    return bookingText(sid, deviceToken, QStringLiteral("tags"));
}

void QNPushModel::setDeviceToken(const QString &deviceToken)
{
    if (deviceToken.isEmpty()) {
        qWarning("QNPushModel: ignoring an empty device token");
        return;
    }
    const QString registeredToken = Keychain::stringForKey(QString::fromLatin1(kDeviceTokenKeychainKey));
    if (!registeredToken.isEmpty() && registeredToken != deviceToken)
        unrigsterTokenOnVelko(registeredToken, {}, {});

    m_deviceToken = deviceToken;
    if (!Keychain::setString(deviceToken, QString::fromLatin1(kDeviceTokenKeychainKey)))
        qWarning("QNPushModel: the device token could not be kept in the keychain");

    if (QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn)
        registerDeviceToken(deviceToken, {});
    else
        reapplyAuthorFilter();
}

void QNPushModel::refreshAuthorFilterWithCompletionHandler(CompletionHandler completionHandler)
{
    if (QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn)
        return;
    if (completionHandler)
        m_tagsReadHandlers << std::move(completionHandler);
    const LatestRequest::Ticket ticket = m_tagsRead.begin();
    // The server knows the user by the session cookie: no parameters of our own.
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("idevice/gettags"), QVariantMap(),
        m_tagsRead.answer(ticket, [this](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            const QList<CompletionHandler> handlers = std::exchange(m_tagsReadHandlers, {});
            const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
            if (error || !envelope.isSuccess())
                return;
            setAuthorFilter(QNAuthorFilterForPushAuthors(joinedServerTags(envelope.data)));
            // A handler may let go of the model (a test's own model, say).
            QPointer<QNPushModel> self(this);
            for (const CompletionHandler &handler : handlers) {
                if (self)
                    handler(*self);
            }
            if (self)
                Q_EMIT self->authorFilterRefreshed();
        }));
    m_tagsRead.attach(ticket, task);
    task->resume();
}

void QNPushModel::supersedeTagsRead()
{
    // The server's tags as they were when the read was asked for would put back what
    // the user (or a login or logout) just changed.
    m_tagsRead.cancel();
    m_tagsReadHandlers.clear();
}

void QNPushModel::updateAuthorFilter(unsigned kind, bool status)
{
    supersedeTagsRead();
    QNAuthorFilteredModel::updateAuthorFilter(kind, status);
    registerAuthorFilterTags(false);
}

void QNPushModel::registerDeviceToken(const QString &deviceToken, CompletionHandler completionHandler)
{
    Q_UNUSED(completionHandler);
    registerVelkoWithParameters(qn::parametersForPushRegistrationWithDeviceToken(deviceToken), {}, {});
}

DataTask *QNPushModel::registerVelkoWithParameters(const QVariantMap &parameters, Success success, Failure failure)
{
    return sendRegistration(parameters, true, std::move(success), std::move(failure));
}

DataTask *QNPushModel::sendRegistration(const QVariantMap &parameters, bool handlesCookies, Success success,
                                        Failure failure)
{
    QPointer<QNPushModel> self(this);
    auto completion = [self, success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
        if (!self)
            return;
        if (error) {
            if (failure)
                failure(*self, error);
            return;
        }
        if (QNReplyEnvelope::fromObject(object).isSuccess()) {
            if (success)
                success(*self);
            return;
        }
        if (failure)
            failure(*self, Error());
    };
    QNSessionManager &client = QNSessionManager::sharedWWWSessionManager();
    const QString path = QStringLiteral("idevice/register");
    const QNRequestEffect effect = QNRequestEffect::Changes;
    DataTask *task = handlesCookies
                         ? client.dataTaskWithMethod("POST", effect, path, parameters, std::move(completion))
                         : client.dataTaskWithoutCookies("POST", effect, path, parameters, QByteArray(),
                                                         std::move(completion));
    task->resume();
    return task;
}

void QNPushModel::unrigsterTokenOnVelko(const QString &oldToken, Success success, Failure failure)
{
    QVariantMap parameters = qn::parametersForPushRegistrationWithDeviceToken(oldToken);
    parameters.insert(QStringLiteral("method"), QStringLiteral("delete"));
    registerVelkoWithParameters(parameters, std::move(success), std::move(failure));
}

void QNPushModel::userDidLoginNotification(const Notification &)
{
    supersedeTagsRead();
    reapplyAuthorFilter();
}

void QNPushModel::userDidLogoutNotification(const Notification &)
{
    // The ended session's booking would stop a later login with the same session
    // from registering its tags again after the reset below.
    if (!m_sessionId.isEmpty()) {
        Keychain::removeItemForKey(tagsKeychainKey(m_sessionId, m_deviceToken));
        m_sessionId.clear();
    }
    // A registration of the ended session's tags still under way must not book them.
    m_tagsRegistration.cancel();
    supersedeTagsRead();
    QNAuthorFilteredModel::updateAuthorFilter(QNAuthorFilterKindClear, true);
    if (!m_deviceToken.isEmpty()
        && !Keychain::setString(m_deviceToken, QString::fromLatin1(kPendingTagsResetKeychainKey)))
        qWarning("QNPushModel: the tags reset still owed to the push server could not be kept in the keychain");
    registerAuthorFilterTags(!m_deviceToken.isEmpty());
}

void QNPushModel::sendPendingTagsReset()
{
    const QString token = Keychain::stringForKey(QString::fromLatin1(kPendingTagsResetKeychainKey));
    if (token.isEmpty() || QNAuthManagementEngine::sharedEngine().loginState() == QNLoginStateLoggedIn)
        return;
    const QString tags = QNPushAuthorsForAuthorFilter(QNAuthorFilterNone);
    if (isRegistering(bookingText(QString(), token, tags)))
        return;
    sendTagsRegistration(QString(), token, tags, false);
}

void QNPushModel::reapplyAuthorFilter()
{
    // Switching on what is already on would leave every filter as it is (0 by
    // clearing); what remains is the registration of the server's tags for this
    // session. It is no change of the user's, so reads still under way stand.
    refreshAuthorFilterWithCompletionHandler([](QNPushModel &model) { model.registerAuthorFilterTags(false); });
}

void QNPushModel::registerAuthorFilterTags(bool always)
{
    const QString tags = QNPushAuthorsForAuthorFilter(authorFilter());
    if (tags.isNull())
        return; // a filter set from outside 0 to 3 has no tags to register
    const QString sid = QNAuthManagementEngine::sharedEngine().sid();
    if (!sid.isEmpty())
        m_sessionId = sid;
    if (!always) {
        // Booked, unless a registration of other tags is on its way: it would leave those
        // on the server (a sender switched off and on again before the server answered).
        if (bookedTags(tagsKeychainKey(sid, m_deviceToken)) == tags && !m_tagsRegistration.isRunning())
            return;
        if (isRegistering(bookingText(sid, m_deviceToken, tags)))
            return;
    }
    sendTagsRegistration(sid, m_deviceToken, tags, true);
}

bool QNPushModel::isRegistering(const QString &booking) const
{
    return m_tagsRegistration.isRunning() && m_registeringBooking == booking;
}

void QNPushModel::sendTagsRegistration(const QString &sid, const QString &deviceToken, const QString &tags,
                                       bool handlesCookies)
{
    QVariantMap parameters = qn::parametersForPushRegistrationWithDeviceToken(deviceToken);
    parameters.insert(QStringLiteral("method"), QStringLiteral("replace"));
    parameters.insert(QStringLiteral("tags"), tags);

    const QString key = tagsKeychainKey(sid, deviceToken);
    const QString booking = bookingText(sid, deviceToken, tags);
    const bool reset = tags == QNPushAuthorsForAuthorFilter(QNAuthorFilterNone);
    const LatestRequest::Ticket ticket = m_tagsRegistration.begin();
    m_registeringBooking = booking;
    DataTask *task = sendRegistration(
        parameters, handlesCookies,
        m_tagsRegistration.answer(ticket, [key, booking, reset, deviceToken](QNPushModel &) {
            if (!Keychain::setString(booking, key))
                qWarning("QNPushModel: the accepted push tags could not be kept in the keychain");
            // Tags "0" reset the device, whoever asked for them.
            const QString pendingKey = QString::fromLatin1(kPendingTagsResetKeychainKey);
            if (reset && Keychain::stringForKey(pendingKey) == deviceToken)
                Keychain::removeItemForKey(pendingKey);
        }),
        // A refusal ends the registration too; it books nothing.
        m_tagsRegistration.answer(ticket, [](QNPushModel &, const Error &) {}));
    m_tagsRegistration.attach(ticket, task);
}
