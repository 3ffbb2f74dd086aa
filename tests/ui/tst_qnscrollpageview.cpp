/*
 * Tests the paging view that pairs a row of titles with side-by-side child screens, one page per
 * title. Host is both the view's data source and its delegate: it returns the page count, makes a
 * Page the first time an index is asked for with nothing to reuse, hands back a kept page
 * otherwise, and logs each call as a string so tests compare the exact order of calls. Each Page
 * logs the setup calls it receives. Finger sends scripted mouse drags with controlled timestamps.
 * build makes the view, waits for its deferred first count and page requests, then clears the log
 * so each test sees only its own calls.
 */
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/MemoryWarningNotification.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "support/TestMain.h"
#include "ui/QNCustomLabel.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNScrollPageViewChildVcDelegate.h"
#include "ui/QNScrollPageViewDelegate.h"
#include "ui/QNSegmentStyle.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Colours the tests compare title labels against: normal and selected.
const QColor kNormal = qn::colorWithHexString(QStringLiteral("575757"));
const QColor kSelected = qn::colorWithHexString(QStringLiteral("ed3232"));

// The same settings the app's paging screens use: equal-width titles with a moving line and a
// hairline beneath, and title colours that fade between normal and selected.
std::shared_ptr<QNSegmentStyle> screensStyle()
{
    auto style = std::make_shared<QNSegmentStyle>();
    style->setShowLine(true);
    style->setShowUnselectedLine(true);
    style->setScrollTitle(false);
    style->setGradualChangeTitleColor(true);
    style->setScrollLineColor(kSelected);
    style->setSegmentHeight(75.0 / 1334.0 * H(667));
    style->setTitleFont(qn::pingFangSCMediumOrSystemFontOfSize(0.04 * W(375)));
    style->setNormalTitleColor(kNormal);
    style->setSelectedTitleColor(kSelected);
    return style;
}

// A child screen that logs every setup call and builds a centred label as its view when first
// loaded.
class Page : public ViewController, public QNScrollPageViewChildVcDelegate
{
public:
    explicit Page(int index)
        : m_index(index)
    {
    }
    // Logged as title:index:first or title:index:again, for example "直播:0:first" on page 0's first
    // showing.
    void setUpWhenViewWillAppearForTitle(const QString &title, int index, bool firstTimeAppear) override
    {
        setUps << QStringLiteral("%1:%2:%3").arg(title).arg(index).arg(firstTimeAppear ? "first" : "again");
    }
    QStringList setUps;

protected:
    void loadView() override
    {
        // Four background colours picked by index modulo 4, so index 5 would take the second one.
        static const char *colours[] = {"fdf1e6", "e8f4fd", "eefbe9", "f6eefc"};
        // The label shows m_index + 1, so index 0 shows 1.
        auto *label = new Label(QStringLiteral("第 %1 页").arg(m_index + 1));
        label->setTextAlignment(Qt::AlignCenter);
        label->setBackgroundColor(qn::colorWithHexString(QString::fromLatin1(colours[m_index % 4])));
        label->setFont(qn::pingFangSCOrSystemFontOfSize(24));
        setView(label);
    }

private:
    int m_index;
};

// The hosting screen: makes a page per index on first request and logs every delegate call.
class Host : public ViewController, public QNScrollPageViewDelegate
{
public:
    // Page count returned to the view; tests change it before a reload so it matches the new
    // titles.
    int count = 4;
    // Every delegate call in order, as count, page(kept|nil,index) or didScrollTo(index).
    QStringList calls;
    // Raw pointers to each page made, by index, used to count how many were made and to find a
    // given one.
    QHash<int, Page *> made;

