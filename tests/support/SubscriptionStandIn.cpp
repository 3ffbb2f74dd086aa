#include "support/SubscriptionStandIn.h"

#include "support/AccountStandIn.h"
#include "support/StandInReplies.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimeZone>

using StandInReplies::envelope;

namespace {
// Turns UTF-8 literals, such as the Chinese messages, into QString.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }
} // namespace

SubscriptionStandIn::SubscriptionStandIn(QObject *parent)
    : QObject(parent)
    , m_hotwords{u("新能源汽车"), u("芯片"), u("人工智能"), u("白酒"), u("5G"), u("光伏"),
                 u("锂电池"), u("券商"), u("军工"), u("区块链")}
{
}

SubscriptionStandIn::~SubscriptionStandIn() = default;

void SubscriptionStandIn::install(StandInServer &server, AccountStandIn *accounts)
{
    // m_accounts may be null. Names are then used as keys without translation.
    m_accounts = accounts;
    QPointer<SubscriptionStandIn> self(this);
    const auto add = [&server, self](const QByteArray &path,
                                     ScriptedReply (SubscriptionStandIn::*handler)(const RecordedRequest &)) {
        server.setHandler(QStringLiteral("main"), path, [self, path, handler](const RecordedRequest &request) {
            if (!self)
                return ScriptedReply::json(R"({"code":0,"msg":"unavailable"})", 503);
            // A scripted path answers only code and msg, with no data. The member handler is not
            // called, so no subscription changes.
            if (self->m_scripted.contains(path)) {
                const auto scripted = self->m_scripted.value(path);
                return envelope(scripted.first, scripted.second);
            }
            return (self->*handler)(request);
        });
    };
    add("/subs/getMy", &SubscriptionStandIn::getMy);
    add("/subs/addMy", &SubscriptionStandIn::addMy);
    add("/subs/delMy", &SubscriptionStandIn::delMy);
    add("/subs/get", &SubscriptionStandIn::hotwordList);
}

void SubscriptionStandIn::addSession(const QString &sid, const QString &account)
{
    m_sessions.insert(sid, account);
}

QStringList SubscriptionStandIn::defaultSubscriptions()
{
    return {u("贵州茅台"), u("新能源汽车"), u("招商银行")};
}

QList<SubscriptionStandIn::Subscription> SubscriptionStandIn::subscriptions(const QString &account)
{
    // Names pass through accountKey, so a test may name an account by key, phone or user name and
    // reach the same list.
    return subscriptionsOf(StandInReplies::accountKey(account, m_accounts));
}

QStringList SubscriptionStandIn::subscriptionNames(const QString &account)
{
    QStringList names;
    for (const Subscription &subscription : subscriptions(account))
        names << subscription.name;
    return names;
}

void SubscriptionStandIn::setSubscriptions(const QString &account, const QList<Subscription> &subscriptions)
{
    // This replaces the whole list, so the default seeding never happens for that account.
    m_subscriptions.insert(StandInReplies::accountKey(account, m_accounts), subscriptions);
}

void SubscriptionStandIn::setScriptedCode(const QByteArray &path, int code, const QString &msg)
{
    m_scripted.insert(path, {code, msg});
}

QString SubscriptionStandIn::accountOf(const RecordedRequest &request) const
{
    return StandInReplies::accountOf(request, m_sessions, m_accounts);
}

SubscriptionStandIn::Subscription SubscriptionStandIn::make(const QString &name)
{
    // The timestamp uses a fixed UTC+8 offset, in the form "yyyy-MM-dd HH:mm:ss".
    const QDateTime beijing = QDateTime::currentDateTime().toTimeZone(QTimeZone(8 * 3600));
    // Ids increase across all accounts and are never reused after a delete.
    return Subscription{QString::number(m_nextId++), name, beijing.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
}

QList<SubscriptionStandIn::Subscription> &SubscriptionStandIn::subscriptionsOf(const QString &accountKey)
{
    // Any first access seeds the three defaults, including a read through getMy or
    // subscriptionNames.
    if (!m_subscriptions.contains(accountKey)) {
        QList<Subscription> initial;
        for (const QString &name : defaultSubscriptions())
            initial << make(name);
        m_subscriptions.insert(accountKey, initial);
    }
    return m_subscriptions[accountKey];
}

ScriptedReply SubscriptionStandIn::getMy(const RecordedRequest &request)
{
    const QString account = accountOf(request);
    // Without a known session, each per-account path answers code -1 and touches no state.
    if (account.isEmpty())
        return envelope(-1, u("请先登录"));
    QJsonArray data;
    // The reply's "sid" field carries the subscription id, not a session id.
    for (const Subscription &subscription : subscriptionsOf(account)) {
        data.append(QJsonObject{{QStringLiteral("sid"), subscription.id},
                                {QStringLiteral("name"), subscription.name},
                                {QStringLiteral("in_time"), subscription.time}});
    }
    return envelope(1, QString(), data);
}

ScriptedReply SubscriptionStandIn::addMy(const RecordedRequest &request)
{
    const QString account = accountOf(request);
    if (account.isEmpty())
        return envelope(-1, u("请先登录"));
    // The name comes from the query and is trimmed. An empty name gives code 0, and an exact
    // duplicate gives code 2 without adding anything.
    const QString name = request.queryValue(QStringLiteral("name")).trimmed();
    if (name.isEmpty())
        return envelope(0, u("订阅内容不能为空"));
    QList<Subscription> &list = subscriptionsOf(account);
    for (const Subscription &subscription : std::as_const(list)) {
        if (subscription.name == name)
            return envelope(2, u("已订阅"));
    }
    list << make(name);
    return envelope(1, u("订阅成功"));
}

ScriptedReply SubscriptionStandIn::delMy(const RecordedRequest &request)
{
    const QString account = accountOf(request);
    if (account.isEmpty())
        return envelope(-1, u("请先登录"));
    // The id is matched as a string. A missing or unknown subid gives code 0.
    const QString id = request.queryValue(QStringLiteral("subid"));
    QList<Subscription> &list = subscriptionsOf(account);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            list.removeAt(i);
            return envelope(1, u("删除成功"));
        }
    }
    return envelope(0, u("订阅不存在"));
}

ScriptedReply SubscriptionStandIn::hotwordList(const RecordedRequest &)
{
    QJsonArray data;
    // Hotword ids are their 1-based positions, and every hotword carries the same fixed in_time.
    for (qsizetype i = 0; i < m_hotwords.size(); ++i) {
        data.append(QJsonObject{{QStringLiteral("id"), QString::number(i + 1)},
                                {QStringLiteral("name"), m_hotwords.at(i)},
                                {QStringLiteral("in_time"), QStringLiteral("2016-08-01 09:30:00")}});
    }
    return envelope(1, QString(), data);
}
