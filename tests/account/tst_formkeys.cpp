// The keys of a desktop keyboard on the forms: Tab walks the form's fields and
// buttons in the order they are seen (no bar button, which would take Space and go
// back with what was typed), Tab never types into a text, Return in a form's last
// field sends it, as its button does, a keyboard alone fills each form and sends it,
// and no key reaches a form that another screen covers.
#include "account/QNAddUserNameViewController.h"
#include "account/QNAuthcodeView.h"
#include "account/QNBoundPasswordView.h"
#include "account/QNBoundPasswordViewController.h"
#include "account/QNForgetPasswordViewController.h"
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNNewPasswordSuccessOrFailureViewController.h"
#include "account/QNNewPasswordView.h"
#include "account/QNNewPasswordViewController.h"
#include "account/QNRegisterView.h"
#include "account/QNRegisterViewController.h"
#include "account/QNThirdPartyLoginViewController.h"
#include "account/QNThirdPartyView.h"
#include "core/account/QNAccountConstants.h"
#include "personal/QNFeedbackViewController.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/system/SocialService.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "support/WindowSwitch.h"
#include "ui/ButtonHelpers.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"
#include "ui/QNTextView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QtTest>

namespace {
using Fixture = AccountScreenFixture;
} // namespace

class tst_FormKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tabWalksTheFormInTheOrderSeen_data();
    void tabWalksTheFormInTheOrderSeen();
    void tabNeverTypesIntoAText_data();
    void tabNeverTypesIntoAText();
    void returnSendsTheLastField_data();
    void returnSendsTheLastField();
    void keysNeverReachTheSignInUnderneath_data();
    void keysNeverReachTheSignInUnderneath();
    void keyboardAloneSignsIn_data();
    void keyboardAloneSignsIn();
    void keyboardAloneSignsUp();
    void keyboardAloneRecoversThePassword();
    void keyboardAloneSignsInThroughWeibo();
    void keyboardAloneSendsFeedback();
    void windowComingBackPressesNoButton();

private:
    template<typename Screen>
    Screen *push(Screen *screen);
    // Opens `screen`; its fields in the order the user fills them, and where asked, all
    // that Tab reaches on it, in the order it is seen.
    ViewController *open(const QString &screen, QList<QWidget *> *fields, QList<QWidget *> *stops = nullptr);
    // As the keyboard sends them: to whatever has the focus in the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Tab pressed `times` times.
    void tab(int times);
    void type(const QString &latin1);
    // Text committed by an input method, as Chinese is typed.
    void commit(const QString &text);
    // A click of the pointer through the window, on the middle of `widget`.
    void click(QWidget *widget);
    QWidget *focus() const { return QApplication::focusWidget(); }
    // The screen on top once it is `Screen` and shown; null when it does not come.
    template<typename Screen>
    Screen *cameUp();

    AccountScreenFixture m_f;
};

void tst_FormKeys::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_f.activateWindow());
    // The clicks here follow a push at once, as no double click does.
    PointerShield::setHoldMilliseconds(0);
    SocialService &social = SocialService::sharedService();
    social.reset();
    social.setUp(QStringLiteral("507fcab25270157b37000010"), {});
}

void tst_FormKeys::cleanup()
{
    m_f.server().releaseHeldReplies();
    m_f.tearDown();
    RepeatingTimer::setManualClock(false);
    PointerShield::setHoldMilliseconds(-1);
    SocialService::sharedService().reset();
}

template<typename Screen>
Screen *tst_FormKeys::push(Screen *screen)
{
    screen->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(screen, true);
    [&] { QTRY_COMPARE(m_f.nav()->topViewController(), screen); }();
    [&] { QTRY_VERIFY(screen->view()->isVisible()); }();
    return screen;
}

