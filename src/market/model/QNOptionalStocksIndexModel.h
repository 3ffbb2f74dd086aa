#pragma once

#include "core/services/QNBaseListModel.h"
#include "market/model/QNOptionalStocksIndexItem.h"
#include "platform/net/LatestRequest.h"

// Loads the short quotes of the three market indexes (上证指数, 深证指数, 创业指数)
// for the strip at the top of the watchlist, in one "q.php" request to the
// quotation server with the session header when a session exists. After each
// successful load `items` holds the one item, which is also
// optionalStocksIndexItem().
//
// A transport failure, or a reply that is not an object (an error page), reaches
// the failure callback and keeps the last item, so the strip keeps its figures.
// Without a success callback a reply is dropped unread.
//
// A load supersedes the one still on its way: that request is cancelled and its
// callbacks never run, so a slow answer cannot overwrite a newer one.
//
// Main thread only; callbacks run on the main thread, and not at all once the
// model is gone.
class QNOptionalStocksIndexModel : public QNBaseListModel
{
    Q_OBJECT
public:
    // The value of "l": the three indexes in their short-quote form.
    static QString indexCodesParameter();

    explicit QNOptionalStocksIndexModel(QObject *parent = nullptr);
    ~QNOptionalStocksIndexModel() override;

    void loadOnSuccess(Success success, Failure failure = Failure()) override;

    QNOptionalStocksIndexItem optionalStocksIndexItem() const { return m_optionalStocksIndexItem; }
    // False until the first successful load.
    bool hasLoadedItem() const { return m_hasLoaded; }

    // Whether a load is on its way.
    bool isLoading() const { return m_load.isRunning(); }

private:
    QNOptionalStocksIndexItem m_optionalStocksIndexItem;
    bool m_hasLoaded = false;
    LatestRequest m_load;
};
