/*
 * Qt Test suite that drives QNLiveMessageTimeAxisView, a strip that lays a list of message
 * coordinates out as equal slots along a line between two time bubbles. It checks how the strip
 * turns a finger's y into a coordinate and a coordinate back into a y, and when it tells its
 * delegate what was chosen. Before each test, init builds a new window, a Recorder delegate and a
 * view of ten coordinates, and cleanup tears them down and restores the global animation and clock
 * switches. The drag and lift helpers send synthetic mouse events. Tests that run with the manual
 * clock step RepeatingTimer forward to fire or withhold the view's delayed report.
 */
#include "live/QNLiveMessageTimeAxisView.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QtMath>
#include <QtTest>

using Coordinate = QNLiveMessageTimeAxisCoordinate;
using namespace std::chrono_literals;
// Turns the view's delay constant into a chrono duration, so tests can step the manual clock to
// one millisecond before it and then to it.
constexpr std::chrono::milliseconds kReportDelay(QNLiveMessageTimeAxisView::kDelayedReportMilliseconds);
using Coordinates = QList<Coordinate>;

namespace {

// With a 355-point tall strip on the reference screen the line runs from 27.5 to
// 327.5: 300 points, slots of 30 for ten coordinates.
constexpr int kStripHeight = 355;
constexpr double kLineTop = 27.5;
constexpr double kLineBottom = 327.5;

// Keeps every delegate call in arrival order, so tests can compare the whole sequence of reports,
// duplicates included.
class Recorder : public QObject, public QNLiveMessageTimeAxisViewDelegate
{
public:
    void timeAxisView(QNLiveMessageTimeAxisView *view, const Coordinate &coordinate) override
    {
        views << view;
        reports << coordinate;
    }
    QList<QNLiveMessageTimeAxisView *> views;
    Coordinates reports;
};

// Timestamps fall on one fixed day at whole minutes; the bubble and label titles in the tests
// ("09:30", "10:15") are these hours and minutes.
double at(int hour, int minute)
{
    return double(QDateTime(QDate(2024, 3, 12), QTime(hour, minute)).toSecsSinceEpoch());
}

// Ten messages from 09:30, five minutes apart, ids n100 to n109.
Coordinates tenCoordinates()
{
    Coordinates coordinates;
    // Index i is 09:30 plus 5·i minutes, so index 4 is 09:50 and index 9 is 10:15, the bottom
    // bubble's title.
    for (int i = 0; i < 10; ++i)
        coordinates << Coordinate::coordinateWithMessageId(QStringLiteral("n%1").arg(100 + i), at(9, 30) + 300.0 * i);
    return coordinates;
}

// Centre of slot index on the reference strip: slotMiddle(3) = 27.5 + 3.5·30 = 132.5, the same
// value the locationForCoordinate rows write as kLineTop + 105.
double slotMiddle(int index) { return kLineTop + (index + 0.5) * 30.0; }

} // namespace

// Qt Test runs init before and cleanup after each private slot, and runs a slot once per row of
// its _data function.
class tst_QNLiveMessageTimeAxisView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void buildsBubblesLineAndCursor();
    void coordinateAtLocation_data();
    void coordinateAtLocation();
    void locationForCoordinate_data();
    void locationForCoordinate();
    void shortTimelines_data();
    void shortTimelines();

    void dragReportsAtBeginAndEndOnly();
    void restingFingerReportsAfterTwoSeconds();
    void everyMoveRestartsTheWait();
    void cancelledDragReportsNothingMore_data();
    void cancelledDragReportsNothingMore();
    void liftingDuringTheGlideStillEndsWithOneReport();
    void dragPlacesCursorAndLabel_data();
    void dragPlacesCursorAndLabel();
    void goneDelegateIsNotCalled();

    void rebuildPutsCursorAtReportedCoordinate();
    void newTimelineMovesCursorAndBubbles();

    void screenshot();

