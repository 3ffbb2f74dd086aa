#include "account/QNAddUserNameViewController.h"
#include "account/QNBoundPasswordView.h"
#include "account/QNBoundPasswordViewController.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNNewPasswordView.h"
#include "account/QNNewPasswordViewController.h"
#include "account/QNRegisterView.h"
#include "account/QNRegisterViewController.h"
#include "account/QNThirdPartyLoginViewController.h"
#include "account/QNThirdPartyView.h"
#include "app/QNTabBarController.h"
#include "core/account/QNAccountConstants.h"
#include "personal/QNFeedbackViewController.h"
#include "personal/QNPersonalCenterControlCell.h"
#include "personal/QNPersonalCenterViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SocialService.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"
#include "ui/QNTextView.h"

#include <QtTest>

namespace {
using Fixture = AccountScreenFixture;
// A number that is not the demo account's phone, used where a screen sends a code to a new phone.
const QString kNewPhone = QStringLiteral("13912345678");
} // namespace

// A user taps again, or double-clicks, while the server is slow: a control whose
// request is still out ignores the repeat, so the server gets one request, not one
// per tap (three copies of a feedback, two sessions from one sign-in).
class tst_RepeatedTaps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void repeatWhileTheRequestIsOut_data();
    void repeatWhileTheRequestIsOut();
    void repeatAsTheSignInCompletes_data();
    void repeatAsTheSignInCompletes();
    void repeatAsUserNameCompletionOpens();

private:
    template<typename Screen>
    Screen *push(Screen *screen);
    // Opens `screen` ready for its control; the control and how the user fires it.
    bool open(const QString &screen, Button **control, QWidget **returnKeyField);
    int count(const QString &role, const QByteArray &path) const { return m_f.requests(role, path).size(); }

    AccountScreenFixture m_f;
};

void tst_RepeatedTaps::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
    if (QTest::currentTestFailed())
        return;
    SocialService &social = SocialService::sharedService();
    social.reset();
    // Same service set-up as the third-party tests, so the "outside account" rows get a platform
    // answer.
    social.setUp(QStringLiteral("507fcab25270157b37000010"), {});
}

void tst_RepeatedTaps::cleanup()
{
    // A row that failed while a reply was held would otherwise leave that request waiting during
    // teardown.
    m_f.server().releaseHeldReplies();
    m_f.tearDown();
    SocialService::sharedService().reset();
}

template<typename Screen>
Screen *tst_RepeatedTaps::push(Screen *screen)
{
    screen->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(screen, true);
    // QTRY macros contain a bare return on failure. Wrapping them in a lambda makes that return
    // leave only the lambda, which lets this function still return the screen.
    [&] { QTRY_COMPARE(m_f.nav()->topViewController(), screen); }();
    [&] { QTRY_VERIFY(screen->view()->isVisible()); }();
    return screen;
}

