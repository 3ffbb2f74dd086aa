/*
 * Builds one concept sector from a JSON value and prints it for debugging. Each element of
 * "stocks" that is an object becomes a shared leading-stock record; the order of the elements is
 * kept.
 */
#include "market/model/QNConceptItem.h"

#include "core/foundation/QNValidator.h"

#include <QJsonArray>
#include <QJsonObject>

QNConceptItem QNConceptItem::conceptWithDictionary(const QJsonValue &dictionary)
{
    // A value that is not an object gives an object from which every lookup below finds nothing,
    // so the result is an empty concept.
    const QJsonObject object = QNValidator::validDictionary(dictionary);
    QNConceptItem sector;
    // The name is taken as it comes; only text is a name.
    const QJsonValue name = object.value(QStringLiteral("bk_name"));
    if (name.isString())
        sector.m_name = name.toString();
    const QJsonArray stocks = QNValidator::validArray(object.value(QStringLiteral("stocks")));
    // Reserves room for every element; elements that are skipped only leave unused capacity.
    sector.m_leadingStocks.reserve(stocks.size());
    for (const QJsonValue &stock : stocks) {
        if (stock.isObject())
            sector.m_leadingStocks.append(QNConceptLeadingStockItem::stockItemWithDictionary(stock.toObject()));
    }
    return sector;
}

QString QNConceptItem::description() const
{
    QStringList stocks;
    for (const auto &stock : m_leadingStocks)
        stocks << stock->description();
    return QStringLiteral("<QNConceptItem:%1 name = %2; leadingStocks = (%3)>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), m_name, stocks.join(QStringLiteral(", ")));
}
