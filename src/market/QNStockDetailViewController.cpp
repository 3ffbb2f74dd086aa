/*
 * Shows one stock's detail screen: a summary above four chart images that tabs switch between,
 * kept fresh by a timer while the screen is shown. A navigation-bar button adds the stock to, or
 * removes it from, the signed-in user's watchlist. `viewDidLoad` builds the parts inside the
 * scroll view and asks for a first refresh; `viewWillAppear` refreshes again and starts the timer,
 * and `viewWillDisappear` stops it. Each refresh reloads the chart, reads the watchlist while the
 * button still awaits one, and asks for this stock's quotation unless `RefreshPace` holds it back.
 * A code that fails `isValidStockCode` gets no charts, no timer and no button.
 */
#include "market/QNStockDetailViewController.h"

#include "core/account/QNAccountConstants.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "core/foundation/QNConfiguration.h"
#include "core/services/QNStatusHUD.h"
#include "market/QNStockSummaryView.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewBackground.h"
#include "ui/BarButtonItemHelpers.h"
#include "ui/ImageViewHelpers.h"
#include "ui/QNTabControl.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QRegularExpression>

namespace {

// Turns a Latin-1 color literal into a color, so the fixed color strings below need no `QString`
// wrapping.
QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }

} // namespace

// One path per tab, each taking the prefixed code for `%1`; the order matches `chartTitles`, so
// tab i shows image i.
const QStringList &QNStockDetailViewController::chartPaths()
{
    static const QStringList paths{QStringLiteral("/appnews/astock_d/min/%1.gif"),
                                   QStringLiteral("/appnews/astock_d/kline/%1.gif"),
                                   QStringLiteral("/appnews/astock_d/wkline/%1.gif"),
                                   QStringLiteral("/appnews/astock_d/mkline/%1.gif")};
    return paths;
}

const QStringList &QNStockDetailViewController::chartTitles()
{
    static const QStringList titles{QStringLiteral("分时"), QStringLiteral("日K"), QStringLiteral("周K"),
                                    QStringLiteral("月K")};
    return titles;
}

// The code is checked once here; every later `m_validCode` test reads this result and never checks
// the code again.
QNStockDetailViewController::QNStockDetailViewController(const QString &stockCode, QObject *parent)
    : QNBaseViewController(parent)
    , m_stockCode(stockCode)
    , m_validCode(isValidStockCode(stockCode))
{
    // The reads that failed were asked for a session that has ended (or for nobody):
    // the button should not wait out their gaps once the user is signed in again.
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kUserDidLoginNotification), this,
                                                    [this](const Notification &) { m_watchlistReadBackoff.reset(); });
}

