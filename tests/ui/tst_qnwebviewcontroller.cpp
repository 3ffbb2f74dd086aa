// velko-test: xvfb
#include "platform/foundation/RepeatingTimer.h"
#include "platform/system/SocialService.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/ArticlePagesStandIn.h"
#include "support/PushStatsStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/WebEngineTest.h"
#include "ui/QNNavigationController.h"
#include "ui/QNShareAnimationView.h"
#include "ui/QNWebViewController.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

namespace {

// Builds the map that shareByApp reads, with the keys title, desc and shareUrl; tests pass empty
// strings through it to see how blank fields are treated.
QVariantMap shareRequest(const QString &title, const QString &desc, const QString &shareUrl)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("desc"), desc}, {QStringLiteral("shareUrl"), shareUrl}};
}

} // namespace

// Each test gets a fresh local server with article pages and a statistics endpoint, a reset social
// service, a cleared progress HUD and pasteboard, and a shown window whose root is set by show().
class tst_QNWebViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void articlePageSharesThroughTheScriptObject();
    void shareLinkIsRefusedAndOpensTheSheet();
    void otherLinksOfTheSchemeAreSwallowed();
    void outsidePageGetsNeitherBridgeNorShareLinks();
    void htmlStringBelongsToTheMainServer();
    void shareToEachPlatform_data();
    void shareToEachPlatform();
    void shareToAPlatformTheDesktopLacks_data();
    void shareToAPlatformTheDesktopLacks();
    void requestWithoutLinkOpensNothing();
    void loadsOnFirstAppearanceOnlyAndReloadsOnPull();
    void wheelPullsTheHeaderOnlyFromThePageTop_data();
    void wheelPullsTheHeaderOnlyFromThePageTop();
    void failedLoadLetsTheHeaderGo();
    void webViewStopsAboveTheTabBar_data();
    void webViewStopsAboveTheTabBar();
    void constructionFromStrings();

private:
    QNWebViewController *open(const QUrl &url);
    QNWebViewController *show(QNWebViewController *controller);
    QVariant evaluate(QNWebViewController *controller, const QString &script);
    void clickElement(QNWebViewController *controller, const QString &id);
    void wheel(QNWebViewController *controller, int notches);
    QNShareAnimationView *sheet() const;
    void choose(QNShareAnimationView *sheet, const QString &shareType);
    bool hasEvent(const QString &suffix) const;

    // Holds the server environment for one test; cleanup() resets it last.
    std::unique_ptr<StandInEnvironment> m_env;
    // Records the statistics events the controller reports, which hasEvent() and the event counts
    // read.
    PushStatsStandIn *m_stats = nullptr;
    // Serves numbered article pages and counts the requests made for them.
    ArticlePagesStandIn *m_articles = nullptr;
    Window *m_window = nullptr;
    // Points at the stack show() put in the window; cleanup() only nulls it after deleting the
    // window and never deletes it on its own.
    NavigationController *m_navigation = nullptr;
};