    int numberOfChildViewControllers() override
    {
        calls << QStringLiteral("count");
        return count;
    }
    // A non-null reuse means the view still holds that page: it is logged as kept and returned
    // unchanged; otherwise a new Page is made and recorded.
    ViewController *childViewController(ViewController *reuse, int index) override
    {
        calls << QStringLiteral("page(%1,%2)").arg(reuse ? "kept" : "nil").arg(index);
        if (reuse)
            return reuse;
        auto *page = new Page(index);
        made.insert(index, page);
        return page;
    }
    void didScrollToViewControllerAtIndex(int index) override { calls << QStringLiteral("didScrollTo(%1)").arg(index); }
};

// Mouse events with chosen timestamps, positions in window coordinates.
class Finger
{
public:
    explicit Finger(QWidget *window)
        : m_window(window)
    {
    }
    // Sends a press at from, steps moves at even fractions of the way each stepMs later, then a
    // release at to restMs after the last move. With the defaults, a drag from x 300 to 80 moves
    // through 256, 212, 168, 124 and 80, and releases 300 ms after reaching 80.
    void drag(const QPointF &from, const QPointF &to, int steps = 5, int stepMs = 40, int restMs = 300)
    {
        // The widget under the start point receives the whole drag, even after the pointer leaves
        // it.
        m_target = m_window->childAt(from.toPoint());
        QVERIFY(m_target);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            s_clock += stepMs;
            send(QEvent::MouseMove, from + (to - from) * (qreal(i) / steps), Qt::NoButton, Qt::LeftButton);
        }
        s_clock += restMs;
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

private:
    void send(QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Positions arrive in window coordinates and are mapped through global ones into the
        // target's own coordinates.
        const QPointF global = m_window->mapToGlobal(pos);
        QMouseEvent event(type, m_target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        // The event carries the scripted clock rather than real time, so the timing the receiver
        // sees depends only on steps and delays.
        event.setTimestamp(s_clock);
        QApplication::sendEvent(m_target, &event);
        // Real pointer events arrive through the event loop, which lays out between them.
        QCoreApplication::processEvents();
    }
    QWidget *m_window;
    // Guarded so a target deleted during a drag reads as null.
    QPointer<QWidget> m_target;
    // Shared by every Finger and only ever advanced, so timestamps keep rising across drags and
    // across tests.
    static inline quint64 s_clock = 500000;
};

} // namespace

class tst_QNScrollPageView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void firstPageAskedForAfterConstruction();
    void selectionJumpsPagesAndReportsOnce_data();
    void selectionJumpsPagesAndReportsOnce();
    void titleTapJumpsWithoutDrivingBar();
    void dragToNextPage();
    void dragThatSettlesBackReportsNothingAndSelectsShownPage();
    void pullAgainstFirstPage();
    void pageBuiltOnceAndReused();
    void memoryWarningKeepsCurrentPageOnly();
    void reloadWithFewerTitlesWhileLaterPageShown();
    void reloadOnFirstPageAsksAgain();
    void listInsidePageScrollsVerticallyAndPagesSideways();
    void delegateGoneIsNeverCalled();
    void screenshot();

private:
    void build(const QStringList &titles);
    QWidget *m_window = nullptr;
    Host *m_host = nullptr;
    QNScrollPageView *m_view = nullptr;
};

void tst_QNScrollPageView::init()
{
    // Both switches are global: off here so jumps land at once; tests that need the row's
    // animation turn it on, and cleanup restores both.
    QNScrollSegmentView::setAnimationsEnabled(false);
    PagingScrollView::setAnimationsEnabled(false);
    m_window = new QWidget;
    m_window->setFixedSize(375, 667);
    // Host is not parented to the window, so cleanup deletes it separately.
    m_host = new Host;
}

void tst_QNScrollPageView::cleanup()
{
    delete m_window;
    m_window = nullptr;
    // delegateGoneIsNeverCalled deletes the host itself and nulls m_host, making this delete a
    // no-op there.
    delete m_host;
    m_host = nullptr;
    QNScrollSegmentView::setAnimationsEnabled(true);
    PagingScrollView::setAnimationsEnabled(true);
}

