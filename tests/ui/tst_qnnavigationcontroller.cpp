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

private:
    Window *m_window = nullptr;
    QNNavigationController *m_nav = nullptr;
    ViewController *m_root = nullptr;
};

void tst_QNNavigationController::init()
{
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
    delete nav;
}

void tst_QNNavigationController::secondScreenGetsBackImageAndSlides_data()
{
    QTest::addColumn<bool>("animatedArgument");
    QTest::newRow("animated push") << true;
    QTest::newRow("push asked without animation still slides") << false;
}

void tst_QNNavigationController::secondScreenGetsBackImageAndSlides()
{
    QFETCH(bool, animatedArgument);
    auto *second = new QNBaseViewController;
    QSignalSpy finished(m_nav, &NavigationController::transitionFinished);
    m_nav->pushViewController(second, animatedArgument);
    QVERIFY(m_nav->isAnimating());
    QVERIFY(m_nav->lastTransitionWasAnimated());
    QWidget *left = m_nav->navigationBar()->leftWidget();
    QVERIFY(left);
    QCOMPARE(qn::imageNameOfBarButton(left), QStringLiteral("navigation_back"));
    QCOMPARE(left->size(), QSize(40, 30));
    QVERIFY(finished.wait(2000));
    QCOMPARE(m_nav->topViewController(), second);
    second->setTitle(QStringLiteral("浦发银行\nSH:600000"));
    second->configureTwoLinesTitle();
    Screenshot::save(m_window, QStringLiteral("qn_navigation_pushed"));
}

void tst_QNNavigationController::backButtonPops()
{
    NavigationController::setAnimationsEnabled(false);
    auto *second = new QNBaseViewController;
    m_nav->pushViewController(second, true);
    QWidget *left = m_nav->navigationBar()->leftWidget();
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(m_nav->viewControllers(), QList<ViewController *>{m_root});
}

VELKO_TEST_MAIN(tst_QNNavigationController)
#include "tst_qnnavigationcontroller.moc"
