// The rest of a double click whose first click changed what lies under the pointer:
// it reaches nothing when it belongs to that double click by the events' own times,
// and a click after the platform's interval is the user's next one, whatever the wall
// clock says.
#include "platform/ui/PointerShield.h"
#include "support/SplitDoubleClick.h"
#include "support/TestMain.h"

#include <QPushButton>
#include <QStyleHints>
#include <QTimer>
#include <QtTest>

namespace {

// What the first click does to the button it lands on.
enum class FirstClick {
    HidesIt,            // its place goes to the button under it (one widget swapped for another)
    DeletesIt,          // as above, the button deleted rather than hidden
    HidesItOnTheAnswer, // as the first, once an answer lands between the two clicks
    OpensAnOverlay,     // an overlay with a button comes up at the same spot
    ClosesItsOverlay,   // the button sits on an overlay that goes away (a pop, an alert answered)
};

// The window's contents: a button under another one at the same spot.
struct Spot {
    QPushButton *under = nullptr;
    QPointer<QPushButton> top;
    int underClicks = 0;
    int underPresses = 0;
    int topClicks = 0;
    bool changed = false; // what the first click set off has happened
};

class PressCounter : public QObject
{
public:
    explicit PressCounter(int *presses, QObject *parent)
        : QObject(parent)
        , m_presses(presses)
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            ++*m_presses;
        return false;
    }

private:
    int *m_presses;
};

} // namespace

Q_DECLARE_METATYPE(FirstClick)

class tst_PointerShield : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void restOfTheDoubleClickReachesNothing_data();
    void restOfTheDoubleClickReachesNothing();
    void overlayGoneLeavesTheWindowAlone();
    void lateChangeStillTakesTheRestOfItsDoubleClick_data();
    void lateChangeStillTakesTheRestOfItsDoubleClick();
    void goesOnceNoPressCanPair();
    void nothingLaidAfterADoubleClick();
    void nothingLaidForAPressPastItsInterval();
    void otherButtonIsAClickOfItsOwn_data();
    void otherButtonIsAClickOfItsOwn();
    void clickElsewhereIsTheUsersNext();

private:
    Spot makeSpot(FirstClick firstClick);
    QPoint centre() const { return QPoint(187, 300); }
    // Waits until the shield over the window has looked whether it can go: a main
    // thread that handles nothing of the pointer meanwhile is a busy one.
    void letTheShieldLook();

    QWidget *m_window = nullptr;
    QPointer<QWidget> m_overlay;
};

void tst_PointerShield::init()
{
    // However slow the machine, the wall clock never ends a shield before its second click:
    // which click belongs to the double click is told by the events' times alone.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    m_window = new QWidget;
    m_window->setFixedSize(375, 667);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_PointerShield::cleanup()
{
    delete m_window;
    m_window = nullptr;
    PointerShield::setHoldMilliseconds(-1);
}

Spot tst_PointerShield::makeSpot(FirstClick firstClick)
{
    Spot spot;
    const QRect area(QPoint(0, 0), QSize(200, 60));
    spot.under = new QPushButton(QStringLiteral("下面"), m_window);
    spot.under->setGeometry(area.translated(centre() - area.center()));
    spot.under->show();
    spot.under->installEventFilter(new PressCounter(&spot.underPresses, spot.under));
    connect(spot.under, &QPushButton::clicked, this, [&spot] { ++spot.underClicks; });

    QWidget *parent = m_window;
    if (firstClick == FirstClick::ClosesItsOverlay) {
        m_overlay = new QWidget(m_window);
        m_overlay->setGeometry(m_window->rect());
        m_overlay->show();
        parent = m_overlay;
    }
    spot.top = new QPushButton(QStringLiteral("上面"), parent);
    spot.top->setGeometry(spot.under->geometry());
    spot.top->show();
    spot.top->raise();
    QPushButton *top = spot.top;
    connect(top, &QPushButton::clicked, this, [this, &spot, top, firstClick] {
        ++spot.topClicks;
        switch (firstClick) {
        case FirstClick::HidesIt:
            top->hide();
            spot.changed = true;
            break;
        case FirstClick::DeletesIt:
            connect(top, &QObject::destroyed, this, [&spot] { spot.changed = true; });
            top->deleteLater();
            break;
        case FirstClick::HidesItOnTheAnswer:
            QTimer::singleShot(0, top, [top, &spot] {
                top->hide();
                spot.changed = true;
            });
            break;
        case FirstClick::OpensAnOverlay: {
            m_overlay = new QWidget(m_window);
            m_overlay->setGeometry(m_window->rect());
            auto *button = new QPushButton(QStringLiteral("覆盖"), m_overlay);
            button->setGeometry(top->geometry());
            // The overlay's own button counts as what lies under the pointer now.
            connect(button, &QPushButton::clicked, this, [&spot] { ++spot.underClicks; });
            m_overlay->show();
            PointerShield::holdWhileShown(m_overlay);
            spot.changed = true;
            break;
        }
        case FirstClick::ClosesItsOverlay:
            m_overlay->hide();
            PointerShield::holdOver(m_window);
            spot.changed = true;
            break;
        }
    });
    return spot;
}

void tst_PointerShield::restOfTheDoubleClickReachesNothing_data()
{
    QTest::addColumn<FirstClick>("firstClick");
    QTest::addColumn<int>("apart"); // milliseconds from the first press to the second, on the events' clock
    QTest::addColumn<bool>("taken");

    const QList<std::pair<const char *, FirstClick>> roads{{"hidden", FirstClick::HidesIt},
                                                           {"deleted", FirstClick::DeletesIt},
                                                           {"hidden on the answer", FirstClick::HidesItOnTheAnswer},
                                                           {"overlay opened", FirstClick::OpensAnOverlay},
                                                           {"overlay closed", FirstClick::ClosesItsOverlay}};
    for (const auto &[name, road] : roads) {
        QTest::addRow("%s, 80 ms", name) << road << 80 << true;
        QTest::addRow("%s, 350 ms", name) << road << 350 << true;
        QTest::addRow("%s, 450 ms (a click of its own)", name) << road << 450 << false;
    }
}

void tst_PointerShield::restOfTheDoubleClickReachesNothing()
{
    QFETCH(FirstClick, firstClick);
    QFETCH(int, apart);
    QFETCH(bool, taken);
    QCOMPARE(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 400);
    Spot spot = makeSpot(firstClick);
    QWindow *window = m_window->windowHandle();

    SplitDoubleClick::firstClick(window, centre());
    QCOMPARE(spot.topClicks, 1);
    // Whatever the first click set off has happened before the second comes.
    QTRY_VERIFY(spot.changed);
    QCOMPARE(spot.underPresses, 0);

    SplitDoubleClick::secondClick(window, centre(), apart);
    QCOMPARE(spot.topClicks, 1);
    QCOMPARE(spot.underClicks, taken ? 0 : 1);
    if (firstClick != FirstClick::OpensAnOverlay)
        QCOMPARE(spot.underPresses, taken ? 0 : 1);
    // Nothing of that double click is held any more: the next click is the user's.
    QVERIFY(!PointerShield::over(m_window));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre());
    QCOMPARE(spot.underClicks, taken ? 1 : 2);
}

