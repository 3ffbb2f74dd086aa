// A double click on an account screen's button whose first click opens the next
// screen: the second click reaches nothing of it, although a button of that screen
// lies at the same spot (sign-up's 登录 where 登录's 注册 was, step 3's 确定 under the
// top of step 2's 下一步).
#include "account/QNAuthcodeView.h"
#include "account/QNBoundPasswordView.h"
#include "account/QNBoundPasswordViewController.h"
#include "account/QNForgetPasswordViewController.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNNewPasswordView.h"
#include "account/QNNewPasswordViewController.h"
#include "account/QNRegisterView.h"
#include "account/QNRegisterViewController.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/SplitDoubleClick.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/ButtonHelpers.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QtTest>

namespace {
using Fixture = AccountScreenFixture;

QRect frameIn(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}
} // namespace

class tst_DoubleClickOnAccountScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void doubleClickOnRegisterStaysOnSignUp_data();
    void doubleClickOnRegisterStaysOnSignUp();
    void doubleClickOnTheCodeStepsNextPressesNoConfirm_data();
    void doubleClickOnTheCodeStepsNextPressesNoConfirm();
    void doubleClickOnTheCodeButtonKeepsTheCodeField_data();
    void doubleClickOnTheCodeButtonKeepsTheCodeField();

private:
    QNLoginViewController *showSignIn();

    AccountScreenFixture m_f;
};

void tst_DoubleClickOnAccountScreens::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
    if (QTest::currentTestFailed())
        return;
    RepeatingTimer::setManualClock(true);
    // However slow the machine, the second click comes within the interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
}

void tst_DoubleClickOnAccountScreens::cleanup()
{
    PointerShield::setHoldMilliseconds(-1);
    m_f.tearDown();
    RepeatingTimer::setManualClock(false);
}

QNLoginViewController *tst_DoubleClickOnAccountScreens::showSignIn()
{
    auto *login = new QNLoginViewController;
    login->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(login, true);
    if (!QTest::qWaitFor([login] { return login->view()->isVisible(); }))
        return nullptr;
    return login;
}

void tst_DoubleClickOnAccountScreens::doubleClickOnRegisterStaysOnSignUp_data()
{
    QTest::addColumn<int>("apart"); // milliseconds between the two presses
    QTest::newRow("80 ms") << 80;
    QTest::newRow("350 ms") << 350;
}

// 登录, a double click on 注册 in the bar: sign-up opens, with its 登录 in the same
// corner; the second click does not take the user back.
void tst_DoubleClickOnAccountScreens::doubleClickOnRegisterStaysOnSignUp()
{
    QFETCH(int, apart);
    QNLoginViewController *login = showSignIn();
    QVERIFY(login);
    const int depth = int(m_f.nav()->viewControllers().size());
    QWidget *window = m_f.window();
    const QRect registerButton = frameIn(login->navigationItem()->rightBarButtonItem()->customView(), window);
    QWindow *display = window->windowHandle();

    SplitDoubleClick::firstClick(display, registerButton.center());
    QPointer<QNRegisterViewController> signUp =
        qobject_cast<QNRegisterViewController *>(m_f.nav()->topViewController());
    QVERIFY(signUp);
    QTRY_VERIFY(signUp->view()->isVisible());
    const QRect signInButton = frameIn(signUp->navigationItem()->rightBarButtonItem()->customView(), window);
    QVERIFY(signInButton.contains(registerButton.center()));

    SplitDoubleClick::secondClick(display, registerButton.center(), apart);
    QVERIFY(signUp);
    QCOMPARE(m_f.nav()->topViewController(), signUp.data());
    QCOMPARE(m_f.nav()->viewControllers().size(), depth + 1);
}

void tst_DoubleClickOnAccountScreens::doubleClickOnTheCodeStepsNextPressesNoConfirm_data()
{
    QTest::addColumn<int>("apart");
    QTest::newRow("80 ms") << 80;
    QTest::newRow("350 ms") << 350;
}

