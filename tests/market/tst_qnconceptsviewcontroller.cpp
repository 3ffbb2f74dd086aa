#include "account/QNLoginViewController.h"
#include "app/QNTabBarController.h"
#include "core/net/QNSessionManager.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/model/QNConceptListModel.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/MarketStandIn.h"
#include "support/PushStatsStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/StandInReplies.h"
#include "support/TestMain.h"
#include "ui/QNContentView.h"
#include "ui/QNNavigationController.h"
#include "ui/QNCustomLabel.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNScrollSegmentView.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The name of the scripted server that answers "/bk/get".
const QString kMain = QStringLiteral("main");
// Titles of the two pages; today's comes first when both are shown.
const QString kToday = QStringLiteral("今日热门");
const QString kHistory = QStringLiteral("昨日热门");

// A "bk/get" reply with sectors of the given names, each with two leading stocks.
QByteArray conceptsReply(const QStringList &now, const QStringList &his, int code = 1)
{
    const auto list = [](const QStringList &names) {
        QJsonArray array;
        for (const QString &name : names) {
            array.append(QJsonObject{
                {QStringLiteral("bk_name"), name},
                {QStringLiteral("stocks"),
                 QJsonArray{QJsonObject{{"code", "600519"}, {"name", "贵州茅台"}, {"sort", 1}},
                            QJsonObject{{"code", "000858"}, {"name", "五粮液"}, {"sort", 2}}}}});
        }
        return array;
    };
    const QJsonObject data{{QStringLiteral("now"), list(now)}, {QStringLiteral("his"), list(his)}};
    // The whole reply is {code, msg, data: {now, his}}, serialised compactly.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("msg"), QString()},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// A reply for which the server closes the connection without answering; unusualReplies uses it for
// its status-0 row.
ScriptedReply closedUnanswered()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

QStringList names(const QNConceptItemList &concepts)
{
    QStringList list;
    for (const QNConceptItem &item : concepts)
        list << item.name();
    return list;
}

// A finger dragging across the window: press, a few moves 40 ms apart, release.
void drag(QWidget *window, const QPoint &from, const QPoint &to)
{
    // Static, so timestamps keep rising across drags within a run and a later drag never starts
    // before an earlier one's release.
    static quint64 clock = 800000;
    // Every event goes to the widget under the press point, the way a widget that grabs the mouse
    // receives them. The QPointer lets the remaining events be skipped if that widget is deleted
    // mid-drag.
    QPointer<QWidget> target = window->childAt(from);
    QVERIFY(target);
    const auto send = [&](QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        if (!target)
            return;
        const QPointF global = window->mapToGlobal(QPointF(at));
        // Points are given in window coordinates but the events go to the target, so each point is
        // mapped through global coordinates.
        QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        event.setTimestamp(clock);
        QApplication::sendEvent(target, &event);
        // Processing events after each send lets timers and layout react before the next move.
        QCoreApplication::processEvents();
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        clock += 40;
        // Five steps of one fifth each, so at i = 5 the point is exactly `to`.
        send(QEvent::MouseMove, from + (to - from) * i / 5, Qt::NoButton, Qt::LeftButton);
    }
    // The release comes 300 ms after the last move rather than 40.
    clock += 300;
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Counts the children added to the objects it watches: the stamps a wall makes.
struct ChildCounter : QObject {
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded)
            ++count;
        // Returning false lets every event reach the watched object unchanged.
        return false;
    }
};

} // namespace

class tst_QNConceptsViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rootOfTheSecondTab();
    void wallsFollowTheList();
    void pageCountFollowsToday();
    void pagesShownThroughPageCountChanges_data();
    void pagesShownThroughPageCountChanges();
    void refreshOnTheWire();
    void unusualReplies_data();
    void unusualReplies();
    void aReplyThatIsNotDataKeepsTheBoard_data();
    void aReplyThatIsNotDataKeepsTheBoard();
    void pageViewsReported();
    void stampTap_data();
    void stampTap();
    void stampTapThroughARefresh_data();
    void stampTapThroughARefresh();
    void screenshots();

private:
    // Returns null if the tabs could not be shown; otherwise returns the concepts tab's root, also
    // kept in m_board.
    QNConceptsViewController *showBoard();
    QList<RecordedRequest> conceptRequests() const;
    bool hasEvent(const QString &page) const;
    // Failures inside this helper return only from the helper, so tests call it through
    // VERIFY_SHOWN.
    void verifyWallShown(QNConceptsCollectionViewController *wall, const QString &selectedTitle);

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
    // Parented to the fixture's server in init; cleanup only nulls the pointer.
    PushStatsStandIn *m_stats = nullptr;
    // A QPointer, so it reads as null once the board has been destroyed.
    QPointer<QNConceptsViewController> m_board;
};