bool tst_RepeatedTaps::open(const QString &screen, Button **control, QWidget **returnKeyField)
{
    *returnKeyField = nullptr;
    if (screen == QLatin1String("sign-in")) {
        auto *login = push(new QNLoginViewController);
        QNLoginView *form = login->view()->findChild<QNLoginView *>();
        form->userTextField()->setText(m_f.demoPhone());
        form->passwordTextField()->setText(AccountStandIn::demoAccount().password);
        // Key clicks go to the focused field, so the password field takes focus for the return-key
        // rows.
        form->passwordTextField()->setFocus();
        *control = form->loginButton();
        *returnKeyField = form->passwordTextField();
    } else if (screen == QLatin1String("sign-up code") || screen == QLatin1String("sign-up")) {
        QNRegisterView *form = push(new QNRegisterViewController)->registerView();
        form->phoneTextField()->setText(kNewPhone);
        *control = form->countDownButton();
        if (screen == QLatin1String("sign-up")) {
            Fixture::tap(form->countDownButton());
            // Returns false if no token ever arrives, so the test fails in QVERIFY(open(...))
            // rather than later.
            if (!QTest::qWaitFor([form] { return !form->verifyToken().isEmpty(); }))
                return false;
            form->verifyTextField()->setText(m_f.account()->sentCode(kNewPhone));
            form->passwordTextField()->setText(QStringLiteral("n3wpass"));
            form->userTextField()->setText(QStringLiteral("新用户"));
            *control = form->registerButton();
            *returnKeyField = form->userTextField();
        }
    } else if (screen == QLatin1String("outside account")) {
        *control = push(new QNThirdPartyLoginViewController)->thirdPartyView()->qqButton();
    } else if (screen == QLatin1String("user name")) {
        // Built directly with a QQ source type and an openid, so no platform login is needed to
        // reach it.
        auto *addUserName = push(new QNAddUserNameViewController(QString(), QString(), QStringLiteral("qq-openid-7"),
                                                                 QNUserSourceTypeQQ, QDateTime()));
        addUserName->userNameField()->setText(QStringLiteral("新名字"));
        *control = addUserName->confirmButton();
        *returnKeyField = addUserName->userNameField();
    } else if (screen == QLatin1String("recovery code") || screen == QLatin1String("recovery check")) {
        auto *step = new QNBoundPasswordViewController;
        step->setPhone(m_f.demoPhone());
        QNBoundPasswordView *form = push(step)->boundPasswordView();
        *control = form->countDownButton();
        if (screen == QLatin1String("recovery check")) {
            // Same as sign-up: the code is sent and filled in first, so the next button sends only
            // the check request.
            Fixture::tap(form->countDownButton());
            if (!QTest::qWaitFor([form] { return !form->token().isEmpty(); }))
                return false;
            form->verifyTextField()->setText(m_f.account()->sentCode(m_f.demoPhone()));
            *control = form->nextButton();
            *returnKeyField = form->verifyTextField();
        }
    } else if (screen == QLatin1String("new password")) {
        QNNewPasswordView *form =
            push(new QNNewPasswordViewController(QStringLiteral("t"), m_f.account()->publicKeyPem()))->newPasswordView();
        form->passwordTextField()->setText(QStringLiteral("fresh2017"));
        *control = form->confirmBtn();
        *returnKeyField = form->passwordTextField();
    } else if (screen == QLatin1String("feedback")) {
        auto *feedback = push(new QNFeedbackViewController);
        feedback->titleField()->setText(QStringLiteral("行情"));
        feedback->phoneField()->setText(QStringLiteral("13800138000"));
        feedback->feedbackView()->setPlainText(QStringLiteral("希望增加港股。"));
        *control = feedback->submitButton();
    } else if (screen == QLatin1String("daily sign-in")) {
        // The daily sign-in button is reached only after signing in and switching to the
        // personal-centre tab.
        m_f.signIn();
        if (!m_f.showApplicationTabs(QNTabBarController::TabPersonalCenter))
            return false;
        auto *centre = qobject_cast<QNPersonalCenterViewController *>(m_f.root());
        QNPersonalCenterControlCell *cell = nullptr;
        // The cell may not exist until the table lays out; qWaitFor keeps asking for row 0 of
        // section 0 until it is there and visible.
        if (!centre || !QTest::qWaitFor([&] {
                return (cell = qobject_cast<QNPersonalCenterControlCell *>(
                            centre->tableView()->cellForRow(IndexPath(0, 0))))
                       && cell->isVisible();
            }))
            return false;
        *control = cell->signButton();
    } else {
        // An unknown screen name fails the row rather than returning a null control.
        return false;
    }
    // Returns true only when there is a control and it is visible, so a hidden button fails the
    // row here.
    return *control && (*control)->isVisible();
}

