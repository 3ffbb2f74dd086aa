#include "account/QNBoundPasswordView.h"
#include "account/QNBoundPasswordViewController.h"
#include "account/QNNewPasswordViewController.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "support/AccountScreenFixture.h"
#include "support/AccountStandIn.h"
#include "support/PaintedStatusHUD.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"

#include <QtTest>

namespace {
using Fixture = AccountScreenFixture;
const QString kAccountRole = QStringLiteral("account");
const QString kDemoPhone = AccountStandIn::demoAccount().phone;
const QColor kBlue(0x00, 0xa0, 0xe9);
const QColor kGrey(0xbf, 0xbf, 0xbf);
const QByteArray kCheck = "/user/resetpasswordbyios";
const QString kWaiting = QStringLiteral("验证中...");

void advance(int milliseconds)
{
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(milliseconds));
}
} // namespace

class tst_QNBoundPasswordViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void screenLook();
    void codeRequestCountsDownAtOnce();
    void newerCodeReplacesThePair();
    void codeRequestFailures_data();
    void codeRequestFailures();
    void codeWhoseAnswerWasLostIsCheckedWithItsToken_data();
    void codeWhoseAnswerWasLostIsCheckedWithItsToken();
    void codeCheck_data();
    void codeCheck();
    void rightCodeAfterMistypedOnes();
    void codeTypedBeforeItsTokenArrived_data();
    void codeTypedBeforeItsTokenArrived();
    void codeWaitingForASecondRequestThatFails_data();
    void codeWaitingForASecondRequestThatFails();
    void backFromTheNewPasswordStep();

private:
    QNBoundPasswordView *form() const { return m_screen->boundPasswordView(); }
    void open(const QString &phone);
    void requestCode();
    void settle() { QVERIFY(StandInEnvironment::settleAccountClient()); }
    int count(const QByteArray &path) const { return m_f.accountRequests(path); }

    AccountScreenFixture m_f;
    QPointer<QNBoundPasswordViewController> m_screen;
};

void tst_QNBoundPasswordViewController::init()
{
    m_f.setUp(QStringLiteral("个人中心"));
    if (QTest::currentTestFailed())
        return;
    // The code button's countdown runs on the manual clock, never on real time.
    RepeatingTimer::setManualClock(true);
}

void tst_QNBoundPasswordViewController::cleanup()
{
    m_f.tearDown();
    RepeatingTimer::setManualClock(false);
}

void tst_QNBoundPasswordViewController::open(const QString &phone)
{
    auto *screen = new QNBoundPasswordViewController;
    screen->setPhone(phone);
    screen->setHidesBottomBarWhenPushed(true);
    m_f.nav()->pushViewController(screen, true);
    m_screen = screen;
    QTRY_COMPARE(m_f.nav()->topViewController(), screen);
    QTRY_VERIFY(form()->isVisible());
}

void tst_QNBoundPasswordViewController::requestCode()
{
    const QString before = form()->token();
    Fixture::tap(form()->countDownButton());
    QTRY_VERIFY(!form()->token().isEmpty() && form()->token() != before);
}

void tst_QNBoundPasswordViewController::screenLook()
{
    open(kDemoPhone);
    QNBoundPasswordView *f = form();
    QCOMPARE(m_screen->title(), QStringLiteral("忘记密码"));
    QCOMPARE(f->phone(), kDemoPhone);
    QCOMPARE(f->boundLabel()->text(), QStringLiteral("您绑定到手机是：13800138000"));
    QCOMPARE(f->palette().color(QPalette::Window), QColor(0xec, 0xec, 0xec));
    QCOMPARE(f->verifyTextField()->placeholderText(), QStringLiteral("验证码"));
    QCOMPARE(f->verifyTextField()->effectivePlaceholderColor(), QColor(0xb6, 0xb6, 0xb6));
    QCOMPARE(f->countDownButton()->title(), QStringLiteral("点击获取"));
    QCOMPARE(f->countDownButton()->backgroundColor(), kBlue);
    QCOMPARE(f->nextButton()->title(), QStringLiteral("下一步"));
    QVERIFY(f->token().isNull() && f->pubKey().isNull());

    const int w = f->width();
    const QRect bound = f->boundLabel()->geometry();
    QCOMPARE(bound.top(), 30);
    QCOMPARE(bound.height(), 20);
    QVERIFY(qAbs(bound.center().x() - w / 2) <= 1);
    QCOMPARE(f->verifyTextField()->geometry(), QRect(15, 80, 225, 34));
    QCOMPARE(f->countDownButton()->geometry(), QRect(252, 80, w - 15 - 252, 34));
    QCOMPARE(f->nextButton()->geometry(), QRect(15, 153, w - 30, 40));
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step2"));
}

