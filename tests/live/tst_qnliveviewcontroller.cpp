// velko-test: xvfb
#include "core/net/QNSessionManager.h"
#include "core/services/QNLifeCycleConstants.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/QNLiveViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/RichTextEditorView.h"
#include "platform/ui/Window.h"
#include "support/PushStatsStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/WebEngineTest.h"
#include "ui/QNContentView.h"
#include "ui/QNNavigationController.h"
#include "ui/QNCustomLabel.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNScrollSegmentView.h"
#include "ui/QNWebViewController.h"

#include <QTimer>
#include <QtTest>

// Each slot runs against a fresh live tab built by init() and torn down by cleanup(), so no test
// sees a page selection, editor focus or stats event left by another.
class tst_QNLiveViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void fourPagesUnderTheTitleBar();
    void pagesAreMadeOnceAndKept();
    void notificationSelectsPage_data();
    void notificationSelectsPage();
    void pageChangeReportsAndEndsQuestionEditing();
    void feedPollsOnlyWhileItsPageIsShown();
    void screenshot();

private:
    bool hasEvent(const QString &suffix) const;

    // cleanup() resets this only after deleting the window, so the controllers are gone before the
    // servers they talk to.
    std::unique_ptr<StandInEnvironment> m_env;
    // Created with the server as its parent, and never deleted directly here.
    PushStatsStandIn *m_stats = nullptr;
    Window *m_window = nullptr;
    // Not deleted directly: it sits under the navigation controller inside m_window, so cleanup()
    // only nulls the pointer.
    QNLiveViewController *m_live = nullptr;
};

void tst_QNLiveViewController::init()
{
    // With navigation animations off, the push and pop in feedPollsOnlyWhileItsPageIsShown finish
    // without any animation being stepped.
    NavigationController::setAnimationsEnabled(false);
    m_env = std::make_unique<StandInEnvironment>();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    m_stats = new PushStatsStandIn(&m_env->server());
    m_stats->install(m_env->server());

    m_window = new Window;
    // The geometry checks build on this size: the page view's height is expected to be 667 minus
    // the 64 points of bars.
    m_window->resize(375, 667);
    m_live = new QNLiveViewController;
    m_window->setRootViewController(new QNNavigationController(m_live));
    m_window->show();
    // Layout runs only once the window is exposed, so this wait must come before the wait for the
    // feed page.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The feed page is made on the widget's first layout pass.
    QTRY_VERIFY(m_live->messagesViewController());
}

void tst_QNLiveViewController::cleanup()
{
    // The pointer is nulled so that no later slot can reach a deleted window.
    delete m_window;
    m_window = nullptr;
    m_live = nullptr;
    m_env.reset();
}

bool tst_QNLiveViewController::hasEvent(const QString &suffix) const
{
    const QStringList events = m_stats->events();
    // Scans a copy of the recorded events; with none recorded it gives false, so callers poll it
    // with QTRY_VERIFY until the report arrives.
    return std::any_of(events.cbegin(), events.cend(), [&](const QString &e) { return e.endsWith(suffix); });
}

void tst_QNLiveViewController::fourPagesUnderTheTitleBar()
{
    QCOMPARE(m_live->title(), QStringLiteral("直播池"));
    QCOMPARE(m_live->titles(), (QStringList{QStringLiteral("直播池"), QStringLiteral("盘前新闻"),
                                            QStringLiteral("盘中定点"), QStringLiteral("盘后复盘")}));
    // One child for each title above: index 0 is the feed, and indexes 1 to 3 are article pages.
    QCOMPARE(m_live->numberOfChildViewControllers(), 4);

    // The article pages are the main server's, whatever its base address.
    const QString base = QNSessionManager::sharedWWWSessionManager().baseURL().toString();
    // A trailing slash would put a double slash into the expected URLs below, so the string
    // building depends on its absence.
    QVERIFY(!base.endsWith(QLatin1Char('/')));
    // The type parameter follows the page index, so page 2 gives type=2, while from=1 stays fixed.
    QCOMPARE(QNLiveViewController::articleURLString(1), base + QStringLiteral("/article?type=1&from=1"));
    QCOMPARE(QNLiveViewController::articleURLString(2), base + QStringLiteral("/article?type=2&from=1"));
    QCOMPARE(QNLiveViewController::articleURLString(3), base + QStringLiteral("/article?type=3&from=1"));

    // A modern system lays the widget out from the top; its height leaves the bars' 64 points.
    QNScrollPageView *pages = m_live->scrollPageView();
    QVERIFY(pages);
    // A y of 0 and a height of 667 - 64 = 603 mean the page view starts at the window's top and
    // leaves out the bars' height.
    QCOMPARE(pages->y(), 0);
    QCOMPARE(pages->height(), 667 - 64);
    QCOMPARE(pages->selectedIndex(), 0);
}

