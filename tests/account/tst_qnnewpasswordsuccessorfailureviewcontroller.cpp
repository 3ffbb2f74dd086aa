/*
 * Tests the screen that ends password recovery. It checks how the screen turns the server's code
 * into an integer, which of its two views it builds, how each view looks and is laid out, and
 * where each button leads. Most cases go through showResult, which pushes sign-in, the code step
 * and the new-password step before the result, so the navigation cases have real screens beneath
 * it to return to. The fixture is set up before every test and torn down after it. The two steps
 * are held by guarded pointers, so a popped and destroyed step reads as null rather than dangling.
 */
#include "account/QNBoundPasswordView.h"
#include "account/QNBoundPasswordViewController.h"
#include "account/QNLoginViewController.h"
#include "account/QNNewPasswordSuccessOrFailureViewController.h"
#include "account/QNNewPasswordViewController.h"
#include "account/QNOperateFailureView.h"
#include "account/QNOperateSuccessView.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/PaintedText.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/ButtonHelpers.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

namespace {
using Fixture = AccountScreenFixture;
// This is the accent colour expected on the success view's sign-in button and on the code step's
// countdown button once it can be tapped again. It is also passed as the countdown's ready colour
// when that countdown is started by hand.
const QColor kBlue(0x00, 0xa0, 0xe9);
} // namespace

class tst_QNNewPasswordSuccessOrFailureViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void integerValueOfTheCode_data();
    void integerValueOfTheCode();
    void viewForTheReply_data();
    void viewForTheReply();
    void successLook();
    void failureLook_data();
    void failureLook();
    void loginLeavesForTheRoot();
    void findAgainGoesBackToTheCodeStep();
    void findAgainWithoutACodeStepGoesBackOne();

private:
    // Sign-in, recovery steps 2 and 3 on the stack, then the result for `code`.
    QNNewPasswordSuccessOrFailureViewController *showResult(const QJsonValue &code, const QString &message = {});

    // The fixture is shared by every test in the class; init sets it up again each time.
    AccountScreenFixture m_f;
    // This is read after the result pops back to the code step, to check that its form was cleared
    // and its countdown stopped.
    QPointer<QNBoundPasswordViewController> m_codeStep;
    // Becoming null is how findAgainGoesBackToTheCodeStep tells that the password step was popped
    // and destroyed, not merely covered.
    QPointer<QNNewPasswordViewController> m_passwordStep;
};

void tst_QNNewPasswordSuccessOrFailureViewController::init()
{
    // The fixture is built fresh for each test and torn down in cleanup, so screens pushed by one
    // test never reach the next.
    m_f.setUp(QStringLiteral("个人中心"));
}

void tst_QNNewPasswordSuccessOrFailureViewController::cleanup()
{
    m_f.tearDown();
}

QNNewPasswordSuccessOrFailureViewController *
tst_QNNewPasswordSuccessOrFailureViewController::showResult(const QJsonValue &code, const QString &message)
{
    // The steps are pushed in the order a user meets them. Where find-again lands depends on which
    // screens lie beneath the result, so the code step must sit below the password step.
    auto *login = new QNLoginViewController;
    login->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(login, true);
    auto *codeStep = new QNBoundPasswordViewController;
    codeStep->setPhone(QStringLiteral("13800138000"));
    m_f.nav()->pushViewController(codeStep, true);
    m_codeStep = codeStep;
    // The token and key are plain strings; this step is never confirmed here, only stacked so that
    // find-again has something to pop past.
    auto *passwordStep = new QNNewPasswordViewController(QStringLiteral("token"), QStringLiteral("key"));
    m_f.nav()->pushViewController(passwordStep, true);
    m_passwordStep = passwordStep;
    auto *result = new QNNewPasswordSuccessOrFailureViewController;
    // The code and message are set before the push, because the tests read which view was built as
    // soon as the screen is on top.
    result->setOperationCode(code);
    result->setOperationMessage(message);
    m_f.nav()->pushViewController(result, true);
    // QTRY_COMPARE returns from the enclosing function on failure, and that only compiles in a
    // void function. Wrapping it in a void lambda lets this helper return a pointer. On failure
    // the test is marked failed and the pointer is still returned.
    [&] { QTRY_COMPARE(m_f.nav()->topViewController(), result); }();
    return result;
}

