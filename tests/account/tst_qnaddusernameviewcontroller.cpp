#include "account/QNAddUserNameViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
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

#include <QtTest>

namespace {
// Role under which the account endpoints are scripted and recorded; the profile request is looked
// up under "main" instead.
const QString kAccountRole = QStringLiteral("account");
const QString kOpenid = QStringLiteral("0F3A4B5C6D7E8F90A1B2C3D4E5F60718");

using Fixture = AccountScreenFixture;

// Turns the notification and user-info key constants, which are Latin-1 C strings, into QStrings
// for NotificationCenter and QVariantMap lookups.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

// Each private slot is a QtTest function; those with a _data twin run once per data row, with init
// and cleanup around every row.
class tst_QNAddUserNameViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void screenLook();
    void nameChecks_data();
    void nameChecks();
    void registrationFailures_data();
    void registrationFailures();
    void completionSignsIn_data();
    void completionSignsIn();
    void registrationWhoseAnswerIsLostPointsToSigningInAgain();

private:
    // Root, the outside-account screen's stand-in and the completion screen for `type` on top.
    void open(int type);
    void confirm(const QString &name);
    // Waits until a request sent now has completed, so anything the screen would still send has arrived.
    void settle();
    // Counts account-role requests to a path seen so far; call settle() first when asserting that
    // a count stays at zero or one.
    int requestCount(const QByteArray &path) const { return m_f.accountRequests(path); }

    AccountScreenFixture m_f;
    // QPointer, so a screen that has been popped and deleted reads as null instead of dangling.
    QPointer<QNAddUserNameViewController> m_screen;
};

void tst_QNAddUserNameViewController::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
}

void tst_QNAddUserNameViewController::cleanup()
{
    m_f.tearDown();
}

void tst_QNAddUserNameViewController::open(int type)
{
    auto *outside = new QNBaseViewController;
    outside->setTitle(QStringLiteral("登录"));
    outside->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(outside, false);
    // As the outside-account screen leaves it: the engine waits for this source.
    QNAuthManagementEngine::sharedEngine().loginWithType(type);
    auto *screen = new QNAddUserNameViewController(QString(), QStringLiteral("https://social.example/a.png"), kOpenid,
                                                   type, QDateTime::currentDateTimeUtc().addDays(90));
    screen->setTitle(QStringLiteral("补充用户名"));
    m_f.nav()->pushViewController(screen, true);
    m_screen = screen;
    // The push is animated, so the top controller and the button's visibility are polled until
    // they settle.
    QTRY_COMPARE(m_f.nav()->topViewController(), screen);
    QTRY_VERIFY(screen->confirmButton()->isVisible());
}

void tst_QNAddUserNameViewController::confirm(const QString &name)
{
    m_screen->userNameField()->setText(name);
    // The text is set directly rather than typed, so only the confirm path is exercised, not
    // per-keystroke handling.
    Fixture::tap(m_screen->confirmButton());
}

void tst_QNAddUserNameViewController::settle()
{
    QVERIFY(StandInEnvironment::settleAccountClient());
}

