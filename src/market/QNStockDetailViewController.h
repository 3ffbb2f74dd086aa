#pragma once

#include "market/model/QNStockItem.h"
#include "ui/QNBaseViewController.h"

#include <QString>

// The detail screen of one stock. Callers make it with the stock's code (with or
// without its "sh"/"sz" prefix), set its title to the stock's name, a line break,
// the upper-case exchange name, ":" and the bare code ("平安银行\nSZ:000001"), and
// push it on their own stack without hiding the tab bar; the title is shown in two
// lines. Nothing is loaded before the view loads.
class QNStockDetailViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    explicit QNStockDetailViewController(const QString &stockCode, QObject *parent = nullptr);
    ~QNStockDetailViewController() override;

    QString stockCode() const { return m_stockCode; }

    // A stock record of the caller's, into which the screen writes the quotation of
    // each of its refreshes; may stay null.
    QNStockItemPtr previewStock() const { return m_previewStock; }
    void setPreviewStock(const QNStockItemPtr &previewStock) { m_previewStock = previewStock; }

protected:
    void viewDidLoad() override;

private:
    QString m_stockCode;
    QNStockItemPtr m_previewStock;
};