// The timer goes first, so no tick reaches `loadUpdates` while the object is being taken apart;
// the observer goes next, since its lambda captures `this`.
QNStockDetailViewController::~QNStockDetailViewController()
{
    stopUpdateTimer();
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString QNStockDetailViewController::contentIdentifier() const
{
    // Callers give a code bare or prefixed, and name the stock as they like.
    return m_validCode ? qn::stockCodeByPrefixedWithExchangeName(m_stockCode) : m_stockCode;
}

// Gives two lines: the name, then the exchange part in upper case, a colon and the code without
// its exchange part.
QString QNStockDetailViewController::titleForStock(const QString &name, const QString &stockCode)
{
    return name + QLatin1Char('\n') + qn::exchangeNameIfIncluded(stockCode).toUpper() + QLatin1Char(':')
        + qn::stockCodeByTrimmingExchangeName(stockCode);
}

bool QNStockDetailViewController::isValidStockCode(const QString &code)
{
    // ASCII digits only: "\d" would also take full-width and other scripts' digits.
    static const QRegularExpression pattern(QStringLiteral("\\A(?:sh|sz)?[0-9]{6}\\z"));
    return pattern.match(code).hasMatch();
}

QStringList QNStockDetailViewController::chartURLStrings(const QString &stockCode)
{
    // An invalid code gets an empty list, so the image view never gets a URL built from it.
    if (!isValidStockCode(stockCode))
        return {};
    const QString server = QNConfiguration::sharedConfiguration().serverAddress(QStringLiteral("chart"));
    const QString prefixed = qn::stockCodeByPrefixedWithExchangeName(stockCode);
    QStringList urls;
    for (const QString &path : chartPaths())
        urls << server + path.arg(prefixed);
    return urls;
}

// MARK: - Parts made on first access

ScrollView *QNStockDetailViewController::scrollView() const { return m_scrollView; }
QNStockSummaryView *QNStockDetailViewController::summaryView() const { return m_summaryView; }
ImageView *QNStockDetailViewController::compoundImageView() const { return m_compoundImageView; }
QWidget *QNStockDetailViewController::imageBackgroundView() const { return m_imageBackgroundView; }
RepeatingTimer *QNStockDetailViewController::updateTimer() const { return m_updateTimer; }

// Made once. Each tab's action holds a `QPointer` and its own index, so a tap after the controller
// is gone does nothing. A tap with no image view, or with an invalid code, also does nothing.
// Otherwise the tap selects image i and reloads it.
QNTabControl *QNStockDetailViewController::tabControl()
{
    if (!m_tabControl) {
        QList<QNTabControlItem> items;
        QPointer<QNStockDetailViewController> self(this);
        for (int i = 0; i < chartTitles().size(); ++i) {
            items << QNTabControlItem(chartTitles().at(i), [self, i](const QNTabControlItem &) {
                if (!self || !self->m_compoundImageView || !self->m_validCode)
                    return;
                qn::setImageIndex(self->m_compoundImageView, i);
                qn::refresh(self->m_compoundImageView);
            });
        }
        // It is placed inside the scroll view's content when one exists; called before `loadView`,
        // it is made with no parent.
        m_tabControl = new QNTabControl(items, m_scrollView ? m_scrollView->contentView() : nullptr);
        m_tabControl->setAutoFillBackground(true);
        QPalette pal = m_tabControl->palette();
        pal.setColor(QPalette::Window, hex("f7f7f7"));
        m_tabControl->setPalette(pal);
        m_tabControl->setTextFont(qn::pingFangSCMediumOrSystemFontOfSize(W(15)));
        m_tabControl->setTextColor(hex("353535"));
        m_tabControl->setSliderColor(hex("ed3232"));
        m_tabControl->setSliderHeight(H(3));
        m_tabControl->setBottomLineColor(Qt::transparent);
        m_tabControl->show();
    }
    return m_tabControl;
}

QNStockQuotationsListModel *QNStockDetailViewController::quotationModel()
{
    if (!m_quotationModel)
        m_quotationModel = new QNStockQuotationsListModel(this);
    return m_quotationModel;
}

QNOptionalStocksListModel *QNStockDetailViewController::optionalListModel()
{
    if (!m_optionalListModel)
        m_optionalListModel = new QNOptionalStocksListModel(this);
    return m_optionalListModel;
}

BarButtonItem *QNStockDetailViewController::addBarButtonItem()
{
    if (!m_addBarButtonItem) {
        m_addBarButtonItem = qn::barButtonItemWithImageName(QStringLiteral("optional_circle_add"), QMargins(20, 0, 0, 0),
                                                            this, [this] { addButtonTouched(); });
        m_addBarButtonItem->setParent(this);
    }
    return m_addBarButtonItem;
}

BarButtonItem *QNStockDetailViewController::deleteBarButtonItem()
{
    if (!m_deleteBarButtonItem) {
        m_deleteBarButtonItem = qn::barButtonItemWithImageName(QStringLiteral("optional_circle_reduce"),
                                                               QMargins(20, 0, 0, 0), this,
                                                               [this] { deleteButtonTouched(); });
        m_deleteBarButtonItem->setParent(this);
    }
    return m_deleteBarButtonItem;
}

// MARK: - Life cycle

void QNStockDetailViewController::loadView()
{
    // The scroll view is the root view; `m_scrollView` keeps it so the content view and its size
    // can be reached later.
    auto *scrollView = new ScrollView;
    m_scrollView = scrollView;
    setView(scrollView);
}

void QNStockDetailViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    configureTwoLinesTitle();
    configureNavigationBar();

    ScrollView *scroll = m_scrollView;
    setViewBackgroundColor(scroll, hex("ececec"));
    QWidget *content = scroll->contentView();

    m_summaryView = new QNStockSummaryView(content);
    // The summary takes whatever preview stock is held, which only the quotation callback in
    // `loadUpdates` creates and fills.
    m_summaryView->setStockItem(m_previewStock);
    m_summaryView->show();

    m_imageBackgroundView = makeFilledView(content, Qt::white);
    m_compoundImageView = new ImageView(m_imageBackgroundView);
    m_compoundImageView->show();
    m_topHairline = makeFilledView(content, hex("dddddd"));
    m_bottomHairline = makeFilledView(content, hex("dddddd"));

    // With an invalid code the image view gets no URLs, and the tab actions refuse to switch it.
    if (m_validCode) {
        qn::setImageURLStrings(m_compoundImageView, chartURLStrings(m_stockCode));
        qn::refresh(m_compoundImageView);
    }

    // The tab control is made before the first layout, and the event filter makes every later
    // resize of the scroll view lay the parts out again.
    tabControl();
    scroll->installEventFilter(this);
    layoutViews();

    loadUpdates(RefreshPace::Cause::Screen);
}

void QNStockDetailViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    loadUpdates(RefreshPace::Cause::Screen);
    startUpdateTimer();
}

void QNStockDetailViewController::viewWillDisappear(bool animated)
{
    QNBaseViewController::viewWillDisappear(animated);
    stopUpdateTimer();
}

bool QNStockDetailViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollView && event->type() == QEvent::Resize)
        layoutViews();
    return QNBaseViewController::eventFilter(watched, event);
}

void QNStockDetailViewController::layoutViews()
{
    // The parts exist only after `viewDidLoad`, so an earlier resize has nothing to place.
    if (!m_scrollView || !m_summaryView)
        return;
    const double width = m_scrollView->width();
    const QRectF summary(0, 0, width, H(200));
    m_summaryView->setGeometry(pixelAlignedRect(summary));
    const QRectF topHairline(0, summary.bottom(), width, H(0.5));
    const QRectF bottomHairline(0, summary.bottom() + H(10), width, H(0.5));
    // Hairlines thinner than a pixel would vanish.
    m_topHairline->setGeometry(QRect(0, qRound(topHairline.top()), qRound(width), qMax(1, qRound(topHairline.height()))));
    m_bottomHairline->setGeometry(
        QRect(0, qRound(bottomHairline.top()), qRound(width), qMax(1, qRound(bottomHairline.height()))));
    const QRectF tabs(0, bottomHairline.bottom(), width, H(45));
    tabControl()->setGeometry(pixelAlignedRect(tabs));

    // The view ends where the tab bar begins.
    const double panelBottom = std::max(tabs.bottom(), m_scrollView->height() - H(50));
    const QRectF panel(0, tabs.bottom(), width, panelBottom - tabs.bottom());
    m_imageBackgroundView->setGeometry(pixelAlignedRect(panel));
    const QRect panelRect = m_imageBackgroundView->geometry();
    const double chartLeft = W(12);
    // The chart is inset on both sides and never gets a negative width.
    const double chartWidth = std::max(0.0, panelRect.width() - 2 * chartLeft);
    // Size class 1 gets a chart of fixed height at the panel's top; any other class fills the
    // panel below a small gap, never with a negative height.
    const QRectF chart = Device::screenSizeClass() == 1
                             ? QRectF(chartLeft, 0, chartWidth, H(200))
                             : QRectF(chartLeft, H(5), chartWidth, std::max(0.0, panelRect.height() - H(5)));
    m_compoundImageView->setGeometry(pixelAlignedRect(chart));

    // `QRect::bottom()` is the panel's last row, so the `+1` covers the whole panel before the
    // trailing margin.
    m_scrollView->setContentSize(QSizeF(width, panelRect.bottom() + 1 + H(10)));
}