void tst_QNNewPasswordSuccessOrFailureViewController::integerValueOfTheCode_data()
{
    // The rows trace how a JSON code becomes an integer. Doubles are cut toward zero, so 1.9 gives
    // 1, and true counts as 1. A string is read from its leading number after blanks, so " 1" and
    // "1abc" both give 1. Anything with no number gives 0: absent, null, an object, text without
    // digits, and a double too large for qint64.
    QTest::addColumn<QJsonValue>("code");
    QTest::addColumn<qint64>("value");
    QTest::newRow("1") << QJsonValue(1) << qint64(1);
    QTest::newRow("\"1\"") << QJsonValue(QStringLiteral("1")) << qint64(1);
    QTest::newRow("\" 1\" after blanks") << QJsonValue(QStringLiteral(" 1")) << qint64(1);
    QTest::newRow("\"1abc\" leading number") << QJsonValue(QStringLiteral("1abc")) << qint64(1);
    QTest::newRow("1.9 cut") << QJsonValue(1.9) << qint64(1);
    QTest::newRow("true") << QJsonValue(true) << qint64(1);
    QTest::newRow("0") << QJsonValue(0) << qint64(0);
    QTest::newRow("-1") << QJsonValue(-1) << qint64(-1);
    QTest::newRow("\"-1\"") << QJsonValue(QStringLiteral("-1")) << qint64(-1);
    QTest::newRow("2") << QJsonValue(2) << qint64(2);
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(0);
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(0);
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("code"), 1}}) << qint64(0);
    QTest::newRow("text without number") << QJsonValue(QStringLiteral("ok")) << qint64(0);
    // 1e300 lies far beyond qint64's range, and the expected result is 0 rather than a clamped
    // maximum.
    QTest::newRow("huge") << QJsonValue(1e300) << qint64(0);
}

void tst_QNNewPasswordSuccessOrFailureViewController::integerValueOfTheCode()
{
    QFETCH(QJsonValue, code);
    QFETCH(qint64, value);
    // integerValue is called as a static member, with no controller built, so the conversion is
    // tested apart from any screen.
    QCOMPARE(QNNewPasswordSuccessOrFailureViewController::integerValue(code), value);
}

void tst_QNNewPasswordSuccessOrFailureViewController::viewForTheReply_data()
{
    // Only a value of 1, as a number or as text, counts as success. Zero, negatives, other
    // positives and an absent code all give the failure view.
    QTest::addColumn<QJsonValue>("code");
    QTest::addColumn<bool>("success");
    QTest::newRow("1") << QJsonValue(1) << true;
    QTest::newRow("\"1\"") << QJsonValue(QStringLiteral("1")) << true;
    QTest::newRow("0") << QJsonValue(0) << false;
    QTest::newRow("-1") << QJsonValue(-1) << false;
    QTest::newRow("2") << QJsonValue(2) << false;
    QTest::newRow("no code ({})") << QJsonValue(QJsonValue::Undefined) << false;
}

void tst_QNNewPasswordSuccessOrFailureViewController::viewForTheReply()
{
    QFETCH(QJsonValue, code);
    QFETCH(bool, success);
    QNNewPasswordSuccessOrFailureViewController *result = showResult(code);
    // Exactly one of the two views must exist; the accessor of the view not built returns null.
    QCOMPARE(bool(result->successView()), success);
    QCOMPARE(bool(result->failureView()), !success);
    // The cast gives both branches of the conditional a common QWidget type. Whichever view is
    // shown must fill the controller's whole view.
    QWidget *shown = success ? static_cast<QWidget *>(result->successView()) : result->failureView();
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(shown->geometry(), result->view()->rect());
    // No title of its own; the stack's back button.
    QCOMPARE(result->title(), QString());
}

