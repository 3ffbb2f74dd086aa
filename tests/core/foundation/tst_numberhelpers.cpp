/*
 * Checks the random helpers in qn. randomFloat must stay within 0 to 1 and come close to both ends
 * over many draws. qn_randomIntBetweenMin maps a fraction onto the inclusive range from min to
 * max. Its three-argument form takes the fraction directly, so the data rows can pin exact
 * results. Its two-argument form draws the fraction itself and is only checked for staying in
 * range.
 */
#include "core/foundation/NumberHelpers.h"
#include "support/TestMain.h"

#include <QtTest>
#include <limits>

class tst_NumberHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void randomFloatInUnitInterval();
    void largestDrawRoundsToOne();
    void randomIntBounds_data();
    void randomIntBounds();
    void randomIntStaysInRange();
};

void tst_NumberHelpers::randomFloatInUnitInterval() {
    float lowest = 1, highest = 0;
    for (int i = 0; i < 20000; ++i) {
        const float r = qn::randomFloat();
        // The upper bound is inclusive because a top draw can round to exactly 1.0f, as
        // largestDrawRoundsToOne shows.
        QVERIFY(r >= 0.0f && r <= 1.0f);
        lowest = qMin(lowest, r);
        highest = qMax(highest, r);
    }
    QVERIFY(lowest < 0.01f);
    QVERIFY(highest > 0.99f);
}

void tst_NumberHelpers::largestDrawRoundsToOne() {
    // The largest 32-bit draw rounds up to 2^32 in single precision.
    QCOMPARE(float(std::numeric_limits<quint32>::max()) * (1.0f / 4294967296.0f), 1.0f);
}

void tst_NumberHelpers::randomIntBounds_data() {
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<float>("fraction");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("zero gives min") << qint64(100000) << qint64(1000000) << 0.0f << qint64(100000);
    // A fraction of exactly 1 must reach max, so the upper bound can be hit.
    QTest::newRow("one gives max") << qint64(100000) << qint64(1000000) << 1.0f << qint64(1000000);
    // 100000 + 0.9999999 * 900000 is about 999999.9, which truncates to 999999 rather than
    // rounding up to max.
    QTest::newRow("just below one stays below max")
        << qint64(100000) << qint64(1000000) << 0.9999999f << qint64(999999);
    QTest::newRow("half") << qint64(0) << qint64(10) << 0.5f << qint64(5);
    // -10 + 0.5 * 5 = -7.5, which truncates toward zero to -7, not down to -8.
    QTest::newRow("truncated toward zero, negative") << qint64(-10) << qint64(-5) << 0.5f << qint64(-7);
    // -10 + 0.49 * 20 = -0.2, which truncates to 0.
    QTest::newRow("truncated toward zero, across zero") << qint64(-10) << qint64(10) << 0.49f << qint64(0);
    QTest::newRow("equal bounds") << qint64(7) << qint64(7) << 0.3f << qint64(7);
}

void tst_NumberHelpers::randomIntBounds() {
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    QFETCH(float, fraction);
    QFETCH(qint64, expected);
    QCOMPARE(qn::qn_randomIntBetweenMin(min, max, fraction), expected);
}

void tst_NumberHelpers::randomIntStaysInRange() {
    for (int i = 0; i < 20000; ++i) {
        // Both calls draw their own fraction and must stay within the inclusive bounds on every
        // one of 20000 draws.
        const qint64 v = qn::qn_randomIntBetweenMin(100000, 1000000);
        QVERIFY(v >= 100000 && v <= 1000000);
        const qint64 small = qn::qn_randomIntBetweenMin(0, 3);
        QVERIFY(small >= 0 && small <= 3);
    }
}

VELKO_TEST_GUILESS_MAIN(tst_NumberHelpers)
#include "tst_numberhelpers.moc"
