// The feed screen's question bar, the taps inside its messages and its share
// button (the same screen as tst_qnlivemessagesviewcontroller).
#include "account/QNLoginViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "live/QNAttributedTextContentView.h"
#include "live/QNLiveMessageCell.h"
#include "live/QNLiveMessageTimeAxisView.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/model/QNLiveMessageListModel.h"
#include "live/model/QNLiveMessageTimeAxisModel.h"
#include "market/QNStockDetailViewController.h"
#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SocialService.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageBrowser.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotifier.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RichTextEditorView.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/PaintedStatusHUD.h"
#include "support/PushStatsStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"
#include "ui/QNShareAnimationView.h"
#include "ui/QNWebViewController.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QParallelAnimationGroup>
#include <QScrollBar>
#include <QTextBlock>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Name of the local server that every handler and every request lookup in this file is keyed by;
// all the feed, image and ask endpoints are served under it.
const QString kMain = QStringLiteral("main");

// Wraps a payload the way the screen expects a reply: an object with code, data and msg,
// serialised compactly. Successful replies here use the default code 1; the refusals pass 0 or -1.
// For example, envelope(QJsonValue(), 0, "请先登录") gives {"code":0,"data":null,"msg":"请先登录"}, since
// a default QJsonValue is null.
QByteArray envelope(const QJsonValue &data, int code = 1, const QString &msg = QString())
{
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("data"), data},
                                     {QStringLiteral("msg"), msg}})
        .toJson(QJsonDocument::Compact);
}

// Builds one feed item whose time is ten minutes back, nudged by the id's last two digits so items
// of a page keep their id order: 1001 is now−599 s, 1003 is now−597 s. pub_time carries the same
// moment as local text. Tests that want the user's own question overwrite editor with 0 and then
// expect isMine().
QJsonObject message(qint64 id, const QString &content)
{
    const qint64 time = QDateTime::currentSecsSinceEpoch() - 600 + id % 100;
    return QJsonObject{{QStringLiteral("nid"), QString::number(id)},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("pub_time"),
                        QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                       {QStringLiteral("time"), time},
                       {QStringLiteral("editor"), 1}};
}

// Encodes a solid 120×80 image as PNG bytes in memory, so the two image URLs of the first page
// load real pictures that the cells can lay out and the browser can show.
QByteArray png(const QColor &color)
{
    QImage image(120, 80, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Looks for a recorded stats entry whose text ends with the action suffix. An empty action matches
// any entry that ends with "#action#type=", so callers always pass a name.
bool hasEvent(const QStringList &events, const QString &action)
{
    for (const QString &session : events) {
        if (session.endsWith(QStringLiteral("#action#type=") + action))
            return true;
    }
    return false;
}

} // namespace

// Each slot runs against a fresh environment from init(), with a logged-in session and a
// three-message feed. cleanup() takes everything down again.
class tst_QNLiveMessagesComposer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void barAtRest();
    void promptWithoutLoginOpensSignIn();
    void promptWhenLoggedInGivesTheEditorTheKeyboard();
    void destroyingTheWindowWhileTheEditorHasTheFocus();
    void sendKey_data();
    void sendKey();
    void postsTheQuestionAsHtml_data();
    void postsTheQuestionAsHtml();
    void refusedQuestionKeepsItsText_data();
    void refusedQuestionKeepsItsText();
    void questionWhoseAnswerIsLostIsPostedOnce();
    void keptWordsLeaveOnceTheFeedShowsTheQuestion_data();
    void keptWordsLeaveOnceTheFeedShowsTheQuestion();
    void barFollowsTheKeyboard_data();
    void barFollowsTheKeyboard();
    void barStaysDownOnTheDesktop_data();
    void barStaysDownOnTheDesktop();
    void tabNeverTypesAndEscapeEndsEditing();
    void feedGrownBackLeavesNoBlankStrip();
    void reopenedComposerShowsWholeLines();
    void textAtRestStandsWhole_data();
    void textAtRestStandsWhole();
    void footerStaysUnderAQuestionPostedAfterAnEmptyJump();
    void stockLinkOpensTheDetailScreen_data();
    void stockLinkOpensTheDetailScreen();
    void imageTapOpensTheBrowser();
    void shareToEachTarget_data();
    void shareToEachTarget();
    void copyLink();
    void feedShareAfterAnArticleShareCarriesTheFeedsContent_data();
    void feedShareAfterAnArticleShareCarriesTheFeedsContent();
    void shareLinksAreEncoded();
    void composerScreenshot();

private:
    // Builds the window and the feed, then waits up to ten seconds until the table holds the given
    // number of rows. A test that serves a different page must pass that page's size.
    void showFeed(int rows = 3);
    // Only works when logged in: the prompt's tap must give the editor the focus, or the wait
    // inside fails.
    void typeQuestion(const QString &text);
    // The row of the first page whose message holds images.
    QNLiveMessageCell *cellWithImages();
    // Returns null when the tap brought up no sheet.
    QNShareAnimationView *openShareSheet();
    // Waits until the bar, the table and the time axis have followed the keyboard.
    bool keyboardMovesEnded();

    // Owns the environment whose server m_server points into. That is why cleanup() clears
    // m_server before resetting this.
    std::unique_ptr<StandInEnvironment> m_env;
    StandInServer *m_server = nullptr;
    // Records the stats events the screen reports; it is installed on the server in init() and
    // cleared in tests that count events.
    std::unique_ptr<PushStatsStandIn> m_stats;
    // Raw owner of the window, deleted in cleanup() or by a test that needs it gone earlier.
    Window *m_window = nullptr;
    // Guarded pointer, so cleanup() can wait for the screen to be destroyed along with its window.
    QPointer<QNLiveMessagesViewController> m_feed;
    // Read by the ask handler each time a request arrives, so a test may change it after init()
    // and before posting.
    QByteArray m_askReply;
    // Milliseconds the ask reply is held back. postsTheQuestionAsHtml uses it to look at the
    // screen between the post and the answer.
    int m_askDelay = 0;
};

void tst_QNLiveMessagesComposer::initTestCase()
{
    // No poll of the screen's own timer comes between a test's steps.
    QNLiveMessagesViewController::setUpdateInterval(24 * 60 * 60 * 1000);
    // With these transitions off, a push or a share sheet is in place as soon as the tap returns.
    // The keyboard moves of the bar still animate, which is why tests wait in
    // keyboardMovesEnded().
    NavigationController::setAnimationsEnabled(false);
    QNShareAnimationView::setAnimationsEnabled(false);
    ImageBrowser::setAnimationsEnabled(false);
    QNLiveMessageTimeAxisView::setAnimationsEnabled(false);
    // Asked for once here, so the notifier is in place before any screen is built.
    KeyboardNotifier::instance();
    // The bar's ride above a phone's keyboard; the desktop's keyboard has no height
    // (barStaysDownOnTheDesktop).
    KeyboardNotifier::setKeyboardHeight(216);
}

void tst_QNLiveMessagesComposer::init()
{
    // Every test starts logged in with a session id, an empty HUD record, a reset share service
    // and the default successful ask reply.
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    QVERIFY(m_server->isListening());
    m_stats = std::make_unique<PushStatsStandIn>();
    m_stats->install(*m_server);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateLoggedIn);
    engine.setSid(QStringLiteral("S3ss10n"));
    QNRecordingStatusHUD::processRecorder().clear();
    SocialService::sharedService().reset();
    // A successful reply carrying nid 5002. postsTheQuestionAsHtml still expects latestId to stay
    // "1003" after it, so this id does not become the feed's latest.
    m_askReply = envelope(QJsonObject{{QStringLiteral("nid"), QStringLiteral("5002")}}, 1, QStringLiteral("提问成功"));
    m_askDelay = 0;

    // Image URLs are made absolute with this base, so the cells fetch them from the local server;
    // imageTapOpensTheBrowser compares against the same address.
    const QString base = m_server->baseAddress(kMain);
    m_server->setHandler(kMain, "/red.png", [](const RecordedRequest &) { return ScriptedReply::text(png(Qt::red), "image/png"); });
    m_server->setHandler(kMain, "/blue.png", [](const RecordedRequest &) { return ScriptedReply::text(png(Qt::blue), "image/png"); });
    // Row 0 holds a stock link with a data-name and row 1 holds two images, which cellWithImages()
    // relies on. Row 2 is plain text. Tests that expect three rows mean this page.
    const QJsonArray firstPage{
        message(1001, QStringLiteral("<p>沪指早盘震荡走高，<a href=\"http://finance.velko.example/app/hq/stock/sz000001\" "
                                     "data-name=\"平安银行\">平安银行</a>涨超3%。</p>")),
        message(1002, QStringLiteral("<p>两张图：<img src=\"%1/red.png\"><img src=\"%1/blue.png\"></p>").arg(base)),
        message(1003, QStringLiteral("<p>北向资金净流入超30亿元。</p>")),
    };
    // Both list paths answer with the same page, so the screen shows three rows whichever of them
    // it loads. Tests that serve another page replace these.
    m_server->setHandler(kMain, "/index/getList2",
                         [firstPage](const RecordedRequest &) { return ScriptedReply::json(envelope(firstPage)); });
    m_server->setHandler(kMain, "/live/getlist2",
                         [firstPage](const RecordedRequest &) { return ScriptedReply::json(envelope(firstPage)); });
    // An empty timeline gives the time axis no moments. Only
    // footerStaysUnderAQuestionPostedAfterAnEmptyJump serves a filled one.
    m_server->setHandler(kMain, "/index/getTimeLine", [](const RecordedRequest &) {
        return ScriptedReply::json(envelope(QJsonObject()));
    });
    // Captures the test object instead of copying the reply, so the current m_askReply and
    // m_askDelay are used for each request.
    m_server->setHandler(kMain, "/index/ask", [this](const RecordedRequest &) {
        ScriptedReply reply = ScriptedReply::json(m_askReply);
        reply.delayMs = m_askDelay;
        return reply;
    });
}

