#include "support/MarketChartsStandIn.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace MarketCharts {

namespace {

// Rise red and fall green use the same values as the article pages' .rise and .fall classes.
const QColor kRise(0xed, 0x32, 0x32);
const QColor kFall(0x37, 0xba, 0x4a);
const QColor kFlat(0x64, 0x64, 0x64);
const QColor kGrid(0xe6, 0xe6, 0xe6);
const QColor kPriceLine(0x2f, 0x6f, 0xd6);
const QColor kAverageLine(0xf0, 0xa0, 0x20);
// Colour m draws the moving average over kMovingAverageDays[m] days. Both arrays hold three
// entries, which drawCandles' loop over m < 3 relies on.
const QColor kMovingAverages[] = {QColor(0xf0, 0xa0, 0x20), QColor(0x2f, 0x6f, 0xd6), QColor(0xb0, 0x4f, 0xc8)};
const int kMovingAverageDays[] = {5, 10, 20};

// Plot areas of the image.
const QRectF kPricePlot(6, 8, kImageWidth - 12, 322);
// The price plot spans y 8 to 330 and the volume plot y 352 to 448. Date and time labels sit on a
// baseline 8 pixels above the image's bottom edge.
const QRectF kVolumePlot(6, 352, kImageWidth - 12, 96);
const double kLabelBaseline = kImageHeight - 8;

// Combines the code's hash, the day's Julian number and the kind in the top bits. Each stock, day
// and chart kind thus gets its own repeatable stream.
quint32 seedFor(const QString &code, const QDate &day, Kind kind)
{
    return quint32(qHash(code, 7)) ^ quint32(day.toJulianDay() * 2654435761u) ^ (quint32(kind) << 28);
}

// A suspended stock, or a price of zero or below, is shown at yesterday's close.
double priceNow(const DayQuote &quote)
{
    return quote.suspended || quote.price <= 0 ? quote.lastClose : quote.price;
}

// Text needs fonts, which require a QGuiApplication. Under a plain QCoreApplication the charts are
// drawn without labels.
bool canDrawText()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// Strict comparisons, so a value equal to the reference is grey.
QColor colorOf(double value, double reference)
{
    if (value > reference)
        return kRise;
    if (value < reference)
        return kFall;
    return kFlat;
}

// Frames both plots, splits the price plot into four rows, and splits both plots into `columns`
// columns.
void drawGrid(QPainter &p, int columns)
{
    p.setPen(QPen(kGrid, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(kPricePlot);
    p.drawRect(kVolumePlot);
    for (int row = 1; row < 4; ++row) {
        const double y = kPricePlot.top() + kPricePlot.height() * row / 4;
        p.drawLine(QPointF(kPricePlot.left(), y), QPointF(kPricePlot.right(), y));
    }
    for (int column = 1; column < columns; ++column) {
        const double x = kPricePlot.left() + kPricePlot.width() * column / columns;
        p.drawLine(QPointF(x, kPricePlot.top()), QPointF(x, kPricePlot.bottom()));
        p.drawLine(QPointF(x, kVolumePlot.top()), QPointF(x, kVolumePlot.bottom()));
    }
}

// Positions text by hand, since drawText at a point takes y as the baseline. AlignRight subtracts
// the measured width and AlignHCenter half of it. AlignTop adds the ascent; any other vertical
// alignment leaves y as the baseline.
void drawText(QPainter &p, const QPointF &at, const QString &text, const QColor &color, Qt::Alignment alignment)
{
    if (!canDrawText())
        return;
    QFont font = p.font();
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    double x = at.x();
    if (alignment & Qt::AlignRight)
        x -= width;
    else if (alignment & Qt::AlignHCenter)
        x -= width / 2;
    double y = at.y();
    if (alignment & Qt::AlignTop)
        y += metrics.ascent();
    p.drawText(QPointF(x, y), text);
}

// Two decimals, so 12.5 prints "12.50".
QString money(double value) { return QString::number(value, 'f', 2); }

QByteArray encode(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray drawIntraday(const DayQuote &quote, const QDate &day, int minuteOfDay)
{
    // Before the open, or from the close on, the whole session is drawn. At 10:00 it draws 31
    // minutes.
    const int minutes = elapsedTradingMinutes(minuteOfDay);
    const QList<double> prices = intradayPrices(quote, minutes, day);
    // Seed plus one keeps the volume draws apart from intradayPrices' walk, which uses the plain
    // seed.
    QRandomGenerator random(seedFor(quote.code, day, Kind::Intraday) + 1);
    QList<double> volumes;
    double spent = 0;
    double traded = 0;
    QList<double> averages;
    for (int i = 0; i < prices.size(); ++i) {
        // Busy at the open and the close, quiet at noon.
        const double phase = double(i) / kTradingMinutes;
        // At both ends of the session busy is about 2.0; at phase 0.5 it is about 0.43. Each
        // minute's volume is busy times a draw in [0.5, 1.5).
        const double busy = 0.4 + 1.6 * (std::pow(1 - phase, 6) + std::pow(phase, 8));
        const double volume = quote.suspended ? 0 : (0.5 + random.generateDouble()) * busy;
        volumes << volume;
        spent += volume * prices.at(i);
        traded += volume;
        // Running volume-weighted average price. While nothing has traded (a suspended stock), it
        // falls back to the minute's price.
        averages << (traded > 0 ? spent / traded : prices.at(i));
    }

    // The range is symmetric about yesterday's close: at least 1% of it, or 10% beyond the largest
    // move. So the close line sits mid-plot. Close 10.00 with a peak of 10.50 gives ±0.55, top
    // 10.55, bottom 9.45.
    double deviation = quote.lastClose * 0.01;
    for (double price : prices)
        deviation = std::max(deviation, std::abs(price - quote.lastClose) * 1.1);
    const double top = quote.lastClose + deviation;
    const double bottom = quote.lastClose - deviation;
    // Scaled to the full session, with the last minute on the right edge. A partial day therefore
    // stops short of the edge.
    const auto xAt = [](int minute) { return kPricePlot.left() + kPricePlot.width() * minute / (kTradingMinutes - 1); };
    const auto yAt = [&](double price) {
        return kPricePlot.top() + (top - price) / (top - bottom) * kPricePlot.height();
    };

    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawGrid(p, 4);
    p.setPen(QPen(kFlat, 1, Qt::DashLine));
    // Dashed grey reference line at yesterday's close.
    p.drawLine(QPointF(kPricePlot.left(), yAt(quote.lastClose)), QPointF(kPricePlot.right(), yAt(quote.lastClose)));

    if (!prices.isEmpty()) {
        QPainterPath line;
        QPainterPath area;
        line.moveTo(xAt(0), yAt(prices.first()));
        // The area starts and ends on the plot's bottom edge. Closing it encloses the region under
        // the price line.
        area.moveTo(xAt(0), kPricePlot.bottom());
        for (int i = 0; i < prices.size(); ++i) {
            line.lineTo(xAt(i), yAt(prices.at(i)));
            area.lineTo(xAt(i), yAt(prices.at(i)));
        }
        area.lineTo(xAt(int(prices.size()) - 1), kPricePlot.bottom());
        area.closeSubpath();
        QColor fill = kPriceLine;
        fill.setAlpha(28);
        p.fillPath(area, fill);
        p.strokePath(line, QPen(kPriceLine, 2));
        // A halted stock trades nothing, so it has no average price.
        if (!quote.suspended) {
            QPainterPath average;
            average.moveTo(xAt(0), yAt(averages.first()));
            for (int i = 1; i < averages.size(); ++i)
                average.lineTo(xAt(i), yAt(averages.at(i)));
            p.strokePath(average, QPen(kAverageLine, 1.5));
        }

        // volumes has one entry per price, so it is non-empty in this branch. A zero maximum, as
        // for a suspended stock, draws no bars and never divides by zero.
        const double most = *std::max_element(volumes.cbegin(), volumes.cend());
        for (int i = 0; i < volumes.size() && most > 0; ++i) {
            const double h = volumes.at(i) / most * (kVolumePlot.height() - 4);
            // Each bar is coloured by its minute's move from the minute before; the first minute
            // is compared with yesterday's close.
            const double previous = i == 0 ? quote.lastClose : prices.at(i - 1);
            p.setPen(QPen(colorOf(prices.at(i), previous), 1.4));
            p.drawLine(QPointF(xAt(i), kVolumePlot.bottom()), QPointF(xAt(i), kVolumePlot.bottom() - h));
        }
    }

    drawText(p, kPricePlot.topLeft() + QPointF(4, 2), money(top), kRise, Qt::AlignTop | Qt::AlignLeft);
    drawText(p, QPointF(kPricePlot.left() + 4, yAt(quote.lastClose) - 4), money(quote.lastClose), kFlat,
             Qt::AlignLeft);
    drawText(p, kPricePlot.bottomLeft() + QPointF(4, -6), money(bottom), kFall, Qt::AlignLeft);
    // The range as a share of yesterday's close: ±0.55 on 10.00 prints +5.50% and -5.50%.
    const double percent = deviation / quote.lastClose * 100;
    drawText(p, kPricePlot.topRight() + QPointF(-4, 2), QStringLiteral("+%1%").arg(money(percent)), kRise,
             Qt::AlignTop | Qt::AlignRight);
    drawText(p, kPricePlot.bottomRight() + QPointF(-4, -6), QStringLiteral("-%1%").arg(money(percent)), kFall,
             Qt::AlignRight);
    // Fixed session labels; the morning and afternoon halves meet at the centre.
    drawText(p, QPointF(kPricePlot.left(), kLabelBaseline), QStringLiteral("09:30"), kFlat, Qt::AlignLeft);
    drawText(p, QPointF(kPricePlot.center().x(), kLabelBaseline), QStringLiteral("11:30/13:00"), kFlat,
             Qt::AlignHCenter);
    drawText(p, QPointF(kPricePlot.right(), kLabelBaseline), QStringLiteral("15:00"), kFlat, Qt::AlignRight);
    p.end();
    return encode(image);
}

QByteArray drawCandles(Kind kind, const DayQuote &quote, const QDate &day)
{
    const QList<Candle> series = candles(kind, quote, day);
    double top = 0;
    double bottom = std::numeric_limits<double>::max();
    double most = 0;
    for (const Candle &candle : series) {
        top = std::max(top, candle.high);
        bottom = std::min(bottom, candle.low);
        most = std::max(most, candle.volume);
    }
    // Pads by 6% of the range or 0.5% of the top, whichever is larger, so a flat series still gets
    // height. The bottom never goes below 0. A high of 11 and low of 9 give margin 0.12 and a
    // range of 8.88 to 11.12.
    const double margin = std::max((top - bottom) * 0.06, top * 0.005);
    top += margin;
    bottom = std::max(0.0, bottom - margin);
    // Each candle has a fixed slot and is centred in it. Bodies take 72% of the slot's width.
    const double slot = kPricePlot.width() / kCandleCount;
    const auto xAt = [&](int i) { return kPricePlot.left() + slot * (i + 0.5); };
    const auto yAt = [&](double price) {
        return kPricePlot.top() + (top - price) / (top - bottom) * kPricePlot.height();
    };

    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    drawGrid(p, 4);
    for (int i = 0; i < series.size(); ++i) {
        const Candle &candle = series.at(i);
        // Closing at or above the open is red, otherwise green.
        const QColor color = candle.close >= candle.open ? kRise : kFall;
        p.setPen(QPen(color, 1.2));
        p.drawLine(QPointF(xAt(i), yAt(candle.high)), QPointF(xAt(i), yAt(candle.low)));
        const double bodyTop = yAt(std::max(candle.open, candle.close));
        // At least one pixel tall, so a candle whose open equals its close still shows a body.
        const double bodyHeight = std::max(1.0, yAt(std::min(candle.open, candle.close)) - bodyTop);
        const QRectF body(xAt(i) - slot * 0.36, bodyTop, slot * 0.72, bodyHeight);
        p.fillRect(body, color);
        // Volume bars share the body's width and colour and are scaled to the series' largest
        // volume.
        if (most > 0) {
            const double h = candle.volume / most * (kVolumePlot.height() - 4);
            p.fillRect(QRectF(body.left(), kVolumePlot.bottom() - h, body.width(), h), color);
        }
    }
    // Turned on only after the candles, so wicks and bodies are drawn without it and the average
    // lines with it.
    p.setRenderHint(QPainter::Antialiasing);
    for (int m = 0; m < 3; ++m) {
        const int days = kMovingAverageDays[m];
        QPainterPath line;
        // Sliding sum over the last `days` closes: each step adds the newest close and drops the
        // one leaving the window. MA5's first point is at index 4.
        double sum = 0;
        for (int i = 0; i < series.size(); ++i) {
            sum += series.at(i).close;
            if (i >= days)
                sum -= series.at(i - days).close;
            if (i < days - 1)
                continue;
            const QPointF point(xAt(i), yAt(sum / days));
            // The first full window starts the path; later points extend it.
            if (line.elementCount() == 0)
                line.moveTo(point);
            else
                line.lineTo(point);
        }
        p.strokePath(line, QPen(kMovingAverages[m], 1.5));
    }

    drawText(p, kPricePlot.topLeft() + QPointF(4, 2), money(top), kRise, Qt::AlignTop | Qt::AlignLeft);
    drawText(p, kPricePlot.bottomLeft() + QPointF(4, -6), money(bottom), kFall, Qt::AlignLeft);
    const QString legend = QStringLiteral("MA5 MA10 MA20");
    drawText(p, kPricePlot.topRight() + QPointF(-4, 2), legend, kFlat, Qt::AlignTop | Qt::AlignRight);
    // Merged candles keep their last day's date, so the labels show the last day of the first and
    // last candles.
    const QString dateFormat = kind == Kind::Monthly ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy-MM-dd");
    if (!series.isEmpty()) {
        drawText(p, QPointF(kPricePlot.left(), kLabelBaseline), series.first().date.toString(dateFormat), kFlat,
                 Qt::AlignLeft);
        drawText(p, QPointF(kPricePlot.right(), kLabelBaseline), series.last().date.toString(dateFormat), kFlat,
                 Qt::AlignRight);
    }
    p.end();
    return encode(image);
}

// Trading days back from `day`, skipping weekends: element 0 is the oldest.
QList<QDate> tradingDays(const QDate &day, int count)
{
    // Only weekends are skipped. The walk prepends while stepping back one calendar day at a time.
    // If `day` is a Saturday or Sunday, the list ends on the Friday before.
    QList<QDate> days;
    QDate d = day;
    while (days.size() < count) {
        if (d.dayOfWeek() <= 5)
            days.prepend(d);
        d = d.addDays(-1);
    }
    return days;
}

} // namespace

// Unknown segments give no kind, so the caller can reject the path.
std::optional<Kind> kindForPathSegment(const QString &segment)
{
    if (segment == QLatin1String("min"))
        return Kind::Intraday;
    if (segment == QLatin1String("kline"))
        return Kind::Daily;
    if (segment == QLatin1String("wkline"))
        return Kind::Weekly;
    if (segment == QLatin1String("mkline"))
        return Kind::Monthly;
    return std::nullopt;
}

// Counts minutes including the current one: 09:30 gives 1 and 11:29 gives 120. Through the lunch
// break it stays at half the session, and 13:00 gives half plus 1.
int elapsedTradingMinutes(int minuteOfDay)
{
    const int morningOpen = 9 * 60 + 30;
    const int morningClose = 11 * 60 + 30;
    const int afternoonOpen = 13 * 60;
    const int afternoonClose = 15 * 60;
    if (minuteOfDay < morningOpen || minuteOfDay >= afternoonClose)
        return kTradingMinutes;
    if (minuteOfDay < morningClose)
        return minuteOfDay - morningOpen + 1;
    if (minuteOfDay < afternoonOpen)
        return kTradingMinutes / 2;
    return kTradingMinutes / 2 + minuteOfDay - afternoonOpen + 1;
}

QList<double> intradayPrices(const DayQuote &quote, int minutes, const QDate &day)
{
    // At least one minute, at most a full session.
    minutes = std::clamp(minutes, 1, kTradingMinutes);
    const double last = priceNow(quote);
    // The walk starts at the day's open, unless the stock is suspended or has no open.
    const double start = quote.suspended || quote.open <= 0 ? last : quote.open;
    QRandomGenerator random(seedFor(quote.code, day, Kind::Intraday));
    QList<double> walk{start};
    for (int i = 1; i < minutes; ++i)
        walk << walk.last() * (1.0 + (random.generateDouble() - 0.5) * 0.006);
    // Bend the walk so that it ends at the latest price.
    const double miss = last - walk.last();
    // Every price is then kept within 10% either side of yesterday's close.
    const double limit = quote.lastClose * 0.1;
    QList<double> prices;
    for (int i = 0; i < walk.size(); ++i) {
        // The correction grows linearly, from none at the first minute to the whole miss at the
        // last. A single-minute walk takes all of it.
        const double share = walk.size() > 1 ? double(i) / double(walk.size() - 1) : 1.0;
        const double price = quote.suspended ? last : walk.at(i) + miss * share;
        prices << std::clamp(price, quote.lastClose - limit, quote.lastClose + limit);
    }
    // Set directly, so the series ends at the current price even if clamping moved it.
    prices.last() = last;
    return prices;
}

QList<Candle> candles(Kind kind, const DayQuote &quote, const QDate &day)
{
    // Weekly candles merge 5 trading days and monthly ones 21; every other kind takes 1.
    const int daysPerCandle = kind == Kind::Weekly ? 5 : kind == Kind::Monthly ? 21 : 1;
    const int dayCount = kCandleCount * daysPerCandle;
    const QList<QDate> dates = tradingDays(day, dayCount);
    QRandomGenerator random(seedFor(quote.code, day, kind));

    // Closes walked backwards from yesterday's, so that the history meets today.
    QList<Candle> daily(dayCount);
    const double now = priceNow(quote);
    // Today's candle comes from the quote. quote.high and a positive quote.low widen it; a low of
    // zero or below is ignored.
    Candle &today = daily.last();
    today.date = dates.last();
    today.close = now;
    today.open = quote.suspended || quote.open <= 0 ? now : quote.open;
    today.high = std::max({today.open, today.close, quote.high});
    today.low = quote.low > 0 ? std::min({today.open, today.close, quote.low}) : std::min(today.open, today.close);
    double close = quote.lastClose;
    // Each earlier day closes at the value carried back. Its open undoes a change drawn between
    // about -1.47% and +1.53%. The day before then closes within ±0.5% of that open. Prices never
    // fall below 0.01.
    for (int i = dayCount - 2; i >= 0; --i) {
        Candle &candle = daily[i];
        candle.date = dates.at(i);
        candle.close = close;
        const double change = (random.generateDouble() - 0.49) * 0.03;
        candle.open = std::max(0.01, close / (1.0 + change));
        // Wicks reach up to 1.5% beyond the body.
        candle.high = std::max(candle.open, candle.close) * (1.0 + random.generateDouble() * 0.015);
        candle.low = std::min(candle.open, candle.close) * (1.0 - random.generateDouble() * 0.015);
        // The day before opens near where this one opened.
        close = std::max(0.01, candle.open * (1.0 + (random.generateDouble() - 0.5) * 0.01));
    }
    for (Candle &candle : daily)
        candle.volume = quote.suspended && &candle == &daily.last() ? 0 : 0.3 + random.generateDouble();

    QList<Candle> result;
    // dayCount is a multiple of daysPerCandle, so every group is full. A merged candle keeps its
    // first day's open, takes the close and date from its last day and the extremes of high and
    // low, and sums the volumes.
    for (int first = 0; first < dayCount; first += daysPerCandle) {
        Candle merged = daily.at(first);
        for (int i = first + 1; i < first + daysPerCandle; ++i) {
            const Candle &d = daily.at(i);
            merged.high = std::max(merged.high, d.high);
            merged.low = std::min(merged.low, d.low);
            merged.close = d.close;
            merged.volume += d.volume;
            merged.date = d.date;
        }
        result << merged;
    }
    return result;
}

// Every kind but Intraday draws candles; minuteOfDay matters only for the intraday chart.
QByteArray png(Kind kind, const DayQuote &quote, const QDate &day, int minuteOfDay)
{
    if (kind == Kind::Intraday)
        return drawIntraday(quote, day, minuteOfDay);
    return drawCandles(kind, quote, day);
}

} // namespace MarketCharts
