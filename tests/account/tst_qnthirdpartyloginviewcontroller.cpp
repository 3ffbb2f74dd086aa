/*
 * Drives the third-party sign-in screen through the account fixture, which stands in for the
 * account and main servers and records every HUD call. Each test starts from a stack where the
 * sign-in screen was pushed and its other-login button tapped, so the screen under test sits on
 * top of the root and the sign-in screen. The tests check the layout against fixed geometry, and
 * the table that maps a button index to a source type and service name. They also check what each
 * platform answer leads to: a bound account signs in, posts its user info and pops back to the
 * root; an unbound one pushes the user-name completion screen; a declined platform or failing
 * server leaves the screen in place. The shared SocialService is reset in both init and cleanup,
 * so scripted results, login logs and installed flags never carry from one row to the next.
 */
#include "account/QNAddUserNameViewController.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNThirdPartyLoginViewController.h"
#include "account/QNThirdPartyView.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/net/QNSessionManager.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SocialService.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QtTest>

namespace {
// Server role under which the fixture records and scripts account-server requests, passed to
// requests() and setReply().
const QString kAccountRole = QStringLiteral("account");

using HUD = QNRecordingStatusHUD;
using Call = QNRecordingStatusHUD::Call;
using Fixture = AccountScreenFixture;

// Turns a Latin-1 constant, a notification name or user-info key, into the QString that the
// notification center and the posted maps use.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// The id the account server knows the demo account of a platform by.
QString demoOpenid(const QString &platform)
{
    const SocialAccount demo = SocialService::demoAccount(platform);
    // WeChat, under the service name "wxsession", is matched by its union id; every other platform
    // is matched by usid. The openid a row binds and expects therefore follows that row's service
    // column.
    return platform == QLatin1String("wxsession") ? demo.unionId : demo.usid;
}
} // namespace

class tst_QNThirdPartyLoginViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void screenLook();
    void withoutWeChatTheOthersKeepTheirPlaces();
    void platformTable_data();
    void platformTable();
    void boundAccountSignsIn_data();
    void boundAccountSignsIn();
    void unboundAccountOpensUserNameCompletion_data();
    void unboundAccountOpensUserNameCompletion();
    void platformDeclinedOrFailed_data();
    void platformDeclinedOrFailed();
    void failedSignIns_data();
    void failedSignIns();

private:
    // m_screen is a QPointer, so this yields null once the controller is destroyed instead of
    // touching a dead object.
    QNThirdPartyView *form() const { return m_screen ? m_screen->thirdPartyView() : nullptr; }
    Button *buttonAt(int index) const;
    // Waits until a request sent now has completed, so anything the screen would still send has arrived.
    void settle();

    AccountScreenFixture m_f;
    // Set in init once the third-party screen is on top; cleared by Qt when that controller is
    // deleted.
    QPointer<QNThirdPartyLoginViewController> m_screen;
};

void tst_QNThirdPartyLoginViewController::init()
{
    // A failed fixture set-up is already recorded, and returning at once keeps the rest of init
    // from running on a half-built window.
    m_f.setUp(QStringLiteral("自选股"));
    if (QTest::currentTestFailed())
        return;
    SocialService &social = SocialService::sharedService();
    // reset() comes before setUp() so that scripted results and the login log from an earlier row
    // are gone before this row starts.
    social.reset();
    social.setUp(QStringLiteral("507fcab25270157b37000010"), {});

    // As the screens that need an account open the sign-in screen, and the user goes on
    // to "其它登录方式".
    auto *login = new QNLoginViewController;
    login->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(login, true);
    // The push is animated, so the top controller changes only after the event loop runs; QTRY
    // polls until it does.
    QTRY_COMPARE(m_f.nav()->topViewController(), login);
    Fixture::tap(login->view()->findChild<QNLoginView *>()->otherLoginButton());
    QTRY_VERIFY(qobject_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController()));
    m_screen = qobject_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController());
    QVERIFY(form());
    // Waiting for visibility means the geometry checks in the tests see a laid-out form.
    QTRY_VERIFY(form()->isVisible());
}

void tst_QNThirdPartyLoginViewController::cleanup()
{
    m_f.tearDown();
    // Reset after the fixture is torn down, so a later test class sees a clean service as well.
    SocialService::sharedService().reset();
}

