/*
 * Builds one hot word from a reply element; a non-object element reads as an empty object, so all
 * three fields come from the same lookup.
 */
#include "personal/model/QNHotwordItem.h"

#include "personal/model/SubscribeValues.h"

QNHotwordItem QNHotwordItem::hotwordStocksItemWithDictionary(const QJsonValue &dictionary)
{
    QNHotwordItem item;
    const QJsonObject object = dictionary.toObject();
    item.m_hotid = qn::subscribeValue(object, QLatin1String("id"));
    item.m_name = qn::subscribeValue(object, QLatin1String("name"));
    item.m_time = qn::subscribeValue(object, QLatin1String("in_time"));
    return item;
}
