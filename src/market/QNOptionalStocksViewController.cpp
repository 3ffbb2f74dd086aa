/*
 * Runs the watchlist screen: a table of the user's stocks under a strip of market indexes, sign-in
 * and empty-list prompts laid over the rows, and a navigation bar that switches between browsing
 * and edit mode. While the screen is shown and not editing, a repeating timer reloads the indexes
 * and the list as RefreshPace allows, and applyWatchlist turns each list result into row
 * insertions, deletions or reloads. Single and batch deletions, additions from the add screen, and
 * logout all edit the handler's row list in place and then update the table to match, superseding
 * any list refresh in flight. Parts are built lazily on first use, and callbacks capture the
 * controller through a QPointer so they do nothing once it is gone.
 */
#include "market/QNOptionalStocksViewController.h"

#include "account/QNLoginViewController.h"
#include "core/account/QNAccountConstants.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/net/InvalidLoginState.h"
#include "core/services/QNStatisticsModel.h"
#include "core/services/QNStatusHUD.h"
#include "market/QNMarketIndexesView.h"
#include "market/QNOptionalAddViewController.h"
#include "market/QNOptionalStocksNoLoginView.h"
#include "market/QNOptionalStocksNoStockView.h"
#include "market/QNOptionalStocksTableViewHandler.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalStocksIndexModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewBackground.h"

#include <QEvent>
#include <QHash>

namespace {

constexpr int kBarButtonWidth = 80;
constexpr int kBarButtonHeight = 30;

// The exchange-prefixed code is used to compare stocks across lists; a null stock gives an empty
// code.
QString prefixed(const QNStockItemPtr &stock)
{
    return stock ? qn::stockCodeByPrefixedWithExchangeName(stock->code()) : QString();
}

// A text button of the navigation bar, 80 × 30 points.
Button *barTextButton(const QString &title, const QString &name, Qt::Alignment alignment, QWidget *parent)
{
    auto *button = new Button(parent);
    button->setObjectName(name);
    button->setTitle(title, Button::Normal);
    button->setTitleColor(Qt::white, Button::Normal);
    button->setTitleFont(Fonts::systemFontOfSize(W(14)));
    button->setContentAlignment(alignment | Qt::AlignVCenter);
    button->setGeometry(0, 0, kBarButtonWidth, kBarButtonHeight);
    return button;
}

// Makes an 80 × 30 holder for bar buttons, created without a parent.
QWidget *barContainer()
{
    auto *container = new QWidget;
    container->resize(kBarButtonWidth, kBarButtonHeight);
    return container;
}

// Makes a half-width image button, 40 points wide. The search button sits at x 0 and refresh at x
// 40, so the two share one container.
Button *barImageButton(const QString &imageName, QWidget *parent, int x)
{
    auto *button = new Button(parent);
    button->setObjectName(imageName);
    button->setImage(Images::named(imageName), Button::Normal);
    button->setGeometry(x, 0, kBarButtonWidth / 2, kBarButtonHeight);
    return button;
}

} // namespace

QNOptionalStocksViewController::QNOptionalStocksViewController(QObject *parent)
    : QNBaseViewController(parent)
{
    setTitle(QStringLiteral("自选股"));
}

QNOptionalStocksViewController::~QNOptionalStocksViewController()
{
    // The timer is stopped and the observer removed here because both callbacks call into this
    // controller.
    stopUpdateTimer();
    NotificationCenter::defaultCenter().removeObserver(this);
}

RepeatingTimer *QNOptionalStocksViewController::updateTimer() const
{
    return m_updateTimer;
}

// MARK: - Parts

QNMarketIndexesView *QNOptionalStocksViewController::marketIndexesView()
{
    if (!m_marketIndexesView) {
        m_marketIndexesView = new QNMarketIndexesView;
        // The strip is as wide as the screen and H(109) high, the same height placePromptViews
        // treats as the strip's extent.
        m_marketIndexesView->resize(qRound(Device::screenWidth()), qRound(H(109)));
        QPointer<QNOptionalStocksViewController> self(this);
        m_marketIndexesView->setMarketIndexBlock([self](const QString &code) {
            if (self)
                self->openMarketIndex(code);
        });
    }
    return m_marketIndexesView;
}