ViewController *tst_FormKeys::open(const QString &screen, QList<QWidget *> *fields, QList<QWidget *> *stops)
{
    fields->clear();
    QList<QWidget *> reached;
    ViewController *shown = nullptr;
    if (screen == QLatin1String("sign-in")) {
        auto *login = push(new QNLoginViewController);
        QNLoginView *form = login->view()->findChild<QNLoginView *>();
        *fields = {form->userTextField(), form->passwordTextField()};
        // 注册 in the bar comes before the fields, and so after the last control.
        reached = {form->userTextField(), form->passwordTextField(), form->forgetPasswordButton(), form->loginButton(),
                   form->otherLoginButton(), login->navigationItem()->rightBarButtonItem()->customView()};
        shown = login;
    } else if (screen == QLatin1String("sign-up")) {
        auto *registration = push(new QNRegisterViewController);
        QNRegisterView *form = registration->registerView();
        *fields = {form->phoneTextField(), form->verifyTextField(), form->passwordTextField(), form->userTextField()};
        reached = {form->phoneTextField(),    form->verifyTextField(), form->countDownButton(),
                   form->passwordTextField(), form->userTextField(),   form->registerButton()};
        shown = registration;
    } else if (screen == QLatin1String("outside accounts")) {
        auto *outside = push(new QNThirdPartyLoginViewController);
        QNThirdPartyView *view = outside->thirdPartyView();
        reached = {view->weChatButton(), view->qqButton(), view->sinaButton()};
        shown = outside;
    } else if (screen == QLatin1String("recovery, phone")) {
        auto *step = push(new QNForgetPasswordViewController);
        *fields = {step->phoneField(), step->vertifyField()};
        reached = {step->phoneField(), step->vertifyField(), step->authCodeView(), step->nextButtonn()};
        shown = step;
    } else if (screen == QLatin1String("recovery, code")) {
        auto *step = new QNBoundPasswordViewController;
        step->setPhone(m_f.demoPhone());
        push(step);
        QNBoundPasswordView *form = step->boundPasswordView();
        *fields = {form->verifyTextField()};
        reached = {form->verifyTextField(), form->countDownButton(), form->nextButton()};
        shown = step;
    } else if (screen == QLatin1String("recovery, new password")) {
        auto *step = push(new QNNewPasswordViewController(QStringLiteral("t"), m_f.account()->publicKeyPem()));
        *fields = {step->newPasswordView()->passwordTextField()};
        reached = {step->newPasswordView()->passwordTextField(), step->newPasswordView()->confirmBtn()};
        shown = step;
    } else if (screen == QLatin1String("user name")) {
        auto *step = push(new QNAddUserNameViewController(QString(), QString(), QStringLiteral("qq-openid-7"),
                                                          QNUserSourceTypeQQ, QDateTime()));
        *fields = {step->userNameField()};
        reached = {step->userNameField(), step->confirmButton()};
        shown = step;
    } else if (screen == QLatin1String("feedback")) {
        auto *feedback = push(new QNFeedbackViewController);
        *fields = {feedback->titleField(), feedback->phoneField(), feedback->feedbackView()};
        reached = {feedback->titleField(), feedback->phoneField(), feedback->feedbackView(), feedback->submitButton()};
        shown = feedback;
    }
    if (stops)
        *stops = reached;
    return shown;
}

void tst_FormKeys::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_f.window()->windowHandle(), key, modifiers);
}

void tst_FormKeys::tab(int times)
{
    for (int i = 0; i < times; ++i)
        press(Qt::Key_Tab);
}

void tst_FormKeys::type(const QString &latin1)
{
    for (const QChar c : latin1)
        QTest::keyClick(m_f.window()->windowHandle(), c.toLatin1());
}

void tst_FormKeys::commit(const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(focus(), &event);
}

void tst_FormKeys::click(QWidget *widget)
{
    QWindow *window = m_f.window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(m_f.window(), widget->rect().center()));
}

void tst_FormKeys::tabWalksTheFormInTheOrderSeen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("sign-in") << "sign-in";
    QTest::newRow("sign-up") << "sign-up";
    QTest::newRow("outside accounts") << "outside accounts";
    QTest::newRow("recovery, phone") << "recovery, phone";
    QTest::newRow("recovery, code") << "recovery, code";
    QTest::newRow("recovery, new password") << "recovery, new password";
    QTest::newRow("user name") << "user name";
    QTest::newRow("feedback") << "feedback";
}

