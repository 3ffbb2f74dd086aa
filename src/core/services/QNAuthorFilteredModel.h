#pragma once

#include "core/services/QNBaseListModel.h"

#include <QString>

// The sender filter: which of the two editor personas the user follows, the
// breaking-news sender "突发君" (sender 1) and the unusual-moves sender "异动君"
// (sender 2). It is the set of senders switched on, written as one number.
enum QNAuthorFilter : unsigned {
    QNAuthorFilterNone = 0,          // no sender
    QNAuthorFilterBoth = 1,          // both senders
    QNAuthorFilterBreakingNews = 2,  // only sender 1
    QNAuthorFilterUnusualMoves = 3,  // only sender 2
};

// What updateAuthorFilter() is asked to change.
enum QNAuthorFilterKind : unsigned {
    QNAuthorFilterKindClear = 0,         // empty the set, whatever the status
    QNAuthorFilterKindBoth = 1,          // fill the set (status true) or empty it
    QNAuthorFilterKindBreakingNews = 2,  // switch sender 1 on or off
    QNAuthorFilterKindUnusualMoves = 3,  // switch sender 2 on or off
};

// The live lists' request value "type" of a filter: "4", "1", "2", "3" for 0 to 3;
// a null text for a value above 3.
QString QNLiveMessageTypeForAuthorFilter(unsigned authorFilter);
// The push tags of a filter: "0", "1,2", "1", "2" for 0 to 3; a null text above 3.
QString QNPushAuthorsForAuthorFilter(unsigned authorFilter);
// The filter whose push tags are `authors`; any other text gives 0 (no sender).
unsigned QNAuthorFilterForPushAuthors(const QString &authors);
// The filter after switching `kind` to `status`; a kind or a filter above 3
// leaves the filter as it is.
unsigned QNAuthorFilterAfterUpdate(unsigned authorFilter, unsigned kind, bool status);

// A list model that carries a sender filter (the live list, the time axis and the
// push model).
class QNAuthorFilteredModel : public QNBaseListModel
{
    Q_OBJECT
public:
    // Starts with both senders.
    explicit QNAuthorFilteredModel(QObject *parent = nullptr);
    ~QNAuthorFilteredModel() override;

    unsigned authorFilter() const { return m_authorFilter; }
    // Takes any value as it is, without a transition.
    void setAuthorFilter(unsigned authorFilter);

    // Switches one sender (or all) on or off; see QNAuthorFilterAfterUpdate().
    virtual void updateAuthorFilter(unsigned kind, bool status);

protected:
    // Called after the filter has taken another value, whichever way: what a model
    // asked for under the old one no longer answers its question.
    virtual void authorFilterChanged() {}

private:
    unsigned m_authorFilter = QNAuthorFilterBoth;
};