TableView *QNOptionalStocksViewController::stocksTableView()
{
    if (!m_stocksTableView) {
        auto *table = new TableView(view());
        // The table is stored before tableHandler() is called, because the handler's construction
        // calls stocksTableView() again. Storing it later would recurse or build a second table.
        m_stocksTableView = table;
        table->setObjectName(QStringLiteral("stocksTableView"));
        table->setDataSource(tableHandler());
        table->setDelegate(tableHandler());
        auto *footer = new QWidget;
        setViewBackgroundColor(footer, qn::colorWithHexString(QStringLiteral("dddddd")));
        // Half a point would vanish on screen.
        footer->resize(qRound(Device::screenWidth()), 1);
        table->setTableFooterView(footer);
        table->setGeometry(view()->rect());
        // The filter lets the table's own resizes, like its scrolls, move the prompts.
        table->installEventFilter(this);
        connect(table, &ScrollView::didScroll, this, &QNOptionalStocksViewController::placePromptViews);
        table->show();
    }
    return m_stocksTableView;
}

QNOptionalStocksIndexModel *QNOptionalStocksViewController::optionalStocksIndexModel()
{
    if (!m_optionalStocksIndexModel)
        m_optionalStocksIndexModel = new QNOptionalStocksIndexModel(this);
    return m_optionalStocksIndexModel;
}

QNOptionalStocksListModel *QNOptionalStocksViewController::optionalStocksListModel()
{
    if (!m_optionalStocksListModel)
        m_optionalStocksListModel = new QNOptionalStocksListModel(this);
    return m_optionalStocksListModel;
}

QNOptionalStocksNoLoginView *QNOptionalStocksViewController::noLoginView()
{
    if (!m_noLoginView) {
        // Over the rows, below the strip: a child of the table.
        m_noLoginView = new QNOptionalStocksNoLoginView(stocksTableView());
        m_noLoginView->hide();
        QPointer<QNOptionalStocksViewController> self(this);
        m_noLoginView->setLoginButtonBlock([self] {
            if (self)
                self->openLogin();
        });
        // The prompt is placed at once, because it may be created after the table has already
        // scrolled or been resized.
        placePromptViews();
    }
    return m_noLoginView;
}

QNOptionalStocksNoStockView *QNOptionalStocksViewController::noStockView()
{
    if (!m_noStockView) {
        m_noStockView = new QNOptionalStocksNoStockView(stocksTableView());
        m_noStockView->hide();
        QPointer<QNOptionalStocksViewController> self(this);
        m_noStockView->setAddStockButtonTouchedBlock([self](QNOptionalStocksNoStockView *, Button *) {
            if (self)
                self->openAddScreen(false);
        });
        placePromptViews();
    }
    return m_noStockView;
}

QNOptionalStocksTableViewHandler *QNOptionalStocksViewController::tableHandler()
{
    if (!m_tableHandler) {
        m_tableHandler = new QNOptionalStocksTableViewHandler(stocksTableView(), this);
        QPointer<QNOptionalStocksViewController> self(this);
        m_tableHandler->setDidSelectCellBlock([self](const QNStockItemPtr &stock, const IndexPath &) {
            if (self)
                self->openStock(stock);
        });
        m_tableHandler->setDidRequireToDeleteCellBlock([self](const QNStockItemPtr &stock, const IndexPath &) {
            if (self)
                self->deleteStock(stock);
        });
        // Refreshes pause while a row's swipe buttons show and resume when the buttons hide.
        m_tableHandler->setWillShowSlideActionButtons([self](const QNStockItemPtr &, const IndexPath &) {
            if (self)
                self->stopUpdateTimer();
        });
        m_tableHandler->setDidFinishShowSlideActionButtons([self] {
            if (self)
                self->startUpdateTimer();
        });
    }
    return m_tableHandler;
}

Button *QNOptionalStocksViewController::editButton()
{
    // This is null in edit mode, since configureEditingNavigationBar clears it, so callers check
    // it first.
    return m_editButton;
}

const QNStockItemList &QNOptionalStocksViewController::watchlist() const
{
    // Before the handler exists, an empty static list is returned, so reading the watchlist never
    // builds the table.
    static const QNStockItemList none;
    return m_tableHandler ? m_tableHandler->stockItems() : none;
}

bool QNOptionalStocksViewController::isEditing() const
{
    return m_tableHandler && m_tableHandler->isEditing();
}

