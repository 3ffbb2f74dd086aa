/*
 * Drives the sign-in screen end to end against a scripted account server, with every test starting
 * from the same stack: a tab bar whose navigation stack holds a root, a middle screen and the
 * sign-in screen on top. Tests fill the form, click its buttons, then read the outcome from four
 * places: the recording HUD's list of calls, the requests the server took, the shared auth
 * engine's login state and the navigation stack. Fault rows script replies before the tap, such as
 * codes, connection resets, held or unanswered replies, or an unreachable address. Many tests then
 * clear those scripts and sign in again in the same run to show the screen recovers. init must
 * build the fixture before pushing the screens, and cleanup hands everything back to the fixture's
 * tearDown.
 */
#include "account/QNForgetPasswordViewController.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNRegisterViewController.h"
#include "account/QNThirdPartyLoginViewController.h"
#include "account/QNThirdPartyView.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SocialService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/PaintedStatusHUD.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QAbstractButton>
#include <QtTest>

namespace {
// Role under which account requests such as /mobile/prepare, /user/dologin and /callback/login are
// scripted and recorded; /profile requests are counted under the "main" role instead.
const QString kAccountRole = QStringLiteral("account");

using HUD = QNRecordingStatusHUD;
using Call = QNRecordingStatusHUD::Call;

// Turns a key given as a C string into the QString form that NotificationCenter and the posted
// user-info maps use. Latin-1 maps each byte to one character, so only plain ASCII keys come
// through unchanged.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Builds the HUD calls of a sign-in that reached the network: the "登录中..." spinner, the outcome of
// the given kind and text, then a dismissal after 2.0 seconds. For example,
// attemptEndingWith(HUD::Failure, "密码或用户名错误") yields three calls, which is why waitForOutcome
// waits for 3 by default.
QList<Call> attemptEndingWith(HUD::Kind kind, const QString &text)
{
    return {{HUD::Show, QStringLiteral("登录中..."), 0.0}, {kind, text, 0.0}, {HUD::DismissWithDelay, QString(), 2.0}};
}
} // namespace

// Qt Test runs init before and cleanup after each slot below, and again for each data row, so
// every row starts from a freshly pushed sign-in screen.
class tst_QNLoginViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void screenLook();
    void emptyFieldsStopBeforeAnyRequest_data();
    void emptyFieldsStopBeforeAnyRequest();
    void blankAccountIsSentUnchanged();
    void refusedLoginKeepsTheScreen_data();
    void refusedLoginKeepsTheScreen();
    void profileFailureRefuses();
    void signInWithoutAnAnswerBlamesNoPassword_data();
    void signInWithoutAnAnswerBlamesNoPassword();
    void successCompletesLoginAndReturnsToRoot();
    void profileWithoutSignLeavesItsEntryOut();
    void screenLeftDuringSignInStillFinishes_data();
    void screenLeftDuringSignInStillFinishes();
    void signInSupersededFromAboveLetsTheScreenTryAgain();
    void retryRightAfterARefusalKeepsItsSpinner();
    void passwordReturnKey();
    void tapOutsideFieldsTakesFocus();
    void entriesOpenTheirScreens();

private:
    // Root, a screen above it, and the sign-in screen on top, in tab 0 of a tab bar.
    void pushLoginOverDeepStack();
    QNLoginView *form() const;
    void fill(const QString &account, const QString &password);
    void tapLogin();
    // Waits until the attempt has ended in a message the user sees.
    bool waitForOutcome(int calls = 3);
    // Waits until a request sent now has completed, so anything the screen would still send has arrived.
    void settle();

    // Owns the window, tab bar, navigation stack, recording HUD and scripted server that each test
    // reads.
    AccountScreenFixture m_f;
    // Raw pointer; once pushed it belongs to the navigation stack and is used only for comparisons
    // with the top screen.
    ViewController *m_middle = nullptr;
    // QPointer, so it becomes null when the screen is deleted after a successful sign-in pops it.
    // successCompletesLoginAndReturnsToRoot waits for exactly that, and form() checks it first.
    QPointer<QNLoginViewController> m_login;
};

void tst_QNLoginViewController::init()
{
    m_f.setUp(QStringLiteral("直播池"));
    // If the fixture could not be set up, nothing is pushed; the failure stays reported and Qt
    // Test skips the test body.
    if (QTest::currentTestFailed())
        return;
    pushLoginOverDeepStack();
}

