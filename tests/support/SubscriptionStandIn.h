#pragma once

#include "support/StandInServer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class AccountStandIn;

// The subscription paths of the main application server, played on a
// StandInServer: "subs/getMy" (the account's subscriptions), "subs/addMy" (with
// "name"), "subs/delMy" (with "subid") and "subs/get" (the recommended hot words).
// Subscriptions belong to an account (its key at the account stand-in, whichever
// road it signed in by; tests name it by key, phone or user name) and are found
// through the session
// ("sid" parameter, the session header or the session cookie); a request without
// a known session is answered {"code":-1}. Ids are handed out as text, counting
// up, and deletions match the id text exactly.
class SubscriptionStandIn : public QObject
{
    Q_OBJECT
public:
    struct Subscription {
        QString id;
        QString name;
        QString time; // "yyyy-MM-dd HH:mm:ss", Beijing time
    };

    explicit SubscriptionStandIn(QObject *parent = nullptr);
    ~SubscriptionStandIn() override;

    // Installs the handlers on `server`. Sessions are looked up in `accounts` (when
    // given) and among those added with addSession().
    void install(StandInServer &server, AccountStandIn *accounts = nullptr);
    void addSession(const QString &sid, const QString &account);

    // The names a new account starts with (the demo account's too).
    static QStringList defaultSubscriptions();
    // An account seen for the first time starts with defaultSubscriptions().
    QList<Subscription> subscriptions(const QString &account);
    QStringList subscriptionNames(const QString &account);
    void setSubscriptions(const QString &account, const QList<Subscription> &subscriptions);

    QStringList hotwords() const { return m_hotwords; }
    void setHotwords(const QStringList &hotwords) { m_hotwords = hotwords; }

    // Answers `path` ("/subs/addMy") with {"code": code, "msg": msg} instead of its
    // own logic, until cleared.
    void setScriptedCode(const QByteArray &path, int code, const QString &msg = QString());
    void clearScriptedCode(const QByteArray &path) { m_scripted.remove(path); }

private:
    ScriptedReply getMy(const RecordedRequest &request);
    ScriptedReply addMy(const RecordedRequest &request);
    ScriptedReply delMy(const RecordedRequest &request);
    ScriptedReply hotwordList(const RecordedRequest &request);

    QString accountOf(const RecordedRequest &request) const;
    QList<Subscription> &subscriptionsOf(const QString &accountKey);
    Subscription make(const QString &name);

    AccountStandIn *m_accounts = nullptr;
    QHash<QString, QString> m_sessions; // sid → account name
    QHash<QString, QList<Subscription>> m_subscriptions; // account key → subscriptions
    QStringList m_hotwords;
    QHash<QByteArray, QPair<int, QString>> m_scripted;
    int m_nextId = 101;
};
