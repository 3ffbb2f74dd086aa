#pragma once

#include "market/model/QNStockItem.h"
#include "market/model/RefreshPace.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>
#include <chrono>

class BarButtonItem;
class Button;
class QNMarketIndexesView;
class QNOptionalStocksIndexModel;
class QNOptionalStocksListModel;
class QNOptionalStocksNoLoginView;
class QNOptionalStocksNoStockView;
class QNOptionalStocksTableViewHandler;
class RepeatingTimer;
class TableView;

// The watchlist tab ("自选股"): the strip of the three market indexes over the
// signed-in user's watchlist from the server, with current prices, kept fresh every
// 5 seconds while the screen is shown. Rows open the stock detail; the index
// columns open the index's detail; the search button opens the add-stock screen;
// a swipe deletes one stock, the edit mode ticks several and deletes them at once.
// Without a signed-in user a prompt leads to the sign-in screen; an empty list
// shows a prompt that leads to the add-stock screen.
//
// One refresh asks for the index quotes and for the watchlist with its quotes and
// suspensions, side by side. A new refresh of either is not started while the last
// one is on its way, however long that takes (see RefreshPace): against a slow
// server the watchlist's list, its quotes and its suspensions come one after the
// other, and the rows show each as it lands (rows read afresh go on showing the
// figures of the rows they replace until their own quotes come). The refresh
// button asks again at once, superseding what is on its way (its requests are
// cancelled and its answer reaches nobody); so does a change of the rows made here
// (a deletion, an addition), since the list on its way would bring back what
// changed; the end of the session (a logout) ends it with every read of that
// session. The rows are brought in step with the list the answer brings, counted
// against the rows the table shows when it arrives.
//
// The timer runs only while the screen is shown, not in edit mode and not while a
// row is swiped open. In edit mode the rows stay as they are: ticks belong to
// stocks (by code), no refresh replaces the rows, and a batch deletion removes
// exactly the ticked stocks. A deletion the server did not confirm shows "删除失败"
// and leaves the rows as they were (edit mode stays on after a failed batch). One
// whose answer was lost (sent, then the link broke) says its outcome is unknown and
// reads the watchlist at once, so that the rows show what the server holds; a batch
// then ends edit mode, as a confirmed one does.
class QNOptionalStocksViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUpdateInterval{5000};

    explicit QNOptionalStocksViewController(QObject *parent = nullptr);
    ~QNOptionalStocksViewController() override;

    // The parts; each is made on first access.
    QNMarketIndexesView *marketIndexesView();
    TableView *stocksTableView();
    QNOptionalStocksIndexModel *optionalStocksIndexModel();
    QNOptionalStocksListModel *optionalStocksListModel();
    QNOptionalStocksNoLoginView *noLoginView();
    QNOptionalStocksNoStockView *noStockView();
    QNOptionalStocksTableViewHandler *tableHandler();
    // "编辑股票": shown while the list holds stocks.
    Button *editButton();

    // The stocks the rows show.
    const QNStockItemList &watchlist() const;
    // The refresh timer; present only while running.
    RepeatingTimer *updateTimer() const;
    bool isEditing() const;
    // Whether a watchlist refresh / a batch deletion is on its way.
    bool isRefreshingWatchlist() const;
    bool isDeletingStocks() const { return m_batchDeletePending; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configureNavigationBar();
    void configureEditingNavigationBar();
    void startUpdateTimer();
    void stopUpdateTimer();
    // One refresh, for the timer, the user or the screen's coming into view.
    void loadModelUpdates(RefreshPace::Cause cause);
    void refreshWatchlist();
    // The rows changed here: a refresh asked for before would bring back the old list.
    void supersedeWatchlistRefresh();
    void applyWatchlist(const QNStockItemList &stocks);
    // Gives the stocks of a list read afresh the figures their rows show now.
    void keepFiguresShown(const QNStockItemList &stocks);
    void showNoLoginView();
    void placePromptViews();

    void editButtonTouched();
    void deleteBarButtonItemEditTouched();
    void cancelBarButtonItemEditTouched();
    void refreshBarButtonItemTouched();
    void searchBarButtonItemTouched();
    void showConfirmationAlertToDeleteStocks();
    void deleteSelectedStocks();
    void deleteStock(const QNStockItemPtr &stock);
    // Drops every row of those codes (prefixed), then shows the list as it is.
    void removeStocks(const QStringList &prefixedCodes);
    void leaveEditMode();
    void processLogoutNotification();

    void openStock(const QNStockItemPtr &stock);
    void openMarketIndex(const QString &prefixedCode);
    void openAddScreen(bool reportsAdds);
    void openLogin();
    void didAddOptionalStock(const QNStockItemPtr &stock);

    QPointer<QNMarketIndexesView> m_marketIndexesView;
    QPointer<TableView> m_stocksTableView;
    QPointer<QNOptionalStocksIndexModel> m_optionalStocksIndexModel;
    QPointer<QNOptionalStocksListModel> m_optionalStocksListModel;
    QPointer<QNOptionalStocksNoLoginView> m_noLoginView;
    QPointer<QNOptionalStocksNoStockView> m_noStockView;
    QPointer<QNOptionalStocksTableViewHandler> m_tableHandler;
    QPointer<RepeatingTimer> m_updateTimer;
    QPointer<QWidget> m_editButtonContainer;
    QPointer<Button> m_editButton;
    bool m_batchDeletePending = false;
};
