#pragma once

#include "market/model/QNStockItem.h"

// One leading stock of a concept sector: a stock record with its rank within the
// concept, as the server sent it in "sort" (a number gives its decimal text).
class QNConceptLeadingStockItem : public QNStockItem
{
public:
    QNConceptLeadingStockItem() = default;
    // "code", "name" and "sort" of one element of a concept's "stocks".
    explicit QNConceptLeadingStockItem(const QJsonObject &dictionary);

    static std::shared_ptr<QNConceptLeadingStockItem> stockItemWithDictionary(const QJsonObject &dictionary);

    QString description() const override;

    QString rank() const { return m_rank; }
    void setRank(const QString &rank) { m_rank = rank; }

private:
    QString m_rank;
};

using QNConceptLeadingStockItemPtr = std::shared_ptr<QNConceptLeadingStockItem>;
Q_DECLARE_METATYPE(QNConceptLeadingStockItemPtr)
