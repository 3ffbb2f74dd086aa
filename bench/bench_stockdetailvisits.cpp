// A user going through stock details: the application, started as src/app/main.cpp
// starts it, against the servers VELKO_CONFIG names, opens the stock detail screen from
// the watchlist tab VISITS times, cycling through STOCKS stocks, and on each visit waits
// for the chart, lets the screen refresh REFRESHES times (its 5-second tick, fired at
// once instead of waited for) and goes back. bench/stockdetail_memory.py starts the
// stand-in and runs this program; by hand:
//
//     VELKO_CONFIG=... VELKO_HOME=... build/bench/bench_stockdetailvisits [VISITS [STOCKS [REFRESHES [SETTLE_MS]]]]
//
// (defaults 100, 5, 3 and 5000). Prints "feed settled" SETTLE_MS after the feed's first
// page is there and pauses a second, then makes its visits, prints "visits done: ..."
// with what the image cache's memory tier holds, and stays until it is ended, so that
// its memory can be read before and after.
#include "app/QNAppDelegate.h"
#include "app/QNTabBarController.h"
#include "core/foundation/QNKeyboardStateListener.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/QNLiveViewController.h"
#include "market/QNStockDetailViewController.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/system/Application.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/KeychainStart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

namespace {

// Stocks a watchlist may hold, all in the stand-in's list.
const char *const kStocks[][2] = {
    {"sh600000", "浦发银行"}, {"sh600036", "招商银行"}, {"sh600519", "贵州茅台"}, {"sh601318", "中国平安"},
    {"sh600030", "中信证券"}, {"sh600104", "上汽集团"}, {"sh600276", "恒瑞医药"}, {"sh600309", "万华化学"},
    {"sh600436", "片仔癀"},   {"sh600585", "海螺水泥"}, {"sh600690", "青岛海尔"}, {"sh600809", "山西汾酒"},
    {"sh600887", "伊利股份"}, {"sh600900", "长江电力"}, {"sh601006", "大秦铁路"}, {"sh601088", "中国神华"},
    {"sh601166", "兴业银行"}, {"sh601288", "农业银行"}, {"sh601398", "工商银行"}, {"sh601628", "中国人寿"},
};
constexpr int kWatchlistTab = 2;
constexpr int kPollMilliseconds = 10;
constexpr int kPauseMilliseconds = 1000;

int argument(int index, int fallback, int most)
{
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = false;
    const int value = arguments.size() > index ? arguments.at(index).toInt(&ok) : 0;
    return ok && value > 0 ? qMin(value, most) : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application object, as src/app/main.cpp.
    WebView::prepareProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velko"));
    QCoreApplication::setOrganizationName(QStringLiteral("velko"));
    // The launch waits for the keychain's store, as the application's does.
    startKeychain();
    QNKeyboardStateListener::sharedListener();

    const int visits = argument(1, 100, 100000);
    const int stocks = argument(2, 5, int(std::size(kStocks)));
    const int refreshes = argument(3, 3, 1000);
    const int settle = argument(4, 5000, 600000);

    QNAppDelegate delegate;
    Application &application = Application::sharedApplication();
    application.launch(&delegate, {});
    QNTabBarController *tabs = delegate.tabBarController();
    auto *live = delegate.window() ? delegate.window()->findChild<QNLiveViewController *>() : nullptr;
    if (!tabs || !live) {
        QTextStream(stderr) << "bench_stockdetailvisits: no tab bar\n";
        return 1;
    }

    enum class Step { Feed, Settle, Start, Chart, Refresh, Back } step = Step::Feed;
    int visit = 0;
    int refreshed = 0;
    QPointer<QNStockDetailViewController> detail;
    NavigationController *navigation = nullptr;
    QElapsedTimer clock;
    QTimer poll;
    const auto chartShown = [&] {
        ImageView *chart = detail && detail->isViewLoaded() ? detail->compoundImageView() : nullptr;
        return chart && !chart->isLoading() && !chart->image().isNull();
    };
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        switch (step) {
        case Step::Feed: {
            QNLiveMessagesViewController *feed = live->messagesViewController();
            if (feed && feed->tableView()->numberOfRows(0) > 0) {
                step = Step::Settle;
                QTimer::singleShot(settle, &app, [&] {
                    QTextStream(stderr) << "feed settled\n";
                    QTimer::singleShot(kPauseMilliseconds, &app, [&] {
                        tabs->setSelectedIndex(kWatchlistTab);
                        navigation = qobject_cast<NavigationController *>(tabs->selectedViewController());
                        if (!navigation) {
                            QTextStream(stderr) << "bench_stockdetailvisits: the watchlist tab has no navigation\n";
                            app.exit(1);
                            return;
                        }
                        clock.start();
                        step = Step::Start;
                    });
                });
            }
            break;
        }
        case Step::Settle:
            break;
        case Step::Start: {
            // As the watchlist's rows open it: a title, then an animated push.
            const auto &stock = kStocks[visit % stocks];
            const QString code = QString::fromLatin1(stock[0]);
            detail = new QNStockDetailViewController(code);
            detail->setTitle(QNStockDetailViewController::titleForStock(QString::fromUtf8(stock[1]), code));
            navigation->pushViewController(detail, true);
            refreshed = 0;
            step = Step::Chart;
            break;
        }
        case Step::Chart:
        case Step::Refresh:
            if (!detail) {
                QTextStream(stderr) << "bench_stockdetailvisits: the stock detail went away\n";
                app.exit(1);
                return;
            }
            if (!chartShown() || navigation->topViewController() != detail || !detail->updateTimer())
                break;
            if (refreshed < refreshes) {
                ++refreshed;
                detail->updateTimer()->fire();
                step = Step::Refresh;
                break;
            }
            navigation->popViewControllerAnimated(true);
            step = Step::Back;
            break;
        case Step::Back:
            // The screen is gone once the pop's animation is over.
            if (detail)
                break;
            if (++visit < visits) {
                step = Step::Start;
                break;
            }
            poll.stop();
            QTextStream(stderr) << QStringLiteral("visits done: %1 visits of %2 stocks, %3 refreshes each, in %4 s; "
                                                  "image memory %5 KiB in %6 images\n")
                                       .arg(visits)
                                       .arg(stocks)
                                       .arg(refreshes)
                                       .arg(clock.nsecsElapsed() / 1e9, 0, 'f', 1)
                                       .arg(ImageCache::sharedCache().memoryCost())
                                       .arg(ImageCache::sharedCache().memoryImageCount());
            break;
        }
    });
    poll.start(kPollMilliseconds);

    const int status = app.exec();
    Application::sharedApplication().setDelegate(nullptr);
    Application::resetSharedApplication();
    return status;
}