// Password recovery, step 2: a double click on the top of 下一步 once the SMS code is
// typed. The server takes the code and step 3 comes up, its 确定 under the pointer
// with the password field empty: the second click asks nothing of it.
void tst_DoubleClickOnAccountScreens::doubleClickOnTheCodeStepsNextPressesNoConfirm()
{
    QFETCH(int, apart);
    const QString phone = m_f.demoPhone();
    QNLoginViewController *login = showSignIn();
    QVERIFY(login);
    Fixture::tap(login->view()->findChild<QNLoginView *>()->forgetPasswordButton());
    QTRY_VERIFY(qobject_cast<QNForgetPasswordViewController *>(m_f.nav()->topViewController()));
    auto *step1 = qobject_cast<QNForgetPasswordViewController *>(m_f.nav()->topViewController());
    QTRY_VERIFY(step1->authCodeView()->isVisible());
    step1->phoneField()->setText(phone);
    step1->vertifyField()->setText(step1->authCodeView()->authCodeStr());
    Fixture::tap(step1->nextButtonn());
    QTRY_VERIFY(qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController()));
    auto *step2 = qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController());
    QNBoundPasswordView *codeForm = step2->boundPasswordView();
    QTRY_VERIFY(codeForm->isVisible());
    Fixture::tap(codeForm->countDownButton());
    QTRY_VERIFY(!codeForm->token().isEmpty());
    codeForm->verifyTextField()->setText(m_f.account()->sentCode(phone));
    QWidget *window = m_f.window();
    const QRect next = frameIn(codeForm->nextButton(), window);
    const QPoint point(next.center().x(), next.top() + 4);
    QWindow *display = window->windowHandle();
    m_f.hud().clear();

    SplitDoubleClick::firstClick(display, point);
    QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
    QPointer<QNNewPasswordViewController> step3 =
        qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController());
    QNNewPasswordView *passwordForm = step3->newPasswordView();
    QTRY_VERIFY(passwordForm->isVisible());
    QVERIFY(frameIn(passwordForm->confirmBtn(), window).contains(point));
    QVERIFY(passwordForm->passwordTextField()->text().isEmpty());
    const QList<Fixture::Call> shown = m_f.hud().calls();

    SplitDoubleClick::secondClick(display, point, apart);
    QVERIFY(m_f.flush());
    QVERIFY(step3);
    QCOMPARE(m_f.nav()->topViewController(), step3.data());
    QCOMPARE(m_f.hud().calls(), shown);
    QCOMPARE(m_f.accountRequests("/user/resetpassword"), 0);
}

void tst_DoubleClickOnAccountScreens::doubleClickOnTheCodeButtonKeepsTheCodeField_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("apart");
    QTest::addColumn<bool>("slow"); // the code request still out at the second click
    QTest::newRow("sign-up, 80 ms") << "sign-up" << 80 << false;
    QTest::newRow("sign-up, 350 ms") << "sign-up" << 350 << false;
    QTest::newRow("sign-up, 350 ms, answer still out") << "sign-up" << 350 << true;
    QTest::newRow("recovery's code step, 350 ms") << "recovery" << 350 << false;
    QTest::newRow("recovery's code step, 350 ms, answer still out") << "recovery" << 350 << true;
}

// The user clicks into the code field, then double-clicks 点击获取 beside it: the
// code is asked for once, and the second click, which reaches the counting button,
// leaves the focus in the code field, where the code then typed lands.
void tst_DoubleClickOnAccountScreens::doubleClickOnTheCodeButtonKeepsTheCodeField()
{
    QFETCH(QString, screen);
    QFETCH(int, apart);
    QFETCH(bool, slow);
    QWidget *window = m_f.window();
    QWindow *display = window->windowHandle();
    QNTextField *codeField = nullptr;
    Button *codeButton = nullptr;
    if (screen == QLatin1String("sign-up")) {
        auto *signUp = new QNRegisterViewController;
        m_f.nav()->pushViewController(signUp, true);
        QTRY_VERIFY(signUp->view()->isVisible());
        signUp->registerView()->phoneTextField()->setText(QStringLiteral("13912345678"));
        codeField = signUp->registerView()->verifyTextField();
        codeButton = signUp->registerView()->countDownButton();
    } else {
        auto *step2 = new QNBoundPasswordViewController;
        step2->setPhone(m_f.demoPhone());
        m_f.nav()->pushViewController(step2, true);
        QTRY_VERIFY(step2->view()->isVisible());
        codeField = step2->boundPasswordView()->verifyTextField();
        codeButton = step2->boundPasswordView()->countDownButton();
    }
    QTRY_VERIFY(codeField->isVisible());
    QTest::mouseClick(display, Qt::LeftButton, {}, frameIn(codeField, window).center());
    QTRY_COMPARE(QApplication::focusWidget(), codeField);
    const QPoint onButton = frameIn(codeButton, window).center();

    if (slow)
        m_f.server().holdReplies(QStringLiteral("account"), "/user/getmobilecode");
    SplitDoubleClick::firstClick(display, onButton);
    if (slow)
        QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    else
        QTRY_VERIFY(qn::isCountingDown(codeButton));
    SplitDoubleClick::secondClick(display, onButton, apart);
    if (slow) {
        m_f.server().releaseHeldReplies();
        QTRY_VERIFY(qn::isCountingDown(codeButton));
    }
    for (const char digit : {'1', '2', '3', '4'})
        QTest::keyClick(display, digit);
    QCOMPARE(QApplication::focusWidget(), codeField);
    QCOMPARE(codeField->text(), QStringLiteral("1234"));
    QTRY_COMPARE(m_f.accountRequests("/user/getmobilecode"), 1);
    QVERIFY(StandInEnvironment::settleAccountClient());
    QCOMPARE(m_f.accountRequests("/user/getmobilecode"), 1);
}

VELKO_TEST_MAIN(tst_DoubleClickOnAccountScreens)
#include "tst_doubleclickonaccountscreens.moc"
