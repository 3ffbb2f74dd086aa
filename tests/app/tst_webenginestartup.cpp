// velko-test: xvfb
// The application started against the stand-in servers with their sample data maps no
// library of the web engine (nor the Qt Quick and QML it stands on) and no GL driver
// until a web page is opened; the first article page of the live tab then loads the
// engine and is drawn on the display, still without a GL driver. The application
// program itself, started on the X display, draws its feed without a GL driver, and
// writes to its environment only while it has one thread.
#include "app/QNAppDelegate.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/net/QNSessionManager.h"
#include "live/QNLiveMessagesViewController.h"
#include "live/QNLiveViewController.h"
#include "platform/net/SessionManager.h"
#include "platform/system/Application.h"
#include "platform/system/URLOpener.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "support/ArticlePagesStandIn.h"
#include "support/DisplayPixels.h"
#include "support/Screenshot.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/WebEngineTest.h"
#include "ui/QNContentView.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNWebViewController.h"

#include "StandInData.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The article pages' summary box, near their top, has this background.
constexpr QRgb kSummaryBox = qRgb(0xff, 0xf7, 0xf7);

// The file names of the libraries mapped into a process that `pattern` finds.
QStringList mappedLibraries(const QRegularExpression &pattern, qint64 pid = 0)
{
    QFile maps(pid ? QStringLiteral("/proc/%1/maps").arg(pid) : QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(line));
        if (match.hasMatch() && !found.contains(match.captured(0)))
            found << match.captured(0);
    }
    return found;
}

// The engine's libraries and those it brings.
QStringList mappedEngineLibraries(qint64 pid = 0)
{
    static const QRegularExpression engine(QStringLiteral(R"(/lib(Qt6(WebEngine\w*|Quick\w*|Qml\w*)|velko_webengine)\.so\S*$)"));
    return mappedLibraries(engine, pid);
}

// GL drivers: Mesa's DRI drivers and the LLVM they compile with, and the vendor libraries
// that libglvnd's small dispatch libraries (libGLX, libEGL, libOpenGL) open for a display.
QStringList mappedGLDrivers(qint64 pid = 0)
{
    static const QRegularExpression driver(
        QStringLiteral(R"(/(dri/\w+|libGLX_\w+|libEGL_\w+|libLLVM[-\w.]*|libgallium[-\w.]*|libnvidia-\w+)\.so\S*$)"));
    return mappedLibraries(driver, pid);
}

// The application program as a user starts it, against the stand-in servers with their
// sample data and a data folder of its own, on the platform asked for.
class ApplicationProgram
{
public:
    ApplicationProgram()
        : m_data(&m_server)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { m_console += m_process.readAllStandardError(); });
    }
    ~ApplicationProgram() { stop(); }

    // Starts it with `extra` beside the test's own environment; true once its first feed
    // message is drawn.
    bool startUpToTheFeed(const QString &platform, const QProcessEnvironment &extra = {})
    {
        if (!m_server.isListening() || !m_folder.isValid())
            return false;
        m_data.install();
        const QString config = m_folder.filePath(QStringLiteral("velko.ini"));
        {
            QSettings settings(config, QSettings::IniFormat);
            settings.beginGroup(QStringLiteral("servers"));
            for (const QString &role : StandInServer::allRoles())
                settings.setValue(role, m_server.baseAddress(role));
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        // What the program chooses itself, not a choice of the environment the test runs in.
        environment.remove(QStringLiteral("QT_XCB_GL_INTEGRATION"));
        environment.insert(QStringLiteral("VELKO_HOME"), m_folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("VELKO_CONFIG"), config);
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velko.startup.info=true"));
        // No desktop session bus: on an X display D-Bus would start one of its own for the
        // keychain, and a keyring daemon with it.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        environment.insert(extra);
        m_process.setProcessEnvironment(environment);
        m_process.start(qEnvironmentVariable("VELKO_APP_PATH"), {});
        if (!m_process.waitForStarted())
            return false;
        return QTest::qWaitFor([this] { return m_console.contains("first feed message drawn") || !isRunning(); }, 60000)
            && isRunning();
    }

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }
    QByteArray console() const { return m_console + m_process.errorString().toLocal8Bit(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    StandInServer m_server;
    StandInData m_data;
    QTemporaryDir m_folder;
    QProcess m_process;
    QByteArray m_console;
};

} // namespace

class tst_WebEngineStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void applicationProgramDrawsTheFeedWithoutGLDriver();
    void applicationProgramWritesItsEnvironmentBeforeItsThreads_data();
    void applicationProgramWritesItsEnvironmentBeforeItsThreads();
    void startedProgramsGetTheUsersEnvironment();
    void engineLoadsWithTheFirstWebPage();
};

void tst_WebEngineStartup::initTestCase()
{
    NavigationController::setAnimationsEnabled(false);
    QNAppDelegate::setLaunchPauseMilliseconds(0);
}

void tst_WebEngineStartup::applicationProgramDrawsTheFeedWithoutGLDriver()
{
    // The program as a user starts it, on the X display this test runs on.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "runs on an X display (xvfb-run)");
    ApplicationProgram app;
    const bool running = app.startUpToTheFeed(QStringLiteral("xcb"));
    const QStringList drivers = running ? mappedGLDrivers(app.processId()) : QStringList();
    const QStringList engine = running ? mappedEngineLibraries(app.processId()) : QStringList();
    app.stop();

    QVERIFY2(running, app.console().constData());
    QVERIFY2(drivers.isEmpty(), qPrintable(drivers.join(QLatin1Char(' '))));
    QVERIFY2(engine.isEmpty(), qPrintable(engine.join(QLatin1Char(' '))));
}

