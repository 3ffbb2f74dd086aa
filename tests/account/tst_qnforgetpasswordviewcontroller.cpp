/*
 * Tests the first step of password recovery as a user would reach it: each test starts from a
 * fixture tab, pushes a login screen and taps its forget-password button, so the step-one
 * controller is on top with its captcha shown. Tests fill the phone and captcha fields through
 * next() and tap the next button. They then check either that a bound-password controller was
 * pushed or that the fixture's HUD log holds the expected error, and that no account request
 * reached the server. Navigation, window, HUD log, server log and account records all live in the
 * fixture, which is set up and torn down around every test. The last test walks all three recovery
 * steps and then signs in with the new password.
 */
#include "account/QNAuthcodeView.h"
#include "account/QNBoundPasswordView.h"
#include "account/QNBoundPasswordViewController.h"
#include "account/QNForgetPasswordViewController.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNNewPasswordSuccessOrFailureViewController.h"
#include "account/QNNewPasswordView.h"
#include "account/QNNewPasswordViewController.h"
#include "account/QNOperateSuccessView.h"
#include "core/account/QNAuthManagementEngine.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QtTest>

namespace {
using Fixture = AccountScreenFixture;
const QColor kBlue(0x00, 0xa0, 0xe9);
// A phone number that passes the format check, so tests that use it exercise only the captcha.
const QString kDemoPhone = AccountStandIn::demoAccount().phone;

// The code with every letter's case turned round.
QString swappedCase(const QString &code)
{
    // Characters with no case, such as digits, fall into the toUpper branch and come out
    // unchanged, so "aB3z" becomes "Ab3Z".
    QString out;
    for (const QChar c : code)
        out += c.isUpper() ? c.toLower() : c.toUpper();
    return out;
}
} // namespace

class tst_QNForgetPasswordViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void screenLook();
    void checks_data();
    void checks();
    void captchaAnsweredInEitherCase_data();
    void captchaAnsweredInEitherCase();
    void returningClearsTheFieldsAndKeepsTheCaptcha();
    void tapOnTheHintDoesNotRenewTheCaptcha();
    void recoverThenSignInWithTheNewPassword();

private:
    // Returns the first QNLoginView found among the descendants of the login controller's view.
    QNLoginView *loginForm() const { return m_login->view()->findChild<QNLoginView *>(); }
    QNForgetPasswordViewController *step1() const
    {
        // Null whenever something else is on top, so QTRY_VERIFY(step1()) waits until the push has
        // finished.
        return qobject_cast<QNForgetPasswordViewController *>(m_f.nav()->topViewController());
    }
    void next(const QString &phone, const QString &answer);

    AccountScreenFixture m_f;
    QPointer<QNLoginViewController> m_login;
    // Both pointers become null if their controller is deleted, so a stale pointer from an earlier
    // test reads as null rather than dangling.
    QPointer<QNForgetPasswordViewController> m_step1;
};

void tst_QNForgetPasswordViewController::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
    // If the fixture failed to set up, the rest would run against a missing navigation controller,
    // so stop here.
    if (QTest::currentTestFailed())
        return;
    // Switched on before any screen is built and switched off in cleanup only after tearDown.
    RepeatingTimer::setManualClock(true);
    auto *login = new QNLoginViewController;
    login->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(login, true);
    m_login = login;
    // The push is animated, so wait until the login screen is actually on top before looking for
    // its form.
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    Fixture::tap(loginForm()->forgetPasswordButton());
    QTRY_VERIFY(step1());
    // Kept in a member because once step two is pushed, step1() returns null while tests still
    // need step one.
    m_step1 = step1();
    // Tests read the captcha code only after its view is shown.
    QTRY_VERIFY(m_step1->authCodeView()->isVisible());
}

void tst_QNForgetPasswordViewController::cleanup()
{
    m_f.tearDown();
    RepeatingTimer::setManualClock(false);
}