void tst_QNScrollPageView::build(const QStringList &titles)
{
    // Keeps the page count equal to the number of titles.
    m_host->count = int(titles.size());
    m_view = new QNScrollPageView(QRectF(0, 0, 375, 667), screensStyle(), titles, m_host, m_host, m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The first count and page requests come only after the view is shown, so they are waited for
    // and then cleared from the log.
    QTRY_COMPARE(m_host->calls, (QStringList{"count", "page(nil,0)"}));
    m_host->calls.clear();
}

void tst_QNScrollPageView::firstPageAskedForAfterConstruction()
{
    m_host->count = 4;
    m_view = new QNScrollPageView(QRectF(0, 0, 375, 667), screensStyle(), {"直播", "突发君", "异动君", "文章"},
                                  m_host, m_host, m_window);
    // Nothing is asked while the hosting screen is still building the widget.
    QVERIFY(m_host->calls.isEmpty());
    m_window->show();
    // Once shown, the view asks for the count and then page 0, with nothing to reuse.
    QTRY_COMPARE(m_host->calls, (QStringList{"count", "page(nil,0)"}));
    Page *first = m_host->made.value(0);
    QVERIFY(first);
    // The page is added as a child screen of the host.
    QCOMPARE(first->parentViewController(), m_host);
    QVERIFY(m_host->childViewControllers().contains(first));
    QVERIFY(first->view()->isVisible());
    // The page fills what the 38-pixel title row leaves: 667 - 38 = 629, the height the list test
    // uses too.
    QCOMPARE(first->view()->size(), QSize(375, 667 - 38));
    QCOMPARE(first->setUps, QStringList{"直播:0:first"});
    QCOMPARE(m_view->segmentView()->geometry(), QRect(0, 0, 375, 38));
    QCOMPARE(m_view->selectedIndex(), 0);
}

void tst_QNScrollPageView::selectionJumpsPagesAndReportsOnce_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("selected");
    // Each row: target index, animated flag, expected calls, selection after. Valid targets log
    // didScrollTo before the page request; the page already shown and out-of-range targets log
    // nothing and leave page 0 selected.
    QTest::newRow("page 2, animated") << 2 << true << QStringList{"didScrollTo(2)", "page(nil,2)"} << 2;
    QTest::newRow("last page") << 3 << false << QStringList{"didScrollTo(3)", "page(nil,3)"} << 3;
    QTest::newRow("the page shown") << 0 << true << QStringList{} << 0;
    QTest::newRow("below 0") << -1 << true << QStringList{} << 0;
    QTest::newRow("the page count") << 4 << true << QStringList{} << 0;
}

void tst_QNScrollPageView::selectionJumpsPagesAndReportsOnce()
{
    QFETCH(int, index);
    QFETCH(bool, animated);
    QFETCH(QStringList, calls);
    QFETCH(int, selected);
    build({"直播", "突发君", "异动君", "文章"});
    // Turned on so the animated rows reach a title row that animates.
    QNScrollSegmentView::setAnimationsEnabled(true);
    m_view->setSelectedIndex(index, animated);
    // The delegate hears the index first; the page is asked for when it comes into view.
    if (!calls.isEmpty())
        QCOMPARE(m_host->calls.first(), calls.first());
    QTRY_COMPARE(m_host->calls, calls);
    QCOMPARE(m_view->selectedIndex(), selected);
    // Pages are 375 wide, so the offset is selected × 375, for example 1125 for page 3.
    QCOMPARE(m_view->contentView()->collectionView()->contentOffset(), QPointF(selected * 375, 0));
    // Pages in between are never made.
    QCOMPARE(m_host->made.size(), selected == 0 ? 1 : 2);
    QCOMPARE(m_view->segmentView()->titleLabels().at(selected)->textColor(), kSelected);
}