// MARK: - Refreshing

RepeatingTimer *QNStockDetailViewController::startUpdateTimer()
{
    // Stopping first means repeated `viewWillAppear` calls never leave two timers running; an
    // invalid code leaves none and returns null.
    stopUpdateTimer();
    if (!m_validCode)
        return nullptr;
    // The timer is parented to this controller, and each tick asks for a refresh marked as a timer
    // tick.
    m_updateTimer = new RepeatingTimer(kUpdateInterval, [this] { loadUpdates(RefreshPace::Cause::Tick); }, this);
    return m_updateTimer;
}

void QNStockDetailViewController::stopUpdateTimer()
{
    if (m_updateTimer) {
        // The timer is invalidated before it is deleted, and the pointer is cleared either way, so
        // `updateTimer()` reports that no timer runs.
        m_updateTimer->invalidate();
        delete m_updateTimer.data();
    }
    m_updateTimer = nullptr;
}

void QNStockDetailViewController::loadUpdates(RefreshPace::Cause cause)
{
    // Nothing is refreshed for an invalid code, or before `viewDidLoad` has made the image view.
    if (!m_validCode || !m_compoundImageView)
        return;
    // A chart on its way is left to land (refresh() lets it); the one shown stays.
    qn::refresh(m_compoundImageView);
    // Only timer ticks call `wait` on the read backoff; screen refreshes go straight to the read.
    if (cause == RefreshPace::Cause::Tick)
        m_watchlistReadBackoff.wait(kUpdateInterval);
    readWatchlistForButton();

    // `RefreshPace` decides from the cause whether a new quotation request goes out while one is
    // still loading.
    if (!RefreshPace::shouldAsk(quotationModel()->isLoading(), cause))
        return;
    QPointer<QNStockDetailViewController> self(this);
    quotationModel()->loadDetailQuotations(QStringList{m_stockCode}, [self](QNStockQuotationsListModel &model) {
        if (!self)
            return;
        // The preview stock is made on the first reply and reused after that, with only its
        // quotation replaced each time.
        if (!self->m_previewStock) {
            self->m_previewStock = std::make_shared<QNStockItem>();
            self->m_previewStock->setCode(self->m_stockCode);
        }
        // This stock's own entry: a reply may carry others, or only others.
        self->m_previewStock->setQuotation(model.quotationForStock(self->m_stockCode));
        if (self->m_summaryView)
            self->m_summaryView->setStockItem(self->m_previewStock);
    });
}

// MARK: - The watchlist button

