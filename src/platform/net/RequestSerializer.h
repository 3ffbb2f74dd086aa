#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QUrl>
#include <QVariantMap>

// How long a request may take, from being sent to its whole answer, unless it says
// otherwise.
inline constexpr double kDefaultTimeoutInterval = 60.0; // seconds

// A request ready to send.
struct URLRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double timeoutInterval = kDefaultTimeoutInterval; // seconds
    // False: the request takes no cookie from the cookie store and puts none of its
    // reply's there (a request about a session other than the one the store holds).
    bool httpShouldHandleCookies = true;

    QByteArray valueForHTTPHeaderField(const QByteArray &name) const;
    void setValue(const QByteArray &value, const QByteArray &field);
};

// Builds requests from a method, a URL text and parameters. GET, HEAD and DELETE
// carry the parameters as a query, other methods as a form body. Pairs are sorted
// by key and percent-escaped with a strict set (see percentEscapedString), and the
// encoded URL is handed to the network stack as is, so nothing re-encodes it.
class RequestSerializer
{
public:
    RequestSerializer();
    virtual ~RequestSerializer();

    // Default header fields of every request; "User-Agent" and "Accept-Language" are preset.
    QList<QPair<QByteArray, QByteArray>> HTTPRequestHeaders() const { return m_headers; }
    QByteArray valueForHTTPHeaderField(const QByteArray &field) const;
    // An empty value removes the field.
    void setValue(const QByteArray &value, const QByteArray &field);

    double timeoutInterval() const { return m_timeout; }
    void setTimeoutInterval(double seconds) { m_timeout = seconds; }

    QSet<QByteArray> HTTPMethodsEncodingParametersInURI() const { return m_uriMethods; }

    URLRequest requestWithMethod(const QByteArray &method, const QString &URLString,
                                 const QVariantMap &parameters, Error *error = nullptr) const;

    // "key=value&…" sorted ascending by key; nested maps give "k[sub]", lists "k[]".
    static QString queryStringFromParameters(const QVariantMap &parameters);
    // Escapes everything but letters, digits, "-", ".", "_", "~", "/" and "?".
    static QString percentEscapedString(const QString &string);
    static QString defaultUserAgent();
    static QString defaultAcceptLanguage();

private:
    QList<QPair<QByteArray, QByteArray>> m_headers;
    double m_timeout = kDefaultTimeoutInterval;
    QSet<QByteArray> m_uriMethods;
};