void tst_QNBoundPasswordViewController::codeRequestCountsDownAtOnce()
{
    open(kDemoPhone);
    // The answer is held back: the countdown does not wait for it.
    m_f.server().setHandler(kAccountRole, "/user/getmobilecode", [](const RecordedRequest &) {
        ScriptedReply reply = ScriptedReply::json(R"({"code":1,"msg":"验证码已发送"})");
        reply.delayMs = 300;
        return reply;
    });
    Button *button = form()->countDownButton();
    Fixture::tap(button);
    QCOMPARE(button->title(), QStringLiteral("60s"));
    QCOMPARE(button->backgroundColor(), kGrey);
    QCOMPARE(button->titleColor(), QColor(0x8b, 0x8a, 0x8a));
    QVERIFY(!button->isUserInteractionEnabled());
    QTRY_VERIFY(!form()->token().isEmpty());

    // The request: the prepare's token, the phone encrypted with its key, "find" 1.
    const RecordedRequest request = m_f.server().requests(kAccountRole, "/user/getmobilecode").last();
    QCOMPARE(request.queryValue(QStringLiteral("find")), QStringLiteral("1"));
    QCOMPARE(request.queryValue(QStringLiteral("token")), m_f.account()->lastToken());
    QCOMPARE(m_f.account()->decrypt(request.queryValue(QStringLiteral("phone"))), kDemoPhone.toUtf8());
    QVERIFY(!request.hasHeader("Cookie"));
    QCOMPARE(form()->token(), m_f.account()->lastToken());
    QCOMPARE(form()->pubKey(), m_f.account()->publicKeyPem());
    form()->verifyTextField()->setText(QStringLiteral("123456"));
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step2_countdown"));

    advance(59000);
    QCOMPARE(button->title(), QStringLiteral("01s"));
    Fixture::tap(button);
    settle();
    QCOMPARE(count("/user/getmobilecode"), 1);
    advance(1000);
    QCOMPARE(button->title(), QStringLiteral("点击获取"));
    QCOMPARE(button->backgroundColor(), kBlue);
    QCOMPARE(button->titleColor(), QColor(Qt::white));
    QVERIFY(button->isUserInteractionEnabled());
}

void tst_QNBoundPasswordViewController::newerCodeReplacesThePair()
{
    open(kDemoPhone);
    requestCode();
    const QString first = form()->token();
    advance(60000);
    requestCode();
    const QString second = form()->token();
    QVERIFY(second != first);
    QCOMPARE(count("/user/getmobilecode"), 2);

    form()->verifyTextField()->setText(m_f.account()->sentCode(kDemoPhone));
    Fixture::tap(form()->nextButton());
    QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
    QCOMPARE(m_f.server().requests(kAccountRole, kCheck).last().queryValue(QStringLiteral("token")), second);
}

void tst_QNBoundPasswordViewController::codeRequestFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("message");
    // No code was asked for: nothing went out that could send an SMS.
    QTest::newRow("token request's connection dropped") << "reset" << kDemoPhone << QStringLiteral("获取验证码失败");
    QTest::newRow("token request refused") << "prepare" << kDemoPhone << QStringLiteral("获取验证码失败");
    QTest::newRow("no account for the phone: the server's words")
        << "none" << QStringLiteral("13912345678") << QStringLiteral("该手机号未注册");
}

