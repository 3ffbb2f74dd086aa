/*
 * Shows a concept's leading stocks in a table, keeps their quotes and watchlist marks fresh while
 * the screen is shown, and adds a stock to the watchlist on a tap. Each appearance and each timer
 * tick call loadUpdates, which asks for quotes of the distinct codes and reads the watchlist,
 * writing both into the concept's shared stock items before reconfiguring the visible rows. Cells
 * only show those items; this controller sets their quotation and hasAdded. Additions on their way
 * are kept by item address in m_pendingAdditions, which fades the row's ⊕ and makes a second tap
 * do nothing.
 */
#include "market/QNConceptLeadingStocksViewController.h"

#include "account/QNLoginViewController.h"
#include "core/account/QNAccountConstants.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/services/QNStatusHUD.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksTableViewHeaderFooterView.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalStocksActionModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <QSet>
#include <QVBoxLayout>

// Registration in viewDidLoad and dequeuing in cellForRow must use this same identifier.
const QString QNConceptLeadingStocksViewController::kCellReuseIdentifier =
    QStringLiteral("QNConceptLeadingStockTableViewCellReuseIdentifier");
const QString QNConceptLeadingStocksViewController::kHeaderReuseIdentifier =
    QStringLiteral("QNConceptLeadingStocksTableViewHeaderFooterViewReuseIdentifier");

namespace {
QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }
} // namespace

QNConceptLeadingStocksViewController::QNConceptLeadingStocksViewController(const QNConceptItem &conceptItem,
                                                                           QObject *parent)
    : QNBaseViewController(parent)
    , m_concept(conceptItem)
{
    // A read on its way ends with the session by itself; the marks it made stay
    // unless taken away here (a signed-out user's reads fail and change nothing).
    for (const char *name : {kUserDidLogoutNotification, kUserDidLoginNotification}) {
        // Observers are taken away together in the destructor through removeObserver(this).
        NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name), this,
                                                        [this](const Notification &) { clearMarks(); });
    }
}

QNConceptLeadingStocksViewController::~QNConceptLeadingStocksViewController()
{
    // The timer goes first, so no tick can start a load while the controller is being torn down.
    stopUpdateTimer();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void QNConceptLeadingStocksViewController::clearMarks()
{
    // Rows are reloaded only when some mark actually went from set to cleared.
    bool changed = false;
    for (const QNConceptLeadingStockItemPtr &stock : m_concept.leadingStocks()) {
        if (stock && stock->hasAdded()) {
            stock->setHasAdded(false);
            changed = true;
        }
    }
    if (changed)
        reloadVisibleRows();
}

QStringList QNConceptLeadingStocksViewController::distinctStockCodes() const
{
    // "600519" and "sh600519" name one stock: they are asked for once.
    QStringList codes;
    QSet<QString> seen;
    for (const QNConceptLeadingStockItemPtr &stock : m_concept.leadingStocks()) {
        if (!stock)
            continue;
        // Codes are compared with their exchange prefix, so duplicates collapse and the first
        // occurrence fixes the order sent.
        const QString code = qn::stockCodeByPrefixedWithExchangeName(stock->code());
        if (!seen.contains(code)) {
            seen.insert(code);
            codes << code;
        }
    }
    return codes;
}

QNOptionalStocksActionModel *QNConceptLeadingStocksViewController::optionalActionModel()
{
    // Made on the first addition and owned by this controller as its QObject parent.
    if (!m_optionalActionModel)
        m_optionalActionModel = new QNOptionalStocksActionModel(this);
    return m_optionalActionModel;
}

bool QNConceptLeadingStocksViewController::isAdditionPending(const QNConceptLeadingStockItemPtr &stock) const
{
    // Keyed by the item's address, so two distinct items with the same code are tracked apart.
    return stock && m_pendingAdditions.contains(stock.get());
}

// MARK: - Life cycle

void QNConceptLeadingStocksViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    auto *table = new TableView(view());
    table->setRowHeight(H(50));
    table->setSectionHeaderHeight(H(50));
    table->setDataSource(this);
    table->setDelegate(this);
    // The factory serves dequeueReusableCell; cellForRow still makes a cell itself if none comes
    // back.
    table->registerCell(kCellReuseIdentifier, [] { return new QNConceptLeadingStockTableViewCell(kCellReuseIdentifier); });
    auto *layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table);
    m_tableView = table;

    // loadUpdates returns early until both models exist, so a call before viewDidLoad asks for
    // nothing.
    m_quotationsModel = new QNStockQuotationsListModel(this);
    m_optionalListModel = new QNOptionalStocksListModel(this);
    table->reloadData();
}

void QNConceptLeadingStocksViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    if (m_tableView) {
        // didSelectRow leaves the row selected when it pushes the detail screen; it is cleared
        // here on return.
        const IndexPath selected = m_tableView->indexPathForSelectedRow();
        if (selected.isValid())
            m_tableView->deselectRow(selected, animated);
    }
    // Only a visible screen polls, and the immediate load doesn't wait for the first tick.
    startUpdateTimer();
    loadUpdates(RefreshPace::Cause::Screen);
}

void QNConceptLeadingStocksViewController::viewWillDisappear(bool animated)
{
    QNBaseViewController::viewWillDisappear(animated);
    stopUpdateTimer();
}

// MARK: - Refreshing

void QNConceptLeadingStocksViewController::startUpdateTimer()
{
    // Stopping first keeps a single timer even if viewWillAppear runs twice without a
    // disappearance between.
    stopUpdateTimer();
    m_updateTimer = new RepeatingTimer(kUpdateInterval, [this] { loadUpdates(RefreshPace::Cause::Tick); }, this);
}

void QNConceptLeadingStocksViewController::stopUpdateTimer()
{
    if (m_updateTimer) {
        m_updateTimer->invalidate();
        // Deleted through data() because m_updateTimer is a QPointer; it is cleared right after in
        // either case.
        delete m_updateTimer.data();
    }
    m_updateTimer = nullptr;
}

void QNConceptLeadingStocksViewController::loadUpdates(RefreshPace::Cause cause)
{
    if (!m_quotationsModel || !m_optionalListModel)
        return;
    const QStringList codes = distinctStockCodes();
    // A concept without stocks has nothing to ask about, neither quotes nor marks.
    if (codes.isEmpty())
        return;
    // Both answers check self, so a reply arriving after the controller is gone changes nothing.
    QPointer<QNConceptLeadingStocksViewController> self(this);
    // RefreshPace decides, from whether a quote load is still running and what caused this call,
    // whether to send another.
    if (RefreshPace::shouldAsk(m_quotationsModel->isLoading(), cause)) {
        m_quotationsModel->loadSimpleQuotations(codes, [self](QNStockQuotationsListModel &model) {
            if (!self)
                return;
            for (const QNConceptLeadingStockItemPtr &stock : self->m_concept.leadingStocks()) {
                if (stock)
                    stock->setQuotation(model.quotationForStock(stock->code()));
            }
            self->reloadVisibleRows();
        });
    }

    // A read still on its way is left to answer (a new one would cancel it): a slow
    // server then still marks the rows, and a hung one holds one read, not one a tick.
    if (m_optionalListModel->isLoadingOptionalStocks())
        return;
    m_optionalListModel->loadOptionalStocksOnSuccess(
        [self](QNOptionalStocksListModel &model) {
            if (!self)
                return;
            // Watchlist codes are prefixed like distinctStockCodes, so "600519" on one side
            // matches "sh600519" on the other.
            QSet<QString> watchlist;
            for (const QNStockItemPtr &item : model.optionalStocks()) {
                if (item)
                    watchlist.insert(qn::stockCodeByPrefixedWithExchangeName(item->code()));
            }
            // An empty watchlist is an answer too: nothing of this concept is in it.
            bool changed = false;
            for (const QNConceptLeadingStockItemPtr &stock : self->m_concept.leadingStocks()) {
                if (!stock)
                    continue;
                const bool added = watchlist.contains(qn::stockCodeByPrefixedWithExchangeName(stock->code()));
                // Only marks that differ from the watchlist are changed, and rows reload only if
                // one did.
                if (added != stock->hasAdded()) {
                    stock->setHasAdded(added);
                    changed = true;
                }
            }
            if (changed)
                self->reloadVisibleRows();
        },
        [](QNOptionalStocksListModel &, const Error &) {});
}