void tst_QNNewPasswordSuccessOrFailureViewController::successLook()
{
    // A code of 1 gives the success view. Its colours, texts and positions are checked against
    // fixed numbers.
    QNNewPasswordSuccessOrFailureViewController *result = showResult(1);
    QNOperateSuccessView *v = result->successView();
    QTRY_VERIFY(v->isVisible());
    QCOMPARE(v->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    QCOMPARE(Images::nameOf(v->operateSuccessImageView()->image()), QStringLiteral("personal_center_pass_succeed"));
    QCOMPARE(v->operateSuccessLabel()->text(), QStringLiteral("操作成功"));
    QCOMPARE(v->operateSuccessLabel()->textColor(), QColor(0x3a, 0x3a, 0x3a));
    QCOMPARE(v->operateDetailLabel()->text(), QStringLiteral("你可以采用新密码登录Velko"));
    QCOMPARE(v->operateDetailLabel()->textColor(), QColor(0x7a, 0x7a, 0x7a));
    QCOMPARE(v->loginNvoBtn()->title(), QStringLiteral("登录Velko"));
    QCOMPARE(v->loginNvoBtn()->backgroundColor(), kBlue);

    const int w = v->width();
    // The image is 49 by 53 and centred. On a width of 375 its x is (375 - 49) / 2 = 163, with
    // integer division.
    QCOMPARE(v->operateSuccessImageView()->geometry(), QRect((w - 49) / 2, 100, 49, 53));
    const QRect title = v->operateSuccessLabel()->geometry();
    QCOMPARE(title.top(), 179);
    QCOMPARE(title.height(), 25);
    // One pixel of slack covers rounding when a label of odd width is centred.
    QVERIFY(qAbs(title.center().x() - w / 2) <= 1);
    const QRect detail = v->operateDetailLabel()->geometry();
    QCOMPARE(detail.top(), 230);
    // The detail label's width is bounded rather than fixed: more than 100 and at most 250.
    QVERIFY(detail.width() <= 250 && detail.width() > 100);
    // The button keeps 65 pixels on each side, hence its width of w - 130, and sits 316 down.
    QCOMPARE(v->loginNvoBtn()->geometry(), QRect(65, 316, w - 130, 40));
    Screenshot::save(m_f.window(), QStringLiteral("recovery_result_success"));
}

void tst_QNNewPasswordSuccessOrFailureViewController::failureLook_data()
{
    // An empty or blank-only message gives no note. Line breaks become a single space. Any other
    // text is shown after the prefix 服务器提示：. The long row keeps its full text in the label and is
    // expected to be shortened only when painted.
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("note"); // the server's words as shown; empty: no note
    QTest::newRow("no msg: the two lines alone") << QString() << QString();
    QTest::newRow("blanks only: no note") << QStringLiteral("  ") << QString();
    QTest::newRow("the server's words as a note") << QStringLiteral("token无效") << QStringLiteral("服务器提示：token无效");
    QTest::newRow("words on several lines: one line")
        << QStringLiteral("新密码不能与\n旧密码相同") << QStringLiteral("服务器提示：新密码不能与 旧密码相同");
    QTest::newRow("long words: elided")
        << QStringLiteral("您的账号因多次输入错误已被暂时锁定，请于二十四小时之后再试或者联系客服处理")
        << QStringLiteral("服务器提示：您的账号因多次输入错误已被暂时锁定，请于二十四小时之后再试或者联系客服处理");
}

// The screen's own lines say what went wrong, whatever the server wrote; its words
// come only as a small note under them.
void tst_QNNewPasswordSuccessOrFailureViewController::failureLook()
{
    QFETCH(QString, message);
    QFETCH(QString, note);
    // -3 is simply a failure code here. The detail lines checked below are the same whatever
    // message the server sent.
    QNNewPasswordSuccessOrFailureViewController *result = showResult(-3, message);
    QNOperateFailureView *v = result->failureView();
    QTRY_VERIFY(v->isVisible());
    QCOMPARE(Images::nameOf(v->operateFailureImageView()->image()), QStringLiteral("personal_center_pass_fail"));
    QCOMPARE(v->operateFailureLabel()->text(), QStringLiteral("操作失败"));
    QCOMPARE(v->findPasswordAgainBtn()->title(), QStringLiteral("重新找回密码"));
    const int w = v->width();
    // The lines stack at fixed tops: the title at 179, the detail at 230, the second detail at
    // 260, and the note at 290 when there is one.
    QCOMPARE(v->operateFailureLabel()->geometry().top(), 179);
    QCOMPARE(v->operateDetailLabel()->text(), QStringLiteral("验证码错误"));
    QCOMPARE(v->operateDetailLabel()->geometry().top(), 230);
    QVERIFY(v->operateFailDetailLabel()->isVisible());
    QCOMPARE(v->operateFailDetailLabel()->text(), QStringLiteral("账号不存在请输入正确"));
    QCOMPARE(v->operateFailDetailLabel()->geometry().top(), 260);
    Label *noteLabel = v->operateServerDetailLabel();
    // Without a note, the button sits at 346. The test checks that and returns early, since there
    // is nothing painted to read.
    if (note.isEmpty()) {
        QVERIFY(!noteLabel->isVisible());
        QCOMPARE(v->findPasswordAgainBtn()->geometry(), QRect(65, 346, w - 130, 40));
        Screenshot::save(m_f.window(), QStringLiteral("recovery_result_failure"));
        return;
    }
    QVERIFY(noteLabel->isVisible());
    QCOMPARE(noteLabel->text(), note);
    QCOMPARE(noteLabel->textColor(), QColor(0x9a, 0x9a, 0x9a));
    // The note must be smaller in either pixel or point size, because a font may be set in only
    // one of the two units.
    QVERIFY(noteLabel->font().pixelSize() < v->operateDetailLabel()->font().pixelSize()
            || noteLabel->font().pointSizeF() < v->operateDetailLabel()->font().pointSizeF());
    // The note's 30-pixel line pushes the button from 346 down to 376.
    const QRect noteRect = noteLabel->geometry();
    QCOMPARE(noteRect.top(), 290);
    QVERIFY(noteRect.width() <= 250);
    QVERIFY(qAbs(noteRect.center().x() - w / 2) <= 1);
    QCOMPARE(v->findPasswordAgainBtn()->geometry(), QRect(65, 376, w - 130, 40));
    // What is painted: a note too long for its place ends in "…" rather than being cut.
    const PaintedText::Reading painted =
        PaintedText::read(v->grab(noteRect).toImage(), noteLabel->textColor(), QColor(0xec, 0xec, 0xec));
    QVERIFY(painted.hasInk);
    // Elision is expected exactly when the full text, measured in the note's font, is wider than
    // the 250-pixel cap. Then an ellipsis column must be found and the ink must stop short of the
    // right edge. Otherwise the label must be exactly as wide as its text.
    const bool elided = QFontMetrics(noteLabel->font()).horizontalAdvance(note) > 250;
    QCOMPARE(painted.ellipsisColumn >= 0, elided);
    if (elided)
        QVERIFY(!painted.touchesRight);
    else
        QCOMPARE(noteRect.width(), QFontMetrics(noteLabel->font()).horizontalAdvance(note));
    // The data tag keeps the screenshot names of the rows apart.
    Screenshot::save(m_f.window(), QStringLiteral("recovery_result_failure_note_%1").arg(QTest::currentDataTag()));
}

void tst_QNNewPasswordSuccessOrFailureViewController::loginLeavesForTheRoot()
{
    // Tapping the sign-in button must pop the whole stack to its root, leaving one controller. The
    // tab bar, hidden while sign-in was on the stack, must show again.
    QNNewPasswordSuccessOrFailureViewController *result = showResult(1);
    Fixture::tap(result->successView()->loginNvoBtn());
    QTRY_COMPARE(m_f.nav()->topViewController(), m_f.root());
    QCOMPARE(m_f.nav()->viewControllers().size(), 1);
    QTRY_VERIFY(m_f.tabs()->tabBar()->isVisible());
}

void tst_QNNewPasswordSuccessOrFailureViewController::findAgainGoesBackToTheCodeStep()
{
    // The countdown runs on the manual clock so that 20 seconds can pass at once. The scope guard
    // puts real time back even when a check returns early.
    RepeatingTimer::setManualClock(true);
    const auto realClock = qScopeGuard([] { RepeatingTimer::setManualClock(false); });
    QNNewPasswordSuccessOrFailureViewController *result = showResult(0);
    // The code step's form is filled as if a code had been checked: a token, a key and a typed
    // code, all of which find-again must clear.
    QNBoundPasswordView *form = m_codeStep->boundPasswordView();
    form->setToken(QStringLiteral("spent"));
    form->setPubKey(QStringLiteral("key"));
    form->verifyTextField()->setText(QStringLiteral("123456"));
    // The code was asked for 20 seconds ago: its countdown still runs.
    Button *codeButton = form->countDownButton();
    codeButton->setBackgroundColor(QColor(0xbf, 0xbf, 0xbf));
    // This starts a 60-second countdown. After 20 seconds on the manual clock the title reads 40s,
    // which shows the countdown is still running when the result screen is left.
    qn::startWithTime(codeButton, 60, QStringLiteral("点击获取"), QStringLiteral("s"), kBlue, QColor(0x8b, 0x8a, 0x8a));
    RepeatingTimer::advanceManualClock(std::chrono::seconds(20));
    QCOMPARE(codeButton->title(), QStringLiteral("40s"));

    // Find-again must pop two screens, the result and the password step, and land on the code
    // step.
    Fixture::tap(result->failureView()->findPasswordAgainBtn());
    QTRY_COMPARE(m_f.nav()->topViewController(), m_codeStep.data());
    QTRY_VERIFY(m_passwordStep.isNull());
    // The spent token is gone with the code typed for it; a fresh code can be asked
    // for at once.
    QVERIFY(form->token().isEmpty());
    QVERIFY(form->pubKey().isEmpty());
    QVERIFY(form->verifyTextField()->text().isEmpty());
    // The countdown is stopped at once rather than left to run out: the title, colour and touches
    // are all back in their ready state.
    QCOMPARE(codeButton->title(), QStringLiteral("点击获取"));
    QCOMPARE(codeButton->backgroundColor(), kBlue);
    QVERIFY(codeButton->isUserInteractionEnabled());
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step2_after_refused_password"));
    // The code requests are counted before and after the tap. One more request, followed by a
    // fresh token, shows the button works again.
    const int before = m_f.accountRequests("/user/getmobilecode");
    Fixture::tap(codeButton);
    QTRY_COMPARE(m_f.accountRequests("/user/getmobilecode"), before + 1);
    QTRY_VERIFY(!form->token().isEmpty());
}

void tst_QNNewPasswordSuccessOrFailureViewController::findAgainWithoutACodeStepGoesBackOne()
{
    // The result is pushed straight onto the root, with no code step beneath it; 2 is a failure
    // code, so the failure view is built.
    auto *result = new QNNewPasswordSuccessOrFailureViewController;
    result->setOperationCode(2);
    m_f.nav()->pushViewController(result, true);
    QTRY_COMPARE(m_f.nav()->topViewController(), result);
    Fixture::tap(result->failureView()->findPasswordAgainBtn());
    // With no code step on the stack, find-again goes back one screen, to the root.
    QTRY_COMPARE(m_f.nav()->topViewController(), m_f.root());
}

VELKO_TEST_MAIN(tst_QNNewPasswordSuccessOrFailureViewController)
#include "tst_qnnewpasswordsuccessorfailureviewcontroller.moc"