void tst_QNAddUserNameViewController::screenLook()
{
    // Opened as QQ, whose type the screen reports as 0.
    open(QNUserSourceTypeQQ);
    QNAddUserNameViewController *s = m_screen;
    QCOMPARE(s->openid(), kOpenid);
    QCOMPARE(s->type(), 0);
    QCOMPARE(s->view()->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    QCOMPARE(s->userNameLabel()->text(), QStringLiteral("用户名"));
    QCOMPARE(s->userNameLabel()->textColor(), QColor(0x7a, 0x7a, 0x7a));
    QCOMPARE(s->userNameField()->placeholderText(), QString());
    QCOMPARE(s->userNameField()->fontSize(), 14.0);
    QCOMPARE(s->confirmButton()->title(), QStringLiteral("确定"));
    QCOMPARE(s->confirmButton()->backgroundColor(), QColor(0x00, 0xa0, 0xe9));
    QCOMPARE(s->userDescribeLabel()->text(), QStringLiteral("＊ 用户名不可修改"));
    QCOMPARE(s->addDescribeLabel()->text(), QStringLiteral("＊ 补充用户名后可采用用户名登录"));

    // The column on the 375 × 667 reference screen.
    const int w = s->view()->width();
    // The column stacks with fixed gaps: label at y 15, 20 high; field at 15+20+10 = 45, 34 high;
    // button at 45+34+40 = 119, 40 high; the notes at 119+40+42 = 201 and 201+32 = 233. Widths of
    // w − 30 leave 15 on each side.
    QCOMPARE(s->userNameLabel()->geometry().topLeft(), QPoint(15, 15));
    QCOMPARE(s->userNameLabel()->height(), 20);
    QCOMPARE(s->userNameField()->geometry(), QRect(15, 45, w - 30, 34));
    QCOMPARE(s->confirmButton()->geometry(), QRect(15, 119, w - 30, 40));
    QCOMPARE(s->userDescribeLabel()->geometry().topLeft(), QPoint(15, 201));
    QCOMPARE(s->addDescribeLabel()->geometry().topLeft(), QPoint(15, 233));
    QVERIFY(s->addDescribeLabel()->width() <= 250);
    // The object name goes into the failure message, so a hidden part is named.
    for (QWidget *part : std::initializer_list<QWidget *>{s->userNameLabel(), s->userNameField(), s->confirmButton(),
                                                          s->userDescribeLabel(), s->addDescribeLabel()})
        QVERIFY2(part->isVisible(), qPrintable(part->objectName()));

    // A press beside the field takes its focus.
    s->userNameField()->setFocus();
    QTRY_VERIFY(s->userNameField()->hasFocus());
    // The point (w/2, 400) lies below the last note at y 233, on the bare view; no polling
    // follows, so focus must drop at once.
    QTest::mouseClick(s->view(), Qt::LeftButton, {}, QPoint(w / 2, 400));
    QVERIFY(!s->userNameField()->hasFocus());

    s->userNameField()->setText(QStringLiteral("股海新人"));
    // A typed name is set first, so the screenshot shows a filled field rather than the empty
    // placeholder.
    Screenshot::save(m_f.window(), QStringLiteral("add_user_name"));
}

void tst_QNAddUserNameViewController::nameChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("delay");
    QTest::addColumn<bool>("asked");
    // An empty name is refused on the device with no request; a taken name gets the server's
    // suggestion, shown for 3 s instead of 2.
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("用户名不能为空哦") << 2.0 << false;
    QTest::newRow("taken: the server's suggestion")
        << AccountStandIn::demoAccount().username << QString() << QStringLiteral("用户名已存在,推荐您使用velko演示1")
        << 3.0 << true;
    QTest::newRow("other refusal: the server's words")
        << QStringLiteral("坏名字") << "refused" << QStringLiteral("用户名含有非法字符") << 2.0 << true;
    QTest::newRow("refusal without words") << QStringLiteral("坏名字") << "silent" << QStringLiteral("用户名验证失败")
                                           << 2.0 << true;
    QTest::newRow("connection dropped") << QStringLiteral("新名字") << "reset" << QStringLiteral("用户名验证失败")
                                        << 2.0 << true;
}