private:
    // A press at y then a drag to each of `ys` (the first move begins the pan).
    void drag(const QList<double> &ys);
    void lift(double y);
    // The x of 25 lies next to the line. y is rounded to a whole pixel, so slotMiddle(6) = 222.5
    // reaches the view as 223, and the cursor checks compare against that rounded value.
    QPoint point(double y) const { return QPoint(25, qRound(y)); }

    // Rebuilt for every test. The view is a child of the window, so deleting the window also
    // deletes the view.
    QWidget *m_window = nullptr;
    QNLiveMessageTimeAxisView *m_view = nullptr;
    Recorder *m_delegate = nullptr;
};

void tst_QNLiveMessageTimeAxisView::initTestCase()
{
    // Every geometry constant here assumes the 375 × 667 reference screen, so the suite stops at
    // once on any other screen.
    QCOMPARE(Device::screenWidth(), 375.0);
    QCOMPARE(Device::screenHeight(), 667.0);
}

void tst_QNLiveMessageTimeAxisView::init()
{
    // With animations off, each move puts the cursor in place at once, so pending report counts
    // can be checked straight after an event. Tests that need the glide switch animations back on.
    QNLiveMessageTimeAxisView::setAnimationsEnabled(false);
    m_window = new QWidget;
    m_window->resize(375, 667);
    m_delegate = new Recorder;
    m_view = new QNLiveMessageTimeAxisView(tenCoordinates(), m_delegate, m_window);
    m_view->setGeometry(0, 32, qRound(W(51)), kStripHeight);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Forces a layout so frames, titles and slots exist before the first assertion.
    m_view->layoutIfNeeded();
}

void tst_QNLiveMessageTimeAxisView::cleanup()
{
    delete m_window;
    delete m_delegate;
    m_window = nullptr;
    m_view = nullptr;
    m_delegate = nullptr;
    // Both switches are global, so they are restored here to keep one test's settings out of the
    // next.
    QNLiveMessageTimeAxisView::setAnimationsEnabled(true);
    RepeatingTimer::setManualClock(false);
}

void tst_QNLiveMessageTimeAxisView::drag(const QList<double> &ys)
{
    const double first = ys.first();
    // The press lies far enough from the first move for the pan to begin there.
    const double press = first + 12 < kStripHeight ? first + 12 : first - 12;
    QTest::mousePress(m_view, Qt::LeftButton, {}, point(press));
    for (double y : ys)
        QTest::mouseMove(m_view, point(y));
}

void tst_QNLiveMessageTimeAxisView::lift(double y)
{
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, point(y));
}

void tst_QNLiveMessageTimeAxisView::buildsBubblesLineAndCursor()
{
    const Coordinates coordinates = tenCoordinates();
    QCOMPARE(m_view->coordinates(), coordinates);
    QVERIFY(!m_view->currentCoordinate());
    QVERIFY(!m_view->cursorCoordinate());

    // Both bubbles are 14 high. The top one ends at 25 and the bottom one starts at 330, each 2.5
    // away from the line's ends.
    QCOMPARE(m_view->topNodeFrame(), QRectF(7, 11, 35, 14));
    QCOMPARE(m_view->bottomNodeFrame(), QRectF(7, kStripHeight - 25, 35, 14));
    QCOMPARE(m_view->lineFrame(), QRectF(22, kLineTop, 1, kLineBottom - kLineTop));
    QCOMPARE(m_view->topNodeButton()->title(), QStringLiteral("09:30"));
    QCOMPARE(m_view->bottomNodeButton()->title(), QStringLiteral("10:15"));
    QCOMPARE(Images::nameOf(m_view->topNodeButton()->backgroundImage()), QStringLiteral("live_time_bubble"));
    QCOMPARE(Images::nameOf(m_view->cursorImageView()->image()), QStringLiteral("live_time_axis_cursor"));
    QCOMPARE(m_view->line()->palette().color(QPalette::Window), QColor(0xdd, 0xdd, 0xdd));

    // Before any report the cursor waits just below the line.
    QCOMPARE(m_view->cursorFrame(), QRectF(22.5 - 18.5, kLineBottom + 4 - 21, 37, 21));
    QCOMPARE(m_view->cursorImageView()->geometry(), QRect(4, 311, 37, 21));
    QVERIFY(m_view->cursorLabel()->isHidden());
    // The label is hidden, yet it already holds the last coordinate's time.
    QCOMPARE(m_view->cursorLabel()->text(), QStringLiteral("10:15"));
    QCOMPARE(m_view->cursorLabel()->font().pixelSize(), 14);
    QCOMPARE(m_view->cursorLabelFrame().width(), double(m_view->width()));
    QCOMPARE(m_view->cursorLabelFrame().center().x(), 22.5);
    // The cursor rides on top of everything, the label just below it.
    const QList<QWidget *> widgets = m_view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(widgets.last(), m_view->cursorImageView());
    QCOMPARE(widgets.at(widgets.size() - 2), static_cast<QWidget *>(m_view->cursorLabel()));
}