void tst_QNForgetPasswordViewController::next(const QString &phone, const QString &answer)
{
    // Text is set directly rather than typed, so no per-key handling runs before the tap.
    m_step1->phoneField()->setText(phone);
    m_step1->vertifyField()->setText(answer);
    Fixture::tap(m_step1->nextButtonn());
}

void tst_QNForgetPasswordViewController::screenLook()
{
    QNForgetPasswordViewController *s = m_step1;
    QCOMPARE(s->title(), QStringLiteral("忘记密码"));
    QCOMPARE(s->view()->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    QCOMPARE(s->phoneLabel()->text(), QStringLiteral("手机"));
    QCOMPARE(s->vertifyLabel()->text(), QStringLiteral("验证码"));
    QCOMPARE(s->exchangeLabel()->text(), QStringLiteral("换一个"));
    QCOMPARE(s->phoneField()->placeholderText(), QString());
    QCOMPARE(s->vertifyField()->placeholderText(), QStringLiteral("不区分大小写"));
    QCOMPARE(s->vertifyField()->effectivePlaceholderColor(), QColor(0xb6, 0xb6, 0xb6));
    QCOMPARE(s->phoneField()->fontSize(), 14.0);
    QCOMPARE(s->nextButtonn()->title(), QStringLiteral("下一步"));
    QCOMPARE(s->nextButtonn()->backgroundColor(), kBlue);

    // Layout on the 375-wide screen: the full-width rows are 375 − 30 = 345 wide. The captcha
    // field ends at 15 + 240 = 255, the picture starts 9 later at 264 and ends at 360, leaving a
    // 15 margin. The hint sits 10 below the picture at 129 + 34 + 10 = 173, and the button is 30
    // below the hint at 173 + 20 + 30 = 223.
    const int w = s->view()->width();
    QCOMPARE(w, 375);
    QCOMPARE(s->phoneLabel()->geometry().topLeft(), QPoint(15, 15));
    QCOMPARE(s->phoneField()->geometry(), QRect(15, 45, w - 30, 34));
    QCOMPARE(s->vertifyLabel()->geometry().topLeft(), QPoint(15, 99));
    QCOMPARE(s->vertifyField()->geometry(), QRect(15, 129, 240, 34));
    // The captcha fills the rest of the row: 96 × 34 on the reference screen.
    QCOMPARE(s->authCodeView()->geometry(), QRect(264, 129, 96, 34));
    QCOMPARE(s->exchangeLabel()->geometry(), QRect(264, 173, 96, 20));
    QCOMPARE(s->nextButtonn()->geometry(), QRect(15, 223, w - 30, 40));

    // The screenshot is taken with a phone filled in, so the image shows entered text as well as
    // the layout.
    s->phoneField()->setText(kDemoPhone);
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step1"));
}

void tst_QNForgetPasswordViewController::checks_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("answer"); // "right" for the captcha's code
    QTest::addColumn<QString>("message"); // empty: step 2 opens
    const QString phoneError = QStringLiteral("请您输入正确手机号");
    const QString captchaError = QStringLiteral("请您输入正确验证码");
    // Numbers starting 13 and 17 pass, while 12 and 16 fail. A length other than exactly 11, or a
    // trailing blank, also fails.
    QTest::newRow("138…, right answer") << QStringLiteral("13812345678") << "right" << QString();
    QTest::newRow("178… passes too") << QStringLiteral("17812345678") << "right" << QString();
    QTest::newRow("begins with 12") << QStringLiteral("12812345678") << "right" << phoneError;
    QTest::newRow("begins with 16") << QStringLiteral("16812345678") << "right" << phoneError;
    QTest::newRow("ten digits") << QStringLiteral("1381234567") << "right" << phoneError;
    QTest::newRow("twelve digits") << QStringLiteral("138123456789") << "right" << phoneError;
    QTest::newRow("blank after the number") << QStringLiteral("13812345678 ") << "right" << phoneError;
    QTest::newRow("empty phone") << QString() << "right" << phoneError;
    // Both fields are wrong but only the phone message is expected, so the phone is checked before
    // the captcha.
    QTest::newRow("both wrong: only the phone's message") << QStringLiteral("12345") << "wrong" << phoneError;
    QTest::newRow("wrong answer") << kDemoPhone << "wrong" << captchaError;
    QTest::newRow("empty answer") << kDemoPhone << "" << captchaError;
    QTest::newRow("answer with a blank") << kDemoPhone << "right " << captchaError;
}

