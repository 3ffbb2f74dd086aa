#pragma once

#include "market/model/QNStockItem.h"

#include <QStringList>

// Watchlists as tests write them: records from codes (named "股票" + code), and
// the codes of records, in order.
inline QNStockItemList stockItemsWithCodes(const QStringList &codes)
{
    QNStockItemList stocks;
    for (const QString &code : codes) {
        auto stock = std::make_shared<QNStockItem>();
        stock->setCode(code);
        stock->setName(QStringLiteral("股票") + code);
        stocks << stock;
    }
    return stocks;
}

inline QStringList codesOfStockItems(const QNStockItemList &stocks)
{
    QStringList codes;
    for (const QNStockItemPtr &stock : stocks)
        codes << stock->code();
    return codes;
}