void tst_QNLiveMessageTimeAxisView::coordinateAtLocation_data()
{
    // Rows expect slot index = floor((y − 27.5) / 30), clamped to 0..9. For example 95 below the
    // top gives floor(3.17) = 3, and the line's bottom gives 10, clamped to 9.
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("index");
    QTest::newRow("above the strip") << -50.0 << 0;
    QTest::newRow("on the top bubble") << 18.0 << 0;
    QTest::newRow("top bubble's bottom edge") << 25.0 << 0;
    QTest::newRow("gap above the line") << 26.0 << 0;
    QTest::newRow("line top") << kLineTop << 0;
    QTest::newRow("just before the second slot") << kLineTop + 29.9 << 0;
    QTest::newRow("second slot's top") << kLineTop + 30 << 1;
    QTest::newRow("95 below the line top") << kLineTop + 95 << 3;
    QTest::newRow("last slot") << kLineTop + 299 << 9;
    QTest::newRow("line bottom") << kLineBottom << 9;
    QTest::newRow("bottom bubble's top edge") << 330.0 << 9;
    QTest::newRow("on the bottom bubble") << 331.0 << 9;
    QTest::newRow("400 below the line top") << kLineTop + 400 << 9;
}

void tst_QNLiveMessageTimeAxisView::coordinateAtLocation()
{
    QFETCH(double, y);
    QFETCH(int, index);
    // The x of 40 is off the line; only y decides the slot in these rows.
    const auto coordinate = m_view->coordinateAtLocation(QPointF(40, y));
    QVERIFY(coordinate);
    // A value is always expected here, since the timeline holds ten entries and positions outside
    // the line clamp to its ends.
    QCOMPARE(*coordinate, tenCoordinates().at(index));
}

void tst_QNLiveMessageTimeAxisView::locationForCoordinate_data()
{
    QTest::addColumn<Coordinates>("timeline");
    QTest::addColumn<Coordinate>("coordinate");
    QTest::addColumn<QPointF>("location");
    const Coordinates ten = tenCoordinates();
    QTest::newRow("first") << ten << ten.at(0) << QPointF(0, slotMiddle(0));
    QTest::newRow("index 3") << ten << ten.at(3) << QPointF(0, kLineTop + 105);
    QTest::newRow("last") << ten << ten.at(9) << QPointF(0, slotMiddle(9));
    QTest::newRow("pushed message (no timestamp)")
        << ten << Coordinate::coordinateWithMessageId(QStringLiteral("n105"), 0) << QPointF(0, slotMiddle(5));
    QTest::newRow("unknown id") << ten << Coordinate::coordinateWithMessageId(QStringLiteral("n999"), at(9, 30))
                                << QPointF(0, 0);
    QTest::newRow("question with an editor's number")
        << ten << Coordinate::coordinateWithMessageId(QStringLiteral("q103"), at(9, 45)) << QPointF(0, 0);
    Coordinates twice = ten;
    // n107 is renamed to n102, so id n102 sits at indices 2 and 7 and the first match, index 2, is
    // expected.
    twice[7].setMessageId(QStringLiteral("n102"));
    QTest::newRow("id held twice: the first") << twice << twice.at(7) << QPointF(0, slotMiddle(2));
    QTest::newRow("empty timeline") << Coordinates() << ten.at(0) << QPointF(0, 0);
}

