/*
 * Translates the four-valued sender filter to and from the server's texts. It edits the filter by
 * turning it into a two-bit sender set, changing one bit, and turning the set back into a filter.
 * The model keeps the current value, and setAuthorFilter tells subclasses only when that value
 * actually changes.
 */
#include "core/services/QNAuthorFilteredModel.h"

namespace {

// The filter as a set of senders: bit 0 sender 1, bit 1 sender 2.
enum SenderBits : unsigned { Sender1 = 1u, Sender2 = 2u };

// Values above 3 give the empty set; QNAuthorFilterAfterUpdate returns before calling this with
// one.
unsigned sendersOfFilter(unsigned filter)
{
    switch (filter) {
    case QNAuthorFilterBoth:
        return Sender1 | Sender2;
    case QNAuthorFilterBreakingNews:
        return Sender1;
    case QNAuthorFilterUnusualMoves:
        return Sender2;
    default:
        return 0;
    }
}

unsigned filterOfSenders(unsigned senders)
{
    switch (senders) {
    case Sender1 | Sender2:
        return QNAuthorFilterBoth;
    case Sender1:
        return QNAuthorFilterBreakingNews;
    case Sender2:
        return QNAuthorFilterUnusualMoves;
    default:
        return QNAuthorFilterNone;
    }
}

} // namespace

QString QNLiveMessageTypeForAuthorFilter(unsigned authorFilter)
{
    switch (authorFilter) {
    case QNAuthorFilterNone:
        return QStringLiteral("4");
    case QNAuthorFilterBoth:
        return QStringLiteral("1");
    case QNAuthorFilterBreakingNews:
        return QStringLiteral("2");
    case QNAuthorFilterUnusualMoves:
        return QStringLiteral("3");
    default:
        return QString();
    }
}

QString QNPushAuthorsForAuthorFilter(unsigned authorFilter)
{
    switch (authorFilter) {
    case QNAuthorFilterNone:
        return QStringLiteral("0");
    case QNAuthorFilterBoth:
        return QStringLiteral("1,2");
    case QNAuthorFilterBreakingNews:
        return QStringLiteral("1");
    case QNAuthorFilterUnusualMoves:
        return QStringLiteral("2");
    default:
        return QString();
    }
}

// Exact text match: "1,2" gives 1, but "2,1" or "0" fall through to 0.
unsigned QNAuthorFilterForPushAuthors(const QString &authors)
{
    for (unsigned filter : {QNAuthorFilterBoth, QNAuthorFilterBreakingNews, QNAuthorFilterUnusualMoves}) {
        if (authors == QNPushAuthorsForAuthorFilter(filter))
            return filter;
    }
    return QNAuthorFilterNone;
}

unsigned QNAuthorFilterAfterUpdate(unsigned authorFilter, unsigned kind, bool status)
{
    if (authorFilter > QNAuthorFilterUnusualMoves)
        return authorFilter;
    // Example: filter 2 (sender 1 only) with kind 3 on gives bits 1|2 = 3, which maps back to
    // filter 1; with kind 2 off it gives bits 0, filter 0.
    const unsigned senders = sendersOfFilter(authorFilter);
    switch (kind) {
    case QNAuthorFilterKindClear:
        return QNAuthorFilterNone;
    case QNAuthorFilterKindBoth:
        return status ? QNAuthorFilterBoth : QNAuthorFilterNone;
    case QNAuthorFilterKindBreakingNews:
        return filterOfSenders(status ? senders | Sender1 : senders & ~Sender1);
    case QNAuthorFilterKindUnusualMoves:
        return filterOfSenders(status ? senders | Sender2 : senders & ~Sender2);
    default:
        return authorFilter;
    }
}

QNAuthorFilteredModel::QNAuthorFilteredModel(QObject *parent)
    : QNBaseListModel(parent)
{
}

QNAuthorFilteredModel::~QNAuthorFilteredModel() = default;

void QNAuthorFilteredModel::setAuthorFilter(unsigned authorFilter)
{
    // An unchanged value returns early, so subclasses are not told to reload for nothing.
    if (authorFilter == m_authorFilter)
        return;
    m_authorFilter = authorFilter;
    authorFilterChanged();
}

void QNAuthorFilteredModel::updateAuthorFilter(unsigned kind, bool status)
{
    // Goes through the setter, so an edit that changes nothing triggers no notification.
    setAuthorFilter(QNAuthorFilterAfterUpdate(m_authorFilter, kind, status));
}
