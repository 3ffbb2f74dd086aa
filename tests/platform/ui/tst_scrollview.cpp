/*
 * Drives a ScrollView through code, mouse drags, wheel turns and keys, then checks its offset
 * range, the order of its signals and where it comes to rest. The view fills a 375 by 667 window
 * over 375 by 2000 content, so the largest offset starts at 2000 - 667 = 1333. init builds a fresh
 * window for each test, and cleanup deletes it along with the view it owns. The drag helper sends
 * a press, ten evenly spaced moves and a release, so each test sets the drag's speed and its rest
 * before release.
 */
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/ScrollView.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QtTest>

class tst_ScrollView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void offsetRangeFollowsSizeAndInsets_data();
    void offsetRangeFollowsSizeAndInsets();
    void codeScrollsWithAndWithoutAnimation();
    void dragEventsInOrder_data();
    void dragEventsInOrder();
    void pullPastTheTopBouncesBack_data();
    void pullPastTheTopBouncesBack();
    void wheelStaysInRange();
    void dragOverButtonDoesNotClickIt();
    void shortContentDoesNotDrag();
    void shorterContentSettlesAtTheNewEnd();
    void tallerViewSettlesAtTheNewEnd();
    void wheelOrKeysPastAnEndPullLikeADrag_data();
    void wheelOrKeysPastAnEndPullLikeADrag();
    void sidewaysDragMovesOnlyScrollingAxes_data();
    void sidewaysDragMovesOnlyScrollingAxes();
    void moveStartedOnDragEndIsTheOnlyMove();

private:
    void drag(QPoint from, QPoint to, int restBeforeRelease);
    ScrollView *m_view = nullptr;
    QWidget *m_window = nullptr;
};

