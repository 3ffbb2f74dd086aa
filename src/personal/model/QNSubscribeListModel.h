#pragma once

#include "core/net/QNRequestEffect.h"
#include "personal/model/QNHotwordItem.h"
#include "personal/model/QNSubscribeItem.h"
#include "platform/foundation/Error.h"
#include "platform/net/LatestRequest.h"

#include <QJsonValue>
#include <QObject>
#include <functional>
#include <optional>

// The user's keyword and stock subscriptions and the recommended hot words on the
// main application server: read the subscriptions ("subs/getMy"), subscribe a name
// ("subs/addMy"), delete one by id ("subs/delMy", the id sent as "subid") and read
// the hot words ("subs/get"). Every request is an authenticated GET carrying the
// session id as "sid".
//
// Outcomes: a reply with "code" 1 is success; any other code reaches the failure
// callback with a null Error (the server's "msg" is not read; callers show their
// own text); a failed transfer reaches it with the transport error. While the
// user is not logged in nothing is sent and the failure callback runs at once,
// with a null Error, before the call returns. The two lists change only on a
// successful read; adding and deleting leave them as they are.
//
// Elements of a "data" array that are not JSON objects are skipped: a record
// needs an object to be read from.
//
// Only the latest read of the subscriptions counts: a read supersedes (cancels) the
// one under way, whose callbacks then never run, so an earlier read answered late
// cannot bring back a list that a subscribe or a delete since has changed.
//
// Main thread only. Replies that arrive after the model is gone call nothing.
class QNSubscribeListModel : public QObject
{
    Q_OBJECT
public:
    using ModelSuccess = std::function<void(QNSubscribeListModel *model)>;
    using Success = std::function<void()>;
    // A null Error: not logged in, or the server refused.
    using Failure = std::function<void(const Error &error)>;

    explicit QNSubscribeListModel(QObject *parent = nullptr);
    ~QNSubscribeListModel() override;

    void loadSubscribeListOnSuccess(ModelSuccess success, Failure failure);
    void addSubscribeList(const QString &name, ModelSuccess success, Failure failure);
    void deleteSubscribeList(const QString &subscriptionId, Success success, Failure failure);
    void achieveSubscribeListOnSuccess(ModelSuccess success, Failure failure);

    // Empty before the first successful read (hasSubscribeItem() tells them apart).
    QNSubscribeItemList subscribeItem() const { return m_subscribeItem.value_or(QNSubscribeItemList()); }
    bool hasSubscribeItem() const { return m_subscribeItem.has_value(); }
    void setSubscribeItem(const QNSubscribeItemList &items) { m_subscribeItem = items; }
    QNHotwordItemList hotwordItem() const { return m_hotwordItem.value_or(QNHotwordItemList()); }
    bool hasHotwordItem() const { return m_hotwordItem.has_value(); }
    void setHotwordItem(const QNHotwordItemList &items) { m_hotwordItem = items; }

private:
    using ReplyHandler = std::function<void(const QJsonValue &data)>;
    // Sends one request unless logged out; calls `onSuccess` with the reply's
    // "data" when the server accepted, `failure` otherwise. With `latest` (a holder of
    // this model's), the request supersedes the one that holder holds, and is
    // superseded in turn.
    void send(QNRequestEffect effect, const QString &path, QVariantMap parameters, ReplyHandler onSuccess,
              Failure failure, LatestRequest *latest = nullptr);
    static QNSubscribeItemList subscribeStocksListFromResponse(const QJsonValue &data);
    static QNHotwordItemList hotwordStocksListFromResponse(const QJsonValue &data);

    LatestRequest m_subscribeListRead;
    std::optional<QNSubscribeItemList> m_subscribeItem;
    std::optional<QNHotwordItemList> m_hotwordItem;
};
