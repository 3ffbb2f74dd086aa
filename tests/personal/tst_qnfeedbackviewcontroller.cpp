/*
 * Drives the feedback screen inside a navigation controller in a 375 by 667 window, with a
 * recording HUD installed as the shared status HUD and a fresh server environment built for every
 * test. init builds the window, waits for it to be exposed and pushes a new screen; cleanup
 * deletes the window, unregisters the HUD and drops the environment. Tests fill the three inputs
 * directly or with typed key events, press submit, then compare the HUD's recorded calls, the
 * requests the scripted server took and the navigation stack. Replies on "/help/advise" are
 * scripted per test to cover acceptance, refusal, a non-JSON body, a dropped link and held
 * answers.
 */
#include "core/services/QNRecordingStatusHUD.h"
#include "personal/QNFeedbackViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/PaintedStatusHUD.h"
#include "support/PersonalStandIn.h"
#include "support/PersonalStandInEnvironment.h"
#include "support/PushStatsStandIn.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"
#include "ui/QNTextField.h"
#include "ui/QNTextView.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QtTest>

using Call = QNRecordingStatusHUD::Call;

namespace {
// Builds the two HUD calls expected for one message: a show of the given kind with the text and no
// delay, then a dismissal with an empty text and the given delay; shown(Failure, error, 1.0) is
// what a failed validation records.
QList<Call> shown(QNRecordingStatusHUD::Kind kind, const QString &text, double delay)
{
    return {{kind, text, 0}, {QNRecordingStatusHUD::DismissWithDelay, QString(), delay}};
}
// The same placeholder is expected on a fresh screen and again after the text view is cleared.
const QString kPlaceholder = QStringLiteral("感谢您的意见，帮助Velko更好！");

// Types text key by key, as a keyboard (or an input method's key) does; QTest's
// own typing knows only ASCII.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // With Qt::Key_unknown the widget can only use the event's text, so each QChar arrives as
        // its own press and release pair.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}
} // namespace

class tst_QNFeedbackViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void form();
    void lengthRule_data();
    void lengthRule();
    void typingStopsAtTheLimit();
    void pasteCrossingTheLimitIsRefusedWhole();
    void longTextScrollsWithoutADesktopBar();
    void validation_data();
    void validation();
    void replies_data();
    void replies();
    void screenLeftDuringSubmissionStillFinishes_data();
    void screenLeftDuringSubmissionStillFinishes();
    void tapOutsideHidesTheKeyboard();
    void feedbackWhoseAnswerIsLostIsNotToldAsFailed();

private:
    void fill(const QString &title, const QString &contact, const QString &content);

    // Rebuilt in every init, so scripted replies, held replies and recorded requests never carry
    // over from one test to the next.
    std::unique_ptr<PersonalStandInEnvironment> m_env;
    // Lives as long as the test object; init clears its calls and registers it as the shared HUD
    // before the screen is created.
    QNRecordingStatusHUD m_hud;
    // Only m_window is deleted in cleanup; m_nav and m_screen are not deleted here.
    Window *m_window = nullptr;
    QNNavigationController *m_nav = nullptr;
    QNFeedbackViewController *m_screen = nullptr;
};

void tst_QNFeedbackViewController::initTestCase()
{
    // Set once for the run, so the animated push in init and the back tap do not leave the outcome
    // to transition timing.
    NavigationController::setAnimationsEnabled(false);
}

void tst_QNFeedbackViewController::init()
{
    m_env = std::make_unique<PersonalStandInEnvironment>();
    // Stops the test early when the environment's server could not start listening.
    QVERIFY(m_env->isListening());
    m_hud.clear();
    QNStatusHUD::setShared(&m_hud);
    m_window = new Window;
    // The layout checks in form() and the screenshots are taken at this window size.
    m_window->resize(375, 667);
    m_nav = new QNNavigationController(new QNBaseViewController);
    m_window->setRootViewController(m_nav);
    m_window->show();
    // The screen is pushed only after the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_screen = new QNFeedbackViewController;
    m_nav->pushViewController(m_screen, true);
}

void tst_QNFeedbackViewController::cleanup()
{
    // The window goes first, while the shared HUD and the environment still exist for anything it
    // touches as it is torn down.
    delete m_window;
    m_window = nullptr;
    QNStatusHUD::setShared(nullptr);
    m_env.reset();
}