void tst_QNLiveMessagesComposer::cleanup()
{
    // Deleting the window takes the navigation stack and the feed with it. The wait below makes
    // sure the screen is really gone before the next test builds its own.
    delete m_window;
    m_window = nullptr;
    QTRY_VERIFY(m_feed.isNull());
    // Image browsers are top-level widgets outside the window, so they outlive it unless deleted
    // here.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<ImageBrowser *>(widget))
            delete widget;
    }
    QNAuthManagementEngine::sharedEngine().cleanStoredData();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    SocialService::sharedService().reset();
    // The stats recorder was installed on the server, so it is dropped before the environment that
    // owns that server.
    m_stats.reset();
    m_server = nullptr;
    m_env.reset();
}

void tst_QNLiveMessagesComposer::showFeed(int rows)
{
    m_window = new Window;
    // The phone-sized size the geometry checks assume: 375 wide, so the editor is 375 − 2×10 = 355
    // wide.
    m_window->resize(375, 667);
    auto *feed = new QNLiveMessagesViewController;
    feed->setTitle(QStringLiteral("直播池"));
    m_feed = feed;
    m_window->setRootViewController(new QNNavigationController(feed));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Activation matters: focus and key-event tests need the window to be the active one.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_COMPARE_WITH_TIMEOUT(m_feed->tableView()->numberOfRows(0), rows, 10000);
}

void tst_QNLiveMessagesComposer::typeQuestion(const QString &text)
{
    RichTextEditorView *editor = m_feed->richTextEditor();
    // Uses the logged-in path of the prompt; the wait that follows gives the screen time to move
    // the focus.
    m_feed->bottomViewOverlay()->sendTouchUpInside();
    QTRY_VERIFY(editor->hasFocus());
    editor->insertPlainText(text);
}

QNLiveMessageCell *tst_QNLiveMessagesComposer::cellWithImages()
{
    // Row 1 of section 0 is message 1002 of init()'s page. The cast yields null if the row holds
    // another kind of cell.
    return qobject_cast<QNLiveMessageCell *>(m_feed->tableView()->cellForRow(IndexPath(0, 1)));
}

QNShareAnimationView *tst_QNLiveMessagesComposer::openShareSheet()
{
    // With sheet animations off, the sheet is already a child of the window when the tap returns.
    m_feed->shareButton()->sendTouchUpInside();
    return m_window->findChild<QNShareAnimationView *>();
}

void tst_QNLiveMessagesComposer::barAtRest()
{
    showFeed();
    QWidget *bar = m_feed->bottomView();
    RichTextEditorView *editor = m_feed->richTextEditor();
    Button *prompt = m_feed->bottomViewOverlay();
    // The resting layout: the editor sits 10 points in from each side and 7 from top and bottom,
    // so 40 − 2×7 = 26 high. Its corner radius of 13 is half that height. The prompt covers the
    // editor exactly.
    QCOMPARE(bar->height(), 40);
    QCOMPARE(editor->parentWidget(), bar);
    QCOMPARE(editor->geometry(), QRect(10, 7, 355, 26));
    QCOMPARE(editor->cornerRadius(), 13.0);
    QCOMPARE(prompt->geometry(), editor->geometry());
    QVERIFY(prompt->isVisible());
    QCOMPARE(prompt->currentTitle(), QStringLiteral("提问"));
    QCOMPARE(prompt->currentTitleColor(), QColor(0x86, 0x86, 0x86));
    QCOMPARE(editor->returnKeyType(), RichTextEditorView::ReturnKeyType::Send);
    QVERIFY(editor->enablesReturnKeyAutomatically());
    // Send is disabled while the editor is empty, because the return key is enabled only when
    // there is text.
    QVERIFY(!editor->isReturnKeyEnabled());
    QCOMPARE(editor->textContentViewEdgeInsets(), QMarginsF(8, 8, 8, 8));
    QCOMPARE(editor->maxImageDisplaySize(), QSizeF(200, 160));
    QCOMPARE(editor->textDefaults().linkColor, QColor(0x1e, 0x90, 0xff));
    QVERIFY(!editor->textDefaults().underlineLinks);
}

void tst_QNLiveMessagesComposer::promptWithoutLoginOpensSignIn()
{
    // Not logged in: the prompt pushes the sign-in screen with the bottom bar hidden. The editor
    // never gets the focus and the prompt stays.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    showFeed();
    m_feed->bottomViewOverlay()->sendTouchUpInside();
    NavigationController *navigation = m_feed->navigationController();
    QTRY_VERIFY(qobject_cast<QNLoginViewController *>(navigation->topViewController()));
    QVERIFY(navigation->topViewController()->hidesBottomBarWhenPushed());
    QVERIFY(!m_feed->richTextEditor()->hasFocus());
    QVERIFY(m_feed->bottomViewOverlay()->isVisibleTo(m_feed->bottomView()));
}

void tst_QNLiveMessagesComposer::promptWhenLoggedInGivesTheEditorTheKeyboard()
{
    showFeed();
    // Logged in: the tap hides the prompt and focuses the editor, and nothing is pushed.
    m_feed->bottomViewOverlay()->sendTouchUpInside();
    QTRY_VERIFY(m_feed->richTextEditor()->hasFocus());
    QVERIFY(!m_feed->bottomViewOverlay()->isVisibleTo(m_feed->bottomView()));
    QCOMPARE(m_feed->navigationController()->viewControllers().size(), 1);
    // The keyboard came up and the bar rides on it.
    QTRY_VERIFY(m_feed->bottomView()->geometry().bottom() < m_feed->view()->height() - 100);

    // Going down with fewer than two characters brings the prompt back.
    m_feed->richTextEditor()->insertPlainText(QStringLiteral("半"));
    m_feed->richTextEditor()->resignFirstResponder();
    QTRY_VERIFY(m_feed->bottomViewOverlay()->isVisibleTo(m_feed->bottomView()));
    // QRect::bottom() is top + height − 1, hence the + 1 to compare with the view's height.
    QTRY_COMPARE(m_feed->bottomView()->geometry().bottom() + 1, m_feed->view()->height());
    // One character is under the two-character minimum, so the prompt returns, but the text itself
    // is kept.
    QCOMPARE(m_feed->richTextEditor()->plainText(), QStringLiteral("半"));
}

void tst_QNLiveMessagesComposer::destroyingTheWindowWhileTheEditorHasTheFocus()
{
    showFeed();
    typeQuestion(QStringLiteral("还能追吗"));
    QTRY_VERIFY(KeyboardNotifier::instance().isKeyboardVisible());
    // A plain object serves as the observer's owner. It only counts will-hide notifications sent
    // after this point.
    QObject listener;
    int hides = 0;
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kKeyboardWillHideNotification), &listener,
                                                    [&hides](const Notification &) { ++hides; });

    // The editor's own destructor takes the focus away; nobody may be told, as the
    // screen that would hear it is going with its views (under the sanitizers a call
    // into them is reported).
    delete m_window;
    m_window = nullptr;
    // Checked without retrying: the screen must be destroyed by the delete itself, and no hide
    // notice may have gone out while its views were torn down.
    QVERIFY(m_feed.isNull());
    QCOMPARE(hides, 0);
    QVERIFY(!KeyboardNotifier::instance().isKeyboardVisible());
}

