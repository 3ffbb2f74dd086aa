#pragma once

#include "platform/foundation/Error.h"

#include <QObject>
#include <QVariantList>
#include <functional>

// The base of the list models that screens own: an array of loaded records and
// one load operation. The records' type belongs to each subclass (a live message,
// a time-axis coordinate, the two arrays of the concept board), so the array holds
// QVariants; subclasses replace it after a successful load and callers may change
// it in place (the feed appends a question it has just posted).
//
// Main thread only; callbacks return on the main thread.
class QNBaseListModel : public QObject
{
    Q_OBJECT
public:
    // Each subclass states which of its loads call which callback; both are optional
    // and called only when given.
    using Success = std::function<void(QNBaseListModel &model)>;
    using Failure = std::function<void(QNBaseListModel &model, const Error &error)>;

    explicit QNBaseListModel(QObject *parent = nullptr);
    ~QNBaseListModel() override;

    QVariantList &items() { return m_items; }
    const QVariantList &items() const { return m_items; }
    void setItems(const QVariantList &items) { m_items = items; }

    // Fetches the model's records. The base model has nothing to fetch: it calls
    // neither callback.
    virtual void loadOnSuccess(Success success, Failure failure);

protected:
    QVariantList m_items;
};
