// The full stock list's reply body as the add-stock search reads it (and stores it).
#include "FuzzTarget.h"

#include "market/model/QNOptionalAddStocksListModel.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto items = QNOptionalAddStocksListModel::itemsFromReplyBody(fuzzInput(data, size));
    if (items) {
        for (const auto &item : *items) {
            (void)item.code();
            (void)item.name();
            (void)item.spell();
        }
    }
    return 0;
}
