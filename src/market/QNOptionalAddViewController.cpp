/*
 * Runs the "添加自选股" screen. The constructor starts loading the full stock list and the watchlist.
 * viewDidLoad builds the search view, gives it the stock-list model and the watchlist, and sends
 * its row taps to openStock and its add buttons to addStock. addStock keeps each code in
 * m_addsUnderWay while its request runs and mirrors that set onto the view; an accepted or unknown
 * add rereads the watchlist through reloadWatchlistAfterAdding, whose m_addsAwaitingTheList lets
 * one answer report several adds. Every callback holds the controller through a QPointer and stops
 * once it is gone, so a popped screen only keeps its HUD messages.
 */
#include "market/QNOptionalAddViewController.h"

#include "core/net/InvalidLoginState.h"
#include "core/services/QNStatusHUD.h"
#include "market/QNOptionalAddStockTableViewCell.h"
#include "market/QNOptionalAddView.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewBackground.h"

#include <QEvent>

#include <utility>

QNOptionalAddViewController::QNOptionalAddViewController(QObject *parent)
    : ViewController(parent)
{
    // The handlers are empty because the stock list reaches the screen through the model itself:
    // viewDidLoad hands this model to the search view, which takes its list when it arrives.
    optionalAddStocksListModel()->loadOptionalAddStocksOnSuccess([](QNOptionalAddStocksListModel &) {},
                                                                 [](QNOptionalAddStocksListModel &, const Error &) {});
    // This answer is not used here; the same model is loaded again by reloadWatchlistAfterAdding,
    // and that load's answer marks the rows.
    optionalStocksListModel()->loadOptionalStocksOnSuccess([](QNOptionalStocksListModel &) {},
                                                           [](QNOptionalStocksListModel &, const Error &) {});
}

QNOptionalAddViewController::~QNOptionalAddViewController() = default;

QNOptionalAddView *QNOptionalAddViewController::addView() const
{
    return m_addView;
}

QNOptionalAddStocksListModel *QNOptionalAddViewController::optionalAddStocksListModel()
{
    // The model is parented to the controller, so it is deleted with it. If it is destroyed
    // earlier, the QPointer turns null and the next call makes a new one.
    if (!m_optionalAddStocksListModel)
        m_optionalAddStocksListModel = new QNOptionalAddStocksListModel(this);
    return m_optionalAddStocksListModel;
}

QNOptionalStocksListModel *QNOptionalAddViewController::optionalStocksListModel()
{
    if (!m_optionalStocksListModel)
        m_optionalStocksListModel = new QNOptionalStocksListModel(this);
    return m_optionalStocksListModel;
}

void QNOptionalAddViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(QStringLiteral("添加自选股"));
    setViewBackgroundColor(view(), Qt::white);

    auto *addView = new QNOptionalAddView(view());
    addView->setOptionalAddStocksListModel(optionalAddStocksListModel());
    // The watchlist is copied into the view once, here; setOptionalStocks called after the view
    // has loaded does not reach it.
    addView->setOptionalStocks(m_optionalStocks);
    addView->show();
    m_addView = addView;

    // Each row callback checks the guarded pointer, so a tap delivered after the controller is
    // destroyed does nothing.
    QPointer<QNOptionalAddViewController> self(this);
    addView->setDidSelectCellBlock([self](const QNOptionalAddStocksItem &item) {
        if (self)
            self->openStock(item);
    });
    addView->setDidSelectCellAddStockBlock([self](const QString &code) {
        if (self)
            self->addStock(code);
    });
    setupUI();
}

void QNOptionalAddViewController::setupUI()
{
    // The filter keeps the search view covering the whole of view() on every later resize; this
    // line sets the first geometry, because no resize may follow.
    view()->installEventFilter(this);
    if (m_addView)
        m_addView->setGeometry(view()->rect());
}

bool QNOptionalAddViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::Resize && m_addView)
        m_addView->setGeometry(view()->rect());
    // The base class's answer is returned, so the resize still reaches view().
    return ViewController::eventFilter(watched, event);
}

void QNOptionalAddViewController::openStock(const QNOptionalAddStocksItem &item)
{
    // Without a navigation stack nothing is created or shown.
    if (!navigationController())
        return;
    auto *detail = new QNStockDetailViewController(item.code());
    QString exchange;
    const QString bare = qn::stockCodeByTrimmingExchangeName(item.code(), &exchange);
    // The title has two lines. For example, a code split into exchange "sh" and "600000" and the
    // name "Name" give "Name\nSH:600000".
    detail->setTitle(QStringLiteral("%1\n%2:%3").arg(item.name(), exchange.toUpper(), bare));
    pushOnNavigationStack(detail);
}

