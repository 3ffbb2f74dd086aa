#pragma once

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

// One entry of the full stock list that the searches filter: the code in prefixed
// form, the name, and the initials of the name in Latin letters ("spell"), which
// the search matches. Built from one {"c", "n", "p"} object; a missing value, or
// one that is not text, leaves its field null.
class QNOptionalAddStocksItem
{
public:
    static QNOptionalAddStocksItem optionalAddStocksItemWithDictionary(const QJsonValue &dictionary);

    QString code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString spell() const { return m_spell; }
    void setSpell(const QString &spell) { m_spell = spell; }

private:
    QString m_code;
    QString m_name;
    QString m_spell;
};

using QNOptionalAddStocksItemList = QList<QNOptionalAddStocksItem>;
Q_DECLARE_METATYPE(QNOptionalAddStocksItem)