// The screen comes up with the focus in its first field (nowhere without one, where
// Tab takes the first control). The user types into each field, going on with Tab:
// the focus takes the form's fields and buttons in the order they are seen, no bar
// button but 登录's 注册 (which leads on, losing nothing), and comes round to the start; Shift+Tab goes the same way back. Space
// in a field presses nothing: the screen stays and nothing is sent.
void tst_FormKeys::tabWalksTheFormInTheOrderSeen()
{
    QFETCH(QString, screen);
    QList<QWidget *> fields;
    QList<QWidget *> stops;
    ViewController *shown = open(screen, &fields, &stops);
    QVERIFY(shown);
    // What a form sends: account requests, or the feedback.
    const auto sent = [this] {
        return m_f.requests(QStringLiteral("account")).size() + m_f.requests(QStringLiteral("main"), "/help/advise").size();
    };
    const auto sentBefore = sent();
    const auto named = [](QWidget *widget) {
        return widget ? QStringLiteral("%1 (%2)").arg(widget->objectName(),
                                                      QString::fromLatin1(widget->metaObject()->className()))
                      : QStringLiteral("nothing");
    };
    if (fields.isEmpty()) {
        QVERIFY2(!focus() || focus() == m_f.window(), qPrintable(named(focus())));
        press(Qt::Key_Tab);
    }

    QStringList typed;
    for (QWidget *stop : std::as_const(stops)) {
        QVERIFY2(focus() == stop, qPrintable(QStringLiteral("at %1, not %2").arg(named(focus()), named(stop))));
        if (fields.contains(stop)) {
            const QString text = QStringLiteral("a%1").arg(typed.size());
            type(text);
            typed << text;
        }
        press(Qt::Key_Tab);
    }
    QVERIFY2(focus() == stops.first(), qPrintable(named(focus())));
    for (qsizetype i = stops.size() - 1; i >= 0; --i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(focus() == stops.at(i),
                 qPrintable(QStringLiteral("at %1, not %2").arg(named(focus()), named(stops.at(i)))));
    }
    const auto textOf = [](QWidget *field) {
        return qobject_cast<QLineEdit *>(field) ? static_cast<QLineEdit *>(field)->text()
                                                : static_cast<QNTextView *>(field)->toPlainText();
    };
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(textOf(fields.at(i)), typed.at(i));

    // Space goes to the field that has the focus, never to a button.
    for (QWidget *field : std::as_const(fields)) {
        field->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(focus(), field);
        press(Qt::Key_Space);
    }

    QVERIFY(m_f.flush());
    QCOMPARE(m_f.nav()->topViewController(), shown);
    QVERIFY(shown->view()->isVisible());
    QCOMPARE(sent(), sentBefore);
    for (QWidget *field : std::as_const(fields))
        QVERIFY(!textOf(field).contains(QLatin1Char('\t')));
}

void tst_FormKeys::tabNeverTypesIntoAText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
}

// "行情慢", Tab, "X" in the feedback text: help/advise gets "行情慢".
void tst_FormKeys::tabNeverTypesIntoAText()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QList<QWidget *> fields;
    auto *feedback = static_cast<QNFeedbackViewController *>(open(QStringLiteral("feedback"), &fields));
    QVERIFY(feedback);
    QNTextView *text = feedback->feedbackView();
    text->setFocus();
    QTRY_COMPARE(focus(), text);
    commit(QStringLiteral("行情慢"));
    press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    type(QStringLiteral("X"));
    QVERIFY(!text->toPlainText().contains(QLatin1Char('\t')));
    QCOMPARE(feedback->countLabel()->text(), QStringLiteral("%1字").arg(500 - text->toPlainText().size()));

    feedback->titleField()->setText(QStringLiteral("行情"));
    feedback->phoneField()->setText(QStringLiteral("13800138000"));
    Fixture::tap(feedback->submitButton());
    QTRY_COMPARE(m_f.requests(QStringLiteral("main"), "/help/advise").size(), 1);
    const QString content = m_f.requests(QStringLiteral("main"), "/help/advise").first().queryValue(QStringLiteral("content"));
    // Ctrl+Tab leaves the focus where it is, so the X lands after the text.
    QCOMPARE(content, modifiers == int(Qt::ControlModifier) ? QStringLiteral("行情慢X") : QStringLiteral("行情慢"));
}

void tst_FormKeys::returnSendsTheLastField_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QByteArray>("sends"); // the account request Return sends; empty: it opens the next step

    QTest::newRow("sign-in") << "sign-in" << QByteArray("/user/dologin");
    QTest::newRow("sign-up") << "sign-up" << QByteArray("/user/doregisterphone");
    QTest::newRow("recovery, phone") << "recovery, phone" << QByteArray();
    QTest::newRow("recovery, code") << "recovery, code" << QByteArray("/user/resetpasswordbyios");
    QTest::newRow("recovery, new password") << "recovery, new password" << QByteArray("/user/resetpassword");
    QTest::newRow("user name") << "user name" << QByteArray("/callback/name");
}

