#pragma once

#include "market/model/QNOptionalAddStocksItem.h"
#include "market/model/QNStockItem.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QSet>
#include <functional>

class QNOptionalAddStocksListModel;
class QNOptionalAddView;
class QNOptionalStocksListModel;

// "添加自选股": the search over the full stock list, pushed by the watchlist with the
// tab bar left in view. A tapped result opens the stock's detail; its add button
// adds the stock to the server's watchlist.
//
// How the watchlist opens it:
//   auto *add = new QNOptionalAddViewController;      // starts loading the stock list
//   add->setOptionalStocks(watchlist);               // marks those stocks "已添加"
//   add->setDidAddOptionalStockBlock(...);           // optional: hears of each add
//   pushOnNavigationStack(add);                      // deleted when not shown
// Both must be set before the view loads.
//
// While a stock's add is on its way its ⊕ shows faded and further taps on it send
// nothing. The HUD then says "添加成功" once the server has accepted it, and the
// row says "已添加"; "请您先登录，再进行添加哦" when nobody is signed in, and
// "添加失败" for a refusal or a failed transfer, after which ⊕ takes taps again.
// After an accepted add the watchlist is read again: the rows are marked from it and
// the callback gets the added stock's record (found by its exact prefixed code);
// should that read fail, the callback is skipped (the watchlist catches up on its
// next refresh). An add whose answer was lost (the request went out, the link broke)
// says its outcome is unknown and reads the watchlist the same way: the row shows
// "已添加" and the callback hears of the stock when the server holds it, ⊕ when it
// does not. Adds in quick succession share the read that goes out last: it reports
// each of them.
//
// An add goes on when the screen is popped: its message still shows, but nothing
// more happens.
class QNOptionalAddViewController : public ViewController
{
    Q_OBJECT
public:
    using DidAddOptionalStockBlock = std::function<void(const QNStockItemPtr &stock)>;

    explicit QNOptionalAddViewController(QObject *parent = nullptr);
    ~QNOptionalAddViewController() override;

    QNStockItemList optionalStocks() const { return m_optionalStocks; }
    void setOptionalStocks(const QNStockItemList &stocks) { m_optionalStocks = stocks; }
    void setDidAddOptionalStockBlock(DidAddOptionalStockBlock block) { m_didAddOptionalStockBlock = std::move(block); }

    // Made on first access; the search view exists once the view has loaded.
    QNOptionalAddStocksListModel *optionalAddStocksListModel();
    QNOptionalStocksListModel *optionalStocksListModel();
    QNOptionalAddView *addView() const;

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUI();
    void openStock(const QNOptionalAddStocksItem &item);
    void addStock(const QString &prefixedCode);
    void showAddsUnderWay();
    void markAdded(const QString &prefixedCode);
    void reloadWatchlistAfterAdding(const QString &prefixedCode);

    QNStockItemList m_optionalStocks;
    DidAddOptionalStockBlock m_didAddOptionalStockBlock;
    QPointer<QNOptionalAddView> m_addView;
    QPointer<QNOptionalAddStocksListModel> m_optionalAddStocksListModel;
    QPointer<QNOptionalStocksListModel> m_optionalStocksListModel;
    // Adds on their way (prefixed codes).
    QSet<QString> m_addsUnderWay;
    // Adds accepted, or whose answer was lost, whose fresh watchlist has not come yet
    // (prefixed codes).
    QStringList m_addsAwaitingTheList;
};
