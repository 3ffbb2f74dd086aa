#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// The status line and header fields of an HTTP reply. A response with status 0
// means no reply arrived (a transport failure).
struct HTTPURLResponse {
    QUrl url;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    bool isNull() const { return statusCode == 0; }
    // Case-insensitive; repeated fields are joined by ", " (as "Set-Cookie" is presented).
    QString valueForHTTPHeaderField(const QByteArray &name) const;
    // The content type without parameters, lower case ("" when absent).
    QString mimeType() const;
    // The "charset" parameter of the content type, if any.
    QString textEncodingName() const;
};
