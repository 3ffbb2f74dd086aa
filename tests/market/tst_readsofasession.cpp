/*
 * Each row of the one test shows a screen through ScreenFixture while the server holds back its
 * /mystock/get reply. It then switches accounts with signOut() and completeSignIn(), releases the
 * reply, and checks both the login state and what the screen shows. m_screen follows the shown
 * controller across the switch, and show() runs after holdReplies so that the screen's first read
 * is the one held.
 */
#include "app/QNTabBarController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNOptionalAddViewController.h"
#include "market/QNOptionalStocksNoLoginView.h"
#include "market/QNOptionalStocksTableViewCell.h"
#include "market/QNOptionalStocksViewController.h"
#include "market/QNStockDetailViewController.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "support/AccountStandIn.h"
#include "support/MarketStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/TestMain.h"
#include "ui/BarButtonItemHelpers.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

// A watchlist read asked under one signed-in session that answers after the user
// signed out and another account signed in: the answer belongs to nobody. It neither
// signs the new account out nor marks anything of the new account's screens from the
// old account's list.

namespace {

// Screens that read the watchlist on their own; the data rows pass them as int.
enum Screen { Watchlist, StockDetail, LeadingStocks, AddStock };

const QString kWatchlist = QStringLiteral("watchlist");
const QString kMoutai = QStringLiteral("sh600519");

// The second account, given in the test a watchlist holding only sh600036.
AccountStandIn::Account otherAccount()
{
    AccountStandIn::Account account;
    account.phone = QStringLiteral("13900139001");
    account.username = QStringLiteral("另一位用户");
    account.password = QStringLiteral("another2016");
    account.score = QStringLiteral("7");
    return account;
}

} // namespace

class tst_ReadsOfASession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void anAnswerAfterAnotherSignInReachesNobody_data();
    void anAnswerAfterAnotherSignInReachesNobody();

private:
    bool show(Screen screen);
    void signOut();

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
    // A QPointer, so it turns null if the screen is destroyed during the account switch, which the
    // test checks before casting.
    QPointer<ViewController> m_screen;
};

void tst_ReadsOfASession::init()
{
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
}

void tst_ReadsOfASession::cleanup()
{
    m_f.tearDown();
}

bool tst_ReadsOfASession::show(Screen screen)
{
    // Each case leaves the shown controller in m_screen; a failing fixture step returns false so
    // the caller's QVERIFY stops the row.
    switch (screen) {
    case Watchlist:
        if (!m_f.showApplicationTabs(QNTabBarController::TabOptionalStocks))
            return false;
        m_screen = m_f.root();
        return true;
    case StockDetail: {
        if (!m_f.showStack(QStringLiteral("自选股")))
            return false;
        // Opened on 贵州茅台's code, the stock only the first account holds, so any button drawn from
        // the old list would show here.
        auto *detail = new QNStockDetailViewController(kMoutai);
        detail->setTitle(QNStockDetailViewController::titleForStock(QStringLiteral("贵州茅台"), kMoutai));
        m_f.nav()->pushViewController(detail, true);
        m_screen = detail;
        return true;
    }
    case LeadingStocks: {
        if (!m_f.showApplicationTabs(QNTabBarController::TabConcepts))
            return false;
        // A concept whose first leading stock is 600519, in the first account's list but not the
        // second's.
        const QNConceptItem item = QNConceptItem::conceptWithDictionary(QJsonObject{
            {"bk_name", QStringLiteral("白酒")},
            {"stocks", QJsonArray{QJsonObject{{"code", "600519"}, {"name", "贵州茅台"}, {"sort", 1}},
                                  QJsonObject{{"code", "000858"}, {"name", "五粮液"}, {"sort", 2}}}}});
        auto *leading = new QNConceptLeadingStocksViewController(item);
        leading->setTitle(item.name());
        m_f.nav()->pushViewController(leading, true);
        m_screen = leading;
        return true;
    }
    case AddStock: {
        if (!m_f.showStack(QStringLiteral("自选股")))
            return false;
        auto *add = new QNOptionalAddViewController;
        m_f.nav()->pushViewController(add, true);
        m_screen = add;
        return true;
    }
    }
    // Reached only for a value outside the enum.
    return false;
}

void tst_ReadsOfASession::signOut()
{
    bool done = false;
    // Waits for the sign-out's success callback, so the next sign-in starts from a signed-out
    // engine.
    QNUserIDLoader::logoutOnSuccess([&done] { done = true; });
    QTRY_VERIFY(done);
}

