/*
 * Tests NavigationController's stack of ViewControllers and TabBarController's tabs inside a 375
 * by 667 Window. The tests cover when views load, the order of appear and disappear hooks on push,
 * pop and tab switch, and the 64-point bar and 49-point tab bar layout. They also cover slides and
 * the input they block, refused and ignored pushes, what becomes of popped screens, and
 * PointerShield swallowing the rest of a double click after a pop. RecordingController appends
 * "name:hook" strings to the test's m_log, so each test compares exact sequences. init turns
 * animations off and makes a fresh window for each test; cleanup deletes it and resets the static
 * hold and animation switch so no test's settings reach the next.
 */
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "support/SplitDoubleClick.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {
// Records every hook it hears as "<name>:<hook>" in a log shared by the test.
class RecordingController : public ViewController
{
public:
    RecordingController(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
        // The title is the name, so the bar's title label shows it (checked as "root").
        setTitle(name);
    }

    // Set only by the refused-push test: matching identifiers make a second push during a slide
    // count as a repeat.
    void setContentIdentifier(const QString &identifier) { m_content = identifier; }
    QString contentIdentifier() const override { return m_content; }

protected:
    // Logged once per controller: view() called twice still gives one "load".
    void viewDidLoad() override { *m_log << m_name + QStringLiteral(":load"); }
    void viewWillAppear(bool) override { *m_log << m_name + QStringLiteral(":willAppear"); }
    void viewDidAppear(bool) override { *m_log << m_name + QStringLiteral(":didAppear"); }
    void viewWillDisappear(bool) override { *m_log << m_name + QStringLiteral(":willDisappear"); }
    void viewDidDisappear(bool) override { *m_log << m_name + QStringLiteral(":didDisappear"); }

private:
    QString m_name;
    // Not owned; points at the test's m_log, which outlives every controller of a test.
    QStringList *m_log;
    QString m_content;
};

// How the screen on top goes away at the first click of a double click.
enum class PopBy {
    // Each needs at least one screen under the top; the last two need a depth of 3.
    ItsOwnButton,         // its button's answer pops it
    ItsOwnButtonToRoot,   // its button's answer goes back to the root, past a screen between
    ItsOwnButtonAnimated, // as the first, sliding out; the second click comes once the slide is over
    BackButton,           // the back button, with another screen under it
};
} // namespace

// Lets PopBy be a QTest data column.
Q_DECLARE_METATYPE(PopBy)

class tst_NavigationController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void viewIsMadeOnFirstAccess();
    void barIs64PointsAndScreensFillTheRest();
    void pushAndPopCallHooksInPlatformOrder();
    void popToRootSkipsScreensInPassing();
    void defaultBackButtonPops();
    void leftItemReplacesBackButton();
    void animatedPushSlidesOnlyWhenAllowed_data();
    void animatedPushSlidesOnlyWhenAllowed();
    void pushDuringSlideFinishesTheFirst();
    void slideTakesNoInput();
    void repeatedPushDuringSlideIsRefused_data();
    void repeatedPushDuringSlideIsRefused();
    void badPushesAreIgnored();
    void poppedScreenIsDeletedUnlessTakenElsewhere();
    void tabSwitchKeepsStacksAndCallsHooks();
    void tabBarHidesForPushedScreens();
    void userTabSelectionAsksDelegate();
    void screenRunsUnderTranslucentBarWhenItAsks();
    void popTakesTheRestOfItsDoubleClick_data();
    void popTakesTheRestOfItsDoubleClick();
    void clickAfterTheIntervalReachesTheUncoveredScreen();
    void popOffScreenHoldsNothing();

private:
    // A button at the same place on `controller`'s view as on every other screen of
    // these tests: where a form's "提交" and the screen under it's "退出" both lie.
    QPushButton *buttonOn(ViewController *controller, const QString &title);
    // Made fresh in init and deleted in cleanup.
    Window *m_window = nullptr;
    QStringList m_log;
};

void tst_NavigationController::init()
{
    // Static switch: tests that want a slide turn it on themselves.
    NavigationController::setAnimationsEnabled(false);
    m_log.clear();
    m_window = new Window;
    m_window->resize(375, 667);
}

