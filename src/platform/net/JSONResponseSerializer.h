#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/HTTPURLResponse.h"

#include <QJsonValue>
#include <QSet>

inline constexpr char kResponseSerializationErrorDomain[] = "ResponseSerializationErrorDomain";
inline constexpr char kJSONErrorDomain[] = "NSCocoaErrorDomain";
inline constexpr int kJSONErrorCodeInvalidJSON = 3840;
// userInfo keys of a validation error
inline constexpr char kResponseErrorKeyStatus[] = "statusCode";
inline constexpr char kResponseErrorKeyData[] = "responseData";

// Decodes JSON reply bodies. A response must have an acceptable status (200…299)
// and, when it has a body, an acceptable content type; a body that is empty or a
// single space gives no object. "No object" is an undefined QJsonValue; JSON null
// stays null unless removesKeysWithNullValues is on.
class JSONResponseSerializer
{
public:
    JSONResponseSerializer();
    virtual ~JSONResponseSerializer();

    QSet<QString> acceptableContentTypes() const { return m_contentTypes; }
    virtual void setAcceptableContentTypes(const QSet<QString> &types);
    QSet<int> acceptableStatusCodes() const { return m_statusCodes; }
    void setAcceptableStatusCodes(const QSet<int> &codes) { m_statusCodes = codes; }
    bool removesKeysWithNullValues() const { return m_removeNulls; }
    void setRemovesKeysWithNullValues(bool on) { m_removeNulls = on; }

    // Returns false and sets *error (status or content-type failure) when the response is not acceptable.
    bool validateResponse(const HTTPURLResponse &response, const QByteArray &data, Error *error) const;
    virtual QJsonValue responseObjectForResponse(const HTTPURLResponse &response, const QByteArray &data,
                                                 Error *error);

    static QJsonValue removingNullValues(const QJsonValue &value);
    // Strict JSON: an object or an array at the top; on failure sets *error (code 3840).
    static QJsonValue decodeJSON(const QByteArray &data, Error *error);

protected:
    // Turns a non-empty body into an object; subclasses may recover more than strict JSON.
    virtual QJsonValue decodeBody(const QByteArray &data, Error *error) const;
    // Whether an error is (or wraps) the "content data cannot be decoded" failure.
    static bool isUndecodableContentError(const Error &error);

private:
    QSet<QString> m_contentTypes;
    QSet<int> m_statusCodes;
    bool m_removeNulls = false;
};