void tst_QNLoginViewController::cleanup()
{
    m_f.tearDown();
}

void tst_QNLoginViewController::pushLoginOverDeepStack()
{
    m_middle = new QNBaseViewController;
    m_middle->setTitle(QStringLiteral("风口板块"));
    // Hides the bottom bar from the middle screen onward, so the tab bar is already hidden when
    // the sign-in screen arrives and stays hidden over it.
    m_middle->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(m_middle, true);

    // As the screens that need an account open it.
    auto *login = new QNLoginViewController();
    login->setHidesBottomBarWhenPushed(true);
    m_middle->navigationController()->pushViewController(login, true);
    m_login = login;
    // Pushes are animated, so this waits until the stack holds root, middle and sign-in with the
    // sign-in screen on top; refusedLoginKeepsTheScreen later relies on that size of 3.
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    QVERIFY(m_f.tabs()->isTabBarHidden());
    QVERIFY(form());
    QTRY_VERIFY(form()->isVisible());
}

QNLoginView *tst_QNLoginViewController::form() const
{
    // Looks the form up among the view's children rather than through a getter; it yields null
    // once the screen has been deleted.
    return m_login ? m_login->view()->findChild<QNLoginView *>() : nullptr;
}

void tst_QNLoginViewController::fill(const QString &account, const QString &password)
{
    // setText sends no key events; passwordReturnKey types with keyClicks instead when the return
    // key's enabled state matters.
    form()->userTextField()->setText(account);
    form()->passwordTextField()->setText(password);
}

void tst_QNLoginViewController::tapLogin()
{
    Button *button = form()->loginButton();
    // Clicks at the button's centre so the press and the release both land inside it.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

bool tst_QNLoginViewController::waitForOutcome(int calls)
{
    // Polls the HUD record for up to 10 seconds and returns false on timeout, so callers wrap it
    // in QVERIFY. It counts calls of any kind, not outcomes, so any three recorded calls end the
    // wait.
    return QTest::qWaitFor([&] { return m_f.hud().calls().size() >= calls; }, 10000);
}

void tst_QNLoginViewController::settle()
{
    // Called before checking that request counts are zero, so a count of 0 means no request was
    // sent, not that one has not arrived yet.
    QVERIFY(StandInEnvironment::settleAccountClient());
}

void tst_QNLoginViewController::screenLook()
{
    QCOMPARE(m_login->title(), QStringLiteral("登录"));
    QCOMPARE(m_login->view()->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    BarButtonItem *right = m_login->navigationItem()->rightBarButtonItem();
    QVERIFY(right);
    auto *registerButton = qobject_cast<QAbstractButton *>(right->customView());
    QVERIFY(registerButton);
    QCOMPARE(registerButton->text(), QStringLiteral("注册"));
    // The stack's own back button stays on the left.
    QVERIFY(m_login->navigationItem()->leftBarButtonItem());

    QNLoginView *f = form();
    // The form fills the controller's whole view.
    QCOMPARE(f->geometry(), m_login->view()->rect());
    QCOMPARE(f->userLabel()->text(), QStringLiteral("手机／用户名／邮箱"));
    QCOMPARE(f->passwordLabel()->text(), QStringLiteral("密码"));
    QCOMPARE(f->userLabel()->textColor(), QColor(0x7a, 0x7a, 0x7a));
    QCOMPARE(f->userTextField()->placeholderText(), QString());
    QCOMPARE(f->userTextField()->echoMode(), QLineEdit::Normal);
    QCOMPARE(f->passwordTextField()->echoMode(), QLineEdit::Password);
    QCOMPARE(f->userTextField()->fontSize(), 15.0);
    QCOMPARE(f->forgetPasswordButton()->title(), QStringLiteral("忘记密码"));
    QCOMPARE(f->loginButton()->title(), QStringLiteral("登录"));
    QCOMPARE(f->loginButton()->backgroundColor(), QColor(0x00, 0xa0, 0xe9));
    QCOMPARE(f->loginButton()->titleColor(), QColor(Qt::white));
    QCOMPARE(f->otherLoginButton()->title(), QStringLiteral("其它登录方式"));

    // The form's column on the 375 × 667 reference screen.
    const int w = f->width();
    QCOMPARE(f->userLabel()->geometry().topLeft(), QPoint(15, 30));
    // Each field spans the width minus a 15 px margin on both sides; at w = 375 a field is 345
    // wide, starting at x = 15.
    QCOMPARE(f->userTextField()->geometry(), QRect(15, 60, w - 30, 34));
    QCOMPARE(f->passwordLabel()->geometry().topLeft(), QPoint(15, 106));
    QCOMPARE(f->passwordTextField()->geometry(), QRect(15, 136, w - 30, 34));
    // Right-aligned with 1 px to spare: at w = 375 the button starts at x = 274 and ends at 374.
    QCOMPARE(f->forgetPasswordButton()->geometry(), QRect(w - 101, 180, 100, 20));
    QCOMPARE(f->loginButton()->geometry(), QRect(15, 239, w - 30, 40));
    // Centred with integer division and pinned 54 px above the form's bottom; at w = 375, x = (375
    // − 100) / 2 = 137.
    QCOMPARE(f->otherLoginButton()->geometry(), QRect((w - 100) / 2, f->height() - 54, 100, 20));
    for (QWidget *part : std::initializer_list<QWidget *>{f->userLabel(), f->userTextField(), f->passwordLabel(),
                                                          f->passwordTextField(), f->forgetPasswordButton(),
                                                          f->loginButton(), f->otherLoginButton()})
        QVERIFY2(part->isVisible(), qPrintable(part->objectName()));

    // Fills the form first so the saved screenshot shows a filled-in form.
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    Screenshot::save(m_f.window(), QStringLiteral("login_screen"));
}

void tst_QNLoginViewController::emptyFieldsStopBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // An empty account is reported first, even when the password is empty as well.
    QTest::newRow("both empty") << QString() << QString() << QStringLiteral("请您输入帐号");
    QTest::newRow("account empty") << QString() << QStringLiteral("velko2016") << QStringLiteral("请您输入帐号");
    QTest::newRow("password empty") << QStringLiteral("13800138000") << QString() << QStringLiteral("请您输入密码");
}

void tst_QNLoginViewController::emptyFieldsStopBeforeAnyRequest()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, message);
    fill(account, password);
    tapLogin();
    // The check runs before any spinner, so the HUD holds only the error calls, with no "登录中..."
    // before them.
    QCOMPARE(m_f.hud().calls(), AccountScreenFixture::errorShown(message));
    // Waits for pending traffic so the zero counts below are final.
    settle();
    QCOMPARE(m_f.server().requests(kAccountRole, "/mobile/prepare").size(), 0);
    QCOMPARE(m_f.server().requests(kAccountRole, "/user/dologin").size(), 0);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);
    // The controller's own field accessors must return the same widgets as the form's.
    QCOMPARE(m_login->userTextField(), form()->userTextField());
    QCOMPARE(m_login->passwordTextField(), form()->passwordTextField());
}

