/*
 * Tests the tap, pan and long-press recognisers on a 200x200 view placed at (50, 100) in a 375x667
 * window, with a label covering the view's top-left 100x100. Each test sends synthetic mouse
 * events to the view. A Recorder stores the state and location seen at each callback, so a test
 * can compare the whole sequence of states. init builds the widgets afresh, and cleanup deletes
 * the window with everything on it.
 */
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QStyleHints>
#include <QtTest>

using State = GestureRecognizer::State;
Q_DECLARE_METATYPE(State)

namespace {
struct Step {
    State state;
    QPointF location;
};
struct Recorder {
    QList<Step> steps;
    QList<State> states() const
    {
        QList<State> list;
        for (const Step &s : steps)
            list << s.state;
        return list;
    }
    void listen(GestureRecognizer *r)
    {
        // No context object is given, so the callback runs for every state change of the
        // recogniser.
        r->addTarget(nullptr, [this](GestureRecognizer *g) { steps << Step{g->state(), g->location()}; });
    }
};
} // namespace

class tst_GestureRecognizer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tap_data();
    void tap();
    void doubleTapNeedsTwo();
    void panStatesAndTranslation();
    void longPressBeginsAfterTheDuration();
    void longPressMovedEarlyFails();
    void disabledOrDestroyedViewIsSafe();

private:
    QWidget *m_window = nullptr;
    QWidget *m_view = nullptr;
    QLabel *m_child = nullptr;
};

void tst_GestureRecognizer::init()
{
    m_window = new QWidget;
    m_window->resize(375, 667);
    m_view = new QWidget(m_window);
    m_view->setGeometry(50, 100, 200, 200);
    m_child = new QLabel(QStringLiteral("child"), m_view);
    m_child->setGeometry(0, 0, 100, 100);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_GestureRecognizer::cleanup()
{
    delete m_window;
}

void tst_GestureRecognizer::tap_data()
{
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<bool>("onChild");
    QTest::addColumn<bool>("recognised");
    // The tap rows press and release at one point, press on the child label, or move 30 points
    // sideways before release; only the last is not recognised.
    QTest::newRow("still tap") << QPoint(150, 150) << false << true;
    QTest::newRow("tap on a child widget") << QPoint(20, 20) << true << true;
    QTest::newRow("moved beyond the slop") << QPoint(180, 150) << false << false;
}

void tst_GestureRecognizer::tap()
{
    QFETCH(QPoint, release);
    QFETCH(bool, onChild);
    QFETCH(bool, recognised);
    auto *tap = new TapGestureRecognizer(m_view);
    Recorder rec;
    rec.listen(tap);
    const QPoint press = onChild ? QPoint(20, 20) : QPoint(150, 150);
    QTest::mousePress(m_view, Qt::LeftButton, {}, press);
    QTest::mouseMove(m_view, release);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, release);
    if (recognised) {
        QCOMPARE(rec.states(), QList<State>{State::Ended});
        QCOMPARE(rec.steps.first().location, QPointF(release));
    } else {
        QVERIFY(rec.steps.isEmpty());
    }
    // After reporting Ended, the recogniser is back in Possible, ready for the next tap.
    QCOMPARE(tap->state(), State::Possible);
}

void tst_GestureRecognizer::doubleTapNeedsTwo()
{
    auto *tap = new TapGestureRecognizer(m_view);
    tap->setNumberOfTapsRequired(2);
    Recorder rec;
    rec.listen(tap);
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(10, 150));
    QVERIFY(rec.steps.isEmpty());
    // Too slow for a double tap: this click starts a new count.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(10, 150));
    QVERIFY(rec.steps.isEmpty());
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(10, 150));
    QCOMPARE(rec.states(), QList<State>{State::Ended});
}

void tst_GestureRecognizer::panStatesAndTranslation()
{
    auto *pan = new PanGestureRecognizer(m_view);
    Recorder rec;
    QList<QPointF> translations;
    rec.listen(pan);
    pan->addTarget(this, [&translations](GestureRecognizer *g) {
        translations << static_cast<PanGestureRecognizer *>(g)->translation();
    });
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(m_view, QPoint(24, 20)); // within the slop: nothing yet
    // The 40-point move leaves the slop, so Began reports a translation of (40, 0); the next move
    // gives Changed at (70, 10), and the release repeats that value with Ended.
    QTest::mouseMove(m_view, QPoint(60, 20));
    QTest::mouseMove(m_view, QPoint(90, 30));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(90, 30));
    QCOMPARE(rec.states(), (QList<State>{State::Began, State::Changed, State::Ended}));
    QCOMPARE(rec.steps.at(1).location, QPointF(90, 30));
    QCOMPARE(translations, (QList<QPointF>{{40, 0}, {70, 10}, {70, 10}}));
    // The view sits at (50, 100) in the window, so the last point (90, 30) maps to (140, 130).
    QCOMPARE(pan->locationInView(m_window), QPointF(140, 130));
}

void tst_GestureRecognizer::longPressBeginsAfterTheDuration()
{
    auto *press = new LongPressGestureRecognizer(m_view);
    // The duration, 0.2, is shorter than the 400 ms waits used by the next test.
    press->setMinimumPressDuration(0.2);
    Recorder rec;
    rec.listen(press);
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(150, 150));
    QVERIFY(rec.steps.isEmpty());
    // Began comes from the timer, so the test polls for it, and it reports the press point.
    QTRY_COMPARE(rec.states(), QList<State>{State::Began});
    QCOMPARE(rec.steps.first().location, QPointF(150, 150));
    // Once begun, a move of 20 points gives Changed instead of failing.
    QTest::mouseMove(m_view, QPoint(170, 150));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(170, 150));
    QCOMPARE(rec.states(), (QList<State>{State::Began, State::Changed, State::Ended}));
    QCOMPARE(rec.steps.last().location, QPointF(170, 150));
}

void tst_GestureRecognizer::longPressMovedEarlyFails()
{
    auto *press = new LongPressGestureRecognizer(m_view);
    press->setMinimumPressDuration(0.2);
    Recorder rec;
    rec.listen(press);
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(150, 150));
    // Moving 40 points before the duration ends makes it fail; the 400 ms wait shows no late Began
    // follows.
    QTest::mouseMove(m_view, QPoint(150, 190));
    QTest::qWait(400);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(150, 190));
    QVERIFY(rec.steps.isEmpty());
    // An early release fails too.
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(150, 150));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(150, 150));
    QTest::qWait(400);
    QVERIFY(rec.steps.isEmpty());
}

void tst_GestureRecognizer::disabledOrDestroyedViewIsSafe()
{
    auto *pan = new PanGestureRecognizer(m_view);
    Recorder rec;
    rec.listen(pan);
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(m_view, QPoint(60, 20));
    // Disabling the recogniser in the middle of a pan reports Cancelled at once.
    pan->setEnabled(false);
    QCOMPARE(rec.states(), (QList<State>{State::Began, State::Cancelled}));
    QTest::mouseMove(m_view, QPoint(90, 20));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(90, 20));
    // Later moves and the release add no steps.
    QCOMPARE(rec.steps.size(), 2);
    QPointer<GestureRecognizer> guard(pan);
    // Deleting the view destroys its recogniser too, as the cleared guard shows.
    delete m_view;
    QVERIFY(guard.isNull());
    // This click lands where the view used to be and must not reach the destroyed recogniser.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(60, 120));
}

VELKO_TEST_MAIN(tst_GestureRecognizer)
#include "tst_gesturerecognizer.moc"