void tst_QNScrollPageView::titleTapJumpsWithoutDrivingBar()
{
    build({"直播", "突发君", "异动君", "文章"});
    QNScrollSegmentView::setAnimationsEnabled(true);
    QNCustomLabel *last = m_view->segmentView()->titleLabels().at(3);
    // Clicking a title goes through the title row's own callback rather than setSelectedIndex.
    QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
    QCOMPARE(m_host->calls, QStringList{"didScrollTo(3)"});
    // The jump is not animated.
    QCOMPARE(m_view->contentView()->collectionView()->contentOffset(), QPointF(3 * 375, 0));
    QVERIFY(m_view->contentView()->isForbidTouchToAdjustPosition());
    // The bar animates its own way to the tapped title; the jump's scroll did not set it there at once.
    QVERIFY(m_view->segmentView()->scrollLineFrame().x() < 281.25);
    // 281.25 is title 3's left edge: 3 × 93.75, with four titles sharing 375.
    QTRY_COMPARE(m_view->segmentView()->scrollLineFrame().x(), 281.25);
    // The page itself is asked for only after the report, once the jump has brought it into view.
    QTRY_COMPARE(m_host->calls, (QStringList{"didScrollTo(3)", "page(nil,3)"}));
    QCOMPARE(m_view->selectedIndex(), 3);
}

void tst_QNScrollPageView::dragToNextPage()
{
    build({"直播", "突发君", "异动君", "文章"});
    // A 220-pixel leftward drag from x 300 to 80, more than half of a 375 page.
    Finger(m_window).drag(QPointF(300, 300), QPointF(80, 300));
    // During a drag the new page is asked for as it comes into view, before didScrollTo;
    // setSelectedIndex reports in the opposite order.
    QTRY_COMPARE(m_host->calls, (QStringList{"page(nil,1)", "didScrollTo(1)"}));
    QCOMPARE(m_view->selectedIndex(), 1);
    QCOMPARE(m_view->segmentView()->oldIndex(), 1);
    QCOMPARE(m_view->segmentView()->titleLabels().at(1)->textColor(), kSelected);
    QCOMPARE(m_view->segmentView()->titleLabels().at(0)->textColor(), kNormal);
    // The line now sits under title 1: 1 × 93.75.
    QCOMPARE(m_view->segmentView()->scrollLineFrame().x(), 93.75);
}

void tst_QNScrollPageView::dragThatSettlesBackReportsNothingAndSelectsShownPage()
{
    build({"直播", "突发君", "异动君", "文章"});
    m_view->setSelectedIndex(1, false);
    QTRY_COMPARE(m_host->calls, (QStringList{"didScrollTo(1)", "page(nil,1)"}));
    m_host->calls.clear();

    // A third of a page towards page 2, then let go: page 1 comes back.
    Finger(m_window).drag(QPointF(300, 300), QPointF(175, 300));
    // Page 2 is made while partly dragged into view; when the view settles back, page 1 is asked
    // for again as kept and no didScrollTo comes.
    QTRY_COMPARE(m_host->calls, (QStringList{"page(nil,2)", "page(kept,1)"}));
    // 375 is page 1's offset.
    QCOMPARE(m_view->contentView()->collectionView()->contentOffset(), QPointF(375, 0));
    // Scroll tracking had aimed at page 2; the page shown is what the screens must read.
    QCOMPARE(m_view->selectedIndex(), 1);
    QCOMPARE(m_view->segmentView()->oldIndex(), 1);
    QCOMPARE(m_view->segmentView()->titleLabels().at(1)->textColor(), kSelected);
    QCOMPARE(m_view->segmentView()->titleLabels().at(2)->textColor(), kNormal);
    QCOMPARE(m_view->contentView()->currentChildVc(), m_host->made.value(1));
}

void tst_QNScrollPageView::pullAgainstFirstPage()
{
    build({"直播", "突发君", "异动君", "文章"});
    // Dragging right on page 0 has no page before it: only page 0 is asked for again, as kept, and
    // the offset stays at 0.
    Finger(m_window).drag(QPointF(50, 300), QPointF(300, 300));
    // Compared at once without waiting, since each drag event is sent directly and followed by
    // processEvents.
    QCOMPARE(m_host->calls, QStringList{"page(kept,0)"});
    QCOMPARE(m_view->contentView()->collectionView()->contentOffset(), QPointF(0, 0));
    QCOMPARE(m_view->selectedIndex(), 0);
    QCOMPARE(m_view->segmentView()->titleLabels().at(0)->textColor(), kSelected);
}

