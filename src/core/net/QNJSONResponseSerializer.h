#pragma once

#include "platform/net/JSONResponseSerializer.h"

// The application's reply decoder. The servers often wrap their JSON in stray
// bytes (debug output before it, a few characters after it) or answer with an
// HTML page: this decoder recovers the object where it can, returns a page
// without any "{" as text, and always accepts "text/html" besides the JSON types.
class QNJSONResponseSerializer : public JSONResponseSerializer
{
public:
    QNJSONResponseSerializer();

    void setAcceptableContentTypes(const QSet<QString> &types) override;

protected:
    QJsonValue decodeBody(const QByteArray &data, Error *error) const override;
};
