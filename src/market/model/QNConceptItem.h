#pragma once

#include "market/model/QNConceptLeadingStockItem.h"

#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

// One hot concept sector: its name ("bk_name") and its leading stocks ("stocks"),
// in the server's order. Copies share the leading-stock records, so quotations a
// screen joins into them are seen through every copy.
class QNConceptItem
{
public:
    // One concept object of the "bk/get" reply. Without "stocks" (or with a value
    // that is not an array) the concept has no leading stocks; elements that are
    // not objects are left out. A missing "bk_name" gives a null name.
    static QNConceptItem conceptWithDictionary(const QJsonValue &dictionary);

    QString description() const;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QList<QNConceptLeadingStockItemPtr> leadingStocks() const { return m_leadingStocks; }
    void setLeadingStocks(const QList<QNConceptLeadingStockItemPtr> &stocks) { m_leadingStocks = stocks; }

private:
    QString m_name;
    QList<QNConceptLeadingStockItemPtr> m_leadingStocks;
};

using QNConceptItemList = QList<QNConceptItem>;
Q_DECLARE_METATYPE(QNConceptItem)