void tst_FormKeys::returnSendsTheLastField()
{
    QFETCH(QString, screen);
    QFETCH(QByteArray, sends);
    QList<QWidget *> fields;
    ViewController *shown = open(screen, &fields);
    QVERIFY(shown);
    QStringList texts;
    if (screen == QLatin1String("sign-in")) {
        texts = {m_f.demoPhone(), AccountStandIn::demoAccount().password};
    } else if (screen == QLatin1String("sign-up")) {
        const QString phone = QStringLiteral("13912345678");
        QNRegisterView *form = static_cast<QNRegisterViewController *>(shown)->registerView();
        form->phoneTextField()->setText(phone);
        Fixture::tap(form->countDownButton());
        QTRY_VERIFY(!form->verifyToken().isEmpty());
        form->phoneTextField()->clear();
        texts = {phone, m_f.account()->sentCode(phone), QStringLiteral("n3wpass"), QStringLiteral("newuser")};
    } else if (screen == QLatin1String("recovery, phone")) {
        texts = {m_f.demoPhone(), static_cast<QNForgetPasswordViewController *>(shown)->authCodeView()->authCodeStr()};
    } else if (screen == QLatin1String("recovery, code")) {
        QNBoundPasswordView *form = static_cast<QNBoundPasswordViewController *>(shown)->boundPasswordView();
        Fixture::tap(form->countDownButton());
        QTRY_VERIFY(!form->token().isEmpty());
        texts = {m_f.account()->sentCode(m_f.demoPhone())};
    } else if (screen == QLatin1String("recovery, new password")) {
        texts = {QStringLiteral("fresh2017")};
    } else {
        texts = {QStringLiteral("newname")};
    }
    for (int i = 0; i < fields.size(); ++i) {
        auto *field = static_cast<QLineEdit *>(fields.at(i));
        field->setFocus();
        QTRY_COMPARE(focus(), field);
        type(texts.at(i));
        QCOMPARE(field->text(), texts.at(i));
    }

    const int before = sends.isEmpty() ? 0 : m_f.accountRequests(sends);
    press(Qt::Key_Return);
    if (sends.isEmpty()) {
        QTRY_VERIFY(qobject_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController()));
        QCOMPARE(static_cast<QNBoundPasswordViewController *>(m_f.nav()->topViewController())->phone(), m_f.demoPhone());
        return;
    }
    QTRY_COMPARE(m_f.accountRequests(sends), before + 1);
    QVERIFY(m_f.flush());
    QVERIFY(StandInEnvironment::settleAccountClient());
    QCOMPARE(m_f.accountRequests(sends), before + 1);
}

void tst_FormKeys::keysNeverReachTheSignInUnderneath_data()
{
    QTest::addColumn<bool>("completion"); // on to 微博, whose account the server does not know yet
    QTest::newRow("其它登录方式 over 登录") << false;
    QTest::newRow("补充用户名 two screens above 登录") << true;
}

