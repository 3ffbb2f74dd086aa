#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The profile record built from the profile reply's "data" and handed
// to the account engine with QNAuthManagementEngine::setUserInfo(). A value: its
// fields are set once, from the dictionary.
class QNUserInfo
{
public:
    // Empty texts and an absent (undefined) sign.
    QNUserInfo() = default;
    // initWithDictionary: "username", "score", "level" and "photo" read with
    // QNValidator::validString (JSON null or a missing key give the empty text, a
    // number its decimal text); "sign" kept exactly as it came, JSON null, a
    // non-number or a missing key included (the engine stores only a number).
    explicit QNUserInfo(const QJsonObject &dictionary);

    QString nickName() const { return m_nickName; }
    QString score() const { return m_score; }
    QString level() const { return m_level; }
    // "photo" with its size suffix replaced by "_1.jpg" (see avatarUrlFromPhoto).
    QString avatarUrl() const { return m_avatarUrl; }
    QJsonValue sign() const { return m_sign; }

    // "<QNUserInfo:0x… username = …; score = …; level = …; photo = …; sign = …>".
    // The sign is shown as a number's text, "<null>" for JSON null and "(null)"
    // when absent.
    QString description() const;

    // The avatar address of a "photo" text. Only the file name (the last segment of
    // the path, before any "?" or "#") is looked at, so a host or folder holding "_"
    // is kept whole: everything from the file name's LAST "_" on is replaced by
    // "_1.jpg" (the query and fragment go with it). A text whose file name has no
    // "_" gets "_1.jpg" appended to the whole text; an empty text gives "_1.jpg".
    static QString avatarUrlFromPhoto(const QString &photo);

private:
    QString m_nickName = QStringLiteral("");
    QString m_score = QStringLiteral("");
    QString m_level = QStringLiteral("");
    QString m_avatarUrl = QStringLiteral("");
    QJsonValue m_sign = QJsonValue(QJsonValue::Undefined);
};
