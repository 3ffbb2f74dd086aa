#pragma once

#include "market/model/QNStockQuotation.h"
#include "platform/foundation/Error.h"
#include "platform/net/LatestRequest.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class DataTask;

// Loads the quotations of a list of stocks from the quotation server ("q.php") in
// one request, in the short form (price, previous close, change, change ratio) or
// the full form, and finds the quotation of one stock.
//
// Quotations are matched to stocks by their prefixed code: the Shanghai index
// sh000001 and the Shenzhen stock sz000001 share their digits but never a record.
// A record's own `code` is the digits alone.
//
// A load supersedes the one still on its way: that request is cancelled and its
// callbacks never run, so an older answer cannot land after a newer one. A reply
// replaces `quotations` whole; a failed request keeps the previous ones. Main thread
// only; callbacks run on the main thread, and not at all once the model is gone.
class QNStockQuotationsListModel : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(QNStockQuotationsListModel &model)>;
    using Failure = std::function<void(QNStockQuotationsListModel &model, const Error &error)>;

    explicit QNStockQuotationsListModel(QObject *parent = nullptr);
    ~QNStockQuotationsListModel() override;

    // Codes with or without exchange prefix, in the order to ask for them; an
    // empty list still sends the request. Returns the task that carries it, for a
    // caller whose own request this is a step of (it frees itself once done).
    DataTask *loadSimpleQuotations(const QStringList &codes, Success success = Success(), Failure failure = Failure());
    DataTask *loadDetailQuotations(const QStringList &codes, Success success = Success(), Failure failure = Failure());

    // The quotation of a code (with or without prefix; a bare code takes its
    // exchange by the usual rule), or null.
    QNStockQuotationPtr quotationForStock(const QString &code) const;

    // In the order the reply yielded them; empty before the first reply.
    QList<QNStockQuotationPtr> quotations() const { return m_quotations; }
    bool hasReceivedQuotations() const { return m_hasReceived; }
    // Whether a load is on its way.
    bool isLoading() const { return m_load.isRunning(); }

private:
    DataTask *requestQuotation(const QVariantMap &parameters, Success success, Failure failure);
    // False when the reply is not an object of quote arrays at all.
    bool parseJSONResponse(const QJsonValue &response);

    QList<QNStockQuotationPtr> m_quotations;
    QStringList m_prefixedCodes; // parallel to m_quotations
    bool m_hasReceived = false;
    LatestRequest m_load;
};
