#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The stock charts the chart image server draws: the day's price line (with the
// average price and the volume under it) and candlesticks by day, week and month
// (with moving averages and volume), each as a PNG image. The clients read images
// by their content, so the bytes may be served under the ".gif" names the paths use.
//
// The history is made up from a seed per stock and day, so a chart stays the same
// between requests while the quote does; its newest point is always the quote given.
// Price and volume labels are drawn only when a QGuiApplication runs (fonts need one).
namespace MarketCharts {

enum class Kind { Intraday, Daily, Weekly, Monthly };

// "min", "kline", "wkline", "mkline".
std::optional<Kind> kindForPathSegment(const QString &segment);

// The day so far of one stock, as its quotes say.
struct DayQuote {
    QString code;        // prefixed
    double lastClose = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double price = 0;    // the latest price
    bool suspended = false;
};

struct Candle {
    QDate date;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
};

inline constexpr int kImageWidth = 700;
inline constexpr int kImageHeight = 480;
inline constexpr int kCandleCount = 48;
// Trading minutes of a day: 9:30-11:30 and 13:00-15:00.
inline constexpr int kTradingMinutes = 240;

// The minutes of today's session that have passed at `minuteOfDay` (Beijing time);
// before the open and after the close the whole day is shown.
int elapsedTradingMinutes(int minuteOfDay);
// One price per elapsed minute, from the open to the latest price, within ±10 % of
// the last close.
QList<double> intradayPrices(const DayQuote &quote, int minutes, const QDate &day);
// The last kCandleCount candles of a kind; the last one holds today's figures.
QList<Candle> candles(Kind kind, const DayQuote &quote, const QDate &day);

QByteArray png(Kind kind, const DayQuote &quote, const QDate &day, int minuteOfDay);

} // namespace MarketCharts