void tst_QNFeedbackViewController::fill(const QString &title, const QString &contact, const QString &content)
{
    // Setting the texts directly does not pass through shouldChangeText, so the 500-character rule
    // is not applied here.
    m_screen->titleField()->setText(title);
    m_screen->phoneField()->setText(contact);
    m_screen->feedbackView()->setPlainText(content);
}

void tst_QNFeedbackViewController::form()
{
    QCOMPARE(m_screen->title(), QStringLiteral("意见反馈"));
    QCOMPARE(m_screen->titleLabel()->text(), QStringLiteral("您的主题"));
    QCOMPARE(m_screen->phoneLabel()->text(), QStringLiteral("联系方式"));
    QCOMPARE(m_screen->feedbackLabel()->text(), QStringLiteral("意见反馈"));
    QCOMPARE(m_screen->titleField()->placeholders(), QStringLiteral("请填写您的主题"));
    QCOMPARE(m_screen->phoneField()->placeholders(), QStringLiteral("请填写您的手机／邮箱"));
    QCOMPARE(m_screen->feedbackView()->placeholder(), kPlaceholder);
    QCOMPARE(m_screen->countLabel()->text(), QStringLiteral("500字"));
    QCOMPARE(m_screen->submitButton()->title(), QStringLiteral("提交"));
    QCOMPARE(m_screen->titleLabel()->pos(), QPoint(15, 17));
    QCOMPARE(m_screen->titleField()->height(), 34);
    QCOMPARE(m_screen->submitButton()->height(), 40);
    // QRect::bottom() is top + height - 1, so the +1 gives the first pixel below the background
    // view and the button sits 45 px under it.
    QCOMPARE(m_screen->submitButton()->y(), m_screen->backgroundView()->geometry().bottom() + 1 + 45);
    Screenshot::save(m_window, QStringLiteral("personal_feedback_empty"));
}

void tst_QNFeedbackViewController::lengthRule_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("replacement");
    QTest::addColumn<bool>("accepted");
    // A change is accepted when current + replacement ≤ 500: 499 + 1 = 500 passes, 500 + 1 = 501
    // fails, and a deletion at 500 adds nothing.
    QTest::newRow("typing at 499") << 499 << 0 << 1 << true;
    QTest::newRow("typing at 500") << 500 << 0 << 1 << false;
    QTest::newRow("deleting at 500") << 500 << 1 << 0 << true;
    QTest::newRow("paste of 500 into nothing") << 0 << 0 << 500 << true;
    QTest::newRow("paste of 501 into nothing") << 0 << 0 << 501 << false;
    // The replaced range is not subtracted: 495 with 10 selected and 6 pasted over them.
    QTest::newRow("paste over a selection") << 495 << 10 << 6 << false;
}

void tst_QNFeedbackViewController::lengthRule()
{
    QFETCH(int, current);
    QFETCH(int, range);
    QFETCH(int, replacement);
    QFETCH(bool, accepted);
    m_screen->feedbackView()->setPlainText(QString(current, QLatin1Char('a')));
    // Called directly with the length of the replaced range and the replacement, so only the
    // counting rule is checked, not how the view handles keys.
    QCOMPARE(m_screen->shouldChangeText(range, QString(replacement, QLatin1Char('b'))), accepted);
}

void tst_QNFeedbackViewController::typingStopsAtTheLimit()
{
    QNTextView *text = m_screen->feedbackView();
    text->setFocus();
    // Two typed characters leave 500 - 2 = 498 in the counter, and the placeholder disappears once
    // there is text.
    typeText(text, QStringLiteral("好的"));
    QCOMPARE(m_screen->countLabel()->text(), QStringLiteral("498字"));
    QVERIFY(text->placeholder().isEmpty());
    // 499 CJK characters count 499, so the counter reads 1: it counts characters, not bytes.
    text->setPlainText(QString(499, QChar(0x4e2d)));
    QCOMPARE(m_screen->countLabel()->text(), QStringLiteral("1字"));
    text->moveCursor(QTextCursor::End);
    // Only the "x" fits; "y" and "z" are refused, leaving exactly 500.
    QTest::keyClicks(text, QStringLiteral("xyz"));
    QCOMPARE(text->toPlainText().size(), 500);
    QCOMPARE(m_screen->countLabel()->text(), QStringLiteral("0字"));
    // A Return also adds a character, so it is refused at the limit.
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(text->toPlainText().size(), 500);
    // Deleting is still allowed at 500 and brings the counter back to 1.
    QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(text->toPlainText().size(), 499);
    QCOMPARE(m_screen->countLabel()->text(), QStringLiteral("1字"));
    text->clear();
    QCOMPARE(m_screen->countLabel()->text(), QStringLiteral("500字"));
    QCOMPARE(text->placeholder(), kPlaceholder);
}