void tst_QNWebViewController::init()
{
    // Animations are turned off so that sheets and stack changes run no timed transitions during a
    // test.
    QNShareAnimationView::setAnimationsEnabled(false);
    NavigationController::setAnimationsEnabled(false);
    m_env = std::make_unique<StandInEnvironment>();
    // Everything below needs the server up, so the test stops here if it is not listening.
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    // Both helpers register their routes on the one server before any page loads.
    m_stats = new PushStatsStandIn(&m_env->server());
    m_stats->install(m_env->server());
    m_articles = new ArticlePagesStandIn(&m_env->server(), &m_env->server());
    m_articles->install();

    SocialService &social = SocialService::sharedService();
    // The social service is shared across tests, so its log and scripted results are cleared here
    // and again in cleanup().
    social.reset();
    social.setUp(QStringLiteral("velko-test"), {});
    // HUD and pasteboard state would otherwise carry over between tests, in particular the copied
    // link and the HUD log that several tests check.
    ProgressHUD::dismiss();
    ProgressHUD::clearLog();
    Pasteboard::setString(QString());

    m_window = new Window;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_QNWebViewController::cleanup()
{
    // The wheel test turns the manual clock on and leaves through several early returns, so the
    // clock is switched back off here before anything else.
    RepeatingTimer::setManualClock(false);
    // The window goes first, while the server its page was loading from is still up; m_env is
    // reset last.
    delete m_window;
    m_window = nullptr;
    m_navigation = nullptr;
    ProgressHUD::dismiss();
    SocialService::sharedService().reset();
    m_env.reset();
}

// Wraps the controller in a new navigation stack and makes that stack the window's root, which
// shows the controller; m_navigation keeps the stack for later pushes and pops.
QNWebViewController *tst_QNWebViewController::show(QNWebViewController *controller)
{
    m_navigation = new QNNavigationController(controller);
    m_window->setRootViewController(m_navigation);
    return controller;
}

// Shows the page as the root of a stack and waits for it to load.
QNWebViewController *tst_QNWebViewController::open(const QUrl &url)
{
    auto *controller = new QNWebViewController(url);
    // The spy is attached before show() so that a quick first load cannot finish unseen.
    QSignalSpy finished(controller->uiWebView(), &WebView::didFinishLoad);
    show(controller);
    // On timeout the controller is still in the window, but nullptr tells the caller the page
    // never loaded, and each caller QVERIFYs the result.
    if (!finished.wait(20000))
        return nullptr;
    return controller;
}

QVariant tst_QNWebViewController::evaluate(QNWebViewController *controller, const QString &script)
{
    QVariant result;
    bool done = false;
    // MainWorld is the page's own script world, where objects the page defines, such as
    // window.Velko, can be seen.
    controller->uiWebView()->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &r) {
        result = r;
        done = true;
    });
    // Returning a text answer on timeout makes a following comparison fail with a readable value
    // instead of hanging.
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return result;
}