void tst_QNBoundPasswordViewController::codeRequestFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, phone);
    QFETCH(QString, message);
    open(phone);
    // A pair from an earlier request goes as the later one starts: it belongs to an
    // SMS that this request's replaces.
    form()->setToken(QStringLiteral("earlier"));
    form()->setPubKey(QStringLiteral("earlier key"));
    if (fault == QLatin1String("reset"))
        m_f.account()->setScriptedReply("/mobile/prepare", Fixture::connectionReset());
    else if (fault == QLatin1String("prepare"))
        m_f.account()->setScriptedCode("/mobile/prepare", 0, QStringLiteral("签名错误"));

    Button *button = form()->countDownButton();
    Fixture::tap(button);
    QTRY_COMPARE(m_f.hud().calls(), Fixture::errorShown(message));
    settle();
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(message));
    QVERIFY(form()->token().isEmpty());
    QVERIFY(form()->pubKey().isEmpty());
    // No code can be checked now: the button takes a new request at once, blue again.
    QCOMPARE(button->title(), QStringLiteral("点击获取"));
    QVERIFY(button->isUserInteractionEnabled());
    const int blue = Screenshot::pixelsLike(button, kBlue, 10);
    QVERIFY2(blue > button->width() * button->height() / 2, qPrintable(QString::number(blue)));
    QCOMPARE(Screenshot::pixelsLike(button, kGrey, 10), 0);
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step2_code_request_failed"));

    // A code typed meanwhile (an earlier SMS's) is not sent to be checked: the user is
    // sent to ask for a code.
    m_f.hud().clear();
    form()->verifyTextField()->setText(QStringLiteral("123456"));
    Fixture::tap(form()->nextButton());
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("请您输入获取到的验证码")));
    settle();
    QCOMPARE(count(kCheck), 0);

    // Asked again at once, without waiting out a minute: the request goes out.
    const int asked = count("/user/getmobilecode");
    m_f.account()->clearScriptedCode("/mobile/prepare");
    Fixture::tap(button);
    QCOMPARE(button->title(), QStringLiteral("60s"));
    QTRY_VERIFY(count("/user/getmobilecode") > asked);
}

void tst_QNBoundPasswordViewController::codeWhoseAnswerWasLostIsCheckedWithItsToken_data()
{
    QTest::addColumn<bool>("typedWhileOut"); // the code typed and sent before the answer was lost
    QTest::newRow("code typed after the note") << false;
    QTest::newRow("code typed while the request was out") << true;
}

