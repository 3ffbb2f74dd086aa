#pragma once

#include "platform/net/RequestSerializer.h"

// The application's request builder: URL = base address + "/" + path, optional
// "User-Agent"/"timestamp" decoration of GET requests, and the session header.
class QNRequestSerializer : public RequestSerializer
{
public:
    bool appendUserAgentAndTimestamp() const { return m_appendUserAgentAndTimestamp; }
    void setAppendUserAgentAndTimestamp(bool on) { m_appendUserAgentAndTimestamp = on; }

    URLRequest requestWithNetworkAddress(const QString &networkAddress, const QString &apiPath,
                                         const QByteArray &method, const QVariantMap &parameters,
                                         bool needAuthentication) const;
    // The same from a session id (empty: no session header) and a clock reading
    // taken beforehand: it reads nothing shared, so it may run on any thread.
    URLRequest requestWithNetworkAddress(const QString &networkAddress, const QString &apiPath,
                                         const QByteArray &method, const QVariantMap &parameters,
                                         const QString &sid, qint64 timestampMSecs) const;

    // Whether text can stand as an HTTP header field name (an RFC 7230 token).
    static bool isValidHeaderName(const QString &name);
    // Seconds since 1970 with six decimals, as the servers expect in "timestamp".
    static QString timestampText(qint64 msecsSinceEpoch);

private:
    bool m_appendUserAgentAndTimestamp = false;
};