void tst_ScrollView::init()
{
    m_window = new QWidget;
    m_window->resize(375, 667);
    m_view = new ScrollView(m_window);
    m_view->setGeometry(0, 0, 375, 667);
    m_view->setContentSize(QSizeF(375, 2000));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_ScrollView::cleanup()
{
    // Switched off here rather than in the test body, so a test that turns it on and then fails
    // early cannot leave it on for the tests after it.
    RepeatingTimer::setManualClock(false);
    delete m_window;
}

void tst_ScrollView::drag(QPoint from, QPoint to, int restBeforeRelease)
{
    QTest::mousePress(m_view, Qt::LeftButton, {}, from);
    // Each move waits 10 ms and covers a tenth of the way: from (200, 500) to (200, 300) the
    // pointer steps 20 px up each time. The release waits restBeforeRelease ms, so 0 keeps the
    // pointer's speed at release and 300 lets it come to rest.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(m_view, from + (to - from) * step / 10, 10);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, to, restBeforeRelease);
}

void tst_ScrollView::offsetRangeFollowsSizeAndInsets_data()
{
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<QMargins>("inset");
    QTest::addColumn<QPointF>("min");
    QTest::addColumn<QPointF>("max");
    // With no insets the range runs from 0 to 2000 - 667 = 1333; a 64 px top inset and a 49 px
    // bottom inset widen it to -64 and 1333 + 49 = 1382.
    QTest::newRow("tall content") << QSizeF(375, 2000) << QMargins() << QPointF(0, 0) << QPointF(0, 1333);
    QTest::newRow("bar and tab insets") << QSizeF(375, 2000) << QMargins(0, 64, 0, 49) << QPointF(0, -64)
                                        << QPointF(0, 1382);
    // 100 px of content would give a largest offset of 100 - 667, which is below the smallest, so
    // both ends settle on -64.
    QTest::newRow("short content rests at the top") << QSizeF(375, 100) << QMargins(0, 64, 0, 0) << QPointF(0, -64)
                                                    << QPointF(0, -64);
    // An empty content size gives a zero range rather than a negative one.
    QTest::newRow("empty content") << QSizeF() << QMargins() << QPointF(0, 0) << QPointF(0, 0);
}

void tst_ScrollView::offsetRangeFollowsSizeAndInsets()
{
    QFETCH(QSizeF, content);
    QFETCH(QMargins, inset);
    QFETCH(QPointF, min);
    QFETCH(QPointF, max);
    m_view->setContentSize(content);
    m_view->setContentInset(inset);
    QCOMPARE(m_view->minimumContentOffset(), min);
    QCOMPARE(m_view->maximumContentOffset(), max);
}

void tst_ScrollView::codeScrollsWithAndWithoutAnimation()
{
    QSignalSpy scrolled(m_view, &ScrollView::didScroll);
    QSignalSpy ended(m_view, &ScrollView::didEndScrollingAnimation);
    m_view->setContentOffset(QPointF(0, 300));
    // A plain set emits didScroll once and moves the content view to the negated offset; setting
    // the same offset again emits nothing.
    QCOMPARE(scrolled.size(), 1);
    QCOMPARE(m_view->contentView()->pos(), QPoint(0, -300));
    m_view->setContentOffset(QPointF(0, 300));
    QCOMPARE(scrolled.size(), 1);

    // The animated form returns with the offset still at 300, steps it through several didScroll
    // emissions and finishes with a single didEndScrollingAnimation at 900.
    m_view->setContentOffset(QPointF(0, 900), true);
    QCOMPARE(m_view->contentOffset(), QPointF(0, 300));
    QVERIFY(ended.wait(2000));
    QCOMPARE(m_view->contentOffset(), QPointF(0, 900));
    QVERIFY(scrolled.size() > 2);
    QCOMPARE(ended.size(), 1);
}

void tst_ScrollView::dragEventsInOrder_data()
{
    QTest::addColumn<int>("rest");
    QTest::addColumn<bool>("glides");
    QTest::newRow("quick release glides on") << 0 << true;
    QTest::newRow("release after resting stops") << 300 << false;
}

void tst_ScrollView::dragEventsInOrder()
{
    QFETCH(int, rest);
    QFETCH(bool, glides);
    QStringList events;
    connect(m_view, &ScrollView::willBeginDragging, this, [&] { events << QStringLiteral("begin"); });
    connect(m_view, &ScrollView::didEndDragging, this,
            [&](bool decelerate) { events << (decelerate ? QStringLiteral("end+glide") : QStringLiteral("end")); });
    connect(m_view, &ScrollView::didEndDecelerating, this, [&] { events << QStringLiteral("stopped"); });
    QSignalSpy scrolled(m_view, &ScrollView::didScroll);
    // Pulls the content 200 px up. With no rest the pointer still moves 20 px per 10 ms at
    // release, so the view glides on past 200. After a 300 ms rest it stops at exactly 200 and
    // never reports deceleration.
    drag(QPoint(200, 500), QPoint(200, 300), rest);
    QVERIFY(scrolled.size() > 1);
    QVERIFY(!m_view->isDragging());
    if (glides) {
        QTRY_COMPARE(events, (QStringList{"begin", "end+glide", "stopped"}));
        QVERIFY(m_view->contentOffset().y() > 200);
    } else {
        QCOMPARE(events, (QStringList{"begin", "end"}));
        QCOMPARE(m_view->contentOffset(), QPointF(0, 200));
    }
    // In either case the glide must end within range.
    QVERIFY(m_view->contentOffset().y() <= m_view->maximumContentOffset().y());
}

void tst_ScrollView::pullPastTheTopBouncesBack_data()
{
    QTest::addColumn<bool>("bounces");
    QTest::newRow("bouncing") << true;
    QTest::newRow("no bounce") << false;
}

void tst_ScrollView::pullPastTheTopBouncesBack()
{
    QFETCH(bool, bounces);
    m_view->setBounces(bounces);
    qreal lowest = 0;
    connect(m_view, &ScrollView::didScroll, this, [&] { lowest = qMin(lowest, m_view->contentOffset().y()); });
    QSignalSpy stopped(m_view, &ScrollView::didEndDecelerating);
    // Pulls 200 px down from the top and rests before letting go. Without bouncing the offset
    // never goes below 0 and no deceleration is reported; both cases end at 0.
    drag(QPoint(200, 100), QPoint(200, 300), 300);
    if (bounces) {
        // Past the end the content follows at half the pointer's distance, then springs back.
        QCOMPARE(lowest, -100.0);
        QVERIFY(stopped.wait(2000));
    } else {
        QCOMPARE(lowest, 0.0);
        QCOMPARE(stopped.size(), 0);
    }
    QCOMPARE(m_view->contentOffset(), QPointF(0, 0));
}

void tst_ScrollView::wheelStaysInRange()
{
    // Each notch is 120 units of angle delta and a negative delta scrolls down, so two notches
    // down move the offset by 2 * kWheelStep.
    auto wheel = [this](int notches) {
        QWheelEvent e(QPointF(100, 100), m_view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_view, &e);
    };
    wheel(-2);
    QCOMPARE(m_view->contentOffset(), QPointF(0, 2 * ScrollView::kWheelStep));
    // Five notches up from two steps down stop at 0 instead of passing the top, and a thousand
    // notches down stop at the largest offset.
    wheel(5);
    QCOMPARE(m_view->contentOffset(), QPointF(0, 0));
    wheel(-1000);
    QCOMPARE(m_view->contentOffset(), m_view->maximumContentOffset());
}

void tst_ScrollView::dragOverButtonDoesNotClickIt()
{
    // The button covers content y 200 to 400, so the drag starts on top of it at y 350.
    auto *button = new QPushButton(QStringLiteral("按钮"), m_view->contentView());
    button->setGeometry(0, 200, 375, 200);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy began(m_view, &ScrollView::willBeginDragging);
    // A 100 px upward drag with a rest starts exactly one drag and scrolls by 100; the button must
    // end neither clicked nor held down.
    drag(QPoint(100, 350), QPoint(100, 250), 300);
    QCOMPARE(began.size(), 1);
    QCOMPARE(clicked.size(), 0);
    QVERIFY(!button->isDown());
    QCOMPARE(m_view->contentOffset(), QPointF(0, 100));
    // A press that stays put is still a click.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
}

void tst_ScrollView::shortContentDoesNotDrag()
{
    // 300 px of content fits inside the 667 px height, so a drag starts nothing and the offset
    // stays at 0 until alwaysBounceVertical lets the same drag begin.
    m_view->setContentSize(QSizeF(375, 300));
    QSignalSpy began(m_view, &ScrollView::willBeginDragging);
    drag(QPoint(200, 500), QPoint(200, 300), 300);
    QCOMPARE(began.size(), 0);
    QCOMPARE(m_view->contentOffset(), QPointF(0, 0));
    m_view->setAlwaysBounceVertical(true);
    drag(QPoint(200, 500), QPoint(200, 300), 300);
    QCOMPARE(began.size(), 1);
}

// Rows removed under a view scrolled to the end: at rest it moves up to the new end
// at once; under a finger it waits for the release.
void tst_ScrollView::tallerViewSettlesAtTheNewEnd()
{
    // A list that a keyboard had made shorter, scrolled to its end, grows back.
    m_view->resize(375, 400);
    // At a 400 px height the largest offset is 2000 - 400 = 1600. Growing back to 667 lowers it to
    // 1333, and the offset follows at once, so content y 2000 lands on the view's bottom edge.
    m_view->setContentOffset(m_view->maximumContentOffset());
    QCOMPARE(m_view->contentOffset(), QPointF(0, 1600));
    m_view->resize(375, 667);
    QCOMPARE(m_view->contentOffset(), QPointF(0, 1333));
    QCOMPARE(m_view->contentView()->mapTo(m_view, QPoint(0, 2000)).y(), m_view->height());
    // A scroll under way when it grows ends at the end it has then.
    m_view->resize(375, 400);
    // Starts an animated scroll from 1000 toward 1600 and grows the view while it runs; the scroll
    // must stop at or above the new end and finally rest at exactly 1333.
    m_view->setContentOffset(QPointF(0, 1000));
    m_view->setContentOffset(QPointF(0, 1600), true);
    QVERIFY(m_view->contentOffset().y() < 1600);
    m_view->resize(375, 667);
    QTRY_VERIFY(!m_view->isDecelerating() && m_view->contentOffset().y() <= 1333);
    QTRY_COMPARE(m_view->contentOffset(), QPointF(0, 1333));
}

void tst_ScrollView::wheelOrKeysPastAnEndPullLikeADrag_data()
{
    QTest::addColumn<int>("key"); // 0: the wheel
    QTest::addColumn<bool>("atTheTop");

    QTest::newRow("wheel up at the top") << 0 << true;
    QTest::newRow("wheel down at the end") << 0 << false;
    QTest::newRow("Page Up at the top") << int(Qt::Key_PageUp) << true;
    QTest::newRow("End at the end") << int(Qt::Key_End) << false;
}

void tst_ScrollView::wheelOrKeysPastAnEndPullLikeADrag()
{
    QFETCH(int, key);
    QFETCH(bool, atTheTop);

    // On the manual clock the pull's settle timer fires only when the test advances the clock, so
    // the kPullSettleMilliseconds boundary can be checked to the millisecond.
    RepeatingTimer::setManualClock(true);
    const qreal end = atTheTop ? 0 : m_view->maximumContentOffset().y();
    m_view->setContentOffset(QPointF(0, end));
    QStringList events;
    connect(m_view, &ScrollView::willBeginDragging, this, [&] { events << QStringLiteral("begin"); });
    connect(m_view, &ScrollView::didEndDragging, this,
            [&](bool decelerate) { events << (decelerate ? QStringLiteral("end+glide") : QStringLiteral("end")); });
    connect(m_view, &ScrollView::didEndDecelerating, this, [&] { events << QStringLiteral("rest"); });
    m_view->setFocus();
    for (int turn = 0; turn < 3; ++turn) {
        if (key == 0) {
            // A positive delta turns the wheel up, which pushes past the top; at the end a
            // negative delta pushes past the bottom.
            const int notches = atTheTop ? 1 : -1;
            QWheelEvent e(QPointF(100, 100), m_view->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(m_view, &e);
        } else {
            QTest::keyClick(m_view, Qt::Key(key));
        }
    }
    // Past the end at half speed while the wheel turns, held there as under a finger.
    QVERIFY(m_view->isDragging());
    QCOMPARE(events, QStringList{"begin"});
    const qreal pulled = m_view->contentOffset().y() - end;
    // Three turns past an end must pull at least 60 px beyond it: negative at the top, positive at
    // the end.
    QVERIFY2(atTheTop ? pulled <= -60 : pulled >= 60, qPrintable(QString::number(pulled)));
    // One millisecond short of kPullSettleMilliseconds the view still counts as dragging.
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(ScrollView::kPullSettleMilliseconds - 1));
    QVERIFY(m_view->isDragging());
    // At rest, let go: it springs back.
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1));
    QVERIFY(!m_view->isDragging());
    QTRY_COMPARE(events, (QStringList{"begin", "end+glide", "rest"}));
    QCOMPARE(m_view->contentOffset().y(), end);
}