// The server sends the SMS and the link breaks before its answer: the code that
// arrives goes to be checked with the token of the request that sent it, and no
// second SMS is asked for.
void tst_QNBoundPasswordViewController::codeWhoseAnswerWasLostIsCheckedWithItsToken()
{
    QFETCH(bool, typedWhileOut);
    const QString note = QStringLiteral("验证码可能已发送，请查看短信");
    open(kDemoPhone);
    m_f.server().closeAfterTaking(kAccountRole, "/user/getmobilecode");
    if (typedWhileOut)
        m_f.server().holdReplies(kAccountRole, "/user/getmobilecode");
    Button *button = form()->countDownButton();
    Fixture::tap(button);
    QTRY_COMPARE(count("/user/getmobilecode"), 1);
    const QString sent = m_f.account()->sentCode(kDemoPhone);
    QVERIFY(!sent.isEmpty());
    const QString token =
        m_f.server().requests(kAccountRole, "/user/getmobilecode").first().queryValue(QStringLiteral("token"));

    if (typedWhileOut) {
        form()->verifyTextField()->setText(sent);
        Fixture::tap(form()->nextButton());
        QCOMPARE(m_f.hud().calls().value(0), (Fixture::Call{QNRecordingStatusHUD::Show, kWaiting, 0.0}));
        m_f.server().releaseHeldReplies();
    } else {
        QTRY_COMPARE(m_f.hud().calls(), Fixture::noteShown(note));
        // The code may be on its way: the button waits its minute, and the pair is kept.
        QCOMPARE(form()->token(), token);
        QCOMPARE(form()->pubKey(), m_f.account()->publicKeyPem());
        advance(20000);
        QCOMPARE(button->title(), QStringLiteral("40s"));
        QVERIFY(!button->isUserInteractionEnabled());
        Screenshot::save(m_f.window(), QStringLiteral("recovery_step2_code_answer_lost"));
        form()->verifyTextField()->setText(sent);
        Fixture::tap(form()->nextButton());
    }
    QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
    QVERIFY(m_f.hud().calls().contains(Fixture::Call{QNRecordingStatusHUD::Info, note, 0.0}));
    for (const Fixture::Call &call : m_f.hud().calls())
        QVERIFY2(call.kind != QNRecordingStatusHUD::Failure, qPrintable(call.text));
    settle();
    QCOMPARE(count("/user/getmobilecode"), 1);
    const QList<RecordedRequest> checks = m_f.server().requests(kAccountRole, kCheck);
    QCOMPARE(checks.size(), 1);
    QCOMPARE(checks.first().queryValue(QStringLiteral("token")), token);
    QCOMPARE(m_f.account()->decryptedValue(kCheck, QStringLiteral("code")), sent);
}

void tst_QNBoundPasswordViewController::codeCheck_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message"); // empty: step 3 opens
    QTest::addColumn<int>("checks");      // requests of the check sent; -1: some (a dropped one is retried)
    const QString failed = QStringLiteral("手机验证码校验失败");
    QTest::newRow("right code") << "right" << QString() << 1;
    QTest::newRow("empty code") << "empty" << QStringLiteral("请您输入获取到的验证码") << 0;
    QTest::newRow("before any code request") << "no request" << QStringLiteral("请您输入获取到的验证码") << 0;
    QTest::newRow("wrong code") << "wrong" << failed << 1;
    // The server may have spent the pair: the form drops it and asks for a new code.
    QTest::newRow("link broken after it went out") << "reset" << QStringLiteral("校验结果未知，请重新获取验证码") << 1;
    QTest::newRow("accepted without a new token") << "no token" << failed << 1;
}

void tst_QNBoundPasswordViewController::codeCheck()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(int, checks);
    open(kDemoPhone);
    if (situation != QLatin1String("no request"))
        requestCode();
    QString code = m_f.account()->sentCode(kDemoPhone);
    if (situation == QLatin1String("no request"))
        code = QStringLiteral("123456");
    else if (situation == QLatin1String("empty"))
        code.clear();
    else if (situation == QLatin1String("wrong"))
        code = code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    else if (situation == QLatin1String("reset"))
        m_f.server().setReply(kAccountRole, kCheck, Fixture::connectionReset());
    else if (situation == QLatin1String("no token"))
        m_f.server().setReply(kAccountRole, kCheck, ScriptedReply::json(R"({"code":1,"data":{}})"));
    form()->verifyTextField()->setText(code);
    const QString pair = form()->token();
    m_f.hud().clear();
    Fixture::tap(form()->nextButton());

    if (message.isEmpty()) {
        QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
        auto *next = qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController());
        // The check's new pair, not the code request's.
        QCOMPARE(next->token(), m_f.account()->lastResetToken());
        QVERIFY(next->token() != pair);
        QCOMPARE(next->pubkey(), m_f.account()->publicKeyPem());
        const RecordedRequest request = m_f.server().requests(kAccountRole, kCheck).last();
        QCOMPARE(request.queryValue(QStringLiteral("token")), pair);
        // The check spent the pair: the form no longer holds it.
        QVERIFY(form()->token().isEmpty());
        QVERIFY(form()->pubKey().isEmpty());
        QCOMPARE(m_f.account()->decryptedValue(kCheck, QStringLiteral("phone")), kDemoPhone);
        QCOMPARE(m_f.account()->decryptedValue(kCheck, QStringLiteral("code")), code);
        QVERIFY(m_f.hud().calls().isEmpty());
    } else {
        const bool unknown = situation == QLatin1String("reset");
        QTRY_COMPARE(m_f.hud().calls(), unknown ? Fixture::noteShown(message) : Fixture::errorShown(message));
        settle();
        QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
        QCOMPARE(form()->verifyTextField()->text(), unknown ? QString() : code);
        QCOMPARE(form()->token().isEmpty(), unknown || pair.isEmpty());
    }
    settle();
    QCOMPARE(count(kCheck), checks);
}

