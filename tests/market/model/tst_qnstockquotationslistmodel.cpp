/*
 * Drives QNStockQuotationsListModel against a local scripted HTTP server. Each test installs the
 * market routes, logs a user in, loads quotes through the model and waits for its single callback.
 * It then inspects both the recorded request and the quotations the model keeps. The checks cover
 * how the codes become the query's l parameter and how a JSON object of arrays is parsed into
 * quotations. They also cover how stocks are matched to records by exchange-prefixed code, and
 * which replies count as failures that leave earlier quotations in place. init and cleanup rebuild
 * every object and reset the shared login engine, so no test sees another test's state.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/net/QNJSONResponseSerializer.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QtTest>

// Registering ScriptedReply as a metatype lets it serve as a QTest data column in
// keepsQuotationsOnFailure_data.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// The key under which replies for the quotation route are scripted and its requests are recorded.
const QString kQuotation = QStringLiteral("quotation");
// The session id given to the login engine, so the test can check that quote requests leave it
// out.
const QString kSid = QStringLiteral("q7uotes5ession");

// The query as it went on the wire: decorations by name only (their values
// change), everything else as "key=value", still percent-encoded.
QStringList wire(const RecordedRequest &request)
{
    QStringList out;
    // Splitting keeps the pairs in their sent order, so the expected lists also fix the order of
    // the parameters.
    for (const QByteArray &pair : request.query.split('&')) {
        if (pair.startsWith("User-Agent=") || pair.startsWith("timestamp="))
            out << QString::fromLatin1(pair.left(pair.indexOf('=')));
        else
            out << QString::fromLatin1(pair);
    }
    return out;
}

bool hasSessionHeader(const RecordedRequest &request)
{
    for (const auto &header : request.headers) {
        // The test counts a request as carrying the session only when a header value equals this
        // exact text.
        if (header.second == "Cookie:sid")
            return true;
    }
    return false;
}

} // namespace

class tst_QNStockQuotationsListModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void requestQuery_data();
    void requestQuery();
    void parsesReply();
    void matchesByPrefixedCode();
    void keepsQuotationsOnFailure_data();
    void keepsQuotationsOnFailure();
    void emptyReplyEmptiesTheList();
    void standInQuotesMove();

private:
    // Loads and waits for the one callback; returns true on success.
    bool load(const QStringList &codes, bool detail = false, Error *error = nullptr);

    // Created in init; cleanup releases them in reverse order, the model before the market routes
    // and the environment that owns the server.
    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<MarketStandIn> m_market;
    std::unique_ptr<QNStockQuotationsListModel> m_model;
};

void tst_QNStockQuotationsListModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_market = std::make_unique<MarketStandIn>();
    // The market routes must be on the server before the model is created and sends anything.
    m_market->install(m_env->server());
    m_model = std::make_unique<QNStockQuotationsListModel>();
    // A logged-in user: quotes must still go out without the session header.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(kSid);
}

void tst_QNStockQuotationsListModel::cleanup()
{
    m_model.reset();
    m_market.reset();
    m_env.reset();
    // The engine is a process-wide singleton, so the login state and sid set in init must be
    // cleared here or they would carry into the next test.
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    QNAuthManagementEngine::sharedEngine().setSid(QString());
}

bool tst_QNStockQuotationsListModel::load(const QStringList &codes, bool detail, Error *error)
{
    int successes = 0;
    int failures = 0;
    // The success callback also checks that the model passes itself back rather than some other
    // instance.
    auto success = [&](QNStockQuotationsListModel &model) {
        QCOMPARE(&model, m_model.get());
        ++successes;
    };
    auto failure = [&](QNStockQuotationsListModel &, const Error &e) {
        ++failures;
        if (error)
            *error = e;
    };
    if (detail)
        m_model->loadDetailQuotations(codes, success, failure);
    else
        m_model->loadSimpleQuotations(codes, success, failure);
    // QTRY_COMPARE_WITH_TIMEOUT returns from the enclosing function with no value, so it is
    // wrapped in a void lambda. If no callback arrives within 10 seconds, load then returns false.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(successes + failures, 1, 10000); }();
    return successes == 1;
}

void tst_QNStockQuotationsListModel::requestQuery_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("detail");
    QTest::addColumn<QStringList>("query");

    // Bare codes get an exchange prefix: 600519 becomes sh600519 and 300750 becomes sz300750,
    // while prefixed codes pass through unchanged. Simple quotes add s_ to each code, and the
    // codes are joined by commas that are sent as %2C.
    QTest::newRow("simple, mixed forms")
        << QStringList{"600519", "sz000001", "sh000001", "300750"} << false
        << QStringList{"User-Agent", "f=json", "l=s_sh600519%2Cs_sz000001%2Cs_sh000001%2Cs_sz300750", "timestamp"};
    // Detail quotes use the prefixed codes without s_.
    QTest::newRow("detail, prefixed without s_") << QStringList{"600519", "sz000002"} << true
                                                 << QStringList{"User-Agent", "f=json", "l=sh600519%2Csz000002",
                                                                "timestamp"};
    // Codes are not deduplicated, even after prefixing makes two of them equal.
    QTest::newRow("duplicates are sent as given") << QStringList{"600519", "sh600519"} << false
                                                  << QStringList{"User-Agent", "f=json", "l=s_sh600519%2Cs_sh600519",
                                                                 "timestamp"};
    // An empty list still sends a request, with an empty l value.
    QTest::newRow("empty list still asks") << QStringList() << false
                                           << QStringList{"User-Agent", "f=json", "l=", "timestamp"};
}

void tst_QNStockQuotationsListModel::requestQuery()
{
    QFETCH(QStringList, codes);
    QFETCH(bool, detail);
    QFETCH(QStringList, query);

    // Each load makes exactly one GET with the parameters in this order, and it carries no session
    // header even though init logged a user in.
    QVERIFY(load(codes, detail));
    const QList<RecordedRequest> requests = m_env->server().requests(kQuotation, "/q.php");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().method, QByteArray("GET"));
    QCOMPARE(wire(requests.first()), query);
    QVERIFY(!hasSessionHeader(requests.first()));
}

void tst_QNStockQuotationsListModel::parsesReply()
{
    m_env->server().setReply(kQuotation, "/q.php",
                             ScriptedReply::json(R"({"s_sh600519":[301.5,"300.00",1.5,"0.50"],)"
                                                 R"("s_sz000002":[0,"24.43","0","0"],)"
                                                 R"("s_sz000651":["0.00",null,"x",true],)"
                                                 R"("sz300750":["72.35","72.00","0.35","0.49","72.10"],)"
                                                 R"("s_sz399006":"not an array"})"));
    // The requested code does not limit parsing: every array in the reply becomes a quotation.
    // That makes four records, because the fifth value is a string.
    QVERIFY(load({QStringLiteral("600519")}));

    QCOMPARE(m_model->quotations().size(), 4);
    const QNStockQuotationPtr moutai = m_model->quotationForStock(QStringLiteral("sh600519"));
    QVERIFY(moutai);
    // The record's code keeps only the digits, without s_ or the exchange prefix.
    QCOMPARE(moutai->code(), QStringLiteral("600519"));
    // A JSON number is turned into text, so 301.5 reads "301.5"; with only four values the opening
    // price stays null.
    QCOMPARE(moutai->rulingPrice(), QStringLiteral("301.5"));
    QCOMPARE(moutai->changeAmount(), QStringLiteral("1.5"));
    QVERIFY(moutai->openingPrice().isNull());

    // A price sent as the number 0 reads "0"; "0.00" stays as it is.
    QCOMPARE(m_model->quotationForStock(QStringLiteral("000002"))->rulingPrice(), QStringLiteral("0"));
    const QNStockQuotationPtr gree = m_model->quotationForStock(QStringLiteral("sz000651"));
    QCOMPARE(gree->rulingPrice(), QStringLiteral("0.00"));
    // A JSON null becomes empty text rather than a null string, and true at position 3 reads "1".
    QVERIFY(!gree->lastClosingPrice().isNull());
    QCOMPARE(gree->lastClosingPrice(), QString(QLatin1String("")));
    QCOMPARE(gree->changeRatio(), QStringLiteral("1"));

    // Five values are still the short form.
    const QNStockQuotationPtr catl = m_model->quotationForStock(QStringLiteral("300750"));
    // The bare code 300750 finds the record stored under sz300750, a key without s_.
    QCOMPARE(catl->changeRatio(), QStringLiteral("0.49"));
    QVERIFY(catl->openingPrice().isNull());

    // A key whose value is not an array produces no record, and a code the reply never mentioned
    // gives a null pointer.
    QVERIFY(!m_model->quotationForStock(QStringLiteral("sz399006")));
    QVERIFY(!m_model->quotationForStock(QStringLiteral("601318")));
}

void tst_QNStockQuotationsListModel::matchesByPrefixedCode()
{
    m_market->setQuotesMove(false);
    QVERIFY(load({QStringLiteral("sh000001"), QStringLiteral("sz000001")}));
    // sh000001 and sz000001 share their digits yet give two records, so records are kept apart by
    // their prefixed keys.
    QCOMPARE(m_model->quotations().size(), 2);

    const QNStockQuotationPtr index = m_model->quotationForStock(QStringLiteral("sh000001"));
    const QNStockQuotationPtr bank = m_model->quotationForStock(QStringLiteral("sz000001"));
    QVERIFY(index && bank);
    QVERIFY(index != bank);
    // Both records carry the same digits, but each stock finds its own.
    QCOMPARE(index->code(), QStringLiteral("000001"));
    QCOMPARE(bank->code(), QStringLiteral("000001"));
    QCOMPARE(index->lastClosingPrice(), QStringLiteral("3054.30"));
    QCOMPARE(bank->lastClosingPrice(), QStringLiteral("9.12"));
    // The bare digits name the Shenzhen stock.
    QCOMPARE(m_model->quotationForStock(QStringLiteral("000001")), bank);
}

void tst_QNStockQuotationsListModel::keepsQuotationsOnFailure_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("domain");

    ScriptedReply closed;
    // The server drops the connection without answering, which must surface in the URL error
    // domain.
    closed.closeWithoutReply = true;
    QTest::newRow("connection closed") << closed << QString::fromLatin1(kURLErrorDomain);
    // The platform's own error for a failed status; any error will do.
    QTest::newRow("server error") << ScriptedReply::json(R"({"error":"busy"})", 500) << QString();
    // Answered, but with no quotes at all: the request layer's error for a reply that is no object.
    QTest::newRow("html page") << ScriptedReply::text("<html>busy</html>", "text/html")
                               << QString::fromLatin1(kResponseSerializationErrorDomain);
    // A JSON array is valid JSON but not an object, so it fails in the same domain as the HTML
    // page.
    QTest::newRow("array") << ScriptedReply::json("[1,2]") << QString::fromLatin1(kResponseSerializationErrorDomain);
}

void tst_QNStockQuotationsListModel::keepsQuotationsOnFailure()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, domain);

    // A first, successful load provides a record to compare against after the failing load.
    QVERIFY(load({QStringLiteral("600519")}));
    const QNStockQuotationPtr before = m_model->quotationForStock(QStringLiteral("600519"));
    QVERIFY(before);

    m_env->server().setReply(kQuotation, "/q.php", reply);
    Error error;
    QVERIFY(!load({QStringLiteral("600519")}, false, &error));
    QVERIFY(!error.isNull());
    if (!domain.isEmpty())
        QCOMPARE(error.domain, domain);
    // The model must still hold the very same pointer, so a failed load neither replaces nor
    // clears the stored quotations.
    QCOMPARE(m_model->quotationForStock(QStringLiteral("600519")), before);
}

void tst_QNStockQuotationsListModel::emptyReplyEmptiesTheList()
{
    QVERIFY(load({QStringLiteral("600519")}));
    QCOMPARE(m_model->quotations().size(), 1);
    // An empty object counts as a successful reply: unlike a failure it empties the list, and the
    // model still counts as having received quotations.
    m_env->server().setReply(kQuotation, "/q.php", ScriptedReply::json("{}"));
    QVERIFY(load({QStringLiteral("600519")}));
    QVERIFY(m_model->quotations().isEmpty());
    QVERIFY(m_model->hasReceivedQuotations());
}

void tst_QNStockQuotationsListModel::standInQuotesMove()
{
    // Full quotes of the stand-in: 31 positions, prices that move between requests
    // but stay within the day's limit.
    QStringList seen;
    // Each of the five detail loads must give the full form, with position 30 (the fifth ask
    // volume) set. The price must also lie within 10% of the last close, with 0.01 of slack: a
    // close of 100 allows 89.99 to 110.01.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(load({QStringLiteral("sh600519")}, true));
        const QNStockQuotationPtr q = m_model->quotationForStock(QStringLiteral("600519"));
        QVERIFY(q);
        QVERIFY(!q->applicationToSellFifthVolume().isNull());
        const double price = q->rulingPrice().toDouble();
        const double close = q->lastClosingPrice().toDouble();
        QVERIFY(price >= close * 0.9 - 0.01 && price <= close * 1.1 + 0.01);
        seen << q->rulingPrice();
    }
    seen.removeDuplicates();
    // At least two distinct prices must appear across the five loads; the same text every time
    // fails the test.
    QVERIFY2(seen.size() > 1, "quotes should move");
}

VELKO_TEST_GUILESS_MAIN(tst_QNStockQuotationsListModel)
#include "tst_qnstockquotationslistmodel.moc"