// A shield laid for what a click opened goes with it: once it is closed (from the
// keyboard, by code), the window takes the rest of the double click as any click.
void tst_PointerShield::overlayGoneLeavesTheWindowAlone()
{
    Spot spot = makeSpot(FirstClick::OpensAnOverlay);
    QWindow *window = m_window->windowHandle();
    SplitDoubleClick::firstClick(window, centre());
    QVERIFY(PointerShield::over(m_window));
    m_overlay->hide();
    QVERIFY(!PointerShield::over(m_window));
    SplitDoubleClick::secondClick(window, centre(), 200);
    // It reaches the button the first click opened the overlay with.
    QCOMPARE(spot.topClicks, 2);
}

void tst_PointerShield::letTheShieldLook()
{
    PointerShield *shield = PointerShield::over(m_window);
    QVERIFY(shield);
    QSignalSpy looked(shield->findChild<QTimer *>(), &QTimer::timeout);
    QVERIFY(looked.wait());
}

void tst_PointerShield::lateChangeStillTakesTheRestOfItsDoubleClick_data()
{
    QTest::addColumn<bool>("byTheAnswer");
    QTest::addColumn<int>("apart");
    QTest::addColumn<bool>("taken");
    for (const bool byTheAnswer : {false, true}) {
        const char *road = byTheAnswer ? "changed by a late answer" : "changed by the click";
        QTest::addRow("%s, 350 ms", road) << byTheAnswer << 350 << true;
        QTest::addRow("%s, 450 ms (a click of its own)", road) << byTheAnswer << 450 << false;
    }
}

// The main thread is busy after the first click (a late answer, a long layout) while
// the second click waits in the queue, and the shield's timer is handled before it:
// the second click is still told by its own time, not by how long ago the first one
// was handled.
void tst_PointerShield::lateChangeStillTakesTheRestOfItsDoubleClick()
{
    QFETCH(bool, byTheAnswer);
    QFETCH(int, apart);
    QFETCH(bool, taken);
    // The shield looks whether it can go as often as it can.
    PointerShield::setHoldMilliseconds(1);
    Spot spot = makeSpot(FirstClick::HidesIt);
    if (byTheAnswer)
        disconnect(spot.top, &QPushButton::clicked, this, nullptr);
    QWindow *window = m_window->windowHandle();
    SplitDoubleClick::firstClick(window, centre());
    if (byTheAnswer) {
        QCoreApplication::processEvents();
        spot.top->hide();
    }
    letTheShieldLook();

    SplitDoubleClick::secondClick(window, centre(), apart);
    QCOMPARE(spot.underClicks, taken ? 0 : 1);
    QCOMPARE(spot.underPresses, taken ? 0 : 1);
    QVERIFY(!PointerShield::over(m_window));
}