void tst_QNBoundPasswordViewController::rightCodeAfterMistypedOnes()
{
    open(kDemoPhone);
    requestCode();
    const QString token = form()->token();
    const QString sent = m_f.account()->sentCode(kDemoPhone);
    Button *codeButton = form()->countDownButton();
    advance(10000);

    // Two slips of the finger: each refused, the screen as it was, the SMS still on its way.
    for (const QString &wrong : {QStringLiteral("000000"), QStringLiteral("12345")}) {
        QVERIFY(wrong != sent);
        m_f.hud().clear();
        form()->verifyTextField()->setText(wrong);
        Fixture::tap(form()->nextButton());
        QTRY_COMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("手机验证码校验失败")));
        settle();
        QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
        QCOMPARE(codeButton->title(), QStringLiteral("50s"));
        QVERIFY(!codeButton->isUserInteractionEnabled());
    }
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step2_mistyped_code"));

    // The code from the SMS, with no new request for one: accepted.
    m_f.hud().clear();
    form()->verifyTextField()->setText(sent);
    Fixture::tap(form()->nextButton());
    QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
    QVERIFY(m_f.hud().calls().isEmpty());
    QCOMPARE(count("/user/getmobilecode"), 1);
    const QList<RecordedRequest> checks = m_f.server().requests(kAccountRole, kCheck);
    QCOMPARE(checks.size(), 3);
    for (const RecordedRequest &check : checks)
        QCOMPARE(check.queryValue(QStringLiteral("token")), token);
    auto *next = qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController());
    QCOMPARE(next->token(), m_f.account()->lastResetToken());
}

void tst_QNBoundPasswordViewController::codeTypedBeforeItsTokenArrived_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("returnKey");
    QTest::addColumn<QString>("message"); // empty: the code is checked and step 3 opens
    QTest::newRow("下一步") << kDemoPhone << false << QString();
    QTest::newRow("return key") << kDemoPhone << true << QString();
    // Refused with no pair left: the refusal says why, and no check is sent.
    QTest::newRow("the code request refused") << QStringLiteral("13912345678") << false
                                              << QStringLiteral("该手机号未注册");
}

