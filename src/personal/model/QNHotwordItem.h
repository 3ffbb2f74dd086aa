#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

// One recommended hot word, from an element of the "subs/get" "data" array. Values
// are kept as the server's text; a missing or null value leaves its field null.
class QNHotwordItem
{
public:
    static QNHotwordItem hotwordStocksItemWithDictionary(const QJsonValue &dictionary);

    QString hotid() const { return m_hotid; } // "id"
    void setHotid(const QString &hotid) { m_hotid = hotid; }
    QString name() const { return m_name; }   // "name"
    void setName(const QString &name) { m_name = name; }
    QString time() const { return m_time; }   // "in_time"
    void setTime(const QString &time) { m_time = time; }

private:
    QString m_hotid;
    QString m_name;
    QString m_time;
};

using QNHotwordItemList = QList<QNHotwordItem>;
