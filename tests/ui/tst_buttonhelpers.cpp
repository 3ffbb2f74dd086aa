/*
 * Tests the qn helpers for buttons: attribute maps kept per button, tap areas grown by edge
 * margins together with the hit tests and click forwarding they drive, and a countdown that
 * retitles a Button every second. Countdowns run on RepeatingTimer's manual clock, which init
 * switches on and cleanup switches off. advance therefore moves time exactly, and manualTimerCount
 * shows whether a countdown's timer still exists.
 */
#include "support/TestMain.h"
#include "ui/ButtonHelpers.h"

#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"

#include <QPushButton>
#include <QtTest>

class tst_ButtonHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attributesAreKeptWithTheButton();
    void hitTest_data();
    void hitTest();
    void containerForwardsPressesInTheGrownArea_data();
    void containerForwardsPressesInTheGrownArea();
    void init();
    void cleanup();
    void countDownShowsEverySecond();
    void countDownIgnoresTaps();
    void countDownEdgeCases();
};

namespace {
// kMain is the background restored when a countdown ends. kCounting is the title colour while
// counting. kWaiting is a background set before the start, to show that counting leaves it as it
// is.
const QColor kMain(0x00, 0xa0, 0xe9);
const QColor kCounting(0x8b, 0x8a, 0x8a);
const QColor kWaiting(0xbf, 0xbf, 0xbf);

void advance(int milliseconds)
{
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(milliseconds));
}

// Sixty seconds, with 点击获取 as the title restored at the end and s as the suffix after each number.
void startSixty(Button *button)
{
    qn::startWithTime(button, 60, QStringLiteral("点击获取"), QStringLiteral("s"), kMain, kCounting);
}

// The look of a countdown that is over: its title, touches back on, the timer gone.
void verifyDone(Button &button)
{
    QCOMPARE(button.title(), QStringLiteral("点击获取"));
    QCOMPARE(button.titleColor(), QColor(Qt::white));
    QCOMPARE(button.backgroundColor(), kMain);
    QVERIFY(button.isUserInteractionEnabled());
    QVERIFY(!qn::isCountingDown(&button));
    // No manual timer left means the countdown has released its timer.
    QCOMPARE(RepeatingTimer::manualTimerCount(), 0);
}
} // namespace

void tst_ButtonHelpers::attributesAreKeptWithTheButton()
{
    QPushButton button;
    QVERIFY(qn::attributes(&button).isEmpty());
    qn::attributes(&button).insert(QStringLiteral("link"), QStringLiteral("stock://sh600000"));
    QCOMPARE(qn::attributes(&button).value(QStringLiteral("link")).toString(), QStringLiteral("stock://sh600000"));
    QPushButton other;
    QVERIFY(qn::attributes(&other).isEmpty());
    // A null button yields an empty map rather than failing.
    QVERIFY(qn::attributes(nullptr).isEmpty());
}

void tst_ButtonHelpers::hitTest_data()
{
    QTest::addColumn<int>("edgesSet"); // 4: all four margins, 1: only the top one, 0: none
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("hitsButton");
    // Margins of 10 on every side grow the 20 by 20 button to (-10, -10, 40, 40), so (-5, -5) lies
    // inside and (-15, -15) outside.
    QTest::newRow("grown: just outside the bounds") << 4 << QPointF(-5, -5) << true;
    QTest::newRow("grown: beyond the margins") << 4 << QPointF(-15, -15) << false;
    QTest::newRow("grown: inside") << 4 << QPointF(10, 10) << true;
    // 29.5 is still below 30, the right and bottom edge of the grown rect.
    QTest::newRow("grown: edge of the area") << 4 << QPointF(29.5, 29.5) << true;
    QTest::newRow("no margins: just outside") << 0 << QPointF(-5, -5) << false;
    QTest::newRow("no margins: inside") << 0 << QPointF(5, 5) << true;
    // With only the top margin set, enlargedRect is expected to stay the plain bounds, so a point
    // 5 above them misses.
    QTest::newRow("only the top margin: just outside") << 1 << QPointF(5, -5) << false;
    QTest::newRow("only the top margin: inside") << 1 << QPointF(5, 5) << true;
}