void tst_QNLiveViewController::pagesAreMadeOnceAndKept()
{
    ViewController *feed = m_live->messagesViewController();
    QVERIFY(qobject_cast<QNLiveMessagesViewController *>(feed));
    // Passing the controller already made for an index returns that same controller instead of
    // building another.
    QCOMPARE(m_live->childViewController(feed, 0), feed);

    // With nullptr a new page is built; index 2 must give a web page loaded from
    // articleURLString(2).
    auto *article = qobject_cast<QNWebViewController *>(m_live->childViewController(nullptr, 2));
    QVERIFY(article);
    QCOMPARE(article->contentURL().toString(), QNLiveViewController::articleURLString(2));
    QCOMPARE(m_live->childViewController(article, 2), article);
    // This page was asked for outside the page view, so the test deletes it itself.
    delete article;

    // Indexes outside 0 to 3 give nullptr rather than a page.
    QCOMPARE(m_live->childViewController(nullptr, 4), nullptr);
    QCOMPARE(m_live->childViewController(nullptr, -1), nullptr);
}

void tst_QNLiveViewController::notificationSelectsPage_data()
{
    QTest::addColumn<QString>("notification");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("page");
    // Each row gives the notification name, the page shown before posting, and the page expected
    // after.
    QTest::newRow("newsBefore") << QString::fromLatin1(kOpenNewsBeforeNotification) << 0 << 1;
    QTest::newRow("marking") << QString::fromLatin1(kOpenMarketMarkingNotification) << 0 << 2;
    QTest::newRow("replay") << QString::fromLatin1(kOpenMarketReplayNotification) << 1 << 3;
    // This notification selects the feed, page 0, even from the last article page.
    QTest::newRow("push from an article page") << QString::fromLatin1(kReceiveImportantMessageNotification) << 3 << 0;
    // Posting for the page already shown must leave that page selected and cached.
    QTest::newRow("replay while shown") << QString::fromLatin1(kOpenMarketReplayNotification) << 3 << 3;
}

void tst_QNLiveViewController::notificationSelectsPage()
{
    QFETCH(QString, notification);
    QFETCH(int, startPage);
    QFETCH(int, page);
    QNScrollPageView *pages = m_live->scrollPageView();
    // The start page is set directly so that each row begins from its own page; QTRY waits until
    // the selection is in place.
    pages->setSelectedIndex(startPage, false);
    QTRY_COMPARE(pages->selectedIndex(), startPage);

    NotificationCenter::defaultCenter().post(notification, nullptr, {});
    QTRY_COMPARE(pages->selectedIndex(), page);
    // The page can be built on a later layout pass, so the test waits for it to be cached before
    // checking its kind.
    QTRY_VERIFY(pages->contentView()->cachedChildViewController(page));
    // Page 0 must be the feed made during init, not a second feed; every other page must be a web
    // page.
    if (page == 0)
        QCOMPARE(pages->contentView()->cachedChildViewController(0), m_live->messagesViewController());
    else
        QVERIFY(qobject_cast<QNWebViewController *>(pages->contentView()->cachedChildViewController(page)));
}

void tst_QNLiveViewController::pageChangeReportsAndEndsQuestionEditing()
{
    QNLiveMessagesViewController *feed = m_live->messagesViewController();
    RichTextEditorView *editor = feed->richTextEditor();
    // The editor must hold the focus first, so the test can see the page change take it away.
    editor->becomeFirstResponder();
    QTRY_VERIFY(editor->isFirstResponder());

    // Clearing drops the events from init and from focusing, so only the page change's reports can
    // match.
    m_stats->clear();
    m_live->scrollPageView()->setSelectedIndex(2, true);
    QTRY_VERIFY(hasEvent(QStringLiteral("#page#id=marking")));
    QVERIFY(!editor->isFirstResponder());

    // Coming back into view reports the page shown then.
    m_stats->clear();
    m_live->scrollPageView()->setSelectedIndex(0, true);
    // Returning to index 0 is reported under the feed's own id.
    QTRY_VERIFY(hasEvent(QStringLiteral("#page#id=liveMessages")));
}