void QNOptionalAddViewController::addStock(const QString &prefixedCode)
{
    // One addition of a stock at a time: a second tap would send it again.
    if (m_addsUnderWay.contains(prefixedCode))
        return;
    // The code is recorded before the request goes out, so a tap during the request is turned away
    // by the check above. showAddsUnderWay fades the row's ⊕ at once.
    m_addsUnderWay.insert(prefixedCode);
    showAddsUnderWay();
    // The request belongs to a model of its own, kept until it has answered: the
    // user hears how the add went even after leaving this screen.
    auto *adder = new QNOptionalStocksListModel;
    QPointer<QNOptionalAddViewController> self(this);
    // The adder has no parent. Each handler frees it with deleteLater rather than delete, because
    // the handler is still running inside the model's own call.
    adder->addOptionalStock(
        prefixedCode,
        [self, prefixedCode](QNOptionalStocksListModel &model) {
            model.deleteLater();
            // The HUD calls come before the self check, so the message shows even after the screen
            // is popped.
            QNStatusHUD::shared().showSuccessWithStatus(QStringLiteral("添加成功"));
            QNStatusHUD::shared().dismissWithDelay(1.0);
            if (!self)
                return;
            // The code leaves m_addsUnderWay before the row is marked, so the fade is lifted and
            // "已添加" is shown together; the reread follows.
            self->m_addsUnderWay.remove(prefixedCode);
            self->showAddsUnderWay();
            self->markAdded(prefixedCode);
            self->reloadWatchlistAfterAdding(prefixedCode);
        },
        [self, prefixedCode](QNOptionalStocksListModel &model, const Error &error) {
            model.deleteLater();
            // The sign-in message is chosen only when both the domain and the code match the
            // invalid-login error.
            const bool notLoggedIn =
                error.domain == QLatin1String(kQNErrorDomain) && error.code == kQNInvalidLoginStateErrorCode;
            // Sent, and the answer lost: the watchlist may hold the stock.
            const bool outcomeUnknown = isOutcomeUnknown(error);
            if (outcomeUnknown) {
                QNStatusHUD::shared().showNote(QStringLiteral("添加结果未知，请稍后查看自选股"));
            } else {
                // A failure stays up for 2 seconds, twice as long as the success message.
                QNStatusHUD::shared().showErrorWithStatus(notLoggedIn ? QStringLiteral("请您先登录，再进行添加哦")
                                                                      : QStringLiteral("添加失败"));
                QNStatusHUD::shared().dismissWithDelay(2.0);
            }
            if (!self)
                return;
            // Clearing the code lets ⊕ take taps again. A plain failure neither marks the row nor
            // rereads the watchlist.
            self->m_addsUnderWay.remove(prefixedCode);
            self->showAddsUnderWay();
            // Only the server's watchlist can tell whether the row says "已添加".
            if (outcomeUnknown)
                self->reloadWatchlistAfterAdding(prefixedCode);
        });
}

void QNOptionalAddViewController::showAddsUnderWay()
{
    // The whole set is pushed each time. With no view, nothing is sent; the next call after the
    // view exists sends the current set.
    if (m_addView)
        m_addView->setStocksBeingAdded(m_addsUnderWay);
}

void QNOptionalAddViewController::markAdded(const QString &prefixedCode)
{
    // The server has taken the stock: its row says so at once, before the fresh
    // watchlist (which may not come) confirms it.
    if (!m_addView)
        return;
    // The controller works on a copy of the view's list. The containment check stops a second
    // record when the code is already there, for example a stock that was in the watchlist from
    // the start.
    QNStockItemList stocks = m_addView->optionalStocks();
    if (QNOptionalAddStockTableViewCell::isCodeInStocks(prefixedCode, stocks))
        return;
    // The placeholder record carries only the code and the added flag. The next watchlist read
    // replaces the whole list.
    auto stock = std::make_shared<QNStockItem>();
    stock->setCode(prefixedCode);
    stock->setHasAdded(true);
    stocks << stock;
    m_addView->setOptionalStocks(stocks);
    // setOptionalStocks does not redraw rows already shown, so the table is reloaded here.
    m_addView->contentTableView()->reloadData();
}

void QNOptionalAddViewController::reloadWatchlistAfterAdding(const QString &prefixedCode)
{
    // A read still on its way is superseded by this one, which answers for both adds.
    if (!m_addsAwaitingTheList.contains(prefixedCode))
        m_addsAwaitingTheList << prefixedCode;
    QPointer<QNOptionalAddViewController> self(this);
    // Every call starts a load on the shared model, and the success handler takes every code
    // gathered until it runs. For example, adds A and B accepted in quick succession leave [A, B],
    // and the answering read reports both.
    optionalStocksListModel()->loadOptionalStocksOnSuccess(
        [self](QNOptionalStocksListModel &model) {
            if (!self)
                return;
            // The list is emptied before anyone is called back, so an add started from the
            // callback begins a fresh list.
            const QStringList added = std::exchange(self->m_addsAwaitingTheList, {});
            if (self->m_addView) {
                // The server's list replaces the view's list, including the placeholder records
                // made by markAdded.
                self->m_addView->setOptionalStocks(model.optionalStocks());
                self->m_addView->contentTableView()->reloadData();
            }
            for (const QString &code : added) {
                // The callback goes only to codes the fresh watchlist holds. An unknown-outcome
                // add that the server does not have is reported to nobody, and its row shows ⊕.
                const QNStockItemPtr stock = model.stockWithPrefixedCode(code);
                if (stock && self->m_didAddOptionalStockBlock)
                    self->m_didAddOptionalStockBlock(stock);
            }
        },
        [self](QNOptionalStocksListModel &, const Error &) {
            // The rows stay as they are: those of accepted adds say "已添加", and one
            // whose answer was lost keeps ⊕, which a second add of it sets right. The
            // watchlist catches up on its next refresh.
            if (self)
                self->m_addsAwaitingTheList.clear();
        });
}
