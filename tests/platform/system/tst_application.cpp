/*
 * Tests the shared Application object as it drives an ApplicationDelegate: launch, the active,
 * inactive and background transitions, the badge number shown in the window title, device-token
 * registration, remote pushes and URL opening. RecordingDelegate appends each call's name together
 * with the application state at that moment, and keeps the last token, error, payload and URL, so
 * each test can compare the exact sequence. init makes a fresh test home, resets the shared
 * application, and creates a new delegate and a window titled "Velko". cleanup resets the
 * application first, then deletes the window and delegate it was given.
 */
#include "platform/foundation/Keychain.h"
#include "platform/system/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {
// Records what the application object tells its delegate, with the state at each call.
class RecordingDelegate : public QObject, public ApplicationDelegate
{
public:
    // calls and states run in parallel: states[i] is the application state seen when calls[i] was
    // recorded.
    QStringList calls;
    QList<Application::State> states;
    QByteArray token;
    Error error;
    QVariantMap payload;
    QUrl url;
    QString urlText;

    // Every delegate override goes through here, so a call and its state are always appended
    // together.
    void record(Application &app, const QString &call)
    {
        calls << call;
        states << app.applicationState();
    }
    bool didFinishLaunchingWithOptions(Application &app, const QVariantMap &) override
    {
        record(app, QStringLiteral("launch"));
        return true;
    }
    bool openURL(Application &app, const QUrl &u, const QString &, const QVariant &annotation) override
    {
        record(app, QStringLiteral("openURL"));
        url = u;
        // The original text arrives in the annotation map under kApplicationOpenURLTextKey;
        // openURLText compares it with the trimmed input.
        urlText = annotation.toMap().value(kApplicationOpenURLTextKey).toString();
        return true;
    }
    void applicationDidBecomeActive(Application &app) override { record(app, QStringLiteral("active")); }
    void applicationWillResignActive(Application &app) override { record(app, QStringLiteral("resign")); }
    void applicationDidEnterBackground(Application &app) override { record(app, QStringLiteral("background")); }
    void applicationWillEnterForeground(Application &app) override { record(app, QStringLiteral("foreground")); }
    void didRegisterForRemoteNotificationsWithDeviceToken(Application &app, const QByteArray &t) override
    {
        record(app, QStringLiteral("token"));
        token = t;
    }
    void didFailToRegisterForRemoteNotificationsWithError(Application &app, const Error &e) override
    {
        record(app, QStringLiteral("tokenFailed"));
        error = e;
    }
    void didReceiveRemoteNotification(Application &app, const QVariantMap &p, FetchCompletionHandler done) override
    {
        record(app, QStringLiteral("push"));
        payload = p;
        // The completion is optional; when present it always gets NewData, which
        // openedPushIsDeliveredInactive checks.
        if (done)
            done(BackgroundFetchResultNewData);
    }
};
} // namespace

class tst_Application : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void launchThenActiveOnce();
    void minimiseAndRestore();
    void focusChangesDoNotActivate();
    void badgeInWindowTitle_data();
    void badgeInWindowTitle();
    void deviceTokenIsStable();
    void deviceTokenUnstorable();
    void openedPushIsDeliveredInactive();
    void pushWithoutDelegate();
    void openURLText_data();
    void openURLText();

private:
    std::unique_ptr<TestHome> m_home;
    // Owned by the fixture: created in init and deleted in cleanup.
    RecordingDelegate *m_delegate = nullptr;
    Window *m_window = nullptr;
};

void tst_Application::init()
{
    m_home = std::make_unique<TestHome>();
    // Reset before the delegate exists, so every test begins with a new shared application and
    // none of the previous test's state.
    Application::resetSharedApplication();
    m_delegate = new RecordingDelegate;
    m_window = new Window;
    m_window->setWindowTitle(QStringLiteral("Velko"));
}

void tst_Application::cleanup()
{
    Application::resetSharedApplication();
    delete m_window;
    delete m_delegate;
    m_home.reset();
}

