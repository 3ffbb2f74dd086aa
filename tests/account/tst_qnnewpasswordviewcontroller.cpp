/*
 * Tests the new-password step of password recovery. It covers the screen's look, the 6-to-20
 * letters-or-digits rule checked before anything is sent, an unusable key, an unreachable server,
 * an answer lost after the server acted, and how each reply opens the result screen. checkedPair
 * runs the real code request and code check against the fixture's account server to obtain a valid
 * token and key. open pushes the screen with them, and confirm sets the password, clears the
 * recorded HUD calls and taps 确定. Most cases then check both the server's request count for the
 * reset path and which screen is on top.
 */
#include "account/QNNewPasswordSuccessOrFailureViewController.h"
#include "account/QNNewPasswordView.h"
#include "account/QNNewPasswordViewController.h"
#include "account/QNOperateFailureView.h"
#include "account/QNOperateSuccessView.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "core/account/QNResetPasswordModel.h"
#include "core/account/QNUserIDLoader.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/PaintedStatusHUD.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QTcpServer>
#include <QtTest>

namespace {
using Fixture = AccountScreenFixture;
// This is the role under which the configuration holds the account server's address.
// transportFailureStays points it at a closed port and then back.
const QString kAccountRole = QStringLiteral("account");
// This is the phone of the account the fixture's server already knows, so codes can be sent to it
// and its password reset.
const QString kDemoPhone = AccountStandIn::demoAccount().phone;
// The reset path, whose request count shows whether anything went out.
const QByteArray kReset = "/user/resetpassword";
// The error expected whenever a password breaks the rule.
const QString kRuleMessage = QStringLiteral("新密码须为6-20位数字或字母");
} // namespace

class tst_QNNewPasswordViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void screenLook();
    void passwordRule_data();
    void passwordRule();
    void unusableKeySendsNothing();
    void transportFailureStays();
    void answerLostPointsToSigningIn();
    void anyReplyOpensTheResult_data();
    void anyReplyOpensTheResult();
    void returnOnTheResultSendsNothing();
    void nothingSentOnceThePasswordIsChanged_data();
    void nothingSentOnceThePasswordIsChanged();

private:
    // A checked code's token and key, as step 2 hands them on.
    void checkedPair(QString *token, QString *key);
    void open(const QString &token, const QString &key);
    // This reads through the guarded m_screen, so it may be used only while the screen exists.
    QNNewPasswordView *form() const { return m_screen->newPasswordView(); }
    void confirm(const QString &password);
    // Waits until the account client has nothing under way, so a count of zero means nothing was
    // sent, not merely nothing yet.
    void settle() { QVERIFY(StandInEnvironment::settleAccountClient()); }
    // A click of the pointer through the window, on the middle of `widget`.
    void click(QWidget *widget);
    void press(Qt::Key key);
    // The result screen on top, once the answer has come.
    QNNewPasswordSuccessOrFailureViewController *resultOnTop();

    AccountScreenFixture m_f;
    QPointer<QNNewPasswordViewController> m_screen;
};

void tst_QNNewPasswordViewController::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
    // The clicks here follow pushes and pops at once, as no double click does.
    PointerShield::setHoldMilliseconds(0);
}

void tst_QNNewPasswordViewController::cleanup()
{
    m_f.tearDown();
    // The hold is reset after each test, so the zero set in init does not outlast it.
    PointerShield::setHoldMilliseconds(-1);
}

void tst_QNNewPasswordViewController::click(QWidget *widget)
{
    // The widget's centre is mapped into window coordinates and clicked through the window handle.
    // The click therefore hits whatever is on top at that point, as a real pointer would.
    QTest::mouseClick(m_f.window()->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(m_f.window(), widget->rect().center()));
}

void tst_QNNewPasswordViewController::press(Qt::Key key)
{
    // The key goes to the window and reaches whichever widget has focus.
    QTest::keyClick(m_f.window()->windowHandle(), key);
}