// A slow link: the SMS is there while the answer that carries its token is not. The
// user types the code and goes on; the check waits for that answer, then goes out
// with its token.
void tst_QNBoundPasswordViewController::codeTypedBeforeItsTokenArrived()
{
    QFETCH(QString, phone);
    QFETCH(bool, returnKey);
    QFETCH(QString, message);
    open(phone);
    m_f.server().holdReplies(kAccountRole, "/user/getmobilecode");
    Fixture::tap(form()->countDownButton());
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    const QString sms = message.isEmpty() ? m_f.account()->sentCode(phone) : QStringLiteral("123456");
    QVERIFY(!sms.isEmpty());

    form()->verifyTextField()->setText(sms);
    m_f.hud().clear();
    for (int i = 0; i < 2; ++i) {
        if (returnKey)
            QTest::keyClick(form()->verifyTextField(), Qt::Key_Return);
        else
            Fixture::tap(form()->nextButton());
    }
    settle();
    // Nothing is checked while the token is on its way; the screen says that it waits.
    const QList<Fixture::Call> waiting{{Fixture::Call{QNRecordingStatusHUD::Show, kWaiting, 0.0}}};
    QCOMPARE(m_f.hud().calls(), waiting);
    QCOMPARE(count(kCheck), 0);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());

    m_f.server().releaseHeldReplies();
    if (message.isEmpty()) {
        QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
        settle();
        QCOMPARE(count(kCheck), 1);
        const QString token =
            m_f.server().requests(kAccountRole, "/user/getmobilecode").last().queryValue(QStringLiteral("token"));
        QCOMPARE(m_f.server().requests(kAccountRole, kCheck).last().queryValue(QStringLiteral("token")), token);
        QCOMPARE(m_f.account()->decryptedValue(kCheck, QStringLiteral("code")), sms);
        const QList<Fixture::Call> dismissed{{Fixture::Call{QNRecordingStatusHUD::Dismiss, QString(), 0.0}}};
        QCOMPARE(m_f.hud().calls(), waiting + dismissed);
    } else {
        QTRY_COMPARE(m_f.hud().calls(), waiting + Fixture::errorShown(message));
        settle();
        QCOMPARE(m_f.hud().calls(), waiting + Fixture::errorShown(message));
        QCOMPARE(count(kCheck), 0);
        QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    }
}

void tst_QNBoundPasswordViewController::codeWaitingForASecondRequestThatFails_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("firstAnsweredLate"); // the first request answers only after the second started
    QTest::addColumn<QString>("message");
    QTest::newRow("second refused") << "refused" << false << QStringLiteral("发送过于频繁");
    QTest::newRow("second's token request dropped") << "reset" << false << QStringLiteral("获取验证码失败");
    QTest::newRow("first answered while the second is out")
        << "refused" << true << QStringLiteral("发送过于频繁");
}

// A first code request brought its token (or brings it while a second is out); the
// user asks again after the countdown and types a code while that second request is
// out, which then fails. The code must not be checked with the first request's token,
// then or when the user taps "下一步" again: the user reads the second request's own
// error, then is asked for a new code, and nothing is checked. While the code waits,
// the screen says so.
void tst_QNBoundPasswordViewController::codeWaitingForASecondRequestThatFails()
{
    QFETCH(QString, fault);
    QFETCH(bool, firstAnsweredLate);
    QFETCH(QString, message);
    const PaintedStatusHUD painted(m_f.window());
    open(kDemoPhone);
    const QByteArray codeRequest = "/user/getmobilecode";
    if (firstAnsweredLate) {
        m_f.server().holdReplies(kAccountRole, codeRequest);
        Fixture::tap(form()->countDownButton());
        QTRY_COMPARE(m_f.server().heldReplyCount(), 1);
    } else {
        requestCode();
        m_f.server().holdReplies(kAccountRole, codeRequest);
    }
    const QString firstToken = m_f.account()->lastToken();
    const QString firstCode = m_f.account()->sentCode(kDemoPhone);
    advance(60000);

    // The second request: the server still sends an SMS, then refuses; or the link
    // breaks on the way to its token, and no code is asked for.
    const bool tokenRequestDropped = fault == QLatin1String("reset");
    if (tokenRequestDropped) {
        m_f.account()->setScriptedReply("/mobile/prepare", Fixture::connectionReset());
        m_f.server().holdReplies(kAccountRole, "/mobile/prepare");
    } else {
        m_f.account()->setScriptedCode(codeRequest, -3, message);
    }
    Fixture::tap(form()->countDownButton());
    QTRY_COMPARE(m_f.server().heldReplyCount(), firstAnsweredLate ? 2 : 1);

    form()->verifyTextField()->setText(firstCode);
    Fixture::tap(form()->nextButton());
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Status);
    QCOMPARE(ProgressHUD::currentStatus(), kWaiting);
    QVERIFY(ProgressHUD::isVisible());
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step2_code_waiting_for_its_token"));

    if (firstAnsweredLate) {
        // The first answer's pair belongs to an SMS the second one replaced.
        QVERIFY(m_f.server().releaseHeldReply(0));
        settle();
        QCOMPARE(ProgressHUD::currentStatus(), kWaiting);
        QCOMPARE(count(kCheck), 0);
    }
    m_f.server().releaseHeldReplies();
    QTRY_COMPARE(ProgressHUD::currentKind(), ProgressHUD::Failure);
    QCOMPARE(ProgressHUD::currentStatus(), message);
    settle();
    QCOMPARE(ProgressHUD::currentStatus(), message);
    QCOMPARE(count(kCheck), 0);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
    if (!tokenRequestDropped)
        QVERIFY(m_f.account()->lastToken() != firstToken);

    // The user taps "下一步" again with the code of the first SMS: the form holds no
    // pair (the first request's answer, however late, brought none back), so it asks
    // for a new code, and nothing goes to be checked with the first request's token.
    Fixture::tap(form()->nextButton());
    settle();
    QCOMPARE(count(kCheck), 0);
    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("请您输入获取到的验证码"));
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Failure);
    QCOMPARE(m_f.nav()->topViewController(), m_screen.data());
}

