// The application signed in and used against the stand-in servers with their sample
// data: afterwards no session id, password, SMS code or device token may be found in
// the data folder (user defaults, cookie store, URL and image caches, …) outside the
// keychain's own private file, nor in anything printed to the console.
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "app/QNAppDelegate.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/net/QNSessionManager.h"
#include "live/QNLiveMessagesViewController.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/SessionManager.h"
#include "platform/system/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/AccountStandIn.h"
#include "support/ConsoleCapture.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"
#include "ui/QNTextField.h"

#include "StandInData.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

namespace {

// What the application printed: the console less the lines of the in-process stand-in
// servers, which log each request they receive and announce the SMS code they
// "send" (the user's phone, not the application).
QByteArray applicationOutput(const QByteArray &console)
{
    static const QRegularExpression standInLine(QStringLiteral("^(velko-standin: .*|code for \\S+: \\S+)$"));
    QByteArray kept;
    for (const QByteArray &line : console.split('\n')) {
        if (!standInLine.match(QString::fromUtf8(line)).hasMatch())
            kept += line + '\n';
    }
    return kept;
}

// The forms a secret may take on disk or in a log line.
QList<QByteArray> formsOf(const QString &secret)
{
    const QByteArray utf8 = secret.toUtf8();
    return {utf8, utf8.toPercentEncoding(), utf8.toBase64(QByteArray::OmitTrailingEquals)};
}

} // namespace

class tst_NoSecretsStored : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void signInAndUseLeaveNoSecretBehind();
};

void tst_NoSecretsStored::initTestCase()
{
    NavigationController::setAnimationsEnabled(false);
    QNAppDelegate::setLaunchPauseMilliseconds(0);
}

void tst_NoSecretsStored::signInAndUseLeaveNoSecretBehind()
{
    const QString smsCode = QStringLiteral("583019");
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    QString sid;
    QByteArray consoleText;
    TestHome home;
    {
        ConsoleCapture console;
        Application::resetSharedApplication();
        Application::sharedApplication().setDesktopNotificationsEnabled(false);
        SessionManager::resetSharedNetworkAccessManager();
        QNSessionManager::resetSharedSessionManagers();
        StandInServer server;
        QVERIFY(server.isListening());
        server.applyToConfiguration();
        StandInData data(&server);
        data.install();
        auto *accounts = data.findChild<AccountStandIn *>();
        QVERIFY(accounts);
        accounts->setVerificationCode(smsCode);
        QNAuthManagementEngine::sharedEngine().cleanStoredData();
        QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);

        // Start-up: the shell, the feed, push registration with the device token.
        auto *delegate = new QNAppDelegate;
        Application &app = Application::sharedApplication();
        QVERIFY(app.launch(delegate));
        Window *window = delegate->window();
        QVERIFY(window);
        auto *feed = window->findChild<QNLiveMessagesViewController *>();
        QVERIFY(feed);
        QTRY_VERIFY_WITH_TIMEOUT(feed->tableView()->numberOfRows(0) > 0, 15000);
        QTRY_VERIFY(!Application::remoteNotificationDeviceToken().isEmpty());

        // Sign in through the screen, as the user does.
        auto *tabs = qobject_cast<TabBarController *>(window->rootViewController());
        QVERIFY(tabs);
        auto *navigation = qobject_cast<NavigationController *>(tabs->selectedViewController());
        QVERIFY(navigation);
        auto *login = new QNLoginViewController;
        navigation->pushViewController(login, false);
        auto *form = login->view()->findChild<QNLoginView *>();
        QVERIFY(form);
        form->userTextField()->setText(demo.phone);
        form->passwordTextField()->setText(demo.password);
        form->loginButton()->sendTouchUpInside();
        QTRY_VERIFY_WITH_TIMEOUT(QNAuthManagementEngine::sharedEngine().loginState() == QNLoginStateLoggedIn, 15000);
        sid = QNAuthManagementEngine::sharedEngine().sid();
        QVERIFY(!sid.isEmpty());

        // An SMS code asked for and sent with a registration.
        bool registered = false;
        QNUserIDLoader::achieveVerifyCode(
            QStringLiteral("13900139000"), QString(),
            [&](const QString &token, const QString &publicKey) {
                QNUserIDLoader::registerPhoneNumber(QStringLiteral("13900139000"), smsCode, QStringLiteral("pw-9d2k"),
                                                    QStringLiteral("新用户"), token, publicKey,
                                                    [&registered] { registered = true; },
                                                    [&registered](const Error &) { registered = true; });
            },
            [&registered](const Error &) { registered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(registered, 15000);

        // Some use: the feed's ticks (now with the session), the profile on becoming active again.
        const QString main = QStringLiteral("main");
        for (int i = 0; i < 3; ++i) {
            const qsizetype before = server.requests(main).size();
            QVERIFY(QMetaObject::invokeMethod(feed, "loadModelUpdates"));
            QTRY_VERIFY(server.requests(main).size() > before);
        }
        const qsizetype profiles = server.requests(main, "/profile").size();
        app.enterBackground();
        app.enterForeground();
        QTRY_VERIFY_WITH_TIMEOUT(server.requests(main, "/profile").size() > profiles, 15000);

        Keychain::waitForPendingWrites();
        UserDefaults::standardUserDefaults().synchronize();
        delete delegate;
        Application::resetSharedApplication();
        QNSessionManager::resetSharedSessionManagers();
        SessionManager::resetSharedNetworkAccessManager();
        consoleText = applicationOutput(console.text());
    }

    QStringList secrets{sid, demo.password, QStringLiteral("pw-9d2k"), smsCode};
    const QByteArray token = Application::remoteNotificationDeviceToken();
    QVERIFY(!token.isEmpty());
    secrets << QString::fromLatin1(token.toHex());

    QStringList scanned;
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The keychain's private file is where secrets belong when no Secret Service answers.
        if (path == Keychain::fileName())
            continue;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        scanned << QDir(home.path()).relativeFilePath(path);
        for (const QString &secret : secrets) {
            for (const QByteArray &form : formsOf(secret))
                QVERIFY2(!content.contains(form), qPrintable(QStringLiteral("a secret in %1").arg(scanned.last())));
        }
    }
    // The folder was used: the defaults and the cookie store are among them (polled
    // replies are kept off the disk cache, so it may hold nothing yet).
    QVERIFY2(scanned.contains(QStringLiteral("defaults.ini")), qPrintable(scanned.join(u' ')));
    QVERIFY2(scanned.contains(QStringLiteral("cookies.txt")), qPrintable(scanned.join(u' ')));
    for (const QString &secret : secrets) {
        for (const QByteArray &form : formsOf(secret))
            QVERIFY2(!consoleText.contains(form), consoleText.constData());
    }
}

VELKO_TEST_MAIN(tst_NoSecretsStored)
#include "tst_nosecretsstored.moc"