// A real click, where the element shows once it is scrolled into view.
void tst_QNWebViewController::clickElement(QNWebViewController *controller, const QString &id)
{
    const QString find = QStringLiteral("document.getElementById('%1')").arg(id);
    // Centring the element first keeps its box inside the viewport, so the measured centre lies on
    // the visible surface.
    evaluate(controller, find + QStringLiteral(".scrollIntoView({block: 'center'});"));
    // getBoundingClientRect is relative to the viewport, so this returns the click point [x, y] in
    // the surface's coordinates.
    const QVariantList centre = evaluate(controller, QStringLiteral("(function () { var r = %1.getBoundingClientRect();"
                                                                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                                         .arg(find))
                                    .toList();
    QCOMPARE(centre.size(), 2);
    // Mouse input reaches the page through the engine view's focus proxy, its rendering surface.
    QWidget *surface = controller->uiWebView()->engineView()->focusProxy();
    QVERIFY(surface);
    const QPoint point(qRound(centre.at(0).toDouble()), qRound(centre.at(1).toDouble()));
    // A point outside the surface would make the click miss the element without notice, so it is
    // checked first.
    QVERIFY(surface->rect().contains(point));
    QTest::mouseClick(surface, Qt::LeftButton, {}, point);
}

// One notch, as from the window system: to the widget under the pointer (the engine's
// own surface), going up from there to the first one that takes it. (sendEvent() would
// make it a synthetic one, which stays where it is sent.)
void tst_QNWebViewController::wheel(QNWebViewController *controller, int notches)
{
    WebView *webView = controller->uiWebView();
    // The web view's centre, in window coordinates, is where a real wheel would be over the page.
    const QPoint point = webView->mapTo(m_window, webView->rect().center());
    QWidget *under = m_window->childAt(point);
    QVERIFY(under);
    // The deepest widget at that point must belong to the engine view; otherwise the event would
    // go to something laid over it.
    QVERIFY(webView->engineView()->isAncestorOf(under));
    const QPointF local = under->mapFrom(m_window, QPointF(point));
    // A positive vertical angle delta turns the wheel away from the user, toward the page top;
    // each notch is 120, and there is no pixel delta.
    QWheelEvent event(local, m_window->mapToGlobal(QPointF(point)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() on the widget under the pointer lets the event climb to the parents that accept it,
    // as real input does.
    qApp->notify(under, &event);
}

QNShareAnimationView *tst_QNWebViewController::sheet() const
{
    // Returns the open share sheet anywhere under the window, or nullptr, so tests use it both to
    // wait for a sheet and to see it gone.
    return m_window->findChild<QNShareAnimationView *>();
}

void tst_QNWebViewController::choose(QNShareAnimationView *sheet, const QString &shareType)
{
    QVERIFY(sheet);
    // The sheet's buttons are in the same order as its share types, so the type's index picks the
    // button.
    const qsizetype index = sheet->shareTypes().indexOf(shareType);
    QVERIFY(index >= 0);
    Button *button = sheet->buttons().at(index);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

bool tst_QNWebViewController::hasEvent(const QString &suffix) const
{
    // Events are matched by their ending only, so a test names just the action part of a report.
    const QStringList events = m_stats->events();
    return std::any_of(events.cbegin(), events.cend(), [&](const QString &e) { return e.endsWith(suffix); });
}

void tst_QNWebViewController::articlePageSharesThroughTheScriptObject()
{
    // open() requests page 1 once; a count of two would mean the controller loaded it twice.
    const QString address = m_articles->pageAddress(1);
    QNWebViewController *controller = open(QUrl(address));
    QVERIFY(controller);
    QCOMPARE(m_articles->pageRequestCount(), 1);
    QCOMPARE(controller->uiWebView()->title(), QStringLiteral("盘前新闻"));
    // A page from the article server gets the script object, with shareByApp as a function, and
    // has text selection turned off.
    QCOMPARE(evaluate(controller, QStringLiteral("typeof window.Velko.shareByApp")).toString(), QStringLiteral("function"));
    QCOMPARE(evaluate(controller, QStringLiteral("getComputedStyle(document.documentElement).webkitUserSelect")).toString(),
             QStringLiteral("none"));
    // The title is set so the screenshot shows it.
    controller->setTitle(QStringLiteral("盘前新闻"));
    Screenshot::save(m_window, QStringLiteral("webview_article_page"));

    clickElement(controller, QStringLiteral("share"));
    QTRY_VERIFY_WITH_TIMEOUT(sheet(), 10000);
    // The sheet's titles are exactly the controller's list of share type titles.
    QCOMPARE(sheet()->titles(), controller->shareTypeTitles());
    Screenshot::save(m_window, QStringLiteral("webview_article_share_sheet"));
    // The button asked through the script object: the page did not go anywhere.
    QCOMPARE(controller->uiWebView()->url(), QUrl(address));

    choose(sheet(), QString::fromLatin1(QNCopyLink));
    // Copy link puts the page's own address on the pasteboard, shows a success HUD due to dismiss
    // once, reports share_CopyLink and then closes the sheet.
    QCOMPARE(Pasteboard::string(), address);
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Success);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("复制完成"));
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);
    QTRY_VERIFY(hasEvent(QStringLiteral("#action#type=share_CopyLink")));
    QTRY_VERIFY(!sheet());
}

void tst_QNWebViewController::shareLinkIsRefusedAndOpensTheSheet()
{
    const QString address = m_articles->pageAddress(2);
    QNWebViewController *controller = open(QUrl(address));
    QVERIFY(controller);
    // The spy is created after the load, so only the click's refusal is counted.
    QSignalSpy refused(controller->uiWebView(), &WebView::navigationRefused);

    clickElement(controller, QStringLiteral("share-link"));
    QTRY_VERIFY_WITH_TIMEOUT(sheet(), 10000);
    QCOMPARE(refused.size(), 1);
    // The share link uses the webviewapp scheme; the controller refuses to navigate to it and
    // opens the sheet instead.
    QCOMPARE(refused.first().first().toUrl().scheme(), QStringLiteral("webviewapp"));
    QCOMPARE(controller->uiWebView()->url(), QUrl(address));

    // The link's "&" and "=" came through: the whole address is copied.
    choose(sheet(), QString::fromLatin1(QNCopyLink));
    QCOMPARE(Pasteboard::string(), address);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("复制完成"));
}

void tst_QNWebViewController::otherLinksOfTheSchemeAreSwallowed()
{
    QNWebViewController *controller = open(QUrl(m_articles->pageAddress(3)));
    QVERIFY(controller);
    QSignalSpy refused(controller->uiWebView(), &WebView::navigationRefused);
    // A link of the same scheme with host open, not share, is refused as well.
    evaluate(controller, QStringLiteral("location.href = 'webviewapp://open?title=a&shareUrl=http%3A%2F%2Fx';"));
    QVERIFY(refused.wait(10000));
    QCoreApplication::processEvents(); // a sheet would be on its way now
    QVERIFY(!sheet());
    // Page 3's title is still there, so the page did not navigate away.
    QCOMPARE(evaluate(controller, QStringLiteral("document.title")).toString(), QStringLiteral("盘后复盘"));
}

