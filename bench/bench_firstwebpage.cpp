// The first web page a user opens: from asking for the live tab's first article page
// to the page's content on the display, in a process started as src/app/main.cpp
// starts the application, against the servers VELKO_CONFIG names. bench/startup.py
// starts the stand-in and runs this program; by hand:
//
//     VELKO_CONFIG=... VELKO_HOME=... build/bench/bench_firstwebpage
//
// Prints "first web page drawn in S s" on its error stream once the page shows, then
// stays on the page until it is ended, so that its memory and libraries can be read.
#include "app/QNAppDelegate.h"
#include "core/foundation/QNKeyboardStateListener.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/QNLiveViewController.h"
#include "platform/system/Application.h"
#include "platform/ui/TableView.h"
#include "platform/web/WebView.h"
#include "support/DisplayPixels.h"
#include "support/KeychainStart.h"
#include "ui/QNContentView.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNWebViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

namespace {

// The stand-in's article pages have a summary box of this background near their top.
constexpr QRgb kSummaryBox = qRgb(0xff, 0xf7, 0xf7);
constexpr int kSummaryBoxPixels = 2000;
// Long enough for the start-up's own late work (the feed's first polls) to be over.
constexpr int kSettleMilliseconds = 1500;

// Whether the display shows the page.
bool pageOnDisplay(WebView *web)
{
    return pixelsOnDisplay(web, kSummaryBox) >= kSummaryBoxPixels;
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

    QNAppDelegate delegate;
    Application &application = Application::sharedApplication();
    application.launch(&delegate, {});
    auto *live = delegate.window() ? delegate.window()->findChild<QNLiveViewController *>() : nullptr;
    if (!live) {
        QTextStream(stderr) << "bench_firstwebpage: no live tab\n";
        return 1;
    }

    QElapsedTimer clock;
    QTimer poll;
    enum class Step { Feed, Settle, Page } step = Step::Feed;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        switch (step) {
        case Step::Feed: {
            QNLiveMessagesViewController *feed = live->messagesViewController();
            if (feed && feed->tableView()->numberOfRows(0) > 0) {
                step = Step::Settle;
                QTimer::singleShot(kSettleMilliseconds, &app, [&] {
                    step = Step::Page;
                    clock.start();
                    live->scrollPageView()->setSelectedIndex(1, false);
                });
            }
            break;
        }
        case Step::Settle:
            break;
        case Step::Page: {
            QNContentView *pages = live->scrollPageView()->contentView();
            auto *article = qobject_cast<QNWebViewController *>(pages->cachedChildViewController(1));
            if (article && article->isViewLoaded() && pageOnDisplay(article->uiWebView())) {
                poll.stop();
                QTextStream(stderr) << QStringLiteral("first web page drawn in %1 s\n").arg(clock.nsecsElapsed() / 1e9, 0, 'f', 3);
            }
            break;
        }
        }
    });
    poll.start(20);

    const int status = app.exec();
    Application::sharedApplication().setDelegate(nullptr);
    Application::resetSharedApplication();
    return status;
}
