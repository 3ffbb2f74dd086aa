#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

// Numbers from outside (a reply's JSON, an HTML attribute, a style sheet) arrive as
// doubles. Converting a double that the integer type cannot hold (1e30, NaN, an
// infinity) is undefined behaviour, so every such conversion goes through here and an
// out-of-range value comes back as missing.

// The value truncated toward zero, as a plain conversion would give it, when `Int`
// holds it; nothing for NaN, infinities and values beyond the type's range.
template <typename Int>
std::optional<Int> checkedInteger(double value)
{
    static_assert(std::is_integral_v<Int>);
    // Both bounds are exact in a double: the smallest value is -2^digits (0 when
    // unsigned), the first one too large is 2^digits.
    constexpr double lower = double(std::numeric_limits<Int>::min());
    constexpr double upperExclusive = double(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    const double whole = std::trunc(value);
    if (!(whole >= lower && whole < upperExclusive)) // false for NaN too
        return std::nullopt;
    return Int(whole);
}

// Seconds since the epoch as milliseconds, for QDateTime::fromMSecsSinceEpoch: nothing
// for a time that no calendar shows (beyond ±8.64e12 s, ±100 million days, the range
// dates are kept in elsewhere too), so the conversion and Qt's time-zone arithmetic
// on it stay in range.
inline std::optional<qint64> checkedMillisecondsFromSeconds(double seconds)
{
    constexpr double kLimit = 8.64e12;
    if (!(seconds >= -kLimit && seconds <= kLimit))
        return std::nullopt;
    return checkedInteger<qint64>(seconds * 1000.0);
}