void QNOptionalStocksViewController::placePromptViews()
{
    if (!m_stocksTableView)
        return;
    // They cover the rows under the strip and scroll with them.
    const double top = H(109) - m_stocksTableView->contentOffset().y();
    // For example, if H(109) is 109 and the table has scrolled by 30, the prompts start at y 79
    // and are as tall as the table minus 109.
    const QRect frame = pixelAlignedRect(QRectF(0, top, m_stocksTableView->width(), m_stocksTableView->height() - H(109)));
    for (QWidget *prompt : {static_cast<QWidget *>(m_noLoginView.data()), static_cast<QWidget *>(m_noStockView.data())}) {
        if (prompt)
            prompt->setGeometry(frame);
    }
}

// MARK: - Life cycle

void QNOptionalStocksViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    configureNavigationBar();
    view()->installEventFilter(this);
    stocksTableView()->setTableHeaderView(marketIndexesView());
    // These calls create both prompts hidden, so later show, hide and placement calls find them.
    noStockView()->hide();
    noLoginView()->hide();
    // The lambda captures the raw pointer; the destructor removes the observer.
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kUserDidLogoutNotification), this,
                                                    [this](const Notification &) { processLogoutNotification(); });
}

void QNOptionalStocksViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    // In edit mode neither the timer starts nor the list is read, so ticked rows stay as they are.
    if (!isEditing()) {
        startUpdateTimer();
        loadModelUpdates(RefreshPace::Cause::Screen);
    }
    // Any row still selected is deselected with animation.
    const IndexPath selected = stocksTableView()->indexPathForSelectedRow();
    if (selected.isValid())
        stocksTableView()->deselectRow(selected, true);
}

void QNOptionalStocksViewController::viewDidAppear(bool animated)
{
    QNBaseViewController::viewDidAppear(animated);
    // Signed in meanwhile, the list is on its way: until it comes (a while on a slow
    // link) the prompt would ask a signed-in user to sign in.
    if (QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn)
        showNoLoginView();
    else
        noLoginView()->hide();
    QNStatisticsModel::sharedStatisticsModel().reportOptionalStocksPageAccess();
}

void QNOptionalStocksViewController::viewWillDisappear(bool animated)
{
    QNBaseViewController::viewWillDisappear(animated);
    // A swiped row is closed before the screen goes; the timer stops because refreshes run only
    // while the screen is shown.
    stocksTableView()->closeSwipedRow();
    stopUpdateTimer();
}

bool QNOptionalStocksViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the view makes the table fill it again; a resize of the table moves the prompts.
    if (event->type() == QEvent::Resize) {
        if (watched == view() && m_stocksTableView)
            m_stocksTableView->setGeometry(view()->rect());
        else if (watched == m_stocksTableView)
            placePromptViews();
    }
    return QNBaseViewController::eventFilter(watched, event);
}

// MARK: - Navigation bar

void QNOptionalStocksViewController::configureNavigationBar()
{
    setTitle(QStringLiteral("自选股"));

    QWidget *left = barContainer();
    m_editButtonContainer = left;
    // The edit button is rebuilt on each call and m_editButton is pointed at the new one. Its
    // visibility is worked out from the current list and the sign-in prompt.
    m_editButton = barTextButton(QStringLiteral("编辑股票"), QStringLiteral("editButton"), Qt::AlignLeft, left);
    connect(m_editButton, &Button::touchUpInside, this, &QNOptionalStocksViewController::editButtonTouched);
    // The bar shows its items; the button inside shows only while there are stocks to edit.
    m_editButton->setVisible(!watchlist().isEmpty() && !(m_noLoginView && m_noLoginView->isVisible()));
    navigationItem()->setLeftBarButtonItem(new BarButtonItem(left));

    QWidget *right = barContainer();
    Button *search = barImageButton(QStringLiteral("optional_navigationbar_search"), right, 0);
    Button *refresh = barImageButton(QStringLiteral("optional_navigationbar_refresh"), right, kBarButtonWidth / 2);
    connect(search, &Button::touchUpInside, this, &QNOptionalStocksViewController::searchBarButtonItemTouched);
    connect(refresh, &Button::touchUpInside, this, &QNOptionalStocksViewController::refreshBarButtonItemTouched);
    navigationItem()->setRightBarButtonItem(new BarButtonItem(right));
}