void tst_ScrollView::shorterContentSettlesAtTheNewEnd()
{
    // Scrolled to the end at 1333, then shrinking the content to 1000 moves the end to 1000 - 667
    // = 333. The offset drops there in a single didScroll, and content y 1000 meets the view's
    // bottom edge.
    m_view->setContentOffset(m_view->maximumContentOffset());
    QCOMPARE(m_view->contentOffset(), QPointF(0, 1333));
    QSignalSpy scrolled(m_view, &ScrollView::didScroll);
    m_view->setContentSize(QSizeF(375, 1000));
    QCOMPARE(m_view->contentOffset(), QPointF(0, 333));
    QCOMPARE(scrolled.size(), 1);
    QCOMPARE(m_view->contentView()->mapTo(m_view, QPoint(0, 1000)).y(), m_view->height());
    // Longer content, or a pull past the top, stays where it is.
    m_view->setContentSize(QSizeF(375, 2000));
    QCOMPARE(m_view->contentOffset(), QPointF(0, 333));
    m_view->setContentOffset(QPointF(0, -60));
    m_view->setContentSize(QSizeF(375, 1000));
    QCOMPARE(m_view->contentOffset(), QPointF(0, -60));

    m_view->setContentSize(QSizeF(375, 2000));
    m_view->setContentOffset(QPointF(0, 1200));
    // Five 10 px moves drag 50 px up from 1200. Shrinking the content mid-drag leaves the held
    // offset untouched, and the offset settles at 333 only after the release.
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(200, 500));
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(m_view, QPoint(200, 500 - 10 * step), 10);
    QVERIFY(m_view->isDragging());
    const QPointF held = m_view->contentOffset();
    m_view->setContentSize(QSizeF(375, 1000));
    QCOMPARE(m_view->contentOffset(), held);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(200, 450), 300);
    QTRY_COMPARE(m_view->contentOffset(), QPointF(0, 333));
}

