#pragma once

#include "support/StandInServer.h"

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class AccountStandIn;

// What the stand-in servers share about the application's servers.
namespace StandInReplies {

// The reply envelope {"code", "msg"[, "data"]}; an undefined `data` is left out.
ScriptedReply envelope(int code, const QString &msg, const QJsonValue &data = QJsonValue(QJsonValue::Undefined));
// The session ids a request may carry, most explicit first: the "sid" parameter,
// the session header (named after the id, with the value "Cookie:sid"; header
// names may arrive in lower case) and the "PHPSESSID" cookie. Empty ids are left out.
QStringList sessionIds(const RecordedRequest &request);
// The key a stand-in keeps an account's state under, for an account named by a
// test (its key, phone or user name at `accounts`, which may be null): the
// account's key when `accounts` knows it, else the name itself.
QString accountKey(const QString &name, const AccountStandIn *accounts);
// The account a request's session belongs to, as accountKey() gives it: the first
// of its session ids found in `sessions` (sid → account name) or signed in at
// `accounts`. A null QString for none.
QString accountOf(const RecordedRequest &request, const QHash<QString, QString> &sessions,
                  const AccountStandIn *accounts);

// What a captive portal, or a proxy in front of the servers, answers any request
// with: 200 and a page of its own.
ScriptedReply captivePortalPage();
// The rows of a _data() table of 200 replies that carry no JSON object: a captive
// portal's page, an empty body, an array. Adds the columns "contentType" and
// "body" (QByteArray).
void addRowsOfRepliesThatAreNoData();

} // namespace StandInReplies