void tst_ReadsOfASession::anAnswerAfterAnotherSignInReachesNobody_data()
{
    QTest::addColumn<int>("screen");
    // The read's answer: the old account's list, or -1 (its session is over).
    QTest::addColumn<bool>("refused");

    QTest::newRow("watchlist, the old list") << int(Watchlist) << false;
    QTest::newRow("watchlist, -1") << int(Watchlist) << true;
    QTest::newRow("stock detail, the old list") << int(StockDetail) << false;
    QTest::newRow("leading stocks, the old list") << int(LeadingStocks) << false;
    QTest::newRow("leading stocks, -1") << int(LeadingStocks) << true;
    QTest::newRow("add-stock screen, -1") << int(AddStock) << true;
}

void tst_ReadsOfASession::anAnswerAfterAnotherSignInReachesNobody()
{
    QFETCH(int, screen);
    QFETCH(bool, refused);

    // 贵州茅台 is in the first account's watchlist, not in the second's.
    m_market->setWatchlist(m_f.demoPhone(), {kMoutai});
    m_f.signIn();
    if (refused)
        m_market->setScriptedCode("/mystock/get", -1, QStringLiteral("请先登录"));
    // Holding is set before the screen opens, so its first watchlist read is the one kept back;
    // waiting for one held reply proves it was sent under the old session.
    m_f.server().holdReplies(kWatchlist, "/mystock/get");
    QVERIFY(show(Screen(screen)));
    QTRY_COMPARE(m_f.server().heldReplyCount(), 1);

    signOut();
    // Cleared before the new sign-in, so the second account's own reads are not refused as well.
    m_market->clearScriptedCode("/mystock/get");
    const AccountStandIn::Account other = otherAccount();
    m_f.account()->addAccount(other);
    m_market->setWatchlist(other.phone, {QStringLiteral("sh600036")});
    m_f.completeSignIn(other);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().username(), other.username);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);

    // The old session's answer comes now, if anyone still waits for it.
    m_f.server().releaseHeldReplies();
    const int port = m_f.server().port(kWatchlist);
    // Waits until no /mystock/get is open on the watchlist port, then flushes the fixture and runs
    // pending events so any late handler has run before the checks.
    QTRY_VERIFY(!requestPathsUnderWay(port).contains(QStringLiteral("/mystock/get")));
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();

    // A -1 answer meant for the old session must not sign the new account out.
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QVERIFY(m_screen);
    switch (Screen(screen)) {
    case Watchlist: {
        auto *watchlist = static_cast<QNOptionalStocksViewController *>(m_screen.data());
        // The old list's row must not appear; the table stays empty until the next refresh.
        QCOMPARE(watchlist->stocksTableView()->numberOfRows(0), 0);
        // The next refresh brings the new account's list.
        RepeatingTimer::advanceManualClock(5s);
        QTRY_COMPARE(watchlist->stocksTableView()->numberOfRows(0), 1);
        auto *row = qobject_cast<QNOptionalStocksTableViewCell *>(watchlist->stocksTableView()->cellForRow(IndexPath(0, 0)));
        QVERIFY(row);
        QCOMPARE(row->nameLabel()->text(), QStringLiteral("招商银行"));
        QVERIFY(!watchlist->noLoginView()->isVisible());
        break;
    }
    case StockDetail: {
        // No ⊖ from the old list (nor any button: the screen decides it once).
        BarButtonItem *item = m_screen->navigationItem()->rightBarButtonItem();
        QCOMPARE(item ? qn::imageNameOfBarButton(item->customView()) : QString(), QString());
        break;
    }
    case LeadingStocks: {
        auto *leading = static_cast<QNConceptLeadingStocksViewController *>(m_screen.data());
        auto *row = qobject_cast<QNConceptLeadingStockTableViewCell *>(leading->tableView()->cellForRow(IndexPath(0, 0)));
        QVERIFY(row);
        // 600519 is not in the second account's list, so its row offers adding instead of showing
        // it as added.
        QVERIFY(row->addButton()->isVisible());
        QVERIFY(!row->addedIndicatorLabel()->isVisible());
        break;
    }
    case AddStock:
        // Only the shared checks above apply: the account stays signed in and the screen survives.
        break;
    }
}

VELKO_TEST_MAIN(tst_ReadsOfASession)
#include "tst_readsofasession.moc"