// On 登录 the user types a phone and a password, then goes on to 其它登录方式 (and
// from there to 补充用户名 through 微博) and presses Return and types, before clicking
// into anything: the sign-in underneath sends nothing and its password stays as it
// was; what is typed on 补充用户名 lands in its own field.
void tst_FormKeys::keysNeverReachTheSignInUnderneath()
{
    QFETCH(bool, completion);
    auto *login = push(new QNLoginViewController);
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    const QString password = AccountStandIn::demoAccount().password;
    click(form->userTextField());
    type(m_f.demoPhone());
    click(form->passwordTextField());
    type(password);
    QCOMPARE(form->userTextField()->text(), m_f.demoPhone());
    QCOMPARE(form->passwordTextField()->text(), password);

    click(form->otherLoginButton());
    QTRY_VERIFY(qobject_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController()));
    auto *outside = static_cast<QNThirdPartyLoginViewController *>(m_f.nav()->topViewController());
    QTRY_VERIFY(outside->thirdPartyView()->isVisible());
    QNAddUserNameViewController *nameStep = nullptr;
    if (completion) {
        click(outside->thirdPartyView()->sinaButton());
        QTRY_VERIFY(qobject_cast<QNAddUserNameViewController *>(m_f.nav()->topViewController()));
        nameStep = static_cast<QNAddUserNameViewController *>(m_f.nav()->topViewController());
        QTRY_VERIFY(nameStep->userNameField()->isVisible());
        QVERIFY(StandInEnvironment::settleAccountClient());
    }
    ViewController *onTop = m_f.nav()->topViewController();
    // What the screens sent the account server (the settling's own marks aside).
    const auto sent = [this] {
        QList<QByteArray> paths;
        for (const RecordedRequest &request : m_f.requests(QStringLiteral("account"))) {
            if (request.path != "/barrier")
                paths << request.path;
        }
        return paths;
    };
    const QList<QByteArray> sentBefore = sent();

    press(Qt::Key_Return);
    type(QStringLiteral("zq"));
    QVERIFY(m_f.flush());
    QVERIFY(StandInEnvironment::settleAccountClient());

    QCOMPARE(m_f.accountRequests("/mobile/prepare"), 0);
    QCOMPARE(m_f.accountRequests("/user/dologin"), 0);
    QCOMPARE(sent(), sentBefore);
    QCOMPARE(m_f.nav()->topViewController(), onTop);
    QCOMPARE(form->passwordTextField()->text(), password);
    QCOMPARE(form->userTextField()->text(), m_f.demoPhone());
    if (nameStep)
        QCOMPARE(nameStep->userNameField()->text(), QStringLiteral("zq"));
    Screenshot::save(m_f.window(), completion ? QStringLiteral("keys_user_name_completion_over_sign_in")
                                              : QStringLiteral("keys_outside_accounts_over_sign_in"));
}

template <typename Screen> Screen *tst_FormKeys::cameUp()
{
    const auto onTop = [this] {
        return qobject_cast<Screen *>(m_f.nav()->topViewController());
    };
    if (!QTest::qWaitFor([&] { return onTop() && onTop()->view()->isVisible(); }))
        return nullptr;
    return onTop();
}

void tst_FormKeys::keyboardAloneSignsIn_data()
{
    QTest::addColumn<int>("key"); // pressed on 登录
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

// On 登录: the account, Tab, the password, Tab past 忘记密码 to 登录, and Space or
// Return there: the sign-in reaches the server and ends on the stack's root.
void tst_FormKeys::keyboardAloneSignsIn()
{
    QFETCH(int, key);
    auto *login = push(new QNLoginViewController);
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    QCOMPARE(focus(), form->userTextField());
    type(m_f.demoPhone());
    press(Qt::Key_Tab);
    type(AccountStandIn::demoAccount().password);
    press(Qt::Key_Tab);
    QCOMPARE(focus(), form->forgetPasswordButton());
    press(Qt::Key_Tab);
    QCOMPARE(focus(), form->loginButton());
    press(Qt::Key(key));
    QTRY_COMPARE(m_f.accountRequests("/user/dologin"), 1);
    QCOMPARE(m_f.account()->decryptedValue("/user/dologin", QStringLiteral("loginname")), m_f.demoPhone());
    QCOMPARE(m_f.account()->decryptedValue("/user/dologin", QStringLiteral("password")),
             AccountStandIn::demoAccount().password);
    QTRY_COMPARE(m_f.nav()->viewControllers().size(), 1);
}

// On 登录, Shift+Tab from the first field to 注册 in the bar, and Space. On 注册:
// the phone, Tab past the empty code to 点击获取 and Space: the code is
// asked for, and the button counting down gives the focus back to the code field.
// The code, then on with Tab through the password and the name to 注册, and Space:
// the account is made with what was typed.
void tst_FormKeys::keyboardAloneSignsUp()
{
    RepeatingTimer::setManualClock(true);
    auto *login = push(new QNLoginViewController);
    QCOMPARE(focus(), login->view()->findChild<QNLoginView *>()->userTextField());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focus(), login->navigationItem()->rightBarButtonItem()->customView());
    press(Qt::Key_Space);
    auto *registration = cameUp<QNRegisterViewController>();
    QVERIFY(registration);
    QNRegisterView *form = registration->registerView();
    const QString phone = QStringLiteral("13912345678");
    QCOMPARE(focus(), form->phoneTextField());
    type(phone);
    tab(2);
    QCOMPARE(focus(), form->countDownButton());
    Screenshot::save(m_f.window(), QStringLiteral("keys_sign_up_code_button"));
    press(Qt::Key_Space);
    QTRY_COMPARE(m_f.accountRequests("/user/getmobilecode"), 1);
    QCOMPARE(m_f.account()->decryptedValue("/user/getmobilecode", QStringLiteral("phone")), phone);
    QTRY_VERIFY(qn::isCountingDown(form->countDownButton()));
    // The code is typed next, where Tab came from.
    QCOMPARE(focus(), form->verifyTextField());
    type(m_f.account()->sentCode(phone));
    press(Qt::Key_Tab);
    QCOMPARE(focus(), form->passwordTextField());
    type(QStringLiteral("n3wpass"));
    press(Qt::Key_Tab);
    type(QStringLiteral("newuser"));
    press(Qt::Key_Tab);
    QCOMPARE(focus(), form->registerButton());
    press(Qt::Key_Space);
    QTRY_COMPARE(m_f.accountRequests("/user/doregisterphone"), 1);
    QCOMPARE(m_f.accountRequests("/user/getmobilecode"), 1);
    QCOMPARE(m_f.account()->decryptedValue("/user/doregisterphone", QStringLiteral("phone")), phone);
    QCOMPARE(m_f.account()->decryptedValue("/user/doregisterphone", QStringLiteral("username")),
             QStringLiteral("newuser"));
    QTRY_VERIFY(!m_f.account()->accounts().isEmpty()
                && m_f.account()->accounts().last().username == QStringLiteral("newuser"));
}