void tst_QNScrollPageView::pageBuiltOnceAndReused()
{
    build({"直播", "突发君", "异动君", "文章"});
    Page *first = m_host->made.value(0);
    Finger(m_window).drag(QPointF(300, 300), QPointF(80, 300));
    // Waits for the first drag's page(nil,1) and didScrollTo(1) before dragging back.
    QTRY_COMPARE(m_host->calls.size(), 2);
    Finger(m_window).drag(QPointF(80, 300), QPointF(300, 300));
    // The way back reuses page 0: logged as kept, not nil.
    QTRY_COMPARE(m_host->calls, (QStringList{"page(nil,1)", "didScrollTo(1)", "page(kept,0)", "didScrollTo(0)"}));
    QCOMPARE(m_host->made.size(), 2);
    QCOMPARE(m_view->contentView()->cachedChildViewController(0), first);
    QCOMPARE(m_view->contentView()->currentChildVc(), first);
    QVERIFY(first->view()->isVisible());
    // The first showing and the return each call setup once, with first only on the first call.
    QCOMPARE(first->setUps, (QStringList{"直播:0:first", "直播:0:again"}));
    // Added to the hosting screen once.
    QCOMPARE(m_host->childViewControllers().count(first), 1);
    QCOMPARE(m_host->childViewControllers().size(), 2);
}

void tst_QNScrollPageView::memoryWarningKeepsCurrentPageOnly()
{
    build({"直播", "突发君", "异动君", "文章"});
    // Jumping straight to page 2 caches only pages 0 and 2.
    m_view->setSelectedIndex(2, false);
    QTRY_COMPARE(m_view->contentView()->cachedIndexes(), (QList<int>{0, 2}));
    // Posted through the default notification centre, the warning drops every cached page except
    // the one shown.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kApplicationDidReceiveMemoryWarningNotification));
    QCOMPARE(m_view->contentView()->cachedIndexes(), QList<int>{2});
    // A dropped page is made afresh on its next showing.
    m_host->calls.clear();
    m_view->setSelectedIndex(0, false);
    // Page 0 was dropped, so it is asked for with nothing to reuse.
    QTRY_COMPARE(m_host->calls, (QStringList{"didScrollTo(0)", "page(nil,0)"}));
}

void tst_QNScrollPageView::reloadWithFewerTitlesWhileLaterPageShown()
{
    build({"今日热门", "昨日热门"});
    m_view->setSelectedIndex(1, false);
    QTRY_COMPARE(m_host->calls, (QStringList{"didScrollTo(1)", "page(nil,1)"}));
    m_host->calls.clear();

    m_host->count = 1;
    // Reloading to one title while page 1 of two is shown: index 0 is reported, the count is read
    // again and page 0 is rebuilt from nothing; only index 0 stays cached.
    m_view->reloadWithNewTitles({"昨日热门"}, 0, false);
    QTRY_COMPARE(m_host->calls, (QStringList{"didScrollTo(0)", "count", "page(nil,0)"}));
    QCOMPARE(m_view->selectedIndex(), 0);
    QCOMPARE(m_view->titlesArray(), QStringList{"昨日热门"});
    QCOMPARE(m_view->segmentView()->titleLabels().size(), 1);
    QCOMPARE(m_view->segmentView()->titleLabels().first()->textColor(), kSelected);
    QCOMPARE(m_view->contentView()->collectionView()->contentOffset(), QPointF(0, 0));
    QCOMPARE(m_view->contentView()->cachedIndexes(), QList<int>{0});

    // Dragging the only page asks for no title that does not exist.
    m_host->calls.clear();
    Finger(m_window).drag(QPointF(300, 300), QPointF(100, 300));
    // With a single page there is no neighbour to ask for and no didScrollTo.
    QCOMPARE(m_host->calls, QStringList{"page(kept,0)"});
    QCOMPARE(m_view->segmentView()->titleLabels().first()->textColor(), kSelected);
}