void tst_QNLiveMessagesComposer::sendKey_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("posts");

    // Only a lone line break counts as the send key: it is refused as an edit and posts instead.
    // Pasted text with a line break and ordinary typing are let through and post nothing.
    QTest::newRow("send key") << "\n" << false << true;
    QTest::newRow("pasted text with a line break") << "第一行\n第二行" << true << false;
    QTest::newRow("typed text") << "涨" << true << false;
}

void tst_QNLiveMessagesComposer::sendKey()
{
    QFETCH(QString, replacement);
    QFETCH(bool, allowed);
    QFETCH(bool, posts);

    showFeed();
    typeQuestion(QStringLiteral("还能追吗"));
    RichTextEditorView *editor = m_feed->richTextEditor();
    // The range starts at 4, the length of "还能追吗", so the replacement goes in at the end of the
    // typed text. The count is checked right after the call: the local bubble is added
    // synchronously.
    QCOMPARE(m_feed->shouldChangeTextInRange(editor, TextRange{4, 0}, AttributedString(replacement)), allowed);
    QCOMPARE(m_feed->listModel()->count(), posts ? 4 : 3);
    if (posts)
        QTRY_COMPARE(m_server->requests(kMain, "/index/ask").size(), 1);
}

void tst_QNLiveMessagesComposer::postsTheQuestionAsHtml_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("posted");

    QTest::newRow("two characters") << "追吗" << true;
    // Trimmed, this is the single character "追", below the two-character minimum, so nothing is
    // posted.
    QTest::newRow("one character after trimming") << "  追 \n" << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("a sentence") << "北向资金连续流入，对大盘蓝筹意味着什么？" << true;
}

void tst_QNLiveMessagesComposer::postsTheQuestionAsHtml()
{
    QFETCH(QString, typed);
    QFETCH(bool, posted);

    showFeed();
    typeQuestion(typed);
    RichTextEditorView *editor = m_feed->richTextEditor();
    const QString html = editor->HTMLString();
    // The 300 ms delay keeps the answer away while the checks below look at the screen just after
    // posting.
    m_askDelay = 300;
    // postMessage is reached through the meta-object system, so it must stay a slot or invokable.
    QVERIFY(QMetaObject::invokeMethod(m_feed, "postMessage"));

    if (!posted) {
        // Nothing happens: the text and the keyboard stay.
        QCOMPARE(m_feed->listModel()->count(), 3);
        QVERIFY(editor->hasFocus());
        QCOMPARE(editor->plainText(), typed);
        return;
    }
    // The bubble is there before any reply: the user's own, last row.
    QCOMPARE(m_feed->listModel()->count(), 4);
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 4);
    // The local bubble is the fourth row, marked as the user's own, with the editor's HTML as its
    // content. It has no message id, and its time text ends with ':'.
    const auto question = m_feed->listModel()->messageAt(3);
    QVERIFY(question->isMine());
    QCOMPARE(question->content(), html);
    QVERIFY(question->messageId().isEmpty());
    QVERIFY(question->publishTime().endsWith(QLatin1Char(':')));
    QVERIFY(html.contains(typed.trimmed()));
    // The question goes out as an HTML fragment, not as a whole document.
    QVERIFY(!html.contains(QStringLiteral("<html")));
    // The editor is emptied and gives up the keyboard; the prompt comes back.
    QVERIFY(editor->isEmpty());
    QTRY_VERIFY(!editor->hasFocus());
    QTRY_VERIFY(m_feed->bottomViewOverlay()->isVisibleTo(m_feed->bottomView()));

    QTRY_COMPARE(m_server->requests(kMain, "/index/ask").size(), 1);
    const RecordedRequest ask = m_server->requests(kMain, "/index/ask").at(0);
    // The query parameter con carries exactly the HTML taken from the editor before posting.
    QCOMPARE(ask.queryValue(QStringLiteral("con")), html);
    // After the answer the question stands at the top of the table.
    TableView *table = m_feed->tableView();
    // After the answer, the question's row is scrolled to the top. qMin covers a table too short
    // to scroll that far, where the offset stops at its maximum.
    QTRY_COMPARE(table->contentOffset().y(),
                 qMin(table->rectForRow(IndexPath(0, 3)).top(), table->maximumContentOffset().y()));
    QCOMPARE(m_feed->listModel()->count(), 4);
    // The reply's nid 5002 does not move the latest id, which still comes from the feed's own
    // page.
    QCOMPARE(m_feed->latestId(), QStringLiteral("1003"));
}

void tst_QNLiveMessagesComposer::refusedQuestionKeepsItsText_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("hudText");

    // The HUD shows the server's message when there is one and falls back to 提问失败 otherwise. The
    // empty QByteArray row is the test's sign to serve a 502 HTML page instead of a JSON envelope.
    QTest::newRow("refused with a message") << envelope(QJsonValue(), 0, QStringLiteral("请先登录")) << "请先登录";
    QTest::newRow("refused without a message") << envelope(QJsonValue(), -1) << "提问失败";
    QTest::newRow("error page") << QByteArray() << "提问失败";
}

void tst_QNLiveMessagesComposer::refusedQuestionKeepsItsText()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, hudText);

    // An empty reply column switches the ask endpoint to an error page; any other reply is served
    // as JSON through m_askReply.
    if (reply.isEmpty()) {
        m_server->setHandler(kMain, "/index/ask", [](const RecordedRequest &) {
            return ScriptedReply::text("<html>bad gateway</html>", "text/html", 502);
        });
    } else {
        m_askReply = reply;
    }
    showFeed();
    typeQuestion(QStringLiteral("半导体还能追吗"));
    const QString html = m_feed->richTextEditor()->HTMLString();
    QVERIFY(QMetaObject::invokeMethod(m_feed, "postMessage"));
    QCOMPARE(m_feed->listModel()->count(), 4);

    // A refusal shows one failure HUD with the text and dismisses it after 2.0 seconds; no other
    // HUD calls may appear.
    const QList<QNRecordingStatusHUD::Call> expected{{QNRecordingStatusHUD::Failure, hudText, 0},
                                                     {QNRecordingStatusHUD::DismissWithDelay, QString(), 2.0}};
    QTRY_COMPARE(QNRecordingStatusHUD::processRecorder().calls(), expected);
    // The local bubble goes and the words come back into the composer.
    QCOMPARE(m_feed->listModel()->count(), 3);
    QCOMPARE(m_feed->tableView()->numberOfRows(0), 3);
    QCOMPARE(m_feed->richTextEditor()->plainText(), QStringLiteral("半导体还能追吗"));
    QCOMPARE(m_feed->richTextEditor()->HTMLString(), html);
    // At rest the prompt would hide them: it stays away while the text is there.
    QVERIFY(!m_feed->bottomViewOverlay()->isVisibleTo(m_feed->bottomView()));
}

// The main server takes the question, and it stands in the feed; then the link breaks
// before a byte of its answer. One Enter posts it once; nothing says that it failed:
// the asker is told the outcome is unknown, the feed catches up and shows the question
// where it stands, and the words, kept in the composer until then, go.
void tst_QNLiveMessagesComposer::questionWhoseAnswerIsLostIsPostedOnce()
{
    // Shared with the ask handler, which appends the question as message 1004, so the next list
    // load shows the server's copy.
    auto page = std::make_shared<QJsonArray>(QJsonArray{
        message(1001, QStringLiteral("<p>沪指早盘震荡走高。</p>")),
        message(1002, QStringLiteral("<p>半导体板块午后拉升。</p>")),
        message(1003, QStringLiteral("<p>北向资金净流入超30亿元。</p>")),
    });
    const auto feed = [page](const RecordedRequest &) { return ScriptedReply::json(envelope(*page)); };
    m_server->setHandler(kMain, "/index/getList2", feed);
    m_server->setHandler(kMain, "/live/getlist2", feed);
    m_server->setHandler(kMain, "/index/ask", [page](const RecordedRequest &request) {
        QJsonObject asked = message(1004, request.queryValue(QStringLiteral("con")));
        // editor 0 marks the appended item as the user's own question; the checks below expect
        // isMine().
        asked.insert(QStringLiteral("editor"), 0);
        page->append(asked);
        return ScriptedReply::json(envelope(QJsonObject{{QStringLiteral("nid"), QStringLiteral("1004")}}));
    });
    // The server runs the ask handler, keeping the question, and then closes the connection
    // without sending its answer.
    m_server->closeAfterTaking(kMain, "/index/ask");
    showFeed();
    // Paints the recorded HUD calls onto the window, so the check below can tell that the status
    // is really drawn.
    const PaintedStatusHUD painted(m_window, &QNRecordingStatusHUD::processRecorder());
    // Emptied here so the log holds only what this post produces.
    ProgressHUD::clearLog();
    typeQuestion(QStringLiteral("半导体还能追吗"));
    QWidget *keys = QApplication::focusWidget();
    QVERIFY(keys);
    // A real Return key through the focused widget, not a direct call of the edit check, so the
    // whole send path runs.
    QTest::keyClick(keys, Qt::Key_Return);

    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("提问结果未知，请先查看直播"));
    // More than 200 dark pixels in the HUD area show the status text is painted, not just
    // recorded.
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    // The feed caught up: the question stands there once, the server's own copy, in view.
    QTRY_COMPARE(m_feed->listModel()->count(), 4);
    const std::shared_ptr<QNLiveMessageItem> asked = m_feed->listModel()->messageItems().last();
    QVERIFY(asked->isMine());
    QCOMPARE(asked->messageId(), QStringLiteral("1004"));
    QVERIFY(asked->content().contains(QStringLiteral("半导体还能追吗")));
    QTRY_VERIFY(m_feed->tableView()->indexPathsForVisibleRows().contains(IndexPath(0, 3)));
    Screenshot::save(m_window, QStringLiteral("live_question_answer_lost"));
    // Only one ask request: the lost answer leads to no retry.
    QCOMPARE(m_server->requests(kMain, "/index/ask").size(), 1);
    QVERIFY(m_feed->richTextEditor()->isEmpty());
    // 失败 is the word both failure texts above contain; no HUD entry of this run may carry it.
    for (const ProgressHUD::Entry &entry : ProgressHUD::log())
        QVERIFY2(!entry.text.contains(QStringLiteral("失败")), qPrintable(entry.text));
}

