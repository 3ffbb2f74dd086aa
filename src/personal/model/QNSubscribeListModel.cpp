/*
 * Sends the four subscription requests through one helper, send, which refuses while logged out,
 * adds the session id, unwraps the reply envelope and drops replies once the model is gone. Only
 * the subscription read passes a LatestRequest holder, so a newer read cancels an older one.
 * Adding, deleting and the hot word read run side by side, and each answers on its own.
 */
#include "personal/model/QNSubscribeListModel.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNValidator.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"

#include <QJsonArray>
#include <QPointer>

QNSubscribeListModel::QNSubscribeListModel(QObject *parent)
    : QObject(parent)
{
}

QNSubscribeListModel::~QNSubscribeListModel() = default;

void QNSubscribeListModel::send(QNRequestEffect effect, const QString &path, QVariantMap parameters,
                                ReplyHandler onSuccess, Failure failure, LatestRequest *latest)
{
    const QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // When logged out, the failure callback runs synchronously before send returns, so a caller's
    // failure handler may run inside its own call.
    if (engine.loginState() != QNLoginStateLoggedIn) {
        // Asked for too, though not sent: what was under way is older still.
        if (latest)
            latest->cancel();
        if (failure)
            failure(Error());
        return;
    }
    // Inserted after the login check and over any caller value under the same key, so the request
    // carries the current session id.
    parameters.insert(QStringLiteral("sid"), engine.sid());
    auto reply = [onSuccess = std::move(onSuccess), failure](const HTTPURLResponse &, const QJsonValue &object,
                                                              const Error &error) {
        // The envelope is parsed even when error is set; success needs both no transport error and
        // an accepted code, and anything else reaches failure with the transport error, null when
        // only the server refused.
        const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
        if (!error && envelope.isSuccess()) {
            onSuccess(envelope.data);
            return;
        }
        if (failure)
            failure(error);
    };
    const LatestRequest::Ticket ticket = latest ? latest->begin() : 0;
    DataTaskCompletion completion;
    if (latest) {
        // The holder is one of this model's: while it answers, the model is there.
        completion = latest->answer(ticket, std::move(reply));
    } else {
        // Without a holder, a reply is dropped once the model is destroyed, so onSuccess never
        // touches a deleted this.
        completion = [self = QPointer<QNSubscribeListModel>(this), reply = std::move(reply)](
                         const HTTPURLResponse &response, const QJsonValue &object, const Error &error) {
            if (self)
                reply(response, object, error);
        };
    }
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod("GET", effect, path, parameters, true,
                                                                                   std::move(completion));
    // The task is attached only after it exists, so a later begin on the same holder can cancel
    // this one.
    if (latest)
        latest->attach(ticket, task);
    task->resume();
}

void QNSubscribeListModel::loadSubscribeListOnSuccess(ModelSuccess success, Failure failure)
{
    send(
        QNRequestEffect::Reads, QStringLiteral("subs/getMy"), {},
        [this, success](const QJsonValue &data) {
            m_subscribeItem = subscribeStocksListFromResponse(data);
            if (success)
                success(this);
        },
        failure, &m_subscribeListRead);
}

void QNSubscribeListModel::addSubscribeList(const QString &name, ModelSuccess success, Failure failure)
{
    send(
        QNRequestEffect::Changes, QStringLiteral("subs/addMy"), {{QStringLiteral("name"), name}},
        [this, success](const QJsonValue &) {
            if (success)
                success(this);
        },
        failure);
}

void QNSubscribeListModel::deleteSubscribeList(const QString &subscriptionId, Success success, Failure failure)
{
    send(
        QNRequestEffect::Changes, QStringLiteral("subs/delMy"), {{QStringLiteral("subid"), subscriptionId}},
        [success](const QJsonValue &) {
            if (success)
                success();
        },
        failure);
}

void QNSubscribeListModel::achieveSubscribeListOnSuccess(ModelSuccess success, Failure failure)
{
    send(
        QNRequestEffect::Reads, QStringLiteral("subs/get"), {},
        [this, success](const QJsonValue &data) {
            // The hot word read has no holder, so with two overlapping reads both land and the
            // later answer wins, whichever was sent first.
            m_hotwordItem = hotwordStocksListFromResponse(data);
            if (success)
                success(this);
        },
        failure);
}

QNSubscribeItemList QNSubscribeListModel::subscribeStocksListFromResponse(const QJsonValue &data)
{
    QNSubscribeItemList items;
    // Elements that are not objects are dropped rather than turned into empty records:
    // [{"sid":"1"}, 5] gives one item, in array order.
    for (const QJsonValue &element : QNValidator::validArray(data)) {
        if (element.isObject())
            items << QNSubscribeItem::subscribeStocksItemWithDictionary(element);
    }
    return items;
}

QNHotwordItemList QNSubscribeListModel::hotwordStocksListFromResponse(const QJsonValue &data)
{
    QNHotwordItemList items;
    // Same filtering as the subscription list, keeping the array's order.
    for (const QJsonValue &element : QNValidator::validArray(data)) {
        if (element.isObject())
            items << QNHotwordItem::hotwordStocksItemWithDictionary(element);
    }
    return items;
}