void tst_QNConceptsViewController::init()
{
    QVERIFY(m_f.setUp());
    m_stats = new PushStatsStandIn(&m_f.server());
    m_stats->install(m_f.server());
    m_market = m_f.startMarket();
    // The first hour of the day: five sectors hot today.
    m_market->setConceptStep(0);
}

void tst_QNConceptsViewController::cleanup()
{
    m_f.tearDown();
    m_stats = nullptr;
}

QNConceptsViewController *tst_QNConceptsViewController::showBoard()
{
    if (!m_f.showApplicationTabs(QNTabBarController::TabConcepts))
        return nullptr;
    // The cast yields null if the fixture's root is some other controller, which makes showBoard
    // fail.
    m_board = qobject_cast<QNConceptsViewController *>(m_f.root());
    return m_board;
}

QList<RecordedRequest> tst_QNConceptsViewController::conceptRequests() const
{
    // Only requests to the "main" server's "/bk/get" path.
    return m_f.requests(kMain, "/bk/get");
}

bool tst_QNConceptsViewController::hasEvent(const QString &page) const
{
    const QStringList events = m_stats->events();
    // Stats events are matched by their ending, "#page#id=" plus the page name, whatever comes
    // before it.
    const QString suffix = QStringLiteral("#page#id=") + page;
    return std::any_of(events.cbegin(), events.cend(), [&](const QString &e) { return e.endsWith(suffix); });
}

void tst_QNConceptsViewController::rootOfTheSecondTab()
{
    QNConceptsViewController *board = showBoard();
    QVERIFY(board);
    QCOMPARE(board->title(), QStringLiteral("风口板块"));
    QCOMPARE(board->titles(), (QStringList{kToday, kHistory}));
    QNScrollPageView *pages = board->scrollPageView();
    QVERIFY(pages);
    QCOMPARE(pages->titlesArray(), board->titles());
    // From the top, as high as the screen less the bars' 64 points.
    QCOMPARE(pages->geometry(), QRect(0, 0, 375, 667 - 64));
    // This flag is what puts the sign-in gate on today's stamps alone, as stampTap shows.
    QVERIFY(board->todayConceptsViewController()->areThoseTheConceptsForToday());
    QVERIFY(!board->historyConceptsViewController()->areThoseTheConceptsForToday());
    // The page shown has its title in the brand red, the other one grey.
    QTRY_COMPARE(pages->contentView()->currentChildVc(),
                 static_cast<ViewController *>(board->todayConceptsViewController()));
    QTRY_COMPARE(pages->segmentView()->titleLabels().at(0)->textColor(), QColor(0xed, 0x32, 0x32));
    QCOMPARE(pages->segmentView()->titleLabels().at(1)->textColor(), QColor(0x57, 0x57, 0x57));
    // Both walls report taps to the board, which pushes the leading-stocks screen.
    QCOMPARE(board->todayConceptsViewController()->containerDelegate(),
             static_cast<QNConceptsCollectionViewControllerContainerDelegate *>(board));
    QCOMPARE(board->historyConceptsViewController()->containerDelegate(),
             static_cast<QNConceptsCollectionViewControllerContainerDelegate *>(board));
}

