/*
 * The code-prefix rules rest on exchangeNameIfIncluded, which finds or infers the exchange;
 * prefixing, trimming and the index check each call it and act on its `included` flag.
 */
#include "market/model/StockCodeHelpers.h"

namespace qn {

QString exchangeNameIfIncluded(const QString &code, bool *included)
{
    // left(2) of a shorter code is the whole code, so "s" or "" never matches a prefix.
    const QStringView head = QStringView(code).left(2);
    if (head == QLatin1String(kShanghaiExchangeName) || head == QLatin1String(kShenzhenExchangeName)) {
        if (included)
            *included = true;
        return head.toString();
    }
    if (included)
        *included = false;
    // Only the first character decides: "600000" gives sh, while "300750" and "" give sz.
    return code.startsWith(QLatin1Char('6')) ? QString::fromLatin1(kShanghaiExchangeName)
                                             : QString::fromLatin1(kShenzhenExchangeName);
}

QString stockCodeByPrefixedWithExchangeName(const QString &code)
{
    bool included = false;
    const QString exchange = exchangeNameIfIncluded(code, &included);
    return included ? code : exchange + code;
}

QString stockCodeByTrimmingExchangeName(const QString &code, QString *exchangeName)
{
    bool included = false;
    const QString exchange = exchangeNameIfIncluded(code, &included);
    if (exchangeName)
        *exchangeName = exchange;
    // mid(2) drops just the two-letter prefix: "sh600000" gives "600000".
    return included ? code.mid(2) : code;
}

bool isMarketIndex(const QString &code)
{
    // Comparing prefixed forms lets the bare "399001" match as well as "sz399001".
    const QString prefixed = stockCodeByPrefixedWithExchangeName(code);
    return prefixed == QLatin1String(kShanghaiCompositeIndexCode) || prefixed == QLatin1String(kShenzhenComponentIndexCode)
           || prefixed == QLatin1String(kGrowthEnterpriseIndexCode);
}

} // namespace qn