Button *tst_QNThirdPartyLoginViewController::buttonAt(int index) const
{
    // The order WeChat, QQ, Sina matches indexes 0, 1 and 2 of platformAt(). value() gives null
    // for -1 or 3 rather than asserting, which the out-of-range rows rely on.
    const QList<Button *> buttons{form()->weChatButton(), form()->qqButton(), form()->sinaButton()};
    return buttons.value(index);
}

void tst_QNThirdPartyLoginViewController::settle()
{
    // A timeout is recorded as a failure of the current row; the caller's later checks then run
    // after the failure has been noted.
    QVERIFY(StandInEnvironment::settleAccountClient());
}

void tst_QNThirdPartyLoginViewController::screenLook()
{
    QCOMPARE(m_screen->title(), QStringLiteral("登录"));
    QCOMPARE(m_screen->view()->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    QVERIFY(!m_screen->navigationItem()->rightBarButtonItem());
    // The left item is the one the navigation stack adds for going back, not one the screen sets
    // itself.
    QVERIFY(m_screen->navigationItem()->leftBarButtonItem()); // the stack's back button

    QNThirdPartyView *f = form();
    QCOMPARE(f->geometry(), m_screen->view()->rect());
    QCOMPARE(f->infoLabel()->text(), QStringLiteral("其它登录方式"));
    QCOMPARE(f->infoLabel()->textColor(), QColor(0x7a, 0x7a, 0x7a));
    const QRect label = f->infoLabel()->geometry();
    QCOMPARE(label.top(), 38);
    QCOMPARE(label.height(), 20);
    QVERIFY(label.width() > 0 && label.width() <= 100);
    // The label is centred: with a form width of 375 and a label width of 90, x = (375 − 90) / 2 =
    // 142.
    QCOMPARE(label.x(), (f->width() - label.width()) / 2);
    // The left rule starts 15 in and stops 17 short of the label. With the label at 142, its width
    // is 142 − 17 − 15 = 110, drawn at y 48, the middle of the label's 38..57 band.
    QCOMPARE(f->leftLine()->geometry(), QRect(15, 48, label.left() - 17 - 15, 1));
    // QRect::right() is left + width − 1, so the +1 puts the right rule 17 points past the label's
    // last pixel. That mirrors the 17-point gap on the left.
    QCOMPARE(f->rightLine()->x(), label.right() + 1 + 17);
    QCOMPARE(f->rightLine()->x() + f->rightLine()->width(), f->width() - 15);

    // Squares of (375 − 2·36 − 2·63) / 3 = 59 points, 46 below the caption.
    const QStringList images{QStringLiteral("personal_center_wechat"), QStringLiteral("personal_center_qq"),
                             QStringLiteral("personal_center_sina")};
    // Each left is the previous one plus 59 + 63: 36, 158, 280. The last square ends at 339, which
    // is 375 − 36, so the outer margins match.
    const QList<int> lefts{36, 158, 280};
    for (int i = 0; i < 3; ++i) {
        Button *b = buttonAt(i);
        QCOMPARE(b->geometry(), QRect(lefts.at(i), 104, 59, 59));
        // Tags run 1000, 1001, 1002 in the same order as the index that platformAt() takes.
        QCOMPARE(b->property("tag").toInt(), 1000 + i);
        QCOMPARE(Images::nameOf(b->image()), images.at(i));
        QVERIFY(b->title().isEmpty());
        QVERIFY(b->isVisible());
    }
    Screenshot::save(m_f.window(), QStringLiteral("third_party_login"));
}

void tst_QNThirdPartyLoginViewController::withoutWeChatTheOthersKeepTheirPlaces()
{
    const QRect qq = form()->qqButton()->geometry();
    const QRect sina = form()->sinaButton()->geometry();
    SocialService::sharedService().setInstalled(SocialService::WeChat, false);
    // Asked again at the next layout, here when the screen comes back into view.
    m_f.nav()->pushViewController(new QNBaseViewController, false);
    m_f.nav()->popViewControllerAnimated(false);
    QTRY_VERIFY(form()->isVisible());
    // Hidden, not removed: QQ and Sina keep the places they had with WeChat present, so no gap is
    // closed.
    QVERIFY(form()->weChatButton()->isHidden());
    QCOMPARE(form()->qqButton()->geometry(), qq);
    QCOMPARE(form()->sinaButton()->geometry(), sina);
    QVERIFY(form()->qqButton()->isVisible());
    Screenshot::save(m_f.window(), QStringLiteral("third_party_login_without_wechat"));

    SocialService::sharedService().setInstalled(SocialService::WeChat, true);
    // Shrinking the form by one point forces a new layout. The installed state is read again
    // there, so the WeChat button comes back.
    form()->resize(form()->width(), form()->height() - 1);
    QVERIFY(!form()->weChatButton()->isHidden());
}

void tst_QNThirdPartyLoginViewController::platformTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<QString>("service");
    // The source types are not in button order: WeChat is 2, QQ is 0 and Weibo is 1.
    QTest::newRow("wechat") << 0 << 2 << QStringLiteral("wxsession");
    QTest::newRow("qq") << 1 << 0 << QStringLiteral("qq");
    QTest::newRow("weibo") << 2 << 1 << QStringLiteral("sina");
    // Indexes just outside 0..2 have no platform; a sourceType of −1 marks those rows.
    QTest::newRow("below") << -1 << -1 << QString();
    QTest::newRow("above") << 3 << -1 << QString();
}