void tst_QNConceptsViewController::wallsFollowTheList()
{
    QVERIFY(showBoard());
    QTRY_COMPARE(m_board->todayConceptsViewController()->concepts().size(), 5);
    QCOMPARE(names(m_board->todayConceptsViewController()->concepts()),
             names(m_board->listModel()->todayConcepts()));
    QCOMPARE(names(m_board->historyConceptsViewController()->concepts()),
             names(m_board->listModel()->historyConcepts()));
    QCOMPARE(m_board->historyConceptsViewController()->concepts().size(), 10);
    QTRY_COMPARE(m_board->scrollPageView()->contentView()->currentChildVc(),
                 static_cast<ViewController *>(m_board->todayConceptsViewController()));
    // The stamps on the wall shown carry the names in the list's order.
    QStringList shown;
    for (const QList<Button *> &row : m_board->todayConceptsViewController()->rows()) {
        for (Button *stamp : row)
            shown << stamp->currentTitle();
    }
    QCOMPARE(shown, names(m_board->listModel()->todayConcepts()));

    // The earlier sectors' page once seen: its wall is built too, and stays while
    // today's page is shown again.
    m_board->scrollPageView()->setSelectedIndex(1, false);
    QTRY_COMPARE(m_board->scrollPageView()->contentView()->currentChildVc(),
                 static_cast<ViewController *>(m_board->historyConceptsViewController()));
    m_board->scrollPageView()->setSelectedIndex(0, false);
    QTRY_COMPARE(m_board->scrollPageView()->contentView()->currentChildVc(),
                 static_cast<ViewController *>(m_board->todayConceptsViewController()));

    // As the day goes on the list grows and stocks move: the next refresh shows it,
    // each wall built once (a stamp made once for each concept).
    const auto stampsOn = [](QNConceptsCollectionViewController *wall) {
        int stamps = 0;
        for (const QList<Button *> &row : wall->rows())
            stamps += int(row.size());
        return stamps;
    };
    // Counters go on only now, after both walls have been built once, so they count only the
    // stamps the refresh creates. The history wall has a scroll view because its page was visited
    // above.
    ChildCounter today;
    ChildCounter history;
    QVERIFY(m_board->todayConceptsViewController()->scrollView());
    QVERIFY(m_board->historyConceptsViewController()->scrollView());
    m_board->todayConceptsViewController()->scrollView()->contentView()->installEventFilter(&today);
    m_board->historyConceptsViewController()->scrollView()->contentView()->installEventFilter(&history);
    // Step 2 grows today's list to seven, while the earlier list stays at ten.
    m_market->setConceptStep(2);
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_board->todayConceptsViewController()->concepts().size(), 7);
    QCOMPARE(m_board->historyConceptsViewController()->concepts().size(), 10);
    QCOMPARE(stampsOn(m_board->todayConceptsViewController()), 7);
    QCOMPARE(stampsOn(m_board->historyConceptsViewController()), 10);
    // Seven and ten ChildAdded events mean each wall was built exactly once by the refresh; a
    // second build would add another set of children.
    QCOMPARE(today.count, 7);
    QCOMPARE(history.count, 10);
}

void tst_QNConceptsViewController::pageCountFollowsToday()
{
    // Scripted before the board appears, so even the first load has no sectors for today.
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({}, {"银行", "家电"})));
    QVERIFY(showBoard());
    QNScrollPageView *pages = m_board->scrollPageView();

    // Nothing hot today: one page, the earlier sectors.
    QTRY_COMPARE(m_board->titles(), QStringList{kHistory});
    QCOMPARE(pages->titlesArray(), QStringList{kHistory});
    QCOMPARE(m_board->numberOfChildViewControllers(), 1);
    QTRY_COMPARE(pages->contentView()->currentChildVc(),
                 static_cast<ViewController *>(m_board->historyConceptsViewController()));
    // With one page, index 0 is the earlier sectors' wall, not today's.
    QCOMPARE(m_board->childViewController(nullptr, 0), m_board->historyConceptsViewController());
    QCOMPARE(names(m_board->historyConceptsViewController()->concepts()), (QStringList{"银行", "家电"}));
    QVERIFY(m_board->todayConceptsViewController()->concepts().isEmpty());

    // Today's sectors are back: both pages, today's selected.
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({"券商", "白酒"}, {"银行"})));
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_board->titles(), (QStringList{kToday, kHistory}));
    QCOMPARE(pages->titlesArray(), (QStringList{kToday, kHistory}));
    // When the count goes back to two pages, the selection moves to today's page.
    QCOMPARE(pages->selectedIndex(), 0);
    QTRY_COMPARE(pages->contentView()->currentChildVc(),
                 static_cast<ViewController *>(m_board->todayConceptsViewController()));
    QCOMPARE(m_board->childViewController(nullptr, 1), m_board->historyConceptsViewController());
    QCOMPARE(names(m_board->todayConceptsViewController()->concepts()), (QStringList{"券商", "白酒"}));

    // The same number of pages keeps the page the user is on; only the stamps change.
    pages->setSelectedIndex(1, false);
    QTRY_COMPARE(pages->selectedIndex(), 1);
    m_f.server().setReply(kMain, "/bk/get",
                             ScriptedReply::json(conceptsReply({"券商", "白酒", "保险"}, {"银行", "家电", "稀土永磁"})));
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_board->historyConceptsViewController()->concepts().size(), 3);
    QCOMPARE(m_board->todayConceptsViewController()->concepts().size(), 3);
    QCOMPARE(pages->selectedIndex(), 1);
    QCOMPARE(pages->contentView()->currentChildVc(),
             static_cast<ViewController *>(m_board->historyConceptsViewController()));
}

