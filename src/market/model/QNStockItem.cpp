/*
 * Builds stock records from one decoded server object and renders a record as one line for logs;
 * the shared-pointer factory only wraps the constructor.
 */
#include "market/model/QNStockItem.h"

#include "core/foundation/QNValidator.h"

QNStockItem::QNStockItem(const QJsonObject &dictionary)
    : m_code(QNValidator::validString(dictionary.value(QStringLiteral("code"))))
    , m_name(QNValidator::validString(dictionary.value(QStringLiteral("name"))))
{
}

QNStockItem::~QNStockItem() = default;

std::shared_ptr<QNStockItem> QNStockItem::stockItemWithDictionary(const QJsonObject &dictionary)
{
    return std::make_shared<QNStockItem>(dictionary);
}

QString QNStockItem::quotationDescription() const
{
    // A record with no quotation joined yet still logs, with "(null)" in the quotation's place.
    return m_quotation ? m_quotation->description() : QStringLiteral("(null)");
}

QString QNStockItem::description() const
{
    // The %p address tells apart two records that share one code.
    return QStringLiteral("<QNStockItem:%1 code = %2; name = %3; quotation = %4; hasAdded = %5>")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), m_code, m_name, quotationDescription(),
             m_hasAdded ? QStringLiteral("YES") : QStringLiteral("NO"));
}