void tst_QNLiveMessagesComposer::keptWordsLeaveOnceTheFeedShowsTheQuestion_data()
{
    QTest::addColumn<bool>("taken");       // the server keeps the question before the link breaks
    QTest::addColumn<QString>("storedAs"); // the body the feed gives back; empty: as it was sent
    QTest::addColumn<bool>("askedBefore"); // the feed holds the same words asked earlier
    QTest::addColumn<bool>("wordsGo");

    QTest::newRow("taken") << true << QString() << false << true;
    QTest::newRow("taken, given back in the server's own markup")
        << true << "<div class=\"ask\"><b>半导体</b>还能追吗<br></div>" << false << true;
    QTest::newRow("taken, the same words asked earlier") << true << QString() << true << true;
    QTest::newRow("not taken") << false << QString() << false << false;
    QTest::newRow("not taken, the same words asked earlier") << false << QString() << true << false;
}

// A question whose answer was lost keeps its words in the composer until the caught-up
// feed shows the user's question with those words, newer than any question of theirs
// the feed held when it was asked; then they go, and the next question goes out alone.
// Not taken by the server, they stay, to be asked again with whatever is typed next.
void tst_QNLiveMessagesComposer::keptWordsLeaveOnceTheFeedShowsTheQuestion()
{
    QFETCH(bool, taken);
    QFETCH(QString, storedAs);
    QFETCH(bool, askedBefore);
    QFETCH(bool, wordsGo);

    const QString words = QStringLiteral("半导体还能追吗");
    // Page of two or three messages, with the optional earlier question (id 2001, same words)
    // placed between 1002 and 1003. rows is 3 or 4 accordingly.
    auto page = std::make_shared<QJsonArray>(QJsonArray{
        message(1001, QStringLiteral("<p>沪指早盘震荡走高。</p>")),
        message(1002, QStringLiteral("<p>半导体板块午后拉升。</p>")),
    });
    // The next question id, copied into the mutable handler, so each ask takes the next number.
    // With askedBefore the earlier question is 2001, the first ask 2002 and the next one 2003;
    // without it, 2001 and 2002.
    qint64 questionId = 2001;
    if (askedBefore) {
        QJsonObject earlier = message(questionId++, QStringLiteral("<p>%1</p>").arg(words));
        earlier.insert(QStringLiteral("editor"), 0);
        page->append(earlier);
    }
    page->append(message(1003, QStringLiteral("<p>北向资金净流入超30亿元。</p>")));
    const int rows = int(page->size());
    const auto feed = [page](const RecordedRequest &) {
        return ScriptedReply::json(envelope(*page));
    };
    m_server->setHandler(kMain, "/index/getList2", feed);
    m_server->setHandler(kMain, "/live/getlist2", feed);
    // Shared with the handler, so the test can make the server keep the second question even in
    // the "not taken" rows.
    auto taking = std::make_shared<bool>(taken);
    m_server->setHandler(kMain, "/index/ask",
                         [page, taking, storedAs, questionId](const RecordedRequest &request) mutable {
                             const QString id = QString::number(questionId++);
                             if (*taking) {
                                 const QString con = request.queryValue(QStringLiteral("con"));
                                 // storedAs stands for the server rewriting the body. The screen
                                 // then has to recognise the words inside different markup.
                                 QJsonObject asked = message(id.toLongLong(), storedAs.isEmpty() ? con : storedAs);
                                 asked.insert(QStringLiteral("editor"), 0);
                                 page->append(asked);
                             }
                             // An nid is returned even when nothing was kept, but with the
                             // connection closed after taking, the screen never reads it.
                             return ScriptedReply::json(envelope(QJsonObject{{QStringLiteral("nid"), id}}));
                         });
    m_server->closeAfterTaking(kMain, "/index/ask");
    showFeed(rows);
    typeQuestion(words);
    // Counted before Return, so the wait below sees a list load caused by the lost answer and not
    // the first one.
    const qsizetype loads = m_server->requests(kMain, "/index/getList2").size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // A lost answer is reported as Info, with the message that the outcome is unknown, never as a
    // failure.
    const QNRecordingStatusHUD::Call unknown{QNRecordingStatusHUD::Info, QStringLiteral("提问结果未知，请先查看直播"),
                                             0};
    QTRY_VERIFY(QNRecordingStatusHUD::processRecorder().calls().contains(unknown));
    // The feed has caught up.
    QTRY_VERIFY(m_server->requests(kMain, "/index/getList2").size() > loads);
    // The count is compared only once the list replacement has finished, so an old list caught
    // mid-replacement does not pass.
    QTRY_VERIFY(!m_feed->listModel()->isReplacingList());
    QTRY_COMPARE(m_feed->listModel()->count(), rows + (taken ? 1 : 0));
    RichTextEditorView *editor = m_feed->richTextEditor();
    // The words go only when the feed holds the user's question with them, newer than the earlier
    // one. Otherwise they stay in the composer.
    QCOMPARE(editor->plainText(), wordsGo ? QString() : words);
    // At rest the prompt shows over an empty composer, and stays away from kept words.
    QCOMPARE(m_feed->bottomViewOverlay()->isVisibleTo(m_feed->bottomView()), wordsGo);

    // The next question.
    m_server->forgetClosing();
    *taking = true;
    typeQuestion(QStringLiteral("券商板块怎么看"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(m_server->requests(kMain, "/index/ask").size(), 2);
    const QString sent = m_server->requests(kMain, "/index/ask").at(1).queryValue(QStringLiteral("con"));
    QVERIFY2(sent.contains(QStringLiteral("券商板块怎么看")), qPrintable(sent));
    // Kept words are sent together with the new text, so they appear in the second request exactly
    // when they did not go.
    QVERIFY2(sent.contains(words) == !wordsGo, qPrintable(sent));
    QTRY_VERIFY(editor->isEmpty());
}

void tst_QNLiveMessagesComposer::barFollowsTheKeyboard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");

    // An empty editor measures its insets alone (8 + 8), plus the bar's 18 points.
    QTest::newRow("empty") << "" << 34 << 34;
    QTest::newRow("short question") << "还能追吗" << 40 << 59;
    QTest::newRow("long question")
        << QStringLiteral("请问今天半导体板块的异动是资金推动还是消息推动？后市还能继续关注哪些龙头个股，"
                          "北向资金的流入对板块有什么影响？")
        << 60 << 60;
}

void tst_QNLiveMessagesComposer::barFollowsTheKeyboard()
{
    QFETCH(QString, text);
    QFETCH(int, minimum);
    QFETCH(int, maximum);

    showFeed();
    QWidget *root = m_feed->view();
    QWidget *bar = m_feed->bottomView();
    // The text is set before the focus comes, so the bar's height is measured from it when the
    // keyboard arrives.
    m_feed->richTextEditor()->setPlainText(text);
    // The keyboard comes up for the bar's own editor.
    QVERIFY(m_feed->richTextEditor()->becomeFirstResponder());
    // The keyboard frame is the bottom 216 points of the window. The notification is posted by
    // hand with that frame and a quarter-second duration.
    const QRect keyboard(0, m_window->height() - 216, m_window->width(), 216);
    const QVariantMap userInfo{{QString::fromLatin1(kKeyboardFrameEndUserInfoKey), keyboard},
                               {QString::fromLatin1(kKeyboardAnimationDurationUserInfoKey), 0.25}};
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kKeyboardWillShowNotification), nullptr, userInfo);
    // Mapped into the screen's root view, the coordinates the bar's geometry uses.
    const int keyboardTop = root->mapFrom(m_window, keyboard.topLeft()).y();
    // The bar's top and height move together; on a busy machine its bottom can touch
    // the keyboard a frame before the height has arrived, so wait for the move's end.
    QTRY_VERIFY(m_feed->findChildren<QParallelAnimationGroup *>().isEmpty());
    QCOMPARE(bar->geometry().bottom() + 1, keyboardTop);
    QVERIFY2(bar->height() >= minimum && bar->height() <= maximum, qPrintable(QString::number(bar->height())));
    // The table and the time axis both end where the bar begins, so no gap or overlap opens above
    // the keyboard.
    QCOMPARE(m_feed->tableView()->geometry().bottom() + 1, bar->geometry().top());
    QCOMPARE(m_feed->timeAxisView()->geometry().bottom() + 1, bar->geometry().top());
    // The editor follows the bar's size.
    QCOMPARE(m_feed->richTextEditor()->geometry(), QRect(10, 7, 355, bar->height() - 14));

    // Hiding moves the same frame down by its own height, off the bottom of the window.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kKeyboardWillHideNotification), nullptr,
                                             QVariantMap{{QString::fromLatin1(kKeyboardFrameEndUserInfoKey),
                                                          keyboard.translated(0, 216)},
                                                         {QString::fromLatin1(kKeyboardAnimationDurationUserInfoKey), 0.25}});
    QTRY_VERIFY(m_feed->findChildren<QParallelAnimationGroup *>().isEmpty());
    QCOMPARE(bar->geometry(), QRect(0, root->height() - 40, 375, 40));
    QCOMPARE(m_feed->tableView()->geometry().bottom() + 1, bar->geometry().top());
    // The prompt only comes back when fewer than two characters are left, so only the empty row
    // shows it.
    QCOMPARE(m_feed->bottomViewOverlay()->isVisibleTo(bar), text.size() < 2);
}

