/*
 * Reads one stock-list entry from an object with "c", "n" and "p". The code comes out in prefixed
 * form and each field is taken only if its value is text.
 */
#include "market/model/QNOptionalAddStocksItem.h"

#include "market/model/StockCodeHelpers.h"

#include <QJsonObject>

QNOptionalAddStocksItem QNOptionalAddStocksItem::optionalAddStocksItemWithDictionary(const QJsonValue &dictionary)
{
    QNOptionalAddStocksItem item;
    // A null or non-object entry, for example an array element that is a number, gives an item
    // whose fields are all null.
    if (!dictionary.isObject())
        return item;
    const QJsonObject object = dictionary.toObject();
    // A numeric "c" would have lost its leading zeros, so only text is a code.
    const QJsonValue code = object.value(QLatin1String("c"));
    if (code.isString())
        item.m_code = qn::stockCodeByPrefixedWithExchangeName(code.toString());
    const QJsonValue name = object.value(QLatin1String("n"));
    if (name.isString())
        item.m_name = name.toString();
    const QJsonValue spell = object.value(QLatin1String("p"));
    if (spell.isString())
        item.m_spell = spell.toString();
    return item;
}
