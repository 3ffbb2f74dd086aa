#pragma once

#include "market/model/QNStockQuotation.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>

// One stock as the market screens show it: code and name from the server, the
// latest quotation once a screen joins one, whether it is in the user's watchlist
// and whether its trading is suspended. The code is as its source gave it: the
// watchlist server sends the prefixed form, other sources may send bare digits.
//
// Records are shared and changed in place by their owners (a refresh sets the
// quotation of the record a row shows), so they live in shared pointers and are
// the same record only when they are the same object.
class QNStockItem
{
public:
    QNStockItem() = default;
    // "code" and "name" of one decoded object, read as text (a number gives its
    // decimal text, anything else the empty text).
    explicit QNStockItem(const QJsonObject &dictionary);
    virtual ~QNStockItem();

    static std::shared_ptr<QNStockItem> stockItemWithDictionary(const QJsonObject &dictionary);

    virtual QString description() const;

    QString code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    bool hasAdded() const { return m_hasAdded; }
    void setHasAdded(bool hasAdded) { m_hasAdded = hasAdded; }
    bool isSuspend() const { return m_suspend; }
    void setSuspend(bool suspend) { m_suspend = suspend; }
    // Null until a caller joins one.
    QNStockQuotationPtr quotation() const { return m_quotation; }
    void setQuotation(QNStockQuotationPtr quotation) { m_quotation = std::move(quotation); }

protected:
    QString quotationDescription() const;

private:
    QString m_code;
    QString m_name;
    bool m_hasAdded = false;
    bool m_suspend = false;
    QNStockQuotationPtr m_quotation;
};

using QNStockItemPtr = std::shared_ptr<QNStockItem>;
using QNStockItemList = QList<QNStockItemPtr>;
Q_DECLARE_METATYPE(QNStockItemPtr)