void tst_QNWebViewController::outsidePageGetsNeitherBridgeNorShareLinks()
{
    // The same page, served by another server (another port of the same host).
    StandInServer &server = m_env->server();
    // A different port makes this a different origin from the article pages, although the content
    // is the same.
    const QString outside = server.baseAddress(QStringLiteral("points")) + QStringLiteral("/article?type=1&from=1");
    // The HTML for article 1 is built with the outside address as its own link.
    const QByteArray page = ArticlePagesStandIn::pageHTML(1, QDate::currentDate(), outside);
    server.setReply(QStringLiteral("points"), "/article", ScriptedReply::text(page, "text/html; charset=utf-8"));

    QNWebViewController *controller = open(QUrl(outside));
    QVERIFY(controller);
    QCOMPARE(evaluate(controller, QStringLiteral("typeof window.Velko")).toString(), QStringLiteral("undefined"));

    // Without the object the button falls back to its share link, which is refused too.
    QSignalSpy refused(controller->uiWebView(), &WebView::navigationRefused);
    clickElement(controller, QStringLiteral("share"));
    QVERIFY(refused.wait(10000));
    // Host share is the share link the button falls back to; it is refused without opening a sheet
    // or logging a share.
    QCOMPARE(refused.first().first().toUrl().host(), QStringLiteral("share"));
    QCoreApplication::processEvents();
    QVERIFY(!sheet());
    QCOMPARE(controller->uiWebView()->url(), QUrl(outside));
    QVERIFY(SocialService::sharedService().shareLog().isEmpty());
}

void tst_QNWebViewController::htmlStringBelongsToTheMainServer()
{
    QNWebViewController *controller = QNWebViewController::withHTML(QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>帮助</title></head><body><p>帮助中心</p>"
        "<script>Velko.shareByApp({title: '帮助', desc: '使用说明', shareUrl: location.origin + '/help?a=1&b=2'});"
        "</script></body></html>"));
    // A controller built from a string has no content URL.
    QCOMPARE(controller->contentURL(), QUrl());
    QSignalSpy finished(controller->uiWebView(), &WebView::didFinishLoad);
    show(controller);
    QVERIFY(finished.wait(20000));
    QCOMPARE(controller->uiWebView()->title(), QStringLiteral("帮助"));
    // The page's script calls shareByApp while loading, so the sheet opens without a click, which
    // shows the script object is present for HTML strings.
    QTRY_VERIFY_WITH_TIMEOUT(sheet(), 10000);
    choose(sheet(), QString::fromLatin1(QNCopyLink));
    // location.origin in the string page is the main server's base, and the & in the link survives
    // into the copy.
    QCOMPARE(Pasteboard::string(), m_env->server().baseAddress(QStringLiteral("main")) + QStringLiteral("/help?a=1&b=2"));
}

void tst_QNWebViewController::shareToEachPlatform_data()
{
    QTest::addColumn<QString>("shareType");
    QTest::addColumn<int>("resultCode");
    QTest::addColumn<bool>("linkWithoutScheme");
    QTest::addColumn<QString>("event");
    // resultCode 200 is success; the event column is the report's type, left empty where nothing
    // should be reported.
    QTest::newRow("WeChat friends") << "wxsession" << 200 << true << "share_wxf";
    QTest::newRow("WeChat moments") << "wxtimeline" << 200 << true << "share_wxc";
    QTest::newRow("QQ Zone") << "qzone" << 200 << true << "share_qqzone";
    QTest::newRow("QQ friends") << "qq" << 200 << true << "share_qqf";
    QTest::newRow("Weibo") << "sina" << 200 << false << "share_sinawb";
    QTest::newRow("WeChat cancelled") << "wxsession" << int(SocialService::ResultCancelled) << true << QString();
    QTest::newRow("Weibo failed") << "sina" << int(SocialService::ResultFailed) << false << QString();
}