void tst_QNLiveMessageTimeAxisView::locationForCoordinate()
{
    QFETCH(Coordinates, timeline);
    QFETCH(Coordinate, coordinate);
    QFETCH(QPointF, location);
    m_view->setCoordinates(timeline);
    // The new timeline's slots are computed only by a layout pass, so one is forced before the
    // lookup.
    m_view->layoutIfNeeded();
    QCOMPARE(m_view->locationForCoordinate(coordinate), location);
}

void tst_QNLiveMessageTimeAxisView::shortTimelines_data()
{
    QTest::addColumn<Coordinates>("timeline");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    QTest::newRow("none") << Coordinates() << QString() << QString();
    QTest::newRow("one") << Coordinates{Coordinate::coordinateWithMessageId(QStringLiteral("n7"), at(13, 5))}
                         << QStringLiteral("13:05") << QStringLiteral("13:05");
}

// Timelines too short to divide still build, answer and drag.
void tst_QNLiveMessageTimeAxisView::shortTimelines()
{
    QFETCH(Coordinates, timeline);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    m_view->setCoordinates(timeline);
    m_view->layoutIfNeeded();
    QCOMPARE(m_view->topNodeButton()->title(), top);
    QCOMPARE(m_view->bottomNodeButton()->title(), bottom);
    for (double y : {-10.0, 0.0, kLineTop, 150.0, kLineBottom, 400.0}) {
        const auto coordinate = m_view->coordinateAtLocation(QPointF(0, y));
        // Every y, even far outside the strip, maps to the single coordinate when there is one,
        // and to nothing when the timeline is empty.
        QCOMPARE(coordinate.has_value(), !timeline.isEmpty());
        if (coordinate)
            QCOMPARE(*coordinate, timeline.first());
    }
    drag({150, 100, 60});
    lift(60);
    // A single coordinate is reported twice, at the pan's start and at its end, because the end
    // report is sent even when the coordinate did not change.
    QCOMPARE(m_delegate->reports, timeline.isEmpty() ? Coordinates() : (Coordinates{timeline.first(), timeline.first()}));
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    if (!timeline.isEmpty())
        QCOMPARE(m_view->locationForCoordinate(timeline.first()), QPointF(0, kLineTop + 150));

    // Strips squeezed to a line of no length, or shorter than their bubbles, have no slots to divide.
    for (int height : {55, 20}) {
        // The line is 55 shorter than the strip: a height of 55 gives a zero-length line, and 20
        // gives a negative one.
        m_view->resize(m_view->width(), height);
        for (double y : {12.0, 27.5, 28.0, 40.0})
            QCOMPARE(m_view->coordinateAtLocation(QPointF(0, y)).has_value(), !timeline.isEmpty());
    }
}

void tst_QNLiveMessageTimeAxisView::dragReportsAtBeginAndEndOnly()
{
    const Coordinates ten = tenCoordinates();
    // The first move begins the pan, and the delegate is told at once.
    drag({slotMiddle(1)});
    QCOMPARE(m_delegate->reports, Coordinates{ten.at(1)});
    QCOMPARE(m_delegate->views.first(), m_view);
    QCOMPARE(*m_view->currentCoordinate(), ten.at(1));
    QVERIFY(m_view->cursorLabel()->isVisible());
    QCOMPARE(m_view->cursorLabel()->text(), QStringLiteral("09:35"));

    // Later moves only move the cursor. cursorCoordinate follows the finger, currentCoordinate
    // stays at the last report, and one delayed report is armed.
    QTest::mouseMove(m_view, point(slotMiddle(4)));
    QCOMPARE(m_delegate->reports.size(), 1);
    QCOMPARE(*m_view->cursorCoordinate(), ten.at(4));
    QCOMPARE(m_view->cursorLabel()->text(), QStringLiteral("09:50"));
    QCOMPARE(DelayedCall::pendingCount(m_view), 1);

    // Lifting within 2.0 s of the last move: the waiting report goes, the end is reported.
    lift(slotMiddle(6));
    QCOMPARE(m_delegate->reports, (Coordinates{ten.at(1), ten.at(6)}));
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    // After the end report, the reported and cursor coordinates agree again.
    QCOMPARE(*m_view->currentCoordinate(), ten.at(6));
    QCOMPARE(*m_view->cursorCoordinate(), ten.at(6));
    QVERIFY(m_view->cursorLabel()->isHidden());
    QCOMPARE(m_view->cursorLabel()->text(), QStringLiteral("10:00"));
}