void tst_QNLiveMessagesComposer::barStaysDownOnTheDesktop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("barHeight");

    QTest::newRow("empty, 提问 clicked") << QString() << 40;
    // Typed, put away by Escape, clicked into again: the bar grows for its lines, upward.
    QTest::newRow("three lines taken up again")
        << QStringLiteral("请问今天半导体板块的异动是资金推动还是消息推动？后市还能继续关注哪些龙头个股，"
                          "北向资金的流入对板块有什么影响？")
        << 60;
}

// The desktop has no keyboard to make room for: a click into the question bar leaves
// the bar at the bottom of the feed, with the feed down to it, and no blank band
// opens under it.
void tst_QNLiveMessagesComposer::barStaysDownOnTheDesktop()
{
    QFETCH(QString, text);
    QFETCH(int, barHeight);
    KeyboardNotifier::setKeyboardHeight(0);
    // Puts the phone's keyboard height back however the test ends, so later tests keep their
    // 216-point keyboard.
    const auto phoneKeyboard = qScopeGuard([] { KeyboardNotifier::setKeyboardHeight(216); });

    showFeed();
    RichTextEditorView *editor = m_feed->richTextEditor();
    QWidget *bar = m_feed->bottomView();
    QWindow *window = m_window->windowHandle();
    // Clicks through the window handle, so the press goes through normal event delivery to
    // whatever lies under the centre.
    const auto clickOn = [window, this](QWidget *widget) {
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(m_window, widget->rect().center()));
    };
    clickOn(m_feed->bottomViewOverlay());
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(keyboardMovesEnded());
    if (!text.isEmpty()) {
        editor->insertPlainText(text);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!editor->hasFocus());
        QVERIFY(keyboardMovesEnded());
        clickOn(editor);
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(keyboardMovesEnded());
    }
    // With a keyboard of zero height the notifier still counts the keyboard as shown: the editor
    // has the focus.
    QVERIFY(KeyboardNotifier::instance().isKeyboardVisible());

    // The bar as the window paints it: its hairline, then its grey down to the window's
    // bottom edge, along the margin left of the editor; above it the feed's grey left
    // of the bubbles, where a phone's keyboard would have left the screen's white.
    const QImage painted = m_window->grab().toImage();
    Screenshot::save(m_window, QStringLiteral("live_feed_composer_desktop"));
    // Where the bar must start. With a 40-point bar in the 667-point window that is y = 627.
    const int barTop = m_window->height() - barHeight;
    const QColor barGrey(0xf7, 0xf7, 0xf7);
    // The hairline must be darker than the bar's grey by more than 4 in lightness, at x = 3 on the
    // bar's top row.
    QVERIFY2(painted.pixelColor(3, barTop).lightness() < barGrey.lightness() - 4,
             qPrintable(QStringLiteral("no hairline at %1").arg(barTop)));
    // Every pixel of the 8-point strip below the hairline must be within 3 of the bar's grey. For
    // a 40-point bar that is 8 × 39 = 312 pixels.
    QCOMPARE(Screenshot::pixelsLike(painted, QRect(0, barTop + 1, 8, barHeight - 1), barGrey, 3), 8 * (barHeight - 1));
    // The band where a phone's keyboard would have pushed the bar must hold no white at all.
    QCOMPARE(Screenshot::pixelsLike(painted, QRect(0, barTop - 216, 40, 216), Qt::white, 3), 0);
    QCOMPARE(bar->mapTo(m_window, QPoint(0, 0)).y(), barTop);
    QCOMPARE(m_feed->tableView()->geometry().bottom() + 1, bar->geometry().top());
    // Typing goes on in it.
    const qsizetype typed = editor->plainText().size();
    QTest::keyClick(window, 'a');
    QCOMPARE(editor->plainText().size(), typed + 1);
}

bool tst_QNLiveMessagesComposer::keyboardMovesEnded()
{
    // Takes any QParallelAnimationGroup child of the screen as a move still running. It returns
    // false if they outlast qWaitFor's default timeout, and callers then fail their QVERIFY.
    return QTest::qWaitFor([this] { return m_feed->findChildren<QParallelAnimationGroup *>().isEmpty(); });
}

void tst_QNLiveMessagesComposer::tabNeverTypesAndEscapeEndsEditing()
{
    showFeed();
    RichTextEditorView *editor = m_feed->richTextEditor();
    m_feed->bottomViewOverlay()->sendTouchUpInside();
    QTRY_VERIFY(editor->hasFocus());
    QVERIFY(keyboardMovesEnded());
    // Keys as the window hands them to the focus.
    QWindow *window = m_window->windowHandle();
    // The test expects the first letter to come out capitalised. Tab and Backtab must neither type
    // nor move the focus away.
    QTest::keyClick(window, 'z');
    QTest::keyClick(window, 'a');
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(editor->plainText(), QStringLiteral("Za"));
    QVERIFY(editor->hasFocus());
    // Backspace takes the last character typed, not an invisible tab stop.
    QTest::keyClick(window, 'p');
    // The Backspace after 'p' must leave "Za", which proves Tab inserted nothing for it to remove.
    QTest::keyClick(window, Qt::Key_Backspace);
    QCOMPARE(editor->plainText(), QStringLiteral("Za"));

    // Escape ends editing like a dismissed keyboard: the bar goes back to its resting 40 points at
    // the bottom.
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!editor->hasFocus());
    QVERIFY(keyboardMovesEnded());
    QCOMPARE(m_feed->bottomView()->geometry(), QRect(0, m_feed->view()->height() - 40, 375, 40));
    // The words stay for later; nothing was posted.
    QCOMPARE(editor->plainText(), QStringLiteral("Za"));
    // With "Za" still in it, the prompt stays hidden so it does not cover the words.
    QVERIFY(!m_feed->bottomViewOverlay()->isVisibleTo(m_feed->bottomView()));
    QCOMPARE(m_feed->listModel()->count(), 3);
    QVERIFY(m_server->requests(kMain, "/index/ask").isEmpty());
}