// MARK: - Rows

void QNConceptLeadingStocksViewController::configureCell(QNConceptLeadingStockTableViewCell *cell,
                                                         const QNConceptLeadingStockItemPtr &stock)
{
    // setObject chooses between ⊕ and the added label; setAdditionUnderWay then fades ⊕ if this
    // item's addition is pending.
    cell->setObject(stock);
    cell->setAdditionUnderWay(isAdditionPending(stock));
    cell->setBackgroundColor(hex("efefef"));
    cell->setSeparatorColor(hex("dddddd"));
    cell->setSeparatorInset(0);
    QPointer<QNConceptLeadingStocksViewController> self(this);
    // The callback holds a QPointer rather than this, so a tap after the controller is gone does
    // nothing.
    cell->setAddAction([self](const QNConceptLeadingStockItemPtr &tapped) {
        if (self)
            self->addStock(tapped);
    });
}

void QNConceptLeadingStocksViewController::reloadVisibleRows()
{
    if (!m_tableView)
        return;
    const QList<QNConceptLeadingStockItemPtr> stocks = m_concept.leadingStocks();
    // Only visible cells are reconfigured; other rows get the current state when cellForRow
    // configures them.
    for (TableViewCell *cell : m_tableView->visibleCells()) {
        auto *row = qobject_cast<QNConceptLeadingStockTableViewCell *>(cell);
        const IndexPath indexPath = m_tableView->indexPathForCell(cell);
        // Checks the row against the list, since the table's rows can outnumber the stocks between
        // reloads.
        if (row && indexPath.isValid() && indexPath.row < stocks.size())
            configureCell(row, stocks.at(indexPath.row));
    }
}

void QNConceptLeadingStocksViewController::reloadRowOfStock(const QNConceptLeadingStockItemPtr &stock)
{
    if (!m_tableView)
        return;
    const QList<QNConceptLeadingStockItemPtr> stocks = m_concept.leadingStocks();
    // Matches by item identity and stops at the first match, so only that row is reconfigured.
    for (int row = 0; row < stocks.size(); ++row) {
        if (stocks.at(row) != stock)
            continue;
        // cellForRow gives no cell for a row off screen, and then nothing needs updating.
        if (auto *cell = qobject_cast<QNConceptLeadingStockTableViewCell *>(m_tableView->cellForRow(IndexPath(0, row))))
            configureCell(cell, stock);
        return;
    }
}

int QNConceptLeadingStocksViewController::numberOfRows(TableView *, int)
{
    // One row per list entry, null entries included; such a row shows blank columns.
    return int(m_concept.leadingStocks().size());
}

TableViewCell *QNConceptLeadingStocksViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell =
        qobject_cast<QNConceptLeadingStockTableViewCell *>(tableView->dequeueReusableCell(kCellReuseIdentifier, indexPath));
    if (!cell)
        cell = new QNConceptLeadingStockTableViewCell(kCellReuseIdentifier);
    // value() gives a null item for a row past the end, which the cell shows as blank.
    configureCell(cell, m_concept.leadingStocks().value(indexPath.row));
    return cell;
}

qreal QNConceptLeadingStocksViewController::heightForRow(TableView *, const IndexPath &)
{
    return H(50);
}

qreal QNConceptLeadingStocksViewController::heightForHeaderInSection(TableView *, int)
{
    return H(50);
}

QWidget *QNConceptLeadingStocksViewController::viewForHeaderInSection(TableView *, int)
{
    // A new header on every call; it is never dequeued by this identifier.
    auto *header = new QNConceptLeadingStocksTableViewHeaderFooterView(kHeaderReuseIdentifier);
    header->setContentBackgroundColor(hex("ffffff"));
    return header;
}

