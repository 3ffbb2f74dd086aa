/*
 * Tests the sign-up screen reached from the sign-in screen's right bar button. It covers the
 * screen's look and layout, the phone check behind the code button, and the code request with its
 * 60-second countdown. It also covers the checks made before 注册, the replies to registration,
 * time-outs and lost answers. Finally it checks that the code's token and key stay in the form and
 * never reach the user-defaults file. init sets up the fixture, switches countdowns to the manual
 * clock, pushes sign-in and opens sign-up from it, so every test starts on an empty form above
 * sign-in. The helpers build expected HUD call lists and read the defaults both through
 * UserDefaults and from its file on disk.
 */
#include "account/QNAccountKeys.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNRegisterView.h"
#include "account/QNRegisterViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/PaintedStatusHUD.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

namespace {
const QString kAccountRole = QStringLiteral("account");
const QString kNewPhone = QStringLiteral("13912345678");
const QColor kBlue(0x00, 0xa0, 0xe9);
const QColor kGrey(0xbf, 0xbf, 0xbf);

using HUD = QNRecordingStatusHUD;
using Call = QNRecordingStatusHUD::Call;
using Fixture = AccountScreenFixture;

// A sign-up that gets an answer is expected to record exactly three calls: 注册中..., the outcome of
// the given kind, and a dismissal after 2 seconds. Comparing whole lists catches any extra or
// missing message.
QList<Call> registrationEndingWith(HUD::Kind kind, const QString &text)
{
    return {{HUD::Show, QStringLiteral("注册中..."), 0.0}, {kind, text, 0.0}, {HUD::DismissWithDelay, QString(), 2.0}};
}

QAbstractButton *barButton(ViewController *screen)
{
    // This is the right bar button's custom view: 注册 on sign-in and 登录 on sign-up. qobject_cast
    // yields null if it is not a QAbstractButton.
    return qobject_cast<QAbstractButton *>(screen->navigationItem()->rightBarButtonItem()->customView());
}

void advance(int milliseconds)
{
    // Moves the manual clock that the countdown runs on; nothing advances it otherwise.
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(milliseconds));
}

QString storedToken()
{
    // This reads what UserDefaults holds, which may still be only in memory. defaultsFile and
    // defaultsFileKeys read the disk.
    return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kVerifyTokenKey));
}
QString storedPublicKey()
{
    return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kVerifyPublicKeyKey));
}

// What a restart would read back: the user-defaults file on disk.
QByteArray defaultsFile()
{
    // Pending writes are synchronised first so that the file holds them, and the file is then read
    // raw. A file that cannot be opened gives an empty array.
    UserDefaults::standardUserDefaults().synchronize();
    QFile file(UserDefaults::standardUserDefaults().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
QStringList defaultsFileKeys()
{
    UserDefaults::standardUserDefaults().synchronize();
    // The same file is parsed as INI to list its keys. The raw searches in defaultsFile also catch
    // a value stored under some other key.
    return QSettings(UserDefaults::standardUserDefaults().fileName(), QSettings::IniFormat).allKeys();
}
} // namespace

class tst_QNRegisterViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void screenLook();
    void loginButtonGoesBack();
    void codeButtonJudgesTheLengthOnly_data();
    void codeButtonJudgesTheLengthOnly();
    void codeRequestStartsTheCountdown();
    void doubleTapSendsOneCode();
    void codeRequestFailures_data();
    void codeRequestFailures();
    void codeWhoseAnswerWasLostSignsUp();
    void signUpChecks_data();
    void signUpChecks();
    void tokenOfAnEarlierVisitIsRefused_data();
    void tokenOfAnEarlierVisitIsRefused();
    void registrationReplies_data();
    void registrationReplies();
    void refusedSignUpIsTriedAgainWithTheSameCode_data();
    void refusedSignUpIsTriedAgainWithTheSameCode();
    void codeTokenNeverReachesTheDefaultsFile_data();
    void codeTokenNeverReachesTheDefaultsFile();
    void registrationTimesOut_data();
    void registrationTimesOut();
    void screenLeftDuringSignUpStillFinishes_data();
    void screenLeftDuringSignUpStillFinishes();
    void newAccountSignsIn();
    void tapOutsideFieldsTakesFocus();

private:
    QNRegisterView *form() const;
    // Opens the sign-up screen from the sign-in screen's "注册".
    void openRegister();
    void fill(const QString &phone, const QString &code, const QString &password, const QString &name);
    // Asks for a code for `phone` and waits until the countdown has started.
    void requestCode(const QString &phone);
    // Waits until a request sent now has completed, so anything the screen would still send has arrived.
    void settle();
    // Signs in on the sign-in screen (on top) with the account the tests register,
    // and waits for "登录成功".
    void signInWithTheNewAccount();
    // Counts the requests the fixture's account server has taken on a path.
    int requestCount(const QByteArray &path) const { return m_f.accountRequests(path); }

    AccountScreenFixture m_f;
    QPointer<QNLoginViewController> m_login;
    QPointer<QNRegisterViewController> m_register;
};

void tst_QNRegisterViewController::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
    // If setUp failed there is nothing to push onto, so the rest is skipped; cleanup still runs.
    if (QTest::currentTestFailed())
        return;
    // The code button's countdown runs on the manual clock, never on real time.
    RepeatingTimer::setManualClock(true);
    // Sign-in is pushed first so that sign-up sits above it. 登录 and a successful registration both
    // return to it.
    auto *login = new QNLoginViewController;
    login->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(login, true);
    m_login = login;
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    openRegister();
}