QNNewPasswordSuccessOrFailureViewController *tst_QNNewPasswordViewController::resultOnTop()
{
    // Null comes back if the top is not a result screen, or if its view does not show within
    // qWaitFor's default wait. QTRY_VERIFY on this helper therefore waits for both the push and
    // the show.
    auto *result = qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(m_f.nav()->topViewController());
    if (result && !QTest::qWaitFor([result] { return result->view()->isVisible(); }))
        return nullptr;
    return result;
}

void tst_QNNewPasswordViewController::checkedPair(QString *token, QString *key)
{
    // Each callback sets its flag on either outcome, so the waits end at once even on an error. An
    // error leaves the token empty, which the last check catches.
    bool asked = false;
    QString codeToken, codeKey;
    QNUserIDLoader::achieveVerifyCode(
        kDemoPhone, QStringLiteral("1"),
        [&](const QString &t, const QString &k) {
            codeToken = t;
            codeKey = k;
            asked = true;
        },
        [&](const Error &) { asked = true; });
    QTRY_VERIFY(asked);
    bool checked = false;
    QNResetPasswordModel::captchaValidation(
        kDemoPhone, m_f.account()->sentCode(kDemoPhone), codeToken, codeKey,
        [&](const QString &t, const QString &k) {
            *token = t;
            *key = k;
            checked = true;
        },
        [&](const Error &) { checked = true; });
    QTRY_VERIFY(checked);
    QVERIFY(!token->isEmpty());
}

void tst_QNNewPasswordViewController::open(const QString &token, const QString &key)
{
    auto *screen = new QNNewPasswordViewController(token, key);
    screen->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(screen, true);
    m_screen = screen;
    QTRY_COMPARE(m_f.nav()->topViewController(), screen);
    QTRY_VERIFY(form()->isVisible());
}

void tst_QNNewPasswordViewController::confirm(const QString &password)
{
    form()->passwordTextField()->setText(password);
    // Clearing the recorded HUD calls just before the tap means each check sees only what this
    // confirm produced.
    m_f.hud().clear();
    Fixture::tap(form()->confirmBtn());
}

void tst_QNNewPasswordViewController::screenLook()
{
    // The token and key are only stored; nothing is sent until 确定.
    open(QStringLiteral("t"), QStringLiteral("k"));
    QCOMPARE(m_screen->title(), QStringLiteral("新密码"));
    QCOMPARE(m_screen->token(), QStringLiteral("t"));
    QCOMPARE(m_screen->pubkey(), QStringLiteral("k"));
    QNNewPasswordView *f = form();
    QCOMPARE(f->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    QCOMPARE(f->passwordLabel()->text(), QStringLiteral("新密码"));
    QCOMPARE(f->passwordTextField()->placeholderText(), QStringLiteral("6-20位数字或字母"));
    QCOMPARE(f->passwordTextField()->effectivePlaceholderColor(), QColor(0xb6, 0xb6, 0xb6));
    QCOMPARE(f->passwordTextField()->echoMode(), QLineEdit::Password);
    QCOMPARE(f->passwordTextField()->fontSize(), 14.0);
    QCOMPARE(f->confirmBtn()->title(), QStringLiteral("确定"));
    const int w = f->width();
    QCOMPARE(f->passwordLabel()->geometry().topLeft(), QPoint(15, 20));
    QCOMPARE(f->passwordTextField()->geometry(), QRect(15, 55, w - 30, 34));
    QCOMPARE(f->confirmBtn()->geometry(), QRect(15, 128, w - 30, 40));
    // The text is set only so the screenshot shows a masked field.
    f->passwordTextField()->setText(QStringLiteral("fresh2017"));
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step3"));
}

void tst_QNNewPasswordViewController::passwordRule_data()
{
    // The rows probe both bounds: 5 characters fail and 6 pass, 20 pass and 21 fail. Blanks,
    // signs, Chinese characters and full-width digits fail even at a valid length, so only ASCII
    // letters and digits pass.
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("one character") << QStringLiteral("a") << false;
    QTest::newRow("five") << QStringLiteral("abc12") << false;
    QTest::newRow("six") << QStringLiteral("abc123") << true;
    QTest::newRow("digits only") << QStringLiteral("123456") << true;
    QTest::newRow("twenty") << QStringLiteral("ABCDEFGHIJ0123456789") << true;
    QTest::newRow("twenty-one") << QStringLiteral("ABCDEFGHIJ0123456789a") << false;
    QTest::newRow("a blank inside") << QStringLiteral("abc 123") << false;
    QTest::newRow("a sign") << QStringLiteral("abc!123") << false;
    QTest::newRow("Chinese") << QStringLiteral("密码abc123") << false;
    QTest::newRow("full-width digits") << QStringLiteral("１２３４５６") << false;
}

void tst_QNNewPasswordViewController::passwordRule()
{
    QFETCH(QString, password);
    QFETCH(bool, sent);
    QString token, key;
    checkedPair(&token, &key);
    open(token, key);
    confirm(password);
    // An accepted password must reach the server and take effect there: the decrypted request
    // field and the account's stored password must both equal it.
    if (sent) {
        QTRY_VERIFY(qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(m_f.nav()->topViewController()));
        QCOMPARE(m_f.account()->decryptedValue(kReset, QStringLiteral("password")), password);
        QCOMPARE(m_f.account()->accounts().first().password, password);
    } else {
        // A refused password shows the rule error, sends nothing, keeps the screen on top and
        // leaves the typed text in place.
        QCOMPARE(m_f.hud().calls(), Fixture::errorShown(kRuleMessage));
        settle();
        QCOMPARE(m_f.accountRequests(kReset), 0);
        QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
        QCOMPARE(form()->passwordTextField()->text(), password);
    }
}

void tst_QNNewPasswordViewController::unusableKeySendsNothing()
{
    // An empty key cannot encrypt, so the screen stops before any request and asks for a new code.
    open(QStringLiteral("t"), QString());
    confirm(QStringLiteral("fresh2017"));
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("新密码无法加密，请重新获取验证码")));
    settle();
    QCOMPARE(m_f.accountRequests(kReset), 0);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
}

