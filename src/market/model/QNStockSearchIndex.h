#pragma once

#include "market/model/QNOptionalAddStocksItem.h"

#include <QString>
#include <vector>

// The full stock list made ready for searching as the user types: an entry matches
// when its name, its prefixed code or its initials contain the text, regardless of
// letter case and accents. The answer holds the first `limit` matches with
// distinct codes, in list order; the empty text matches nothing.
//
// Case and accents are folded once per entry when the list is set, not on every
// keystroke: the folded fields of all entries sit in one text, separated by a
// character no typed text contains, and a keystroke is one pass of a substring
// matcher over it that stops at the limit.
class QNStockSearchIndex
{
public:
    static constexpr int kDefaultLimit = 30;

    QNStockSearchIndex() = default;
    explicit QNStockSearchIndex(const QNOptionalAddStocksItemList &entries) { setEntries(entries); }

    void setEntries(const QNOptionalAddStocksItemList &entries);
    const QNOptionalAddStocksItemList &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Whether a match whose code is already among the results is left out (the
    // add-stock search) or listed again, as often as the list holds it (the
    // subscription search).
    enum class Duplicates { Skip, Keep };

    QNOptionalAddStocksItemList search(const QString &text, int limit = kDefaultLimit,
                                       Duplicates duplicates = Duplicates::Skip) const;

    // The form both sides are compared in: canonical decomposition, combining marks
    // dropped, then case-folded ("É" and "e" both give "e").
    static QString foldedText(const QString &text);

private:
    bool entryMatches(qsizetype index, const QString &foldedQuery) const;

    QNOptionalAddStocksItemList m_entries;
    QString m_folded;                // per entry: name, code, initials, each followed by the separator
    std::vector<qsizetype> m_starts; // where each entry begins in m_folded, then its total length
};