void tst_QNForgetPasswordViewController::checks()
{
    QFETCH(QString, phone);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    // Read before the answer is built so the answer can be derived from the live code.
    const QString code = m_step1->authCodeView()->authCodeStr();
    // startsWith lets the "right " row keep its trailing blank: with code "aB3z" the answer
    // becomes "aB3z ", which must be rejected.
    if (answer.startsWith(QLatin1String("right")))
        answer.replace(QLatin1String("right"), code);
    else if (answer == QLatin1String("wrong"))
        answer = code == QLatin1String("0000") ? QStringLiteral("1111") : QStringLiteral("0000");
    next(phone, answer);
    if (message.isEmpty()) {
        QTRY_VERIFY(qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController()));
        auto *step2 = qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController());
        // Step two must receive the phone exactly as entered.
        QCOMPARE(step2->phone(), phone);
        QVERIFY(m_f.hud().calls().isEmpty());
    } else {
        // Compared without waiting, so the error must already be recorded when the tap returns.
        QCOMPARE(m_f.hud().calls(), Fixture::errorShown(message));
        // Lets any queued navigation run, so a delayed push would show up as a wrong top
        // controller.
        QCoreApplication::processEvents();
        QCOMPARE(m_f.nav()->topViewController(), m_step1.data());
        // Fields and captcha as they were.
        QCOMPARE(m_step1->phoneField()->text(), phone);
        QCOMPARE(m_step1->vertifyField()->text(), answer);
        QCOMPARE(m_step1->authCodeView()->authCodeStr(), code);
    }
    // Nothing is sent in this step.
    QCOMPARE(m_f.server().requests(QStringLiteral("account")).size(), 0);
}

void tst_QNForgetPasswordViewController::captchaAnsweredInEitherCase_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("capitals only") << "upper";
    QTest::newRow("small letters only") << "lower";
    QTest::newRow("every case turned round") << "swapped";
}

void tst_QNForgetPasswordViewController::captchaAnsweredInEitherCase()
{
    QFETCH(QString, form);
    // A code drawn in mixed case, whatever the random source gave first.
    m_step1->authCodeView()->setAuthCodeStr(QStringLiteral("aB3z"));
    const QString code = m_step1->authCodeView()->authCodeStr();
    // For "aB3z" the answers are "AB3Z", "ab3z" and "Ab3Z", and all three must open step two.
    const QString answer = form == QLatin1String("upper") ? code.toUpper()
                           : form == QLatin1String("lower") ? code.toLower()
                                                            : swappedCase(code);
    next(kDemoPhone, answer);
    QTRY_VERIFY(qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController()));
}

void tst_QNForgetPasswordViewController::returningClearsTheFieldsAndKeepsTheCaptcha()
{
    const QString code = m_step1->authCodeView()->authCodeStr();
    next(kDemoPhone, code);
    QTRY_VERIFY(qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController()));
    // Returning from step two must bring back step one with empty fields and the same captcha.
    m_f.nav()->popViewControllerAnimated(true);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_step1.data());
    QVERIFY(m_step1->phoneField()->text().isEmpty());
    QVERIFY(m_step1->vertifyField()->text().isEmpty());
    QCOMPARE(m_step1->authCodeView()->authCodeStr(), code);
}