void tst_QNLoginViewController::blankAccountIsSentUnchanged()
{
    // Spaces are not trimmed: the account is not empty for the local check, so the request is sent
    // and the server refuses it.
    fill(QStringLiteral("   "), QStringLiteral("velko2016"));
    tapLogin();
    QVERIFY(waitForOutcome());
    // decryptedValue reads the field as the server side decrypted it, so this shows the three
    // spaces went out unchanged.
    QCOMPARE(m_f.account()->decryptedValue("/user/dologin", QStringLiteral("loginname")), QStringLiteral("   "));
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Failure, QStringLiteral("密码或用户名错误")));
}

void tst_QNLoginViewController::refusedLoginKeepsTheScreen_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("fault");
    // fault: 0 none, 1 token request refused, 3 accepted without a session cookie
    QTest::newRow("wrong password") << QStringLiteral("13800138000") << QStringLiteral("wrong") << 0;
    QTest::newRow("unknown account") << QStringLiteral("13900000000") << QStringLiteral("velko2016") << 0;
    QTest::newRow("token request refused") << QStringLiteral("13800138000") << QStringLiteral("velko2016") << 1;
    QTest::newRow("accepted without a session") << QStringLiteral("13800138000") << QStringLiteral("velko2016")
                                                << 3;
}