void tst_QNRegisterViewController::cleanup()
{
    m_f.tearDown();
    // The manual clock is turned off so later tests run on real time.
    RepeatingTimer::setManualClock(false);
}

void tst_QNRegisterViewController::openRegister()
{
    // Sign-up is opened through sign-in's bar button, the user's path, and the helper waits until
    // the form is shown.
    Fixture::tap(barButton(m_login));
    QTRY_VERIFY(qobject_cast<QNRegisterViewController *>(m_f.nav()->topViewController()));
    m_register = qobject_cast<QNRegisterViewController *>(m_f.nav()->topViewController());
    QVERIFY(form());
    QTRY_VERIFY(form()->isVisible());
}

QNRegisterView *tst_QNRegisterViewController::form() const
{
    // Returns null once the sign-up screen has been destroyed, since m_register is guarded.
    return m_register ? m_register->registerView() : nullptr;
}

void tst_QNRegisterViewController::fill(const QString &phone, const QString &code, const QString &password,
                                        const QString &name)
{
    form()->phoneTextField()->setText(phone);
    form()->verifyTextField()->setText(code);
    form()->passwordTextField()->setText(password);
    form()->userTextField()->setText(name);
}

void tst_QNRegisterViewController::requestCode(const QString &phone)
{
    form()->phoneTextField()->setText(phone);
    Fixture::tap(form()->countDownButton());
    // The title 60s shows that the code request succeeded and the countdown started. A failed
    // request leaves 点击获取.
    QTRY_COMPARE(form()->countDownButton()->title(), QStringLiteral("60s"));
}

void tst_QNRegisterViewController::settle()
{
    QVERIFY(StandInEnvironment::settleAccountClient());
}

void tst_QNRegisterViewController::signInWithTheNewAccount()
{
    m_f.hud().clear();
    // The sign-in form is found as a child of the sign-in screen's view.
    auto *loginForm = m_login->view()->findChild<QNLoginView *>();
    QVERIFY(loginForm);
    loginForm->userTextField()->setText(kNewPhone);
    loginForm->passwordTextField()->setText(QStringLiteral("n3w pass"));
    Fixture::tap(loginForm->loginButton());
    // Sign-in records three HUD calls, of which the middle one is the outcome.
    QTRY_COMPARE(m_f.hud().calls().size(), 3);
    QCOMPARE(m_f.hud().calls().value(1), (Call{HUD::Success, QStringLiteral("登录成功"), 0.0}));
}

void tst_QNRegisterViewController::screenLook()
{
    QCOMPARE(m_register->title(), QStringLiteral("注册"));
    QCOMPARE(m_register->view()->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    QCOMPARE(barButton(m_register)->text(), QStringLiteral("登录"));
    QVERIFY(m_register->navigationItem()->leftBarButtonItem()); // the stack's back button

    // The form lives in a scroll view that fills the screen, at the origin of its content.
    ScrollView *scroll = m_register->scroollView();
    QCOMPARE(scroll->geometry(), m_register->view()->rect());
    QNRegisterView *f = form();
    QCOMPARE(f->parentWidget(), scroll->contentView());
    const int w = f->width();
    // 375 is the reference width, which the fixed x positions below assume.
    QCOMPARE(w, 375);
    QCOMPARE(f->pos(), QPoint(0, 0));

    QCOMPARE(f->phoneLabel()->text(), QStringLiteral("手机"));
    QCOMPARE(f->verifyLabel()->text(), QStringLiteral("验证码"));
    QCOMPARE(f->passwordLabel()->text(), QStringLiteral("密码"));
    QCOMPARE(f->userLabel()->text(), QStringLiteral("用户名"));
    QCOMPARE(f->userLabel()->textColor(), QColor(0x7a, 0x7a, 0x7a));
    QCOMPARE(f->phoneTextField()->placeholderText(), QString());
    QCOMPARE(f->verifyTextField()->placeholderText(), QString());
    QCOMPARE(f->passwordTextField()->placeholderText(), QStringLiteral("6-20位字符"));
    QCOMPARE(f->userTextField()->placeholderText(), QStringLiteral("长度为4-24个字符或2-12个汉字"));
    QCOMPARE(f->userTextField()->effectivePlaceholderColor(), QColor(0xb6, 0xb6, 0xb6));
    QCOMPARE(f->passwordTextField()->echoMode(), QLineEdit::Password);
    QCOMPARE(f->phoneTextField()->echoMode(), QLineEdit::Normal);
    QCOMPARE(f->phoneTextField()->fontSize(), 15.0);
    QCOMPARE(f->countDownButton()->title(), QStringLiteral("点击获取"));
    QCOMPARE(f->countDownButton()->backgroundColor(), kBlue);
    QCOMPARE(f->countDownButton()->titleColor(), QColor(Qt::white));
    QCOMPARE(f->registerButton()->title(), QStringLiteral("注册"));
    QCOMPARE(f->registerButton()->backgroundColor(), kBlue);

    // The column on the 375 × 667 reference screen.
    QCOMPARE(f->phoneLabel()->geometry().topLeft(), QPoint(15, 30));
    QCOMPARE(f->phoneTextField()->geometry(), QRect(15, 60, w - 30, 34));
    QCOMPARE(f->verifyLabel()->geometry().topLeft(), QPoint(15, 106));
    QCOMPARE(f->verifyTextField()->geometry(), QRect(15, 136, 225, 34));
    // The code button runs from 252 to 15 short of the right edge, so it is 375 - 15 - 252 = 108
    // wide. The code field of width 225 ends at 240, leaving a 12-pixel gap.
    QCOMPARE(f->countDownButton()->geometry(), QRect(252, 136, w - 15 - 252, 34));
    QCOMPARE(f->passwordLabel()->geometry().topLeft(), QPoint(15, 182));
    QCOMPARE(f->passwordTextField()->geometry(), QRect(15, 212, w - 30, 34));
    QCOMPARE(f->userLabel()->geometry().topLeft(), QPoint(15, 258));
    QCOMPARE(f->userTextField()->geometry(), QRect(15, 288, w - 30, 34));
    QCOMPARE(f->registerButton()->geometry(), QRect(15, 361, w - 30, 40));
    // The form is 406 high: the button's bottom at 361 + 40 = 401, plus 5. The content height of
    // 416 is 10 more than the form.
    QCOMPARE(f->height(), 406);
    QCOMPARE(scroll->contentSize(), QSizeF(375, 416));
    // Every direct child of the form must be visible; its object name names the one that fails.
    for (QWidget *part : f->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(part->isVisible(), qPrintable(part->objectName()));

    // The name is left empty only so the screenshot shows its placeholder.
    fill(kNewPhone, QStringLiteral("123456"), QStringLiteral("secret1"), QString());
    Screenshot::save(m_f.window(), QStringLiteral("register_screen"));
}

void tst_QNRegisterViewController::loginButtonGoesBack()
{
    // 登录 pops sign-up, which is then destroyed.
    Fixture::tap(barButton(m_register));
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    QTRY_VERIFY(m_register.isNull());
}

void tst_QNRegisterViewController::codeButtonJudgesTheLengthOnly_data()
{
    // Empty text and text longer than 11 characters fail. Any other text up to 11 characters
    // passes, letters or a lone blank included, because only the length is judged here.
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("sent");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("twelve digits") << QStringLiteral("139123456789") << false;
    QTest::newRow("eleven digits") << kNewPhone << true;
    QTest::newRow("letters pass here") << QStringLiteral("abcdefg") << true;
    QTest::newRow("a blank passes too") << QStringLiteral(" ") << true;
}

void tst_QNRegisterViewController::codeButtonJudgesTheLengthOnly()
{
    QFETCH(QString, phone);
    QFETCH(bool, sent);
    form()->phoneTextField()->setText(phone);
    Fixture::tap(form()->countDownButton());
    // A refusal is local: the error is shown, neither the prepare nor the code request goes out,
    // and the button stays tappable.
    if (!sent) {
        QCOMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("手机号不合法")));
        settle();
        QCOMPARE(requestCount("/mobile/prepare"), 0);
        QCOMPARE(requestCount("/user/getmobilecode"), 0);
        QVERIFY(form()->countDownButton()->isUserInteractionEnabled());
        return;
    }
    QTRY_COMPARE(form()->countDownButton()->title(), QStringLiteral("60s"));
    // The phone went out as typed, encrypted.
    QCOMPARE(m_f.account()->decryptedValue("/user/getmobilecode", QStringLiteral("phone")), phone);
    QVERIFY(m_f.hud().calls().isEmpty());
}

