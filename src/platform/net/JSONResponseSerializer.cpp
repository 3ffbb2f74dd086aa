/*
 * Turns an HTTP reply into a JSON value. responseObjectForResponse() first validates the status
 * (200–299 by default) and the content type. It stops only when the error chain says the content
 * cannot be decoded. Otherwise it parses the body, optionally strips null members, and reports a
 * decode error with the validation error beneath it.
 */
#include "platform/net/JSONResponseSerializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

JSONResponseSerializer::JSONResponseSerializer()
{
    // Accepts every status from 200 through 299 inclusive.
    for (int code = 200; code < 300; ++code)
        m_statusCodes.insert(code);
    // Subclasses may adjust what they accept; go through the virtual setter's
    // effect by assigning directly here and letting subclasses re-assign.
    m_contentTypes = {QStringLiteral("application/json"), QStringLiteral("text/json"),
                      QStringLiteral("text/javascript")};
}

JSONResponseSerializer::~JSONResponseSerializer() = default;

void JSONResponseSerializer::setAcceptableContentTypes(const QSet<QString> &types)
{
    m_contentTypes = types;
}

bool JSONResponseSerializer::validateResponse(const HTTPURLResponse &response, const QByteArray &data,
                                              Error *error) const
{
    Error validationError;
    bool valid = true;
    const QString mime = response.mimeType();
    // An empty body passes whatever its content type, and an empty set of types accepts every
    // type.
    if (!data.isEmpty() && !m_contentTypes.isEmpty() && !m_contentTypes.contains(mime)) {
        valid = false;
        validationError = Error(QString::fromLatin1(kResponseSerializationErrorDomain), URLErrorCannotDecodeContentData,
                                {{QString::fromLatin1(kLocalizedDescriptionKey),
                                  QStringLiteral("Request failed: unacceptable content-type: %1").arg(mime)},
                                 {QString::fromLatin1(kResponseErrorKeyStatus), response.statusCode},
                                 {QString::fromLatin1(kResponseErrorKeyData), data}});
    }
    // With both checks failing, the status error becomes the outer error and the content-type
    // error its underlying one. Example: status 500 with a "text/html" body gives a
    // bad-server-response error that wraps a cannot-decode error.
    if (!m_statusCodes.isEmpty() && !m_statusCodes.contains(response.statusCode)) {
        Error statusError(QString::fromLatin1(kResponseSerializationErrorDomain), URLErrorBadServerResponse,
                          {{QString::fromLatin1(kLocalizedDescriptionKey),
                            QStringLiteral("Request failed: status %1").arg(response.statusCode)},
                           {QString::fromLatin1(kResponseErrorKeyStatus), response.statusCode},
                           {QString::fromLatin1(kResponseErrorKeyData), data}});
        if (!validationError.isNull())
            statusError.setUnderlyingError(validationError);
        validationError = statusError;
        valid = false;
    }
    // The caller's error is written only on failure; on success it stays as it was.
    if (!valid && error)
        *error = validationError;
    return valid;
}

bool JSONResponseSerializer::isUndecodableContentError(const Error &error)
{
    // Walks the whole underlying-error chain, so a content-type failure wrapped under a status
    // failure is still found.
    for (Error e = error; !e.isNull(); e = e.underlyingError()) {
        if (e.domain == QLatin1String(kResponseSerializationErrorDomain) && e.code == URLErrorCannotDecodeContentData)
            return true;
    }
    return false;
}

QJsonValue JSONResponseSerializer::decodeJSON(const QByteArray &data, Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    // A parse error or a null document both give an undefined value; otherwise the result is the
    // document's object or array.
    if (parseError.error != QJsonParseError::NoError || doc.isNull()) {
        if (error)
            *error = Error(QString::fromLatin1(kJSONErrorDomain), kJSONErrorCodeInvalidJSON,
                           {{QString::fromLatin1(kLocalizedDescriptionKey),
                             QStringLiteral("The data couldn't be read because it isn't in the correct format.")}});
        return QJsonValue(QJsonValue::Undefined);
    }
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

QJsonValue JSONResponseSerializer::removingNullValues(const QJsonValue &value)
{
    // Only null members of objects are dropped; nulls inside arrays stay, so the indexes are kept.
    // Example: {"a":null,"b":[null,{"c":null}]} becomes {"b":[null,{}]}.
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) {
            if (!it.value().isNull())
                out.insert(it.key(), removingNullValues(it.value()));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(removingNullValues(v));
        return out;
    }
    return value;
}

// The one place a subclass can change how the body is parsed; the rest of
// responseObjectForResponse() stays the same.
QJsonValue JSONResponseSerializer::decodeBody(const QByteArray &data, Error *error) const
{
    return decodeJSON(data, error);
}

QJsonValue JSONResponseSerializer::responseObjectForResponse(const HTTPURLResponse &response, const QByteArray &data,
                                                             Error *error)
{
    Error validationError;
    // Only an undecodable content type stops here. A bad status alone still lets the body be
    // decoded, with the status error passed back to the caller.
    if (!validateResponse(response, data, &validationError) && isUndecodableContentError(validationError)) {
        if (error)
            *error = validationError;
        return QJsonValue(QJsonValue::Undefined);
    }
    // The validation result, null when the reply was valid, is handed back even when decoding goes
    // on, so a bad status reaches the caller along with the body.
    if (error)
        *error = validationError;
    // An empty body, or one made of a single space, gives an undefined value with no decode error.
    if (data.isEmpty() || data == " ")
        return QJsonValue(QJsonValue::Undefined);

    Error decodeError;
    QJsonValue object = decodeBody(data, &decodeError);
    // Null stripping runs on the undefined value of a failed parse too, where it changes nothing.
    if (m_removeNulls)
        object = removingNullValues(object);
    if (!decodeError.isNull() && error) {
        // A decode error keeps any underlying error it already has; otherwise the validation
        // error, possibly null, is placed beneath it.
        if (decodeError.underlyingError().isNull())
            decodeError.setUnderlyingError(validationError);
        *error = decodeError;
    }
    return object;
}
