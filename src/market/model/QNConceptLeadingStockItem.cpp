/*
 * Extends a stock record with the rank taken from "sort" and makes it as a shared pointer, so
 * every list that holds it sees the same object. The base record reads the remaining fields from
 * the same object.
 */
#include "market/model/QNConceptLeadingStockItem.h"

#include "core/foundation/QNValidator.h"

QNConceptLeadingStockItem::QNConceptLeadingStockItem(const QJsonObject &dictionary)
    : QNStockItem(dictionary)
    , m_rank(QNValidator::validString(dictionary.value(QStringLiteral("sort"))))
{
}

std::shared_ptr<QNConceptLeadingStockItem> QNConceptLeadingStockItem::stockItemWithDictionary(const QJsonObject &dictionary)
{
    return std::make_shared<QNConceptLeadingStockItem>(dictionary);
}

QString QNConceptLeadingStockItem::description() const
{
    // Adds the rank to the base fields, the quotation and the watchlist flag, so one line shows
    // all of the record's state.
    return QStringLiteral("<QNConceptLeadingStockItem:%1 code = %2; name = %3; rank = %4; quotation = %5; hasAdded = %6>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), code(), name(), m_rank, quotationDescription(),
             hasAdded() ? QStringLiteral("YES") : QStringLiteral("NO"));
}