void tst_QNLoginViewController::refusedLoginKeepsTheScreen()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(int, fault);
    switch (fault) {
    // Row 1 scripts the token request to answer code 0 with a message; row 3 scripts dologin with
    // code 1. Rows with 0 leave the server's normal answers, which refuse the wrong password and
    // the unknown account.
    case 1: m_f.account()->setScriptedCode("/mobile/prepare", 0, QStringLiteral("sign error")); break;
    case 3: m_f.account()->setScriptedCode("/user/dologin", 1); break;
    default: break;
    }
    // Counts did-login posts; no refused row may post one.
    int loginPosts = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(key(kUserDidLoginNotification), &context,
                                                    [&](const Notification &) { ++loginPosts; });

    fill(account, password);
    tapLogin();
    QVERIFY(waitForOutcome());
    settle();
    // All four rows end in the same message, so a server-side fault reads to the user as a wrong
    // account or password.
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Failure, QStringLiteral("密码或用户名错误")));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateRefused);
    QCOMPARE(loginPosts, 0);
    // After a refusal no profile is read.
    QCOMPARE(m_f.server().requests(QStringLiteral("main"), "/profile").size(), 0);
    QCOMPARE(form()->userTextField()->text(), account);
    QCOMPARE(form()->passwordTextField()->text(), password);
    QCOMPARE(m_f.nav()->topViewController(), m_login.data());
    // Still root, middle and sign-in: nothing was pushed or popped.
    QCOMPARE(m_f.nav()->viewControllers().size(), 3);

    // Another attempt may follow at once and succeeds with the right account.
    m_f.account()->clearScriptedCode("/mobile/prepare");
    m_f.account()->clearScriptedCode("/user/dologin");
    // Empties the HUD record so waitForOutcome counts the second attempt's calls from zero and the
    // comparison sees them alone.
    m_f.hud().clear();
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    tapLogin();
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Success, QStringLiteral("登录成功")));
}

void tst_QNLoginViewController::profileFailureRefuses()
{
    // dologin still succeeds here; only the profile read answers -1, and that alone must refuse
    // the whole sign-in.
    m_f.account()->setScriptedCode("/profile", -1, QStringLiteral("请先登录"));
    fill(QStringLiteral("velko演示"), QStringLiteral("velko2016"));
    tapLogin();
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Failure, QStringLiteral("获取用户信息失败")));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateRefused);
    QCOMPARE(m_f.nav()->topViewController(), m_login.data());
}

void tst_QNLoginViewController::signInWithoutAnAnswerBlamesNoPassword_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString right = QStringLiteral("velko2016");
    const QString linkFailed = QStringLiteral("网络异常，登录失败，请稍后重试");
    // The one row with a wrong password: a real refusal keeps its own message. The other five use
    // the right password and expect the link-failure text.
    QTest::newRow("refused by the server") << "none" << QStringLiteral("wrong") << QStringLiteral("密码或用户名错误");
    QTest::newRow("link broken after the server signed in") << "broken after" << right << linkFailed;
    QTest::newRow("link broken before an answer") << "reset" << right << linkFailed;
    QTest::newRow("no answer in time") << "silent" << right << linkFailed;
    QTest::newRow("server unreachable") << "offline" << right << linkFailed;
    QTest::newRow("profile read's link broken") << "profile reset" << right << linkFailed;
}

// A sign-in with the right password whose answer never came: the user reads that the
// link failed, nothing of the password, and signing in again works.
void tst_QNLoginViewController::signInWithoutAnAnswerBlamesNoPassword()
{
    QFETCH(QString, fault);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QNSessionManager &client = QNSessionManager::sharedIDSessionManager();
    // The fault string picks the setup; "none" matches no branch, so the server answers normally.
    if (fault == QLatin1String("broken after")) {
        m_f.server().closeAfterTaking(kAccountRole, "/user/dologin");
    } else if (fault == QLatin1String("reset")) {
        m_f.account()->setScriptedReply("/user/dologin", AccountScreenFixture::connectionReset());
    } else if (fault == QLatin1String("silent")) {
        ScriptedReply silent;
        silent.neverAnswer = true;
        m_f.account()->setScriptedReply("/user/dologin", silent);
        // A 0.3 s timeout ends the unanswered request well inside waitForOutcome's 10 seconds.
        client.requestSerializer()->setTimeoutInterval(0.3);
    } else if (fault == QLatin1String("offline")) {
        // Points the account role at port 1 on the loopback address and rebuilds the shared
        // session managers, the same two steps the recovery below uses to restore the real
        // address.
        QNConfiguration::sharedConfiguration().setServerAddress(kAccountRole, QStringLiteral("http://127.0.0.1:1"));
        QNSessionManager::resetSharedSessionManagers();
    } else if (fault == QLatin1String("profile reset")) {
        m_f.account()->setScriptedReply("/profile", AccountScreenFixture::connectionReset());
    }
    fill(QStringLiteral("13800138000"), password);
    tapLogin();
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Failure, message));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateRefused);
    QCOMPARE(form()->passwordTextField()->text(), password);
    QCOMPARE(m_f.nav()->topViewController(), m_login.data());
    // The picture is named after the row, with spaces turned to underscores; "profile reset" is
    // saved as "login_failed_profile_reset".
    Screenshot::save(m_f.window(),
                     QStringLiteral("login_failed_") + QString(fault).replace(QLatin1Char(' '), QLatin1Char('_')));

    // The link back, the same sign-in again: it goes through.
    m_f.server().forgetClosing();
    m_f.account()->clearScriptedCode("/user/dologin");
    m_f.account()->clearScriptedCode("/profile");
    m_f.server().applyToConfiguration();
    QNSessionManager::resetSharedSessionManagers();
    m_f.hud().clear();
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    tapLogin();
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Success, QStringLiteral("登录成功")));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
}

