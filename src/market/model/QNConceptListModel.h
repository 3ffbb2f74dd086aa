#pragma once

#include "core/services/QNBaseListModel.h"
#include "market/model/QNConceptItem.h"
#include "platform/net/LatestRequest.h"

// Today's and the earlier hot concept sectors, both from one "bk/get" request on
// the main application server. After each load `items` holds two entries, today's
// list then the earlier list (each a QNConceptItemList in a QVariant).
//
// The reply's "code" is not read: the lists are taken from "data" whatever it
// says. A missing list, or one that is not an array, is an empty list.
//
// A load supersedes the one still on its way: that request is cancelled and its
// callbacks never run, so the previous list cannot come back after a newer one.
//
// Main thread only; callbacks run on the main thread, and not at all once the
// model is gone.
class QNConceptListModel : public QNBaseListModel
{
    Q_OBJECT
public:
    explicit QNConceptListModel(QObject *parent = nullptr);
    ~QNConceptListModel() override;

    // A transport failure reaches the failure callback and keeps the lists. Without
    // a success callback a reply is dropped unread.
    void loadOnSuccess(Success success, Failure failure = Failure()) override;

    QNConceptItemList historyConcepts() const { return m_historyConcepts; }
    void setHistoryConcepts(const QNConceptItemList &concepts) { m_historyConcepts = concepts; }
    QNConceptItemList todayConcepts() const { return m_todayConcepts; }
    void setTodayConcepts(const QNConceptItemList &concepts) { m_todayConcepts = concepts; }
    // False until the first parsed reply.
    bool hasLoadedConcepts() const { return m_hasLoaded; }
    // Whether a load is on its way.
    bool isLoading() const { return m_load.isRunning(); }

    // The concepts of one list of the reply ("now" or "his"); anything but an array
    // is an empty list.
    static QNConceptItemList conceptItemsFromResponse(const QJsonValue &list);

private:
    QNConceptItemList m_historyConcepts;
    QNConceptItemList m_todayConcepts;
    bool m_hasLoaded = false;
    LatestRequest m_load;
};
