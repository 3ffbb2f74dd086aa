/*
 * Widens the base JSON decoder. Each acceptable content-type set gains "text/html". A body that
 * fails as invalid JSON is decoded again from its first "{" with three trailing characters cut, or
 * kept as plain text when it has no "{". responseObjectForResponse adds a not-an-object error when
 * setRequiresObject(true) was called.
 */
#include "core/net/QNJSONResponseSerializer.h"

#include <QStringDecoder>

QNJSONResponseSerializer::QNJSONResponseSerializer()
{
    // Passing the base's current set through this class's own override adds "text/html" from
    // construction on.
    setAcceptableContentTypes(acceptableContentTypes());
}

void QNJSONResponseSerializer::setAcceptableContentTypes(const QSet<QString> &types)
{
    QSet<QString> withHtml = types;
    withHtml.insert(QStringLiteral("text/html"));
    JSONResponseSerializer::setAcceptableContentTypes(withHtml);
}

QJsonValue QNJSONResponseSerializer::responseObjectForResponse(const HTTPURLResponse &response, const QByteArray &data,
                                                               Error *error)
{
    Error decodingError;
    const QJsonValue object = JSONResponseSerializer::responseObjectForResponse(response, data, &decodingError);
    // This applies only when decoding succeeded, so a real decoding error is never replaced. A
    // decoded "[]" or "5" still returns its value, now beside this error.
    if (m_requiresObject && decodingError.isNull() && !object.isObject()) {
        decodingError = Error(QString::fromLatin1(kResponseSerializationErrorDomain), URLErrorCannotDecodeContentData,
                              {{QString::fromLatin1(kLocalizedDescriptionKey),
                                QStringLiteral("Request failed: the reply is not a JSON object")},
                               {QString::fromLatin1(kResponseErrorKeyStatus), response.statusCode},
                               {QString::fromLatin1(kResponseErrorKeyData), data}});
    }
    if (error)
        *error = decodingError;
    return object;
}

QJsonValue QNJSONResponseSerializer::decodeBody(const QByteArray &data, Error *error) const
{
    Error decodeError;
    QJsonValue object = decodeJSON(data, &decodeError);
    if (!decodeError.isNull() && decodeError.code == kJSONErrorCodeInvalidJSON) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(data);
        // Bytes that are not UTF-8 cannot be recovered: the decoding error stands.
        if (!utf8.hasError()) {
            const qsizetype first = text.indexOf(QLatin1Char('{'));
            if (first >= 0) {
                // Cut the three stray characters the servers append after the object.
                const qsizetype end = text.size() - 3;
                // When the "{" lies within the last three characters, the original decoding error
                // stands.
                if (end > first) {
                    decodeError = Error();
                    // The retry's own error, if any, replaces the first one.
                    object = decodeJSON(text.mid(first, end - first).toUtf8(), &decodeError);
                }
            } else {
                // A body with no "{" at all, such as an HTML page, comes back as one string value
                // with no error.
                object = text;
                decodeError = Error();
            }
        }
    }
    if (error)
        *error = decodeError;
    return object;
}
