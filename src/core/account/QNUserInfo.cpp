/*
 * Builds the profile record from the profile reply's "data" object and renders it as one line for
 * logs. Missing or null texts become empty strings, "sign" is kept as the raw JSON value, and the
 * avatar address is derived from "photo" by avatarUrlFromPhoto.
 */
#include "core/account/QNUserInfo.h"

#include "core/foundation/QNValidator.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// validString gives a null QString for null and missing values; the record's
// texts are always present (possibly empty), as the profile reply's are.
QString text(const QJsonValue &value)
{
    const QString s = QNValidator::validString(value);
    return s.isNull() ? QStringLiteral("") : s;
}

// Renders the sign for description(). A missing key ("(null)") is told apart from a JSON null
// ("<null>"), arrays and objects appear as compact JSON, and other values go through validString.
QString describe(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QStringLiteral("(null)");
    case QJsonValue::Null:
        return QStringLiteral("<null>");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QNValidator::validString(value);
    }
}
} // namespace

QNUserInfo::QNUserInfo(const QJsonObject &dictionary)
    : m_nickName(text(dictionary.value(QLatin1String("username"))))
    , m_score(text(dictionary.value(QLatin1String("score"))))
    , m_level(text(dictionary.value(QLatin1String("level"))))
    , m_avatarUrl(avatarUrlFromPhoto(text(dictionary.value(QLatin1String("photo")))))
    , m_sign(dictionary.value(QLatin1String("sign")))
{
}

QString QNUserInfo::description() const
{
    return QStringLiteral("<QNUserInfo:%1 username = %2; score = %3; level = %4; photo = %5; sign = %6>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), m_nickName, m_score, m_level,
             m_avatarUrl, describe(m_sign));
}

QString QNUserInfo::avatarUrlFromPhoto(const QString &photo)
{
    static const QString suffix = QStringLiteral("_1.jpg");
    // An empty photo yields the bare suffix, not an address.
    if (photo.isEmpty())
        return suffix;

    // The path starts after the authority of an absolute ("scheme://host") or
    // scheme-relative ("//host") address; a bare text is all path.
    qsizetype pathStart = 0;
    qsizetype authority = -1;
    if (const qsizetype scheme = photo.indexOf(QLatin1String("://")); scheme >= 0)
        authority = scheme + 3;
    else if (photo.startsWith(QLatin1String("//")))
        authority = 2;
    if (authority >= 0) {
        pathStart = photo.indexOf(QLatin1Char('/'), authority);
        if (pathStart < 0)
            pathStart = photo.size(); // no path, so no file name
    }
    qsizetype pathEnd = photo.size();
    // Whichever of '?' or '#' comes first ends the path.
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = photo.indexOf(stop, pathStart);
        if (at >= 0 && at < pathEnd)
            pathEnd = at;
    }

    qsizetype nameStart = pathStart;
    for (qsizetype i = pathEnd - 1; i >= pathStart; --i) {
        if (photo.at(i) == QLatin1Char('/')) {
            nameStart = i + 1;
            break;
        }
    }
    // Only an underscore inside the file name counts. Without one, the whole photo, query
    // included, gets the suffix appended, so "a.png" gives "a.png_1.jpg".
    for (qsizetype i = pathEnd - 1; i >= nameStart; --i) {
        if (photo.at(i) == QLatin1Char('_'))
            return photo.left(i) + suffix;
    }
    return photo + suffix;
}
