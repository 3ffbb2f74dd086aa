#include "core/account/QNAuthManagementEngine.h"
#include "market/model/QNOptionalStocksIndexModel.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QtTest>

// QTest data columns hold values in QVariant, so ScriptedReply must be a registered meta-type.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

const QString kQuotation = QStringLiteral("quotation");
const QString kSid = QStringLiteral("1ndexSess10n");

// Counts the callbacks and keeps the last error. Tests read it with QTRY after the reply arrives.
struct Outcome {
    int successes = 0;
    int failures = 0;
    Error error;
};

} // namespace

class tst_QNOptionalStocksIndexModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requestOnTheWire_data();
    void requestOnTheWire();
    void readsTheThreeQuotes();
    void failureKeepsTheLastItem_data();
    void failureKeepsTheLastItem();

private:
    // When withSuccess is false, the Success is left default-constructed, that is empty, and only
    // the failure callback is attached.
    std::shared_ptr<Outcome> load(QNOptionalStocksIndexModel &model, bool withSuccess = true);

    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<MarketStandIn> m_market;
};

void tst_QNOptionalStocksIndexModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_market = std::make_unique<MarketStandIn>();
    m_market->install(m_env->server());
    m_market->setQuotesMove(false);
    // The engine is deliberately left logged out, so these loads show that index quotes need no
    // login.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

void tst_QNOptionalStocksIndexModel::cleanup()
{
    m_market.reset();
    m_env.reset();
    // The login state is not reset because no test in this file changes it from what init set.
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

std::shared_ptr<Outcome> tst_QNOptionalStocksIndexModel::load(QNOptionalStocksIndexModel &model, bool withSuccess)
{
    auto outcome = std::make_shared<Outcome>();
    QNBaseListModel::Success success;
    if (withSuccess)
        success = [outcome](QNBaseListModel &) { ++outcome->successes; };
    model.loadOnSuccess(success, [outcome](QNBaseListModel &, const Error &error) {
        ++outcome->failures;
        outcome->error = error;
    });
    return outcome;
}

void tst_QNOptionalStocksIndexModel::requestOnTheWire_data()
{
    QTest::addColumn<QString>("sid");
    QTest::newRow("no session") << QString();
    // The first row leaves the sid empty, the second sets kSid, and the header check at the end
    // branches on it.
    QTest::newRow("with a session") << kSid;
}

void tst_QNOptionalStocksIndexModel::requestOnTheWire()
{
    QFETCH(QString, sid);
    QNAuthManagementEngine::sharedEngine().setSid(sid);
    QNOptionalStocksIndexModel model;
    auto outcome = load(model);
    // Even the row with no session must succeed.
    QTRY_COMPARE(outcome->successes, 1);
    // Only requests to the quotation role are counted, and there must be exactly one.
    const QList<RecordedRequest> sent = m_env->server().requests(kQuotation);
    QCOMPARE(sent.size(), 1);
    const RecordedRequest &request = sent.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QByteArray("/q.php"));
    // The "l" parameter lists the three index codes, each with its s_ prefix, in this order and
    // separated by commas.
    QCOMPARE(request.queryValue(QStringLiteral("l")), QStringLiteral("s_sh000001,s_sz399001,s_sz399006"));
    // Unlike the stock quotes: no "f".
    QVERIFY(!request.query.contains("f="));
    QVERIFY(request.query.contains("timestamp="));
    // Authenticated: the session header goes along when a session exists.
    if (sid.isEmpty())
        QVERIFY(request.header(kSid.toLatin1()).isEmpty());
    else
        QCOMPARE(request.header(kSid.toLatin1()), QByteArray("Cookie:sid"));
}

void tst_QNOptionalStocksIndexModel::readsTheThreeQuotes()
{
    // The override pins the first index quote to known strings so the stored array can be compared
    // exactly.
    m_market->setQuoteOverride(QStringLiteral("sh000001"), QJsonArray{"3051.22", "3040.10", "11.12", "0.37"});
    QNOptionalStocksIndexModel model;
    // A fresh model reports no item until a load has succeeded.
    QVERIFY(!model.hasLoadedItem());
    auto outcome = load(model);
    QTRY_COMPARE(outcome->successes, 1);
    QCOMPARE(outcome->failures, 0);
    QVERIFY(model.hasLoadedItem());
    const QNOptionalStocksIndexItem item = model.optionalStocksIndexItem();
    QCOMPARE(item.s_sh000001().toArray(), (QJsonArray{"3051.22", "3040.10", "11.12", "0.37"}));
    QVERIFY(item.s_sz399001().isArray());
    QVERIFY(item.s_sz399006().isArray());
    // items() holds exactly one entry, the single index item.
    QCOMPARE(model.items().size(), 1);
}

void tst_QNOptionalStocksIndexModel::failureKeepsTheLastItem_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    // An HTTP 500, a JSON array where an object is expected, and an HTML page must each end in the
    // failure callback.
    QTest::newRow("server error") << ScriptedReply::text("oops", "text/plain", 500);
    QTest::newRow("not an object") << ScriptedReply::json("[1,2,3]");
    QTest::newRow("html page") << ScriptedReply::text("<html></html>", "text/html");
}

void tst_QNOptionalStocksIndexModel::failureKeepsTheLastItem()
{
    QFETCH(ScriptedReply, reply);
    m_market->setQuoteOverride(QStringLiteral("sz399006"), QJsonArray{"1890.00", "1900.00", "-10.00", "-0.53"});
    QNOptionalStocksIndexModel model;
    auto first = load(model);
    QTRY_COMPARE(first->successes, 1);

    m_env->server().setReply(kQuotation, "/q.php", reply);
    auto second = load(model);
    QTRY_COMPARE(second->failures, 1);
    QCOMPARE(second->successes, 0);
    // Error converts to true when it carries an error, so this checks that one was delivered.
    QVERIFY(second->error);
    // The failed load must neither clear the earlier item nor add a second one.
    QVERIFY(model.hasLoadedItem());
    QCOMPARE(model.optionalStocksIndexItem().s_sz399006().toArray(),
             (QJsonArray{"1890.00", "1900.00", "-10.00", "-0.53"}));
    QCOMPARE(model.items().size(), 1);
}

VELKO_TEST_GUILESS_MAIN(tst_QNOptionalStocksIndexModel)
#include "tst_qnoptionalstocksindexmodel.moc"