void QNOptionalStocksViewController::configureEditingNavigationBar()
{
    // Edit mode has no edit button. Clearing the pointer makes applyWatchlist, removeStocks and
    // showNoLoginView skip it.
    m_editButton = nullptr;
    QWidget *left = barContainer();
    Button *remove = barTextButton(QStringLiteral("删除"), QStringLiteral("deleteButton"), Qt::AlignLeft, left);
    connect(remove, &Button::touchUpInside, this, &QNOptionalStocksViewController::deleteBarButtonItemEditTouched);
    navigationItem()->setLeftBarButtonItem(new BarButtonItem(left));

    QWidget *right = barContainer();
    Button *cancel = barTextButton(QStringLiteral("取消"), QStringLiteral("cancelButton"), Qt::AlignRight, right);
    connect(cancel, &Button::touchUpInside, this, &QNOptionalStocksViewController::cancelBarButtonItemEditTouched);
    navigationItem()->setRightBarButtonItem(new BarButtonItem(right));
}

// MARK: - Refreshing

void QNOptionalStocksViewController::startUpdateTimer()
{
    // The timer is always stopped first, so at most one runs, and a second start restarts the
    // interval.
    stopUpdateTimer();
    // Only while shown, and never in edit mode, where the rows must hold still.
    if (isEditing() || (appearance() != Appearance::Appearing && appearance() != Appearance::Appeared))
        return;
    // Each tick asks for updates with Cause::Tick, which lets RefreshPace skip a load still
    // running.
    m_updateTimer = new RepeatingTimer(kUpdateInterval, [this] { loadModelUpdates(RefreshPace::Cause::Tick); }, this);
}

void QNOptionalStocksViewController::stopUpdateTimer()
{
    if (m_updateTimer) {
        m_updateTimer->invalidate();
        // The timer is invalidated before it is deleted.
        delete m_updateTimer.data();
    }
    m_updateTimer = nullptr;
}

bool QNOptionalStocksViewController::isRefreshingWatchlist() const
{
    return m_optionalStocksListModel && m_optionalStocksListModel->isLoadingOptionalStocks();
}

void QNOptionalStocksViewController::loadModelUpdates(RefreshPace::Cause cause)
{
    QNOptionalStocksIndexModel *indexModel = optionalStocksIndexModel();
    // RefreshPace::shouldAsk decides, from whether a load is running and from the cause, whether
    // to ask again. The index strip and the list are decided separately.
    if (RefreshPace::shouldAsk(indexModel->isLoading(), cause)) {
        QPointer<QNOptionalStocksViewController> self(this);
        indexModel->loadOnSuccess([self](QNBaseListModel &) {
            if (self)
                self->marketIndexesView()->setObject(self->optionalStocksIndexModel()->optionalStocksIndexItem());
        });
    }
    if (!RefreshPace::shouldAsk(isRefreshingWatchlist(), cause))
        return;
    // The user's refresh reads the list again, whatever step the last one reached.
    if (cause == RefreshPace::Cause::User)
        optionalStocksListModel()->cancelLoadingOptionalStocks();
    refreshWatchlist();
}

void QNOptionalStocksViewController::refreshWatchlist()
{
    QPointer<QNOptionalStocksViewController> self(this);
    // The three callbacks handle the finished list, a failure, and intermediate steps. Each step
    // applies the list as it stands, and at ListStored the shown figures are carried over first.
    // All three do nothing in edit mode.
    optionalStocksListModel()->loadOptionalStocksWithQuotation(
        true,
        [self](QNOptionalStocksListModel &model) {
            // Rows stay as they are while the user ticks them.
            if (self && !self->isEditing())
                self->applyWatchlist(model.optionalStocks());
        },
        [self](QNOptionalStocksListModel &, const Error &error) {
            if (!self || self->isEditing())
                return;
            // Only the invalid-login-state error shows the sign-in prompt; other failures leave
            // the rows as they are.
            if (error.domain == QLatin1String(kQNErrorDomain) && error.code == kQNInvalidLoginStateErrorCode)
                self->showNoLoginView();
        },
        [self](QNOptionalStocksListModel &model, QNOptionalStocksListModel::RefreshStep step) {
            if (!self || self->isEditing())
                return;
            if (step == QNOptionalStocksListModel::RefreshStep::ListStored)
                self->keepFiguresShown(model.optionalStocks());
            self->applyWatchlist(model.optionalStocks());
        });
}

