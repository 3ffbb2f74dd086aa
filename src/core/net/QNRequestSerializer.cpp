#include "core/net/QNRequestSerializer.h"

#include "core/account/QNAuthManagementEngine.h"

#include <QDateTime>

bool QNRequestSerializer::isValidHeaderName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar ch : name) {
        const ushort c = ch.unicode();
        const bool tchar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || QStringView(u"!#$%&'*+-.^_`|~").contains(ch);
        if (!tchar)
            return false;
    }
    return true;
}

QString QNRequestSerializer::timestampText(qint64 msecsSinceEpoch)
{
    const double seconds = double(msecsSinceEpoch) / 1000.0;
    // Six decimals, as printf's "%lf" writes them (the servers read that form).
    return QString::number(seconds, 'f', 6);
}

URLRequest QNRequestSerializer::requestWithNetworkAddress(const QString &networkAddress, const QString &apiPath,
                                                         const QByteArray &method, const QVariantMap &parameters,
                                                         bool needAuthentication) const
{
    return requestWithNetworkAddress(networkAddress, apiPath, method, parameters,
                                     needAuthentication ? QNAuthManagementEngine::sharedEngine().sid() : QString(),
                                     QDateTime::currentMSecsSinceEpoch());
}

URLRequest QNRequestSerializer::requestWithNetworkAddress(const QString &networkAddress, const QString &apiPath,
                                                         const QByteArray &method, const QVariantMap &parameters,
                                                         const QString &sid, qint64 timestampMSecs) const
{
    // A path that starts with "/" keeps its double slash: the servers route it that way.
    const QString urlText = networkAddress + QLatin1Char('/') + apiPath;

    QVariantMap effective = parameters;
    if (method == "GET" && m_appendUserAgentAndTimestamp) {
        effective = {
            {QStringLiteral("User-Agent"),
             QString::fromLatin1(valueForHTTPHeaderField("User-Agent")).replace(QLatin1Char('/'), QLatin1Char(':'))},
            {QStringLiteral("timestamp"), timestampText(timestampMSecs)},
        };
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            effective.insert(it.key(), it.value());
    }

    Error ignored; // an encoding failure still yields a request; sending it reports the failure
    URLRequest request = requestWithMethod(method, urlText, effective, &ignored);

    // The servers read the session id as a header *name*. An id that cannot be a
    // header name would make the request malformed, so it is left out instead
    // (the session cookie and the "sid" parameter still identify the user).
    if (!sid.isEmpty() && isValidHeaderName(sid))
        request.setValue("Cookie:sid", sid.toLatin1());
    return request;
}