// Nothing went out (the account server could not be reached): a plain failure, and the
// same "确定" may try again.
void tst_QNNewPasswordViewController::transportFailureStays()
{
    // A real key is used, so encryption succeeds and only the transport can fail.
    open(QStringLiteral("t"), m_f.account()->publicKeyPem());
    // Listening on localhost claims a free port. Closing it straight away leaves an address where
    // connections are refused.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    QNConfiguration::sharedConfiguration().setServerAddress(kAccountRole, dead);
    // The shared session managers are rebuilt so that requests use the changed address; the same
    // is done again when switching back.
    QNSessionManager::resetSharedSessionManagers();
    confirm(QStringLiteral("fresh2017"));
    QTRY_COMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("重置密码失败")));
    settle();
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    QCOMPARE(form()->passwordTextField()->text(), QStringLiteral("fresh2017"));
    // No request reached the server, which is why another try is harmless here.
    QCOMPARE(m_f.accountRequests(kReset), 0);

    QNConfiguration::sharedConfiguration().setServerAddress(kAccountRole, m_f.server().baseAddress(kAccountRole));
    QNSessionManager::resetSharedSessionManagers();
    // The same screen and the same text, after the server is reachable again, lead to exactly one
    // reset and the result screen.
    confirm(QStringLiteral("fresh2017"));
    QTRY_VERIFY(qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(m_f.nav()->topViewController()));
    QCOMPARE(m_f.accountRequests(kReset), 1);
}

