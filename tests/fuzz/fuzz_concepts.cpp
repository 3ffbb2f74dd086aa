// The concept sectors' reply as the board reads it: the tolerant decoder, then the
// sectors and their leading stocks.
#include "FuzzTarget.h"

#include "core/net/QNJSONResponseSerializer.h"
#include "market/model/QNConceptItem.h"
#include "market/model/QNConceptLeadingStockItem.h"
#include "market/model/QNConceptListModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so the application object lives for the whole process; it is created once, before
    // any input is run.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HTTPURLResponse response;
    response.url = QUrl(QStringLiteral("http://127.0.0.1/bk/get"));
    response.statusCode = 200;
    response.headers = {{"Content-Type", "application/json"}};
    QNJSONResponseSerializer serializer;
    // Set to require an object at the top level of the reply.
    serializer.setRequiresObject(true);
    Error error;
    const QJsonValue object = serializer.responseObjectForResponse(response, fuzzInput(data, size), &error);
    const QJsonValue payload = object.toObject().value(QStringLiteral("data"));
    // Feeds the decoded value, its "data" member, and that member's "now" and "his" members to the
    // model. Whichever level holds the list gets parsed, and the other values must be tolerated.
    for (const QJsonValue &list : {object, payload, payload.toObject().value(QStringLiteral("now")),
                                   payload.toObject().value(QStringLiteral("his"))}) {
        for (const auto &sector : QNConceptListModel::conceptItemsFromResponse(list)) {
            (void)sector.description();
            for (const auto &stock : sector.leadingStocks())
                (void)stock->description();
        }
    }
    return 0;
}