void tst_QNLiveMessagesComposer::feedGrownBackLeavesNoBlankStrip()
{
    QJsonArray messages;
    for (int id = 1001; id <= 1020; ++id)
        messages.append(message(id, QStringLiteral("<p>第%1条：北向资金净流入超30亿元，白酒板块领涨。</p>").arg(id)));
    // Only getList2 is replaced; showFeed(20) waiting for 20 rows shows the screen loaded it.
    m_server->setHandler(kMain, "/index/getList2",
                         [messages](const RecordedRequest &) { return ScriptedReply::json(envelope(messages)); });
    showFeed(20);
    TableView *table = m_feed->tableView();

    // The reader is at the end of the feed while the keyboard is up.
    m_feed->bottomViewOverlay()->sendTouchUpInside();
    QTRY_VERIFY(m_feed->richTextEditor()->hasFocus());
    QVERIFY(keyboardMovesEnded());
    // The table's height while the keyboard is up, to compare with after it goes down.
    const int shortHeight = table->height();
    table->setContentOffset(table->maximumContentOffset());

    // The keyboard goes down (a row tapped, the question given up): the table grows back.
    m_feed->richTextEditor()->resignFirstResponder();
    QVERIFY(keyboardMovesEnded());
    // More than 100 points taller shows the table took back the room the keyboard had taken.
    QVERIFY(table->height() > shortHeight + 100);
    QCOMPARE(table->geometry().bottom() + 1, m_feed->bottomView()->geometry().top());

    // What is drawn at the bottom of the table is the last bubble with its margin and
    // the feed's 4-point end, not a band of the background.
    const QImage shown = table->grab().toImage();
    const QColor background(0xf7, 0xf7, 0xf7);
    int blank = 0;
    // Counts pixel rows from the bottom upward, stopping at the first row that has anything but
    // background from x = 60 to the right edge.
    for (int y = shown.height() - 1; y >= 0; --y, ++blank) {
        bool onlyBackground = true;
        for (int x = 60; x < shown.width() && onlyBackground; ++x)
            onlyBackground = shown.pixelColor(x, y) == background;
        if (!onlyBackground)
            break;
    }
    // Under 30 background rows leaves room for the bubble's margin and the feed's end, not a blank
    // strip. The offset must still be at the end.
    QVERIFY2(blank < 30, qPrintable(QString::number(blank)));
    QCOMPARE(table->contentOffset(), table->maximumContentOffset());
}

void tst_QNLiveMessagesComposer::reopenedComposerShowsWholeLines()
{
    showFeed();
    RichTextEditorView *editor = m_feed->richTextEditor();
    // Long enough to need more lines than the 60-point bar can show, so the editor has to scroll.
    typeQuestion(QStringLiteral("请问今天半导体板块的异动是资金推动还是消息推动？后市还能继续关注哪些龙头个股，"
                                "北向资金的流入对板块有什么影响？明天开盘会不会继续走强？"));
    QVERIFY(keyboardMovesEnded());
    // Given up for now: the words stay in the bar at rest, the caret at their end.
    editor->resignFirstResponder();
    QTRY_VERIFY(!editor->hasFocus());
    QVERIFY(keyboardMovesEnded());

    // Back into it: the bar grows to its highest over the text's last lines.
    QVERIFY(editor->becomeFirstResponder());
    QVERIFY(keyboardMovesEnded());
    QCOMPARE(m_feed->bottomView()->height(), 60);
    const QImage shown = editor->viewport()->grab().toImage();
    const int scrolled = editor->verticalScrollBar()->value();
    // A positive scroll value confirms the text is taller than the editor.
    QVERIFY(scrolled > 0);
    // Counts pixel rows in [from, to) that hold at least one pixel darker than lightness 128,
    // clipped to the grabbed image.
    const auto darkRows = [&shown](int from, int to) {
        int rows = 0;
        for (int y = qMax(0, from); y < qMin(shown.height(), to); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixelColor(x, y).lightness() < 128) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    int wholeLinesWithText = 0;
    const QAbstractTextDocumentLayout *layout = editor->document()->documentLayout();
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        // Block position in document coordinates, moved up by the scroll, gives where the block's
        // lines fall in the grabbed viewport.
        const QPointF origin = layout->blockBoundingRect(block).topLeft() - QPointF(0, scrolled);
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QRectF line = block.layout()->lineAt(i).rect().translated(origin);
            // Lines wholly above or below the viewport are ignored.
            if (line.bottom() <= 0 || line.top() >= shown.height())
                continue;
            // A line inside the viewport must have ink; a line cut by an edge must show none, so
            // no half-line is drawn.
            const bool whole = line.top() >= 0 && line.bottom() <= shown.height();
            const int inked = darkRows(qFloor(line.top()), qCeil(line.bottom()));
            if (whole)
                wholeLinesWithText += inked > 0 ? 1 : 0;
            else
                QVERIFY2(inked == 0, qPrintable(QStringLiteral("a line cut at %1..%2").arg(line.top()).arg(line.bottom())));
        }
    }
    QVERIFY(wholeLinesWithText >= 1);
}

void tst_QNLiveMessagesComposer::textAtRestStandsWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("secondAsk"); // asked again from the bar grown for the words given back
    QTest::addColumn<bool>("whileGoingDown"); // the refusal comes while the bar goes down

    for (const QString &text : {QStringLiteral("question"), QStringLiteral("半导体还能追吗")}) {
        const QByteArray name = text.toUtf8();
        // Two texts, one Latin and one Chinese, each in four combinations of second ask and
        // refusal while the bar moves: eight rows.
        QTest::addRow("%s, refused at rest", name.constData()) << text << false << false;
        QTest::addRow("%s, refused while the bar goes down", name.constData()) << text << false << true;
        QTest::addRow("%s, asked again, refused at rest", name.constData()) << text << true << false;
        QTest::addRow("%s, asked again, refused while the bar goes down", name.constData()) << text << true << true;
    }
}

void tst_QNLiveMessagesComposer::textAtRestStandsWhole()
{
    QFETCH(QString, text);
    QFETCH(bool, secondAsk);
    QFETCH(bool, whileGoingDown);

    // Every ask in this test is refused with code 0, so the words always come back to the
    // composer.
    m_askReply = envelope(QJsonValue(), 0, QStringLiteral("提问失败"));
    showFeed();
    RichTextEditorView *editor = m_feed->richTextEditor();
    QWidget *bar = m_feed->bottomView();
    // The resting state every step must reach: moves ended, no focus, and the bar at 40 points on
    // the bottom.
    const auto atRest = [&] {
        QVERIFY(keyboardMovesEnded());
        QVERIFY(!editor->hasFocus());
        QCOMPARE(bar->geometry(), QRect(0, m_feed->view()->height() - 40, 375, 40));
    };

    // The words put away by Escape stand whole in the bar at rest.
    typeQuestion(text);
    QVERIFY(keyboardMovesEnded());
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(!editor->hasFocus());
    atRest();
    // The picture of the editor at rest, compared with the words given back at the end.
    const QImage putAway = editor->grab().toImage();
    const QTextLine line = editor->document()->begin().layout()->lineAt(0);
    // The first line's top in viewport coordinates: block top plus line offset minus scroll. It
    // and its bottom must lie within the viewport.
    const qreal lineTop = editor->document()->documentLayout()->blockBoundingRect(editor->document()->begin()).top()
        + line.y() - editor->verticalScrollBar()->value();
    QVERIFY2(lineTop >= 0 && lineTop + line.height() <= editor->viewport()->height(),
             qPrintable(QStringLiteral("the line stands at %1..%2").arg(lineTop).arg(lineTop + line.height())));
    // Emptied so typeQuestion starts from a blank editor.
    editor->setAttributedText(AttributedString());

    // The same words asked and refused: the server keeps its answer until the bar is
    // where the row wants it.
    const auto askAndRefuse = [&] {
        // The server keeps the reply until releaseHeldReplies(), so the test chooses when the
        // refusal arrives.
        m_server->holdReplies(kMain, "/index/ask");
        QVERIFY(QMetaObject::invokeMethod(m_feed, "postMessage"));
        // The keyboard has gone: the bar is on its way down.
        QPointer<QParallelAnimationGroup> goingDown = m_feed->findChild<QParallelAnimationGroup *>();
        QVERIFY(goingDown);
        if (whileGoingDown) {
            goingDown->pause();
            // Paused a third of the way, the bar is between heights when the refusal lands.
            goingDown->setCurrentTime(goingDown->totalDuration() / 3);
            QVERIFY(bar->height() != 40);
        }
        // Waiting for the held reply makes sure the request was really sent before it is released.
        QTRY_COMPARE(m_server->heldReplyCount(), 1);
        if (!whileGoingDown)
            QVERIFY(keyboardMovesEnded());
        m_server->releaseHeldReplies();
        // The refused words come back; after that the move is resumed and must still end at the
        // resting bar.
        QTRY_COMPARE(editor->plainText(), text);
        if (whileGoingDown)
            goingDown->resume();
        atRest();
    };
    typeQuestion(text);
    QVERIFY(keyboardMovesEnded());
    askAndRefuse();
    if (secondAsk) {
        // Back into the bar, which now takes the height of the words, and Send again.
        m_feed->bottomViewOverlay()->sendTouchUpInside();
        QTRY_VERIFY(editor->hasFocus());
        QVERIFY(keyboardMovesEnded());
        QVERIFY(bar->height() > 40);
        askAndRefuse();
    }
    QCOMPARE(m_server->requests(kMain, "/index/ask").size(), secondAsk ? 2 : 1);

    // Given back, the words stand where Escape put them away.
    QCOMPARE(editor->grab().toImage(), putAway);
}

