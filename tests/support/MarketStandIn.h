#pragma once

#include "support/MarketChartsStandIn.h"
#include "support/StandInServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class AccountStandIn;

// The market servers, played on a StandInServer with realistic sample data:
// - quotation role: "q.php" (short quotes for "s_"-codes, full quotes for prefixed
//   codes; prices drift a little on every request) and "esp.php" (suspension, a
//   bare 1 or 0);
// - watchlist role: "mystock/get", "mystock/add", "mystock/dels", one watchlist per
//   account, found through the session ("sid" parameter, the session header or
//   the session cookie);
// - main role: "stock/list" (every listed stock with code, name and initials) and
//   "bk/get" (today's and earlier concept sectors with their leading stocks;
//   today's change as the day goes on: see conceptStep());
// - chart role: "/appnews/astock_d/{min|kline|wkline|mkline}/<prefixed code>.gif",
//   the intraday line and the daily, weekly and monthly candlesticks of any stock
//   or index, drawn from its current quote (PNG bytes; see MarketCharts).
// The stock list holds a core of well-known companies and a few thousand more
// generated from a fixed seed, so every run serves the same list.
class MarketStandIn : public QObject
{
    Q_OBJECT
public:
    struct Stock {
        QString code;  // prefixed, "sh600519"
        QString name;  // "贵州茅台"
        QString spell; // "GZMT"
        double lastClose = 0;
        double price = 0; // current price (drifts)
    };

    explicit MarketStandIn(QObject *parent = nullptr);
    ~MarketStandIn() override;

    // Installs every handler on `server`. Sessions are looked up in `accounts`
    // (when given) and among those added with addSession(); a watchlist belongs to
    // an account (its key at `accounts`, whichever road it signed in by). Tests
    // name an account by its key, phone or user name.
    void install(StandInServer &server, AccountStandIn *accounts = nullptr);

    void addSession(const QString &sid, const QString &account);
    // The watchlist a new account starts with (the demo account's too).
    static QStringList defaultWatchlist();
    QStringList watchlist(const QString &account) const;
    void setWatchlist(const QString &account, const QStringList &prefixedCodes);

    // Every listed stock (the three indexes are not among them).
    QList<Stock> stocks() const { return m_stocks.mid(0, m_listedCount); }
    std::optional<Stock> stock(const QString &prefixedCode) const;
    int stockCount() const { return int(m_listedCount); }

    // Prices stay where they are while frozen (tests that compare values).
    void setQuotesMove(bool move) { m_quotesMove = move; }
    // The exact quote array served for one prefixed code, in either form.
    void setQuoteOverride(const QString &prefixedCode, const QJsonArray &values);
    void clearQuoteOverrides() { m_quoteOverrides.clear(); }
    QSet<QString> suspendedCodes() const { return m_suspended; }
    void setSuspended(const QString &prefixedCode, bool suspended);

    // Answers `path` ("/mystock/add") with {"code": code, "msg": msg} instead of its
    // own logic, until cleared.
    void setScriptedCode(const QByteArray &path, int code, const QString &msg = QString());
    // Answers `path` ("/q.php") with `reply` (a dropped connection, an error page)
    // instead of its own logic, until cleared with clearScriptedCode.
    void setScriptedReply(const QByteArray &path, const ScriptedReply &reply) { m_scriptedReplies.insert(path, reply); }
    void clearScriptedCode(const QByteArray &path)
    {
        m_scripted.remove(path);
        m_scriptedReplies.remove(path);
    }
    // The day so far of a stock as its quotes show it (price as last served).
    std::optional<MarketCharts::DayQuote> dayQuote(const QString &prefixedCode) const;
    int chartRequestCount() const { return m_chartRequests; }
    // The charts are drawn as at this Beijing date and time: by default a fixed
    // moment of a trading afternoon (defaultChartMoment()), so that what a test sees
    // does not hang on the hour it runs at (shortly after the open the intraday line
    // is a few minutes long). An invalid moment follows the clock, as the
    // developer's stand-in program does.
    void setChartMoment(const QDateTime &beijingTime) { m_chartMoment = beijingTime; }
    static QDateTime defaultChartMoment();

    // Today's sectors change in steps of 20 seconds from the stand-in's start: the
    // day begins with five of them, one more joins at every step until all thirteen
    // are hot, and a few stocks move from one of today's sectors to the next at
    // every step. The earlier sectors stay as they are. The day holds at the first
    // step unless setConceptStep() gives it another, or std::nullopt gives it to the
    // clock (the developer's stand-in program; a test must not hang on how long it
    // has run).
    int conceptStep() const;
    void setConceptStep(std::optional<int> step) { m_conceptStep = step; }
    static int todayConceptCount(int step);

    // "code" of the "stock/list" reply (1 delivers the list; anything else none).
    void setStockListCode(int code) { m_stockListCode = code; }
    // The reply body "stock/list" sends with code 1.
    QByteArray stockListBody() const;
    int stockListRequestCount() const { return m_stockListRequests; }

private:
    ScriptedReply quotes(const RecordedRequest &request);
    ScriptedReply suspension(const RecordedRequest &request);
    ScriptedReply watchlistGet(const RecordedRequest &request);
    ScriptedReply watchlistAdd(const RecordedRequest &request);
    ScriptedReply watchlistDelete(const RecordedRequest &request);
    ScriptedReply stockList(const RecordedRequest &request);
    ScriptedReply concepts(const RecordedRequest &request);
    ScriptedReply chart(const RecordedRequest &request);

    QString accountOf(const RecordedRequest &request) const;
    QStringList &watchlistOf(const QString &accountKey);
    QJsonArray quoteArray(Stock &stock, bool fullForm);
    MarketCharts::DayQuote dayQuoteOf(const Stock &stock) const;
    void buildStocks();

    AccountStandIn *m_accounts = nullptr;
    QHash<QString, QString> m_sessions; // sid → account name
    QHash<QString, QStringList> m_watchlists; // account key → codes
    QList<Stock> m_stocks; // the listed stocks, then the three indexes at the end
    QHash<QString, qsizetype> m_index; // prefixed code → position in m_stocks
    qsizetype m_listedCount = 0;
    QSet<QString> m_suspended;
    QHash<QString, QJsonArray> m_quoteOverrides;
    QHash<QByteArray, QPair<int, QString>> m_scripted;
    QHash<QByteArray, ScriptedReply> m_scriptedReplies;
    bool m_quotesMove = true;
    int m_stockListCode = 1;
    int m_stockListRequests = 0;
    int m_chartRequests = 0;
    QDateTime m_chartMoment = defaultChartMoment();
    QElapsedTimer m_conceptClock;
    std::optional<int> m_conceptStep = 0;
    mutable QByteArray m_stockListBody;
    QRandomGenerator m_random;
};