// A shield the user never clicks again goes once a pointer event stamped past its
// interval says that no second click can come; until then, whatever the wall clock
// says, it stays.
void tst_PointerShield::goesOnceNoPressCanPair()
{
    PointerShield::setHoldMilliseconds(1);
    Spot spot = makeSpot(FirstClick::HidesIt);
    QWindow *window = m_window->windowHandle();
    SplitDoubleClick::firstClick(window, centre());
    QPointer<PointerShield> shield = PointerShield::over(m_window);
    letTheShieldLook();
    // The hand moves a little within the interval.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseMove(window, centre() + QPoint(1, 0), 200);
    letTheShieldLook();
    QCOMPARE(PointerShield::over(m_window), shield.data());

    QTest::mouseMove(window, centre() + QPoint(2, 0), 300);
    QVERIFY(!PointerShield::over(m_window));
    QTRY_VERIFY(shield.isNull());
    QCOMPARE(spot.underPresses, 0);
}
// A press that was the second of a double click leaves nothing to take: what its
// release changes is the user's to click at once.
void tst_PointerShield::nothingLaidAfterADoubleClick()
{
    Spot spot = makeSpot(FirstClick::HidesIt);
    disconnect(spot.top, &QPushButton::clicked, this, nullptr);
    QWindow *window = m_window->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, {}, centre());
    spot.top->hide();
    PointerShield::holdOver(m_window);
    QVERIFY(!PointerShield::over(m_window));
    // Even a click that comes at once.
    SplitDoubleClick::secondClick(window, centre());
    QCOMPARE(spot.underClicks, 1);
}

// A change that comes after the pointer moved on past the interval of the last press
// (the user waited, then an answer landed) holds nothing: no click can pair with it.
void tst_PointerShield::nothingLaidForAPressPastItsInterval()
{
    Spot spot = makeSpot(FirstClick::HidesIt);
    disconnect(spot.top, &QPushButton::clicked, this, nullptr);
    QWindow *window = m_window->windowHandle();
    SplitDoubleClick::firstClick(window, centre());
    // QTest's clock stamps it a double-click interval after that click.
    QTest::mouseMove(window, centre() + QPoint(1, 0));
    spot.top->hide();
    PointerShield::holdOver(m_window);
    QVERIFY(m_window->findChildren<PointerShield *>().isEmpty());
}

void tst_PointerShield::otherButtonIsAClickOfItsOwn_data()
{
    QTest::addColumn<Qt::MouseButton>("first");
    QTest::addColumn<Qt::MouseButton>("second");
    QTest::addColumn<bool>("taken");
    QTest::newRow("left, then right") << Qt::LeftButton << Qt::RightButton << false;
    QTest::newRow("right, then left") << Qt::RightButton << Qt::LeftButton << false;
    QTest::newRow("right, then right") << Qt::RightButton << Qt::RightButton << true;
}

// Presses of two buttons make no double click, however close: the second one is a
// click of its own and reaches what lies under it.
void tst_PointerShield::otherButtonIsAClickOfItsOwn()
{
    QFETCH(Qt::MouseButton, first);
    QFETCH(Qt::MouseButton, second);
    QFETCH(bool, taken);
    Spot spot = makeSpot(FirstClick::HidesIt);
    disconnect(spot.top, &QPushButton::clicked, this, nullptr);
    QWindow *window = m_window->windowHandle();
    SplitDoubleClick::firstClick(window, centre(), first);
    spot.top->hide();
    QVERIFY(PointerShield::over(m_window));

    SplitDoubleClick::secondClick(window, centre(), 80, second);
    QCOMPARE(spot.underPresses, taken ? 0 : 1);
    QCOMPARE(spot.underClicks, !taken && second == Qt::LeftButton ? 1 : 0);
    QVERIFY(!PointerShield::over(m_window));
}

// Right after a click that opened something, a click far from it (the back button, a
// tab) is no double click: it reaches what it points at.
void tst_PointerShield::clickElsewhereIsTheUsersNext()
{
    Spot spot = makeSpot(FirstClick::OpensAnOverlay);
    QWindow *window = m_window->windowHandle();
    SplitDoubleClick::firstClick(window, centre());
    QVERIFY(PointerShield::over(m_window));
    int elsewhere = 0;
    auto *button = new QPushButton(QStringLiteral("返回"), m_overlay);
    button->setGeometry(10, 20, 60, 40);
    button->show();
    connect(button, &QPushButton::clicked, this, [&elsewhere] { ++elsewhere; });
    const QPoint far = button->geometry().center();
    QVERIFY((far - centre()).manhattanLength() > 4 * QGuiApplication::styleHints()->mouseDoubleClickDistance());

    SplitDoubleClick::secondClick(window, far, 200);
    QCOMPARE(elsewhere, 1);
    QVERIFY(!PointerShield::over(m_window));
}

VELKO_TEST_MAIN(tst_PointerShield)
#include "tst_pointershield.moc"