void tst_WebEngineStartup::applicationProgramWritesItsEnvironmentBeforeItsThreads_data()
{
    QTest::addColumn<QString>("platform");
    // The display connection has a reader thread of its own from the start.
    QTest::newRow("X display") << QStringLiteral("xcb");
    QTest::newRow("off screen") << QStringLiteral("offscreen");
}

// glibc's setenv and unsetenv are not safe against a getenv on another thread, and the
// start-up's warm-up (fontconfig), the display's reader and QtDBus read the environment
// on theirs. Every write the program makes, up to its first feed message and through its
// end, is written down with the number of its threads at that moment.
void tst_WebEngineStartup::applicationProgramWritesItsEnvironmentBeforeItsThreads()
{
    QFETCH(QString, platform);
    const QString recorder = qEnvironmentVariable("VELKO_ENV_WRITES_RECORDER");
    QVERIFY2(QFileInfo::exists(recorder), qPrintable(recorder));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("writes"));
    QProcessEnvironment extra;
    const QString preloaded = qEnvironmentVariable("LD_PRELOAD");
    extra.insert(QStringLiteral("LD_PRELOAD"), preloaded.isEmpty() ? recorder : recorder + QLatin1Char(':') + preloaded);
    extra.insert(QStringLiteral("VELKO_ENV_WRITES_LOG"), log);

    ApplicationProgram app;
    const bool running = app.startUpToTheFeed(platform, extra);
    const QByteArray pid = "pid=" + QByteArray::number(app.processId()) + ' ';
    app.stop();
    QVERIFY2(running, app.console().constData());

    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QByteArrayList ofTheProgram;
    for (const QByteArray &line : written.readAll().split('\n')) {
        if (line.startsWith(pid))
            ofTheProgram << line.mid(pid.size());
    }
    QVERIFY2(ofTheProgram.value(0) == "recording", ofTheProgram.join('\n').constData());
    QByteArrayList late;
    for (const QByteArray &line : std::as_const(ofTheProgram).mid(1)) {
        if (!line.endsWith(" threads=1"))
            late << line;
    }
    QVERIFY2(late.isEmpty(), late.join('\n').constData());
}

// The process is prepared as the application's main() prepares it. What keeps the
// display's GL integration unloaded is this process's own: a program it starts (the
// browser for the store page, through the desktop's opener of addresses) gets the
// environment the process was given, and a Qt Quick program on X11 aborts without GL.
void tst_WebEngineStartup::startedProgramsGetTheUsersEnvironment()
{
    // What the process was started with (a user's own choice stays theirs and goes on).
    QFile initial(QStringLiteral("/proc/self/environ"));
    QVERIFY(initial.open(QIODevice::ReadOnly));
    QByteArray given;
    for (const QByteArray &entry : initial.readAll().split('\0')) {
        if (entry.startsWith("QT_XCB_GL_INTEGRATION="))
            given = entry;
    }
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString record = bin.filePath(QStringLiteral("environment"));
    // The desktop's opener, found first on the path: it writes down what it was given.
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write(QStringLiteral("#!/bin/sh\n{ echo \"opened $1\"; env; } > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(record)
                     .toLocal8Bit());
    opener.close();
    QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const auto restorePath = qScopeGuard([path] { qputenv("PATH", path); });

    URLOpener::setHandler(nullptr);
    QVERIFY(URLOpener::openURL(QUrl(QStringLiteral("https://apps.example/cn/app/velko"))));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 15000);
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QByteArray environment = recorded.readAll();
    QVERIFY2(environment.startsWith("opened https://apps.example/cn/app/velko\n"), environment.constData());
    QVERIFY2(environment.contains("\nPATH="), environment.constData());
    if (given.isEmpty())
        QVERIFY2(!environment.contains("QT_XCB_GL_INTEGRATION"), environment.constData());
    else
        QVERIFY2(environment.contains('\n' + given + '\n'), environment.constData());
}

void tst_WebEngineStartup::engineLoadsWithTheFirstWebPage()
{
    // The engine's notice that it composites with the CPU, which is how pages are drawn
    // here, does not reach the console as if the page had failed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("graphics backend")));
    // Nothing of the engine nor a GL driver before the application starts.
    QCOMPARE(mappedEngineLibraries(), QStringList());
    QCOMPARE(mappedGLDrivers().join(QLatin1Char(' ')), QString());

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
    QCOMPARE(mappedGLDrivers().join(QLatin1Char(' ')), QString());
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
    // The page reaches the display: the engine draws it with the CPU and brings no GL driver.
    QTRY_VERIFY_WITH_TIMEOUT(pixelsOnDisplay(web, kSummaryBox) > 2000, 15000);
    QCOMPARE(mappedGLDrivers().join(QLatin1Char(' ')), QString());
    Screenshot::save(window, QStringLiteral("webenginestartup-article"));

    delete delegate;
    Application::resetSharedApplication();
    QNSessionManager::resetSharedSessionManagers();
    SessionManager::resetSharedNetworkAccessManager();
}

VELKO_WEBENGINE_TEST_MAIN(tst_WebEngineStartup)
#include "tst_webenginestartup.moc"