void tst_RepeatedTaps::repeatWhileTheRequestIsOut_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("repeat"); // "tap": a tap, then a double click; "return": the return key again
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("first"); // the request the control sends, answered late
    QTest::addColumn<QByteArray>("last");  // the request that ends what the control started

    const QString account = QStringLiteral("account");
    // Sign-in sends /mobile/prepare and ends with /user/dologin; in rows where first and last are
    // the same path, the action is a single request.
    QTest::newRow("sign-in, 登录") << "sign-in" << "tap" << account << QByteArray("/mobile/prepare")
                                 << QByteArray("/user/dologin");
    QTest::newRow("sign-in, return key") << "sign-in" << "return" << account << QByteArray("/mobile/prepare")
                                         << QByteArray("/user/dologin");
    QTest::newRow("sign-up, 点击获取") << "sign-up code" << "tap" << account << QByteArray("/mobile/prepare")
                                   << QByteArray("/user/getmobilecode");
    QTest::newRow("sign-up, 注册") << "sign-up" << "tap" << account << QByteArray("/user/doregisterphone")
                                 << QByteArray("/user/doregisterphone");
    QTest::newRow("sign-up, return key") << "sign-up" << "return" << account << QByteArray("/user/doregisterphone")
                                         << QByteArray("/user/doregisterphone");
    QTest::newRow("outside account, QQ") << "outside account" << "tap" << account << QByteArray("/callback/login")
                                         << QByteArray("/callback/login");
    QTest::newRow("user name, 确定") << "user name" << "tap" << account << QByteArray("/callback/name")
                                  << QByteArray("/callback/reg");
    QTest::newRow("user name, return key") << "user name" << "return" << account << QByteArray("/callback/name")
                                        << QByteArray("/callback/reg");
    QTest::newRow("recovery, 点击获取") << "recovery code" << "tap" << account << QByteArray("/mobile/prepare")
                                    << QByteArray("/user/getmobilecode");
    QTest::newRow("recovery, 下一步") << "recovery check" << "tap" << account << QByteArray("/user/resetpasswordbyios")
                                   << QByteArray("/user/resetpasswordbyios");
    QTest::newRow("recovery, 下一步 by the return key")
        << "recovery check" << "return" << account << QByteArray("/user/resetpasswordbyios")
        << QByteArray("/user/resetpasswordbyios");
    QTest::newRow("recovery, 确定") << "new password" << "tap" << account << QByteArray("/user/resetpassword")
                                  << QByteArray("/user/resetpassword");
    QTest::newRow("recovery, 确定 by the return key") << "new password" << "return" << account
                                                   << QByteArray("/user/resetpassword") << QByteArray("/user/resetpassword");
    QTest::newRow("feedback, 提交") << "feedback" << "tap" << QStringLiteral("main") << QByteArray("/help/advise")
                                  << QByteArray("/help/advise");
    QTest::newRow("personal centre, 签到") << "daily sign-in" << "tap" << QStringLiteral("points") << QByteArray("/sign")
                                       << QByteArray("/sign");
}

void tst_RepeatedTaps::repeatWhileTheRequestIsOut()
{
    QFETCH(QString, screen);
    QFETCH(QString, repeat);
    QFETCH(QString, role);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, last);
    Button *control = nullptr;
    QWidget *returnKeyField = nullptr;
    QVERIFY(open(screen, &control, &returnKeyField));
    // Counts are taken after open(), since the sign-up and recovery steps may already have sent
    // requests on these paths.
    const int firstBefore = count(role, first);
    const int lastBefore = count(role, last);

    // The server is slow: the answer waits while the user goes on tapping.
    m_f.server().holdReplies(role, first);
    if (repeat == QLatin1String("return"))
        QTest::keyClick(returnKeyField, Qt::Key_Return);
    else
        Fixture::tap(control);
    // Exactly one held reply proves the first press reached the server before any repeat is sent.
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    if (repeat == QLatin1String("return")) {
        QTest::keyClick(returnKeyField, Qt::Key_Return);
        // Both Return and Enter are pressed, so each key is shown to be ignored while the request
        // is out.
        QTest::keyClick(returnKeyField, Qt::Key_Enter);
    } else {
        // A tap, then a double click: the display reports a double click as two
        // presses and releases (the second press also as a double click), which the
        // control takes for two taps.
        Fixture::tap(control);
        Fixture::tap(control);
        Fixture::tap(control);
    }

    // The answer comes; what the control started runs to its end.
    m_f.server().releaseHeldReplies();
    // Waiting on the last path growing means the whole action, not just its first request, has
    // finished.
    QTRY_VERIFY(count(role, last) > lastBefore);
    // Flushing and settling give any duplicate request the time it needs to arrive before
    // counting.
    QVERIFY(m_f.flush());
    QVERIFY(StandInEnvironment::settleAccountClient());
    // Each path grew by exactly one. For example, "sign-up code" sends one /mobile/prepare and one
    // /user/getmobilecode, whatever the three extra taps did.
    QCOMPARE(count(role, first) - firstBefore, 1);
    QCOMPARE(count(role, last) - lastBefore, 1);
}