// A text longer than the panel scrolls to the caret, and the text keeps the
// panel's whole width: no desktop scroll bar is drawn beside it.
void tst_QNFeedbackViewController::longTextScrollsWithoutADesktopBar()
{
    QNTextView *text = m_screen->feedbackView();
    text->setFocus();
    // Thirty numbered lines are more than the panel can show at once.
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("第%1条意见").arg(i);
    text->setPlainText(lines.join(QLatin1Char('\n')));
    text->moveCursor(QTextCursor::End);
    // Typing at the end makes the view scroll so the caret stays inside the viewport.
    typeText(text, QStringLiteral("完"));
    QVERIFY(text->verticalScrollBar()->maximum() > 0);
    QVERIFY(text->verticalScrollBar()->value() > 0);
    QVERIFY(text->cursorRect().bottom() <= text->viewport()->height());
    // Every scroll bar child of the view must be hidden, not only the vertical one.
    for (QScrollBar *bar : text->findChildren<QScrollBar *>())
        QVERIFY(!bar->isVisible());
    // The viewport takes the whole width, so no room is kept for a bar.
    QCOMPARE(text->viewport()->width(), text->width());
    Screenshot::save(m_window, QStringLiteral("personal_feedback_long_text"));
}

void tst_QNFeedbackViewController::pasteCrossingTheLimitIsRefusedWhole()
{
    QNTextView *text = m_screen->feedbackView();
    text->setFocus();
    // A 501-character paste is refused whole, not cut down to 500.
    QGuiApplication::clipboard()->setText(QString(501, QLatin1Char('p')));
    QTest::keySequence(text, QKeySequence::Paste);
    QVERIFY(text->toPlainText().isEmpty());
    // Whatever way it comes in, more than 500 never stays.
    text->insertPlainText(QString(501, QLatin1Char('q')));
    // insertPlainText goes around key handling, yet the text still stays empty.
    QVERIFY(text->toPlainText().isEmpty());
    // Exactly 500 characters on the clipboard are pasted whole and leave the counter at 0.
    QGuiApplication::clipboard()->setText(QString(500, QLatin1Char('p')));
    QTest::keySequence(text, QKeySequence::Paste);
    QCOMPARE(text->toPlainText().size(), 500);
    QCOMPARE(m_screen->countLabel()->text(), QStringLiteral("0字"));
}

void tst_QNFeedbackViewController::validation_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("error");
    // Checks run title, then contact, then content, and only the first missing one is reported:
    // with all three empty, only the subject message shows.
    QTest::newRow("all empty") << "" << "" << "" << "请您输入主题";
    QTest::newRow("no contact") << "主题" << "" << "内容" << "请您输入联系方式";
    QTest::newRow("no text") << "主题" << "13800138000" << "" << "意见反馈不能为空哦";
    // A subject of spaces passes, so the emptiness check does not trim; a null error marks a row
    // that must submit.
    QTest::newRow("blank subject passes") << "   " << "x" << "内容" << QString();
}

void tst_QNFeedbackViewController::validation()
{
    QFETCH(QString, title);
    QFETCH(QString, contact);
    QFETCH(QString, content);
    QFETCH(QString, error);
    fill(title, contact, content);
    m_screen->submitButton()->click();
    // isNull() tells QString() apart from an error message; no error text in the data is empty.
    if (error.isNull()) {
        // Only the first call is checked here, since what follows depends on the server's reply.
        QCOMPARE(m_hud.calls().value(0), (Call{QNRecordingStatusHUD::Show, QStringLiteral("提交中..."), 0}));
        QTRY_COMPARE(m_env->personal()->feedbacks().size(), 1);
        return;
    }
    // A failed check shows its message for 1.0 s and sends nothing to the server.
    QCOMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Failure, error, 1.0));
    QVERIFY(m_env->server().requests(QStringLiteral("main"), "/help/advise").isEmpty());
}

