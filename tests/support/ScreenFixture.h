#pragma once

#include "core/services/QNRecordingStatusHUD.h"
#include "support/AccountStandIn.h"
#include "support/StandInEnvironment.h"

#include <QString>
#include <memory>

class MarketStandIn;
class QNNavigationController;
class TabBarController;
class ViewController;
class Window;

// What a test of a screen starts from: an empty data folder, the stand-in servers
// (every role accepting what has no reply of its own) with the account stand-in and
// its demo account under a test signing salt, nobody signed in, an empty status HUD
// record; and, once shown, a 375 × 667 window with a tab bar over a navigation
// stack. Pushes and pops are not animated, and repeating timers run on the manual
// clock (RepeatingTimer::advanceManualClock), never on real time. Call setUp() from
// init() and tearDown() from cleanup(): every test function starts afresh.
class ScreenFixture
{
public:
    ScreenFixture();
    ~ScreenFixture();

    // False when the stand-in servers do not listen.
    bool setUp();
    void tearDown();

    StandInServer &server() { return m_env->server(); }
    // The log of what reached `role`: every request, or those to `path` ("/q.php").
    QList<RecordedRequest> requests(const QString &role, const QByteArray &path = QByteArray()) const;
    // See StandInEnvironment::flush().
    bool flush(int delayMs = 0) { return m_env->flush(delayMs); }
    AccountStandIn *account() const { return m_account; }
    // The market servers, installed for the stand-in's accounts, with quotes that
    // stay where they are; they live until tearDown().
    MarketStandIn *startMarket();
    // What the user was told (QNStatusHUD::shared() while no screen installs its own).
    QNRecordingStatusHUD &hud() { return QNRecordingStatusHUD::processRecorder(); }

    // Signs the demo account in, as a completed login leaves it; its session id.
    QString signIn();
    // Signs `account` in as the sign-in screens leave it: the engine waits for a
    // login result and the result (the account's profile, a new session) completes
    // the login, ending what a completed login ends. Adds the account to the account
    // stand-in when it does not know it. Its session id.
    QString completeSignIn(const AccountStandIn::Account &account);
    // The session id of the last signIn() or completeSignIn().
    QString sid() const { return m_sid; }
    // The phone of the account signIn() signs in, which its data on the servers belongs to.
    QString demoPhone() const;

    // A window whose tab bar holds one stack with a root screen titled `rootTitle`,
    // for the screen under test to be pushed onto. False when it did not show.
    bool showStack(const QString &rootTitle);
    // A window with the application's own tab bar, tab `index` selected; nav() is
    // that tab's stack. False when it did not show.
    bool showApplicationTabs(int index);
    // Makes the window the active one (keyboard focus); false when it did not become so.
    bool activateWindow();
    void closeWindow();

    Window *window() const { return m_window; }
    TabBarController *tabs() const { return m_tabs; }
    QNNavigationController *nav() const { return m_nav; }
    ViewController *root() const;

private:
    // Ends a login the shared account engine still waits for, with a refusal.
    static void endPendingLogin();
    // A window of 375 × 667 around `tabs`, not shown yet (the one before is closed).
    void openWindow(TabBarController *tabs);
    bool exposeWindow();

    std::unique_ptr<StandInEnvironment> m_env;
    AccountStandIn *m_account = nullptr;
    std::unique_ptr<MarketStandIn> m_market;
    QString m_sid;
    Window *m_window = nullptr;
    TabBarController *m_tabs = nullptr;
    QNNavigationController *m_nav = nullptr;
};
