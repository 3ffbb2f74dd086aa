#pragma once

#include "core/services/QNRecordingStatusHUD.h"
#include "support/StandInEnvironment.h"

#include <QList>
#include <QString>
#include <memory>

class AccountStandIn;
class QAbstractButton;
class QNNavigationController;
class TabBarController;
class ViewController;
class Window;

// What a test of an account screen starts from: the stand-in servers with the
// account stand-in (and its demo account) under a test signing salt, a recording
// status HUD, an account engine with no login (a login an earlier test left
// pending is ended), and a 375 × 667 window whose tab bar holds two stacks, the
// first with a root screen to push onto. Animations of pushes and pops are off.
class AccountScreenFixture
{
public:
    using Call = QNRecordingStatusHUD::Call;

    // The signing salt the account stand-in checks.
    static QString testSalt() { return QStringLiteral("TestSalt0123ab"); }

    // Builds everything; a failed check ends the calling test (check QTest::currentTestFailed()).
    void setUp(const QString &rootTitle);
    void tearDown();

    StandInServer &server() { return m_env->server(); }
    AccountStandIn *account() const { return m_account; }
    QNRecordingStatusHUD &hud() { return m_hud; }
    Window *window() const { return m_window; }
    TabBarController *tabs() const { return m_tabs; }
    QNNavigationController *nav() const { return m_nav; }
    ViewController *root() const { return m_root; }
    // Requests on the account server's role to `path` ("/callback/login").
    int accountRequests(const QByteArray &path) const;

    // What the user sees of an error: the text, dismissed after `delay` seconds.
    static QList<Call> errorShown(const QString &text, double delay = 2.0);
    // A connection closed without an answer.
    static ScriptedReply connectionReset();
    static void tap(QAbstractButton *button);
    // Ends a login the shared account engine still waits for, with a refusal.
    static void endPendingLogin();

private:
    std::unique_ptr<StandInEnvironment> m_env;
    AccountStandIn *m_account = nullptr;
    QNRecordingStatusHUD m_hud;
    Window *m_window = nullptr;
    TabBarController *m_tabs = nullptr;
    QNNavigationController *m_nav = nullptr;
    ViewController *m_root = nullptr;
};