// The server sets the new password, then the link breaks before its answer: the
// screen says that the outcome is unknown and points to signing in with the new
// password, which works; nothing says that it failed, and "确定" sends nothing more
// (the spent token would be refused, and the result would say "操作失败").
void tst_QNNewPasswordViewController::answerLostPointsToSigningIn()
{
    QString token, key;
    checkedPair(&token, &key);
    open(token, key);
    // This watches the window's painted pixels alongside the recorded HUD, so the checks see the
    // status drawn and not only set.
    const PaintedStatusHUD painted(m_f.window(), &m_f.hud());
    // The HUD log is emptied so the loop below sees only this test's entries.
    ProgressHUD::clearLog();
    // The server takes the reset and applies it, then closes the connection without answering.
    m_f.server().closeAfterTaking(kAccountRole, kReset);
    const QString unknown = QStringLiteral("重置结果未知，请尝试用新密码登录");

    confirm(QStringLiteral("fresh2017"));
    QTRY_COMPARE(ProgressHUD::currentStatus(), unknown);
    // More than 200 dark pixels in the HUD's area shows the status is actually drawn.
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step3_answer_lost"));
    QCOMPARE(m_f.accountRequests(kReset), 1);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());

    // With closing forgotten the server would answer again. The count staying at 1 therefore shows
    // that the screen itself sent nothing more.
    m_f.server().forgetClosing();
    confirm(QStringLiteral("fresh2017"));
    // The status is read right after the tap, without waiting, so the unknown-outcome text must be
    // shown again at once.
    QCOMPARE(ProgressHUD::currentStatus(), unknown);
    settle();
    QCOMPARE(m_f.accountRequests(kReset), 1);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    // No HUD entry in the whole log may contain 失败.
    for (const ProgressHUD::Entry &entry : ProgressHUD::log())
        QVERIFY2(!entry.text.contains(QStringLiteral("失败")), qPrintable(entry.text));

    // As the screen says: the new password signs in.
    bool answered = false;
    QString sid;
    // Signing in with the new password through the loader, outside the screens, shows that the
    // server applied it despite the lost answer.
    QNUserIDLoader::login(
        QNAuthManagementEngine::sharedEngine().loginWithType(QNUserSourceTypeOwnApp), kDemoPhone,
        QStringLiteral("fresh2017"),
        [&](const QString &session) {
            sid = session;
            answered = true;
        },
        [&](const Error &) { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(!sid.isEmpty());
}

void tst_QNNewPasswordViewController::anyReplyOpensTheResult_data()
{
    // The rows with a reply script the server's JSON. The empty row lets the server answer the
    // token "spent" by itself, with a refusal whose msg becomes the note.
    QTest::addColumn<QByteArray>("reply"); // empty: the stand-in's own answer to a spent token
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("note"); // the server's words under the failure view's lines
    QTest::newRow("accepted") << QByteArray(R"({"code":1,"msg":"ok"})") << true << QString();
    QTest::newRow("spent token: the server's msg as a note") << QByteArray() << false
                                                            << QStringLiteral("服务器提示：token无效");
    QTest::newRow("refused without msg") << QByteArray(R"({"code":0})") << false << QString();
    // The code given as the text "1" still counts as success, matching integerValue.
    QTest::newRow("code as text") << QByteArray(R"({"code":"1"})") << true << QString();
    QTest::newRow("no code") << QByteArray(R"({})") << false << QString();
}

void tst_QNNewPasswordViewController::anyReplyOpensTheResult()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, success);
    QFETCH(QString, note);
    // The token "spent" goes with a real key, so encryption works and only the server's reply
    // decides the outcome.
    open(QStringLiteral("spent"), m_f.account()->publicKeyPem());
    if (!reply.isEmpty())
        m_f.server().setReply(kAccountRole, kReset, ScriptedReply::json(reply));
    confirm(QStringLiteral("fresh2017"));
    QTRY_VERIFY(qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(m_f.nav()->topViewController()));
    auto *result = qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(m_f.nav()->topViewController());
    QCOMPARE(bool(result->successView()), success);
    if (!success) {
        QNOperateFailureView *failure = result->failureView();
        QTRY_VERIFY(failure->isVisible());
        QCOMPARE(failure->operateDetailLabel()->text(), QStringLiteral("验证码错误"));
        QCOMPARE(failure->operateFailDetailLabel()->text(), QStringLiteral("账号不存在请输入正确"));
        QVERIFY(failure->operateFailDetailLabel()->isVisible());
        QCOMPARE(failure->operateServerDetailLabel()->isVisible(), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(failure->operateServerDetailLabel()->text(), note);
    }
    // Every reply, success or not, is shown by the result screen alone; this screen raises no HUD.
    QVERIFY(m_f.hud().calls().isEmpty());
}