void tst_QNForgetPasswordViewController::tapOnTheHintDoesNotRenewTheCaptcha()
{
    // Taps go through the window, which finds the widget under them.
    auto tapAt = [this](QWidget *widget) {
        // The click goes to the window at the widget's centre, so whatever widget the window finds
        // on top there receives it, not necessarily the one passed in.
        const QPoint point = widget->mapTo(m_f.window(), widget->rect().center());
        QTest::mouseClick(m_f.window()->windowHandle(), Qt::LeftButton, {}, point);
    };
    QNAuthcodeView *captcha = m_step1->authCodeView();
    const QString code = captcha->authCodeStr();
    // Focus is given first so that losing it after the tap can be observed.
    m_step1->phoneField()->setFocus();
    QTRY_VERIFY(m_step1->phoneField()->hasFocus());
    tapAt(m_step1->exchangeLabel());
    // The hint under the picture is a separate label; tapping it must not change the code.
    QCOMPARE(captcha->authCodeStr(), code);
    // That tap was outside the fields: the keyboard goes.
    QTRY_VERIFY(!m_step1->phoneField()->hasFocus());

    // A tap on the picture makes a new code and is not a tap outside the fields.
    m_step1->phoneField()->setFocus();
    QTRY_VERIFY(m_step1->phoneField()->hasFocus());
    tapAt(captcha);
    // A new code differs from the old one and still has four characters, while the phone field
    // keeps focus.
    QVERIFY(captcha->authCodeStr() != code);
    QCOMPARE(captcha->authCodeStr().size(), 4);
    QVERIFY(m_step1->phoneField()->hasFocus());
}

void tst_QNForgetPasswordViewController::recoverThenSignInWithTheNewPassword()
{
    // Step 1.
    next(kDemoPhone, m_step1->authCodeView()->authCodeStr());
    QTRY_VERIFY(qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController()));
    auto *step2 = qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController());
    QNBoundPasswordView *codeForm = step2->boundPasswordView();
    QTRY_VERIFY(codeForm->isVisible());

    // Step 2: the SMS code, then its check.
    Fixture::tap(codeForm->countDownButton());
    QTRY_VERIFY(!codeForm->token().isEmpty());
    // The code the fixture's account store recorded as sent to the demo phone is what step two
    // must accept.
    const QString sent = m_f.account()->sentCode(kDemoPhone);
    QVERIFY(!sent.isEmpty());
    codeForm->verifyTextField()->setText(sent);
    Fixture::tap(codeForm->nextButton());
    QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
    auto *step3 = qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController());

    // Step 3: the new password.
    QNNewPasswordView *passwordForm = step3->newPasswordView();
    QTRY_VERIFY(passwordForm->isVisible());
    passwordForm->passwordTextField()->setText(QStringLiteral("fresh2017"));
    Fixture::tap(passwordForm->confirmBtn());
    QTRY_VERIFY(qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(m_f.nav()->topViewController()));
    auto *result = qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(m_f.nav()->topViewController());
    QVERIFY(result->successView());
    // The new password must be stored on the first account record, not just shown as accepted.
    QCOMPARE(m_f.account()->accounts().first().password, QStringLiteral("fresh2017"));

    // "登录Velko": back at the tab's first screen, not signed in.
    Fixture::tap(result->successView()->loginNvoBtn());
    QTRY_COMPARE(m_f.nav()->topViewController(), m_f.root());
    QVERIFY(QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn);

    // The old password is refused, the new one signs in.
    auto *login = new QNLoginViewController;
    login->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(login, true);
    QTRY_COMPARE(m_f.nav()->topViewController(), login);
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    form->userTextField()->setText(kDemoPhone);
    // Signing in with the demo account's original password must now be refused.
    form->passwordTextField()->setText(AccountStandIn::demoAccount().password);
    Fixture::tap(form->loginButton());
    QTRY_COMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateRefused);
    form->passwordTextField()->setText(QStringLiteral("fresh2017"));
    Fixture::tap(form->loginButton());
    // After a successful sign-in the login screen is popped, leaving the tab's first screen on
    // top.
    QTRY_COMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_f.root());
}

VELKO_TEST_MAIN(tst_QNForgetPasswordViewController)
#include "tst_qnforgetpasswordviewcontroller.moc"