void tst_NavigationController::cleanup()
{
    delete m_window;
    m_window = nullptr;
    // Undoes the long holds some tests set, so they do not carry into the next test.
    PointerShield::setHoldMilliseconds(-1);
    NavigationController::setAnimationsEnabled(false);
}

QPushButton *tst_NavigationController::buttonOn(ViewController *controller, const QString &title)
{
    auto *button = new QPushButton(title, controller->view());
    // The same rectangle on each screen puts every screen's button under one window point; y 400
    // in the view lies well below the 64-point bar.
    button->setGeometry(20, 400, 335, 40);
    button->show();
    return button;
}

void tst_NavigationController::viewIsMadeOnFirstAccess()
{
    auto *vc = new RecordingController(QStringLiteral("a"), &m_log);
    QVERIFY(!vc->isViewLoaded());
    QWidget *v = vc->view();
    QVERIFY(v);
    QCOMPARE(vc->view(), v);
    QCOMPARE(m_log, QStringList{QStringLiteral("a:load")});
    delete vc;
}

void tst_NavigationController::barIs64PointsAndScreensFillTheRest()
{
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    QCOMPARE(nav->navigationBar()->geometry(), QRect(0, 0, 375, 64));
    // The screen starts just under the bar and takes the rest of the height: 667 - 64 = 603.
    QCOMPARE(root->view()->mapTo(m_window, QPoint(0, 0)), QPoint(0, 64));
    QCOMPARE(root->view()->size(), QSize(375, 667 - 64));
    QCOMPARE(nav->navigationBar()->titleLabel()->text(), QStringLiteral("root"));
    QCOMPARE(root->navigationController(), nav);
}

void tst_NavigationController::pushAndPopCallHooksInPlatformOrder()
{
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    QCOMPARE(m_log, (QStringList{"root:load", "root:willAppear", "root:didAppear"}));

    m_log.clear();
    auto *second = new RecordingController(QStringLiteral("second"), &m_log);
    nav->pushViewController(second, true);
    // The leaving screen's willDisappear comes before the new one loads, and both will-hooks come
    // before both did-hooks.
    QCOMPARE(m_log, (QStringList{"root:willDisappear", "second:load", "second:willAppear", "root:didDisappear",
                                 "second:didAppear"}));
    QCOMPARE(nav->topViewController(), second);
    QVERIFY(!root->view()->isVisible());
    QVERIFY(second->view()->isVisible());

    m_log.clear();
    QCOMPARE(nav->popViewControllerAnimated(true), second);
    QCOMPARE(m_log, (QStringList{"second:willDisappear", "root:willAppear", "second:didDisappear", "root:didAppear"}));
    QCOMPARE(nav->viewControllers(), QList<ViewController *>{root});
    QVERIFY(root->view()->isVisible());

    m_log.clear();
    // The root is never popped: nullptr comes back and no hook runs.
    QCOMPARE(nav->popViewControllerAnimated(true), nullptr);
    QVERIFY(m_log.isEmpty());
}

void tst_NavigationController::popToRootSkipsScreensInPassing()
{
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    nav->pushViewController(new RecordingController(QStringLiteral("b"), &m_log), false);
    nav->pushViewController(new RecordingController(QStringLiteral("c"), &m_log), false);
    m_log.clear();
    const auto popped = nav->popToRootViewControllerAnimated(true);
    // Both b and c come back, but b, never shown in passing, hears no hook.
    QCOMPARE(popped.size(), 2);
    QCOMPARE(m_log, (QStringList{"c:willDisappear", "root:willAppear", "c:didDisappear", "root:didAppear"}));
    QCOMPARE(nav->topViewController(), root);
}