void tst_QNRegisterViewController::codeRequestStartsTheCountdown()
{
    QVERIFY(storedToken().isEmpty());
    requestCode(kNewPhone);
    // 123456 is the code the fixture's server sends for this phone.
    QCOMPARE(m_f.account()->sentCode(kNewPhone), QStringLiteral("123456"));
    const RecordedRequest code = m_f.server().lastRequest(kAccountRole);
    QCOMPARE(code.path, QByteArray("/user/getmobilecode"));
    // The code request's query carries no "find" key.
    QVERIFY(!code.queryKeys().contains(QStringLiteral("find")));

    // The prepare's token and key, kept by the form only.
    QCOMPARE(form()->verifyToken(), m_f.account()->lastToken());
    QCOMPARE(form()->verifyPublicKey(), m_f.account()->publicKeyPem());
    QVERIFY(storedToken().isEmpty());
    QVERIFY(storedPublicKey().isEmpty());

    Button *button = form()->countDownButton();
    QCOMPARE(button->backgroundColor(), kGrey);
    QCOMPARE(button->titleColor(), QColor(0x8b, 0x8a, 0x8a));
    QVERIFY(!button->isUserInteractionEnabled());
    Screenshot::save(m_f.window(), QStringLiteral("register_countdown"));

    // 59 seconds leave one, so the title reads 01s, padded to two digits, and the button stays
    // grey.
    advance(59000);
    QCOMPARE(button->title(), QStringLiteral("01s"));
    QCOMPARE(button->backgroundColor(), kGrey);
    // Taps while counting send nothing.
    Fixture::tap(button);
    // Both a tap and a direct touch-up are tried; settle then shows that neither sent a second
    // code request.
    button->sendTouchUpInside();
    settle();
    QCOMPARE(requestCount("/user/getmobilecode"), 1);

    // The last second ends the countdown and restores the ready state.
    advance(1000);
    QCOMPARE(button->title(), QStringLiteral("点击获取"));
    QCOMPARE(button->backgroundColor(), kBlue);
    QCOMPARE(button->titleColor(), QColor(Qt::white));
    QVERIFY(button->isUserInteractionEnabled());
    // A new code may be asked for now, and its token replaces the first.
    const QString firstToken = form()->verifyToken();
    requestCode(kNewPhone);
    QCOMPARE(requestCount("/user/getmobilecode"), 2);
    QVERIFY(form()->verifyToken() != firstToken);
    QCOMPARE(form()->verifyToken(), m_f.account()->lastToken());
}