void tst_QNConceptsViewController::verifyWallShown(QNConceptsCollectionViewController *wall,
                                                   const QString &selectedTitle)
{
    QNScrollPageView *pages = m_board->scrollPageView();
    QNContentView *area = pages->contentView();
    // What the user sees in the middle of the page area is the wall, nothing laid over it.
    QWidget *middle = m_f.window()->childAt(area->mapTo(m_f.window(), area->rect().center()));
    QVERIFY(middle);
    // A stamp or any other descendant of the wall's view counts as the wall.
    QVERIFY2(middle == wall->view() || wall->view()->isAncestorOf(middle),
             qPrintable(QStringLiteral("not %1's wall at the page's centre").arg(wall->concepts().value(0).name())));
    // Its stamps show where they stand, and nothing of the other wall does.
    QVERIFY(!wall->rows().isEmpty());
    for (const QList<Button *> &row : wall->rows()) {
        for (Button *stamp : row) {
            QVERIFY(stamp->isVisibleTo(m_f.window()));
            // Hit-testing each stamp's centre proves that no other widget covers it.
            QCOMPARE(m_f.window()->childAt(stamp->mapTo(m_f.window(), stamp->rect().center())), stamp);
        }
    }
    QNConceptsCollectionViewController *other = wall == m_board->todayConceptsViewController()
        ? m_board->historyConceptsViewController()
        : m_board->todayConceptsViewController();
    // The other wall may stay loaded and visible to the window, as long as it lies wholly outside
    // the page area.
    if (other->isViewLoaded() && other->view()->isVisibleTo(m_f.window())) {
        const QRect otherOnWindow(other->view()->mapTo(m_f.window(), QPoint(0, 0)), other->view()->size());
        const QRect areaOnWindow(area->mapTo(m_f.window(), QPoint(0, 0)), area->size());
        QVERIFY(!otherOnWindow.intersects(areaOnWindow));
    }
    // The red title is the page shown.
    const QStringList titles = pages->segmentView()->titles();
    QCOMPARE(titles, m_board->titles());
    for (int i = 0; i < titles.size(); ++i) {
        // Brand red 0xed3232 and grey 0x575757, the same colours rootOfTheSecondTab checks.
        QCOMPARE(pages->segmentView()->titleLabels().at(i)->textColor(),
                 titles.at(i) == selectedTitle ? QColor(0xed, 0x32, 0x32) : QColor(0x57, 0x57, 0x57));
    }
    // value() gives an empty string for an index out of range, so a bad selected index fails the
    // comparison instead of asserting.
    QCOMPARE(titles.value(pages->selectedIndex()), selectedTitle);
}