void tst_NavigationController::defaultBackButtonPops()
{
    auto *nav = new NavigationController(new RecordingController(QStringLiteral("root"), &m_log));
    m_window->setRootViewController(nav);
    m_window->show();
    // With only the root there is no back button.
    QCOMPARE(nav->navigationBar()->leftWidget(), nullptr);
    nav->pushViewController(new RecordingController(QStringLiteral("b"), &m_log), false);
    QToolButton *back = nav->navigationBar()->backButton();
    QCOMPARE(nav->navigationBar()->leftWidget(), back);
    QVERIFY(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(nav->viewControllers().size(), 1);
    // Popping back to the root hides the back button again.
    QVERIFY(!back->isVisible());
}

void tst_NavigationController::leftItemReplacesBackButton()
{
    auto *nav = new NavigationController(new RecordingController(QStringLiteral("root"), &m_log));
    m_window->setRootViewController(nav);
    m_window->show();
    auto *b = new RecordingController(QStringLiteral("b"), &m_log);
    int closes = 0;
    b->navigationItem()->setLeftBarButtonItem(new BarButtonItem(QStringLiteral("关闭"), [&closes] { ++closes; }));
    auto *titleView = new QLabel(QStringLiteral("custom"));
    b->navigationItem()->setTitleView(titleView);
    nav->pushViewController(b, false);
    QWidget *left = nav->navigationBar()->leftWidget();
    QVERIFY(left);
    QVERIFY(left != nav->navigationBar()->backButton());
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(closes, 1);
    QCOMPARE(nav->navigationBar()->titleView(), titleView);
    QVERIFY(titleView->isVisible());
    nav->popViewControllerAnimated(false);
    // The popped screen's title view leaves the bar with it.
    QVERIFY(nav->navigationBar()->titleLabel());
}

void tst_NavigationController::animatedPushSlidesOnlyWhenAllowed_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("animatedArgument");
    QTest::addColumn<bool>("slides");
    // It slides only when both the static switch and the push's own argument allow it.
    QTest::newRow("animations on, animated push") << true << true << true;
    QTest::newRow("animations on, push without animation") << true << false << false;
    QTest::newRow("animations off, animated push") << false << true << false;
}

void tst_NavigationController::animatedPushSlidesOnlyWhenAllowed()
{
    QFETCH(bool, enabled);
    QFETCH(bool, animatedArgument);
    QFETCH(bool, slides);
    NavigationController::setAnimationsEnabled(enabled);
    auto *nav = new NavigationController(new RecordingController(QStringLiteral("root"), &m_log));
    m_window->setRootViewController(nav);
    m_window->show();
    auto *b = new RecordingController(QStringLiteral("b"), &m_log);
    m_log.clear();
    // transitionFinished fires once per push, whether it slid or not.
    QSignalSpy finished(nav, &NavigationController::transitionFinished);
    nav->pushViewController(b, animatedArgument);
    QCOMPARE(nav->isAnimating(), slides);
    QCOMPARE(nav->lastTransitionWasAnimated(), slides);
    if (slides) {
        // Mid-slide the new screen is still partly off to the right, and has not appeared yet.
        QVERIFY(b->view()->x() > 0);
        QCOMPARE(m_log.last(), QStringLiteral("b:willAppear"));
        QVERIFY(finished.wait(2000));
    }
    QCOMPARE(finished.size(), 1);
    QCOMPARE(b->view()->pos(), QPoint(0, 0));
    QCOMPARE(m_log.last(), QStringLiteral("b:didAppear"));
}

void tst_NavigationController::pushDuringSlideFinishesTheFirst()
{
    NavigationController::setAnimationsEnabled(true);
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    m_log.clear();
    auto *b = new RecordingController(QStringLiteral("b"), &m_log);
    auto *c = new RecordingController(QStringLiteral("c"), &m_log);
    nav->pushViewController(b, true);
    nav->pushViewController(c, true);
    // The second push finishes b's slide at once (b:didAppear) before b starts to leave for c,
    // whose slide then runs.
    QCOMPARE(m_log, (QStringList{"root:willDisappear", "b:load", "b:willAppear", "root:didDisappear", "b:didAppear",
                                 "b:willDisappear", "c:load", "c:willAppear"}));
    QTRY_VERIFY(!nav->isAnimating());
    QCOMPARE(m_log.last(), QStringLiteral("c:didAppear"));
    // c's finished slide leaves b hidden beneath it.
    QVERIFY(!b->view()->isVisible());
}