// The user types the new password and presses Return; the result 操作成功 shows, and
// Return again (confirming what they see) sends the spent token nowhere: no failure
// page comes over the success.
void tst_QNNewPasswordViewController::returnOnTheResultSendsNothing()
{
    QString token, key;
    checkedPair(&token, &key);
    open(token, key);
    // The window must be active so the key events below reach the focused field.
    QVERIFY(m_f.activateWindow());
    click(form()->passwordTextField());
    for (const QChar c : QStringLiteral("fresh2017"))
        QTest::keyClick(m_f.window()->windowHandle(), c.toLatin1());
    press(Qt::Key_Return);
    QTRY_VERIFY(resultOnTop());
    QNNewPasswordSuccessOrFailureViewController *result = resultOnTop();
    QVERIFY(result->successView());
    QCOMPARE(m_f.account()->accounts().first().password, QStringLiteral("fresh2017"));

    // Return and Enter are pressed three times in all on the result screen. flush and settle then
    // let anything those presses triggered go out before the count is read.
    press(Qt::Key_Return);
    press(Qt::Key_Enter);
    press(Qt::Key_Return);
    QVERIFY(m_f.flush());
    settle();
    QCOMPARE(m_f.accountRequests(kReset), 1);
    QCOMPARE(m_f.nav()->topViewController(), result);
    QVERIFY(result->successView()->isVisible());
    // No result screen anywhere in the stack may have built a failure view, which rules out a
    // second, refused reset even if its screen lay below the top.
    for (ViewController *screen : m_f.nav()->viewControllers()) {
        auto *page = qobject_cast<QNNewPasswordSuccessOrFailureViewController *>(screen);
        QVERIFY(!page || !page->failureView());
    }
    QVERIFY(m_f.hud().calls().isEmpty());
}

void tst_QNNewPasswordViewController::nothingSentOnceThePasswordIsChanged_data()
{
    QTest::addColumn<bool>("changed");  // the server took the password (else it refused it)
    QTest::addColumn<bool>("byReturn"); // again with Return in the field, else with 确定
    QTest::newRow("changed, 确定 again") << true << false;
    QTest::newRow("changed, Return again") << true << true;
    QTest::newRow("refused, 确定 again") << false << false;
}

// Back from the result with the bar's back arrow: after a change the token is spent and
// the screen sends nothing more, saying why; after a refusal the server kept the token
// and another try goes out.
void tst_QNNewPasswordViewController::nothingSentOnceThePasswordIsChanged()
{
    QFETCH(bool, changed);
    QFETCH(bool, byReturn);
    QString token, key;
    checkedPair(&token, &key);
    if (!changed)
        m_f.server().setReply(kAccountRole, kReset, ScriptedReply::json(R"({"code":0,"msg":"密码格式不对"})"));
    open(token, key);
    QVERIFY(m_f.activateWindow());
    click(form()->passwordTextField());
    for (const QChar c : QStringLiteral("fresh2017"))
        QTest::keyClick(m_f.window()->windowHandle(), c.toLatin1());
    click(form()->confirmBtn());
    QTRY_VERIFY(resultOnTop());
    QCOMPARE(bool(resultOnTop()->successView()), changed);

    // The result's back arrow is the custom view of its left bar item. Clicking it returns to this
    // screen, which still holds the token it was opened with.
    auto *back = resultOnTop()->navigationItem()->leftBarButtonItem()->customView();
    click(back);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_screen.data());
    QTRY_VERIFY(form()->isVisible());
    // The HUD calls are cleared so that only what the second try produces is checked.
    m_f.hud().clear();
    if (byReturn)
        press(Qt::Key_Return);
    else
        click(form()->confirmBtn());
    QVERIFY(m_f.flush());
    settle();
    // After a change, a note is shown (noteShown, not errorShown) and the count stays at 1. After
    // a refusal, a second request goes out and opens another result.
    if (changed) {
        QCOMPARE(m_f.accountRequests(kReset), 1);
        // Nothing failed: a note (ⓘ) says what to do.
        QCOMPARE(m_f.hud().calls(), Fixture::noteShown(QStringLiteral("密码已重置，请用新密码登录")));
        QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    } else {
        QTRY_COMPARE(m_f.accountRequests(kReset), 2);
        QTRY_VERIFY(resultOnTop());
    }
}

VELKO_TEST_MAIN(tst_QNNewPasswordViewController)
#include "tst_qnnewpasswordviewcontroller.moc"
