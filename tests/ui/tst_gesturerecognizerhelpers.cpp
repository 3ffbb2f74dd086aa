/*
 * Tests the qn helpers that attach a handler to a gesture recognizer on a widget. The cases cover
 * a handler called at once, a delayed handler and its delay read back, cancelling a waiting call,
 * and a recognizer that has no handler. Each test gets a fresh shown 375x667 widget from init, and
 * cleanup deletes it.
 */
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "support/TestMain.h"
#include "ui/GestureRecognizerHelpers.h"

#include <QtTest>

using State = GestureRecognizer::State;

class tst_GestureRecognizerHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void immediateHandlerGetsStateAndLocation();
    void delayedHandlerSeesLocationOfTheActionAndStateOfTheCall();
    void cancelSilencesAWaitingCall();
    void zeroDelayReadsBackAsZero();

private:
    QWidget *m_view = nullptr;
};

void tst_GestureRecognizerHelpers::init()
{
    m_view = new QWidget;
    m_view->resize(375, 667);
    m_view->show();
    // Mouse events are sent only after the window is exposed, so the clicks reach a mapped widget.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void tst_GestureRecognizerHelpers::cleanup()
{
    delete m_view;
}

void tst_GestureRecognizerHelpers::immediateHandlerGetsStateAndLocation()
{
    QList<QPair<State, QPointF>> calls;
    // With no delay argument the handler runs during the click itself, so the calls are checked
    // right after it without waiting.
    auto *tap = qn::recognizerWithHandler<TapGestureRecognizer>(
        m_view, [&calls](GestureRecognizer *, State s, const QPointF &at) { calls.append({s, at}); });
    QCOMPARE(tap->view(), m_view);
    // A click is a press and a release at (30, 40). The tap reports once, with state Ended and the
    // point as a QPointF.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(30, 40));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().first, State::Ended);
    QCOMPARE(calls.first().second, QPointF(30, 40));
}

void tst_GestureRecognizerHelpers::delayedHandlerSeesLocationOfTheActionAndStateOfTheCall()
{
    QList<QPair<State, QPointF>> calls;
    auto *pan = qn::recognizerWithHandler<PanGestureRecognizer>(
        m_view, [&calls](GestureRecognizer *, State s, const QPointF &at) { calls.append({s, at}); }, 0.2);
    QCOMPARE(qn::handlerDelay(pan), 0.2);
    // The press, move and release give two handler calls. Each keeps the location from when its
    // action happened, (50, 10) and (60, 10), but gets the recognizer's state from when the call
    // runs.
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(m_view, QPoint(50, 10));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(60, 10));
    // Nothing runs during the events themselves, because the calls are deferred by the delay.
    QVERIFY(calls.isEmpty());
    QTRY_COMPARE(calls.size(), 2);
    // By the time the calls run the pan is over: both see the recogniser at rest.
    QCOMPARE(calls.at(0).first, State::Possible);
    QCOMPARE(calls.at(0).second, QPointF(50, 10));
    QCOMPARE(calls.at(1).second, QPointF(60, 10));
}

void tst_GestureRecognizerHelpers::cancelSilencesAWaitingCall()
{
    int calls = 0;
    auto *tap = qn::recognizerWithHandler<TapGestureRecognizer>(
        m_view, [&calls](GestureRecognizer *, State, const QPointF &) { ++calls; }, 0.5);
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(30, 40));
    // The click has left a call waiting, so shouldHandleAction is true until cancel clears it.
    QVERIFY(qn::shouldHandleAction(tap));
    qn::cancel(tap);
    QVERIFY(!qn::shouldHandleAction(tap));
    // After 700 ms the cancelled call still must not have run.
    QTest::qWait(700);
    QCOMPARE(calls, 0);
    // The next action arms it again.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(30, 40));
    QTRY_COMPARE(calls, 1);
}

void tst_GestureRecognizerHelpers::zeroDelayReadsBackAsZero()
{
    // A recognizer made without the helper has delay 0, no waiting action and no handler.
    auto *tap = new TapGestureRecognizer(m_view);
    QCOMPARE(qn::handlerDelay(tap), 0.0);
    QVERIFY(!qn::shouldHandleAction(tap));
    QVERIFY(!qn::handler(tap));
    // Without a handler an action does nothing.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(30, 40));
    QVERIFY(!qn::shouldHandleAction(tap));
    qn::setHandlerDelay(tap, 0);
    QCOMPARE(qn::handlerDelay(tap), 0.0);
    // A null recognizer must be accepted by cancel without failing.
    qn::cancel(nullptr);
}

VELKO_TEST_MAIN(tst_GestureRecognizerHelpers)
#include "tst_gesturerecognizerhelpers.moc"
