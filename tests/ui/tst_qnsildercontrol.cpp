/*
 * Checks QNSilderControl, a selector whose draggable handle snaps to one of several titled stops.
 * It covers the geometry of stops, handle and labels, and how an x position maps to a stop. It
 * also covers the action events sent by touch-down, move and up, and real mouse input through a
 * window. Finally it checks that out-of-range indexes and lists of fewer than two titles are
 * refused. Every test builds the control 355 wide and 70 high, and all but one pass threeTitles(),
 * so in each case the stop centres sit at x 15, 177.5 and 340.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/TestMain.h"
#include "ui/QNSilderControl.h"

#include <QSignalSpy>
#include <QtTest>

using Event = QNSilderControl::Event;

// QtTest runs each private slot as one test case, and a slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class tst_QNSilderControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void geometryOfThreeStops();
    void snapping_data();
    void snapping();
    void releaseSnapsToNearestStop_data();
    void releaseSnapsToNearestStop();
    void dragPastTheEndsIsClamped_data();
    void dragPastTheEndsIsClamped();
    void tapSendsEventsInOrder();
    void realDragOfTheHandle();
    void configOutOfRangeIsIgnored_data();
    void configOutOfRangeIsIgnored();
    void fewerThanTwoTitles_data();
    void fewerThanTwoTitles();

private:
    // Three titles give three stops, which every worked number in these tests assumes; a new list
    // is returned on each call.
    static QStringList threeTitles() { return {QStringLiteral("实时"), QStringLiteral("每小时"), QStringLiteral("每天")}; }
};

void tst_QNSilderControl::geometryOfThreeStops()
{
    // The control's own x of 10 does not shift the stop centres below, which are read in the
    // control's local coordinates, as the later tests at x 0 show.
    QNSilderControl control(QRectF(10, 0, 355, 70), threeTitles());
    QCOMPARE(control.oneSlotSize(), 162.0f);
    // Stops lie on a line at y 60, 10 above the bottom of the 70-high control, the first 15 in
    // from the left edge and the last 15 in from the right edge of the 355 width.
    QCOMPARE(control.getCenterPointForIndex(0), QPointF(15, 60));
    QCOMPARE(control.getCenterPointForIndex(1), QPointF(177.5, 60));
    QCOMPARE(control.getCenterPointForIndex(2), QPointF(340, 60));
    QCOMPARE(control.selectedIndex(), 0);
    // The 26-by-26 handle starts centred on stop 0: its left is 15 - 13 = 2 and its top is 70 -
    // 49.5 - 13 = 7.5, so its centre is (15, 20.5).
    QCOMPARE(control.handlerFrame(), QRectF(2, 70 - 49.5 - 13, 26, 26));
    // A handle resting on a stop shows as selected; dragging clears this and release sets it
    // again, as releaseSnapsToNearestStop checks.
    QVERIFY(control.handler()->isSelected());
    QCOMPARE(control.titleLabels().size(), 3);
    QCOMPARE(control.titleLabels().at(1)->text(), QStringLiteral("每小时"));
    // Label geometry is in whole pixels, so stop 1's centre of 177.5 is checked as 177.
    QCOMPARE(control.titleLabels().at(1)->geometry().center().x(), 177);
}

void tst_QNSilderControl::snapping_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("index");
    // The index is the distance past the first stop in slots, rounded: 95 gives 80 / 162 ≈ 0.49
    // and lands on stop 0, while 100 gives 85 / 162 ≈ 0.52 and lands on stop 1.
    QTest::newRow("at the first stop") << 15.0 << 0;
    QTest::newRow("0.49 of a slot") << 95.0 << 0;
    QTest::newRow("0.52 of a slot") << 100.0 << 1;
    // 15 + 81 puts x exactly half of a 162 slot past stop 0, and the tie goes to the higher stop.
    QTest::newRow("exactly half a slot rounds up") << 15.0 + 81.0 << 1;
    QTest::newRow("at the last stop") << 340.0 << 2;
    // Positions beyond either end clamp to index 0 or 2 rather than going negative or past the
    // last stop.
    QTest::newRow("before the first stop") << -200.0 << 0;
    QTest::newRow("after the last stop") << 5000.0 << 2;
}

void tst_QNSilderControl::snapping()
{
    QFETCH(double, x);
    QFETCH(int, index);
    QNSilderControl control(QRectF(0, 0, 355, 70), threeTitles());
    // The control sits at x 0 here, so the row's x is also its local position.
    QCOMPARE(control.getSelectedTitleInPoint(QPointF(x, 30)), index);
}

void tst_QNSilderControl::releaseSnapsToNearestStop_data()
{
    QTest::addColumn<double>("centre");
    QTest::addColumn<int>("index");
    QTest::newRow("centre 100 snaps to stop 1") << 100.0 << 1;
    QTest::newRow("centre 95 snaps to stop 0") << 95.0 << 0;
    QTest::newRow("centre 300 snaps to stop 2") << 300.0 << 2;
}

void tst_QNSilderControl::releaseSnapsToNearestStop()
{
    QFETCH(double, centre);
    QFETCH(int, index);
    QNSilderControl control(QRectF(0, 0, 355, 70), threeTitles());
    QList<Event> events;
    // Events are stored in the order actionSent delivers them, so the comparison below checks
    // order as well as kind.
    connect(&control, &QNSilderControl::actionSent, this, [&](Event e) { events << e; });
    // Grabbing at the handle's centre makes the pointer sit 13 right of and 13 below the frame's
    // corner, so a move to x puts the handle centre at exactly x.
    const QPointF grab = control.handlerFrame().center();
    control.touchDown(grab);
    control.touchMove(QPointF(centre, grab.y()));
    // While the finger is down the handle follows the pointer freely and has not yet snapped to a
    // stop.
    QCOMPARE(control.handlerFrame().center().x(), centre);
    QVERIFY(!control.handler()->isSelected());
    control.touchUp();
    QVERIFY(control.handler()->isSelected());
    // The row at 95 stays on stop 0, yet ValueChanged is still sent on release, so that event does
    // not mean the index changed.
    QCOMPARE(control.selectedIndex(), index);
    QCOMPARE(events, (QList<Event>{QNSilderControl::TouchDown, QNSilderControl::TouchDragInside,
                                   QNSilderControl::TouchUpInside, QNSilderControl::ValueChanged}));
    // After release the handle glides to the stop's centre, so its position is polled until the
    // animation ends.
    QTRY_COMPARE(control.handlerFrame().center().x(), control.getCenterPointForIndex(index).x());
}

void tst_QNSilderControl::dragPastTheEndsIsClamped_data()
{
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("centre");
    QTest::newRow("far left") << -500.0 << 15.0;
    QTest::newRow("far right") << 900.0 << 340.0;
}

void tst_QNSilderControl::dragPastTheEndsIsClamped()
{
    QFETCH(double, to);
    QFETCH(double, centre);
    QNSilderControl control(QRectF(0, 0, 355, 70), threeTitles());
    // Grabbing 3 right of the handle centre (15, 20.5) gives (18, 20.5); minus the frame's
    // top-left (2, 7.5) that is the stored offset (16, 13).
    const QPointF grab = control.handlerFrame().center() + QPointF(3, 0);
    control.touchDown(grab);
    QCOMPARE(control.diffPoint(), QPointF(16, 13));
    // The move also goes to y 0, and the top check below shows the handle keeps its vertical place
    // whatever the pointer's y.
    control.touchMove(QPointF(to, 0));
    // However far the pointer goes, the handle centre stays between the first stop at 15 and the
    // last at 340.
    QCOMPARE(control.handlerFrame().center().x(), centre);
    QCOMPARE(control.handlerFrame().top(), 70 - 49.5 - 13);
}

void tst_QNSilderControl::tapSendsEventsInOrder()
{
    QWidget window;
    window.resize(375, 667);
    // The control is placed at (10, 100) in a shown window so the click goes through Qt's own
    // mouse delivery.
    QNSilderControl control(QRectF(10, 100, 355, 70), threeTitles(), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<Event> events;
    connect(&control, &QNSilderControl::actionSent, this, [&](Event e) { events << e; });
    QSignalSpy values(&control, &QNSilderControl::valueChanged);
    // Local x 330 is (330 - 15) / 162 ≈ 1.94 slots past stop 0, so the tap selects stop 2.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(330, 10));
    QCOMPARE(control.selectedIndex(), 2);
    // A tap sends ValueChanged both before and after TouchUpInside, and the valueChanged signal
    // fires twice, the first time with the new index 2.
    QCOMPARE(events, (QList<Event>{QNSilderControl::ValueChanged, QNSilderControl::TouchUpInside,
                                   QNSilderControl::ValueChanged}));
    QCOMPARE(values.count(), 2);
    QCOMPARE(values.first().first().toInt(), 2);
    QTRY_COMPARE(control.handlerFrame().center().x(), 340.0);
}

void tst_QNSilderControl::realDragOfTheHandle()
{
    QWidget window;
    window.resize(375, 667);
    QNSilderControl control(QRectF(10, 100, 355, 70), threeTitles(), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy drags(&control, &QNSilderControl::touchDragInsideSent);
    Button *handle = control.handler();
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // The move is built by hand so that LeftButton is among its held buttons, which makes it a
    // drag of the handle rather than a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(170, 0)), handle->mapToGlobal(QPointF(start + QPoint(170, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QCOMPARE(drags.count(), 1);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(170, 0));
    // Moving 170 right of the handle centre at 15 reaches x 185, which is 170 / 162 ≈ 1.05 slots,
    // so release lands on stop 1.
    QCOMPARE(control.selectedIndex(), 1);
}

void tst_QNSilderControl::configOutOfRangeIsIgnored_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the end") << 3;
    QTest::newRow("far past the end") << 1000;
}

void tst_QNSilderControl::configOutOfRangeIsIgnored()
{
    QFETCH(int, index);
    QNSilderControl control(QRectF(0, 0, 355, 70), threeTitles());
    QSignalSpy values(&control, &QNSilderControl::valueChanged);
    const QRectF before = control.handlerFrame();
    // The bad index goes to both the quiet setter and the animating path, and neither may change
    // the index, emit valueChanged, start an animation or move the handle.
    control.configSelectedIndex(index);
    control.animateHandlerToIndex(index);
    QCOMPARE(control.selectedIndex(), 0);
    QCOMPARE(values.count(), 0);
    QVERIFY(!control.isAnimating());
    QCOMPARE(control.handlerFrame(), before);
}

void tst_QNSilderControl::fewerThanTwoTitles_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("one title") << QStringList{QStringLiteral("only")};
    QTest::newRow("no titles") << QStringList();
}

void tst_QNSilderControl::fewerThanTwoTitles()
{
    QFETCH(QStringList, titles);
    QNSilderControl control(QRectF(0, 0, 355, 70), titles);
    // Even with no titles at all, the lookup answers 0 rather than a negative or past-the-end
    // index.
    QCOMPARE(control.getSelectedTitleInPoint(QPointF(300, 10)), 0);
    control.itemSelected(QPointF(300, 10));
    control.touchDown(control.handlerFrame().center());
    control.touchMove(QPointF(200, 0));
    control.touchUp();
    QCOMPARE(control.selectedIndex(), 0);
    // Painting must also finish with these short lists.
    control.grab();
}

// The fixture declares Q_OBJECT in this source file, so the moc output included on the next line
// has to be compiled here.
VELKO_TEST_MAIN(tst_QNSilderControl)
#include "tst_qnsildercontrol.moc"