void tst_QNRegisterViewController::doubleTapSendsOneCode()
{
    // The answer is held back until both taps have been made.
    m_f.server().setHandler(kAccountRole, "/user/getmobilecode", [](const RecordedRequest &) {
        ScriptedReply reply = ScriptedReply::json(R"({"code":1,"msg":"验证码已发送"})");
        // 300 ms keeps the first request under way while the second tap is made.
        reply.delayMs = 300;
        return reply;
    });
    form()->phoneTextField()->setText(kNewPhone);
    Button *button = form()->countDownButton();
    Fixture::tap(button);
    // Under way: no touches, and the button looks as before.
    QVERIFY(!button->isUserInteractionEnabled());
    QCOMPARE(button->title(), QStringLiteral("点击获取"));
    QCOMPARE(button->backgroundColor(), kBlue);
    Fixture::tap(button);
    QTRY_COMPARE(button->title(), QStringLiteral("60s"));
    settle();
    // One prepare and one code request: the second tap triggered neither.
    QCOMPARE(requestCount("/mobile/prepare"), 1);
    QCOMPARE(requestCount("/user/getmobilecode"), 1);
}

void tst_QNRegisterViewController::codeRequestFailures_data()
{
    // "reset" drops the prepare request's connection, "prepare" makes it answer 0, and "silent
    // refusal" makes the code request answer -1 with no msg. "none" leaves the server as it is, so
    // a phone it already knows gets the server's own words.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("message");
    // No code was asked for: nothing went out that could send an SMS.
    QTest::newRow("token request's connection dropped") << "reset" << kNewPhone << QStringLiteral("获取验证码失败");
    QTest::newRow("token request refused") << "prepare" << kNewPhone << QStringLiteral("获取验证码失败");
    QTest::newRow("phone already registered, the server's words")
        << "none" << AccountStandIn::demoAccount().phone << QStringLiteral("该手机号已注册");
    QTest::newRow("refused without words") << "silent refusal" << kNewPhone << QStringLiteral("获取验证码失败");
}

void tst_QNRegisterViewController::codeRequestFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, phone);
    QFETCH(QString, message);
    if (fault == QLatin1String("reset"))
        m_f.account()->setScriptedReply("/mobile/prepare", Fixture::connectionReset());
    else if (fault == QLatin1String("prepare"))
        m_f.account()->setScriptedCode("/mobile/prepare", 0, QStringLiteral("签名错误"));
    else if (fault == QLatin1String("silent refusal"))
        m_f.account()->setScriptedCode("/user/getmobilecode", -1, QString());

    form()->phoneTextField()->setText(phone);
    Button *button = form()->countDownButton();
    Fixture::tap(button);
    // Touches coming back mark the end of the request; settle then lets any late message arrive
    // before the HUD is compared.
    QTRY_VERIFY(button->isUserInteractionEnabled());
    settle();
    // One message, from the screen or from the loader, never both.
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(message));
    QCOMPARE(button->title(), QStringLiteral("点击获取"));
    QCOMPARE(button->backgroundColor(), kBlue);
    QVERIFY(form()->verifyToken().isEmpty());
    QVERIFY(storedToken().isEmpty());
    // No manual timer is left: the countdown never started.
    QCOMPARE(RepeatingTimer::manualTimerCount(), 0);

    // The button answers again: the next request goes out.
    m_f.account()->clearScriptedCode("/mobile/prepare");
    m_f.account()->clearScriptedCode("/user/getmobilecode");
    m_f.server().setHandler(kAccountRole, "/user/getmobilecode",
                               [](const RecordedRequest &) { return ScriptedReply::json(R"({"code":1})"); });
    Fixture::tap(button);
    QTRY_COMPARE(button->title(), QStringLiteral("60s"));
}

// The server sends the SMS and the link breaks before its answer: the code that
// arrives signs up, with the token of the request that sent it, and no second SMS is
// asked for.
void tst_QNRegisterViewController::codeWhoseAnswerWasLostSignsUp()
{
    // The server takes the code request, sends the code, then closes the connection without
    // answering.
    m_f.server().closeAfterTaking(kAccountRole, "/user/getmobilecode");
    requestCode(kNewPhone);
    QCOMPARE(m_f.hud().calls(), Fixture::noteShown(QStringLiteral("验证码可能已发送，请查看短信")));
    const QString sent = m_f.account()->sentCode(kNewPhone);
    QVERIFY(!sent.isEmpty());
    // The wait before the next request runs as after a code the server confirmed.
    Button *button = form()->countDownButton();
    QCOMPARE(button->backgroundColor(), kGrey);
    QVERIFY(!button->isUserInteractionEnabled());
    advance(30000);
    // 30 of the 60 seconds have passed, so the title reads 30s.
    QCOMPARE(button->title(), QStringLiteral("30s"));
    Screenshot::save(m_f.window(), QStringLiteral("register_code_answer_lost"));

    // Closing is forgotten before sign-up, so that request gets its answer.
    m_f.server().forgetClosing();
    m_f.hud().clear();
    fill(kNewPhone, sent, QStringLiteral("n3w pass"), QStringLiteral("新用户"));
    Fixture::tap(form()->registerButton());
    QTRY_COMPARE(m_f.hud().calls().size(), 3);
    QCOMPARE(m_f.hud().calls(), registrationEndingWith(HUD::Success, QStringLiteral("注册成功")));
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    settle();
    QCOMPARE(requestCount("/user/getmobilecode"), 1);
    // The token the code request carried must be the one sign-up sends. This shows the form kept
    // it although the answer was lost.
    const QString token =
        m_f.server().requests(kAccountRole, "/user/getmobilecode").first().queryValue(QStringLiteral("token"));
    const QList<RecordedRequest> signUps = m_f.server().requests(kAccountRole, "/user/doregisterphone");
    QCOMPARE(signUps.size(), 1);
    QCOMPARE(signUps.first().queryValue(QStringLiteral("token")), token);
    QCOMPARE(m_f.account()->accounts().last().phone, kNewPhone);
}

