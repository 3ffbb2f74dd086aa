#include "core/foundation/NumberHelpers.h"

#include <QRandomGenerator>

namespace qn {

float randomFloat() {
    constexpr float kTwoToTheMinus32 = 1.0f / 4294967296.0f;
    return float(QRandomGenerator::global()->generate()) * kTwoToTheMinus32;
}

qint64 qn_randomIntBetweenMin(qint64 min, qint64 max) {
    return qn_randomIntBetweenMin(min, max, randomFloat());
}

qint64 qn_randomIntBetweenMin(qint64 min, qint64 max, float fraction) {
    // Differences beyond 2^53 lose precision in double, as the phone code's did.
    const double value = double(min) + (double(max) - double(min)) * double(fraction);
    // Outside qint64 the conversion is undefined; only the extreme bounds get there.
    if (value >= 9223372036854775808.0)
        return qMax(min, max);
    if (value < -9223372036854775808.0)
        return qMin(min, max);
    return qint64(value);
}

} // namespace qn
