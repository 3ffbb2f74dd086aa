/*
 * Builds the index-strip item from a decoded quote reply and renders it as text for logging; the
 * three keys are read as they are, with no checks.
 */
#include "market/model/QNOptionalStocksIndexItem.h"

#include "core/foundation/DescriptionHelpers.h"

#include <QJsonObject>

QNOptionalStocksIndexItem QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(const QJsonValue &dictionary)
{
    QNOptionalStocksIndexItem item;
    // A non-object reply keeps all three values undefined, as the member initialisers set them.
    if (!dictionary.isObject())
        return item;
    const QJsonObject object = dictionary.toObject();
    item.m_sh000001 = object.value(QStringLiteral("s_sh000001"));
    item.m_sz399001 = object.value(QStringLiteral("s_sz399001"));
    item.m_sz399006 = object.value(QStringLiteral("s_sz399006"));
    return item;
}

QString QNOptionalStocksIndexItem::description() const
{
    // The item's own address tells copies apart in logs.
    return QStringLiteral("<QNOptionalStocksIndexItem:%1 s_sh000001 = %2, s_sz399001 = %3, s_sz399006 = %4>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), qn::descriptionWithLocale(m_sh000001),
             qn::descriptionWithLocale(m_sz399001), qn::descriptionWithLocale(m_sz399006));
}