void tst_QNRegisterViewController::signUpChecks_data()
{
    // Checks run in a set order: empty fields from phone to name, then the phone's pattern, then
    // whether a code was asked for. A 10-digit number fails on its pattern even with no code asked
    // for. Eleven digits with 6 as the second also fail. Blank fields count as filled and get past
    // the empty checks.
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QString>("message");
    const QString p = kNewPhone;
    const QString c = QStringLiteral("123456");
    const QString w = QStringLiteral("secret1");
    const QString n = QStringLiteral("新用户");
    QTest::newRow("all empty") << QString() << QString() << QString() << QString() << true
                               << QStringLiteral("请您输入手机号");
    QTest::newRow("code empty") << p << QString() << w << n << true << QStringLiteral("请您输入验证码");
    QTest::newRow("password empty") << p << c << QString() << n << true << QStringLiteral("请您输入密码");
    QTest::newRow("name empty") << p << c << w << QString() << true << QStringLiteral("请您输入用户名");
    QTest::newRow("letters are no mobile number") << QStringLiteral("abcdefg") << c << w << n << true
                                                  << QStringLiteral("手机号不合法");
    QTest::newRow("second digit 6") << QStringLiteral("16912345678") << c << w << n << true
                                    << QStringLiteral("手机号不合法");
    QTest::newRow("pattern before token") << QStringLiteral("1391234567") << c << w << n << false
                                          << QStringLiteral("手机号不合法");
    QTest::newRow("no code asked for") << p << c << w << n << false << QStringLiteral("请点击获取验证码");
    QTest::newRow("blanks are text") << p << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral(" ")
                                     << false << QStringLiteral("请点击获取验证码");
}

void tst_QNRegisterViewController::signUpChecks()
{
    QFETCH(QString, phone);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, name);
    QFETCH(bool, withToken);
    QFETCH(QString, message);
    // The rows with a token ask for a real code first, so any refusal comes from the field checks
    // and not from a missing token.
    if (withToken)
        requestCode(kNewPhone);
    fill(phone, code, password, name);
    Fixture::tap(form()->registerButton());
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(message));
    settle();
    // Nothing was sent, 注册 is ready again and the screen stays.
    QCOMPARE(requestCount("/user/doregisterphone"), 0);
    QVERIFY(form()->registerButton()->isUserInteractionEnabled());
    QCOMPARE(m_f.nav()->topViewController(), m_register.data());
}

void tst_QNRegisterViewController::tokenOfAnEarlierVisitIsRefused_data()
{
    QTest::addColumn<bool>("earlierRun");
    QTest::newRow("left in the user defaults by an earlier run") << true;
    QTest::newRow("asked for on an earlier visit of the screen") << false;
}

void tst_QNRegisterViewController::tokenOfAnEarlierVisitIsRefused()
{
    QFETCH(bool, earlierRun);
    if (earlierRun) {
        // A working token and key, as a build that kept them in the user defaults
        // left them there when its run ended before the sign-up.
        bool prepared = false;
        // prepareLoginOnSuccess gets a working token and key from the server. Storing them under
        // the two verify keys, and finding them in the file, puts a usable pair on disk.
        QNUserIDLoader::prepareLoginOnSuccess(
            [&](const QString &token, const QString &key) {
                UserDefaults::standardUserDefaults().setObject(token, QString::fromLatin1(kVerifyTokenKey));
                UserDefaults::standardUserDefaults().setObject(key, QString::fromLatin1(kVerifyPublicKeyKey));
                prepared = true;
            },
            {});
        QTRY_VERIFY(prepared);
        QVERIFY(defaultsFileKeys().contains(QString::fromLatin1(kVerifyTokenKey)));
    } else {
        requestCode(kNewPhone);
    }
    // Leaving without animation destroys the screen, and reopening builds a fresh form.
    m_f.nav()->popViewControllerAnimated(false);
    QTRY_VERIFY(m_register.isNull());
    openRegister();
    // The new visit starts without a token and clears what an older build left behind.
    QVERIFY(form()->verifyToken().isEmpty());
    QCOMPARE(form()->countDownButton()->title(), QStringLiteral("点击获取"));
    QVERIFY(form()->countDownButton()->isUserInteractionEnabled());
    QVERIFY(!defaultsFileKeys().contains(QString::fromLatin1(kVerifyTokenKey)));
    QVERIFY(!defaultsFileKeys().contains(QString::fromLatin1(kVerifyPublicKeyKey)));
    // The code comes from the server but was never asked for on this form, so 注册 must refuse it
    // locally.
    fill(kNewPhone, m_f.account()->verificationCode(), QStringLiteral("secret1"), QStringLiteral("新用户"));
    Fixture::tap(form()->registerButton());
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("请点击获取验证码")));
    settle();
    QCOMPARE(requestCount("/user/doregisterphone"), 0);
}