// The check stops the test at the first difference and says where it was.
#define VERIFY_SHOWN(wall, title, stage)                                                                              \
    do {                                                                                                               \
        verifyWallShown(wall, title);                                                                                  \
        if (QTest::currentTestFailed()) {                                                                              \
            qWarning("wrong page shown %s", stage);                                                                    \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)

void tst_QNConceptsViewController::pagesShownThroughPageCountChanges_data()
{
    QTest::addColumn<bool>("swipe");
    QTest::addColumn<bool>("backToFirst");

    QTest::newRow("title tapped") << false << false;
    QTest::newRow("swiped to") << true << false;
    QTest::newRow("swiped to and back") << true << true;
}

void tst_QNConceptsViewController::pagesShownThroughPageCountChanges()
{
    QFETCH(bool, swipe);
    QFETCH(bool, backToFirst);

    // With animations off, page changes finish at once. The scope guard turns them back on at
    // every return, including the early returns from VERIFY_SHOWN.
    PagingScrollView::setAnimationsEnabled(false);
    QNScrollSegmentView::setAnimationsEnabled(false);
    const auto restore = qScopeGuard([] {
        PagingScrollView::setAnimationsEnabled(true);
        QNScrollSegmentView::setAnimationsEnabled(true);
    });
    const QByteArray two = conceptsReply({"券商", "白酒"}, {"银行", "家电"});
    // The earlier sectors of the single page include a name too long for its stamp.
    const QString longName = QStringLiteral("新能源汽车与充电桩储能产业链概念");
    // `one` has no sectors for today, so the board drops to a single page; `two` brings both pages
    // back.
    const QByteArray one = conceptsReply({}, {"稀土永磁", longName});
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(two));
    QVERIFY(showBoard());
    QNConceptsCollectionViewController *today = m_board->todayConceptsViewController();
    QNConceptsCollectionViewController *history = m_board->historyConceptsViewController();
    QTRY_COMPARE(names(today->concepts()), (QStringList{"券商", "白酒"}));
    QTRY_VERIFY(today->isViewLoaded() && !today->rows().isEmpty());
    VERIFY_SHOWN(today, kToday, "at the start");

    // The user goes to the earlier sectors (and maybe back).
    QNContentView *area = m_board->scrollPageView()->contentView();
    // Points 40 in from each side at half height, in window coordinates, used as the ends of the
    // swipe.
    const QPoint right = area->mapTo(m_f.window(), QPoint(area->width() - 40, area->height() / 2));
    const QPoint left = area->mapTo(m_f.window(), QPoint(40, area->height() / 2));
    // In the title-tapped row the page is selected through the page view itself.
    if (swipe)
        drag(m_f.window(), right, left);
    else
        m_board->scrollPageView()->setSelectedIndex(1, false);
    QTRY_COMPARE(m_board->scrollPageView()->selectedIndex(), 1);
    QTRY_VERIFY(history->isViewLoaded() && !history->rows().isEmpty());
    VERIFY_SHOWN(history, kHistory, "on the second page");
    if (backToFirst) {
        drag(m_f.window(), left, right);
        QTRY_COMPARE(m_board->scrollPageView()->selectedIndex(), 0);
        VERIFY_SHOWN(today, kToday, "back on the first page");
    }

    // 2 → 1 → 2 → 1 pages, each shown as it should be, also after a refresh with the same
    // pages and a visit to another tab.
    const QList<QByteArray> replies{one, two, one};
    int step = 0;
    for (const QByteArray &reply : replies) {
        ++step;
        // The reply bytes decide which wall and title must be shown.
        const bool single = reply == one;
        m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(reply));
        RepeatingTimer::advanceManualClock(5s);
        QTRY_COMPARE(m_board->titles(), (single ? QStringList{kHistory} : QStringList{kToday, kHistory}));
        QTRY_COMPARE(names(history->concepts()), single ? (QStringList{"稀土永磁", longName}) : (QStringList{"银行", "家电"}));
        // Runs pending layout so the positions checked below are final.
        QCoreApplication::processEvents();
        area->layoutIfNeeded();
        VERIFY_SHOWN(single ? history : today, single ? kHistory : kToday, qPrintable(QStringLiteral("reply %1").arg(step)));
        Screenshot::save(m_f.window(), QStringLiteral("concepts_pages_%1_reply%2").arg(QString::fromLatin1(QTest::currentDataTag())).arg(step));

        // A second tick with the same reply keeps the page count, and the same page must stay
        // shown.
        RepeatingTimer::advanceManualClock(5s);
        QVERIFY(m_f.flush());
        QCoreApplication::processEvents();
        VERIFY_SHOWN(single ? history : today, single ? kHistory : kToday,
                     qPrintable(QStringLiteral("reply %1, refreshed again").arg(step)));

        // Leaving for tab 2 and returning to tab 1, the concepts tab, makes the board disappear
        // and appear again.
        m_f.tabs()->setSelectedIndex(2);
        m_f.tabs()->setSelectedIndex(1);
        QVERIFY(m_f.flush());
        QCoreApplication::processEvents();
        area->layoutIfNeeded();
        VERIFY_SHOWN(single ? history : today, single ? kHistory : kToday,
                     qPrintable(QStringLiteral("reply %1, after another tab").arg(step)));
    }

    // The single page's stamps open their sector without the sign-in gate: they are not today's.
    Button *stamp = history->rows().first().first();
    // The user is not signed in here, yet the leading-stocks screen opens at once.
    QTest::mouseClick(stamp, Qt::LeftButton, {}, stamp->rect().center());
    auto *leading = qobject_cast<QNConceptLeadingStocksViewController *>(m_board->navigationController()->topViewController());
    QVERIFY(leading);
    QCOMPARE(leading->title(), QStringLiteral("稀土永磁"));
}

void tst_QNConceptsViewController::refreshOnTheWire()
{
    QVERIFY(showBoard());
    // Coming into view loads once; setting the view up loads nothing of its own.
    QTRY_COMPARE(m_board->todayConceptsViewController()->concepts().size(), 5);
    QVERIFY(m_f.flush());
    QCOMPARE(conceptRequests().size(), 1);
    const RecordedRequest first = conceptRequests().first();
    // The request carries exactly these query keys.
    QCOMPARE(first.queryKeys(), (QStringList{"User-Agent", "timestamp"}));
    QVERIFY(m_board->updateTimer());
    QCOMPARE(m_board->updateTimer()->interval(), 5000ms);

    // Every 5 seconds while shown.
    m_f.server().clearRequests();
    // No request at 4999 ms, then one once the clock reaches 5000 ms.
    RepeatingTimer::advanceManualClock(4999ms);
    QVERIFY(m_f.flush());
    QVERIFY(conceptRequests().isEmpty());
    RepeatingTimer::advanceManualClock(1ms);
    QTRY_COMPARE(conceptRequests().size(), 1);
    // (A tick that finds the load before still on its way leaves it to answer.)
    QTRY_VERIFY(!m_board->listModel()->isLoading());
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(conceptRequests().size(), 2);

    // Another tab: nothing more.
    m_f.tabs()->setSelectedIndex(2);
    // Leaving the tab drops the timer altogether: updateTimer becomes null.
    QVERIFY(!m_board->updateTimer());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(20s);
    QVERIFY(m_f.flush());
    QVERIFY(conceptRequests().isEmpty());

    // Back on the tab: a load at once, then the rhythm again.
    m_f.tabs()->setSelectedIndex(1);
    QTRY_COMPARE(conceptRequests().size(), 1);
    QVERIFY(m_board->updateTimer());
    QTRY_VERIFY(!m_board->listModel()->isLoading());
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(conceptRequests().size(), 2);

    // A screen pushed over the board stops it too; popping it loads at once.
    NavigationController *stack = m_board->navigationController();
    // Pushing a plain base screen is enough to cover the board and stop the refresh.
    stack->pushViewController(new QNBaseViewController, true);
    QVERIFY(!m_board->updateTimer());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(20s);
    QVERIFY(m_f.flush());
    QVERIFY(conceptRequests().isEmpty());
    stack->popViewControllerAnimated(true);
    QTRY_COMPARE(conceptRequests().size(), 1);
    QVERIFY(m_board->updateTimer());
}

