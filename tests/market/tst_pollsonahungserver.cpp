#include "app/QNTabBarController.h"
#include "core/net/QNSessionManager.h"
#include "market/QNConceptLeadingStockTableViewCell.h"
#include "market/QNConceptLeadingStocksViewController.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/QNConceptsViewController.h"
#include "market/QNStockDetailViewController.h"
#include "market/QNStockSummaryView.h"
#include "market/model/QNConceptListModel.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "support/MarketStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/ScreenFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace std::chrono_literals;

// The screens that refresh every 5 seconds against a server that hangs: the stock
// detail's quote and chart, the leading stocks' quotes and the concept board's list.
// However many ticks pass, each holds one request of its kind on the server: a tick
// leaves the request on its way be, and the request ends by the client's own
// time-out, after which the next tick asks again. An answer overtaken by a newer one
// never replaces what the newer one showed.

namespace {

enum Screen { StockDetail, LeadingStocks, ConceptBoard };

const QString kQuotation = QStringLiteral("quotation");
const QString kMain = QStringLiteral("main");
const QString kChart = QStringLiteral("chart");
const QString kMoutai = QStringLiteral("sh600519");
const QByteArray kMoutaiChart = "/appnews/astock_d/min/sh600519.gif";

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
    void aHungRequestEndsByItsOwnTimeOut_data();
    void aHungRequestEndsByItsOwnTimeOut();
    void anOvertakenAnswerNeverLandsLast_data();
    void anOvertakenAnswerNeverLandsLast();
    void aChartThatTricklesEndsByItsOwnTimeOut();

private:
    void addRows(bool withChart);
    bool show(Screen screen);
    // Whether the screen's request to `role` is on its way.
    bool onItsWay(Screen screen, const QString &role) const;
    // The time-out of the requests the client of `role` sends from now on.
    static void setClientTimeout(const QString &role, std::chrono::milliseconds timeout);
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
    ImageCache::sharedCache().setDownloadTimeout(std::chrono::minutes(1));
    m_f.tearDown();
}

void tst_PollsOnAHungServer::addRows(bool withChart)
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("stock detail, its quote") << int(StockDetail) << kQuotation << QByteArray("/q.php");
    if (withChart)
        QTest::newRow("stock detail, its chart") << int(StockDetail) << kChart << kMoutaiChart;
    QTest::newRow("leading stocks, their quotes") << int(LeadingStocks) << kQuotation << QByteArray("/q.php");
    QTest::newRow("concept board, the list") << int(ConceptBoard) << kMain << QByteArray("/bk/get");
}

bool tst_PollsOnAHungServer::onItsWay(Screen screen, const QString &role) const
{
    if (!m_screen)
        return false;
    switch (screen) {
    case StockDetail: {
        auto *detail = static_cast<QNStockDetailViewController *>(m_screen.data());
        return role == kChart ? detail->compoundImageView()->isLoading() : detail->quotationModel()->isLoading();
    }
    case LeadingStocks:
        return static_cast<QNConceptLeadingStocksViewController *>(m_screen.data())->quotationsModel()->isLoading();
    case ConceptBoard:
        return static_cast<QNConceptsViewController *>(m_screen.data())->listModel()->isLoading();
    }
    return false;
}

void tst_PollsOnAHungServer::setClientTimeout(const QString &role, std::chrono::milliseconds timeout)
{
    if (role == kChart)
        ImageCache::sharedCache().setDownloadTimeout(timeout);
    else if (role == kMain)
        QNSessionManager::sharedWWWSessionManager().requestSerializer()->setTimeoutInterval(timeout.count() / 1000.0);
    else
        QNSessionManager::sharedHQSessionManager().requestSerializer()->setTimeoutInterval(timeout.count() / 1000.0);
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
    addRows(true);
}

// A minute of a server that takes requests and never answers them (the clients wait
// a minute for an answer).
void tst_PollsOnAHungServer::aFrozenServerHoldsOneRequestOfAKind()
{
    QFETCH(int, screen);
    QFETCH(QString, role);
    QFETCH(QByteArray, path);

    ScriptedReply hang;
    hang.neverAnswer = true;
    m_f.server().setReply(role, path, hang);
    QVERIFY(show(Screen(screen)));
    QTRY_COMPARE(m_f.requests(role, path).size(), 1);
    for (int tick = 0; tick < 12; ++tick) {
        RepeatingTimer::advanceManualClock(5s);
        QVERIFY(m_f.flush());
    }
    // Every tick left the request on its way be.
    QCOMPARE(m_f.requests(role, path).size(), 1);
    QVERIFY(onItsWay(Screen(screen), role));
    QTRY_COMPARE(m_f.server().unansweredRequestCount(role, path), 1);
}