void tst_QNLiveMessageTimeAxisView::restingFingerReportsAfterTwoSeconds()
{
    const Coordinates ten = tenCoordinates();
    RepeatingTimer::setManualClock(true);
    drag({slotMiddle(2), slotMiddle(3), slotMiddle(5)});
    QCOMPARE(m_delegate->reports, Coordinates{ten.at(2)});
    QCOMPARE(DelayedCall::pendingCount(m_view), 1);

    // One millisecond short of the delay, nothing has been reported yet.
    RepeatingTimer::advanceManualClock(kReportDelay - 1ms);
    QCOMPARE(m_delegate->reports.size(), 1);
    RepeatingTimer::advanceManualClock(1ms);
    // The delayed report carries the cursor's place at the last move, index 5, not the place where
    // the wait began.
    QCOMPARE(m_delegate->reports, (Coordinates{ten.at(2), ten.at(5)}));
    QCOMPARE(*m_view->currentCoordinate(), ten.at(5));
    // The label stays up because the finger is still down.
    QVERIFY(m_view->cursorLabel()->isVisible());

    lift(slotMiddle(5));
    QCOMPARE(m_delegate->reports, (Coordinates{ten.at(2), ten.at(5), ten.at(5)}));
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
}

void tst_QNLiveMessageTimeAxisView::everyMoveRestartsTheWait()
{
    const Coordinates ten = tenCoordinates();
    RepeatingTimer::setManualClock(true);
    drag({slotMiddle(2), slotMiddle(3)});
    // 1200 ms into the wait, the next move must replace the armed report and not add a second one.
    RepeatingTimer::advanceManualClock(1200ms);
    QTest::mouseMove(m_view, point(slotMiddle(7)));
    QCOMPARE(DelayedCall::pendingCount(m_view), 1);
    // The report for the first rest would have come 2.0 s after its move; only the
    // last move's report arrives, 2.0 s after that move.
    RepeatingTimer::advanceManualClock(kReportDelay - 1ms);
    QCOMPARE(m_delegate->reports, Coordinates{ten.at(2)});
    RepeatingTimer::advanceManualClock(1ms);
    QCOMPARE(m_delegate->reports, (Coordinates{ten.at(2), ten.at(7)}));
    lift(slotMiddle(7));
    // The end report makes three, even though the coordinate is unchanged since the delayed one.
    QCOMPARE(m_delegate->reports.size(), 3);
}

void tst_QNLiveMessageTimeAxisView::cancelledDragReportsNothingMore_data()
{
    QTest::addColumn<bool>("byHiding");
    QTest::addColumn<bool>("animated");
    QTest::newRow("recogniser cancelled") << false << false;
    QTest::newRow("recogniser cancelled during the glide") << false << true;
    QTest::newRow("strip hidden under the finger") << true << false;
}

void tst_QNLiveMessageTimeAxisView::cancelledDragReportsNothingMore()
{
    QFETCH(bool, byHiding);
    QFETCH(bool, animated);
    // In the animated row the last move is still gliding when the cancel comes, so no delayed
    // report is armed yet. This is why the pending count is checked only without animation.
    QNLiveMessageTimeAxisView::setAnimationsEnabled(animated);
    const Coordinates ten = tenCoordinates();
    drag({slotMiddle(2), slotMiddle(3), slotMiddle(8)});
    QCOMPARE(m_delegate->reports, Coordinates{ten.at(2)});
    if (!animated)
        QCOMPARE(DelayedCall::pendingCount(m_view), 1);

    if (byHiding) {
        m_view->hide();
    } else {
        // Disabling the recogniser cancels the pan in progress. Enabling it again leaves it ready
        // for the next drag.
        m_view->panGestureRecognizer()->setEnabled(false);
        m_view->panGestureRecognizer()->setEnabled(true);
    }
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    // Nothing in flight is left to report once the glide's time has passed either.
    QTest::qWait(2 * QNLiveMessageTimeAxisView::kPanChangeAnimationMilliseconds);
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    QCOMPARE(m_delegate->reports, Coordinates{ten.at(2)});
    QCOMPARE(*m_view->currentCoordinate(), ten.at(2));
    // The strip shows what the feed shows: the cursor back at the reported moment, no label.
    QVERIFY(m_view->cursorLabel()->isHidden());
    // The cursor top is back on the middle of slot 2, where the cursor rests for a reported
    // coordinate.
    QCOMPARE(m_view->cursorFrame().top(), slotMiddle(2));

    // The next drag works as usual.
    m_view->show();
    drag({slotMiddle(6)});
    lift(slotMiddle(6));
    QCOMPARE(m_delegate->reports, (Coordinates{ten.at(2), ten.at(6), ten.at(6)}));
}

