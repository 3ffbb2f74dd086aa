#pragma once

#include "market/model/QNStockItem.h"
#include "market/model/RefreshPace.h"
#include "market/model/RetryBackoff.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <QStringList>
#include <chrono>

class BarButtonItem;
class ImageView;
class QNOptionalStocksListModel;
class QNStockQuotationsListModel;
class QNStockSummaryView;
class QNTabControl;
class RepeatingTimer;
class ScrollView;

// The detail screen of one stock or market index: the quote summary on top, the
// four chart images ("分时", "日K", "周K", "月K") under a tab control, and, for a
// logged-in user and a stock that is no index, a bar button that adds the stock to
// the watchlist or removes it. While shown it reloads the chart of the selected tab
// and the quote every 5 seconds; covered or left, it stops.
//
// How callers open it:
//   auto *detail = new QNStockDetailViewController(code); // "sh600000" or "600000"
//   detail->setPreviewStock(row);                         // optional: figures at once
//   detail->setTitle(titleForStock(QStringLiteral("浦发银行"), code));
//   pushOnNavigationStack(detail);                         // deleted when not shown
// The title ("name\nEXCHANGE:digits"; the indexes use "上证指数\nSH:000001",
// "深证指数\nSZ:399001", "创业指数\nSZ:399006") is read once, when the view loads.
// A record handed over as preview receives every newer quotation.
//
// The code comes from outside (feed links, server replies): only a code of six
// digits, with or without "sh"/"sz" in front, is ever put into a chart address or
// a request. Any other code shows the screen with zero figures and sends nothing.
//
// A tick that finds the quote or the chart before still on its way leaves it to
// answer, however slow the server (see RefreshPace); the chart shown stays until its
// replacement has arrived. A tab change gives up the chart on its way for the new
// tab's. So no request is asked twice as the screen opens.
//
// The watchlist button is decided once, by the first read of the watchlist that
// succeeds: one goes out when the view loads, and while none has (a time-out, a
// dropped link, a refusal) a refresh asks again, one read at a time, after gaps that
// grow with every failure (see RetryBackoff: 5, 10, 20, 40 seconds, then every
// minute). A refusal for an ended session signs the user out, so that nothing more
// is sent. Adding and removing report success only once the server has accepted;
// a refusal or a failed transfer shows an error and keeps the button. While a
// change is on its way the button shows faded and a tap on it is ignored.
//
// Main thread only. Replies that arrive after the screen is gone change nothing.
class QNStockDetailViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUpdateInterval{5000};
    // Paths on the chart image server, in tab order; "%1" is the prefixed code.
    static const QStringList &chartPaths();
    static const QStringList &chartTitles();

    explicit QNStockDetailViewController(const QString &stockCode, QObject *parent = nullptr);
    ~QNStockDetailViewController() override;

    QString stockCode() const { return m_stockCode; }
    // The stock's prefixed code: two details of one stock show the same, whatever their titles.
    QString contentIdentifier() const override;

    QNStockItemPtr previewStock() const { return m_previewStock; }
    void setPreviewStock(const QNStockItemPtr &previewStock) { m_previewStock = previewStock; }

    // The title callers give the screen: the stock's name, a line break, the upper-case
    // exchange name, ":" and the bare code ("浦发银行\nSH:600000").
    static QString titleForStock(const QString &name, const QString &stockCode);

    // Whether `code` may name a stock in an address or a request: six ASCII digits,
    // optionally behind a lower-case "sh" or "sz".
    static bool isValidStockCode(const QString &code);
    // The four chart addresses of a code on the configured chart server, in tab
    // order; empty for a code isValidStockCode() refuses.
    static QStringList chartURLStrings(const QString &stockCode);

    // The parts of the screen. The views exist once the view has loaded; the others
    // are made on first access.
    ScrollView *scrollView() const;
    QNStockSummaryView *summaryView() const;
    ImageView *compoundImageView() const;
    QWidget *imageBackgroundView() const;
    QNTabControl *tabControl();
    QNStockQuotationsListModel *quotationModel();
    QNOptionalStocksListModel *optionalListModel();
    BarButtonItem *addBarButtonItem();
    BarButtonItem *deleteBarButtonItem();
    // The refresh timer; present only while the screen is shown.
    RepeatingTimer *updateTimer() const;
    // An add or a removal is on its way to the server.
    bool isWatchlistChangePending() const { return m_watchlistChangePending; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RepeatingTimer *startUpdateTimer();
    void stopUpdateTimer();
    void loadUpdates(RefreshPace::Cause cause);
    void configureNavigationBar();
    // The read that decides the watchlist button, unless it is decided or on its way.
    void readWatchlistForButton();
    void addButtonTouched();
    void deleteButtonTouched();
    void changeWatchlist(bool add);
    void showWatchlistChangePending(bool pending);
    // Shows `item` as the right bar button; the other of the two, which the bar
    // disposes of, is made afresh on its next access.
    void showRightBarButtonItem(BarButtonItem *item);
    void layoutViews();

    QString m_stockCode;
    bool m_validCode = false;
    QNStockItemPtr m_previewStock;

    QPointer<ScrollView> m_scrollView;
    QPointer<QNStockSummaryView> m_summaryView;
    QPointer<QNTabControl> m_tabControl;
    QPointer<ImageView> m_compoundImageView;
    QPointer<QWidget> m_imageBackgroundView;
    QPointer<QWidget> m_topHairline;
    QPointer<QWidget> m_bottomHairline;
    QPointer<QNStockQuotationsListModel> m_quotationModel;
    QPointer<QNOptionalStocksListModel> m_optionalListModel;
    QPointer<BarButtonItem> m_addBarButtonItem;
    QPointer<BarButtonItem> m_deleteBarButtonItem;
    QPointer<RepeatingTimer> m_updateTimer;
    bool m_watchlistChangePending = false;
    // Signed in on a stock (not an index), the button waits for a read of the
    // watchlist that answered: until then refreshes ask for one, each after the gap
    // the backoff gives since the last failed one.
    bool m_watchlistButtonAwaitsRead = false;
    RetryBackoff m_watchlistReadBackoff;
};