void tst_PollsOnAHungServer::aHungRequestEndsByItsOwnTimeOut_data()
{
    addRows(true);
}

// The client gives up on the request by its own time-out (made short here), not the
// screen's ticks; the next tick then asks again.
void tst_PollsOnAHungServer::aHungRequestEndsByItsOwnTimeOut()
{
    QFETCH(int, screen);
    QFETCH(QString, role);
    QFETCH(QByteArray, path);

    ScriptedReply hang;
    hang.neverAnswer = true;
    m_f.server().setReply(role, path, hang);
    setClientTimeout(role, 300ms);
    QVERIFY(show(Screen(screen)));
    QTRY_COMPARE(m_f.requests(role, path).size(), 1);
    QTRY_VERIFY(!onItsWay(Screen(screen), role));
    QTRY_COMPARE(m_f.server().unansweredRequestCount(role, path), 0);
    QCOMPARE(m_f.requests(role, path).size(), 1);

    setClientTimeout(role, std::chrono::minutes(1));
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(role, path).size(), 2);
    QVERIFY(onItsWay(Screen(screen), role));
    QTRY_COMPARE(m_f.server().unansweredRequestCount(role, path), 1);
}

void tst_PollsOnAHungServer::anOvertakenAnswerNeverLandsLast_data()
{
    addRows(false);
}

// The server thaws and answers in another order than it was asked: the request it
// held had timed out meanwhile and the next tick asked again.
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
    setClientTimeout(role, 300ms);
    QVERIFY(show(Screen(screen)));
    QTRY_VERIFY(!m_f.requests(role, path).isEmpty());
    QTRY_VERIFY(!onItsWay(Screen(screen), role));
    setClientTimeout(role, std::chrono::minutes(1));

    // The next tick asks again, now for the newer value.
    serve(Screen(screen), newer);
    const qsizetype asked = m_f.requests(role, path).size();
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(role, path).size(), asked + 1);
    QTRY_COMPARE(m_f.server().heldReplyCount(), int(asked) + 1);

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

// The chart server sends the chart a byte at a time: its load ends by the image
// cache's time-out counted from its start, not when the last byte comes, and the
// next tick's load brings the chart.
void tst_PollsOnAHungServer::aChartThatTricklesEndsByItsOwnTimeOut()
{
    QImage chart(320, 200, QImage::Format_RGB32);
    chart.fill(QColor(0x20, 0x60, 0xc0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(chart.save(&buffer, "PNG"));
    // A byte every 50 ms: the whole would take 10 s and more.
    QVERIFY(png.size() > 200);
    ScriptedReply trickling = ScriptedReply::text(png, "image/png");
    trickling.trickleIntervalMs = 50;
    m_f.server().setReply(kChart, kMoutaiChart, trickling);
    setClientTimeout(kChart, 300ms);
    QVERIFY(show(StockDetail));
    auto *detail = static_cast<QNStockDetailViewController *>(m_screen.data());
    ImageView *view = detail->compoundImageView();
    QTRY_COMPARE(m_f.requests(kChart, kMoutaiChart).size(), 1);
    QVERIFY(view->isLoading());
    QTRY_VERIFY(!view->isLoading());
    QVERIFY(view->image().isNull());
    QCOMPARE(m_f.requests(kChart, kMoutaiChart).size(), 1);

    setClientTimeout(kChart, std::chrono::minutes(1));
    m_f.server().setReply(kChart, kMoutaiChart, ScriptedReply::text(png, "image/png"));
    RepeatingTimer::advanceManualClock(5s);
    QTRY_COMPARE(m_f.requests(kChart, kMoutaiChart).size(), 2);
    QTRY_VERIFY(!view->image().isNull());
    QVERIFY(!view->isLoading());
    QCoreApplication::processEvents();
    // The chart is what the panel paints.
    QVERIFY(Screenshot::pixelsLike(view, QColor(0x20, 0x60, 0xc0), 10) > view->width() * view->height() / 2);
}

VELKO_TEST_MAIN(tst_PollsOnAHungServer)
#include "tst_pollsonahungserver.moc"
