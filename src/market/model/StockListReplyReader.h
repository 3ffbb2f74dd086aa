#pragma once

#include "market/model/QNOptionalAddStocksItem.h"

#include <QByteArray>
#include <optional>

// Reads the full stock list's reply straight from its bytes into entries, in one
// pass and without a JSON document in between: the list has thousands of entries,
// and building the document and then walking it costs more than twice what the
// entries need.
//
// Only the list's usual shape is read this way: a code-1 envelope whose "data" is
// an array of objects, each with plain values and a "data" object of plain values.
// Anything else (nested values elsewhere in an entry, repeated keys, escaped keys,
// a number that is not plain, an escaped surrogate, invalid JSON or UTF-8, a
// refusal) gives nothing, and the caller decodes the whole document instead, so
// every reply still reads exactly as the document would have it.
class StockListReplyReader
{
public:
    // The entries of a code-1 reply of the usual shape; nothing otherwise.
    static std::optional<QNOptionalAddStocksItemList> read(const QByteArray &body);
};