void tst_QNLoginViewController::successCompletesLoginAndReturnsToRoot()
{
    QVariantMap posted;
    int achievePosts = 0;
    // Starts at Checking, so a value of LoggedIn can only come from the handler's read of the
    // engine's state.
    QNLoginState stateWhenPosted = QNLoginStateChecking;
    QList<QString> order;
    QObject context;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(key(kAchieveUserInfoNotification), &context, [&](const Notification &n) {
        ++achievePosts;
        posted = n.userInfo;
        QCOMPARE(n.object, nullptr);
        // Read inside the handler, so this is the engine's state at the moment user info is
        // posted, not after it.
        stateWhenPosted = QNAuthManagementEngine::sharedEngine().loginState();
        order << QStringLiteral("achieve");
    });
    center.addObserver(key(kUserDidLoginNotification), &context,
                       [&](const Notification &) { order << QStringLiteral("didLogin"); });

    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    tapLogin();
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Success, QStringLiteral("登录成功")));

    // What went to the server: the secrets as typed, decrypted on the other side.
    QCOMPARE(m_f.account()->decryptedValue("/user/dologin", QStringLiteral("loginname")), QStringLiteral("13800138000"));
    QCOMPARE(m_f.account()->decryptedValue("/user/dologin", QStringLiteral("password")), QStringLiteral("velko2016"));
    // The last account-role request must be dologin; the profile read goes under another role and
    // does not count here.
    const RecordedRequest dologin = m_f.server().lastRequest(kAccountRole);
    QCOMPARE(dologin.path, QByteArray("/user/dologin"));
    // remember=1 travels in the query string, while the password must not appear there in plain
    // text.
    QCOMPARE(dologin.queryValue(QStringLiteral("remember")), QStringLiteral("1"));
    QVERIFY(!dologin.query.contains("velko2016"));

    QCOMPARE(achievePosts, 1);
    QCOMPARE(stateWhenPosted, QNLoginStateLoggedIn);
    // The engine completed the pending login (it may hear the post before this observer does).
    QCOMPARE(order.count(QStringLiteral("achieve")), 1);
    QCOMPARE(order.count(QStringLiteral("didLogin")), 1);
    // Seven entries: name, score, level, avatar URL, sign, sid and source type.
    QCOMPARE(posted.size(), 7);
    QCOMPARE(posted.value(key(kUserNameInfoKey)).toString(), QStringLiteral("velko演示"));
    QCOMPARE(posted.value(key(kUserScoreInfoKey)).toString(), QStringLiteral("120"));
    QCOMPARE(posted.value(key(kUserLevelInfoKey)).toString(), QStringLiteral("3"));
    QVERIFY(posted.value(key(kUserAvatarURLStringInfoKey)).toString().endsWith(QStringLiteral("/default_1.jpg")));
    // The sign comes as 0 and must also convert to double.
    QCOMPARE(posted.value(key(kUserSignInfoKey)).toInt(), 0);
    QVERIFY(posted.value(key(kUserSignInfoKey)).canConvert<double>());
    QCOMPARE(posted.value(key(kUserSidInfoKey)).toString(), m_f.account()->lastSid());
    QVERIFY(!m_f.account()->lastSid().isEmpty());
    QCOMPARE(posted.value(key(kUserSourceTypeKey)).toInt(), 3);
    // The source type is posted as an int, not a string or a double.
    QCOMPARE(posted.value(key(kUserSourceTypeKey)).typeId(), QMetaType::Int);

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.userSourceType(), QNUserSourceTypeOwnApp);
    QCOMPARE(engine.username(), QStringLiteral("velko演示"));
    QCOMPARE(engine.sid(), m_f.account()->lastSid());
    QVERIFY(!engine.isWaitingForLoginResult());
    // The engine treats the avatar as the default, matching the default_1.jpg URL checked above.
    QVERIFY(engine.isDefaultfAvatar());

    // Back on the stack's root, not on the screen that asked, with the tab bar shown.
    QTRY_COMPARE(m_f.nav()->viewControllers().size(), 1);
    QCOMPARE(m_f.nav()->topViewController(), m_f.root());
    QTRY_VERIFY(!m_f.tabs()->isTabBarHidden());
    // The popped sign-in screen is deleted.
    QTRY_VERIFY(m_login.isNull());
    Screenshot::save(m_f.window(), QStringLiteral("login_success_root"));
}

