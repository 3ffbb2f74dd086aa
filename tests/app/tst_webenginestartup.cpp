// velko-test: xvfb
// The application started against the stand-in servers with their sample data maps no
// library of the web engine (nor the Qt Quick and QML it stands on) until a web page
// is opened; the first article page of the live tab then loads the engine and shows.
#include "app/QNAppDelegate.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/net/QNSessionManager.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/QNLiveViewController.h"
#include "platform/net/SessionManager.h"
#include "platform/system/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/ArticlePagesStandIn.h"
#include "support/Screenshot.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/WebEngineTest.h"
#include "ui/QNContentView.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNWebViewController.h"

#include "StandInData.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// The file names of the engine's libraries (and those it brings) mapped into this process.
QStringList mappedEngineLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    static const QRegularExpression engine(QStringLiteral(R"(/lib(Qt6(WebEngine\w*|Quick\w*|Qml\w*)|velko_webengine)\.so\S*$)"));
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = engine.match(QString::fromUtf8(line));
        if (match.hasMatch() && !found.contains(match.captured(0)))
            found << match.captured(0);
    }
    return found;
}

} // namespace

class tst_WebEngineStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void engineLoadsWithTheFirstWebPage();
};

void tst_WebEngineStartup::initTestCase()
{
    NavigationController::setAnimationsEnabled(false);
    QNAppDelegate::setLaunchPauseMilliseconds(0);
}

void tst_WebEngineStartup::engineLoadsWithTheFirstWebPage()
{
    // Nothing of the engine before the application starts.
    QCOMPARE(mappedEngineLibraries(), QStringList());

    TestHome home;
    Application::resetSharedApplication();
    Application::sharedApplication().setDesktopNotificationsEnabled(false);
    SessionManager::resetSharedNetworkAccessManager();
    QNSessionManager::resetSharedSessionManagers();
    StandInServer server;
    QVERIFY(server.isListening());
    server.applyToConfiguration();
    StandInData data(&server);
    data.install();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);

    auto *delegate = new QNAppDelegate;
    Application &app = Application::sharedApplication();
    QVERIFY(app.launch(delegate));
    Window *window = delegate->window();
    QVERIFY(window);
    auto *live = window->findChild<QNLiveViewController *>();
    QVERIFY(live);
    QNLiveMessagesViewController *feed = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((feed = live->messagesViewController()) && feed->tableView()->numberOfRows(0) > 0, 15000);

    // The feed is up and has polled: still no engine, and the article pages are not made.
    const qsizetype before = server.requests(QStringLiteral("main")).size();
    QVERIFY(QMetaObject::invokeMethod(feed, "loadModelUpdates"));
    QTRY_VERIFY(server.requests(QStringLiteral("main")).size() >= before + 2);
    QCOMPARE(mappedEngineLibraries(), QStringList());
    QNContentView *pages = live->scrollPageView()->contentView();
    QCOMPARE(pages->cachedIndexes(), QList<int>{0});
    QVERIFY(window->findChildren<WebView *>().isEmpty());

    // The first article page opens the engine, and its page loads.
    live->scrollPageView()->setSelectedIndex(1, false);
    QNWebViewController *article = nullptr;
    QTRY_VERIFY((article = qobject_cast<QNWebViewController *>(pages->cachedChildViewController(1))));
    WebView *web = article->uiWebView();
    QVERIFY(web->hasEngine());
    QTRY_VERIFY_WITH_TIMEOUT(!web->isLoading() && web->title() == ArticlePagesStandIn::pageTitle(1), 30000);
    const QStringList mapped = mappedEngineLibraries();
    const QString names = mapped.join(QLatin1Char(' '));
    QVERIFY2(names.contains(QStringLiteral("libQt6WebEngineCore.so")), qPrintable(names));
    QVERIFY2(names.contains(QStringLiteral("velko_webengine")), qPrintable(names));
    Screenshot::save(window, QStringLiteral("webenginestartup-article"));

    delete delegate;
    Application::resetSharedApplication();
    QNSessionManager::resetSharedSessionManagers();
    SessionManager::resetSharedNetworkAccessManager();
}

VELKO_WEBENGINE_TEST_MAIN(tst_WebEngineStartup)
#include "tst_webenginestartup.moc"