void tst_QNLiveMessagesComposer::footerStaysUnderAQuestionPostedAfterAnEmptyJump()
{
    QJsonArray messages;
    QJsonObject timeline;
    for (int id = 1001; id <= 1020; ++id) {
        messages.append(message(id, QStringLiteral("<p>第%1条：北向资金净流入超30亿元。</p>").arg(id)));
        // The timeline maps "n" plus each id to that message's time, giving the time axis 20
        // moments.
        timeline.insert(QStringLiteral("n%1").arg(id), messages.last().toObject().value(QStringLiteral("time")));
    }
    m_server->setHandler(kMain, "/index/getList2",
                         [messages](const RecordedRequest &) { return ScriptedReply::json(envelope(messages)); });
    m_server->setHandler(kMain, "/index/getTimeLine",
                         [timeline](const RecordedRequest &) { return ScriptedReply::json(envelope(timeline)); });
    // Every later-page request returns an empty list.
    m_server->setHandler(kMain, "/index/getLaterList",
                         [](const RecordedRequest &) { return ScriptedReply::json(envelope(QJsonArray())); });
    showFeed(20);
    QTRY_COMPARE(m_feed->timeAxisModel()->coordinates().size(), 20);
    TableView *table = m_feed->tableView();
    table->setContentOffset(table->maximumContentOffset());

    // A moment with nothing after it under the chosen senders: an empty page from its
    // top, with the footer that loads what follows.
    m_feed->timeAxisView(m_feed->timeAxisView(), m_feed->timeAxisModel()->coordinates().at(2));
    QTRY_COMPARE(table->numberOfRows(0), 0);
    QCOMPARE(table->contentOffset().y(), 0.0);
    QVERIFY(m_feed->refreshFooter());

    typeQuestion(QStringLiteral("还能追吗"));
    QVERIFY(QMetaObject::invokeMethod(m_feed, "postMessage"));
    // The posted question's bubble is the single row right after posting, before any answer.
    QCOMPARE(table->numberOfRows(0), 1);
    QTRY_COMPARE(m_server->requests(kMain, "/index/ask").size(), 1);
    QVERIFY(keyboardMovesEnded());
    RefreshFooter *footer = m_feed->refreshFooter();
    QVERIFY(footer && footer->isVisible());
    // The bubble's rectangle in the table's visible coordinates; the footer must start at or below
    // its bottom.
    const QRectF bubble = table->rectForRow(IndexPath(0, 0)).translated(0, -table->contentOffset().y());
    QVERIFY2(footer->geometry().top() >= bubble.bottom(),
             qPrintable(QStringLiteral("footer at %1, question %2..%3")
                            .arg(footer->geometry().top())
                            .arg(bubble.top())
                            .arg(bubble.bottom())));
}

void tst_QNLiveMessagesComposer::stockLinkOpensTheDetailScreen_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");

    const QVariantMap pingAn{{QStringLiteral("data-name"), QStringLiteral("平安银行")}};
    // The title is the data-name, a newline, then the upper-cased exchange, a colon and the
    // digits. Without a name the title starts with the newline.
    QTest::newRow("Shenzhen stock") << "http://finance.velko.example/app/hq/stock/sz000001" << pingAn << "sz000001"
                                    << "平安银行\nSZ:000001";
    // The exchange letter is percent-escaped; it must be decoded before matching, giving sh600000.
    QTest::newRow("Shanghai stock, escaped")
        << "http://finance.velko.example/app/hq/stock/%73h600000"
        << QVariantMap{{QStringLiteral("data-name"), QStringLiteral("浦发银行")}} << "sh600000" << "浦发银行\nSH:600000";
    QTest::newRow("no name") << "http://finance.velko.example/app/hq/stock/sh600030" << QVariantMap() << "sh600030"
                             << "\nSH:600030";
    // Rows with an empty code must open nothing. They cover a bad exchange, another host, a
    // literal dot, https, another path and text that is no link.
    QTest::newRow("bar in the exchange") << "http://finance.velko.example/app/hq/stock/s|600000" << pingAn << ""
                                         << "";
    QTest::newRow("another host") << "http://quotes.example.com/app/hq/stock/sz000001" << pingAn << "" << "";
    QTest::newRow("dot is not a wildcard") << "http://financeXvelko.example/app/hq/stock/sz000001" << pingAn << ""
                                           << "";
    QTest::newRow("https") << "https://finance.velko.example/app/hq/stock/sz000001" << pingAn << "" << "";
    QTest::newRow("another path") << "http://finance.velko.example/news/sz000001" << pingAn << "" << "";
    QTest::newRow("not a link") << "%%%" << pingAn << "" << "";
}

void tst_QNLiveMessagesComposer::stockLinkOpensTheDetailScreen()
{
    QFETCH(QString, link);
    QFETCH(QVariantMap, attributes);
    QFETCH(QString, code);
    QFETCH(QString, title);

    showFeed();
    NavigationController *navigation = m_feed->navigationController();
    // Calls the link delegate method directly, with no view, just as a tap in a message would.
    m_feed->textContentView(nullptr, link, attributes);
    if (code.isEmpty()) {
        QCOMPARE(navigation->viewControllers().size(), 1);
        return;
    }
    auto *detail = qobject_cast<QNStockDetailViewController *>(navigation->topViewController());
    QVERIFY(detail);
    QCOMPARE(detail->stockCode(), code);
    QCOMPARE(detail->title(), title);
    // Unlike the sign-in screen, the stock detail keeps the bottom bar.
    QVERIFY(!detail->hidesBottomBarWhenPushed());
}

void tst_QNLiveMessagesComposer::imageTapOpensTheBrowser()
{
    showFeed();
    QNLiveMessageCell *cell = cellWithImages();
    QVERIFY(cell);
    QNAttributedTextContentView *content = cell->textContentView();
    // Two attachments come from message 1002; the waits give the server's images time to load into
    // their views.
    QCOMPARE(content->imageAttachments().size(), 2);
    QTRY_COMPARE(content->imageViews().size(), 2);
    QTRY_VERIFY(!content->imageAttachments().at(1).image.isNull());

    // A real tap on the second picture reaches the screen through the cell.
    ImageView *second = content->imageViews().at(1);
    const QPoint centre = second->mapTo(content->textView(), second->rect().center());
    QTest::mouseClick(content->textView(), Qt::LeftButton, Qt::NoModifier, centre);
    ImageBrowser *browser = nullptr;
    // The immediately called lambda is part of what QTRY_VERIFY re-evaluates, so the widgets are
    // scanned afresh on each retry.
    QTRY_VERIFY([&browser] {
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *b = qobject_cast<ImageBrowser *>(widget); b && b->isVisible())
                browser = b;
        }
        return browser != nullptr;
    }());
    QCOMPARE(browser->imageCount(), 2);
    QCOMPARE(browser->currentImageIndex(), 1);
    QCOMPARE(browser->sourceImagesContainerView(), content);
    QVERIFY(browser->delegate());
    // The browser's delegate hands out the message's own image URLs, made absolute with the
    // server's base address.
    QCOMPARE(browser->delegate()->highQualityImageURLForIndex(browser, 0),
             QUrl(m_server->baseAddress(kMain) + QStringLiteral("/red.png")));
    QCOMPARE(browser->delegate()->sourceViewForIndex(browser, 1), second);
    QVERIFY(!browser->delegate()->placeholderImageForIndex(browser, 1).isNull());
    browser->dismiss();

    // A view that isn't one of the message's pictures opens nothing.
    ImageView stranger;
    m_feed->textContentView(content, &stranger);
    // This passes only when no browser is visible, the dismissed one included, so it also checks
    // that dismiss() hid it.
    QTRY_VERIFY([] {
        const QWidgetList widgets = QApplication::allWidgets();
        return std::none_of(widgets.cbegin(), widgets.cend(), [](QWidget *w) {
            auto *b = qobject_cast<ImageBrowser *>(w);
            return b && b->isVisible();
        });
    }());
}

