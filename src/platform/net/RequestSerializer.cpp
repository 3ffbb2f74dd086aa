/*
 * Builds HTTP requests from a method, a URL text and a parameter map, and keeps the default
 * headers that each built request copies. appendPairs flattens parameters into percent-escaped
 * pairs, and queryStringFromParameters joins them in key order. requestWithMethod appends the
 * query to the URL for methods in m_uriMethods and sends it as a form body for all others. Header
 * names match without regard to case, both here and on URLRequest.
 */
#include "platform/net/RequestSerializer.h"

#include "platform/foundation/Device.h"

#include <QJsonValue>
#include <QStringList>

#include <algorithm>

// Returns the first header whose name matches ignoring case; an absent field gives an empty array.
QByteArray URLRequest::valueForHTTPHeaderField(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// Replaces the first case-insensitive match in place, keeping that entry's name spelling and
// position. Unlike RequestSerializer::setValue, an empty value is stored rather than removing the
// field.
void URLRequest::setValue(const QByteArray &value, const QByteArray &field)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it->first.compare(field, Qt::CaseInsensitive) == 0) {
            it->second = value;
            return;
        }
    }
    headers.append({field, value});
}

namespace {
// Keeps only printable ASCII: a header value must not carry other bytes.
QString toAscii(const QString &text)
{
    // Compatibility decomposition splits "é" into "e" plus a combining mark, so the filter below
    // keeps the "e" instead of losing the letter.
    QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (QChar c : decomposed) {
        // Only 0x20 to 0x7e pass, so CR, LF and other control characters are dropped as well.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            out += c;
    }
    return out;
}

QString variantText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers under 9e15 in magnitude print without a fraction: 3.0 gives "3", while 2.5
        // gives "2.5" at up to 17 significant digits.
        if (d == double(qint64(d)) && qAbs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        if (value.canConvert<QJsonValue>() && value.typeId() == QMetaType::QJsonValue)
            return value.toJsonValue().toVariant().toString();
        return value.toString();
    }
}

// Recurses, and keys are escaped too: {"a":{"b":1}} gives "a%5Bb%5D=1", and {"c":[1,2]} gives
// "c%5B%5D=1&c%5B%5D=2". An empty map or list adds nothing.
void appendPairs(QStringList &pairs, const QString &key, const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            appendPairs(pairs, QStringLiteral("%1[%2]").arg(key, it.key()), it.value());
        return;
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        for (const QVariant &v : value.toList())
            appendPairs(pairs, key + QStringLiteral("[]"), v);
        return;
    }
    // A null or invalid value yields the bare key with no "=".
    if (!value.isValid() || value.isNull()) {
        pairs << RequestSerializer::percentEscapedString(key);
        return;
    }
    pairs << RequestSerializer::percentEscapedString(key) + QLatin1Char('=')
                 + RequestSerializer::percentEscapedString(variantText(value));
}
} // namespace

RequestSerializer::RequestSerializer()
    : m_uriMethods{"GET", "HEAD", "DELETE"}
{
    // setValue drops empty values, so no Accept-Language is preset when the device reports no
    // languages.
    setValue(defaultAcceptLanguage().toLatin1(), "Accept-Language");
    setValue(defaultUserAgent().toLatin1(), "User-Agent");
}

RequestSerializer::~RequestSerializer() = default;

QString RequestSerializer::defaultUserAgent()
{
    // Characters outside printable ASCII in the name, version or model are stripped by toAscii.
    const QString ua = QString::asprintf("%s/%s (%s; iOS %s; Scale/%0.2f)", qPrintable(Device::applicationName()),
                                         qPrintable(Device::applicationVersion()), qPrintable(Device::model()),
                                         qPrintable(Device::systemVersion()), Device::screenScale());
    return toAscii(ua);
}

QString RequestSerializer::defaultAcceptLanguage()
{
    QStringList parts;
    const QStringList languages = Device::preferredLanguages();
    // Takes at most six languages, weighted 1, 0.9, 0.8 down to 0.5. "%0.1g" prints 1.0 as "1".
    for (int i = 0; i < languages.size() && i < 6; ++i) {
        const double q = 1.0 - 0.1 * i;
        parts << QString::asprintf("%s;q=%0.1g", qPrintable(languages.at(i)), q);
    }
    return parts.join(QStringLiteral(", "));
}

QByteArray RequestSerializer::valueForHTTPHeaderField(const QByteArray &field) const
{
    for (const auto &h : m_headers) {
        if (h.first.compare(field, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

void RequestSerializer::setValue(const QByteArray &value, const QByteArray &field)
{
    for (auto it = m_headers.begin(); it != m_headers.end(); ++it) {
        if (it->first.compare(field, Qt::CaseInsensitive) == 0) {
            // An empty value erases an existing field; for a field not present, it leaves nothing
            // to add.
            if (value.isEmpty())
                m_headers.erase(it);
            else
                it->second = value;
            return;
        }
    }
    if (!value.isEmpty())
        m_headers.append({field, value});
}

QString RequestSerializer::percentEscapedString(const QString &string)
{
    const auto allowed = [](char16_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
               || c == '_' || c == '~' || c == '/' || c == '?';
    };
    // Most keys and values need no escaping: they go out as they are.
    if (std::all_of(string.cbegin(), string.cend(), [&](QChar ch) { return allowed(ch.unicode()); }))
        return string;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Escaping works on UTF-8 bytes, so "é" becomes "%C3%A9". Bytes of 0x80 and above are never in
    // the allowed set.
    const QByteArray utf8 = string.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const uchar c = uchar(ch);
        if (allowed(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    // After escaping, every byte is ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(out);
}

QString RequestSerializer::queryStringFromParameters(const QVariantMap &parameters)
{
    // QVariantMap iterates in ascending key order (plain code-unit comparison),
    // which is the order the servers' signatures expect.
    QStringList pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        appendPairs(pairs, it.key(), it.value());
    return pairs.join(QLatin1Char('&'));
}

URLRequest RequestSerializer::requestWithMethod(const QByteArray &method, const QString &URLString,
                                                const QVariantMap &parameters, Error *error) const
{
    URLRequest request;
    request.method = method;
    request.timeoutInterval = m_timeout;
    request.headers = m_headers;

    QString urlText = URLString;
    const QString query = queryStringFromParameters(parameters);
    // The query joins with "&" when the URL text already has a "?", otherwise with "?". An empty
    // query leaves the URL unchanged.
    if (m_uriMethods.contains(method)) {
        if (!query.isEmpty())
            urlText += (urlText.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query;
    } else {
        // A Content-Type already among the default headers is kept, even though the body is always
        // form-encoded.
        if (request.valueForHTTPHeaderField("Content-Type").isEmpty())
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.body = query.toLatin1();
    }
    // The text is already escaped; TolerantMode takes it without encoding it again.
    request.url = QUrl::fromEncoded(urlText.toUtf8(), QUrl::TolerantMode);
    // The request is returned even when its URL is invalid; the error is filled only when a
    // pointer is given.
    if (!request.url.isValid() && error)
        *error = Error(QString::fromLatin1(kURLErrorDomain), URLErrorBadURL,
                       {{QString::fromLatin1(kLocalizedDescriptionKey), QStringLiteral("unsupported URL")}});
    return request;
}