void tst_QNAddUserNameViewController::nameChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(double, delay);
    QFETCH(bool, asked);
    if (fault == QLatin1String("refused"))
        m_f.account()->setScriptedCode("/callback/name", -2, QStringLiteral("用户名含有非法字符"));
    else if (fault == QLatin1String("silent"))
        m_f.account()->setScriptedCode("/callback/name", 0, QString());
    else if (fault == QLatin1String("reset"))
        m_f.server().setReply(kAccountRole, "/callback/name", Fixture::connectionReset());
    open(QNUserSourceTypeWeixin);
    confirm(name);
    // Waits for the two HUD calls, then settles, so any late extra call would fail the full
    // comparison below.
    QTRY_COMPARE(m_f.hud().calls().size(), 2);
    settle();
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(message, delay));
    // A dropped connection is tried again by the network stack, so "at least once".
    QCOMPARE(requestCount("/callback/name") > 0, asked);
    if (asked)
        QCOMPARE(m_f.server().requests(kAccountRole, "/callback/name").value(0).queryValue(QStringLiteral("name")),
                 name);
    // No name failure may go on to fetch a token or register.
    QCOMPARE(requestCount("/mobile/prepare"), 0);
    QCOMPARE(requestCount("/callback/reg"), 0);
    // The name stays for the next try, on the same screen.
    QCOMPARE(m_screen->userNameField()->text(), name);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    // The button is usable again, so the user can retry without leaving.
    QVERIFY(m_screen->confirmButton()->isEnabled());
}

void tst_QNAddUserNameViewController::registrationFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("registerSent");
    // Sent, and the link broke before the answer: the account may exist.
    QTest::newRow("link broken after it went out") << "reset" << QStringLiteral("注册结果未知，请重新用微博登录") << true;
    QTest::newRow("refused: the server's words") << "refused" << QStringLiteral("该账号已绑定") << true;
    QTest::newRow("refused without words") << "silent" << QStringLiteral("注册失败") << true;
    // When the token step fails, registration is never sent and the generic failure text is shown.
    QTest::newRow("no fresh token: nothing registered") << "prepare refused" << QStringLiteral("注册失败") << false;
    QTest::newRow("token request dropped: nothing registered") << "prepare reset" << QStringLiteral("注册失败")
                                                              << false;
    // Code 1 with no further data: the account is made, but the following sign-in fails.
    QTest::newRow("registered without a session") << "no session" << QStringLiteral("登录失败") << true;
    QTest::newRow("profile unreadable") << "profile" << QStringLiteral("获取用户信息失败") << true;
}

void tst_QNAddUserNameViewController::registrationFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, registerSent);
    StandInServer &server = m_f.server();
    if (fault == QLatin1String("reset"))
        server.setReply(kAccountRole, "/callback/reg", Fixture::connectionReset());
    else if (fault == QLatin1String("refused"))
        m_f.account()->setScriptedCode("/callback/reg", -5, QStringLiteral("该账号已绑定"));
    else if (fault == QLatin1String("silent"))
        m_f.account()->setScriptedCode("/callback/reg", -1, QString());
    else if (fault == QLatin1String("prepare refused"))
        m_f.account()->setScriptedCode("/mobile/prepare", -1, QStringLiteral("签名错误"));
    else if (fault == QLatin1String("prepare reset"))
        server.setReply(kAccountRole, "/mobile/prepare", Fixture::connectionReset());
    else if (fault == QLatin1String("no session"))
        m_f.account()->setScriptedCode("/callback/reg", 1);
    else if (fault == QLatin1String("profile"))
        m_f.account()->setScriptedCode("/profile", -1, QStringLiteral("请先登录"));

    // Counts user-info posts; the observer is tied to a local context object that lives only for
    // this test function.
    int achievePosts = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(key(kAchieveUserInfoNotification), &context,
                                                    [&](const Notification &) { ++achievePosts; });
    open(QNUserSourceTypeWeibo);
    confirm(QStringLiteral("新名字"));
    QTRY_COMPARE(m_f.hud().calls().size(), 2);
    settle();
    // A lost answer is shown as a note, not as an error, because the account may exist.
    QCOMPARE(m_f.hud().calls(),
             fault == QLatin1String("reset") ? Fixture::noteShown(message) : Fixture::errorShown(message));
    QCOMPARE(requestCount("/callback/name"), 1);
    // At least one token request; a reset connection may be sent again by the network stack.
    QVERIFY(requestCount("/mobile/prepare") > 0);
    QCOMPARE(requestCount("/callback/reg"), registerSent ? 1 : 0);
    // No failure row may announce user info.
    QCOMPARE(achievePosts, 0);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    QCOMPARE(m_screen->userNameField()->text(), QStringLiteral("新名字"));
    // A failed sign-in after the account came to exist is a refused login.
    const bool signInFailed = fault == QLatin1String("no session") || fault == QLatin1String("profile");
    // Only faults after the account came to exist leave the engine in the refused state.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(),
             signInFailed ? QNLoginStateRefused : QNLoginStateNotLoggedIn);
}