// A lift that comes while the cursor still glides to the last move's place completes
// that move first: its waiting report is then dropped by the end, not left to fire.
void tst_QNLiveMessageTimeAxisView::liftingDuringTheGlideStillEndsWithOneReport()
{
    QNLiveMessageTimeAxisView::setAnimationsEnabled(true);
    const Coordinates ten = tenCoordinates();
    drag({slotMiddle(1), slotMiddle(4)});
    // With animations on, a move first glides the cursor, and the report is armed only once the
    // glide completes.
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    QTest::mouseMove(m_view, point(slotMiddle(5)));
    lift(slotMiddle(6));
    QCOMPARE(m_delegate->reports, (Coordinates{ten.at(1), ten.at(6)}));
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    // Right after the lift the cursor centre already sits at the finger's rounded y for slot 6,
    // 223.
    QCOMPARE(m_view->cursorFrame().center().y(), double(point(slotMiddle(6)).y()));
    QTest::qWait(2 * QNLiveMessageTimeAxisView::kPanChangeAnimationMilliseconds);
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    QCOMPARE(m_view->cursorFrame().center().y(), double(point(slotMiddle(6)).y()));

    // A glide left alone completes after its time and then waits to report.
    drag({slotMiddle(1), slotMiddle(3)});
    QCOMPARE(DelayedCall::pendingCount(m_view), 0);
    // QTRY_COMPARE waits out the glide, after which the delayed report becomes armed.
    QTRY_COMPARE(DelayedCall::pendingCount(m_view), 1);
    QCOMPARE(m_view->cursorFrame().center().y(), double(point(slotMiddle(3)).y()));
    QCOMPARE(*m_view->cursorCoordinate(), ten.at(3));
    // Ends the second drag so the gesture is closed before cleanup.
    lift(slotMiddle(3));
}

void tst_QNLiveMessageTimeAxisView::dragPlacesCursorAndLabel_data()
{
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("cursorTop");
    QTest::addColumn<double>("labelTop");
    // Cursor 21 high; it may overhang the line's bottom by 6.5, and its centre stops
    // (21 - 6.5) / 2 = 7.25 inside the line's ends.
    QTest::newRow("above the strip: level with the line's top, label below")
        << -30.0 << kLineTop << kLineTop + 21 + 40;
    QTest::newRow("on the top bubble") << 15.0 << kLineTop << kLineTop + 21 + 40;
    // The cursor centre sits on the finger: a y of 89 gives a top of 89 − 10.5 = 78.5, with the
    // label 40 below the cursor's bottom.
    QTest::newRow("last place with the label below") << 89.0 << 78.5 << 78.5 + 21 + 40;
    // One point lower, the label moves above, 40 plus its 14 of height over the cursor's top: 79.5
    // − 54 = 25.5.
    QTest::newRow("first place with the label above") << 90.0 << 79.5 << 79.5 - 40 - 14;
    QTest::newRow("middle") << 200.0 << 189.5 << 189.5 - 40 - 14;
    // Trace: 345 is past the line, so the centre stops at 327.5 − 7.25 = 320.25, the top at
    // 309.75, and the label above at 255.75.
    QTest::newRow("below the line") << 345.0 << kLineBottom - 7.25 - 10.5 << kLineBottom - 7.25 - 10.5 - 54;
}