void tst_QNFeedbackViewController::replies_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<Call>>("result");
    // Success and failure messages stay 2.0 s; the uncertain outcome below stays 3.0 s.
    QTest::newRow("accepted") << "accepted" << shown(QNRecordingStatusHUD::Success, QStringLiteral("提交成功"), 2.0);
    QTest::newRow("refused with a text") << "refused"
                                         << shown(QNRecordingStatusHUD::Failure, QStringLiteral("今日反馈次数已用完"), 2.0);
    QTest::newRow("refused without a text")
        << "refused plain" << shown(QNRecordingStatusHUD::Failure, QStringLiteral("提交失败，请您重新提交"), 2.0);
    QTest::newRow("not an object") << "html" << shown(QNRecordingStatusHUD::Failure, QStringLiteral("提交失败，请您重新提交"), 2.0);
    // The feedback went out and the link broke before its answer: it may well be there.
    QTest::newRow("link broken after it went out")
        << "reset" << shown(QNRecordingStatusHUD::Info, QStringLiteral("提交结果未知，意见可能已送达"), 3.0);
}

// Only code 1 counts as sent; otherwise every text stays for another try.
void tst_QNFeedbackViewController::replies()
{
    QFETCH(QString, mode);
    QFETCH(QList<Call>, result);
    const QString main = QStringLiteral("main");
    // "accepted" has no branch: it keeps the environment's default reply on "/help/advise".
    if (mode == QLatin1String("refused"))
        m_env->server().setReply(main, "/help/advise", ScriptedReply::json(R"({"code":0,"msg":"今日反馈次数已用完"})"));
    else if (mode == QLatin1String("refused plain"))
        m_env->server().setReply(main, "/help/advise", ScriptedReply::json(R"({"code":-1})"));
    else if (mode == QLatin1String("html"))
        m_env->server().setReply(main, "/help/advise", ScriptedReply::text("<html>oops</html>", "text/html"));
    else if (mode == QLatin1String("reset")) {
        ScriptedReply reset;
        reset.closeWithoutReply = true;
        m_env->server().setReply(main, "/help/advise", reset);
    }
    // The newline and the &, = and ? must survive query encoding; queryValue below checks they
    // come back intact.
    const QString content = QStringLiteral("行情页面\n能否加上分时图？&=?");
    fill(QStringLiteral("建议"), QStringLiteral("a@b.cn"), content);
    m_screen->submitButton()->click();
    // mid(1) drops the leading "提交中..." show call, and QTRY waits for the reply to be handled.
    QTRY_COMPARE(m_hud.calls().mid(1), result);

    const RecordedRequest request = m_env->server().requests(main, "/help/advise").value(0);
    // The feedback goes out as a GET with title, contact and content query values and no "sid"
    // key.
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.queryValue(QStringLiteral("title")), QStringLiteral("建议"));
    QCOMPARE(request.queryValue(QStringLiteral("contact")), QStringLiteral("a@b.cn"));
    QCOMPARE(request.queryValue(QStringLiteral("content")), content);
    QVERIFY(!request.queryKeys().contains(QStringLiteral("sid")));
    if (mode == QLatin1String("accepted")) {
        // On success the screen is popped, leaving only the root controller.
        QCOMPARE(m_nav->viewControllers().size(), 1);
        QCOMPARE(m_env->personal()->feedbacks().value(0).content, content);
        // The push-stats event may arrive later, so this check is retried.
        QTRY_VERIFY(m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("feedback")));
    } else {
        // On any other reply the screen stays on top with all three inputs as they were.
        QCOMPARE(m_nav->topViewController(), m_screen);
        QCOMPARE(m_screen->feedbackView()->toPlainText(), content);
        QCOMPARE(m_screen->titleField()->text(), QStringLiteral("建议"));
        QCOMPARE(m_screen->phoneField()->text(), QStringLiteral("a@b.cn"));
        if (mode == QLatin1String("refused"))
            Screenshot::save(m_window, QStringLiteral("personal_feedback_filled"));
    }
}

void tst_QNFeedbackViewController::screenLeftDuringSubmissionStillFinishes_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("accepted") << true << QStringLiteral("提交成功");
    QTest::newRow("connection dropped") << false << QStringLiteral("提交结果未知，意见可能已送达");
}