void tst_RepeatedTaps::repeatAsTheSignInCompletes_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("last");
    QTest::newRow("sign-in, 登录") << "sign-in" << "tap" << QByteArray("/mobile/prepare") << QByteArray("/user/dologin");
    QTest::newRow("sign-in, return key") << "sign-in" << "return" << QByteArray("/mobile/prepare")
                                         << QByteArray("/user/dologin");
    QTest::newRow("user name, 确定") << "user name" << "tap" << QByteArray("/callback/name")
                                  << QByteArray("/callback/reg");
}

// A fast server: the sign-in is complete before the second press of a double
// Enter arrives, while the screen is still on its way out. It opens no second session.
void tst_RepeatedTaps::repeatAsTheSignInCompletes()
{
    QFETCH(QString, screen);
    QFETCH(QString, repeat);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, last);
    const QString role = QStringLiteral("account");
    Button *control = nullptr;
    QWidget *returnKeyField = nullptr;
    QVERIFY(open(screen, &control, &returnKeyField));
    // The screen may close as the sign-in completes; QPointer lets press() see that the button or
    // field has been deleted.
    QPointer<Button> button(control);
    QPointer<QWidget> field(returnKeyField);
    const auto press = [&] {
        // If the field has gone in a return row, the button is tapped if it still exists; when
        // both are gone, nothing is pressed.
        if (repeat == QLatin1String("return") && field)
            QTest::keyClick(field, Qt::Key_Return);
        else if (button)
            Fixture::tap(button);
    };
    // The moment the sign-in completes, the second press comes.
    int completions = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kAchieveUserInfoNotification), &context,
                                                    [&](const Notification &) {
                                                        // Only the first completion presses again, so a
                                                        // second completion, which the test forbids, would
                                                        // not recurse.
                                                        if (++completions == 1)
                                                            press();
                                                    });
    press();
    QTRY_COMPARE(completions, 1);
    QTRY_VERIFY(count(role, last) >= 1);
    QVERIFY(m_f.flush());
    QVERIFY(StandInEnvironment::settleAccountClient());
    // open() sends nothing on these paths for these rows, so the counts are absolute rather than
    // differences.
    QCOMPARE(count(role, first), 1);
    QCOMPARE(count(role, last), 1);
    QCOMPARE(completions, 1);
}

// A platform account without an own one: the second click of a double click lands
// while "补充用户名" is being pushed. It asks nothing and pushes no second one; back
// on the screen, the buttons take taps again.
void tst_RepeatedTaps::repeatAsUserNameCompletionOpens()
{
    Button *control = nullptr;
    QWidget *returnKeyField = nullptr;
    QVERIFY(open(QStringLiteral("outside account"), &control, &returnKeyField));
    auto *screen = qobject_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController());
    QVERIFY(screen);
    int pushes = 0;
    QObject context;
    // stackChanged fires when the completion screen is pushed. The first change that leaves the
    // third-party screen off the top repeats the QQ action right then.
    connect(m_f.nav(), &NavigationController::stackChanged, &context, [&] {
        if (m_f.nav()->topViewController() != screen && ++pushes == 1)
            screen->loginTypeWithThird(1); // what the QQ button does with a tap
    });
    Fixture::tap(control);
    QTRY_VERIFY(qobject_cast<QNAddUserNameViewController *>(m_f.nav()->topViewController()));
    QVERIFY(StandInEnvironment::settleAccountClient());
    QCOMPARE(count(QStringLiteral("account"), "/callback/login"), 1);
    // Three controllers: the root, the third-party screen and a single completion screen.
    QCOMPARE(m_f.nav()->viewControllers().size(), 3);

    // Disconnected so the pop back below does not fire the repeat again.
    QObject::disconnect(m_f.nav(), &NavigationController::stackChanged, &context, nullptr);
    // The navigation bar's left widget is the back control, so this pops the completion screen.
    QTest::mouseClick(m_f.nav()->navigationBar()->leftWidget(), Qt::LeftButton);
    QTRY_COMPARE(m_f.nav()->topViewController(), screen);
    Fixture::tap(screen->thirdPartyView()->qqButton());
    QTRY_VERIFY(qobject_cast<QNAddUserNameViewController *>(m_f.nav()->topViewController()));
    // A second callback login after returning shows that the repeat guard was cleared and the
    // buttons work again.
    QCOMPARE(count(QStringLiteral("account"), "/callback/login"), 2);
}

VELKO_TEST_MAIN(tst_RepeatedTaps)
#include "tst_repeatedtaps.moc"