void tst_ButtonHelpers::hitTest()
{
    QFETCH(int, edgesSet);
    QFETCH(QPointF, point);
    QFETCH(bool, hitsButton);
    QWidget container;
    auto *button = new QPushButton(&container);
    button->setGeometry(0, 0, 20, 20);
    if (edgesSet == 4)
        qn::setEnlargeEdge(button, 10, 10, 10, 10);
    else if (edgesSet == 1)
        qn::setEnlargeEdgeMargin(button, Qt::TopEdge, 10);
    // With all four margins the bounds grow by 10 each way: 0 - 10 = -10 and 20 + 10 + 10 = 40.
    QCOMPARE(qn::enlargedRect(button), edgesSet == 4 ? QRectF(-10, -10, 40, 40) : QRectF(0, 0, 20, 20));
    QCOMPARE(qn::hitTest(button, point), hitsButton ? button : nullptr);
}

void tst_ButtonHelpers::containerForwardsPressesInTheGrownArea_data()
{
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<bool>("clicked");
    // The button at (100, 100), 20 wide and grown by 10, covers 90 to 130. (95, 95) falls in the
    // grown part and (85, 85) outside it.
    QTest::newRow("in the grown area") << QPoint(95, 95) << true;
    QTest::newRow("outside it") << QPoint(85, 85) << false;
}

void tst_ButtonHelpers::containerForwardsPressesInTheGrownArea()
{
    QFETCH(QPoint, click);
    QFETCH(bool, clicked);
    QWidget container;
    container.resize(375, 667);
    auto *button = new QPushButton(&container);
    button->setGeometry(100, 100, 20, 20);
    qn::setEnlargeEdge(button, 10, 10, 10, 10);
    container.show();
    QVERIFY(QTest::qWaitForWindowExposed(&container));
    QSignalSpy spy(button, &QPushButton::clicked);
    // The click goes to the container, not to the button, so only forwarding from the grown area
    // can reach the button.
    QTest::mouseClick(&container, Qt::LeftButton, {}, click);
    QCOMPARE(spy.size(), clicked ? 1 : 0);
    // After a forwarded click the button must not be left pressed.
    QVERIFY(!button->isDown());
}

void tst_ButtonHelpers::init()
{
    // Countdowns tick only when a test moves the clock.
    RepeatingTimer::setManualClock(true);
}

void tst_ButtonHelpers::cleanup()
{
    RepeatingTimer::setManualClock(false);
}

void tst_ButtonHelpers::countDownShowsEverySecond()
{
    Button button(QStringLiteral("点击获取"));
    button.setBackgroundColor(kWaiting);
    startSixty(&button);
    // The first tick comes at once.
    QCOMPARE(button.title(), QStringLiteral("60s"));
    QCOMPARE(button.titleColor(), kCounting);
    QVERIFY(!button.isUserInteractionEnabled());
    QVERIFY(qn::isCountingDown(&button));

    QStringList seen{button.title()};
    // The first title plus 59 advances give 60 titles, 60s down to 01s.
    for (int second = 1; second < 60; ++second) {
        advance(1000);
        seen << button.title();
        // The grey set before the start stays while counting.
        QCOMPARE(button.backgroundColor(), kWaiting);
        QVERIFY(!button.isUserInteractionEnabled());
    }
    QCOMPARE(seen.first(), QStringLiteral("60s"));
    // Index 51 is 60 - 51 = 9 seconds, padded to two digits as 09s.
    QCOMPARE(seen.at(51), QStringLiteral("09s"));
    QCOMPARE(seen.last(), QStringLiteral("01s"));
    QCOMPARE(seen.size(), 60);
    // No title repeats, so each second was shown exactly once.
    QCOMPARE(seen.removeDuplicates(), 0);

    // 999 ms is not yet a tick; the next 1 ms completes the 60th second.
    advance(999);
    QCOMPARE(button.title(), QStringLiteral("01s"));
    advance(1);
    // 60 seconds after the start: the done look, touches back on, the timer gone.
    verifyDone(button);
    // A failed check inside verifyDone returns only from verifyDone, so the test stops here.
    if (QTest::currentTestFailed())
        return;
    // Five more seconds must bring no further tick.
    advance(5000);
    QCOMPARE(button.title(), QStringLiteral("点击获取"));
}