void QNOptionalStocksViewController::keepFiguresShown(const QNStockItemList &stocks)
{
    // A list read afresh has no figures until its quotations come, a round trip later:
    // its rows go on showing those of the rows they replace until then.
    QHash<QString, QNStockItemPtr> shown;
    // For example, if the rows show stock A with a quotation and the new list's A has none, the
    // new A takes that quotation and suspend flag. A stock that was not shown before stays without
    // figures until its quotations come.
    for (const QNStockItemPtr &stock : watchlist()) {
        if (stock && stock->quotation())
            shown.insert(prefixed(stock), stock);
    }
    for (const QNStockItemPtr &stock : stocks) {
        // Records that already carry a quotation keep their own.
        if (!stock || stock->quotation())
            continue;
        if (const QNStockItemPtr before = shown.value(prefixed(stock))) {
            stock->setQuotation(before->quotation());
            stock->setSuspend(before->isSuspend());
        }
    }
}

void QNOptionalStocksViewController::supersedeWatchlistRefresh()
{
    // When no list refresh is running there is nothing to supersede.
    if (!isRefreshingWatchlist())
        return;
    optionalStocksListModel()->cancelLoadingOptionalStocks();
    // Asked again at once while the screen refreshes, so the rows do not wait a tick.
    if (m_updateTimer)
        refreshWatchlist();
}

void QNOptionalStocksViewController::applyWatchlist(const QNStockItemList &stocks)
{
    TableView *table = stocksTableView();
    // This is the table's row count before setStockItems swaps in the new list.
    const int oldCount = table->numberOfRows(0);
    // Rows coming or going would rebuild the table under a row the user is swiping and
    // snap it back; the next refresh brings them. The same rows are refreshed around it.
    if (table->swipingRow().isValid() && stocks.size() != oldCount)
        return;
    // Any list that gets this far hides the sign-in prompt.
    noLoginView()->hide();
    tableHandler()->setStockItems(stocks);
    const int newCount = int(stocks.size());
    if (newCount != 0) {
        noStockView()->hide();
        if (m_editButton)
            m_editButton->show();
        // Going from empty to some rows takes a full reload.
        if (oldCount == 0) {
            table->reloadData();
            return;
        }
        // Rows are matched by position, not by code. For example, 3 rows becoming 5 inserts rows 3
        // and 4 at the end, and 5 becoming 3 deletes rows 3 and 4. The visible rows are then
        // reloaded so every position shows its new stock.
        if (newCount > oldCount) {
            QList<IndexPath> inserted;
            for (int row = oldCount; row < newCount; ++row)
                inserted << IndexPath(0, row);
            table->insertRows(inserted);
        } else if (newCount < oldCount) {
            QList<IndexPath> deleted;
            for (int row = newCount; row < oldCount; ++row)
                deleted << IndexPath(0, row);
            table->deleteRows(deleted);
        }
        table->reloadRows(table->indexPathsForVisibleRows());
        return;
    }
    // The empty-list prompt is raised over the table.
    noStockView()->show();
    noStockView()->raise();
    if (m_editButton)
        m_editButton->hide();
    // The table is reloaded only if it still had rows.
    if (oldCount != 0)
        table->reloadData();
}

void QNOptionalStocksViewController::showNoLoginView()
{
    noLoginView()->show();
    noLoginView()->raise();
    if (m_editButton)
        m_editButton->hide();
}

// MARK: - Bar buttons

void QNOptionalStocksViewController::refreshBarButtonItemTouched()
{
    // The user wants fresh figures now, not those of a refresh that may hang.
    loadModelUpdates(RefreshPace::Cause::User);
}

void QNOptionalStocksViewController::searchBarButtonItemTouched()
{
    openAddScreen(true);
}

void QNOptionalStocksViewController::editButtonTouched()
{
    // The bar is switched and the timer stopped before the handler enters edit mode, which clears
    // ticks. The reload then makes every cell show its check box.
    configureEditingNavigationBar();
    stopUpdateTimer();
    tableHandler()->setEditing(true);
    stocksTableView()->reloadData();
}

void QNOptionalStocksViewController::cancelBarButtonItemEditTouched()
{
    leaveEditMode();
}

void QNOptionalStocksViewController::leaveEditMode()
{
    // The timer starts last, because startUpdateTimer refuses while the handler is still editing.
    tableHandler()->setEditing(false);
    configureNavigationBar();
    stocksTableView()->reloadData();
    startUpdateTimer();
}