void tst_QNLiveMessageTimeAxisView::dragPlacesCursorAndLabel()
{
    QFETCH(double, y);
    QFETCH(double, cursorTop);
    QFETCH(double, labelTop);
    // The press sits on the far side of 150 from the target, so the first move is long enough to
    // begin a pan.
    QTest::mousePress(m_view, Qt::LeftButton, {}, point(y < 150 ? 150 : 100));
    QTest::mouseMove(m_view, point(y));
    QCOMPARE(m_view->cursorFrame().top(), cursorTop);
    QCOMPARE(m_view->cursorLabelFrame().top(), labelTop);
    QCOMPARE(m_view->cursorImageView()->geometry().top(), qRound(cursorTop));
    // Moving away and back checks that the placement depends only on y, not on the direction of
    // approach.
    QTest::mouseMove(m_view, point(y + 1 < 150 ? 150 : 100));
    QTest::mouseMove(m_view, point(y));
    QCOMPARE(m_view->cursorFrame().top(), cursorTop);
    QCOMPARE(m_view->cursorLabelFrame().top(), labelTop);
    lift(y);
    // Lifting leaves the cursor and the label where the last move put them.
    QCOMPARE(m_view->cursorFrame().top(), cursorTop);
    QCOMPARE(m_view->cursorLabelFrame().top(), labelTop);
}

void tst_QNLiveMessageTimeAxisView::goneDelegateIsNotCalled()
{
    delete m_delegate;
    m_delegate = nullptr;
    // Deleting the Recorder clears the view's delegate, and the drag below must still complete
    // without it.
    QCOMPARE(m_view->delegate(), nullptr);
    drag({slotMiddle(3)});
    lift(slotMiddle(3));
    QCOMPARE(*m_view->currentCoordinate(), tenCoordinates().at(3));
}

void tst_QNLiveMessageTimeAxisView::rebuildPutsCursorAtReportedCoordinate()
{
    const Coordinates ten = tenCoordinates();
    drag({slotMiddle(3) - 5});
    // 27.5 + 95 = 122.5 is sent as 123, and floor((123 − 27.5) / 30) = 3, so slot 3 is reported.
    lift(kLineTop + 95);
    QCOMPARE(*m_view->currentCoordinate(), ten.at(3));
    m_view->layoutSubviews();
    // A layout pass rests the cursor top on the reported slot's middle, slotMiddle(3) = 132.5.
    QCOMPARE(m_view->cursorFrame().top(), kLineTop + 105);
    QVERIFY(m_view->cursorLabel()->isHidden());
    // A resize is a layout pass as well.
    m_view->resize(m_view->width(), kStripHeight + 30);
    // A 385-high strip has a 330 line, so the slots are 33 high and slot 3's middle is 27.5 + 3.5
    // · 33 = 143.5.
    QCOMPARE(m_view->cursorFrame().top(), kLineTop + 3.5 * 33);
}

void tst_QNLiveMessageTimeAxisView::newTimelineMovesCursorAndBubbles()
{
    const Coordinates ten = tenCoordinates();
    drag({slotMiddle(3)});
    lift(slotMiddle(3));

    // The same id with another timestamp at another place: the cursor follows the id.
    Coordinates moved = ten.mid(2);
    // moved holds n102 to n109 plus n110 and n111, ten entries. n103, the reported id, is now at
    // index 1 with the time 09:41.
    moved[1].setTimestamp(at(9, 41));
    moved << Coordinate::coordinateWithMessageId(QStringLiteral("n110"), at(10, 20))
          << Coordinate::coordinateWithMessageId(QStringLiteral("n111"), at(10, 22));
    m_view->setCoordinates(moved);
    // QTRY_COMPARE allows for the titles changing after setCoordinates returns rather than at
    // once.
    QTRY_COMPARE(m_view->topNodeButton()->title(), QStringLiteral("09:40"));
    QCOMPARE(m_view->bottomNodeButton()->title(), QStringLiteral("10:22"));
    // The cursor top follows n103 to the middle of slot 1, 27.5 + 45.
    QCOMPARE(m_view->cursorFrame().top(), kLineTop + 1.5 * 30);

    // Without the id the cursor goes back below the line.
    m_view->setCoordinates(ten.mid(5));
    QTRY_COMPARE(m_view->topNodeButton()->title(), QStringLiteral("09:55"));
    // The cursor's bottom is back at the line's bottom plus 4, where it waited before any report.
    // The last reported coordinate is still kept.
    QCOMPARE(m_view->cursorFrame().bottom(), kLineBottom + 4);
    QCOMPARE(*m_view->currentCoordinate(), ten.at(3));
}

