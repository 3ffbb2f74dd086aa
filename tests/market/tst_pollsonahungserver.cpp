#include "app/QNTabBarController.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/QNStockSummaryView.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "support/MarketStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

// The screens that refresh every 5 seconds against a server that hangs: the stock
// detail's quote, the leading stocks' quotes and the concept board's list. However
// many ticks pass, each holds one request of its kind on the server, and an answer
// overtaken by a newer one never replaces what the newer one showed.

namespace {

enum Screen { StockDetail, LeadingStocks, ConceptBoard };

const QString kQuotation = QStringLiteral("quotation");
const QString kMain = QStringLiteral("main");
const QString kMoutai = QStringLiteral("sh600519");

QJsonArray fullQuote(const QString &price)
{
    QJsonArray values{price, "1700.00", "0.00", "0.00", "1700.00", price, "1700.00", price, price, "123400", "2034000"};
    while (values.size() < 31)
        values.append(QStringLiteral("0"));
    return values;
}

QByteArray conceptsReply(const QStringList &today)
{
    QJsonArray now;
    for (const QString &name : today) {
        now.append(QJsonObject{{QStringLiteral("bk_name"), name},
                               {QStringLiteral("stocks"),
                                QJsonArray{QJsonObject{{"code", "600519"}, {"name", "贵州茅台"}, {"sort", 1}}}}});
    }
    const QJsonArray his{QJsonObject{{QStringLiteral("bk_name"), QStringLiteral("银行")}, {"stocks", QJsonArray{}}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 1},
                                     {QStringLiteral("data"), QJsonObject{{"now", now}, {"his", his}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class tst_PollsOnAHungServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void aFrozenServerHoldsOneRequestOfAKind_data();
    void aFrozenServerHoldsOneRequestOfAKind();
    void anOvertakenAnswerNeverLandsLast_data();
    void anOvertakenAnswerNeverLandsLast();

private:
    void addRows();
    bool show(Screen screen);
    // What the screen serves next: the quote of 贵州茅台, or today's one concept.
    void serve(Screen screen, const QString &value);
    // What the screen shows of it.
    QString shown(Screen screen) const;

    ScreenFixture m_f;
    MarketStandIn *m_market = nullptr;
    QPointer<ViewController> m_screen;
};

void tst_PollsOnAHungServer::init()
{
    QVERIFY(m_f.setUp());
    m_market = m_f.startMarket();
}

void tst_PollsOnAHungServer::cleanup()
{
    m_f.tearDown();
}

void tst_PollsOnAHungServer::addRows()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("stock detail, its quote") << int(StockDetail) << kQuotation << QByteArray("/q.php");
    QTest::newRow("leading stocks, their quotes") << int(LeadingStocks) << kQuotation << QByteArray("/q.php");
    QTest::newRow("concept board, the list") << int(ConceptBoard) << kMain << QByteArray("/bk/get");
}

bool tst_PollsOnAHungServer::show(Screen screen)
{
    switch (screen) {
    case StockDetail: {
        if (!m_f.showStack(QStringLiteral("自选股")))
            return false;
        auto *detail = new QNStockDetailViewController(kMoutai);
        detail->setTitle(QNStockDetailViewController::titleForStock(QStringLiteral("贵州茅台"), kMoutai));
        m_f.nav()->pushViewController(detail, true);
        m_screen = detail;
        return true;
    }
    case LeadingStocks: {
        if (!m_f.showApplicationTabs(QNTabBarController::TabConcepts))
            return false;
        const QNConceptItem item = QNConceptItem::conceptWithDictionary(
            QJsonObject{{"bk_name", QStringLiteral("白酒")},
                        {"stocks", QJsonArray{QJsonObject{{"code", "600519"}, {"name", "贵州茅台"}, {"sort", 1}}}}});
        auto *leading = new QNConceptLeadingStocksViewController(item);
        leading->setTitle(item.name());
        m_f.nav()->pushViewController(leading, true);
        m_screen = leading;
        return true;
    }
    case ConceptBoard:
        if (!m_f.showApplicationTabs(QNTabBarController::TabConcepts))
            return false;
        m_screen = m_f.root();
        return true;
    }
    return false;
}

void tst_PollsOnAHungServer::serve(Screen screen, const QString &value)
{
    if (screen == ConceptBoard)
        m_f.server().setReply(kMain, "/bk/get", ScriptedReply::json(conceptsReply({value})));
    else
        m_market->setQuoteOverride(kMoutai, fullQuote(value));
}

QString tst_PollsOnAHungServer::shown(Screen screen) const
{
    if (!m_screen)
        return QString();
    switch (screen) {
    case StockDetail:
        return static_cast<QNStockDetailViewController *>(m_screen.data())->summaryView()->rulingPriceLabel()->text();
    case LeadingStocks: {
        auto *row = qobject_cast<QNConceptLeadingStockTableViewCell *>(
            static_cast<QNConceptLeadingStocksViewController *>(m_screen.data())->tableView()->cellForRow(IndexPath(0, 0)));
        return row ? row->rulePriceLabel()->attributedText().text() : QString();
    }
    case ConceptBoard: {
        // The stamps on today's wall.
        QStringList stamps;
        const auto *board = static_cast<QNConceptsViewController *>(m_screen.data());
        for (const QList<Button *> &row : const_cast<QNConceptsViewController *>(board)->todayConceptsViewController()->rows()) {
            for (Button *stamp : row)
                stamps << stamp->currentTitle();
        }
        return stamps.join(QLatin1Char(','));
    }
    }
    return QString();
}

void tst_PollsOnAHungServer::aFrozenServerHoldsOneRequestOfAKind_data()
{
    addRows();
}

// A minute of a server that takes requests and never answers them.
void tst_PollsOnAHungServer::aFrozenServerHoldsOneRequestOfAKind()
{
    QFETCH(int, screen);
    QFETCH(QString, role);
    QFETCH(QByteArray, path);

    ScriptedReply hang;
    hang.neverAnswer = true;
    m_f.server().setReply(role, path, hang);
    QVERIFY(show(Screen(screen)));
    QTRY_VERIFY(!m_f.requests(role, path).isEmpty());
    for (int tick = 0; tick < 12; ++tick) {
        RepeatingTimer::advanceManualClock(5s);
        QVERIFY(m_f.flush());
    }
    // It kept asking, each time in place of the request before.
    QVERIFY(m_f.requests(role, path).size() > 1);
    QTRY_COMPARE(m_f.server().unansweredRequestCount(role, path), 1);
}

void tst_PollsOnAHungServer::anOvertakenAnswerNeverLandsLast_data()
{
    addRows();
}

// The server thaws and answers in another order than it was asked.
void tst_PollsOnAHungServer::anOvertakenAnswerNeverLandsLast()
{
    QFETCH(int, screen);
    QFETCH(QString, role);
    QFETCH(QByteArray, path);

    const bool board = screen == ConceptBoard;
    const QString older = board ? QStringLiteral("券商") : QStringLiteral("1711.00");
    const QString newer = board ? QStringLiteral("白酒") : QStringLiteral("1722.00");
    serve(Screen(screen), older);
    m_f.server().holdReplies(role, path);
    QVERIFY(show(Screen(screen)));
    QTRY_VERIFY(!m_f.requests(role, path).isEmpty());
    QVERIFY(m_f.flush());

    // Ticks until the screen asks again, now for the newer value.
    serve(Screen(screen), newer);
    const qsizetype asked = m_f.requests(role, path).size();
    for (int tick = 0; tick < 6 && m_f.requests(role, path).size() == asked; ++tick) {
        RepeatingTimer::advanceManualClock(5s);
        QVERIFY(m_f.flush());
    }
    QVERIFY(m_f.requests(role, path).size() > asked);

    // The newest answer first: it shows.
    QVERIFY(m_f.server().releaseHeldReply(m_f.server().heldReplyCount() - 1));
    QTRY_COMPARE(shown(Screen(screen)), newer);

    // Then the older ones, as far as anyone still waits for them.
    m_f.server().releaseHeldReplies();
    const int port = m_f.server().port(role);
    QTRY_VERIFY(!requestPathsUnderWay(port).contains(QString::fromLatin1(path)));
    QVERIFY(m_f.flush());
    QCoreApplication::processEvents();
    QCOMPARE(shown(Screen(screen)), newer);
}

VELKO_TEST_MAIN(tst_PollsOnAHungServer)
#include "tst_pollsonahungserver.moc"
