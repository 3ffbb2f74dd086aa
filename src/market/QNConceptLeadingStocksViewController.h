#pragma once

#include "market/model/QNConceptItem.h"
#include "market/model/RefreshPace.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>
#include <QSet>
#include <chrono>

class QNConceptLeadingStockTableViewCell;
class QNOptionalStocksActionModel;
class QNOptionalStocksListModel;
class QNStockQuotationsListModel;
class RepeatingTimer;
class TableView;

// The leading stocks of one concept as a table: rank, name, price, today's change
// and an add button, or "已添加" for a stock in the watchlist. The concept board
// opens it titled with the concept's name.
//
// While shown it refreshes at once and then every 5 seconds: the simple quotes of
// the concept's stocks (each stock asked for once, however often the concept lists
// it) and the watchlist, which marks the stocks in it and unmarks the others, also
// when the watchlist is empty. A tick that finds either still on its way leaves it
// to answer (see RefreshPace); a read asked under a session that has ended since
// marks nothing, and the end of a session (a logout, another sign-in) takes every
// mark away at once: they were that account's.
// A concept without stocks asks nothing. Covered (stock detail, sign-in) or left, it
// stops. Failed refreshes leave the rows as they are.
//
// The add button asks a logged-out user to sign in first (the sign-in screen with
// the tab bar hidden). For a logged-in user it sends the addition with the
// account's session; only the server's acceptance marks the row "已添加" and says
// "添加成功"; a refusal or a failed transfer says "添加失败" and keeps the button.
// While a stock's addition is on its way its ⊕ shows faded, and a tap on it sends
// nothing more.
//
// The records are the concept's own: quotes and marks written into them stay with
// the concept. A tapped row opens the stock detail with that record as its preview.
class QNConceptLeadingStocksViewController : public QNBaseViewController,
                                            public TableViewDataSource,
                                            public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUpdateInterval{5000};
    static const QString kCellReuseIdentifier;
    static const QString kHeaderReuseIdentifier;

    explicit QNConceptLeadingStocksViewController(const QNConceptItem &conceptItem, QObject *parent = nullptr);
    ~QNConceptLeadingStocksViewController() override;

    QNConceptItem conceptItem() const { return m_concept; }
    // The prefixed codes of the concept's stocks, each once, in the concept's order.
    QStringList distinctStockCodes() const;

    // Exists once the view has loaded.
    TableView *tableView() const;
    QNStockQuotationsListModel *quotationsModel() const;
    QNOptionalStocksListModel *optionalListModel() const;
    // Made on first use.
    QNOptionalStocksActionModel *optionalActionModel();
    // Present only while the screen is shown.
    RepeatingTimer *updateTimer() const;
    // An addition of this record is on its way to the server.
    bool isAdditionPending(const QNConceptLeadingStockItemPtr &stock) const;

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    qreal heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *tableView, int section) override;
    QWidget *viewForHeaderInSection(TableView *tableView, int section) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void startUpdateTimer();
    void stopUpdateTimer();
    void loadUpdates(RefreshPace::Cause cause);
    void configureCell(QNConceptLeadingStockTableViewCell *cell, const QNConceptLeadingStockItemPtr &stock);
    void reloadVisibleRows();
    // The session the marks were read under has ended.
    void clearMarks();
    void reloadRowOfStock(const QNConceptLeadingStockItemPtr &stock);
    void addStock(const QNConceptLeadingStockItemPtr &stock);

    QNConceptItem m_concept;
    QPointer<TableView> m_tableView;
    QPointer<QNStockQuotationsListModel> m_quotationsModel;
    QPointer<QNOptionalStocksListModel> m_optionalListModel;
    QPointer<QNOptionalStocksActionModel> m_optionalActionModel;
    QPointer<RepeatingTimer> m_updateTimer;
    QSet<const QNConceptLeadingStockItem *> m_pendingAdditions;
};