void tst_QNScrollPageView::reloadOnFirstPageAsksAgain()
{
    build({"今日热门"});
    // Reloading while already on page 0 brings no didScrollTo, but the count and page 0 are asked
    // for again.
    m_host->count = 2;
    m_view->reloadWithNewTitles({"今日热门", "昨日热门"}, 0, false);
    QTRY_COMPARE(m_host->calls, (QStringList{"count", "page(nil,0)"}));
    QCOMPARE(m_view->selectedIndex(), 0);
    // Two pages of 375 give 750 of content width.
    QCOMPARE(m_view->contentView()->collectionView()->contentSize().width(), 750.0);
}

void tst_QNScrollPageView::listInsidePageScrollsVerticallyAndPagesSideways()
{
    build({"直播", "突发君", "异动君", "文章"});
    // A 3000-tall scrolling list in page 0, 629 tall to fill the page.
    auto *list = new ScrollView(m_host->made.value(0)->view());
    list->setGeometry(0, 0, 375, 629);
    list->setContentSize(QSizeF(375, 3000));
    list->show();
    QSignalSpy listDrags(list, &ScrollView::willBeginDragging);

    // Mostly vertical, 300 up and 5 sideways: the list scrolls while the pager stays on page 0 and
    // the host hears nothing.
    Finger(m_window).drag(QPointF(200, 500), QPointF(205, 200));
    QCOMPARE(listDrags.size(), 1);
    QVERIFY(list->contentOffset().y() > 0);
    QVERIFY(m_host->calls.isEmpty());
    QCOMPARE(m_view->contentView()->collectionView()->contentOffset(), QPointF(0, 0));

    // Mostly sideways, 220 left and 5 down: the pager moves to page 1 and the list starts no
    // second drag.
    Finger(m_window).drag(QPointF(300, 300), QPointF(80, 305));
    QTRY_COMPARE(m_host->calls, (QStringList{"page(nil,1)", "didScrollTo(1)"}));
    QCOMPARE(listDrags.size(), 1);
}

void tst_QNScrollPageView::delegateGoneIsNeverCalled()
{
    build({"直播", "突发君", "异动君", "文章"});
    // The pages go with their hosting screen; the widget must not reach for either.
    delete m_host;
    m_host = nullptr;
    // The selection still follows the jump to 2 and the drag on to 3, while the view ends with no
    // current page.
    m_view->setSelectedIndex(2, false);
    Finger(m_window).drag(QPointF(300, 300), QPointF(80, 300));
    QCoreApplication::processEvents();
    QCOMPARE(m_view->selectedIndex(), 3);
    QVERIFY(!m_view->contentView()->currentChildVc());
}

void tst_QNScrollPageView::screenshot()
{
    build({"直播", "突发君", "异动君", "文章"});
    // Half way from the first to the second page, as a swipe shows it.
    m_view->contentView()->collectionView()->setContentOffset(QPointF(0, 0));
    Finger(m_window).drag(QPointF(300, 300), QPointF(80, 300));
    // Waits for page(nil,1) and didScrollTo(1).
    QTRY_COMPARE(m_host->calls.size(), 2);
    // Repaints the title row as 35 percent of the way from title 1 to title 2.
    m_view->segmentView()->adjustUIWithProgress(0.35, 1, 2);
    const QImage image = m_window->grab().toImage();
    QVERIFY(!image.isNull());
    // The image goes to the system temp directory, and its path is logged so it can be found.
    const QString path = QDir::temp().filePath(QStringLiteral("velko_scrollpageview.png"));
    QVERIFY(image.save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

VELKO_TEST_MAIN(tst_QNScrollPageView)
#include "tst_qnscrollpageview.moc"