void tst_QNThirdPartyLoginViewController::platformTable()
{
    QFETCH(int, index);
    QFETCH(int, sourceType);
    QFETCH(QString, service);
    const auto *platform = QNThirdPartyLoginViewController::platformAt(index);
    QCOMPARE(platform != nullptr, sourceType >= 0);
    if (!platform) {
        // Nothing starts for an index without a button.
        m_screen->loginTypeWithThird(index);
        QVERIFY(SocialService::sharedService().loginLog().isEmpty());
        QVERIFY(!QNAuthManagementEngine::sharedEngine().isWaitingForLoginResult());
        return;
    }
    QCOMPARE(platform->sourceType, sourceType);
    QCOMPARE(QString::fromLatin1(platform->serviceName), service);
    // The button at that index asks that platform, with the engine waiting for its source.
    SocialService::sharedService().scriptLoginResult(service, SocialService::ResultCancelled);
    Fixture::tap(buttonAt(index));
    QCOMPARE(SocialService::sharedService().loginLog(), QStringList{service});
    QVERIFY(QNAuthManagementEngine::sharedEngine().isWaitingForLoginResult());
    // The engine records the source type before the platform answers, which is why it is already
    // readable here.
    QCOMPARE(int(QNAuthManagementEngine::sharedEngine().userSourceType()), sourceType);
}

void tst_QNThirdPartyLoginViewController::boundAccountSignsIn_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("service");
    QTest::newRow("wechat by its union id") << 0 << 2 << QStringLiteral("wxsession");
    QTest::newRow("qq by its open id") << 1 << 0 << QStringLiteral("qq");
    QTest::newRow("weibo by its user id") << 2 << 1 << QStringLiteral("sina");
}

void tst_QNThirdPartyLoginViewController::boundAccountSignsIn()
{
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(QString, service);
    AccountStandIn::Account bound;
    bound.username = QStringLiteral("绑定用户");
    bound.score = QStringLiteral("88");
    bound.level = QStringLiteral("2");
    bound.sign = 1;
    bound.outsideType = type;
    bound.openid = demoOpenid(service);
    // Only an account with a matching outsideType and openid lets the callback login succeed
    // without the completion screen.
    m_f.account()->addAccount(bound);

    QVariantMap posted;
    int posts = 0;
    // The observer lives as long as context. context is destroyed when the function returns, which
    // removes the lambda before the captured locals go away.
    QObject context;
    NotificationCenter::defaultCenter().addObserver(key(kAchieveUserInfoNotification), &context,
                                                    [&](const Notification &n) {
                                                        ++posts;
                                                        posted = n.userInfo;
                                                    });
    Fixture::tap(buttonAt(index));
    QTRY_COMPARE(m_f.hud().calls().size(), 2);
    // A success message, then a dismiss after a 2-second delay; no error or other calls come
    // between them.
    QCOMPARE(m_f.hud().calls(), (QList<Call>{{HUD::Success, QStringLiteral("登录成功"), 0.0},
                                          {HUD::DismissWithDelay, QString(), 2.0}}));

    // The platform's id went out in plain, with the type as a number.
    const RecordedRequest login = m_f.server().requests(kAccountRole, "/callback/login").value(0);
    // The keys are checked in order. The openid and type go in the query with a timestamp and user
    // agent, and nothing else is sent.
    QCOMPARE(login.queryKeys(), (QStringList{"User-Agent", "openid", "timestamp", "type"}));
    QCOMPARE(login.queryValue(QStringLiteral("type")), QString::number(type));
    QCOMPARE(login.queryValue(QStringLiteral("openid")), demoOpenid(service));

    QCOMPARE(posts, 1);
    // Exactly eight keys; any extra or missing entry fails here before the value checks.
    QCOMPARE(posted.size(), 8);
    QCOMPARE(posted.value(key(kUserNameInfoKey)).toString(), QStringLiteral("绑定用户"));
    QCOMPARE(posted.value(key(kUserScoreInfoKey)).toString(), QStringLiteral("88"));
    QCOMPARE(posted.value(key(kUserLevelInfoKey)).toString(), QStringLiteral("2"));
    QVERIFY(posted.value(key(kUserAvatarURLStringInfoKey)).toString().endsWith(QStringLiteral("_1.jpg")));
    QCOMPARE(posted.value(key(kUserSignInfoKey)).toInt(), 1);
    QCOMPARE(posted.value(key(kUserSidInfoKey)).toString(), m_f.account()->lastSid());
    QCOMPARE(posted.value(key(kUserSourceTypeKey)).toInt(), type);
    QCOMPARE(posted.value(key(kUserLoginResultKey)).toString(), QStringLiteral("success"));

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(int(engine.userSourceType()), type);
    QCOMPARE(engine.username(), QStringLiteral("绑定用户"));
    QVERIFY(engine.hasSignedToday());
    // Back on the root of the stack that asked for the sign-in.
    QTRY_COMPARE(m_f.nav()->viewControllers().size(), 1);
    QCOMPARE(m_f.nav()->topViewController(), m_f.root());
}