void QNStockDetailViewController::configureNavigationBar()
{
    // Invalid codes and market indexes never get a watchlist button; a signed-out user gets the
    // right item cleared.
    if (!m_validCode || qn::isMarketIndex(m_stockCode))
        return;
    if (QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    // The flag makes `readWatchlistForButton` go ahead; it stays set until a read succeeds.
    m_watchlistButtonAwaitsRead = true;
    readWatchlistForButton();
}

void QNStockDetailViewController::readWatchlistForButton()
{
    // One read at a time, however slow: a tick that finds one on its way leaves it be.
    if (!m_watchlistButtonAwaitsRead || optionalListModel()->isLoadingOptionalStocks()
        || !m_watchlistReadBackoff.isDue())
        return;
    QPointer<QNStockDetailViewController> self(this);
    optionalListModel()->loadOptionalStocksOnSuccess(
        [self](QNOptionalStocksListModel &model) {
            if (!self)
                return;
            // Clearing the flag stops further reads for the button. The button shows "remove" when
            // the watchlist holds this code and "add" otherwise.
            self->m_watchlistButtonAwaitsRead = false;
            self->showRightBarButtonItem(model.stockWithPrefixedCode(self->m_stockCode) ? self->deleteBarButtonItem()
                                                                                        : self->addBarButtonItem());
        },
        // Listening to the refusal lets an ended session (-1) sign the user out, as the
        // watchlist's own read does; the next try then sends nothing.
        [self](QNOptionalStocksListModel &, const Error &) {
            // A failed read leaves the flag set, so the next screen refresh or tick tries again
            // once the backoff is due.
            if (self)
                self->m_watchlistReadBackoff.failed();
        });
}

void QNStockDetailViewController::showRightBarButtonItem(BarButtonItem *item)
{
    // Showing the item already shown changes nothing; swapping items clears the pointer to the
    // dropped one, so its getter builds a fresh item next time.
    BarButtonItem *previous = navigationItem()->rightBarButtonItem();
    navigationItem()->setRightBarButtonItem(item);
    // The navigation item disposes of the item it no longer shows.
    if (previous && previous != item) {
        if (previous == m_addBarButtonItem)
            m_addBarButtonItem = nullptr;
        if (previous == m_deleteBarButtonItem)
            m_deleteBarButtonItem = nullptr;
    }
}

void QNStockDetailViewController::showWatchlistChangePending(bool pending)
{
    // The flag is stored even when no button is shown, so `changeWatchlist` still refuses a second
    // change.
    m_watchlistChangePending = pending;
    BarButtonItem *item = navigationItem()->rightBarButtonItem();
    QWidget *button = item ? item->customView() : nullptr;
    if (!button)
        return;
    // Faded as the leading stocks' ⊕ while its addition is out; it still takes the
    // taps, which then send nothing.
    if (pending) {
        // The effect is parented to the button; passing null later removes it from the button.
        auto *fade = new QGraphicsOpacityEffect(button);
        fade->setOpacity(0.3);
        button->setGraphicsEffect(fade);
    } else {
        button->setGraphicsEffect(nullptr);
    }
}

void QNStockDetailViewController::addButtonTouched()
{
    changeWatchlist(true);
}

void QNStockDetailViewController::deleteButtonTouched()
{
    changeWatchlist(false);
}

void QNStockDetailViewController::changeWatchlist(bool add)
{
    // One change at a time: a second tap would send the same change again.
    if (m_watchlistChangePending)
        return;
    showWatchlistChangePending(true);
    QPointer<QNStockDetailViewController> self(this);
    const auto success = [self, add](QNOptionalStocksListModel &) {
        if (!self)
            return;
        // A confirmed change flips the button: after an add it offers removal, and after a delete
        // it offers adding.
        self->showWatchlistChangePending(false);
        QNStatusHUD::shared().showSuccessWithStatus(add ? QStringLiteral("添加成功") : QStringLiteral("删除成功"));
        QNStatusHUD::shared().dismissWithDelay(1.0);
        self->showRightBarButtonItem(add ? self->deleteBarButtonItem() : self->addBarButtonItem());
    };
    const auto failure = [self, add](QNOptionalStocksListModel &, const Error &error) {
        if (!self)
            return;
        self->showWatchlistChangePending(false);
        // When the outcome is unknown, the button's state comes from a fresh read of the
        // watchlist. That read is still subject to the loading check and the backoff.
        if (isOutcomeUnknown(error)) {
            // The server may have made the change: the button follows its watchlist.
            QNStatusHUD::shared().showNote(add ? QStringLiteral("添加结果未知，请稍后查看自选股")
                                               : QStringLiteral("删除结果未知，请稍后查看自选股"));
            self->m_watchlistButtonAwaitsRead = true;
            self->readWatchlistForButton();
            return;
        }
        // A confirmed refusal leaves the button as it was, so the user can tap it again.
        QNStatusHUD::shared().showErrorWithStatus(add ? QStringLiteral("添加失败") : QStringLiteral("删除失败"));
        QNStatusHUD::shared().dismissWithDelay(2.0);
    };
    // Both requests send the code as it was given, and they share the same callbacks.
    if (add)
        optionalListModel()->addOptionalStock(m_stockCode, success, failure);
    else
        optionalListModel()->deleteOptionalStock(m_stockCode, success, failure);
}