void tst_NavigationController::slideTakesNoInput()
{
    NavigationController::setAnimationsEnabled(true);
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // The root screen: a text field with the focus and a button that opens the next screen.
    auto *field = new QLineEdit(root->view());
    field->setGeometry(10, 10, 200, 30);
    auto *open = new QPushButton(QStringLiteral("打开"), root->view());
    open->setGeometry(10, 100, 200, 40);
    field->show();
    open->show();
    // The focused field would take the X key if keys reached it during the slide.
    field->setFocus();
    int opened = 0;
    connect(open, &QPushButton::clicked, this, [&] {
        ++opened;
        nav->pushViewController(new RecordingController(QStringLiteral("next %1").arg(opened), &m_log), true);
    });
    QWindow *window = m_window->windowHandle();
    const QPoint onButton = open->mapTo(m_window, open->rect().center());
    // This first click starts the slide; the clicks and key below come while it runs.
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    QVERIFY(nav->isAnimating());
    // During the slide the covered screen hears neither the pointer nor the keys; nor
    // does the bar.
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    QTest::keyClick(window, Qt::Key_X);
    // A point in the bar, at its left edge and half its height, where a back button lies.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, NavigationBar::kHeight / 2));
    QCOMPARE(opened, 1);
    QVERIFY(field->text().isEmpty());
    QTRY_VERIFY(!nav->isAnimating());
    QCOMPARE(nav->viewControllers().size(), 2);
    // At rest the stack takes input again: a click after the interval of the last one
    // (QTest's clock moves on by one after every click) is no part of its double click.
    nav->popViewControllerAnimated(false);
    QTest::mouseClick(window, Qt::LeftButton, {}, onButton);
    QCOMPARE(opened, 2);
    QTRY_VERIFY(!nav->isAnimating());
}

void tst_NavigationController::repeatedPushDuringSlideIsRefused_data()
{
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("firstContent");
    QTest::addColumn<QString>("secondTitle");
    QTest::addColumn<QString>("secondContent");
    QTest::addColumn<bool>("refused");

    // As the rows show, two screens count as the same when their content identifiers match or,
    // both being empty, when their titles do; a matching title alone does not when the identifiers
    // differ.
    QTest::newRow("same title") << "贵州茅台" << "" << "贵州茅台" << "" << true;
    QTest::newRow("other title") << "贵州茅台" << "" << "平安银行" << "" << false;
    QTest::newRow("same content, other title") << "贵州茅台" << "sh600519" << "茅台" << "sh600519" << true;
    QTest::newRow("other content, same title") << "个股" << "sh600519" << "个股" << "sz000001" << false;
}