void tst_QNLiveMessagesComposer::shareToEachTarget_data()
{
    QTest::addColumn<QString>("shareType");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("event");

    // Each target's share type and the stats action its success must report. 200 is the result
    // scripted for every row except the cancelled one.
    QTest::newRow("WeChat friends") << "wxsession" << 200 << "share_wxf";
    QTest::newRow("WeChat moments") << "wxtimeline" << 200 << "share_wxc";
    QTest::newRow("QQ Zone") << "qzone" << 200 << "share_qqzone";
    QTest::newRow("QQ friends") << "qq" << 200 << "share_qqf";
    QTest::newRow("Weibo") << "sina" << 200 << "share_sinawb";
    // The cancelled row expects no event, which the else branch cannot check; the copy-link step
    // below does it.
    QTest::newRow("cancelled") << "qq" << int(SocialService::ResultCancelled) << "";
}

void tst_QNLiveMessagesComposer::shareToEachTarget()
{
    QFETCH(QString, shareType);
    QFETCH(int, result);
    QFETCH(QString, event);

    SocialService &service = SocialService::sharedService();
    // With both apps installed the sheet offers all six targets, in the order the titles check
    // lists.
    service.setInstalled(SocialService::WeChat, true);
    service.setInstalled(SocialService::QQ, true);
    service.setUp(QStringLiteral("57a1b2c3d4e5f60718293a4b"), SocialServiceKeys{});
    service.scriptShareResult(shareType, result);
    showFeed();
    // Cleared after the feed is shown, so only events from the share count.
    m_stats->clear();

    QNShareAnimationView *sheet = openShareSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->titles(), (QStringList{"微信好友", "朋友圈", "QQ空间", "QQ好友", "新浪微博", "复制链接"}));
    // Share types line up with the buttons, so the type's index picks its button.
    const int index = int(sheet->shareTypes().indexOf(shareType));
    QVERIFY(index >= 0);
    sheet->buttons().at(index)->sendTouchUpInside();

    QTRY_COMPARE(service.shareLog().size(), 1);
    const SocialShareRecord record = service.shareLog().at(0);
    const QString storeLink = QNLiveMessagesViewController::storeLinkString();
    QCOMPARE(record.platformName, shareType);
    // The share text is a fixed slogan, a space and the store link; the link is also the shared
    // URL.
    QCOMPARE(record.text, QStringLiteral("盘面异动直播 只做龙头狙击涨停股 ") + storeLink);
    QCOMPARE(record.url, storeLink);
    QVERIFY(!record.image.isNull());
    if (event.isEmpty()) {
        // A report would have been sent at once: one that arrives later is one too many.
        m_feed->shareButton()->sendTouchUpInside();
        QNShareAnimationView *again = m_window->findChild<QNShareAnimationView *>();
        again->buttons().at(int(again->shareTypes().indexOf(QStringLiteral("QNCopyLink"))))->sendTouchUpInside();
        QTRY_VERIFY(hasEvent(m_stats->events(), QStringLiteral("share_CopyLink")));
        QCOMPARE(m_stats->events().size(), 1);
    } else {
        QTRY_VERIFY(hasEvent(m_stats->events(), event));
        QCOMPARE(m_stats->events().size(), 1);
    }
}

void tst_QNLiveMessagesComposer::copyLink()
{
    SocialService::sharedService().setInstalled(SocialService::WeChat, false);
    SocialService::sharedService().setInstalled(SocialService::QQ, false);
    showFeed();
    m_stats->clear();
    QNShareAnimationView *sheet = openShareSheet();
    QVERIFY(sheet);
    // Without WeChat or QQ only the Weibo and copy-link targets remain, so index 1 is copy link.
    QCOMPARE(sheet->shareTypes(), (QStringList{"sina", "QNCopyLink"}));
    sheet->buttons().at(1)->sendTouchUpInside();

    QCOMPARE(Pasteboard::string(), QNLiveMessagesViewController::storeLinkString());
    const QList<QNRecordingStatusHUD::Call> expected{{QNRecordingStatusHUD::Success, QStringLiteral("复制完成"), 0},
                                                     {QNRecordingStatusHUD::DismissWithDelay, QString(), 1.0}};
    // Compared without waiting: the success HUD and its dismissal after 1.0 second are recorded
    // within the tap.
    QCOMPARE(QNRecordingStatusHUD::processRecorder().calls(), expected);
    QTRY_VERIFY(hasEvent(m_stats->events(), QStringLiteral("share_CopyLink")));
    QVERIFY(SocialService::sharedService().shareLog().isEmpty());
}

void tst_QNLiveMessagesComposer::feedShareAfterAnArticleShareCarriesTheFeedsContent_data()
{
    QTest::addColumn<QString>("shareType");
    QTest::newRow("WeChat friends") << "wxsession";
    QTest::newRow("WeChat moments") << "wxtimeline";
    QTest::newRow("QQ Zone") << "qzone";
    QTest::newRow("QQ friends") << "qq";
    QTest::newRow("Weibo") << "sina";
}

// The share service keeps each platform's content for the whole run: a feed share
// after an article's must not carry the article's title or link.
void tst_QNLiveMessagesComposer::feedShareAfterAnArticleShareCarriesTheFeedsContent()
{
    QFETCH(QString, shareType);
    SocialService &service = SocialService::sharedService();
    service.setUp(QStringLiteral("57a1b2c3d4e5f60718293a4b"), SocialServiceKeys{});
    showFeed();

    // Taps the chosen target on the sheet now on screen and waits for it to go, so the next
    // findChild cannot pick up the old sheet.
    const auto choose = [this](const QString &type) {
        QNShareAnimationView *sheet = m_window->findChild<QNShareAnimationView *>();
        QVERIFY(sheet);
        const int index = int(sheet->shareTypes().indexOf(type));
        QVERIFY(index >= 0);
        sheet->buttons().at(index)->sendTouchUpInside();
        QTRY_VERIFY(!m_window->findChild<QNShareAnimationView *>());
    };
    // A web page's share runs first and leaves its title and link with the share service.
    QNWebViewController article(QStringLiteral("http://www.velko.example/article?type=1&from=1"));
    article.shareByApp({{QStringLiteral("title"), QStringLiteral("盘前新闻：外围普涨")},
                        {QStringLiteral("desc"), QStringLiteral("早盘提示")},
                        {QStringLiteral("shareUrl"), QStringLiteral("http://www.velko.example/article?type=1")}});
    choose(shareType);
    QTRY_COMPARE(service.shareLog().size(), 1);

    m_feed->shareButton()->sendTouchUpInside();
    choose(shareType);
    QTRY_COMPARE(service.shareLog().size(), 2);
    const SocialShareRecord record = service.shareLog().at(1);
    const QString storeLink = QNLiveMessagesViewController::storeLinkString();
    QCOMPARE(record.platformName, shareType);
    // The second record must carry the feed's share text and store link, not the article's.
    QCOMPARE(record.text, QNLiveMessagesViewController::shareText());
    QCOMPARE(record.url, storeLink);
    // WeChat and QQ cards are titled with the share text; a Weibo post has no title.
    QCOMPARE(record.title, shareType == QLatin1String("sina") ? QString() : QNLiveMessagesViewController::shareText());
}

void tst_QNLiveMessagesComposer::shareLinksAreEncoded()
{
    // The store link is a fixed prefix followed by the configured storeId.
    QCOMPARE(QNLiveMessagesViewController::storeLinkString(),
             QStringLiteral("https://apps.apple.com/cn/app/id") + QNConfiguration::sharedConfiguration().key("storeId"));
    // An id with a space, ?, & and # checks that such characters stay part of the path instead of
    // starting a query or fragment.
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("storeId"), QStringLiteral("12 34?x=1&y#z"));
    const QUrl link(QNLiveMessagesViewController::storeLinkString());
    QCOMPARE(link.host(), QStringLiteral("apps.apple.com"));
    QCOMPARE(link.path(), QStringLiteral("/cn/app/id12 34?x=1&y#z"));
    QVERIFY(!link.hasQuery());
    QVERIFY(!link.hasFragment());
    // Reloading the configuration drops the storeId set above before later tests read it.
    QNConfiguration::reload();
}

void tst_QNLiveMessagesComposer::composerScreenshot()
{
    showFeed();
    typeQuestion(QStringLiteral("请问半导体板块今天还能追吗？"));
    // The shot is taken with the bar up on the keyboard and Send enabled by the typed text.
    QTRY_VERIFY(m_feed->bottomView()->geometry().bottom() < m_feed->view()->height() - 100);
    QTRY_VERIFY(m_feed->richTextEditor()->isReturnKeyEnabled());
    Screenshot::save(m_window, QStringLiteral("live_feed_composer"));
}

// The moc output included below is needed because the Q_OBJECT class is declared in this .cpp file
// rather than in a header.
VELKO_TEST_MAIN(tst_QNLiveMessagesComposer)
#include "tst_qnlivemessagescomposer.moc"
