#pragma once

#include <QtGlobal>

// Random numbers (the phone code's NSNumber(QN)).
namespace qn {

// A uniformly random unsigned 32-bit value (QRandomGenerator::global()) converted
// to float and scaled by 2^-32: a value in [0, 1]; the conversion can round up to
// exactly 1.0.
float randomFloat();

// min + (max − min) × randomFloat(), in double precision, truncated toward zero:
// a value in [min, max], max itself only when randomFloat() gave 1.0.
qint64 qn_randomIntBetweenMin(qint64 min, qint64 max);

// The same with a given fraction in place of randomFloat().
qint64 qn_randomIntBetweenMin(qint64 min, qint64 max, float fraction);

} // namespace qn