void tst_NavigationController::repeatedPushDuringSlideIsRefused()
{
    QFETCH(QString, firstTitle);
    QFETCH(QString, firstContent);
    QFETCH(QString, secondTitle);
    QFETCH(QString, secondContent);
    QFETCH(bool, refused);

    NavigationController::setAnimationsEnabled(true);
    auto *nav = new NavigationController(new RecordingController(QStringLiteral("root"), &m_log));
    m_window->setRootViewController(nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *first = new RecordingController(firstTitle, &m_log);
    first->setContentIdentifier(firstContent);
    // A QPointer, so the test can see the refusal did not delete the screen.
    QPointer<RecordingController> second = new RecordingController(secondTitle, &m_log);
    second->setContentIdentifier(secondContent);
    auto *other = new RecordingController(QStringLiteral("上证指数"), &m_log);
    QVERIFY(nav->pushViewController(first, true));
    // pushViewController returns false when it refuses.
    QCOMPARE(nav->pushViewController(second, true), !refused);
    QCOMPARE(nav->topViewController(), refused ? first : second.data());
    QTRY_VERIFY(!nav->isAnimating());
    // Root and first only, or root, first and second.
    QCOMPARE(nav->viewControllers().size(), refused ? 2 : 3);
    // A refused screen stays whole with its caller, who may still use it.
    QVERIFY(second);
    if (refused) {
        QCOMPARE(second->parent(), nullptr);
        QVERIFY(!second->isViewLoaded());
        QCOMPARE(second->navigationController(), nullptr);
        // The refused screen belongs to the test, which must delete it.
        delete second.data();
    }
    // Another screen is pushed as before.
    QVERIFY(nav->pushViewController(other, true));
    QCOMPARE(nav->topViewController(), other);
    QTRY_VERIFY(!nav->isAnimating());
    QCOMPARE(nav->viewControllers().size(), refused ? 3 : 4);
}

void tst_NavigationController::badPushesAreIgnored()
{
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    // A null controller is refused.
    QVERIFY(!nav->pushViewController(nullptr, false));
    // Already there: the stack keeps it, where it is.
    QVERIFY(nav->pushViewController(root, false));
    // A controller cannot be pushed onto itself.
    QVERIFY(!nav->pushViewController(nav, false));
    QCOMPARE(nav->viewControllers(), QList<ViewController *>{root});
    RecordingController stranger(QStringLiteral("stranger"), &m_log);
    // popToViewController with a screen not in the stack pops nothing and returns an empty list.
    QCOMPARE(nav->popToViewController(&stranger, false).size(), 0);
    QCOMPARE(nav->viewControllers(), QList<ViewController *>{root});
    // Never set on a window, so the test deletes it.
    delete nav;
}

void tst_NavigationController::poppedScreenIsDeletedUnlessTakenElsewhere()
{
    auto *nav = new NavigationController(new RecordingController(QStringLiteral("root"), &m_log));
    auto *other = new NavigationController(new RecordingController(QStringLiteral("root2"), &m_log));
    QPointer<ViewController> dropped = new RecordingController(QStringLiteral("dropped"), &m_log);
    QPointer<ViewController> moved = new RecordingController(QStringLiteral("moved"), &m_log);
    nav->pushViewController(dropped, false);
    QCOMPARE(nav->popViewControllerAnimated(false), dropped.data());
    nav->pushViewController(moved, false);
    nav->popViewControllerAnimated(false);
    other->pushViewController(moved, false);
    // The popped screen that nobody took is deleted, but not at once, hence the wait.
    QTRY_VERIFY(dropped.isNull());
    // Lets any deferred deletion run, so moved's survival is not merely early.
    QCoreApplication::processEvents();
    QVERIFY(!moved.isNull());
    QCOMPARE(moved->navigationController(), other);
    delete nav;
    delete other;
}

void tst_NavigationController::tabSwitchKeepsStacksAndCallsHooks()
{
    auto *tabs = new TabBarController;
    auto *navA = new NavigationController(new RecordingController(QStringLiteral("a"), &m_log));
    auto *navB = new NavigationController(new RecordingController(QStringLiteral("b"), &m_log));
    tabs->setViewControllers({navA, navB});
    m_window->setRootViewController(tabs);
    m_window->show();
    // Only the selected first tab loads; b loads at its first switch.
    QCOMPARE(m_log, (QStringList{"a:load", "a:willAppear", "a:didAppear"}));
    auto *a2 = new RecordingController(QStringLiteral("a2"), &m_log);
    navA->pushViewController(a2, false);
    QCOMPARE(a2->tabBarController(), tabs);

    m_log.clear();
    tabs->setSelectedIndex(1);
    // The hooks go to a2, the top of tab a's stack, not its root.
    QCOMPARE(m_log, (QStringList{"a2:willDisappear", "b:load", "b:willAppear", "a2:didDisappear", "b:didAppear"}));
    m_log.clear();
    // Out-of-range indices change nothing and call no hook.
    tabs->setSelectedIndex(7);
    tabs->setSelectedIndex(-1);
    QCOMPARE(tabs->selectedIndex(), 1);
    QVERIFY(m_log.isEmpty());

    tabs->setSelectedIndex(0);
    // Back on tab a, its stack still shows a2.
    QCOMPARE(m_log, (QStringList{"b:willDisappear", "a2:willAppear", "b:didDisappear", "a2:didAppear"}));
    QCOMPARE(navA->topViewController(), a2);
    QVERIFY(a2->view()->isVisible());
    QVERIFY(!navB->view()->isVisible());
}

void tst_NavigationController::tabBarHidesForPushedScreens()
{
    auto *tabs = new TabBarController;
    auto *root = new RecordingController(QStringLiteral("a"), &m_log);
    auto *nav = new NavigationController(root);
    tabs->setViewControllers({nav, new NavigationController(new RecordingController(QStringLiteral("b"), &m_log))});
    m_window->setRootViewController(tabs);
    m_window->show();
    QVERIFY(tabs->tabBar()->isVisible());
    // The tab bar lies along the bottom at y 618 (667 - 49); the root view gets 667 - 64 - 49 =
    // 554.
    QCOMPARE(tabs->tabBar()->geometry(), QRect(0, 667 - 49, 375, 49));
    QCOMPARE(root->view()->height(), 667 - 64 - 49);

    auto *plain = new RecordingController(QStringLiteral("plain"), &m_log);
    nav->pushViewController(plain, false);
    QVERIFY(tabs->tabBar()->isVisible());
    auto *full = new RecordingController(QStringLiteral("full"), &m_log);
    // Only a screen that asks hides the tab bar, and then takes the 49 points back.
    full->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(full, false);
    QVERIFY(!tabs->tabBar()->isVisible());
    QCOMPARE(full->view()->height(), 667 - 64);
    nav->popViewControllerAnimated(false);
    // Popping it shows the tab bar again.
    QVERIFY(tabs->tabBar()->isVisible());
}

namespace {
class Refuser : public QObject, public TabBarControllerDelegate
{
public:
    // The tab index to refuse; at -1 no listed controller is refused.
    int refused = -1;
    QList<ViewController *> selected;
    bool shouldSelectViewController(TabBarController *tabs, ViewController *c) override
    {
        return tabs->viewControllers().indexOf(c) != refused;
    }
    void didSelectViewController(TabBarController *, ViewController *c) override { selected << c; }
};
} // namespace

void tst_NavigationController::userTabSelectionAsksDelegate()
{
    auto *tabs = new TabBarController;
    QList<ViewController *> pages;
    for (const char *name : {"a", "b", "c"}) {
        auto *page = new RecordingController(QString::fromLatin1(name), &m_log);
        // The true flag sets the colour titleColorFor reports for true; the false one stays at the
        // appearance default.
        page->tabBarItem()->setTitleColor(QColor(0xed, 0x32, 0x32), true);
        pages << page;
    }
    tabs->setViewControllers(pages);
    m_window->setRootViewController(tabs);
    m_window->show();
    auto *delegate = new Refuser;
    delegate->refused = 2;
    tabs->setDelegate(delegate);
    QList<int> handled;
    tabs->setDidSelectHandler([&handled](int index) { handled << index; });
    TabBar *bar = tabs->tabBar();
    QCOMPARE(bar->titleColorFor(1, true), QColor(0xed, 0x32, 0x32));
    QCOMPARE(bar->titleColorFor(1, false), TabBar::appearance().normalTitleColor);

    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(1).center());
    QCOMPARE(tabs->selectedIndex(), 1);
    // The delegate refuses index 2: the selection stays 1, and neither delegate nor handler hears
    // of it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(2).center());
    QCOMPARE(tabs->selectedIndex(), 1);
    QCOMPARE(delegate->selected, QList<ViewController *>{pages.at(1)});
    QCOMPARE(handled, QList<int>{1});

    // A delegate that goes away is no longer called.
    delete delegate;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(2).center());
    QCOMPARE(tabs->selectedIndex(), 2);
    QCOMPARE(handled, (QList<int>{1, 2}));
}