void QNConceptLeadingStocksViewController::didSelectRow(TableView *, const IndexPath &indexPath)
{
    const QNConceptLeadingStockItemPtr stock = m_concept.leadingStocks().value(indexPath.row);
    if (!stock)
        return;
    auto *detail = new QNStockDetailViewController(stock->code());
    detail->setPreviewStock(stock);
    detail->setTitle(QNStockDetailViewController::titleForStock(stock->name(), stock->code()));
    // The row stays selected until this screen comes back into view.
    pushOnNavigationStack(detail);
}

// MARK: - Adding to the watchlist

void QNConceptLeadingStocksViewController::addStock(const QNConceptLeadingStockItemPtr &stock)
{
    if (!stock)
        return;
    // A signed-out user is sent to the login screen and nothing is marked pending.
    if (QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn) {
        QNLoginViewController::pushOnStackOf(this);
        return;
    }
    // A second tap while the addition is on its way sends nothing.
    if (m_pendingAdditions.contains(stock.get()))
        return;
    m_pendingAdditions.insert(stock.get());
    // Reloaded before sending, so ⊕ shows faded at once.
    reloadRowOfStock(stock);
    QPointer<QNConceptLeadingStocksViewController> self(this);
    // The session generation at send time, compared in the success callback to tell whether the
    // account changed meanwhile.
    const quint64 session = QNAuthManagementEngine::sharedEngine().sessionRequests().generation();
    optionalActionModel()->addOptionalStock(
        stock->code(),
        [self, stock, session] {
            if (!self)
                return;
            // Removed before any early return, so the row never stays faded.
            self->m_pendingAdditions.remove(stock.get());
            // Added to the watchlist of an account that has signed out since.
            if (session != QNAuthManagementEngine::sharedEngine().sessionRequests().generation()) {
                // The mark isn't set: the login or logout notification has already cleared the
                // marks of the old account.
                self->reloadRowOfStock(stock);
                return;
            }
            // A watchlist read sent before the server took the stock may not hold it
            // yet: its answer would take the mark away again.
            if (self->m_optionalListModel)
                self->m_optionalListModel->cancelLoadingOptionalStocks();
            // Set only after the pending read was cancelled, so no stale watchlist answer can
            // clear it.
            stock->setHasAdded(true);
            self->reloadRowOfStock(stock);
            QNStatusHUD::shared().showSuccessWithStatus(QStringLiteral("添加成功"));
            QNStatusHUD::shared().dismissWithDelay(1.0);
        },
        [self, stock](const Error &error) {
            if (!self)
                return;
            // The failure path also drops the pending entry first and reloads the row, giving ⊕
            // back its full colour.
            self->m_pendingAdditions.remove(stock.get());
            self->reloadRowOfStock(stock);
            // The server may hold the stock: the next watchlist read marks it if so.
            if (isOutcomeUnknown(error)) {
                QNStatusHUD::shared().showNote(QStringLiteral("添加结果未知，请稍后查看自选股"));
                return;
            }
            QNStatusHUD::shared().showErrorWithStatus(QStringLiteral("添加失败"));
            QNStatusHUD::shared().dismissWithDelay(2.0);
        });
}

TableView *QNConceptLeadingStocksViewController::tableView() const
{
    // Null until viewDidLoad made the table.
    return m_tableView;
}

QNStockQuotationsListModel *QNConceptLeadingStocksViewController::quotationsModel() const
{
    // Null until viewDidLoad; loadUpdates checks both models before asking.
    return m_quotationsModel;
}

QNOptionalStocksListModel *QNConceptLeadingStocksViewController::optionalListModel() const
{
    return m_optionalListModel;
}

RepeatingTimer *QNConceptLeadingStocksViewController::updateTimer() const
{
    // Null while the screen isn't shown: the timer exists only from viewWillAppear until
    // viewWillDisappear.
    return m_updateTimer;
}