// Content that scrolls sideways but fits the height: a drag that wanders up or down
// on its way sideways leaves the content's height alone, unless the view always
// bounces vertically.
void tst_ScrollView::sidewaysDragMovesOnlyScrollingAxes_data()
{
    QTest::addColumn<bool>("alwaysBounceVertical");
    QTest::addColumn<qreal>("lowest");
    QTest::newRow("fits the height") << false << 0.0;
    QTest::newRow("always bounces vertically") << true << -30.0;
}

void tst_ScrollView::sidewaysDragMovesOnlyScrollingAxes()
{
    QFETCH(bool, alwaysBounceVertical);
    QFETCH(qreal, lowest);
    // Content 2000 wide and 300 high scrolls only sideways. The drag goes 200 px left and 60 px
    // down, so x ends at 200. y is pulled to -30, half the pointer's 60 px, only when
    // alwaysBounceVertical is set.
    m_view->setContentSize(QSizeF(2000, 300));
    m_view->setAlwaysBounceVertical(alwaysBounceVertical);
    qreal seen = 0;
    connect(m_view, &ScrollView::didScroll, this, [&] { seen = qMin(seen, m_view->contentOffset().y()); });
    drag(QPoint(300, 300), QPoint(100, 360), 300);
    QCOMPARE(seen, lowest);
    QTRY_COMPARE(m_view->contentOffset(), QPointF(200, 0));
}