void tst_QNThirdPartyLoginViewController::unboundAccountOpensUserNameCompletion_data()
{
    // The same three platform rows are reused; here no account is bound for them.
    boundAccountSignsIn_data();
}

void tst_QNThirdPartyLoginViewController::unboundAccountOpensUserNameCompletion()
{
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(QString, service);
    Fixture::tap(buttonAt(index));
    QTRY_VERIFY(qobject_cast<QNAddUserNameViewController *>(m_f.nav()->topViewController()));
    auto *completion = qobject_cast<QNAddUserNameViewController *>(m_f.nav()->topViewController());
    QCOMPARE(completion->title(), QStringLiteral("补充用户名"));
    QCOMPARE(completion->openid(), demoOpenid(service));
    QCOMPARE(completion->type(), type);
    // Settling first makes the checks for missing messages and profile reads mean something,
    // because any late request would have arrived by now.
    settle();
    // No message, no profile read, no verdict: the engine still waits for this source.
    QVERIFY(m_f.hud().calls().isEmpty());
    QCOMPARE(m_f.server().requests(QStringLiteral("main"), "/profile").size(), 0);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);
    QVERIFY(QNAuthManagementEngine::sharedEngine().isWaitingForLoginResult());
    // Four controllers: the root, the sign-in screen, the third-party screen and the completion
    // screen pushed on top.
    QCOMPARE(m_f.nav()->viewControllers().size(), 4);
    QTRY_VERIFY(completion->view()->isVisible());
    Screenshot::save(m_f.window(), QStringLiteral("third_party_add_user_name_%1").arg(service));
}

void tst_QNThirdPartyLoginViewController::platformDeclinedOrFailed_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("declined by the user") << int(SocialService::ResultCancelled);
    QTest::newRow("platform failed") << int(SocialService::ResultFailed);
}

void tst_QNThirdPartyLoginViewController::platformDeclinedOrFailed()
{
    QFETCH(int, result);
    SocialService::sharedService().scriptLoginResult(QStringLiteral("qq"), result);
    Fixture::tap(form()->qqButton());
    QCOMPARE(SocialService::sharedService().loginLog(), QStringList{QStringLiteral("qq")});
    settle();
    // Runs any queued slots from the platform answer before the checks below.
    QCoreApplication::processEvents();
    QCOMPARE(m_f.server().requests(kAccountRole, "/callback/login").size(), 0);
    QVERIFY(m_f.hud().calls().isEmpty());
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateNotLoggedIn);
    // Neither a cancel nor a platform failure moves the stack; the third-party screen stays on
    // top.
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
}