void tst_QNConceptsViewController::unusualReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("today"); // what the today wall holds afterwards

    const QStringList before{"券商", "白酒"};
    // A reply with code 0 replaces the walls just as one with code 1 does.
    QTest::newRow("code 0 is shown like code 1")
        << 200 << conceptsReply({"环保", "高铁", "保险"}, {"银行"}, 0) << QStringList{"环保", "高铁", "保险"};
    // This 500 body would change today's wall if it were read.
    QTest::newRow("transport failure changes nothing") << 500 << conceptsReply({"环保"}, {"银行"}) << before;
    QTest::newRow("connection closed unanswered changes nothing") << 0 << QByteArray() << before;
}

void tst_QNConceptsViewController::unusualReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, today);

    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({"券商", "白酒"}, {"银行", "家电"})));
    QVERIFY(showBoard());
    QTRY_COMPARE(m_board->todayConceptsViewController()->concepts().size(), 2);

    // Status 0 selects closedUnanswered.
    m_f.server().setReply(kMain, "/bk/get",
                             status ? ScriptedReply::json(body, status) : closedUnanswered());
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    // A connection closed without an answer may be tried once more by the network stack.
    QTRY_VERIFY(!conceptRequests().isEmpty());
    QVERIFY(m_f.flush());
    QTRY_COMPARE(names(m_board->todayConceptsViewController()->concepts()), today);
    QCOMPARE(m_board->titles(), (QStringList{kToday, kHistory}));
    // Only the rows that leave today unchanged check the earlier wall too.
    if (today.size() == 2)
        QCOMPARE(names(m_board->historyConceptsViewController()->concepts()), (QStringList{"银行", "家电"}));
    // The board keeps refreshing.
    QVERIFY(m_board->updateTimer());
}

void tst_QNConceptsViewController::aReplyThatIsNotDataKeepsTheBoard_data()
{
    // The rows, each with a content type and a body, come from StandInReplies.
    StandInReplies::addRowsOfRepliesThatAreNoData();
}

// A proxy or a captive portal answers 200 with something that is no list of sectors:
// the board goes on showing the walls and both titles it had, and the next answer
// that is one shows as usual.
void tst_QNConceptsViewController::aReplyThatIsNotDataKeepsTheBoard()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({"券商", "白酒"}, {"银行", "家电"})));
    QVERIFY(showBoard());
    QNConceptsCollectionViewController *today = m_board->todayConceptsViewController();
    QTRY_COMPARE(names(today->concepts()), (QStringList{"券商", "白酒"}));
    QTRY_VERIFY(!today->rows().isEmpty() && today->rows().first().first()->isVisible());
    QTRY_VERIFY(!m_board->listModel()->isLoading());
    QCoreApplication::processEvents();
    VERIFY_SHOWN(today, kToday, "before");
    QNScrollPageView *pages = m_board->scrollPageView();
    // The page area in window coordinates; its pixels are grabbed now to compare after the bad
    // reply.
    const QRect board(pages->mapTo(m_f.window(), QPoint(0, 0)), pages->size());
    const QImage painted = m_f.window()->grab(board).toImage();

    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::text(body, contentType));
    m_f.server().clearRequests();
    RepeatingTimer::advanceManualClock(5s);
    // Right after the tick the load is already under way.
    QVERIFY(m_board->listModel()->isLoading());
    QTRY_VERIFY(!m_board->listModel()->isLoading());
    // A single request, so the bad answer was not retried.
    QCOMPARE(conceptRequests().size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(names(today->concepts()), (QStringList{"券商", "白酒"}));
    QCOMPARE(names(m_board->historyConceptsViewController()->concepts()), (QStringList{"银行", "家电"}));
    QCOMPARE(m_board->titles(), (QStringList{kToday, kHistory}));
    VERIFY_SHOWN(today, kToday, "after the answer that is not data");
    // The page area paints pixel for pixel as it did before the bad reply.
    QCOMPARE(m_f.window()->grab(board).toImage(), painted);

    // The next answer with sectors is shown.
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({"环保", "券商", "白酒"}, {"银行"})));
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(names(today->concepts()), (QStringList{"环保", "券商", "白酒"}));
    QStringList stamps;
    for (const QList<Button *> &row : today->rows()) {
        for (Button *stamp : row)
            stamps << stamp->currentTitle();
    }
    QCOMPARE(stamps, (QStringList{"环保", "券商", "白酒"}));
    QCoreApplication::processEvents();
    VERIFY_SHOWN(today, kToday, "after the next answer");
}