void tst_QNLoginViewController::profileWithoutSignLeavesItsEntryOut()
{
    QVariantMap posted;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(key(kAchieveUserInfoNotification), &context,
                                                    [&](const Notification &n) { posted = n.userInfo; });
    // This profile has no sign field, a null level and its own photo URL.
    m_f.server().setReply(QStringLiteral("main"), "/profile",
                             ScriptedReply::json(R"({"code":1,"data":{"username":"无签到","score":5,"level":null,)"
                                                 R"("photo":"http://img.example/u/a_2.jpg"}})"));
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    tapLogin();
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Success, QStringLiteral("登录成功")));
    // Six entries: the missing sign is left out rather than posted empty.
    QCOMPARE(posted.size(), 6);
    QVERIFY(!posted.contains(key(kUserSignInfoKey)));
    QCOMPARE(posted.value(key(kUserScoreInfoKey)).toString(), QStringLiteral("5"));
    // A null level is posted as an empty string.
    QCOMPARE(posted.value(key(kUserLevelInfoKey)).toString(), QString(""));
    // The reply's photo ends in a_2.jpg but is posted ending in a_1.jpg; the rest of the URL is
    // kept.
    QCOMPARE(posted.value(key(kUserAvatarURLStringInfoKey)).toString(), QStringLiteral("http://img.example/u/a_1.jpg"));
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    // With no sign in the profile, the engine holds no sign value and does not report a sign-in
    // today.
    QVERIFY(!engine.sign().isValid());
    QVERIFY(!engine.hasSignedToday());
}

void tst_QNLoginViewController::screenLeftDuringSignInStillFinishes_data()
{
    QTest::addColumn<bool>("comesBack"); // through "注册" and back, rather than back for good
    QTest::newRow("back") << false;
    QTest::newRow("注册 and back again") << true;
}

// The user leaves the sign-in screen while the server is slow: the spinner goes with
// the screen (and comes back with it), and the sign-in still completes.
void tst_QNLoginViewController::screenLeftDuringSignInStillFinishes()
{
    QFETCH(bool, comesBack);
    // Reads the window's pixels, so the spinner is checked as actually drawn, not only recorded.
    const PaintedStatusHUD painted(m_f.window());

    // Keeps dologin's answer back until releaseHeldReplies, so the sign-in stays pending while the
    // user moves around.
    m_f.server().holdReplies(kAccountRole, "/user/dologin");
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    tapLogin();
    // Waits until the server has the request in hand before checking the spinner.
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("登录中..."));
    const QRect area = PaintedStatusHUD::area();
    // More than 200 dark pixels in the HUD area counts as the spinner being drawn.
    QVERIFY(painted.darkPixels(area) > 200);

    if (comesBack) {
        auto *registerButton = qobject_cast<QAbstractButton *>(m_login->navigationItem()->rightBarButtonItem()->customView());
        QVERIFY(registerButton);
        AccountScreenFixture::tap(registerButton);
        QTRY_VERIFY(qobject_cast<QNRegisterViewController *>(m_f.nav()->topViewController()));
    } else {
        auto *back = qobject_cast<QAbstractButton *>(m_login->navigationItem()->leftBarButtonItem()->customView());
        QVERIFY(back);
        AccountScreenFixture::tap(back);
        QTRY_COMPARE(m_f.nav()->topViewController(), m_middle);
    }
    // Once the screen is covered or gone, the HUD is hidden and draws nothing at all.
    QVERIFY(!ProgressHUD::isVisible());
    QCOMPARE(painted.darkPixels(area), 0);
    Screenshot::save(m_f.window(), comesBack ? QStringLiteral("login_left_for_sign_up_while_signing_in")
                                             : QStringLiteral("login_left_while_signing_in"));
    if (comesBack) {
        // Pops the register screen; the spinner and its status return with the sign-in screen.
        m_f.nav()->popViewControllerAnimated(true);
        QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
        QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("登录中..."));
        QTRY_VERIFY(painted.darkPixels(area) > 200);
    }

    m_f.server().releaseHeldReplies();
    // The held answer completes the sign-in even though the screen may have left the stack.
    QTRY_COMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().username(), AccountStandIn::demoAccount().username);
    // The outcome is said wherever the user is; back on the screen, the sign-in
    // returns to the stack's root as it always does.
    QTRY_COMPARE(ProgressHUD::currentKind(), ProgressHUD::Success);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("登录成功"));
    // In the "back" row the sign-in screen is already off the stack, so the middle screen stays on
    // top; when the user came back, success pops to the root.
    QTRY_COMPARE(m_f.nav()->topViewController(), comesBack ? m_f.root() : m_middle);
}

