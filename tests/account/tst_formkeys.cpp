// The keys of a desktop keyboard on the forms: Tab walks the form's fields and
// nothing else (no bar button that would take Space and go back with what was
// typed), Tab never types into a text, Return in a form's last field sends it, as
// its button does, and no key reaches a form that another screen covers.
#include "account/QNAddUserNameViewController.h"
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
#include "account/QNThirdPartyLoginViewController.h"
#include "account/QNThirdPartyView.h"
#include "core/account/QNAccountConstants.h"
#include "personal/QNFeedbackViewController.h"
#include "platform/system/SocialService.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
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

    void tabWalksTheFieldsAndSpacePressesNothing_data();
    void tabWalksTheFieldsAndSpacePressesNothing();
    void tabNeverTypesIntoAText_data();
    void tabNeverTypesIntoAText();
    void returnSendsTheLastField_data();
    void returnSendsTheLastField();
    void keysNeverReachTheSignInUnderneath_data();
    void keysNeverReachTheSignInUnderneath();

private:
    template<typename Screen>
    Screen *push(Screen *screen);
    // Opens `screen`; its fields in the order the user fills them.
    ViewController *open(const QString &screen, QList<QWidget *> *fields);
    // As the keyboard sends them: to whatever has the focus in the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    void type(const QString &latin1);
    // Text committed by an input method, as Chinese is typed.
    void commit(const QString &text);
    // A click of the pointer through the window, on the middle of `widget`.
    void click(QWidget *widget);
    QWidget *focus() const { return QApplication::focusWidget(); }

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

ViewController *tst_FormKeys::open(const QString &screen, QList<QWidget *> *fields)
{
    fields->clear();
    if (screen == QLatin1String("sign-in")) {
        auto *login = push(new QNLoginViewController);
        QNLoginView *form = login->view()->findChild<QNLoginView *>();
        *fields = {form->userTextField(), form->passwordTextField()};
        return login;
    }
    if (screen == QLatin1String("sign-up")) {
        auto *registration = push(new QNRegisterViewController);
        QNRegisterView *form = registration->registerView();
        *fields = {form->phoneTextField(), form->verifyTextField(), form->passwordTextField(), form->userTextField()};
        return registration;
    }
    if (screen == QLatin1String("recovery, phone")) {
        auto *step = push(new QNForgetPasswordViewController);
        *fields = {step->phoneField(), step->vertifyField()};
        return step;
    }
    if (screen == QLatin1String("recovery, code")) {
        auto *step = new QNBoundPasswordViewController;
        step->setPhone(m_f.demoPhone());
        push(step);
        *fields = {step->boundPasswordView()->verifyTextField()};
        return step;
    }
    if (screen == QLatin1String("recovery, new password")) {
        auto *step = push(new QNNewPasswordViewController(QStringLiteral("t"), m_f.account()->publicKeyPem()));
        *fields = {step->newPasswordView()->passwordTextField()};
        return step;
    }
    if (screen == QLatin1String("user name")) {
        auto *step = push(new QNAddUserNameViewController(QString(), QString(), QStringLiteral("qq-openid-7"),
                                                          QNUserSourceTypeQQ, QDateTime()));
        *fields = {step->userNameField()};
        return step;
    }
    if (screen == QLatin1String("feedback")) {
        auto *feedback = push(new QNFeedbackViewController);
        *fields = {feedback->titleField(), feedback->phoneField(), feedback->feedbackView()};
        return feedback;
    }
    return nullptr;
}

void tst_FormKeys::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_f.window()->windowHandle(), key, modifiers);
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

void tst_FormKeys::tabWalksTheFieldsAndSpacePressesNothing_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("sign-in") << "sign-in";
    QTest::newRow("sign-up") << "sign-up";
    QTest::newRow("recovery, phone") << "recovery, phone";
    QTest::newRow("recovery, code") << "recovery, code";
    QTest::newRow("recovery, new password") << "recovery, new password";
    QTest::newRow("user name") << "user name";
    QTest::newRow("feedback") << "feedback";
}

// The user types into each field, going on with Tab, past the last field, then
// presses Space: the focus stayed in the form's fields, the screen is still there,
// and nothing was sent.
void tst_FormKeys::tabWalksTheFieldsAndSpacePressesNothing()
{
    QFETCH(QString, screen);
    QList<QWidget *> fields;
    ViewController *shown = open(screen, &fields);
    QVERIFY(shown);
    // What a form sends: account requests, or the feedback.
    const auto sent = [this] {
        return m_f.requests(QStringLiteral("account")).size() + m_f.requests(QStringLiteral("main"), "/help/advise").size();
    };
    const auto sentBefore = sent();
    fields.first()->setFocus();
    QTRY_COMPARE(focus(), fields.first());

    QStringList typed;
    for (int i = 0; i < fields.size(); ++i) {
        QCOMPARE(focus(), fields.at(i));
        const QString text = QStringLiteral("a%1").arg(i);
        type(text);
        typed << text;
        press(Qt::Key_Tab);
        QVERIFY2(focus() && fields.contains(focus()),
                 qPrintable(QStringLiteral("the focus went to %1 (%2)")
                                .arg(focus() ? focus()->objectName() : QStringLiteral("nothing"),
                                     focus() ? QString::fromLatin1(focus()->metaObject()->className()) : QString())));
    }
    const auto textOf = [](QWidget *field) {
        return qobject_cast<QLineEdit *>(field) ? static_cast<QLineEdit *>(field)->text()
                                                : static_cast<QNTextView *>(field)->toPlainText();
    };
    for (int i = 0; i < fields.size(); ++i)
        QCOMPARE(textOf(fields.at(i)), typed.at(i));

    // Space goes to the field that has the focus (which, reached by Tab, has its text
    // selected, as on any desktop), never to a button.
    press(Qt::Key_Space);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(focus() && fields.contains(focus()));
    press(Qt::Key_Space);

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

VELKO_TEST_MAIN(tst_FormKeys)
#include "tst_formkeys.moc"