void tst_QNWebViewController::shareToEachPlatform()
{
    QFETCH(QString, shareType);
    QFETCH(int, resultCode);
    QFETCH(bool, linkWithoutScheme);
    QFETCH(QString, event);

    // about:blank is enough, because shareByApp is called directly and no page content is needed.
    auto *controller = new QNWebViewController(QStringLiteral("about:blank"));
    show(controller);
    // The service will answer this code for this platform instead of its default answer.
    SocialService::sharedService().scriptShareResult(shareType, resultCode);
    const QString link = QStringLiteral("http://www.velko.example/article?type=1&from=1");
    controller->shareByApp(shareRequest(QStringLiteral("盘前新闻"), QStringLiteral("外围普涨"), link));
    choose(sheet(), shareType);

    QTRY_COMPARE(SocialService::sharedService().shareLog().size(), 1);
    const SocialShareRecord record = SocialService::sharedService().shareLog().first();
    QCOMPARE(record.platformName, shareType);
    // The text is the description, a space, then the link.
    QCOMPARE(record.text, QStringLiteral("外围普涨 ") + link);
    QCOMPARE(record.url, linkWithoutScheme ? QStringLiteral("www.velko.example/article?type=1&from=1") : link);
    // WeChat and QQ show the title on their card; Weibo posts the text with the page attached.
    QCOMPARE(record.title, shareType == QLatin1String("sina") ? QString() : QStringLiteral("盘前新闻"));
    // Every row sends an image along with the share.
    QVERIFY(!record.image.isNull());

    if (!event.isEmpty()) {
        QTRY_VERIFY(hasEvent(QStringLiteral("#action#type=") + event));
        // A successful share leads to exactly one statistics event.
        QCOMPARE(m_stats->events().size(), 1);
        return;
    }
    // Nothing is reported for a share that did not happen: the next report is the only one.
    QCoreApplication::processEvents();
    // The second request has an empty title and description; the link alone is enough to reopen
    // the sheet.
    controller->shareByApp(shareRequest(QString(), QString(), link));
    choose(sheet(), QString::fromLatin1(QNCopyLink));
    QTRY_VERIFY(hasEvent(QStringLiteral("#action#type=share_CopyLink")));
    QVERIFY2(m_stats->events().size() == 1, qPrintable(m_stats->events().join(QLatin1Char(' '))));
}

void tst_QNWebViewController::shareToAPlatformTheDesktopLacks_data()
{
    QTest::addColumn<QString>("shareType");
    QTest::addColumn<QString>("message");
    QTest::newRow("WeChat friends") << "wxsession" << "电脑版不能分享到微信好友\n可复制链接后分享";
    QTest::newRow("WeChat moments") << "wxtimeline" << "电脑版不能分享到朋友圈\n可复制链接后分享";
    QTest::newRow("QQ Zone") << "qzone" << "电脑版不能分享到QQ空间\n可复制链接后分享";
    QTest::newRow("QQ friends") << "qq" << "电脑版不能分享到QQ好友\n可复制链接后分享";
    QTest::newRow("Weibo") << "sina" << "电脑版不能分享到新浪微博\n可复制链接后分享";
}

// The desktop has none of the platforms' applications: the share answers so, the user
// reads why nothing happened, and the statistics server hears of no share.
void tst_QNWebViewController::shareToAPlatformTheDesktopLacks()
{
    QFETCH(QString, shareType);
    QFETCH(QString, message);

    auto *controller = new QNWebViewController(QStringLiteral("about:blank"));
    show(controller);
    const QString link = QStringLiteral("http://www.velko.example/article?type=1&from=1");
    controller->shareByApp(shareRequest(QStringLiteral("盘前新闻"), QStringLiteral("外围普涨"), link));
    // No result is scripted here, so the service gives its own answer, which the next check shows
    // is ResultNotAvailable.
    choose(sheet(), shareType);

    QTRY_COMPARE(SocialService::sharedService().shareLog().size(), 1);
    QCOMPARE(SocialService::sharedService().shareLog().first().resultCode, int(SocialService::ResultNotAvailable));
    QTRY_VERIFY(!sheet());
    QVERIFY(ProgressHUD::isVisible());
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Info);
    QCOMPARE(ProgressHUD::currentStatus(), message);
    // One dismissal is scheduled, so the message goes away by itself.
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), 1);
    // Only the first row saves a screenshot.
    if (QTest::currentDataTag() == QLatin1String("WeChat friends"))
        Screenshot::save(m_window, QStringLiteral("webview_share_not_available"));

    // A report would have been sent at once: the copy link's is the only one that comes.
    QCoreApplication::processEvents();
    controller->shareByApp(shareRequest(QString(), QString(), link));
    choose(sheet(), QString::fromLatin1(QNCopyLink));
    QTRY_VERIFY(hasEvent(QStringLiteral("#action#type=share_CopyLink")));
    QVERIFY2(m_stats->events().size() == 1, qPrintable(m_stats->events().join(QLatin1Char(' '))));
}