void tst_QNConceptsViewController::pageViewsReported()
{
    QVERIFY(showBoard());
    // Two pages, the first one shown.
    QTRY_VERIFY(hasEvent(QStringLiteral("conceptsOfToday")));
    QVERIFY(!hasEvent(QStringLiteral("conceptsOfLastDay")));
    // Clearing before the switch means each hasEvent sees only events reported since then.
    m_stats->clear();
    m_board->scrollPageView()->setSelectedIndex(1, false);
    QTRY_VERIFY(hasEvent(QStringLiteral("conceptsOfLastDay")));
    QVERIFY(!hasEvent(QStringLiteral("conceptsOfToday")));

    // One page: coming into view reports the earlier sectors. The page is reported as
    // the board appears, before its first load has answered; a tick that found that
    // load still out would leave the new list to a tick that never comes.
    QTRY_VERIFY(!requestPathsUnderWay(m_f.server().port(kMain)).contains(QStringLiteral("/bk/get")));
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({}, {"银行"})));
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_board->titles(), QStringList{kHistory});
    // Going to tab 2 and back makes the board appear again, now with one page.
    m_f.tabs()->setSelectedIndex(2);
    m_stats->clear();
    m_f.tabs()->setSelectedIndex(1);
    QTRY_VERIFY(hasEvent(QStringLiteral("conceptsOfLastDay")));
    QVERIFY(!hasEvent(QStringLiteral("conceptsOfToday")));
}

void tst_QNConceptsViewController::stampTap_data()
{
    QTest::addColumn<bool>("today");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("opensConcept");

    QTest::newRow("today, logged out: sign in first") << true << false << false;
    QTest::newRow("today, logged in") << true << true << true;
    QTest::newRow("earlier, logged out") << false << false << true;
    QTest::newRow("earlier, logged in") << false << true << true;
}

void tst_QNConceptsViewController::stampTap()
{
    QFETCH(bool, today);
    QFETCH(bool, loggedIn);
    QFETCH(bool, opensConcept);

    // Signs in before the board appears.
    if (loggedIn)
        m_f.signIn();
    QVERIFY(showBoard());
    QTRY_COMPARE(m_board->todayConceptsViewController()->concepts().size(), 5);
    QNConceptsCollectionViewController *wall =
        today ? m_board->todayConceptsViewController() : m_board->historyConceptsViewController();
    m_board->scrollPageView()->setSelectedIndex(today ? 0 : 1, false);
    QTRY_COMPARE(m_board->scrollPageView()->contentView()->currentChildVc(), static_cast<ViewController *>(wall));
    QTRY_VERIFY(!wall->rows().isEmpty() && wall->rows().first().first()->isVisible());

    Button *stamp = wall->rows().first().first();
    const QString name = stamp->currentTitle();
    QTest::mouseClick(stamp, Qt::LeftButton, {}, stamp->rect().center());

    NavigationController *stack = m_board->navigationController();
    // Either outcome pushes exactly one screen over the board.
    QCOMPARE(stack->viewControllers().size(), 2);
    if (opensConcept) {
        auto *leading = qobject_cast<QNConceptLeadingStocksViewController *>(stack->topViewController());
        QVERIFY(leading);
        QCOMPARE(leading->title(), name);
        QCOMPARE(leading->conceptItem().name(), name);
        // The records are the list's own: quotes joined on that screen stay with the concept.
        QCOMPARE(leading->conceptItem().leadingStocks(), wall->concepts().first().leadingStocks());
        // The leading-stocks screen keeps the tab bar, while the sign-in screen hides it.
        QVERIFY(!m_f.tabs()->isTabBarHidden());
    } else {
        auto *login = qobject_cast<QNLoginViewController *>(stack->topViewController());
        QVERIFY(login);
        QVERIFY(login->hidesBottomBarWhenPushed());
        QVERIFY(m_f.tabs()->isTabBarHidden());
    }
}

void tst_QNConceptsViewController::stampTapThroughARefresh_data()
{
    QTest::addColumn<QStringList>("todayAfter"); // today's sectors in the refresh that comes mid-tap

    QTest::newRow("same list") << QStringList{"券商", "白酒", "保险"};
    QTest::newRow("list changed") << QStringList{"环保", "券商", "白酒", "保险"};
}

