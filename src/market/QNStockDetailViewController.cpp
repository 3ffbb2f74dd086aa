#include "market/QNStockDetailViewController.h"

QNStockDetailViewController::QNStockDetailViewController(const QString &stockCode, QObject *parent)
    : QNBaseViewController(parent)
    , m_stockCode(stockCode)
{
}

QNStockDetailViewController::~QNStockDetailViewController() = default;

void QNStockDetailViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    if (!title().isEmpty())
        configureTwoLinesTitle();
}
