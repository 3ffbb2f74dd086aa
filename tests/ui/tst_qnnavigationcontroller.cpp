/*
 * Checks how the app's navigation stack dresses and moves screens: the bar's colours, flat opaque
 * 64-pixel look and back image, no back button on a first screen, a back image button on a pushed
 * second screen, a slide on each accepted push even when none is asked for, a pop from the back
 * button, and pushes it refuses leaving both the screen and the stack as they were. init builds a
 * fresh window around a stack holding one root screen and waits until it is exposed. cleanup
 * deletes only the window, so m_nav and m_root are never deleted on their own.
 */
#include "platform/text/Images.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/BarButtonItemHelpers.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QtTest>

class tst_QNNavigationController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void barLook();
    void firstScreenHasNoBackButton();
    void secondScreenGetsBackImageAndSlides_data();
    void secondScreenGetsBackImageAndSlides();
    void backButtonPops();
    void refusedPushLeavesTheScreenAlone_data();
    void refusedPushLeavesTheScreenAlone();

private:
    Window *m_window = nullptr;
    QNNavigationController *m_nav = nullptr;
    ViewController *m_root = nullptr;
};

void tst_QNNavigationController::init()
{
    // The switch is global and backButtonPops turns it off, so every test starts by turning it
    // back on.
    NavigationController::setAnimationsEnabled(true);
    m_window = new Window;
    m_window->resize(375, 667);
    m_root = new QNBaseViewController;
    m_root->setTitle(QStringLiteral("自选股"));
    m_nav = new QNNavigationController(m_root);
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_QNNavigationController::cleanup()
{
    delete m_window;
}

void tst_QNNavigationController::barLook()
{
    NavigationBar *bar = m_nav->navigationBar();
    // The bar's look is fixed by the stack itself; nothing in init sets these values.
    QCOMPARE(bar->backgroundColor(), QColor(0xed, 0x32, 0x32));
    QCOMPARE(bar->titleColor(), QColor(Qt::white));
    QCOMPARE(bar->tintColor(), QColor(Qt::white));
    QVERIFY(!bar->showsShadow());
    QVERIFY(!bar->isTranslucent());
    QCOMPARE(bar->height(), 64);
    QVERIFY(Images::exists(QStringLiteral("navigation_back")));
}

void tst_QNNavigationController::firstScreenHasNoBackButton()
{
    QCOMPARE(m_root->navigationItem()->leftBarButtonItem(), nullptr);
    QCOMPARE(m_nav->navigationBar()->leftWidget(), nullptr);
    // A stack made empty and then pushed onto is the same case.
    auto *nav = new QNNavigationController;
    auto *first = new QNBaseViewController;
    nav->pushViewController(first, false);
    QCOMPARE(first->navigationItem()->leftBarButtonItem(), nullptr);
    // This second stack was never put in a window, so the test deletes it itself.
    delete nav;
}

void tst_QNNavigationController::secondScreenGetsBackImageAndSlides_data()
{
    QTest::addColumn<bool>("animatedArgument");
    QTest::newRow("animated push") << true;
    // This row shows the argument does not decide: the push is still reported as animated.
    QTest::newRow("push asked without animation still slides") << false;
}

void tst_QNNavigationController::secondScreenGetsBackImageAndSlides()
{
    QFETCH(bool, animatedArgument);
    auto *second = new QNBaseViewController;
    QSignalSpy finished(m_nav, &NavigationController::transitionFinished);
    m_nav->pushViewController(second, animatedArgument);
    // Read straight after the push: the slide is still running, yet the back button is already in
    // the bar.
    QVERIFY(m_nav->isAnimating());
    QVERIFY(m_nav->lastTransitionWasAnimated());
    QWidget *left = m_nav->navigationBar()->leftWidget();
    QVERIFY(left);
    QCOMPARE(qn::imageNameOfBarButton(left), QStringLiteral("navigation_back"));
    QCOMPARE(left->size(), QSize(40, 30));
    // Waits at most two seconds for the slide to end before the top screen is read.
    QVERIFY(finished.wait(2000));
    QCOMPARE(m_nav->topViewController(), second);
    // The two-line title is set on the settled top screen, before the window is saved as an image.
    second->setTitle(QStringLiteral("浦发银行\nSH:600000"));
    second->configureTwoLinesTitle();
    Screenshot::save(m_window, QStringLiteral("qn_navigation_pushed"));
}

void tst_QNNavigationController::backButtonPops()
{
    // With animations off, the push and the pop both finish inside their calls, so the stack is
    // read at once without waiting.
    NavigationController::setAnimationsEnabled(false);
    auto *second = new QNBaseViewController;
    m_nav->pushViewController(second, true);
    QWidget *left = m_nav->navigationBar()->leftWidget();
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(m_nav->viewControllers(), QList<ViewController *>{m_root});
}

void tst_QNNavigationController::refusedPushLeavesTheScreenAlone_data()
{
    QTest::addColumn<QString>("pushed");
    QTest::addColumn<bool>("taken");
    // The second click of a double click on a row: the same screen again while the
    // first slides in.
    QTest::newRow("the screen sliding in, again") << "repeat" << false;
    // The stack pushed onto itself.
    QTest::newRow("the stack itself") << "stack" << false;
    // Pushing a screen the stack already holds returns true, yet the checks below find the stack
    // and that screen's bar unchanged.
    QTest::newRow("a screen already in the stack") << "root" << true;
    QTest::newRow("another screen") << "other" << true;
}

// The back button goes to a screen the stack took in, and only then: a screen it
// refused goes back to its caller as it came, and one already there keeps its bar.
void tst_QNNavigationController::refusedPushLeavesTheScreenAlone()
{
    QFETCH(QString, pushed);
    QFETCH(bool, taken);
    auto *first = new QNBaseViewController;
    first->setTitle(QStringLiteral("浦发银行"));
    // first is still sliding in when the second push arrives, which is the double-click case the
    // rows describe.
    QVERIFY(m_nav->pushViewController(first, true));
    QVERIFY(m_nav->isAnimating());

    // Owns the screen the test makes for the repeat and other rows; it is deleted at the end
    // unless the stack took it.
    std::unique_ptr<QNBaseViewController> own;
    ViewController *screen = nullptr;
    if (pushed == QLatin1String("repeat") || pushed == QLatin1String("other")) {
        own = std::make_unique<QNBaseViewController>();
        own->setTitle(pushed == QLatin1String("repeat") ? first->title() : QStringLiteral("招商银行"));
        screen = own.get();
    } else if (pushed == QLatin1String("stack")) {
        screen = m_nav;
    } else {
        screen = m_root;
    }
    // When the back button comes, the stack already holds the screen.
    QList<bool> heldWhenDressed;
    // Each change to the pushed screen's navigation item logs whether the stack already held the
    // screen at that moment.
    connect(screen->navigationItem(), &NavigationItem::changed, this, [&] {
        heldWhenDressed << m_nav->viewControllers().contains(screen);
    });
    // Pushed with animation turned off in the argument, while the first push is still running.
    QCOMPARE(m_nav->pushViewController(screen, false), taken);
    if (pushed == QLatin1String("other")) {
        // A new screen on the stack: its back button, and it slides although asked not to.
        own.release();
        // The item changed exactly once, and by then the screen was already in the stack.
        QCOMPARE(heldWhenDressed, QList<bool>{true});
        QCOMPARE(qn::imageNameOfBarButton(screen->navigationItem()->leftBarButtonItem()->customView()),
                 QStringLiteral("navigation_back"));
        QVERIFY(m_nav->isAnimating());
        QVERIFY(m_nav->lastTransitionWasAnimated());
        QCOMPARE(m_nav->topViewController(), screen);
        return;
    }
    // Every refused or already-held screen gets no back button, and its navigation item never
    // changes.
    QCOMPARE(screen->navigationItem()->leftBarButtonItem(), nullptr);
    QCOMPARE(heldWhenDressed, QList<bool>());
    // A refused new screen was not adopted: it has no parent, no parent screen, and its view was
    // never loaded.
    if (own) {
        QCOMPARE(own->parent(), nullptr);
        QCOMPARE(own->parentViewController(), nullptr);
        QVERIFY(!own->isViewLoaded());
    }
    QCOMPARE(m_nav->viewControllers(), (QList<ViewController *>{m_root, first}));
    // The first push's slide goes on undisturbed.
    QVERIFY(m_nav->isAnimating());
}

VELKO_TEST_MAIN(tst_QNNavigationController)
#include "tst_qnnavigationcontroller.moc"