void tst_QNThirdPartyLoginViewController::failedSignIns_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("asksServer");
    // No answer: the link failed, and signing in again is safe.
    const QString linkFailed = QStringLiteral("网络异常，登录失败，请稍后重试");
    QTest::newRow("connection dropped") << "reset" << linkFailed << true;
    QTest::newRow("link broken after the server signed in") << "broken after" << linkFailed << true;
    // With the server unreachable, no request is ever recorded, so asksServer is false.
    QTest::newRow("server unreachable") << "offline" << linkFailed << false;
    QTest::newRow("profile read's link broken") << "profile reset" << linkFailed << true;
    QTest::newRow("refused with another code") << "code -1" << QStringLiteral("登录失败") << true;
    QTest::newRow("refused with a code as text") << "code text" << QStringLiteral("登录失败") << true;
    QTest::newRow("reply without a code") << "no code" << QStringLiteral("登录失败") << true;
    QTest::newRow("reply that is no object") << "text" << QStringLiteral("登录失败") << true;
    QTest::newRow("accepted without a session") << "no session" << QStringLiteral("登录失败") << true;
    QTest::newRow("profile unreadable") << "profile" << QStringLiteral("获取用户信息失败") << true;
    // Without an id from the platform nothing is sent to the server, yet the same failure message
    // shows.
    QTest::newRow("platform gave no id") << "no id" << QStringLiteral("登录失败") << false;
}

void tst_QNThirdPartyLoginViewController::failedSignIns()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, asksServer);
    StandInServer &server = m_f.server();
    // Bound, so that only the fault stands between the user and the sign-in.
    AccountStandIn::Account bound;
    bound.username = QStringLiteral("绑定用户");
    // Type 1 is the Weibo source type from platformTable, matching the Sina button tapped below.
    bound.outsideType = 1;
    bound.openid = demoOpenid(QStringLiteral("sina"));
    m_f.account()->addAccount(bound);
    if (fault == QLatin1String("reset")) {
        server.setReply(kAccountRole, "/callback/login", Fixture::connectionReset());
    } else if (fault == QLatin1String("broken after")) {
        server.closeAfterTaking(kAccountRole, "/callback/login");
    } else if (fault == QLatin1String("offline")) {
        // Port 1 on loopback refuses connections. Resetting the shared session managers makes the
        // next request use the changed address.
        QNConfiguration::sharedConfiguration().setServerAddress(kAccountRole, QStringLiteral("http://127.0.0.1:1"));
        QNSessionManager::resetSharedSessionManagers();
    } else if (fault == QLatin1String("profile reset")) {
        m_f.account()->setScriptedReply("/profile", Fixture::connectionReset());
    } else if (fault == QLatin1String("code -1")) {
        m_f.account()->setScriptedCode("/callback/login", -1, QStringLiteral("账号已冻结"));
    } else if (fault == QLatin1String("code text")) {
        server.setReply(kAccountRole, "/callback/login", ScriptedReply::json(R"({"code":"-2","msg":""})"));
    } else if (fault == QLatin1String("no code")) {
        server.setReply(kAccountRole, "/callback/login", ScriptedReply::json(R"({"msg":"?"})"));
    } else if (fault == QLatin1String("text")) {
        server.setReply(kAccountRole, "/callback/login", ScriptedReply::text("Bad Gateway", "text/html"));
    } else if (fault == QLatin1String("no session")) {
        // Code 1 with no session in the reply must still count as a failure.
        m_f.account()->setScriptedCode("/callback/login", 1);
    } else if (fault == QLatin1String("profile")) {
        m_f.account()->setScriptedCode("/profile", -1, QStringLiteral("请先登录"));
    } else if (fault == QLatin1String("no id")) {
        // An empty account carries no id, so the flow stops before any server request.
        SocialService::sharedService().setAccount(QStringLiteral("sina"), SocialAccount{});
    }

    int loginPosts = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(key(kUserDidLoginNotification), &context,
                                                    [&](const Notification &) { ++loginPosts; });
    Fixture::tap(form()->sinaButton());
    // The failure shows as two HUD calls; settling afterwards lets any request that would still
    // follow arrive before the checks.
    QTRY_COMPARE(m_f.hud().calls().size(), 2);
    settle();
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(message));
    // A failure leaves the engine in the refused state, not in the not-logged-in state.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateRefused);
    QCOMPARE(loginPosts, 0);
    // A dropped connection is tried again by the network stack, so "at least once".
    QCOMPARE(server.requests(kAccountRole, "/callback/login").size() > 0, asksServer);
    // Never an account creation: the screen stays.
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    // A read whose connection dropped is tried again by the network stack too.
    const qsizetype profileReads = server.requests(QStringLiteral("main"), "/profile").size();
    if (fault == QLatin1String("profile reset"))
        QVERIFY(profileReads > 0);
    else
        QCOMPARE(profileReads, fault == QLatin1String("profile") ? 1 : 0);
}

VELKO_TEST_MAIN(tst_QNThirdPartyLoginViewController)
#include "tst_qnthirdpartyloginviewcontroller.moc"