// The user goes back while the server is slow: "提交中..." goes with the screen, the
// feedback still reaches the server, and its outcome is said wherever the user is.
void tst_QNFeedbackViewController::screenLeftDuringSubmissionStillFinishes()
{
    QFETCH(bool, accepted);
    QFETCH(QString, outcome);
    // Lets the test count dark pixels where the status HUD is painted over the window.
    const PaintedStatusHUD painted(m_window, &m_hud);
    const QString main = QStringLiteral("main");
    if (!accepted) {
        ScriptedReply reset;
        reset.closeWithoutReply = true;
        m_env->server().setReply(main, "/help/advise", reset);
    }
    // The request is taken but its answer waits until releaseHeldReplies.
    m_env->server().holdReplies(main, "/help/advise");
    // QPointer turns null if the screen object is destroyed once it has been popped.
    QPointer<QNFeedbackViewController> screen(m_screen);
    QTRY_COMPARE(m_nav->topViewController(), screen.data());
    fill(QStringLiteral("建议"), QStringLiteral("a@b.cn"), QStringLiteral("行情页面能否加上分时图？"));
    screen->submitButton()->click();
    // One held reply shows that the request reached the server before the user goes back.
    QTRY_COMPARE(m_env->server().heldReplyCount(), 1);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("提交中..."));
    const QRect area = PaintedStatusHUD::area();
    // More than 200 dark pixels in the HUD area count as a HUD that is actually painted.
    QVERIFY(painted.darkPixels(area) > 200);

    // The back button is the custom view of the screen's left bar item.
    auto *back = qobject_cast<QAbstractButton *>(screen->navigationItem()->leftBarButtonItem()->customView());
    QVERIFY(back);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    // Leaving the screen takes the "提交中..." HUD away with it: nothing is painted in its area.
    QVERIFY(!ProgressHUD::isVisible());
    QCOMPARE(painted.darkPixels(area), 0);
    Screenshot::save(m_window, QStringLiteral("personal_feedback_left_while_submitting"));

    m_env->server().releaseHeldReplies();
    // Once released, the outcome is shown on whatever screen is now on top: Success when accepted,
    // Info when the link dropped.
    QTRY_COMPARE(ProgressHUD::currentKind(), accepted ? ProgressHUD::Success : ProgressHUD::Info);
    QCOMPARE(ProgressHUD::currentStatus(), outcome);
    QVERIFY(ProgressHUD::isVisible());
    QVERIFY(painted.darkPixels(area) > 200);
    QCOMPARE(m_nav->viewControllers().size(), 1);
    // A dropped link records no feedback in this test.
    QCOMPARE(m_env->personal()->feedbacks().size(), accepted ? 1 : 0);
    // The screen has been popped, so it is not left in m_screen.
    m_screen = nullptr;
}

void tst_QNFeedbackViewController::tapOutsideHidesTheKeyboard()
{
    m_screen->titleField()->setFocus();
    QTRY_VERIFY(m_screen->titleField()->hasFocus());
    // A click on the label takes focus from the field.
    QTest::mouseClick(m_screen->titleLabel(), Qt::LeftButton);
    QVERIFY(!m_screen->titleField()->hasFocus());
}

// The server takes the feedback, then the link breaks before its answer: the user
// is told plainly that it may have arrived, not that it failed, and it arrived once.
void tst_QNFeedbackViewController::feedbackWhoseAnswerIsLostIsNotToldAsFailed()
{
    const PaintedStatusHUD painted(m_window, &m_hud);
    // Cleared so the log holds only this test's HUD entries.
    ProgressHUD::clearLog();
    const QString main = QStringLiteral("main");
    // The server records the request, then closes the connection without answering.
    m_env->server().closeAfterTaking(main, "/help/advise");
    QTRY_COMPARE(m_nav->topViewController(), m_screen);
    const QString content = QStringLiteral("行情页面能否加上分时图？");
    fill(QStringLiteral("建议"), QStringLiteral("a@b.cn"), content);
    QTest::mouseClick(m_screen->submitButton(), Qt::LeftButton);

    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("提交结果未知，意见可能已送达"));
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    Screenshot::save(m_window, QStringLiteral("personal_feedback_answer_lost"));
    // No HUD text shown at any point may contain "失败".
    for (const ProgressHUD::Entry &entry : ProgressHUD::log())
        QVERIFY2(!entry.text.contains(QStringLiteral("失败")), qPrintable(entry.text));
    // Exactly one request reached the server: nothing was sent again.
    QCOMPARE(m_env->server().requests(main, "/help/advise").size(), 1);
    QCOMPARE(m_env->personal()->feedbacks().size(), 1);
    QCOMPARE(m_env->personal()->feedbacks().value(0).content, content);
    // The texts stay for the user to judge.
    QCOMPARE(m_nav->topViewController(), m_screen);
    QCOMPARE(m_screen->feedbackView()->toPlainText(), content);
}

VELKO_TEST_MAIN(tst_QNFeedbackViewController)
#include "tst_qnfeedbackviewcontroller.moc"