void tst_QNRegisterViewController::registrationReplies_data()
{
    // -6 always gives 用户名已存在, whatever the msg. -3 shows the server's msg when there is one and
    // 注册失败 otherwise. Any other refusal gives 注册失败.
    QTest::addColumn<int>("code"); // 1: the stand-in's own answer
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("hudText");
    QTest::newRow("accepted") << 1 << QString() << QStringLiteral("注册成功");
    QTest::newRow("name taken") << -6 << QStringLiteral("换一个") << QStringLiteral("用户名已存在");
    QTest::newRow("-3 with a msg") << -3 << QStringLiteral("验证码错误") << QStringLiteral("验证码错误");
    QTest::newRow("-3 without a msg") << -3 << QString() << QStringLiteral("注册失败");
    QTest::newRow("another code") << 0 << QStringLiteral("服务器忙") << QStringLiteral("注册失败");
}

void tst_QNRegisterViewController::registrationReplies()
{
    QFETCH(int, code);
    QFETCH(QString, msg);
    QFETCH(QString, hudText);
    if (code != 1)
        m_f.account()->setScriptedCode("/user/doregisterphone", code, msg);
    requestCode(kNewPhone);
    // The token is captured now, to be compared with what the request carries.
    const QString token = form()->verifyToken();
    fill(kNewPhone, m_f.account()->sentCode(kNewPhone), QStringLiteral("n3w pass"), QStringLiteral("新用户"));
    Fixture::tap(form()->registerButton());
    // "注册" takes no touches while its request is under way.
    QVERIFY(!form()->registerButton()->isUserInteractionEnabled());
    QTRY_COMPARE(m_f.hud().calls().size(), 3);
    settle();
    QCOMPARE(m_f.hud().calls(), registrationEndingWith(code == 1 ? HUD::Success : HUD::Failure, hudText));

    // What went out: the four secrets encrypted with the key of this visit's code.
    const RecordedRequest r = m_f.server().requests(kAccountRole, "/user/doregisterphone").value(0);
    QCOMPARE(r.queryValue(QStringLiteral("token")), token);
    const QByteArray path = "/user/doregisterphone";
    QCOMPARE(m_f.account()->decryptedValue(path, QStringLiteral("phone")), kNewPhone);
    QCOMPARE(m_f.account()->decryptedValue(path, QStringLiteral("verima")), QStringLiteral("123456"));
    QCOMPARE(m_f.account()->decryptedValue(path, QStringLiteral("password")), QStringLiteral("n3w pass"));
    QCOMPARE(m_f.account()->decryptedValue(path, QStringLiteral("username")), QStringLiteral("新用户"));
    // The whole password: three letters could turn up in the Base64 of a cipher text.
    QVERIFY(!r.query.contains("n3w%20pass") && !r.query.contains("n3w+pass"));

    // On success the stack returns to sign-in and nobody is signed in: registering does not log
    // in.
    if (code == 1) {
        // Back on the sign-in screen, not signed in.
        QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
        QTRY_VERIFY(m_register.isNull());
        QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);
        return;
    }
    // On a refusal the screen stays, with the fields still filled and 注册 ready.
    QCOMPARE(m_f.nav()->topViewController(), m_register.data());
    QVERIFY(form()->registerButton()->isUserInteractionEnabled());
    QCOMPARE(form()->phoneTextField()->text(), kNewPhone);
    QCOMPARE(form()->userTextField()->text(), QStringLiteral("新用户"));
    // Another try goes out with the same code's token and key.
    QCOMPARE(form()->verifyToken(), token);
    m_f.hud().clear();
    Fixture::tap(form()->registerButton());
    QTRY_COMPARE(m_f.hud().calls().size(), 3);
    QCOMPARE(m_f.hud().calls(), registrationEndingWith(HUD::Failure, hudText));
    const QList<RecordedRequest> tries = m_f.server().requests(kAccountRole, "/user/doregisterphone");
    QCOMPARE(tries.size(), 2);
    QCOMPARE(tries.last().queryValue(QStringLiteral("token")), token);
}

void tst_QNRegisterViewController::refusedSignUpIsTriedAgainWithTheSameCode_data()
{
    QTest::addColumn<QString>("slip");
    QTest::addColumn<QString>("message");
    QTest::newRow("name already taken") << "name" << QStringLiteral("用户名已存在");
    QTest::newRow("code mistyped") << "code" << QStringLiteral("验证码错误");
}

void tst_QNRegisterViewController::refusedSignUpIsTriedAgainWithTheSameCode()
{
    QFETCH(QString, slip);
    QFETCH(QString, message);
    // Five seconds pass, so after the refusal the countdown reads 55s, which shows it kept
    // running.
    requestCode(kNewPhone);
    advance(5000);
    const QString sent = m_f.account()->sentCode(kNewPhone);
    const bool nameSlip = slip == QLatin1String("name");
    // A name slip sends the right code with the known account's name, which is taken. A code slip
    // sends 000000 with a free name.
    fill(kNewPhone, nameSlip ? sent : QStringLiteral("000000"), QStringLiteral("n3w pass"),
         nameSlip ? AccountStandIn::demoAccount().username : QStringLiteral("新用户"));
    Fixture::tap(form()->registerButton());
    QTRY_COMPARE(m_f.hud().calls().size(), 3);
    QCOMPARE(m_f.hud().calls(), registrationEndingWith(HUD::Failure, message));

    // The screen as the user finds it: the SMS code still counting down, "注册" ready.
    Button *codeButton = form()->countDownButton();
    QCOMPARE(codeButton->title(), QStringLiteral("55s"));
    QVERIFY(!codeButton->isUserInteractionEnabled());
    QVERIFY(form()->registerButton()->isUserInteractionEnabled());
    QCOMPARE(m_f.nav()->topViewController(), m_register.data());
    Screenshot::save(m_f.window(), QStringLiteral("register_refused_") + slip);

    // What the message names is put right; the same SMS code signs up.
    if (nameSlip)
        form()->userTextField()->setText(QStringLiteral("新用户"));
    else
        form()->verifyTextField()->setText(sent);
    m_f.hud().clear();
    Fixture::tap(form()->registerButton());
    QTRY_COMPARE(m_f.hud().calls().size(), 3);
    QCOMPARE(m_f.hud().calls(), registrationEndingWith(HUD::Success, QStringLiteral("注册成功")));
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    // Still one code request, and both tries carry the same token.
    QCOMPARE(requestCount("/user/getmobilecode"), 1);
    const QList<RecordedRequest> tries = m_f.server().requests(kAccountRole, "/user/doregisterphone");
    QCOMPARE(tries.size(), 2);
    QCOMPARE(tries.first().queryValue(QStringLiteral("token")), tries.last().queryValue(QStringLiteral("token")));
    QCOMPARE(m_f.account()->accounts().last().username, QStringLiteral("新用户"));
    QCOMPARE(m_f.account()->accounts().last().phone, kNewPhone);
}