void tst_Application::launchThenActiveOnce()
{
    Application &app = Application::sharedApplication();
    // A freshly created application reads Inactive until it is launched.
    QCOMPARE(app.applicationState(), Application::StateInactive);
    app.makeKeyAndVisible(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The window is shown and exposed before launch; the first launch returns true and produces
    // "launch" followed by "active".
    QVERIFY(app.launch(m_delegate));
    QCOMPARE(m_delegate->calls, (QStringList{"launch", "active"}));
    QCOMPARE(app.applicationState(), Application::StateActive);
    // Showing again while active is no new activation.
    m_window->show();
    // A second launch returns false and adds no calls, so launch and activation each happen only
    // once.
    QVERIFY(!app.launch(m_delegate));
    QCOMPARE(m_delegate->calls, (QStringList{"launch", "active"}));
}

void tst_Application::minimiseAndRestore()
{
    Application &app = Application::sharedApplication();
    app.makeKeyAndVisible(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    app.launch(m_delegate);
    // The launch calls are cleared so the lists hold only the transitions caused by minimising.
    m_delegate->calls.clear();
    m_delegate->states.clear();

    m_window->setWindowState(Qt::WindowMinimized);
    // QTRY because the window state change reaches the application through events, not inside
    // setWindowState.
    QTRY_COMPARE(app.applicationState(), Application::StateBackground);
    QCOMPARE(m_delegate->calls, (QStringList{"resign", "background"}));

    m_delegate->calls.clear();
    m_delegate->states.clear();
    m_window->setWindowState(Qt::WindowNoState);
    m_window->show();
    QTRY_COMPARE(app.applicationState(), Application::StateActive);
    // Foreground first, then active, once each.
    QCOMPARE(m_delegate->calls, (QStringList{"foreground", "active"}));
    // The foreground call is recorded while the state still reads Background, so the delegate
    // hears it before the state moves on.
    QCOMPARE(m_delegate->states.first(), Application::StateBackground);
}

void tst_Application::focusChangesDoNotActivate()
{
    Application &app = Application::sharedApplication();
    app.makeKeyAndVisible(m_window);
    app.launch(m_delegate);
    m_delegate->calls.clear();

    // Focus moving to another window, plus synthetic deactivate and activate events on the main
    // window, must not count as a resign or an activation.
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(m_window, &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(m_window, &activate);
    m_window->activateWindow();
    // Delivers any queued events before the check, so a late transition would still show up in
    // calls.
    QCoreApplication::processEvents();
    QVERIFY(m_delegate->calls.isEmpty());
    QCOMPARE(app.applicationState(), Application::StateActive);
}

void tst_Application::badgeInWindowTitle_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("title");
    QTest::newRow("three") << 3 << 3 << "Velko (3)";
    QTest::newRow("zero shows the plain title") << 0 << 0 << "Velko";
    // Expected titles: 3 gives "Velko (3)", while 0 and -2 both keep 0 and show the bare title.
    QTest::newRow("negative counts as zero") << -2 << 0 << "Velko";
}

void tst_Application::badgeInWindowTitle()
{
    QFETCH(int, number);
    QFETCH(int, kept);
    QFETCH(QString, title);
    Application &app = Application::sharedApplication();
    app.makeKeyAndVisible(m_window);
    // Starting from 7 ensures the zero and negative rows actually remove an existing suffix rather
    // than never adding one.
    app.setApplicationIconBadgeNumber(7);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Velko (7)"));
    app.setApplicationIconBadgeNumber(number);
    // The getter returns the clamped value, so -2 reads back as 0.
    QCOMPARE(app.applicationIconBadgeNumber(), kept);
    QCOMPARE(m_window->windowTitle(), title);
}

void tst_Application::deviceTokenIsStable()
{
    Application &app = Application::sharedApplication();
    app.setDelegate(m_delegate);
    app.registerUserNotificationSettings(7);
    app.registerForRemoteNotifications();
    // The answer comes later, never inside the call.
    QVERIFY(m_delegate->calls.isEmpty());
    // QTRY waits for the later delivery; exactly one "token" call is expected.
    QTRY_COMPARE(m_delegate->calls, QStringList{"token"});
    const QByteArray first = m_delegate->token;
    // 32 bytes that are not all zero.
    QCOMPARE(first.size(), 32);
    QVERIFY(first != QByteArray(32, '\0'));
    // The token is a keychain secret, not a preference.
    QFile defaults(m_home->path() + QStringLiteral("/defaults.ini"));
    // Runs only if defaults.ini exists; it must not contain the token's hex form.
    if (defaults.open(QIODevice::ReadOnly))
        QVERIFY(!defaults.readAll().contains(first.toHex()));

    // A new process (a new application object) gets the same token.
    Application::resetSharedApplication();
    Application &again = Application::sharedApplication();
    again.setDelegate(m_delegate);
    // Calls are cleared so the second registration's answer is compared on its own.
    m_delegate->calls.clear();
    again.registerForRemoteNotifications();
    QTRY_COMPARE(m_delegate->calls, QStringList{"token"});
    QCOMPARE(m_delegate->token, first);

    // Another device (another data folder) gets another token.
    m_home->reset();
    // Read through the static accessor after the home is reset, with no registration round trip.
    QVERIFY(Application::remoteNotificationDeviceToken() != first);
}

void tst_Application::deviceTokenUnstorable()
{
    // A keychain that cannot be written: registration fails, once, with an error.
    QDir(m_home->path()).mkpath(QStringLiteral("keychain.json/blocked"));
    Application &app = Application::sharedApplication();
    app.setDelegate(m_delegate);
    app.registerForRemoteNotifications();
    // keychain.json was created as a folder above, so the keychain file cannot be written; exactly
    // one "tokenFailed" call is expected.
    QTRY_COMPARE(m_delegate->calls, QStringList{"tokenFailed"});
    QVERIFY(!m_delegate->error.isNull());
}

void tst_Application::openedPushIsDeliveredInactive()
{
    Application &app = Application::sharedApplication();
    app.makeKeyAndVisible(m_window);
    app.launch(m_delegate);
    // enterBackground sets the state directly, with no window events involved.
    app.enterBackground();
    QCOMPARE(app.applicationState(), Application::StateBackground);
    m_delegate->calls.clear();
    m_delegate->states.clear();

    int done = -1;
    const QVariantMap payload{{QStringLiteral("nid"), 7}};
    // The true argument marks the push as one the user opened; the delegate then sees
    // "foreground", "push" and "active" in that order.
    app.receiveRemoteNotification(payload, true, [&done](ApplicationDelegate::BackgroundFetchResult r) { done = r; });
    QCOMPARE(m_delegate->calls, (QStringList{"foreground", "push", "active"}));
    // The push itself is delivered while the state is Inactive, between the foreground and active
    // calls.
    QCOMPARE(m_delegate->states.at(1), Application::StateInactive);
    QCOMPARE(m_delegate->payload, payload);
    QCOMPARE(done, int(ApplicationDelegate::BackgroundFetchResultNewData));
    QCOMPARE(app.applicationState(), Application::StateActive);

    // Arriving while in front: delivered as it is, state unchanged.
    m_delegate->calls.clear();
    m_delegate->states.clear();
    // Without the opened flag and with no completion, only "push" is recorded.
    app.receiveRemoteNotification(payload, false);
    QCOMPARE(m_delegate->calls, QStringList{"push"});
    QCOMPARE(m_delegate->states.first(), Application::StateActive);
}

void tst_Application::pushWithoutDelegate()
{
    Application &app = Application::sharedApplication();
    // With no delegate set, the completion still runs and gets NoData, and openURL returns false.
    int done = -1;
    app.receiveRemoteNotification({{QStringLiteral("nid"), 1}}, true,
                                  [&done](ApplicationDelegate::BackgroundFetchResult r) { done = r; });
    QCOMPARE(done, int(ApplicationDelegate::BackgroundFetchResultNoData));
    QVERIFY(!app.openURL(QStringLiteral("velko://replay")));
}

void tst_Application::openURLText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("own scheme keeps its case") << "velko://newsBefore" << true;
    QTest::newRow("surrounding blanks dropped") << "  velko://replay \n" << true;
    QTest::newRow("no scheme") << "newsBefore" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("garbage") << "::::" << false;
    // Only text that parses as a URL with a scheme, after trimming, is delivered; a space inside
    // it makes it invalid.
    QTest::newRow("invalid characters") << "velko://ne ws" << false;
}

void tst_Application::openURLText()
{
    QFETCH(QString, text);
    QFETCH(bool, delivered);
    Application &app = Application::sharedApplication();
    app.setDelegate(m_delegate);
    // openURL's result matches whether the delegate was called.
    QCOMPARE(app.openURL(text), delivered);
    QCOMPARE(m_delegate->calls.contains(QStringLiteral("openURL")), delivered);
    if (delivered) {
        // The delegate gets the trimmed text and a URL parsed from it, so "newsBefore" keeps its
        // case.
        QCOMPARE(m_delegate->urlText, text.trimmed());
        QCOMPARE(m_delegate->url, QUrl(text.trimmed()));
    }
}

VELKO_TEST_MAIN(tst_Application)
#include "tst_application.moc"
