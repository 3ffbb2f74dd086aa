/*
 * Checks the qn date helpers in a fixed local zone eight hours ahead of UTC: day of month, today
 * and yesterday, day shifting, and same-day comparison. Most cases pass an explicit "now" so they
 * do not depend on the clock; the last checks in isYesterday use the real current time. Rows built
 * in UTC check that days are counted in local time, not in the zone the QDateTime was built with.
 */
#include "core/foundation/DateHelpers.h"
#include "support/TestMain.h"

#include <QtTest>
#include <ctime>

class tst_DateHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void day();
    void isToday_data();
    void isToday();
    void isYesterday();
    void dateByAddingDays();
    void isInSameCalendarDay_data();
    void isInSameCalendarDay();
};

// Builds a wall-clock time in the local zone set by initTestCase.
static QDateTime local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

static QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

void tst_DateHelpers::initTestCase() {
    // China Standard Time without the zone database: UTC+8, no daylight saving.
    qputenv("TZ", "CST-8");
    // tzset makes the C library read TZ again. It runs in initTestCase, so the zone is in place
    // before any test builds a local time.
    tzset();
}

void tst_DateHelpers::day() {
    QCOMPARE(qn::day(local(2016, 7, 26, 23, 59, 59)), 26);
    QCOMPARE(qn::day(local(2016, 7, 1, 0, 0, 0)), 1);
    // 16:30 UTC is half past midnight of the next local day.
    QCOMPARE(qn::day(utc(2016, 7, 26, 16, 30, 0)), 27);
    // 15:59:59 UTC is 23:59:59 local, still the 26th.
    QCOMPARE(qn::day(utc(2016, 7, 26, 15, 59, 59)), 26);
}

void tst_DateHelpers::isToday_data() {
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<bool>("today");
    // "Now" is 2016-07-26 12:00 local.
    QTest::newRow("now") << local(2016, 7, 26, 12, 0, 0) << true;
    QTest::newRow("start of today") << local(2016, 7, 26, 0, 0, 0) << true;
    QTest::newRow("end of today") << local(2016, 7, 26, 23, 59, 59) << true;
    QTest::newRow("end of yesterday") << local(2016, 7, 25, 23, 59, 59) << false;
    QTest::newRow("start of tomorrow") << local(2016, 7, 27, 0, 0, 0) << false;
    QTest::newRow("same day, one month earlier") << local(2016, 6, 26, 12, 0, 0) << false;
    QTest::newRow("same day, one month later") << local(2016, 8, 26, 12, 0, 0) << false;
    // An invalid date is never today.
    QTest::newRow("invalid") << QDateTime() << false;
}

void tst_DateHelpers::isToday() {
    QFETCH(QDateTime, date);
    QFETCH(bool, today);
    QCOMPARE(qn::isToday(date, local(2016, 7, 26, 12, 0, 0)), today);
}

void tst_DateHelpers::isYesterday() {
    const QDateTime now = local(2016, 7, 26, 12, 0, 0);
    QVERIFY(qn::isYesterday(local(2016, 7, 25, 10, 0, 0), now));
    QVERIFY(qn::isYesterday(local(2016, 7, 25, 23, 59, 59), now));
    // One day later is 2016-07-26 00:00, today.
    QVERIFY(qn::isYesterday(local(2016, 7, 25, 0, 0, 0), now));
    QVERIFY(!qn::isYesterday(local(2016, 7, 24, 23, 59, 59), now));
    // The same moment as now is today, not yesterday.
    QVERIFY(!qn::isYesterday(now, now));
    // Against the real clock.
    QVERIFY(qn::isToday(QDateTime::currentDateTime()));
    // Without a second argument the helpers compare against the current time.
    QVERIFY(qn::isYesterday(qn::dateByAddingDays(QDateTime::currentDateTime(), -1)));
    QVERIFY(!qn::isToday(qn::dateByAddingDays(QDateTime::currentDateTime(), 1)));
}

void tst_DateHelpers::dateByAddingDays() {
    const QDateTime date = local(2016, 7, 26, 14, 5, 9);
    for (qint64 n : {-3, 0, 1, 365, 10000})
        QCOMPARE(date.secsTo(qn::dateByAddingDays(date, n)), n * 86400);
    QCOMPARE(qn::dateByAddingDays(date, 1), local(2016, 7, 27, 14, 5, 9));
    // Going back 26 days from the 26th lands on the 30th of the previous month.
    QCOMPARE(qn::dateByAddingDays(date, -26), local(2016, 6, 30, 14, 5, 9));
}

void tst_DateHelpers::isInSameCalendarDay_data() {
    QTest::addColumn<QDateTime>("a");
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("start and end of one day")
        << local(2016, 7, 26, 0, 0, 0) << local(2016, 7, 26, 23, 59, 59) << true;
    QTest::newRow("across local midnight")
        << local(2016, 7, 26, 23, 59, 59) << local(2016, 7, 27, 0, 0, 0) << false;
    // 16:00 UTC on one day and 15:59:59 UTC on the next are 00:00 and 23:59:59 of the same local
    // day.
    QTest::newRow("one local day, two UTC days")
        << utc(2016, 7, 25, 16, 0, 0) << utc(2016, 7, 26, 15, 59, 59) << true;
    QTest::newRow("one UTC day, two local days")
        << utc(2016, 7, 26, 15, 59, 59) << utc(2016, 7, 26, 16, 0, 0) << false;
    QTest::newRow("same day of another year")
        << local(2015, 7, 26, 12, 0, 0) << local(2016, 7, 26, 12, 0, 0) << false;
    QTest::newRow("same day of another month")
        << local(2016, 6, 26, 12, 0, 0) << local(2016, 7, 26, 12, 0, 0) << false;
}

void tst_DateHelpers::isInSameCalendarDay() {
    QFETCH(QDateTime, a);
    QFETCH(QDateTime, b);
    QFETCH(bool, same);
    QCOMPARE(qn::isInSameCalendarDay(a, b), same);
    // Both argument orders are checked, so the result must not depend on order.
    QCOMPARE(qn::isInSameCalendarDay(b, a), same);
}

VELKO_TEST_GUILESS_MAIN(tst_DateHelpers)
#include "tst_datehelpers.moc"
