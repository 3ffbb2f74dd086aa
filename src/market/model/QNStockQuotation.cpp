/*
 * Turns one positional quote array into a quotation record and renders a record for logs.
 * quotationWithCode fills the four short-form fields from whatever prefix the array has. Only for
 * arrays of kFullFormLength elements or more does it then walk kFullFormSetters, so that array
 * index 4 + i goes through setter i. The setter table and the static_assert tie the array order to
 * the field list: a setter added, dropped or moved shifts every later field.
 */
#include "market/model/QNStockQuotation.h"

#include "core/foundation/QNValidator.h"

namespace {

// Positions 4 to 30 of the full form, in array order.
using Setter = void (QNStockQuotation::*)(const QString &);
// Member-function pointers let one loop fill the 27 full-form fields; the order here is the array
// order, not the order in which the fields are declared.
const Setter kFullFormSetters[] = {
    &QNStockQuotation::setOpeningPrice,
    &QNStockQuotation::setHighestPrice,
    &QNStockQuotation::setLowestPrice,
    // The best bid and ask come before volume and turnover in the array.
    &QNStockQuotation::setBuyingPrice,
    &QNStockQuotation::setSellingPrice,
    &QNStockQuotation::setShareVolume,
    &QNStockQuotation::setMoneyVulume,
    &QNStockQuotation::setApplicationToBuyFirstPrice,
    &QNStockQuotation::setApplicationToBuySecondPrice,
    &QNStockQuotation::setApplicationToBuyThirdPrice,
    &QNStockQuotation::setApplicationToBuyFourthPrice,
    &QNStockQuotation::setApplicationToBuyFifthPrice,
    &QNStockQuotation::setApplicationToBuyFirstVolume,
    &QNStockQuotation::setApplicationToBuySecondVolume,
    &QNStockQuotation::setApplicationToBuyThirdVolume,
    &QNStockQuotation::setApplicationToBuyFourthVolume,
    &QNStockQuotation::setApplicationToBuyFifthVolume,
    &QNStockQuotation::setApplicationToSellFirstPrice,
    &QNStockQuotation::setApplicationToSellSecondPrice,
    &QNStockQuotation::setApplicationToSellThirdPrice,
    &QNStockQuotation::setApplicationToSellFourthPrice,
    &QNStockQuotation::setApplicationToSellFifthPrice,
    &QNStockQuotation::setApplicationToSellFirstVolume,
    &QNStockQuotation::setApplicationToSellSecondVolume,
    &QNStockQuotation::setApplicationToSellThirdVolume,
    &QNStockQuotation::setApplicationToSellFourthVolume,
    &QNStockQuotation::setApplicationToSellFifthVolume,
};
// Fails the build when the setter count and the array length drift apart: 27 setters for positions
// 4 to 30.
static_assert(std::size(kFullFormSetters) == QNStockQuotation::kFullFormLength - 4);

} // namespace

QNStockQuotation QNStockQuotation::quotationWithCode(const QString &code, const QStringList &info)
{
    QNStockQuotation quotation;
    quotation.setCode(code);
    // A non-empty array carries the four short-form fields; a truncated one (fewer
    // than four) fills what it has and leaves the rest absent.
    const Setter shortForm[] = {&QNStockQuotation::setRulingPrice, &QNStockQuotation::setLastClosingPrice,
                                &QNStockQuotation::setChangeAmount, &QNStockQuotation::setChangeRatio};
    // Both bounds apply: a two-element array sets current price and previous close and leaves
    // change and ratio null, and an empty one sets only the code.
    for (int i = 0; i < 4 && i < info.size(); ++i)
        (quotation.*shortForm[i])(info.at(i));
    // An array of 30 elements gets no full-form field at all, not 26 of them; only from 31 on does
    // index 4 + i safely reach 30.
    if (info.size() >= kFullFormLength) {
        for (int i = 0; i < int(std::size(kFullFormSetters)); ++i)
            (quotation.*kFullFormSetters[i])(info.at(4 + i));
    }
    return quotation;
}

QString QNStockQuotation::description() const
{
    // Each field goes through validString as a QJsonValue so the log shows it as text.
    const auto text = [](const QString &value) { return QNValidator::validString(QJsonValue(value)); };
    QString out = QStringLiteral("<QNStockQuotation:%1 code = %2 ")
                      .arg(QString::asprintf("%p", static_cast<const void *>(this)), text(m_code));
    // Fields are logged in this order, each as "key = value" followed by a space, and the text
    // closes with '>'.
    const QPair<const char *, QString> pieces[] = {
        {"name", m_name},
        {"lastClosingPrice", m_lastClosingPrice},
        {"changeAmount", m_changeAmount},
        {"changeRatio", m_changeRatio},
        {"openingPrice", m_openingPrice},
        {"highestPrice", m_highestPrice},
        {"lowestPrice", m_lowestPrice},
        {"bugingPrice", m_buyingPrice},
        {"sellingPrice", m_sellingPrice},
        {"shareVolume", m_shareVolume},
        {"moneyVolume", m_moneyVulume},
        {"applicationToBuyFirstPrice", m_applicationToBuyFirstPrice},
        {"applicationToBuyFirstVolume", m_applicationToBuyFirstVolume},
        {"applicationToBuySecondPrice", m_applicationToBuySecondPrice},
        {"applicationToBuySecondVolume", m_applicationToBuySecondVolume},
        {"applicationToBuyThirdPrice", m_applicationToBuyThirdPrice},
        {"applicationToBuyThirdVolume", m_applicationToBuyThirdVolume},
        {"applicationToBuyFourthPrice", m_applicationToBuyFourthPrice},
        {"applicationToBuyFourthVolume", m_applicationToBuyFourthVolume},
        {"applicationToBuyFifthPrice", m_applicationToBuyFifthPrice},
        {"applicationToBuyFifthVolume", m_applicationToBuyFifthVolume},
    };
    for (const auto &piece : pieces)
        out += QString::fromLatin1(piece.first) + QStringLiteral(" = ") + text(piece.second) + QLatin1Char(' ');
    out += QLatin1Char('>');
    return out;
}