void tst_QNAddUserNameViewController::completionSignsIn_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    // Types are given as plain numbers and compared both with the registration's "type" query
    // value and with engine.userSourceType().
    QTest::newRow("qq") << 0 << QStringLiteral("股海新人");
    QTest::newRow("weibo") << 1 << QStringLiteral("微博来的");
    // A name of only blanks passes the check and is registered unchanged.
    QTest::newRow("wechat, a name of blanks") << 2 << QStringLiteral("   ");
}

void tst_QNAddUserNameViewController::completionSignsIn()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QVariantMap posted;
    int achievePosts = 0;
    QObject context;
    // Keeps the user info of the last post, for the key checks below.
    NotificationCenter::defaultCenter().addObserver(key(kAchieveUserInfoNotification), &context,
                                                    [&](const Notification &n) {
                                                        ++achievePosts;
                                                        posted = n.userInfo;
                                                    });
    open(type);
    confirm(name);
    // Waits for exactly one post; a second would fail the comparison.
    QTRY_COMPARE(achievePosts, 1);

    // Name check, a fresh token, the bound registration, all in plain; then the profile.
    const QList<RecordedRequest> account = m_f.server().requests(kAccountRole);
    // Exactly three account requests, so the successful path repeats none of them.
    QCOMPARE(account.size(), 3);
    QCOMPARE(account.at(0).path, QByteArray("/callback/name"));
    QCOMPARE(account.at(0).queryValue(QStringLiteral("name")), name);
    QCOMPARE(account.at(1).path, QByteArray("/mobile/prepare"));
    const RecordedRequest &reg = account.at(2);
    QCOMPARE(reg.path, QByteArray("/callback/reg"));
    QCOMPARE(reg.queryKeys(), (QStringList{"User-Agent", "name", "openid", "timestamp", "token", "type"}));
    QCOMPARE(reg.queryValue(QStringLiteral("name")), name);
    QCOMPARE(reg.queryValue(QStringLiteral("token")), m_f.account()->lastToken());
    QCOMPARE(reg.queryValue(QStringLiteral("type")), QString::number(type));
    QCOMPARE(reg.queryValue(QStringLiteral("openid")), kOpenid);
    // The profile comes from the "main" role, once.
    QCOMPARE(m_f.server().requests(QStringLiteral("main"), "/profile").size(), 1);

    // Eight keys; the score, level and default avatar are those of a newly made account.
    QCOMPARE(posted.size(), 8);
    QCOMPARE(posted.value(key(kUserNameInfoKey)).toString(), name);
    QCOMPARE(posted.value(key(kUserScoreInfoKey)).toString(), QStringLiteral("0"));
    QCOMPARE(posted.value(key(kUserLevelInfoKey)).toString(), QStringLiteral("1"));
    QVERIFY(posted.value(key(kUserAvatarURLStringInfoKey)).toString().endsWith(QStringLiteral("/default_1.jpg")));
    QCOMPARE(posted.value(key(kUserSignInfoKey)).toInt(), 0);
    QCOMPARE(posted.value(key(kUserSidInfoKey)).toString(), m_f.account()->lastSid());
    QCOMPARE(posted.value(key(kUserSourceTypeKey)).toInt(), type);
    QCOMPARE(posted.value(key(kUserLoginResultKey)).toString(), QStringLiteral("success"));

    // No message of its own; the engine completed the pending login.
    QVERIFY(m_f.hud().calls().isEmpty());
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(int(engine.userSourceType()), type);
    QCOMPARE(engine.username(), name);
    QCOMPARE(engine.sid(), m_f.account()->lastSid());
    // Both pushed screens are gone, leaving only the root.
    QTRY_COMPARE(m_f.nav()->viewControllers().size(), 1);
    QCOMPARE(m_f.nav()->topViewController(), m_f.root());

    // The platform account is bound now: the outside sign-in finds it.
    bool bound = false;
    // No error handler is given, so a failed lookup leaves bound false and QTRY_VERIFY times out.
    QNUserIDLoader::thirdLogin(engine.loginWithType(type), type, kOpenid,
                               [&](const QJsonValue &reply, const QString &sid) {
                                   // Code 1 with a session id means the outside account now finds
                                   // the registered one.
                                   bound = reply.toObject().value(QStringLiteral("code")).toInt() == 1
                                           && !sid.isEmpty();
                               },
                               {});
    QTRY_VERIFY(bound);
}