// A listener that scrolls the content itself when a drag ends (as a refreshing header
// does) owns that move: the view starts no glide of its own against it, and the
// move ends where the listener sent it.
void tst_ScrollView::moveStartedOnDragEndIsTheOnlyMove()
{
    QStringList events;
    connect(m_view, &ScrollView::didEndDragging, this, [&](bool decelerate) {
        events << (decelerate ? QStringLiteral("end+glide") : QStringLiteral("end"));
        m_view->setContentOffset(QPointF(0, 300), true);
    });
    connect(m_view, &ScrollView::willBeginDecelerating, this, [&] { events << QStringLiteral("glide"); });
    connect(m_view, &ScrollView::didEndDecelerating, this, [&] { events << QStringLiteral("stopped"); });
    connect(m_view, &ScrollView::didEndScrollingAnimation, this, [&] { events << QStringLiteral("moved"); });
    // A 200 px downward drag from the top, with a rest, pulls past the top, and didEndDragging
    // still reports a glide. The expected list then holds only the listener's animated move
    // finishing at 300, with no willBeginDecelerating or didEndDecelerating.
    drag(QPoint(200, 100), QPoint(200, 300), 300);
    QTRY_VERIFY(events.contains(QLatin1String("moved")));
    QCOMPARE(events, (QStringList{"end+glide", "moved"}));
    QCOMPARE(m_view->contentOffset(), QPointF(0, 300));
    QVERIFY(!m_view->isDecelerating());
}

VELKO_TEST_MAIN(tst_ScrollView)
#include "tst_scrollview.moc"
