// The full stock list's reply body as the add-stock search reads it (and stores it).
// The one-pass reader must agree with the document on every input it takes.
#include "FuzzTarget.h"

#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/StockListReplyReader.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {
bool sameText(const QString &a, const QString &b)
{
    return a == b && a.isNull() == b.isNull();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzzInput(data, size);
    const auto items = QNOptionalAddStocksListModel::itemsFromReplyBody(body);
    if (items) {
        for (const auto &item : *items) {
            (void)item.code();
            (void)item.name();
            (void)item.spell();
        }
    }
    if (const auto read = StockListReplyReader::read(body)) {
        bool isList = false;
        const auto decoded = QNOptionalAddStocksListModel::itemsFromReplyDocument(body, &isList);
        if (!decoded || !isList || decoded->size() != read->size())
            std::abort();
        for (qsizetype i = 0; i < read->size(); ++i) {
            const auto &a = read->at(i);
            const auto &b = decoded->at(i);
            if (!sameText(a.code(), b.code()) || !sameText(a.name(), b.name()) || !sameText(a.spell(), b.spell()))
                std::abort();
        }
    }
    return 0;
}