void tst_QNWebViewController::requestWithoutLinkOpensNothing()
{
    auto *controller = new QNWebViewController(QStringLiteral("about:blank"));
    show(controller);
    // A request with an empty link, and one with no keys at all, both open no sheet.
    controller->shareByApp(shareRequest(QStringLiteral("t"), QStringLiteral("d"), QString()));
    controller->shareByApp({});
    QVERIFY(!sheet());
    // Missing title and description are empty, not a reason to refuse.
    controller->shareByApp({{QStringLiteral("shareUrl"), QStringLiteral("http://a.example/")}});
    QVERIFY(sheet());
    choose(sheet(), QStringLiteral("sina"));
    QTRY_COMPARE(SocialService::sharedService().shareLog().size(), 1);
    // With no description the text is just a space followed by the link.
    QCOMPARE(SocialService::sharedService().shareLog().first().text, QStringLiteral(" http://a.example/"));
}

void tst_QNWebViewController::loadsOnFirstAppearanceOnlyAndReloadsOnPull()
{
    auto *controller = new QNWebViewController(m_articles->pageAddress(1));
    // viewAppearsTime counts appearances and stays 0 until the controller is shown.
    QCOMPARE(controller->viewAppearsTime(), 0u);
    controller->view(); // loaded but not shown: nothing is fetched yet
    QCOMPARE(m_articles->pageRequestCount(), 0);
    WebView *webView = controller->uiWebView();
    QSignalSpy finished(webView, &WebView::didFinishLoad);
    show(controller);
    QVERIFY(finished.wait(20000));
    // The first appearance loads the page once.
    QCOMPARE(controller->viewAppearsTime(), 1u);
    QCOMPARE(m_articles->pageRequestCount(), 1);

    // Another screen over it and back: the page stays as it was.
    evaluate(controller, QStringLiteral("window.scrollTo(0, 200);"));
    // The view's offset follows the page's scroll after the script runs, so it is polled.
    QTRY_COMPARE(webView->contentOffset().y(), 200.0);
    // Pushing without animation covers the page; popping brings it back, which counts as its
    // second appearance.
    m_navigation->pushViewController(new ViewController, false);
    m_navigation->popViewControllerAnimated(false);
    QCOMPARE(controller->viewAppearsTime(), 2u);
    QCOMPARE(webView->contentOffset().y(), 200.0);
    QCOMPARE(m_articles->pageRequestCount(), 1);

    // A pull from the top reloads; the finished load ends the refresh at the top.
    evaluate(controller, QStringLiteral("window.scrollTo(0, 0);"));
    QTRY_COMPARE(webView->contentOffset().y(), 0.0);
    RefreshHeader *header = controller->refreshHeader();
    QVERIFY(header);
    // The header has its own title for each of the idle, pulling and refreshing states.
    QCOMPARE(header->title(RefreshHeader::State::Idle), QStringLiteral("下拉刷新"));
    QCOMPARE(header->title(RefreshHeader::State::Pulling), QStringLiteral("放开后开始刷新"));
    QCOMPARE(header->title(RefreshHeader::State::Refreshing), QStringLiteral("努力刷新中..."));
    QWidget *surface = webView->engineView()->focusProxy();
    // This is a 200-pixel drag down from near the top of the surface, moved in ten 20-pixel steps
    // 10 ms apart and released after 300 ms.
    const QPoint from(180, 80);
    const QPoint to(180, 280);
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(surface, from + (to - from) * step / 10, 10);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to, 300);
    // Releasing the pull starts the refresh and the reload.
    QVERIFY(header->isRefreshing());
    QCOMPARE(header->currentTitle(), QStringLiteral("努力刷新中..."));
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_articles->pageRequestCount(), 2);
    QVERIFY(!header->isRefreshing());
    // The finished reload brings the offset back to 0, hiding the header.
    QTRY_COMPARE(webView->contentOffset().y(), 0.0);

    // Switched off, a pull does nothing; switched on, it works again.
    controller->setEnablePullToRefresh(false);
    // Switching pull-to-refresh off removes the header, and switching it on makes a new one.
    QVERIFY(!controller->refreshHeader());
    controller->setEnablePullToRefresh(true);
    QVERIFY(controller->refreshHeader());
}

