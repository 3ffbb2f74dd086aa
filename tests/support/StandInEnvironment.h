#pragma once

#include "support/AccountStandIn.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"

#include <memory>

// What a test of server behaviour starts from: an empty data folder, freshly made
// shared clients and network stack, and a stand-in server for every role that the
// configuration points at. Destroying it tears all of that down again.
class StandInEnvironment
{
public:
    explicit StandInEnvironment(const QStringList &roles = StandInServer::allRoles());
    ~StandInEnvironment();

    StandInServer &server() { return *m_server; }
    TestHome &home() { return *m_home; }
    bool isListening() const { return m_server && m_server->isListening(); }
    // Every role answers {"code":1} unless a path has its own reply.
    void acceptEverything();
    // The signing salt the account stand-in checks.
    static QString testSalt() { return QStringLiteral("TestSalt0123ab"); }
    // Starts the account stand-in with the demo account, and signs requests with
    // testSalt(). It lives as long as the server.
    AccountStandIn *startAccounts();
    // Sends one request ("/flush", answered {"code":1} unless a test scripts it;
    // `delayMs` holds that answer back so long) through the main server's shared
    // client and waits for its answer: whatever the application sent before has
    // reached the server by then. False when no answer came.
    bool flush(int delayMs = 0);
    // As after a restart of the process: the shared clients and the network stack
    // are made again from the data folder.
    static void restartNetwork();
    // Sends a request through the account server's shared client and waits for its
    // answer, so that whatever was sent on that client before has been answered too.
    // False when no answer came in time.
    static bool settleAccountClient(int timeoutMs = 10000);

    // Signs `account` in as a completed login leaves it: a session on `accounts`,
    // its remembered cookie in the cookie store, the engine logged in with the
    // account's fields and source (stored as at a login; `photo` null for the
    // default avatar). Returns the session id.
    QString signIn(AccountStandIn &accounts, const AccountStandIn::Account &account, const QString &photo = QString(),
                   int sign = 0);
    // Nobody signed in, nothing stored.
    static void signOut();
    // The values of the session cookies ("PHPSESSID") in the shared cookie store.
    static QStringList storedSessionCookies();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<StandInServer> m_server;
};
