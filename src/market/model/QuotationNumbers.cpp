/*
 * Turns the server's quote texts into numbers and rounds prices and ratios to cents. The two
 * decimal readers share leadingNumber, which cuts out the numeric prefix before Qt converts it, so
 * trailing text after the number does not spoil the reading; a failed or non-finite conversion
 * gives 0. The integer reader parses its digits itself and stops at the ends of the 64-bit range.
 * The rounding helpers stand alone and clamp before converting to an integer.
 */
#include "market/model/QuotationNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The leading decimal number of `text` (after blanks), as Latin-1 bytes; empty
// when there is none.
QByteArray leadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only space, tab and newline count as blanks: a carriage return stops the scan, no digit
    // follows it, and the text reads as 0.
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t') || text.at(i) == QLatin1Char('\n')))
        ++i;
    const qsizetype start = i;
    const auto isDigit = [&](qsizetype k) { return k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9'); };
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    // The count covers digits on both sides of the point, so ".5" and "5." count as numbers while
    // a lone "." or "-" does not.
    qsizetype digits = 0;
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return {};
    qsizetype end = i;
    // The exponent joins the number only when a digit follows it: "2e" and "2e+" end before the e
    // and read as 2.
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-')))
            ++k;
        if (isDigit(k)) {
            while (isDigit(k))
                ++k;
            end = k;
        }
    }
    return QStringView(text).mid(start, end - start).toLatin1();
}

} // namespace

namespace qn {

double quotationDoubleValue(const QString &text)
{
    const QByteArray number = leadingNumber(text);
    // No digits at all, as in "" or "abc", gives 0 without calling the conversion.
    if (number.isEmpty())
        return 0.0;
    bool ok = false;
    const double value = number.toDouble(&ok);
    // An exponent out of range, such as "1e999", fails or gives infinity; either way it reads as
    // 0.
    return ok && std::isfinite(value) ? value : 0.0;
}

float quotationFloatValue(const QString &text)
{
    const QByteArray number = leadingNumber(text);
    if (number.isEmpty())
        return 0.0f;
    bool ok = false;
    const float value = number.toFloat(&ok);
    // The same holds in single precision, so "1e39" reads as 0.0f rather than infinity.
    return ok && std::isfinite(value) ? value : 0.0f;
}

qint64 quotationInteger64Value(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t') || text.at(i) == QLatin1Char('\n')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Checked before multiplying, so that value × 10 + digit stays within kMax. For
        // "-9223372036854775808" the value 922337203685477580 meets digit 8, whose bound is
        // 922337203685477579, and the 64-bit minimum comes back.
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

float changeRatioRoundedToTwoDecimals(float changeRatio)
{
    const float hundredfold = changeRatio * 100.0f;
    // Example: 2.346 gives about 234.6, plus 0.5 is 235.1, floor 235, so 2.35; -1.236 gives -123.6
    // + 0.5 = -123.1, floor -124, so -1.24.
    const float rounded = float(std::floor(double(hundredfold) + 0.5) / 100.0);
    // floor(-0.4) would print as "-0.00"; a zero change is shown with a plus sign.
    return rounded == 0.0f ? 0.0f : rounded;
}

float priceRoundedToCents(float price)
{
    const float hundredfold = price * 100.0f;
    const double shifted = double(hundredfold) + 0.5;
    // Out-of-range values would make the integer conversion undefined.
    const double limit = double(std::numeric_limits<qint32>::max());
    // NaN and infinity become 0, and values beyond the 32-bit range are held at its ends before
    // the conversion.
    const double clamped = std::isfinite(shifted) ? std::clamp(shifted, -limit, limit) : 0.0;
    // Truncating toward zero after adding 0.5 rounds positive halves up; a negative price such as
    // -1.236 gives -123.6 + 0.5 = -123.1, cut to -123, so -1.23.
    const qint32 cents = qint32(std::trunc(clamped));
    return float(cents) / 100.0f;
}

float priceRaisedToCents(float price)
{
    const float thousandfold = price * 1000.0f;
    constexpr double kLimit = double(std::numeric_limits<qint32>::max());
    const double clamped = std::isfinite(thousandfold) ? std::clamp(double(thousandfold), -kLimit, kLimit) : 0.0;
    const qint32 t = qint32(std::trunc(clamped));
    // Integer division cuts toward zero, so only a positive t leaves a positive remainder: t =
    // 1231 gives q = 123 and remainder 1, raised to 124 (1.24); t = -1239 gives q = -123 and
    // remainder -9, kept at -1.23.
    qint32 q = t / 10;
    if (t - 10 * q > 0 && q < std::numeric_limits<qint32>::max())
        ++q;
    return float(q) / 100.0f;
}

} // namespace qn