void tst_QNLiveViewController::feedPollsOnlyWhileItsPageIsShown()
{
    QNLiveMessagesViewController *feed = m_live->messagesViewController();
    // The feed's timer must exist while the feed is on screen and be null once another page is
    // chosen.
    QTRY_VERIFY(feed->isOnScreen());
    QVERIFY(feed->updateTimer());

    m_live->scrollPageView()->setSelectedIndex(1, true);
    QTRY_VERIFY(!feed->isOnScreen());
    QVERIFY(!feed->updateTimer());
    // The article page is made on the widget's next layout pass.
    ViewController *article = nullptr;
    // The assignment inside QTRY keeps the cached page for the later check that it goes off screen
    // when the feed comes back.
    QTRY_VERIFY((article = m_live->scrollPageView()->contentView()->cachedChildViewController(1))
                && article->isOnScreen());

    m_live->scrollPageView()->setSelectedIndex(0, true);
    QTRY_VERIFY(feed->isOnScreen());
    QVERIFY(feed->updateTimer());
    QVERIFY(!article->isOnScreen());

    // A screen pushed over the tab takes the feed off screen with the container.
    auto *other = new ViewController;
    m_live->navigationController()->pushViewController(other, false);
    QTRY_VERIFY(!feed->isOnScreen());
    QVERIFY(!feed->updateTimer());
    // After the pop the container is back on screen, so the feed must be shown again and have its
    // timer again.
    m_live->navigationController()->popViewControllerAnimated(false);
    QTRY_VERIFY(feed->isOnScreen());
    QVERIFY(feed->updateTimer());
}

// What the live tab shows when it opens: the four page titles under the bar with the
// first one picked out (its title red, the red line under it, the others grey), and the
// feed page below them.
void tst_QNLiveViewController::screenshot()
{
    // The picked title and its line are expected in red, the other titles in grey.
    const QColor red(0xed, 0x32, 0x32);
    const QColor grey(0x57, 0x57, 0x57);
    // Enough ink for a title of three or four characters, far less than one of them has.
    constexpr int kInk = 20;
    QNScrollSegmentView *segments = m_live->scrollPageView()->segmentView();
    const QList<QNCustomLabel *> titles = segments->titleLabels();
    QCOMPARE(titles.size(), 4);
    // Maps a child widget's rectangle into window coordinates, so it can index the grabbed image.
    const auto inWindow = [this](QWidget *part) { return QRect(part->mapTo(m_window, QPoint(0, 0)), part->size()); };
    TableView *feed = m_live->messagesViewController()->tableView();
    // Waits until the feed is visible and the first title is painted red, so the grab below is not
    // taken before that paint.
    QTRY_VERIFY(feed->isVisible() && Screenshot::pixelsLike(titles.at(0), red) >= kInk);

    // A single grab serves every check, so they all see the same frame.
    const QImage shown = m_window->grab().toImage();
    Screenshot::save(m_window, QStringLiteral("live_tab"));
    // The line under the titles: the bar's bottom rows below each title.
    QRect line = inWindow(segments);
    // Keeps the bar's bottom five rows, because setTop(bottom - 4) counts both ends.
    line.setTop(line.bottom() - 4);
    for (int i = 0; i < titles.size(); ++i) {
        const QRect title = inWindow(titles.at(i));
        // Its middle: the red line's rounded ends may reach a neighbour's edge.
        const QRect under(title.left() + 4, line.top(), title.width() - 8, line.height());
        if (i == 0) {
            QVERIFY2(Screenshot::pixelsLike(shown, title, red) >= kInk, "the first title is red");
            QCOMPARE(Screenshot::pixelsLike(shown, title, grey), 0);
            // Red across at least half the title's width.
            QVERIFY(Screenshot::boundsOf(shown, under, red).width() >= title.width() / 2);
        } else {
            QVERIFY2(Screenshot::pixelsLike(shown, title, grey) >= kInk, qPrintable(titles.at(i)->text()));
            QCOMPARE(Screenshot::pixelsLike(shown, title, red), 0);
            QCOMPARE(Screenshot::pixelsLike(shown, under, red), 0);
        }
    }
    // Under them the feed, still empty: its grey, not an article page's white.
    const QRect page = inWindow(feed).intersected(m_window->rect());
    QVERIFY(page.height() > 300);
    // At least nine tenths of the area must be within 6 of the feed's grey; for a 375 by 400 area
    // that is 135000 pixels.
    QVERIFY(Screenshot::pixelsLike(shown, page, QColor(0xf7, 0xf7, 0xf7), 6) >= page.width() * page.height() * 9 / 10);
}

VELKO_WEBENGINE_TEST_MAIN(tst_QNLiveViewController)
#include "tst_qnliveviewcontroller.moc"