// From 登录, Tab to 忘记密码 and Space; then the phone, Tab, the answer to the
// picture, Tab to the picture, and Space for another one, which the user answers
// instead (Shift+Tab back to the answer), Tab on to 下一步 and Space; on the next
// step Tab to 点击获取, Space (the focus goes back to the code), the code and Return; on
// the last, the new password, Tab to 确定 and Space: the password is reset.
void tst_FormKeys::keyboardAloneRecoversThePassword()
{
    RepeatingTimer::setManualClock(true);
    auto *login = push(new QNLoginViewController);
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    tab(2);
    QCOMPARE(focus(), form->forgetPasswordButton());
    press(Qt::Key_Space);
    auto *phoneStep = cameUp<QNForgetPasswordViewController>();
    QVERIFY(phoneStep);
    QCOMPARE(focus(), phoneStep->phoneField());
    type(m_f.demoPhone());
    press(Qt::Key_Tab);
    type(phoneStep->authCodeView()->authCodeStr());
    press(Qt::Key_Tab);
    QCOMPARE(focus(), phoneStep->authCodeView());
    Screenshot::save(m_f.window(), QStringLiteral("keys_recovery_captcha"));
    const QString firstCode = phoneStep->authCodeView()->authCodeStr();
    QString newCode;
    for (int i = 0; i < 10 && (newCode.isEmpty() || newCode == firstCode); ++i) {
        press(Qt::Key_Space);
        newCode = phoneStep->authCodeView()->authCodeStr();
    }
    QVERIFY(newCode != firstCode);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focus(), phoneStep->vertifyField());
    // Reached by Shift+Tab, the answer is selected: what is typed replaces it.
    type(newCode.toLower());
    QCOMPARE(phoneStep->vertifyField()->text(), newCode.toLower());
    tab(2);
    QCOMPARE(focus(), phoneStep->nextButtonn());
    press(Qt::Key_Space);

    auto *codeStep = cameUp<QNBoundPasswordViewController>();
    QVERIFY(codeStep);
    QNBoundPasswordView *codeForm = codeStep->boundPasswordView();
    QCOMPARE(focus(), codeForm->verifyTextField());
    press(Qt::Key_Tab);
    QCOMPARE(focus(), codeForm->countDownButton());
    press(Qt::Key_Space);
    QTRY_COMPARE(m_f.accountRequests("/user/getmobilecode"), 1);
    QTRY_VERIFY(!codeForm->token().isEmpty());
    QCOMPARE(focus(), codeForm->verifyTextField());
    type(m_f.account()->sentCode(m_f.demoPhone()));
    press(Qt::Key_Return);
    QTRY_COMPARE(m_f.accountRequests("/user/resetpasswordbyios"), 1);

    auto *passwordStep = cameUp<QNNewPasswordViewController>();
    QVERIFY(passwordStep);
    QCOMPARE(focus(), passwordStep->newPasswordView()->passwordTextField());
    type(QStringLiteral("fresh2017"));
    press(Qt::Key_Tab);
    QCOMPARE(focus(), passwordStep->newPasswordView()->confirmBtn());
    press(Qt::Key_Space);
    QTRY_COMPARE(m_f.accountRequests("/user/resetpassword"), 1);
    QCOMPARE(m_f.account()->decryptedValue("/user/resetpassword", QStringLiteral("password")),
             QStringLiteral("fresh2017"));
    QVERIFY(cameUp<QNNewPasswordSuccessOrFailureViewController>());
}