void QNOptionalStocksViewController::deleteBarButtonItemEditTouched()
{
    // A batch delete already on its way blocks another press.
    if (m_batchDeletePending)
        return;
    if (tableHandler()->selectedStocksWhenEditing().isEmpty()) {
        QNStatusHUD::shared().showErrorWithStatus(QStringLiteral("您还没有选择要删除的股票哦"));
        QNStatusHUD::shared().dismissWithDelay(2.0);
        return;
    }
    showConfirmationAlertToDeleteStocks();
}

void QNOptionalStocksViewController::showConfirmationAlertToDeleteStocks()
{
    QPointer<QNOptionalStocksViewController> self(this);
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否删除选中自选股"), QStringLiteral("取消"),
                                {QStringLiteral("确定")}, [self](int index) {
                                    if (self && index == 1)
                                        self->deleteSelectedStocks();
                                });
    alert->setDestructiveButtonIndex(1);
    alert->show(view()->window());
}

void QNOptionalStocksViewController::deleteSelectedStocks()
{
    QStringList codes;
    // Codes are deduplicated, so two rows with one code send that code once.
    for (const QNStockItemPtr &stock : tableHandler()->selectedStocksWhenEditing()) {
        const QString code = prefixed(stock);
        if (!codes.contains(code))
            codes << code;
    }
    // These are checked again because the confirmation answer may arrive after the ticks or the
    // pending flag have changed.
    if (codes.isEmpty() || m_batchDeletePending)
        return;
    m_batchDeletePending = true;
    QPointer<QNOptionalStocksViewController> self(this);
    optionalStocksListModel()->deleteOptionalStocks(
        codes,
        [self, codes](QNOptionalStocksListModel &) {
            if (!self)
                return;
            self->m_batchDeletePending = false;
            // The rows go first; leaving edit mode then reloads the table and restarts the timer.
            // If the list ends up empty, a screen-cause read follows.
            self->removeStocks(codes);
            if (self->isEditing())
                self->leaveEditMode();
            if (self->watchlist().isEmpty())
                self->loadModelUpdates(RefreshPace::Cause::Screen);
        },
        [self](QNOptionalStocksListModel &, const Error &error) {
            if (!self)
                return;
            self->m_batchDeletePending = false;
            // Sent and the answer lost, the stocks may be gone: ticks on rows that may no
            // longer be there mean nothing, so edit mode ends as after a deletion, and
            // the rows follow the watchlist read at once.
            if (isOutcomeUnknown(error)) {
                QNStatusHUD::shared().showNote(QStringLiteral("删除结果未知，请稍后查看自选股"));
                if (self->isEditing())
                    self->leaveEditMode();
                self->loadModelUpdates(RefreshPace::Cause::Screen);
                return;
            }
            // Still in edit mode with the same ticks: the user may try again or cancel.
            QNStatusHUD::shared().showErrorWithStatus(QStringLiteral("删除失败"));
            QNStatusHUD::shared().dismissWithDelay(2.0);
        });
}

void QNOptionalStocksViewController::deleteStock(const QNStockItemPtr &stock)
{
    const QString code = prefixed(stock);
    if (code.isEmpty())
        return;
    QPointer<QNOptionalStocksViewController> self(this);
    // On success this removes the row and restarts the timer that stopped when the swipe buttons
    // showed. Failure also restarts the timer and reads the list again.
    optionalStocksListModel()->deleteOptionalStock(
        code,
        [self, code](QNOptionalStocksListModel &) {
            if (!self)
                return;
            self->removeStocks({code});
            self->startUpdateTimer();
            if (self->watchlist().isEmpty())
                self->loadModelUpdates(RefreshPace::Cause::Screen);
        },
        [self](QNOptionalStocksListModel &, const Error &error) {
            if (!self)
                return;
            // Sent and the answer lost, the stock may be gone: the read below tells.
            if (isOutcomeUnknown(error)) {
                QNStatusHUD::shared().showNote(QStringLiteral("删除结果未知，请稍后查看自选股"));
            } else {
                QNStatusHUD::shared().showErrorWithStatus(QStringLiteral("删除失败"));
                QNStatusHUD::shared().dismissWithDelay(2.0);
            }
            self->startUpdateTimer();
            self->loadModelUpdates(RefreshPace::Cause::Screen);
        });
}

