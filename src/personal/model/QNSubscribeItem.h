#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

// One subscription of the user, from an element of the "subs/getMy" "data" array.
// The id stays the server's text (a numeric id becomes its decimal text), since
// the delete request must send back exactly what the server handed out: "007"
// names subscription "007", not 7. A missing or null value leaves its field null.
class QNSubscribeItem
{
public:
    static QNSubscribeItem subscribeStocksItemWithDictionary(const QJsonValue &dictionary);

    QString subsid() const { return m_subsid; }     // "sid"
    void setSubsid(const QString &subsid) { m_subsid = subsid; }
    QString name() const { return m_name; }         // "name"
    void setName(const QString &name) { m_name = name; }
    QString substime() const { return m_substime; } // "in_time"
    void setSubstime(const QString &substime) { m_substime = substime; }

private:
    QString m_subsid;
    QString m_name;
    QString m_substime;
};

using QNSubscribeItemList = QList<QNSubscribeItem>;
Q_DECLARE_METATYPE(QNSubscribeItem)