void tst_ButtonHelpers::countDownIgnoresTaps()
{
    QWidget window;
    window.resize(375, 667);
    auto *button = new Button(QStringLiteral("点击获取"), &window);
    button->setGeometry(200, 100, 100, 34);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int taps = 0;
    connect(button, &Button::touchUpInside, this, [&] { ++taps; });

    startSixty(button);
    // Taps during the count must all be ignored: this click on the widget, the click through the
    // window at the button's centre (200 + 50, 100 + 17) and the direct sendTouchUpInside.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 17));
    advance(30000);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(250, 117));
    button->sendTouchUpInside();
    QCOMPARE(taps, 0);
    // 30 of the 60 seconds have passed, leaving 30s.
    QCOMPARE(button->title(), QStringLiteral("30s"));

    advance(30000);
    // After the full 60 seconds the countdown is over, and the same click counts as a tap.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(250, 117));
    QCOMPARE(taps, 1);
}

void tst_ButtonHelpers::countDownEdgeCases()
{
    {
        // Zero restores the done look on its first tick.
        Button button(QStringLiteral("x"));
        // With zero seconds, the immediate first tick already ends the countdown.
        qn::startWithTime(&button, 0, QStringLiteral("点击获取"), QStringLiteral("s"), kMain, kCounting);
        QCOMPARE(button.title(), QStringLiteral("点击获取"));
        QCOMPARE(button.backgroundColor(), kMain);
        QVERIFY(button.isUserInteractionEnabled());
        QVERIFY(!qn::isCountingDown(&button));
        QCOMPARE(RepeatingTimer::manualTimerCount(), 0);
    }
    {
        // A second countdown on the same button replaces the first.
        Button button;
        startSixty(&button);
        advance(20000);
        // Restarting 20 s in: the new count shows 05 with its own suffix, and only one timer
        // exists.
        qn::startWithTime(&button, 5, QStringLiteral("重新获取"), QStringLiteral("秒"), kMain, kCounting);
        QCOMPARE(button.title(), QStringLiteral("05秒"));
        QCOMPARE(RepeatingTimer::manualTimerCount(), 1);
        advance(5000);
        QCOMPARE(button.title(), QStringLiteral("重新获取"));
        // Sixty more seconds: the replaced countdown left no tick behind to retitle the button.
        advance(60000);
        QCOMPARE(button.title(), QStringLiteral("重新获取"));
    }
    {
        // The button goes away mid-count (its screen was closed): nothing is left ticking.
        auto *button = new Button;
        startSixty(button);
        advance(3000);
        delete button;
        // Deleting the button removes its timer at once.
        QCOMPARE(RepeatingTimer::manualTimerCount(), 0);
        // Moving the clock afterwards must not reach the deleted button.
        advance(60000);
    }
    {
        // Stopped mid-count (its code is of no use any more): the done look at once,
        // touches back on, and no tick after.
        Button button;
        button.setBackgroundColor(kWaiting);
        startSixty(&button);
        advance(12000);
        // Stopping restores kMain, not the kWaiting background that was set before the start.
        qn::stopCountDown(&button);
        verifyDone(button);
        if (QTest::currentTestFailed())
            return;
        advance(60000);
        QCOMPARE(button.title(), QStringLiteral("点击获取"));
        // Without a countdown there is nothing to stop.
        button.setTitle(QStringLiteral("x"));
        // Stopping with no countdown running must leave the title untouched.
        qn::stopCountDown(&button);
        QCOMPARE(button.title(), QStringLiteral("x"));
    }
    // Each of the three helpers is given null and must not fail.
    qn::startWithTime(nullptr, 60, QStringLiteral("点击获取"), QStringLiteral("s"), kMain, kCounting);
    QVERIFY(!qn::isCountingDown(nullptr));
    qn::stopCountDown(nullptr);
}

VELKO_TEST_MAIN(tst_ButtonHelpers)
#include "tst_buttonhelpers.moc"
