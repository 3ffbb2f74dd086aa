#include "market/model/QNStockSearchIndex.h"

#include <QStringMatcher>
#include <algorithm>

namespace {

// Ends every folded field. A text from a keyboard never holds it, so a match can
// never run from one field into the next.
constexpr QChar kSeparator = QChar(0);

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString QNStockSearchIndex::foldedText(const QString &text)
{
    // Codes and initials are plain ASCII: no marks to drop, and lower case is their folding.
    if (isAscii(text))
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            stripped.append(c);
    }
    return stripped.toCaseFolded();
}

void QNStockSearchIndex::setEntries(const QNOptionalAddStocksItemList &entries)
{
    m_entries = entries;
    m_folded.clear();
    m_starts.clear();
    m_starts.reserve(size_t(entries.size()) + 1);
    for (const QNOptionalAddStocksItem &entry : entries) {
        m_starts.push_back(m_folded.size());
        for (const QString &field : {entry.name(), entry.code(), entry.spell()}) {
            m_folded += foldedText(field);
            m_folded += kSeparator;
        }
    }
    m_starts.push_back(m_folded.size());
    m_folded.squeeze();
}

bool QNStockSearchIndex::entryMatches(qsizetype index, const QString &foldedQuery) const
{
    const QNOptionalAddStocksItem &entry = m_entries.at(index);
    for (const QString &field : {entry.name(), entry.code(), entry.spell()}) {
        if (foldedText(field).contains(foldedQuery))
            return true;
    }
    return false;
}

QNOptionalAddStocksItemList QNStockSearchIndex::search(const QString &text, int limit, Duplicates duplicates) const
{
    QNOptionalAddStocksItemList results;
    const QString query = foldedText(text);
    if (query.isEmpty() || limit <= 0 || m_entries.isEmpty())
        return results;

    const auto addIfNew = [&results, duplicates](const QNOptionalAddStocksItem &entry) {
        if (duplicates == Duplicates::Keep) {
            results.append(entry);
            return;
        }
        const bool known = std::any_of(results.cbegin(), results.cend(),
                                       [&entry](const QNOptionalAddStocksItem &r) { return r.code() == entry.code(); });
        if (!known)
            results.append(entry);
    };

    if (query.contains(kSeparator)) {
        // Could span two fields in the joined text: look at each field on its own.
        for (qsizetype i = 0; i < m_entries.size() && results.size() < limit; ++i) {
            if (entryMatches(i, query))
                addIfNew(m_entries.at(i));
        }
        return results;
    }

    const QStringMatcher matcher(query, Qt::CaseSensitive);
    qsizetype from = 0;
    while (results.size() < limit) {
        const qsizetype at = matcher.indexIn(m_folded, from);
        if (at < 0)
            break;
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), at);
        const qsizetype entry = qsizetype(next - m_starts.begin()) - 1;
        addIfNew(m_entries.at(entry));
        // One answer per entry: go on at the next entry.
        from = *next;
    }
    return results;
}
