/*
 * Builds one subscription from a reply element; the id read from "sid" is what a delete sends
 * back, and a non-object element reads as an empty object.
 */
#include "personal/model/QNSubscribeItem.h"

#include "personal/model/SubscribeValues.h"

QNSubscribeItem QNSubscribeItem::subscribeStocksItemWithDictionary(const QJsonValue &dictionary)
{
    QNSubscribeItem item;
    const QJsonObject object = dictionary.toObject();
    item.m_subsid = qn::subscribeValue(object, QLatin1String("sid"));
    item.m_name = qn::subscribeValue(object, QLatin1String("name"));
    item.m_substime = qn::subscribeValue(object, QLatin1String("in_time"));
    return item;
}