// "登录" on a slow server, then "其它登录方式" and a Weibo sign-in that fails: that
// sign-in superseded the first, whose answer will never come. Back on the sign-in
// screen nothing spins, and "登录" signs in at once.
void tst_QNLoginViewController::signInSupersededFromAboveLetsTheScreenTryAgain()
{
    SocialService &social = SocialService::sharedService();
    // Resets the social service before, and through the scope guard after, so other tests never
    // see this setup.
    social.reset();
    social.setUp(QStringLiteral("507fcab25270157b37000010"), {});
    const auto cleanup = qScopeGuard([] { SocialService::sharedService().reset(); });
    m_f.server().holdReplies(kAccountRole, "/user/dologin");
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    tapLogin();
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);

    QTest::mouseClick(form()->otherLoginButton(), Qt::LeftButton, {}, form()->otherLoginButton()->rect().center());
    QTRY_VERIFY(qobject_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController()));
    auto *outside = qobject_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController());
    QTRY_VERIFY(outside->thirdPartyView() && outside->thirdPartyView()->sinaButton()->isVisible());
    // The third-party callback gets a connection reset, so that sign-in fails with the network
    // message.
    m_f.server().setReply(kAccountRole, "/callback/login", AccountScreenFixture::connectionReset());
    m_f.hud().clear();
    AccountScreenFixture::tap(outside->thirdPartyView()->sinaButton());
    QTRY_COMPARE(m_f.hud().calls(), AccountScreenFixture::errorShown(QStringLiteral("网络异常，登录失败，请稍后重试")));
    // The failed third-party sign-in leaves the engine refused, not waiting on the first attempt.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateRefused);

    m_f.hud().clear();
    m_f.nav()->popViewControllerAnimated(true);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());
    QTRY_VERIFY(form()->isVisible());
    // Returning to the screen shows nothing; no spinner from the first attempt comes back.
    QCOMPARE(m_f.hud().calls(), QList<Call>());
    // The first answer, had it still been waited for, would come now.
    m_f.server().releaseHeldReplies();
    settle();
    // The late answer is ignored: it adds no HUD calls and does not change the refused state.
    QCOMPARE(m_f.hud().calls(), QList<Call>());
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateRefused);

    // The fields still hold the first attempt's text, so tapping again without filling resends it.
    tapLogin();
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Success, QStringLiteral("登录成功")));
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().sid(), m_f.account()->lastSid());
    QTRY_COMPARE(m_f.nav()->topViewController(), m_f.root());
}

// A typo refused, and the right password sent at once, while "密码或用户名错误" is still
// up: the new "登录中..." stays until its own answer (the refusal's timed dismissal
// must not take it away).
void tst_QNLoginViewController::retryRightAfterARefusalKeepsItsSpinner()
{
    const PaintedStatusHUD painted(m_f.window());
    // A wrong password, so the first attempt ends in a refusal with its timed dismissal pending.
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2061"));
    tapLogin();
    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("密码或用户名错误"));
    // The refusal's 2.0 s dismissal is scheduled.
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);

    // Holds the second answer so the new spinner has to outlive the refusal's dismissal.
    m_f.server().holdReplies(kAccountRole, "/user/dologin");
    fill(QStringLiteral("13800138000"), QStringLiteral("velko2016"));
    tapLogin();
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Status);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("登录中..."));
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    // Nothing is due to take it away before its answer.
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 0);

    m_f.server().releaseHeldReplies();
    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("登录成功"));
    // Success schedules its own single dismissal.
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_f.root());
}