void tst_QNConceptsViewController::stampTapThroughARefresh()
{
    QFETCH(QStringList, todayAfter);
    m_f.signIn();
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({"券商", "白酒", "保险"}, {"银行"})));
    QVERIFY(showBoard());
    QNConceptsCollectionViewController *wall = m_board->todayConceptsViewController();
    QTRY_COMPARE(names(wall->concepts()), (QStringList{"券商", "白酒", "保险"}));
    QTRY_VERIFY(!wall->rows().isEmpty() && wall->rows().first().first()->isVisible());
    // A QPointer because the refresh below may rebuild the wall and delete this stamp while the
    // finger is still down.
    QPointer<Button> stamp = wall->rows().first().at(1);
    QCOMPARE(stamp->currentTitle(), QStringLiteral("白酒"));
    // The press point in window coordinates, kept so the release can land on whatever is there if
    // the stamp is gone.
    const QPoint onStamp = stamp->mapTo(m_f.window(), stamp->rect().center());

    // The finger is down on a stamp when the next refresh is answered.
    QTest::mousePress(stamp, Qt::LeftButton, {}, stamp->rect().center());
    QVERIFY(stamp->isDown());
    m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply(todayAfter, {"银行"})));
    // Emptying the model's items lets the QTRY below wait until the refresh has filled them again.
    m_board->listModel()->setItems({});
    RepeatingTimer::advanceManualClock(5s);
    QTRY_VERIFY(!m_board->listModel()->items().isEmpty());
    QCoreApplication::processEvents();
    // The wall's list has already changed by the time the finger lifts.
    QCOMPARE(names(wall->concepts()), todayAfter);

    // Lifting it there opens that sector.
    QWidget *under = stamp ? static_cast<QWidget *>(stamp.data()) : m_f.window()->childAt(onStamp);
    QVERIFY(under);
    QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(m_f.window(), onStamp));
    NavigationController *stack = m_board->navigationController();
    auto *leading = qobject_cast<QNConceptLeadingStocksViewController *>(stack->topViewController());
    QVERIFY(leading);
    // The tap opens 白酒, the sector that was pressed, in both rows, even when the new list puts
    // another sector first.
    QCOMPARE(leading->title(), QStringLiteral("白酒"));

    // The wall then shows the new list, one stamp per sector.
    stack->popViewControllerAnimated(false);
    // Waits until the first stamp carries the new list's first name; while there are no rows the
    // left side is an empty string.
    QTRY_COMPARE(wall->rows().size() > 0 ? wall->rows().first().first()->currentTitle() : QString(), todayAfter.first());
    QStringList shown;
    for (const QList<Button *> &row : wall->rows()) {
        for (Button *button : row)
            shown << button->currentTitle();
    }
    QCOMPARE(shown, todayAfter);
}

void tst_QNConceptsViewController::screenshots()
{
    QVERIFY(showBoard());
    QTRY_COMPARE(m_board->todayConceptsViewController()->concepts().size(), 5);
    // Later in the day: every sector hot.
    m_market->setConceptStep(20);
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_board->todayConceptsViewController()->concepts().size(), 13);
    QTRY_VERIFY(m_board->todayConceptsViewController()->rows().size() > 4);
    QCoreApplication::processEvents();
    Screenshot::save(m_f.window(), QStringLiteral("concepts_today"));

    m_board->scrollPageView()->setSelectedIndex(1, false);
    QTRY_COMPARE(m_board->scrollPageView()->contentView()->currentChildVc(),
                 static_cast<ViewController *>(m_board->historyConceptsViewController()));
    QCoreApplication::processEvents();
    Screenshot::save(m_f.window(), QStringLiteral("concepts_history"));

    m_board->scrollPageView()->setSelectedIndex(0, false);
    QTRY_COMPARE(m_board->scrollPageView()->contentView()->currentChildVc(),
                 static_cast<ViewController *>(m_board->todayConceptsViewController()));
    Button *stamp = m_board->todayConceptsViewController()->rows().first().first();
    QTRY_VERIFY(stamp->isVisible());
    // Not signed in, so a tap on today's stamp stops at the sign-in screen, which is then
    // captured.
    QTest::mouseClick(stamp, Qt::LeftButton, {}, stamp->rect().center());
    QTRY_VERIFY(qobject_cast<QNLoginViewController *>(m_board->navigationController()->topViewController()));
    QCoreApplication::processEvents();
    Screenshot::save(m_f.window(), QStringLiteral("concepts_login_gate"));
}

VELKO_TEST_MAIN(tst_QNConceptsViewController)
#include "tst_qnconceptsviewcontroller.moc"
