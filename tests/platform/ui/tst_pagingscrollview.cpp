/*
 * Tests PagingScrollView by sending mouse events straight to widgets and checking the signals and
 * offsets that follow. Finger sends press, move and release events whose timestamps come from one
 * shared clock, so a test decides whether a drag is slow or a quick flick. EventLog turns the
 * view's signals into one ordered list and merges back-to-back didScroll signals into a single
 * "scroll". init builds a 375x667 window whose view holds four pages of content. cleanup deletes
 * the window and turns animations back on, because several tests switch them off for the whole
 * class.
 */
#include "platform/ui/Button.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/ScrollView.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QMouseEvent>
#include <QtTest>

namespace {

// Mouse events with timestamps of our choosing, so the release speed is what the test says.
// Positions are in the window's coordinates (which stay put while the content moves);
// every event goes to `target`, as to the widget that grabbed the press.
class Finger
{
public:
    explicit Finger(QWidget *target)
        : m_target(target)
    {
    }
    void press(const QPointF &pos) { send(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
    void move(const QPointF &pos, int afterMs)
    {
        // The clock moves only on moves and releases, so a press takes the time of the last event;
        // the gaps given here set how fast the pointer seems to go.
        s_clock += afterMs;
        send(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
    }
    void release(const QPointF &pos, int afterMs)
    {
        s_clock += afterMs;
        send(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    }
    // Another button clicked while the left one stays down.
    void clickOtherButton(const QPointF &pos, Qt::MouseButton button)
    {
        // Button is the other one, while buttons still holds the left one, as a real mouse reports
        // a second click in the middle of a drag.
        send(QEvent::MouseButtonPress, pos, button, Qt::LeftButton | button);
        send(QEvent::MouseButtonRelease, pos, button, Qt::LeftButton);
    }
    // Press at `from`, move in `steps` equal steps to `to`, `stepMs` apart, rest `restMs`, release.
    void drag(const QPointF &from, const QPointF &to, int steps, int stepMs, int restMs)
    {
        press(from);
        // Counting from 1 puts the first move one step away from the press and the last exactly on
        // `to`; e.g. from x 360 with dx -200 over 5 steps the moves go 320, 280, 240, 200, 160.
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * (qreal(i) / steps), stepMs);
        release(to, restMs);
    }

private:
    void send(QEvent::Type type, const QPointF &pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // pos is in window coordinates and goes through global coordinates into the target's own,
        // so the same screen point is hit even after the content under it has moved.
        const QPointF global = m_target->window()->mapToGlobal(pos);
        QMouseEvent event(type, m_target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        event.setTimestamp(s_clock);
        QApplication::sendEvent(m_target, &event);
    }
    QWidget *m_target;
    // Static, so time only ever grows across every Finger and every test in the run.
    static inline quint64 s_clock = 100000;
};

// The signals as one list; runs of didScroll count as one "scroll".
class EventLog : public QObject
{
public:
    explicit EventLog(PagingScrollView *view)
    {
        connect(view, &PagingScrollView::didScroll, this, [this] {
            ++scrolls;
            // Only a didScroll that follows another signal adds an entry; scrolls still counts
            // every one, which programmaticMove uses to check that an animation went through
            // several frames.
            if (events.isEmpty() || events.last() != QLatin1String("scroll"))
                events << QStringLiteral("scroll");
        });
        connect(view, &PagingScrollView::willBeginDragging, this, [this] { events << QStringLiteral("beginDrag"); });
        connect(view, &PagingScrollView::didEndDragging, this, [this](bool decelerate) {
            events << (decelerate ? QStringLiteral("endDrag(decelerate)") : QStringLiteral("endDrag"));
        });
        connect(view, &PagingScrollView::willBeginDecelerating, this,
                [this] { events << QStringLiteral("beginDecelerate"); });
        connect(view, &PagingScrollView::didEndDecelerating, this,
                [this] { events << QStringLiteral("endDecelerate"); });
        connect(view, &PagingScrollView::didEndScrollingAnimation, this,
                [this] { events << QStringLiteral("endAnimation"); });
    }
    QStringList events;
    int scrolls = 0;
};

} // namespace

class tst_PagingScrollView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void dragEvents_data();
    void dragEvents();
    void verticalDragDoesNotPage();
    void pullAgainstFirstPageWithoutBounces();
    void programmaticMove_data();
    void programmaticMove();
    void pressDuringSettle();
    void dragDoesNotClickButtonUnderneath();
    void dragOverVerticalScrollerPages();
    void otherButtonDuringDrag();
    void shorterContentSettlesOnTheLastPage();

private:
    QWidget *m_window = nullptr;
    PagingScrollView *m_view = nullptr;
    QWidget *m_page = nullptr;
};

void tst_PagingScrollView::init()
{
    m_window = new QWidget;
    m_window->setFixedSize(375, 667);
    m_view = new PagingScrollView(m_window);
    m_view->setGeometry(0, 0, 375, 667);
    // Four pages of 375 each; m_page covers all of them, so a press lands on it under any page.
    m_view->setContentSize(QSizeF(4 * 375, 667));
    m_page = new QWidget(m_view->contentView());
    m_page->setGeometry(0, 0, 4 * 375, 667);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_PagingScrollView::cleanup()
{
    delete m_window;
    m_window = nullptr;
    // Animations are a switch on the whole class, so turning them back on here keeps one test's
    // setting out of the next.
    PagingScrollView::setAnimationsEnabled(true);
}

void tst_PagingScrollView::dragEvents_data()
{
    QTest::addColumn<bool>("animated");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<qreal>("dx"); // pointer movement; negative moves to later pages
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<int>("restMs");
    QTest::addColumn<int>("endPage");
    QTest::addColumn<QStringList>("events");

    // What a drag that ends off a page boundary should emit: the release decelerates it onto a
    // page.
    const QStringList settles{"beginDrag", "scroll", "endDrag(decelerate)", "beginDecelerate", "scroll",
                              "endDecelerate"};
    // Slow drag from page 0 by 200: 200 is more than half of 375 (187.5), so it turns to page 1.
    QTest::newRow("slow drag past half a page turns it") << true << 0 << qreal(-200) << 40 << 300 << 1 << settles;
    QTest::newRow("slow drag past half a page, instant") << false << 0 << qreal(-200) << 40 << 300 << 1 << settles;
    // From page 2 (offset 750), 220 to the right leaves 530, which is past half a page, so it
    // lands on page 1.
    QTest::newRow("slow drag backwards past half a page") << true << 2 << qreal(220) << 40 << 300 << 1 << settles;
    // Only 120 of the 187.5 needed, so it springs back to page 1.
    QTest::newRow("short slow drag settles back") << true << 1 << qreal(-120) << 40 << 300 << 1 << settles;
    QTest::newRow("short slow drag settles back, instant") << false << 1 << qreal(120) << 40 << 300 << 1 << settles;
    // Only 60 px, but in 5 steps of 5 ms and released 5 ms later, so its speed alone turns the
    // page.
    QTest::newRow("short quick flick turns the page") << true << 1 << qreal(-60) << 5 << 5 << 2 << settles;
    QTest::newRow("short quick flick backwards") << true << 1 << qreal(60) << 5 << 5 << 0 << settles;
    // Nearly two pages of movement, yet the expected result is just the next page.
    QTest::newRow("long quick flick turns one page only") << false << 1 << qreal(-700) << 5 << 5 << 2 << settles;
    QTest::newRow("flick past the last page stays on it") << false << 3 << qreal(-80) << 5 << 5 << 3 << settles;
    // The release lands on the boundary at 375, so the drag ends without deceleration.
    QTest::newRow("drag of exactly one page needs no settle")
        << true << 0 << qreal(-375) << 40 << 300 << 1 << QStringList{"beginDrag", "scroll", "endDrag"};
}

void tst_PagingScrollView::dragEvents()
{
    QFETCH(bool, animated);
    QFETCH(int, startPage);
    QFETCH(qreal, dx);
    QFETCH(int, stepMs);
    QFETCH(int, restMs);
    QFETCH(int, endPage);
    QFETCH(QStringList, events);

    PagingScrollView::setAnimationsEnabled(animated);
    m_view->setContentOffset(QPointF(startPage * 375, 0));
    EventLog log(m_view);
    // Leftward drags start near the right edge and rightward ones near the left, so the pointer
    // stays inside the 375-wide window; e.g. 360 - 200 = 160.
    const QPointF from(dx < 0 ? 360 : 15, 300);
    Finger(m_page).drag(from, from + QPointF(dx, 0), 5, stepMs, restMs);
    // Waits only in rows that expect a settle, so the loop can deliver its later signals; the
    // other rows are complete as soon as the release returns.
    if (events.contains(QLatin1String("endDecelerate")))
        QTRY_COMPARE(log.events.size(), events.size());
    QCOMPARE(log.events, events);
    QCOMPARE(m_view->contentOffset(), QPointF(endPage * 375, 0));
    QCOMPARE(m_view->currentPage(), endPage);
    QVERIFY(!m_view->isDragging());
    QVERIFY(!m_view->isDecelerating());
}

void tst_PagingScrollView::verticalDragDoesNotPage()
{
    EventLog log(m_view);
    // Mostly vertical (10 px across, 300 down), so the paging view must neither start a drag nor
    // move.
    Finger(m_page).drag(QPointF(100, 100), QPointF(110, 400), 5, 10, 10);
    QVERIFY(log.events.isEmpty());
    QCOMPARE(m_view->contentOffset(), QPointF(0, 0));
}

void tst_PagingScrollView::pullAgainstFirstPageWithoutBounces()
{
    m_view->setBounces(false);
    EventLog log(m_view);
    // Without bounces, pulling right on page 0 starts and ends a drag but cannot go below zero, so
    // there is no scroll and nothing to settle.
    Finger(m_page).drag(QPointF(20, 300), QPointF(250, 300), 5, 10, 10);
    QCOMPARE(log.events, (QStringList{"beginDrag", "endDrag"}));
    QCOMPARE(m_view->contentOffset(), QPointF(0, 0));

    m_view->setBounces(true);
    log.events.clear();
    // Same pull with bounces: slow steps and a long rest, so the spring-back runs as a
    // deceleration.
    Finger(m_page).drag(QPointF(20, 300), QPointF(250, 300), 5, 40, 300);
    // With bounces the content follows at half speed and springs back to the first page.
    QTRY_COMPARE(log.events, (QStringList{"beginDrag", "scroll", "endDrag(decelerate)", "beginDecelerate",
                                          "scroll", "endDecelerate"}));
    QCOMPARE(m_view->contentOffset(), QPointF(0, 0));
}

void tst_PagingScrollView::programmaticMove_data()
{
    QTest::addColumn<bool>("animationsOn");
    QTest::addColumn<bool>("animated");
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("not animated") << true << false << QPointF(750, 0) << QStringList{"scroll"};
    QTest::newRow("animated") << true << true << QPointF(750, 0) << QStringList{"scroll", "endAnimation"};
    // Even with animations off, an animated move still reports endAnimation; the move happens at
    // once, so the check on intermediate frames below is skipped.
    QTest::newRow("animated, animations off") << false << true << QPointF(750, 0)
                                              << QStringList{"scroll", "endAnimation"};
    // Moving to where it already is emits nothing, animated or not.
    QTest::newRow("not animated to the same offset") << true << false << QPointF(0, 0) << QStringList{};
    QTest::newRow("animated to the same offset") << true << true << QPointF(0, 0) << QStringList{};
    // A programmatic move may leave the view between pages; it is not snapped.
    QTest::newRow("between pages") << true << false << QPointF(100, 0) << QStringList{"scroll"};
}

void tst_PagingScrollView::programmaticMove()
{
    QFETCH(bool, animationsOn);
    QFETCH(bool, animated);
    QFETCH(QPointF, target);
    QFETCH(QStringList, events);
    PagingScrollView::setAnimationsEnabled(animationsOn);
    EventLog log(m_view);
    m_view->setContentOffset(target, animated);
    // Only a real animation is checked: the view must not be at the target right after the call,
    // and more than one didScroll shows frames in between.
    if (animated && animationsOn && !events.isEmpty()) {
        QVERIFY(m_view->contentOffset() != target); // moves over the following frames
        QTRY_COMPARE(log.events.size(), events.size());
        QVERIFY(log.scrolls > 1);
    }
    QCOMPARE(log.events, events);
    QCOMPARE(m_view->contentOffset(), target);
}

void tst_PagingScrollView::pressDuringSettle()
{
    EventLog log(m_view);
    Finger finger(m_page);
    // A slow 200 px drag from page 0 leaves it decelerating toward page 1 once released.
    finger.drag(QPointF(300, 300), QPointF(100, 300), 5, 40, 300);
    QVERIFY(m_view->isDecelerating());
    finger.press(QPointF(200, 300));
    // The press catches the settle: the offset must stay where it was caught while events run, and
    // the settle is still open, with no endDecelerate.
    const QPointF caught = m_view->contentOffset();
    QCoreApplication::processEvents();
    QCOMPARE(m_view->contentOffset(), caught);
    QVERIFY(m_view->isDecelerating());
    QVERIFY(!log.events.contains(QLatin1String("endDecelerate")));

    // Let go without dragging: the settle goes on to its page.
    finger.release(QPointF(200, 300), 10);
    // Released without moving, the held settle goes on and ends exactly once, on page 1.
    QTRY_COMPARE(log.events.last(), QStringLiteral("endDecelerate"));
    QCOMPARE(log.events.count(QStringLiteral("endDecelerate")), 1);
    QCOMPARE(m_view->contentOffset(), QPointF(375, 0));

    // Caught and dragged (no event loop runs in between, so it is caught where it began):
    // the first settle never ends, the drag's own does.
    log.events.clear();
    // From 375 this drag releases at 575 toward page 2; the next drag catches it there and pulls
    // back 250 to 325, which is within half a page of 375, so it settles on page 1.
    finger.drag(QPointF(300, 300), QPointF(100, 300), 5, 40, 300);
    QVERIFY(m_view->isDecelerating());
    finger.drag(QPointF(100, 300), QPointF(350, 300), 5, 40, 300);
    QTRY_COMPARE(log.events.last(), QStringLiteral("endDecelerate"));
    QCOMPARE(log.events, (QStringList{"beginDrag", "scroll", "endDrag(decelerate)", "beginDecelerate", "beginDrag",
                                      "scroll", "endDrag(decelerate)", "beginDecelerate", "scroll",
                                      "endDecelerate"}));
    QCOMPARE(m_view->contentOffset(), QPointF(375, 0));
}

void tst_PagingScrollView::dragDoesNotClickButtonUnderneath()
{
    // The button covers all the content, so every event of the drag goes to it.
    auto *button = new Button(QStringLiteral("x"), m_page);
    button->setGeometry(0, 0, 4 * 375, 667);
    button->show();
    QSignalSpy clicked(button, &Button::touchUpInside);
    PagingScrollView::setAnimationsEnabled(false);
    Finger(button).drag(QPointF(300, 300), QPointF(50, 300), 5, 40, 300);
    QCOMPARE(m_view->contentOffset(), QPointF(375, 0));
    // The drag pages the view to 375 and must not count as a click on the button.
    QCOMPARE(clicked.size(), 0);

    // A plain tap still reaches it.
    Finger tap(button);
    // A press and release in place, 50 ms apart, is a tap and gives exactly one touchUpInside.
    tap.press(QPointF(200, 300));
    tap.release(QPointF(200, 300), 50);
    QCOMPARE(clicked.size(), 1);
}

void tst_PagingScrollView::dragOverVerticalScrollerPages()
{
    auto *list = new ScrollView(m_page);
    list->setGeometry(0, 0, 375, 667);
    list->setContentSize(QSizeF(375, 3000));
    list->show();
    PagingScrollView::setAnimationsEnabled(false);
    QSignalSpy listDrag(list, &ScrollView::willBeginDragging);
    QSignalSpy pageDrag(m_view, &PagingScrollView::willBeginDragging);

    // A vertical drag over the inner list goes to the list only; the pager does not start a drag.
    Finger(list->contentView()).drag(QPointF(100, 500), QPointF(105, 200), 5, 40, 300);
    QCOMPARE(listDrag.size(), 1);
    QCOMPARE(pageDrag.size(), 0);
    QCOMPARE(m_view->contentOffset(), QPointF(0, 0));

    const QPointF listOffset = list->contentOffset();
    // Mostly horizontal (240 left, 10 down), so the pager takes it and turns to page 1, and the
    // list's offset stays unchanged.
    Finger(list->contentView()).drag(QPointF(300, 400), QPointF(60, 410), 5, 40, 300);
    QCOMPARE(pageDrag.size(), 1);
    QCOMPARE(listDrag.size(), 1);
    QCOMPARE(m_view->contentOffset(), QPointF(375, 0));
    QCOMPARE(list->contentOffset(), listOffset);
}

// A right click while the left button drags changes nothing: the drag goes on and,
// let go, settles on a page.
void tst_PagingScrollView::otherButtonDuringDrag()
{
    PagingScrollView::setAnimationsEnabled(false);
    EventLog log(m_view);
    Finger finger(m_page);
    finger.press(QPointF(300, 300));
    finger.move(QPointF(250, 300), 40);
    finger.move(QPointF(200, 300), 40);
    finger.clickOtherButton(QPointF(200, 300), Qt::RightButton);
    finger.move(QPointF(100, 300), 40);
    // 300 to 100 is 200 px, so an offset of 200 shows the drag kept following the pointer after
    // the right click.
    QCOMPARE(m_view->contentOffset(), QPointF(200, 0));
    // A 300 ms rest makes the release slow, and 200 is past half a page, so it settles on page 1.
    finger.release(QPointF(100, 300), 300);
    QCOMPARE(log.events, (QStringList{"beginDrag", "scroll", "endDrag(decelerate)", "beginDecelerate", "scroll",
                                      "endDecelerate"}));
    QCOMPARE(m_view->contentOffset(), QPointF(375, 0));
    QVERIFY(!m_view->isDragging());
}

// Pages removed under the view while it shows a later one: it moves to the new last
// page instead of showing nothing.
void tst_PagingScrollView::shorterContentSettlesOnTheLastPage()
{
    m_view->setContentOffset(QPointF(3 * 375, 0));
    EventLog log(m_view);
    // Shown at page 3 (1125), and content shrinks to 750 wide: the largest offset is now 750 - 375
    // = 375, so it moves to page 1 with a single scroll.
    m_view->setContentSize(QSizeF(2 * 375, 667));
    QCOMPARE(m_view->contentOffset(), QPointF(375, 0));
    QCOMPARE(m_view->currentPage(), 1);
    QCOMPARE(log.events, QStringList{"scroll"});
    // More pages leave it where it is.
    m_view->setContentSize(QSizeF(4 * 375, 667));
    QCOMPARE(m_view->contentOffset(), QPointF(375, 0));
}

VELKO_TEST_MAIN(tst_PagingScrollView)
#include "tst_pagingscrollview.moc"