// Only a screen that asks runs under the bar, and only while the bar is
// translucent; the screens above it sit below the bar again.
void tst_NavigationController::screenRunsUnderTranslucentBarWhenItAsks()
{
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    root->setExtendsUnderTranslucentBar(true);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    NavigationBar *bar = nav->navigationBar();
    // Asking is not enough while the bar is opaque: the screen stays under the bar.
    bar->setTranslucent(false);
    QCOMPARE(root->view()->mapTo(m_window, QPoint(0, 0)), QPoint(0, 64));
    bar->setTranslucent(true);
    // Translucent, the screen starts at the window's top, takes all 667 points, and the bar lies
    // over it.
    QCOMPARE(root->view()->mapTo(m_window, QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(root->view()->size(), QSize(375, 667));
    QVERIFY(bar->geometry().contains(QPoint(10, 10)));

    auto *second = new RecordingController(QStringLiteral("second"), &m_log);
    nav->pushViewController(second, false);
    // A screen that did not ask sits below the bar even while it is translucent.
    QCOMPARE(second->view()->mapTo(m_window, QPoint(0, 0)), QPoint(0, 64));
    nav->popViewControllerAnimated(false);
    // Back on top, the root runs under the bar again.
    QCOMPARE(root->view()->mapTo(m_window, QPoint(0, 0)), QPoint(0, 0));
}

void tst_NavigationController::popTakesTheRestOfItsDoubleClick_data()
{
    QTest::addColumn<PopBy>("popBy");
    // depth is the number of screens on the stack before the first click.
    QTest::addColumn<int>("depth");

    QTest::newRow("screen pops itself") << PopBy::ItsOwnButton << 2;
    QTest::newRow("screen goes back to the root") << PopBy::ItsOwnButtonToRoot << 3;
    QTest::newRow("screen pops itself, sliding") << PopBy::ItsOwnButtonAnimated << 2;
    QTest::newRow("back button") << PopBy::BackButton << 3;
}

// A double click whose first click pops the screen on top: the second click (its
// press, double click and release) reaches nothing on the screen uncovered, neither
// the button lying at the same place nor the back button of the screen under it.
void tst_NavigationController::popTakesTheRestOfItsDoubleClick()
{
    QFETCH(PopBy, popBy);
    QFETCH(int, depth);
    // However slow the machine, the second click comes within the double-click interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QList<ViewController *> screens{root};
    while (screens.size() < depth) {
        screens << new RecordingController(QStringLiteral("screen %1").arg(screens.size()), &m_log);
        nav->pushViewController(screens.last(), false);
    }
    // Counts the clicks each screen's button hears, by screen index.
    QList<int> clicks(depth, 0);
    for (int i = 0; i < depth; ++i) {
        QPushButton *button = buttonOn(screens.at(i), QStringLiteral("按钮 %1").arg(i));
        connect(button, &QPushButton::clicked, this, [&clicks, i, nav, popBy] {
            ++clicks[i];
            if (popBy == PopBy::ItsOwnButtonToRoot)
                nav->popToRootViewControllerAnimated(true);
            else
                nav->popViewControllerAnimated(true);
        });
    }
    // Turned on only after the pushes, so only the pop slides.
    if (popBy == PopBy::ItsOwnButtonAnimated)
        NavigationController::setAnimationsEnabled(true);
    // Each screen has one button, so findChild gets the top screen's.
    QWidget *target = screens.last()->view()->findChild<QPushButton *>();
    if (popBy == PopBy::BackButton)
        target = nav->navigationBar()->backButton();
    QVERIFY(target && target->isVisible());
    QWindow *window = m_window->windowHandle();
    // One point for every screen, since buttons share a rectangle.
    const QPoint point = target->mapTo(m_window, target->rect().center());

    SplitDoubleClick::firstClick(window, point);
    // With depth 3, the back-button case uncovers screens[1], which still shows a back button.
    ViewController *uncovered = popBy == PopBy::ItsOwnButtonToRoot ? root : screens.at(depth - 2);
    QCOMPARE(nav->topViewController(), uncovered);
    if (popBy == PopBy::ItsOwnButtonAnimated) {
        QVERIFY(nav->isAnimating());
        QTRY_VERIFY(!nav->isAnimating());
    }
    // The spot clicked lies on something of the uncovered screen that would act.
    const QWidget *uncoveredWidget = popBy == PopBy::BackButton ? static_cast<QWidget *>(nav->navigationBar()->backButton())
                                                               : uncovered->view()->findChild<QPushButton *>();
    QVERIFY(uncoveredWidget->isVisible());
    // The point does lie on the uncovered widget, so the checks below show it was held, not
    // missed.
    QVERIFY(uncoveredWidget->rect().contains(uncoveredWidget->mapFrom(m_window, point)));

    const int uncoveredIndex = int(screens.indexOf(uncovered));
    const int left = int(nav->viewControllers().size());
    // Taken before the second click, to show afterwards that nothing further popped.
    const QString uncoveredTitle = uncovered->title();

    SplitDoubleClick::secondClick(window, point);
    QCOMPARE(nav->viewControllers().size(), left);
    QCOMPARE(nav->topViewController()->title(), uncoveredTitle);
    QCOMPARE(clicks.value(uncoveredIndex), 0);
    // The top screen's button heard its one click, except in the back-button case, where the bar
    // took it.
    QCOMPARE(clicks.last(), popBy == PopBy::BackButton ? 0 : 1);
}

// The hold lasts the double-click interval: a click after it is the user's next one.
void tst_NavigationController::clickAfterTheIntervalReachesTheUncoveredScreen()
{
    // The hold here is the reset default, not the long one.
    auto *root = new RecordingController(QStringLiteral("root"), &m_log);
    auto *nav = new NavigationController(root);
    m_window->setRootViewController(nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *form = new RecordingController(QStringLiteral("form"), &m_log);
    nav->pushViewController(form, false);
    int sent = 0;
    int underneath = 0;
    connect(buttonOn(form, QStringLiteral("提交")), &QPushButton::clicked, this, [&sent, nav] {
        ++sent;
        nav->popViewControllerAnimated(true);
    });
    connect(buttonOn(root, QStringLiteral("退出")), &QPushButton::clicked, this, [&underneath] { ++underneath; });
    QWindow *window = m_window->windowHandle();
    // A point inside the form's button, which is also inside the root's button at the same place.
    const QPoint point = form->view()->findChild<QPushButton *>()->mapTo(m_window, QPoint(100, 20));

    QTest::mouseClick(window, Qt::LeftButton, {}, point);
    QCOMPARE(sent, 1);
    QCOMPARE(nav->topViewController(), root);
    // The pop leaves the shield over the window.
    QVERIFY(PointerShield::over(m_window));
    // QTest's clock stamps it a double-click interval after the first.
    QTest::mouseClick(window, Qt::LeftButton, {}, point);
    // This click, past the hold, reaches the root's button and the shield is gone.
    QCOMPARE(underneath, 1);
    QVERIFY(!PointerShield::over(m_window));
}

// A stack that is not on screen (another tab shows) pops without holding the
// pointer of the window: the tab shown takes its clicks at once.
void tst_NavigationController::popOffScreenHoldsNothing()
{
    // An hour-long hold: a click only gets through if no hold was set.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    auto *tabs = new TabBarController;
    auto *shownRoot = new RecordingController(QStringLiteral("a"), &m_log);
    auto *hidden = new NavigationController(new RecordingController(QStringLiteral("b"), &m_log));
    tabs->setViewControllers({new NavigationController(shownRoot), hidden});
    m_window->setRootViewController(tabs);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    int clicks = 0;
    QPushButton *button = buttonOn(shownRoot, QStringLiteral("按钮"));
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    // Pushed onto the stack of the tab not shown.
    hidden->pushViewController(new RecordingController(QStringLiteral("b2"), &m_log), false);

    // The animated pop on the hidden stack returns the popped screen and leaves only its root.
    QVERIFY(hidden->popViewControllerAnimated(true));
    QCOMPARE(hidden->viewControllers().size(), 1);
    QVERIFY(!PointerShield::over(m_window));
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, button->mapTo(m_window, button->rect().center()));
    // The shown tab's button takes the click at once.
    QCOMPARE(clicks, 1);
}

VELKO_TEST_MAIN(tst_NavigationController)
#include "tst_navigationcontroller.moc"
