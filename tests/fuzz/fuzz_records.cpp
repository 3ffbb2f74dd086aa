// The records built from replies: live messages and their list, the time axis with
// its labels, quotations from positional arrays, stocks and index items.
#include "FuzzTarget.h"

#include "core/foundation/QNValidator.h"
#include "live/model/QNLiveMessageItem.h"
#include "live/model/QNLiveMessageListModel.h"
#include "live/model/QNLiveMessageTimeAxisModel.h"
#include "market/model/QNOptionalStocksIndexItem.h"
#include "market/model/QNStockItem.h"
#include "market/model/QNStockQuotation.h"
#include "market/model/QuotationNumbers.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Calls each read-only accessor of one message, including createdTime and description, which
// derive text from its fields; the results are dropped, so only a crash counts.
void readMessage(const QNLiveMessageItem &item)
{
    (void)item.createdTime();
    (void)item.authorName();
    (void)item.isMine();
    (void)item.description();
}

void readQuotation(const QJsonArray &array)
{
    // One entry per array element, whatever its JSON type, so each field keeps its position in the
    // list.
    QStringList info;
    for (const QJsonValue &value : array)
        info << QNValidator::validString(value);
    // The stock code is fixed and only the positional fields come from the input; price, change
    // ratio and volume then go through the quotation number helpers.
    const QNStockQuotation quotation = QNStockQuotation::quotationWithCode(QStringLiteral("sh600000"), info);
    (void)qn::priceRoundedToCents(qn::quotationFloatValue(quotation.rulingPrice()));
    (void)qn::changeRatioRoundedToTwoDecimals(qn::quotationFloatValue(quotation.changeRatio()));
    (void)qn::quotationDoubleValue(quotation.moneyVulume());
    (void)quotation.description();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so the one application object lives for the whole run instead of ending when this
    // function returns.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzInput(data, size));
    // Every reader below gets the same value: an array document as its array and anything else,
    // unparsable input included, as the document's object, which Qt gives as empty when there is
    // none.
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());

    // The list reader, the single-item reader and the time axis reader each get that value, so
    // each meets arrays, objects and empty objects.
    for (const auto &item : QNLiveMessageListModel::messageItemsFromResponse(value))
        readMessage(*item);
    readMessage(*QNLiveMessageItem::messageItemWithDictionary(value));
    for (const QNLiveMessageTimeAxisCoordinate &coordinate : QNLiveMessageTimeAxisModel::timeAxisFromResponse(value))
        (void)coordinate.time();

    // Positional quotation arrays come only from an array document: the top array is read whole,
    // then each array nested in it.
    if (document.isArray()) {
        readQuotation(document.array());
        for (const QJsonValue &element : document.array()) {
            if (element.isArray())
                readQuotation(element.toArray());
        }
    }
    const QJsonObject object = QNValidator::validDictionary(value);
    (void)QNStockItem::stockItemWithDictionary(object)->description();
    (void)QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(value);
    return 0;
}
