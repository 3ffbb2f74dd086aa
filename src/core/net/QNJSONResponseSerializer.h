#pragma once

#include "platform/net/JSONResponseSerializer.h"

// The application's reply decoder. The servers often wrap their JSON in stray
// bytes (debug output before it, a few characters after it) or answer with an
// HTML page: this decoder recovers the object where it can, returns a page
// without any "{" as text, and always accepts "text/html" besides the JSON types.
//
// A decoder that requires an object reports a 2xx reply that gives none (a captive
// portal's or a proxy's page, an empty body, a bare number or an array) as an
// error beside what it decoded: the caller asked for data and got none, which is a
// failure, not an empty answer.
class QNJSONResponseSerializer : public JSONResponseSerializer
{
public:
    QNJSONResponseSerializer();

    void setAcceptableContentTypes(const QSet<QString> &types) override;
    QJsonValue responseObjectForResponse(const HTTPURLResponse &response, const QByteArray &data,
                                         Error *error) override;

    void setRequiresObject(bool on) { m_requiresObject = on; }

protected:
    QJsonValue decodeBody(const QByteArray &data, Error *error) const override;

private:
    bool m_requiresObject = false;
};