// The server makes the account and binds it to the Weibo account, then the link breaks
// before its answer: the screen says that the outcome is unknown and points to signing
// in with Weibo again, which finds the account; nothing says that it failed, and "确定"
// asks nothing more (the name would now be taken, by the user's own account).
void tst_QNAddUserNameViewController::registrationWhoseAnswerIsLostPointsToSigningInAgain()
{
    // Opened before the closing is set up, so only the registration request loses its answer.
    open(QNUserSourceTypeWeibo);
    // The painted-HUD checker and a cleared log make sure only this test's messages are inspected.
    const PaintedStatusHUD painted(m_f.window(), &m_f.hud());
    ProgressHUD::clearLog();
    // The server takes and handles the request, then closes the link before answering.
    m_f.server().closeAfterTaking(kAccountRole, "/callback/reg");
    const QString unknown = QStringLiteral("注册结果未知，请重新用微博登录");

    confirm(QStringLiteral("新名字"));
    QTRY_COMPARE(ProgressHUD::currentStatus(), unknown);
    // More than 200 dark pixels in the HUD area shows the text was actually painted, not just set.
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    Screenshot::save(m_f.window(), QStringLiteral("add_user_name_answer_lost"));
    settle();
    QCOMPARE(requestCount("/callback/reg"), 1);

    // Answers are normal again, so a second registration would succeed if it were sent; the counts
    // below show it is not.
    m_f.server().forgetClosing();
    confirm(QStringLiteral("新名字"));
    // Checked without polling: the same status appears at once on the second tap.
    QCOMPARE(ProgressHUD::currentStatus(), unknown);
    settle();
    QCOMPARE(requestCount("/callback/name"), 1);
    QCOMPARE(requestCount("/callback/reg"), 1);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    // No message shown during the whole test may contain the failure word.
    for (const ProgressHUD::Entry &entry : ProgressHUD::log())
        QVERIFY2(!entry.text.contains(QStringLiteral("失败")), qPrintable(entry.text));

    // As the screen says: signing in with Weibo again finds the account.
    bool answered = false;
    int code = 0;
    QString sid;
    // An error handler is given here, so a failed lookup ends the wait at once and fails on the
    // code check instead of timing out.
    QNUserIDLoader::thirdLogin(
        QNAuthManagementEngine::sharedEngine().loginWithType(QNUserSourceTypeWeibo), QNUserSourceTypeWeibo, kOpenid,
        [&](const QJsonValue &reply, const QString &session) {
            code = reply.toObject().value(QStringLiteral("code")).toInt();
            sid = session;
            answered = true;
        },
        [&](const Error &) { answered = true; });
    QTRY_VERIFY(answered);
    // Code 1 with a session id means the account made during the lost answer is found.
    QCOMPARE(code, 1);
    QVERIFY(!sid.isEmpty());
}

VELKO_TEST_MAIN(tst_QNAddUserNameViewController)
#include "tst_qnaddusernameviewcontroller.moc"