// From 登录, Tab round to 其它登录方式 and Space; on to 微博 with Tab and Space;
// 补充用户名 for the account the server does not know yet: the name, Tab to 确定, and
// Space: the account is made under that name.
void tst_FormKeys::keyboardAloneSignsInThroughWeibo()
{
    auto *login = push(new QNLoginViewController);
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    tab(4);
    QCOMPARE(focus(), form->otherLoginButton());
    Screenshot::save(m_f.window(), QStringLiteral("keys_sign_in_other_ways"));
    press(Qt::Key_Space);
    auto *outside = cameUp<QNThirdPartyLoginViewController>();
    QVERIFY(outside);
    tab(3);
    QCOMPARE(focus(), outside->thirdPartyView()->sinaButton());
    press(Qt::Key_Space);
    auto *nameStep = cameUp<QNAddUserNameViewController>();
    QVERIFY(nameStep);
    QCOMPARE(focus(), nameStep->userNameField());
    type(QStringLiteral("weiboname"));
    press(Qt::Key_Tab);
    QCOMPARE(focus(), nameStep->confirmButton());
    press(Qt::Key_Space);
    QTRY_COMPARE(m_f.accountRequests("/callback/name"), 1);
    QCOMPARE(m_f.requests(QStringLiteral("account"), "/callback/name").first().queryValue(QStringLiteral("name")),
             QStringLiteral("weiboname"));
}

// On 意见反馈: the subject, Tab, the contact, Tab, the text, Tab to 提交 and Space:
// the feedback reaches the server as typed.
void tst_FormKeys::keyboardAloneSendsFeedback()
{
    auto *feedback = push(new QNFeedbackViewController);
    QCOMPARE(focus(), feedback->titleField());
    type(QStringLiteral("quotes"));
    press(Qt::Key_Tab);
    type(QStringLiteral("13800138000"));
    press(Qt::Key_Tab);
    QCOMPARE(focus(), feedback->feedbackView());
    type(QStringLiteral("slow"));
    press(Qt::Key_Tab);
    QCOMPARE(focus(), feedback->submitButton());
    press(Qt::Key_Space);
    QTRY_COMPARE(m_f.requests(QStringLiteral("main"), "/help/advise").size(), 1);
    const RecordedRequest sent = m_f.requests(QStringLiteral("main"), "/help/advise").first();
    QCOMPARE(sent.queryValue(QStringLiteral("title")), QStringLiteral("quotes"));
    QCOMPARE(sent.queryValue(QStringLiteral("contact")), QStringLiteral("13800138000"));
    QCOMPARE(sent.queryValue(QStringLiteral("content")), QStringLiteral("slow"));
}

// 其它登录方式 shows buttons alone. The user goes to another window and back, with
// no click between, and presses Space and Return: no sign-in starts, and no button
// draws a ring. Tab then reaches the first button.
void tst_FormKeys::windowComingBackPressesNoButton()
{
    auto *outside = push(new QNThirdPartyLoginViewController);
    QNThirdPartyView *view = outside->thirdPartyView();
    const QImage atRest = view->grab().toImage();
    QVERIFY(switchToAnotherWindowAndBack(m_f.window()));
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    QVERIFY(m_f.flush());
    QCOMPARE(m_f.nav()->topViewController(), outside);
    QVERIFY(SocialService::sharedService().loginLog().isEmpty());
    QCOMPARE(m_f.accountRequests("/callback/login"), 0);
    QCOMPARE(view->grab().toImage(), atRest);
    press(Qt::Key_Tab);
    QCOMPARE(focus(), view->weChatButton());
}

VELKO_TEST_MAIN(tst_FormKeys)
#include "tst_formkeys.moc"