void QNOptionalStocksViewController::removeStocks(const QStringList &prefixedCodes)
{
    QNStockItemList &stocks = tableHandler()->stockItems();
    QList<IndexPath> removed;
    // The loop walks from the end so that removeAt does not shift rows still to be checked, and
    // prepend keeps the paths ascending. For example, matches at rows 1 and 3 of 4 remove row 3
    // first, then row 1, and give (0,1) and (0,3).
    for (int row = int(stocks.size()) - 1; row >= 0; --row) {
        if (prefixedCodes.contains(prefixed(stocks.at(row)))) {
            stocks.removeAt(row);
            removed.prepend(IndexPath(0, row));
        }
    }
    if (removed.isEmpty())
        return;
    // Any refresh started before the change is cancelled before the table updates, so its list
    // does not bring the removed stocks back.
    supersedeWatchlistRefresh();
    stocksTableView()->deleteRows(removed);
    if (stocks.isEmpty() && m_editButton)
        m_editButton->hide();
}

void QNOptionalStocksViewController::processLogoutNotification()
{
    if (isEditing()) {
        tableHandler()->setEditing(false);
        configureNavigationBar();
    }
    QNStockItemList &stocks = tableHandler()->stockItems();
    QList<IndexPath> removed;
    // The paths come from the table's row count, taken while it still shows the old rows.
    for (int row = 0; row < stocksTableView()->numberOfRows(0); ++row)
        removed << IndexPath(0, row);
    stocks.clear();
    // The refresh on its way ended with the session (QNAuthManagementEngine::sessionRequests()).
    stocksTableView()->deleteRows(removed);
    showNoLoginView();
}

// MARK: - Opening other screens

void QNOptionalStocksViewController::openStock(const QNStockItemPtr &stock)
{
    if (!stock || !navigationController())
        return;
    // The detail screen's title is the stock name, a line break, the exchange in upper case, a
    // colon and the bare code.
    auto *detail = new QNStockDetailViewController(stock->code());
    // The detail screen writes its own quotations into the row's record.
    detail->setPreviewStock(stock);
    QString exchange;
    const QString bare = qn::stockCodeByTrimmingExchangeName(stock->code(), &exchange);
    detail->setTitle(QStringLiteral("%1\n%2:%3").arg(stock->name(), exchange.toUpper(), bare));
    pushOnNavigationStack(detail);
}

void QNOptionalStocksViewController::openMarketIndex(const QString &prefixedCode)
{
    // Only codes listed in indexCodes open a detail screen; the name is taken from the same
    // position in indexNames.
    const qsizetype index = QNMarketIndexesView::indexCodes().indexOf(prefixedCode);
    if (!navigationController() || index < 0)
        return;
    auto *detail = new QNStockDetailViewController(prefixedCode);
    QString exchange;
    const QString bare = qn::stockCodeByTrimmingExchangeName(prefixedCode, &exchange);
    detail->setTitle(
        QStringLiteral("%1\n%2:%3").arg(QNMarketIndexesView::indexNames().at(index), exchange.toUpper(), bare));
    pushOnNavigationStack(detail);
}

void QNOptionalStocksViewController::openAddScreen(bool reportsAdds)
{
    if (!navigationController())
        return;
    auto *add = new QNOptionalAddViewController;
    // The add screen gets the current list, but only the search path reports additions back.
    add->setOptionalStocks(watchlist());
    if (reportsAdds) {
        QPointer<QNOptionalStocksViewController> self(this);
        add->setDidAddOptionalStockBlock([self](const QNStockItemPtr &stock) {
            if (self)
                self->didAddOptionalStock(stock);
        });
    }
    pushOnNavigationStack(add);
}

void QNOptionalStocksViewController::didAddOptionalStock(const QNStockItemPtr &stock)
{
    if (!stock)
        return;
    QNStockItemList &stocks = tableHandler()->stockItems();
    const QString code = prefixed(stock);
    // A stock that is already listed by code is ignored.
    for (const QNStockItemPtr &listed : std::as_const(stocks)) {
        if (prefixed(listed) == code)
            return;
    }
    stocks.append(stock);
    supersedeWatchlistRefresh();
    // The stock is appended, so it is inserted as the last row.
    stocksTableView()->insertRows({IndexPath(0, int(stocks.size()) - 1)});
    noStockView()->hide();
    if (m_editButton)
        m_editButton->show();
}

void QNOptionalStocksViewController::openLogin()
{
    QNLoginViewController::pushOnStackOf(this);
}