void tst_QNWebViewController::wheelPullsTheHeaderOnlyFromThePageTop_data()
{
    QTest::addColumn<int>("scrolledTo");
    QTest::addColumn<bool>("withHeader");
    // The rows are: at the top with a header, scrolled 300 down with a header, and at the top
    // without a header.
    QTest::newRow("page at its top") << 0 << true;
    QTest::newRow("page scrolled down") << 300 << true;
    QTest::newRow("page without a header") << 0 << false;
}

// The wheel reaches the header as a drag does: turned up with the page at its top, it
// pulls the page down under the header, and once the wheel rests the page reloads.
// Anywhere else, and on a page without a header, the wheel is the page's own.
void tst_QNWebViewController::wheelPullsTheHeaderOnlyFromThePageTop()
{
    QFETCH(int, scrolledTo);
    QFETCH(bool, withHeader);

    QNWebViewController *controller = open(QUrl(m_articles->pageAddress(1)));
    QVERIFY(controller);
    controller->setTitle(QStringLiteral("盘前新闻"));
    controller->setEnablePullToRefresh(withHeader);
    WebView *webView = controller->uiWebView();
    QSignalSpy finished(webView, &WebView::didFinishLoad);
    // The page is longer than the view (the view knows it some time after the load).
    QTRY_VERIFY_WITH_TIMEOUT(webView->maximumContentOffset().y() > scrolledTo, 10000);
    evaluate(controller, QStringLiteral("window.scrollTo(0, %1);").arg(scrolledTo));
    // The view's offset is polled until it matches the page's scroll.
    QTRY_COMPARE(webView->contentOffset().y(), qreal(scrolledTo));
    RefreshHeader *header = controller->refreshHeader();
    // The header exists only while pull-to-refresh is on.
    QCOMPARE(header != nullptr, withHeader);

    // The pull past the top ends when the wheel has rested, on the timers' clock.
    RepeatingTimer::setManualClock(true);
    // Three upward notches of 120 each.
    for (int notch = 0; notch < 3; ++notch)
        wheel(controller, 1);

    if (!withHeader) {
        // Without a header the wheel only scrolls the page, which was already at 0, and no drag
        // starts.
        QVERIFY(!webView->isDragging());
        QCOMPARE(webView->contentOffset().y(), 0.0);
        return;
    }
    if (scrolledTo > 0) {
        // From 300 the wheel scrolls the page itself up, so both the page's scrollY and the view's
        // offset drop.
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(controller, QStringLiteral("window.scrollY")).toDouble() < scrolledTo, 10000);
        QTRY_VERIFY(webView->contentOffset().y() < scrolledTo);
        QCOMPARE(header->state(), RefreshHeader::State::Idle);
        // Advancing the full settle time ends the wheel's motion; the header stayed idle, so no
        // refresh or load follows.
        RepeatingTimer::advanceManualClock(std::chrono::milliseconds(ScrollView::kPullSettleMilliseconds));
        // A pull would have started the refresh as the wheel came to rest.
        QVERIFY(!header->isRefreshing());
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        QCOMPARE(m_articles->pageRequestCount(), 1);
        return;
    }

    QCOMPARE(header->state(), RefreshHeader::State::Pulling);
    QCOMPARE(header->currentTitle(), QStringLiteral("放开后开始刷新"));
    QVERIFY(header->isVisible());
    // The offset goes negative by at least the header's height, bringing the whole page down to
    // uncover the header.
    QVERIFY(webView->contentOffset().y() <= -RefreshHeader::kHeight);
    // The page itself has not moved: the whole page came down under the header.
    QCOMPARE(evaluate(controller, QStringLiteral("window.scrollY")).toDouble(), 0.0);
    Screenshot::save(m_window, QStringLiteral("webview_wheel_pull"));
    // One millisecond short of the settle time the header is still pulling, and the last
    // millisecond starts the refresh, so the threshold is exact.
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(ScrollView::kPullSettleMilliseconds - 1));
    QCOMPARE(header->state(), RefreshHeader::State::Pulling);
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1));
    QVERIFY(header->isRefreshing());
    QCOMPARE(header->currentTitle(), QStringLiteral("努力刷新中..."));
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_articles->pageRequestCount(), 2);
    QVERIFY(!header->isRefreshing());
    QTRY_COMPARE(webView->contentOffset().y(), 0.0);
}