// What a person sees of the strip: while the finger drags, the red cursor under the
// finger and its time in a grey label above it; once lifted, the cursor resting at the
// chosen moment and no label.
void tst_QNLiveMessageTimeAxisView::screenshot()
{
    const QColor cursorRed(0xed, 0x32, 0x32);
    const QColor labelText(0x86, 0x86, 0x86);
    // The feed behind the strip is white.
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_window->setPalette(palette);
    const QRect strip = m_view->geometry();
    // Between the two end bubbles, where only the cursor and its label are drawn in those colours.
    const QRect alongTheLine(strip.left(), strip.top() + qFloor(kLineTop), strip.width(),
                             qCeil(kLineBottom - kLineTop) + 1);
    // Screenshot pixels are in window coordinates, so strip positions are shifted by the strip's
    // top, 32.
    const double stripTop = strip.top();

    drag({slotMiddle(2), slotMiddle(4)});
    const QImage dragging = m_window->grab().toImage();
    Screenshot::save(m_window, QStringLiteral("live_time_axis_view_dragging"));
    const QRect cursor = Screenshot::boundsOf(dragging, alongTheLine, cursorRed);
    QVERIFY(!cursor.isEmpty());
    // The cursor's red body (14 of its 21 points) is centred on the finger, over the line.
    QVERIFY2(qAbs(QRectF(cursor).center().y() - (stripTop + point(slotMiddle(4)).y())) <= 1.5,
             qPrintable(QStringLiteral("cursor drawn at %1..%2").arg(cursor.top()).arg(cursor.bottom())));
    QVERIFY(cursor.height() >= 12 && cursor.height() <= 16);
    // Red must cover column 22, the line's x in these frames.
    QVERIFY(cursor.left() <= 22 && cursor.right() >= 22);
    // Its time, "09:50", in the label 40 points above the cursor's top.
    const QRect label = Screenshot::boundsOf(dragging, alongTheLine, labelText, 40);
    QVERIFY(!label.isEmpty());
    QVERIFY2(label.bottom() < cursor.top() - 30 && label.top() > cursor.top() - 40 - 14 - 6,
             qPrintable(QStringLiteral("label drawn at %1..%2").arg(label.top()).arg(label.bottom())));
    QVERIFY(Screenshot::pixelsLike(dragging, label, labelText, 40) >= 20);

    lift(slotMiddle(4));
    // After the lift, a layout pass moves the cursor to rest with its top on the slot middle, as
    // in rebuildPutsCursorAtReportedCoordinate.
    m_view->layoutSubviews();
    const QImage resting = m_window->grab().toImage();
    Screenshot::save(m_window, QStringLiteral("live_time_axis_view_resting"));
    // The cursor stays at the chosen moment (its top on the slot's middle), the label is gone.
    const QRect rest = Screenshot::boundsOf(resting, alongTheLine, cursorRed);
    QVERIFY(!rest.isEmpty());
    // Resting centre = 32 + 147.5 + 10.5 = 190, ten points below where it was drawn during the
    // drag.
    QVERIFY2(qAbs(QRectF(rest).center().y() - (stripTop + slotMiddle(4) + 21 / 2.0)) <= 1.5,
             qPrintable(QStringLiteral("cursor drawn at %1..%2").arg(rest.top()).arg(rest.bottom())));
    QCOMPARE(Screenshot::pixelsLike(resting, alongTheLine, labelText, 40), 0);
}

VELKO_TEST_MAIN(tst_QNLiveMessageTimeAxisView)
#include "tst_qnlivemessagetimeaxisview.moc"
