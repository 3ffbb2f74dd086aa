/*
 * Reads header fields by name, ignoring case, and splits the Content-Type value into the media
 * type and its charset parameter.
 */
#include "platform/net/HTTPURLResponse.h"

QString HTTPURLResponse::valueForHTTPHeaderField(const QByteArray &name) const
{
    QStringList values;
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values << QString::fromLatin1(h.second);
    }
    return values.isEmpty() ? QString() : values.join(QStringLiteral(", "));
}

QString HTTPURLResponse::mimeType() const
{
    const QString type = valueForHTTPHeaderField("Content-Type");
    // For example, "Text/HTML; charset=UTF-8" gives "text/html".
    return type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

QString HTTPURLResponse::textEncodingName() const
{
    const QString type = valueForHTTPHeaderField("Content-Type");
    const QStringList parts = type.split(QLatin1Char(';'));
    for (int i = 1; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            return p.mid(8).remove(QLatin1Char('"')).toLower();
    }
    return {};
}