// The check spent the token of the code: back from the new-password step (its back
// arrow), the screen offers a fresh verification instead of the spent pair.
void tst_QNBoundPasswordViewController::backFromTheNewPasswordStep()
{
    open(kDemoPhone);
    requestCode();
    const QString spent = form()->token();
    const QString code = m_f.account()->sentCode(kDemoPhone);
    Button *codeButton = form()->countDownButton();
    advance(15000);
    form()->verifyTextField()->setText(code);
    Fixture::tap(form()->nextButton());
    QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
    QCOMPARE(count(kCheck), 1);

    QTest::mouseClick(m_f.nav()->navigationBar()->leftWidget(), Qt::LeftButton);
    QTRY_COMPARE(m_f.nav()->topViewController(), m_screen.data());
    QTRY_VERIFY(form()->isVisible());
    // A fresh start: no code typed, "点击获取" ready at once instead of counting down.
    QVERIFY(form()->verifyTextField()->text().isEmpty());
    QCOMPARE(codeButton->title(), QStringLiteral("点击获取"));
    QCOMPARE(codeButton->backgroundColor(), kBlue);
    QVERIFY(codeButton->isUserInteractionEnabled());
    QVERIFY(form()->token().isEmpty() && form()->pubKey().isEmpty());
    Screenshot::save(m_f.window(), QStringLiteral("recovery_step2_back_from_new_password"));
    advance(60000); // nothing was left counting
    QCOMPARE(codeButton->title(), QStringLiteral("点击获取"));

    // "下一步" without a new code asks for one, and so does the old code, which is not
    // sent to be checked.
    m_f.hud().clear();
    Fixture::tap(form()->nextButton());
    QCOMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("请您输入获取到的验证码")));
    m_f.hud().clear();
    form()->verifyTextField()->setText(code);
    Fixture::tap(form()->nextButton());
    QTRY_COMPARE(m_f.hud().calls(), Fixture::errorShown(QStringLiteral("请您输入获取到的验证码")));
    settle();
    QCOMPARE(count(kCheck), 1);

    // A new code: checked with its own pair, never the spent one.
    requestCode();
    QVERIFY(form()->token() != spent);
    form()->verifyTextField()->setText(m_f.account()->sentCode(kDemoPhone));
    m_f.hud().clear();
    Fixture::tap(form()->nextButton());
    QTRY_VERIFY(qobject_cast<QNNewPasswordViewController *>(m_f.nav()->topViewController()));
    QVERIFY(m_f.hud().calls().isEmpty());
    const QList<RecordedRequest> checks = m_f.server().requests(kAccountRole, kCheck);
    QCOMPARE(checks.size(), 2);
    QVERIFY(checks.last().queryValue(QStringLiteral("token")) != spent);
}

VELKO_TEST_MAIN(tst_QNBoundPasswordViewController)
#include "tst_qnboundpasswordviewcontroller.moc"