void tst_QNLoginViewController::passwordReturnKey()
{
    QNLoginView *f = form();
    QNTextField *password = f->passwordTextField();
    f->userTextField()->setText(QStringLiteral("13800138000"));
    password->setFocus();
    QTRY_VERIFY(password->hasFocus());

    // Empty: the "Go" key is disabled and pressing it does nothing.
    QVERIFY(!f->isPasswordReturnKeyEnabled());
    // Both Return and the keypad Enter are tried while the return key is disabled.
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(password, Qt::Key_Enter);
    QVERIFY(m_f.hud().calls().isEmpty());

    // The account field's return key starts nothing either.
    f->userTextField()->setFocus();
    QTest::keyClick(f->userTextField(), Qt::Key_Return);
    QVERIFY(m_f.hud().calls().isEmpty());

    password->setFocus();
    // Types the password one key at a time so the form updates its return key's enabled state,
    // which setText would not exercise.
    QTest::keyClicks(password, QStringLiteral("velko2016"));
    QVERIFY(f->isPasswordReturnKeyEnabled());
    QTest::keyClick(password, Qt::Key_Return);
    // value(0) returns a default Call on an empty list, so a missing spinner fails the comparison
    // instead of reading past the end.
    QCOMPARE(m_f.hud().calls().value(0), (Call{HUD::Show, QStringLiteral("登录中..."), 0.0}));
    // The keyboard stays up while the sign-in runs.
    QVERIFY(password->hasFocus());
    QVERIFY(waitForOutcome());
    QCOMPARE(m_f.hud().calls(), attemptEndingWith(HUD::Success, QStringLiteral("登录成功")));
    // The password sent through the return key is the one typed.
    QCOMPARE(m_f.account()->decryptedValue("/user/dologin", QStringLiteral("password")), QStringLiteral("velko2016"));
}

void tst_QNLoginViewController::tapOutsideFieldsTakesFocus()
{
    QNLoginView *f = form();
    f->userTextField()->setFocus();
    QTRY_VERIFY(f->userTextField()->hasFocus());
    // y = 320 lies below the login button, which ends at 239 + 40 = 279, so the click lands on
    // bare form.
    QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(f->width() / 2, 320));
    QVERIFY(!f->userTextField()->hasFocus());
    f->passwordTextField()->setFocus();
    QTRY_VERIFY(f->passwordTextField()->hasFocus());
    // A press on a caption is a press on the form too.
    QTest::mouseClick(f->passwordLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!f->passwordTextField()->hasFocus());
}

void tst_QNLoginViewController::entriesOpenTheirScreens()
{
    QNLoginView *f = form();
    auto *registerButton = qobject_cast<QAbstractButton *>(m_login->navigationItem()->rightBarButtonItem()->customView());
    QTest::mouseClick(registerButton, Qt::LeftButton, {}, registerButton->rect().center());
    QTRY_VERIFY(qobject_cast<QNRegisterViewController *>(m_f.nav()->topViewController()));
    // Four screens: root, middle, sign-in and register.
    QCOMPARE(m_f.nav()->viewControllers().size(), 4);
    QVERIFY(m_f.tabs()->isTabBarHidden());
    // Pops without animation; the QTRY below still waits for the stack to settle.
    m_f.nav()->popViewControllerAnimated(false);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());

    QTest::mouseClick(f->otherLoginButton(), Qt::LeftButton, {}, f->otherLoginButton()->rect().center());
    QTRY_VERIFY(qobject_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController()));
    QCOMPARE(m_f.nav()->viewControllers().size(), 4);
    m_f.nav()->popViewControllerAnimated(false);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_login.data());

    QTest::mouseClick(f->forgetPasswordButton(), Qt::LeftButton, {}, f->forgetPasswordButton()->rect().center());
    QTRY_VERIFY(qobject_cast<QNForgetPasswordViewController *>(m_f.nav()->topViewController()));
    QCOMPARE(m_f.nav()->viewControllers().size(), 4);
    // Opening these screens shows nothing in the HUD.
    QVERIFY(m_f.hud().calls().isEmpty());
}

// The test class is declared in this .cpp with Q_OBJECT, which is why the generated .moc file is
// included after it.
VELKO_TEST_MAIN(tst_QNLoginViewController)
#include "tst_qnloginviewcontroller.moc"
