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
// The phone of the account a request's session belongs to: the first of its
// session ids found in `sessions` (sid → phone) or signed in at `accounts` (may be
// null). A null QString for none.
QString accountPhone(const RecordedRequest &request, const QHash<QString, QString> &sessions,
                     const AccountStandIn *accounts);

} // namespace StandInReplies