void tst_QNRegisterViewController::codeTokenNeverReachesTheDefaultsFile_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("sign-up accepted") << true;
    QTest::newRow("sign-up refused") << false;
}

void tst_QNRegisterViewController::codeTokenNeverReachesTheDefaultsFile()
{
    QFETCH(bool, accepted);
    // These are the names under which the token and key would be stored in the defaults.
    const QStringList keys = {QString::fromLatin1(kVerifyTokenKey), QString::fromLatin1(kVerifyPublicKeyKey)};
    requestCode(kNewPhone);
    const QByteArray token = form()->verifyToken().toLatin1();
    QVERIFY(!token.isEmpty());
    // A line of the key's Base64 body, as an INI file would hold it.
    const QByteArray keyLine = m_f.account()->publicKeyBase64().left(40).toLatin1();
    // Both the key names and the raw values are checked, so the pair cannot hide under another
    // key. QVERIFY2 inside the lambda returns only from the lambda, so the caller checks
    // currentTestFailed after each call.
    auto holdsNeither = [&](const char *when) {
        const QByteArray text = defaultsFile();
        const QStringList stored = defaultsFileKeys();
        for (const QString &k : keys)
            QVERIFY2(!stored.contains(k), qPrintable(QStringLiteral("%1 %2").arg(k, QLatin1String(when))));
        QVERIFY2(!text.contains(token), when);
        QVERIFY2(!text.contains(keyLine), when);
    };
    // The first check runs while the countdown is on and the form holds the pair.
    holdsNeither("while the code counts down");
    if (QTest::currentTestFailed())
        return;

    fill(kNewPhone, accepted ? m_f.account()->sentCode(kNewPhone) : QStringLiteral("000000"),
         QStringLiteral("n3w pass"), QStringLiteral("新用户"));
    Fixture::tap(form()->registerButton());
    QTRY_COMPARE(m_f.hud().calls().size(), 3);
    holdsNeither("after the answer");
    if (QTest::currentTestFailed())
        return;
    if (accepted) {
        QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
        QTRY_VERIFY(m_register.isNull());
    } else {
        // A refused sign-up leaves the screen on top, so it is popped to check the file after
        // leaving.
        m_f.nav()->popViewControllerAnimated(false);
        QTRY_VERIFY(m_register.isNull());
    }
    holdsNeither("after leaving the screen");
    if (QTest::currentTestFailed())
        return;
}

void tst_QNRegisterViewController::registrationTimesOut_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("created, answered after the time-out") << "late";
    QTest::newRow("never answered") << "never";
    QTest::newRow("created, the link broke before its answer") << "lost";
}

// No answer within the time-out, or a link that broke once the request had gone: the
// account may exist, and the user is told so rather than "注册失败" (a second "注册"
// would be refused with "token无效"). The request went out once.
void tst_QNRegisterViewController::registrationTimesOut()
{
    QFETCH(QString, answer);
    // created is true for "late" and "lost", where the server took the request; only "never"
    // leaves no account.
    const bool created = answer != QLatin1String("never");
    if (answer == QLatin1String("late")) {
        // The reply is held until released, well past the short limit below.
        m_f.server().holdReplies(kAccountRole, "/user/doregisterphone");
    } else if (answer == QLatin1String("lost")) {
        m_f.server().closeAfterTaking(kAccountRole, "/user/doregisterphone");
    } else {
        ScriptedReply silent;
        // A reply flagged never to answer leaves the request open until the time-out.
        silent.neverAnswer = true;
        m_f.server().setReply(kAccountRole, "/user/doregisterphone", silent);
    }
    requestCode(kNewPhone);
    fill(kNewPhone, m_f.account()->sentCode(kNewPhone), QStringLiteral("n3w pass"), QStringLiteral("新用户"));
    // Registration gives up after its own 15 seconds, not the client's minute; the
    // test moves that limit to a fraction of a second rather than wait it out.
    QCOMPARE(QNUserIDLoader::registrationTimeout(), 15.0);
    // 0.3 seconds replaces 15. The guard puts 15 back even if a check returns early.
    QNUserIDLoader::setRegistrationTimeout(0.3);
    const auto restore = qScopeGuard([] { QNUserIDLoader::setRegistrationTimeout(15.0); });
    Fixture::tap(form()->registerButton());
    QTRY_COMPARE_WITH_TIMEOUT(m_f.hud().calls().size(), 3, 30000);
    // The outcome is Info, not Failure, and it is dismissed after 3 seconds rather than 2.
    QCOMPARE(m_f.hud().calls(), (QList<Call>{{HUD::Show, QStringLiteral("注册中..."), 0.0},
                                             {HUD::Info, QStringLiteral("注册结果未知，请尝试直接登录"), 0.0},
                                             {HUD::DismissWithDelay, QString(), 3.0}}));
    QVERIFY(form()->registerButton()->isUserInteractionEnabled());
    QCOMPARE(m_f.nav()->topViewController(), m_register.data());
    // The client's own 60-second timeout is unchanged; the short limit belongs to registration
    // alone.
    QCOMPARE(QNSessionManager::sharedIDSessionManager().requestSerializer()->timeoutInterval(), 60.0);
    QVERIFY(storedToken().isEmpty());
    QCOMPARE(m_f.server().requests(kAccountRole, "/user/doregisterphone").size(), 1);
    if (!created)
        return;

    // The late answer reaches nobody; signing in, as the text says, works.
    m_f.server().forgetClosing();
    // The held reply is released now. The HUD count staying at 3 after settle shows that the late
    // answer changed nothing on screen.
    m_f.server().releaseHeldReplies();
    settle();
    QCOMPARE(m_f.hud().calls().size(), 3);
    m_f.nav()->popViewControllerAnimated(false);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    // Signing in with the new account shows that it was created despite the unknown outcome.
    signInWithTheNewAccount();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QNAuthManagementEngine::sharedEngine().username(), QStringLiteral("新用户"));
}

