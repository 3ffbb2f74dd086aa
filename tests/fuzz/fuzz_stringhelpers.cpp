// The string and code helpers on any text: query dictionaries, URL coding, the
// validators of user input, stock-code rules, colours and the quote numbers.
#include "FuzzTarget.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/QNValidator.h"
#include "core/foundation/StringHelpers.h"
#include "market/model/QuotationNumbers.h"
#include "market/model/StockCodeHelpers.h"

#include <QCoreApplication>
#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so one application object is made on the first call and kept for every input.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

// Feeds one input to every helper in turn; the results are dropped, so only a crash counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Qt decodes invalid UTF-8 into replacement characters, so any bytes become some text for the
    // helpers.
    const QString text = QString::fromUtf8(fuzzInput(data, size));

    (void)qn::queryDictionary(QUrl(text));
    (void)qn::queryDictionary(QUrl(QStringLiteral("mailto:") + text));
    (void)qn::queryDictionary(QUrl(QStringLiteral("velko://share?") + text));
    (void)qn::URLDecodedString(qn::stringByURLEncoding(text));
    (void)qn::URLDecodedString(text);
    (void)qn::qn_time_getCurrentDateAndTimeWithTimeString(text);
    (void)qn::qn_isMobileNumber(text);
    (void)qn::qn_isEmailString(text);
    (void)qn::qn_isLetterOrNumberString(text);
    (void)qn::qn_getLengthOfString(text);
    (void)qn::searchCharStart(text, QLatin1Char('('), QLatin1Char(')'));
    (void)qn::searchInString(text, QLatin1Char('['), QLatin1Char(']'));

    // Out-parameters start with defined values, so a helper that leaves them untouched still
    // leaves them readable.
    bool included = false;
    (void)qn::exchangeNameIfIncluded(text, &included);
    (void)qn::stockCodeByPrefixedWithExchangeName(text);
    QString exchange;
    (void)qn::stockCodeByTrimmingExchangeName(text, &exchange);
    (void)qn::isMarketIndex(text);

    (void)qn::colorWithHexString(text);
    (void)qn::priceRoundedToCents(qn::quotationFloatValue(text));
    (void)qn::changeRatioRoundedToTwoDecimals(qn::quotationFloatValue(text));
    (void)qn::quotationDoubleValue(text);

    // The same text wrapped as a JSON string, so the validators get a string where they read a
    // boolean, an integer bounded to -1000..1000, a number or a timestamp.
    const QJsonValue value(text);
    (void)QNValidator::validBool(value);
    (void)QNValidator::validInteger(value, -1000, 1000);
    (void)QNValidator::validNumber(value);
    (void)QNValidator::validTimestamp(value);
    return 0;
}