void tst_QNWebViewController::failedLoadLetsTheHeaderGo()
{
    ScriptedReply dead;
    // The server closes the connection without any reply, so every load of /dead fails.
    dead.closeWithoutReply = true;
    m_env->server().setReply(QStringLiteral("main"), "/dead", dead);
    auto *controller = new QNWebViewController(m_env->server().baseAddress(QStringLiteral("main")) + QStringLiteral("/dead"));
    QSignalSpy failed(controller->uiWebView(), &WebView::didFailLoad);
    show(controller);
    QVERIFY(failed.wait(20000));
    // A failed load shows nothing in the HUD.
    QVERIFY(ProgressHUD::log().isEmpty()); // not reported to the user

    RefreshHeader *header = controller->refreshHeader();
    // A refresh starts a second load of the same address, which fails too.
    header->beginRefreshing();
    QVERIFY(header->isRefreshing());
    QVERIFY(failed.wait(20000));
    // The failure ends the refresh instead of leaving the header refreshing.
    QVERIFY(!header->isRefreshing());
    // The two requests are the first load and the refresh.
    QCOMPARE(m_env->server().requests(QStringLiteral("main"), "/dead").size(), 2);
}

void tst_QNWebViewController::webViewStopsAboveTheTabBar_data()
{
    QTest::addColumn<bool>("hidesBottomBar");
    QTest::addColumn<int>("bottomMargin");
    // The tab bar takes 49 pixels at the bottom, while a controller pushed with the bottom bar
    // hidden gives the web view the full height.
    QTest::newRow("page with the tab bar") << false << 49;
    QTest::newRow("pushed without the tab bar") << true << 0;
}

void tst_QNWebViewController::webViewStopsAboveTheTabBar()
{
    QFETCH(bool, hidesBottomBar);
    QFETCH(int, bottomMargin);
    // Here the controller is not put in the window; only its view is resized and shown.
    QNWebViewController controller(QStringLiteral("about:blank"));
    controller.setHidesBottomBarWhenPushed(hidesBottomBar);
    QWidget *view = controller.view();
    view->resize(375, 603);
    view->show();
    QCOMPARE(controller.uiWebView()->parentWidget(), view);
    // With the tab bar the web view is 603 - 49 = 554 high.
    QCOMPARE(controller.uiWebView()->geometry(), QRect(0, 0, 375, 603 - bottomMargin));
    // The scroll view is the web view itself.
    QCOMPARE(controller.scrollViewInWebView(), controller.uiWebView());
}

void tst_QNWebViewController::constructionFromStrings()
{
    QNWebViewController article(m_articles->pageAddress(2));
    QCOMPARE(article.contentURL(), QUrl(m_articles->pageAddress(2)));
    // Pull-to-refresh is on by default.
    QVERIFY(article.enablePullToRefresh());
    // A string that is not a valid URL gives an empty content URL.
    QNWebViewController broken(QStringLiteral("http://exa mple.com/%zz"));
    QCOMPARE(broken.contentURL(), QUrl());
    // The main server address points at this test's main server, the same base that string pages
    // used as their origin in htmlStringBelongsToTheMainServer.
    QCOMPARE(QNWebViewController::mainServerAddress(), QUrl(m_env->server().baseAddress(QStringLiteral("main"))));
}

VELKO_WEBENGINE_TEST_MAIN(tst_QNWebViewController)
#include "tst_qnwebviewcontroller.moc"