void tst_QNRegisterViewController::screenLeftDuringSignUpStillFinishes_data()
{
    QTest::addColumn<int>("code"); // 1: the stand-in's own answer
    QTest::addColumn<QString>("outcome");
    QTest::newRow("accepted") << 1 << QStringLiteral("注册成功");
    QTest::newRow("name taken") << -6 << QStringLiteral("用户名已存在");
}

// The user goes back to the sign-in screen while the server is slow: "注册中..." goes
// with the sign-up screen, the registration still completes, and its outcome is said
// on the sign-in screen.
void tst_QNRegisterViewController::screenLeftDuringSignUpStillFinishes()
{
    QFETCH(int, code);
    QFETCH(QString, outcome);
    // This reads the window's painted pixels, so the HUD is checked as drawn and not only as
    // state.
    const PaintedStatusHUD painted(m_f.window());
    // The answer is held on the test's terms, not cut short by the registration's own time.
    const double timeout = QNUserIDLoader::registrationTimeout();
    // 600 seconds keeps the registration's own limit from ending the wait before the test releases
    // the reply.
    QNUserIDLoader::setRegistrationTimeout(600);
    const auto restore = qScopeGuard([timeout] { QNUserIDLoader::setRegistrationTimeout(timeout); });
    if (code != 1)
        m_f.account()->setScriptedCode("/user/doregisterphone", code, QString());
    requestCode(kNewPhone);
    fill(kNewPhone, m_f.account()->sentCode(kNewPhone), QStringLiteral("n3w pass"), QStringLiteral("新用户"));
    m_f.server().holdReplies(kAccountRole, "/user/doregisterphone");
    Fixture::tap(form()->registerButton());
    // A held reply count of 1 means the request reached the server and is waiting there.
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("注册中..."));
    const QRect area = PaintedStatusHUD::area();
    QVERIFY(painted.darkPixels(area) > 200);

    auto *back = qobject_cast<QAbstractButton *>(m_register->navigationItem()->leftBarButtonItem()->customView());
    QVERIFY(back);
    Fixture::tap(back);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    // Leaving sign-up removes the HUD both as state and in pixels.
    QVERIFY(!ProgressHUD::isVisible());
    QCOMPARE(painted.darkPixels(area), 0);
    Screenshot::save(m_f.window(), QStringLiteral("register_left_while_signing_up"));

    m_f.server().releaseHeldReplies();
    // The released answer's outcome appears over the sign-in screen, in the matching kind.
    QTRY_COMPARE(ProgressHUD::currentKind(), code == 1 ? ProgressHUD::Success : ProgressHUD::Failure);
    QCOMPARE(ProgressHUD::currentStatus(), outcome);
    QVERIFY(ProgressHUD::isVisible());
    QVERIFY(painted.darkPixels(area) > 200);
    QCOMPARE(m_f.nav()->topViewController(), m_login.data());
    // The account exists only when the registration was accepted.
    QCOMPARE(m_f.account()->account(kNewPhone).has_value(), code == 1);
}

void tst_QNRegisterViewController::newAccountSignsIn()
{
    requestCode(kNewPhone);
    fill(kNewPhone, m_f.account()->sentCode(kNewPhone), QStringLiteral("n3w pass"), QStringLiteral("新用户"));
    Fixture::tap(form()->registerButton());
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());

    signInWithTheNewAccount();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().username(), QStringLiteral("新用户"));
    // A successful sign-in then pops back to the root.
    QTRY_COMPARE(m_f.nav()->topViewController(), m_f.root());
}

void tst_QNRegisterViewController::tapOutsideFieldsTakesFocus()
{
    QNRegisterView *f = form();
    for (QNTextField *field : {f->phoneTextField(), f->verifyTextField(), f->passwordTextField(), f->userTextField()}) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // y is height - 2 = 404, below the button's bottom at 401, so the click falls on the form
        // outside every field.
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(f->width() / 2, f->height() - 2));
        QVERIFY2(!field->hasFocus(), qPrintable(field->objectName()));
    }
}

VELKO_TEST_MAIN(tst_QNRegisterViewController)
#include "tst_qnregisterviewcontroller.moc"
