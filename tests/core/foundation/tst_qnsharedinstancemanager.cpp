/*
 * Checks that QNSharedInstanceManager hands out a single DateFormatter. It starts with the "HH:mm"
 * format and no time zone of its own, so the process zone applies. A format set through one call
 * is still there for the next caller. initTestCase pins TZ to UTC+8 so the expected clock times do
 * not depend on the machine.
 */
#include "core/foundation/QNSharedInstanceManager.h"
#include "support/TestMain.h"

#include <QtTest>
#include <ctime>

class tst_QNSharedInstanceManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void oneFormatterStartingWithHoursAndMinutes();
    void keepsTheLastFormat();
};

void tst_QNSharedInstanceManager::initTestCase() {
    qputenv("TZ", "CST-8");
    // tzset makes the C library reread TZ after it is changed.
    tzset();
}

void tst_QNSharedInstanceManager::oneFormatterStartingWithHoursAndMinutes() {
    DateFormatter &formatter = QNSharedInstanceManager::sharedDateFormatter();
    QCOMPARE(&formatter, &QNSharedInstanceManager::sharedDateFormatter());
    QCOMPARE(formatter.dateFormat(), QStringLiteral("HH:mm"));
    QVERIFY(!formatter.timeZone().has_value());
    // With the zone pinned to UTC+8, this instant formats as 14:05.
    QCOMPARE(formatter.stringFromDate(QDateTime::fromSecsSinceEpoch(1469513109)), QStringLiteral("14:05"));
}

void tst_QNSharedInstanceManager::keepsTheLastFormat() {
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1469513109);
    // Qt Test runs the slots in declaration order, so the check of the initial format runs before
    // this change. The new format is then seen by every later call because the formatter is
    // shared.
    QNSharedInstanceManager::sharedDateFormatter().setDateFormat(QStringLiteral("yyyy-MM-dd+HH:mm:ss"));
    QCOMPARE(QNSharedInstanceManager::sharedDateFormatter().dateFormat(),
             QStringLiteral("yyyy-MM-dd+HH:mm:ss"));
    QCOMPARE(QNSharedInstanceManager::sharedDateFormatter().stringFromDate(date),
             QStringLiteral("2016-07-26+14:05:09"));
}

VELKO_TEST_GUILESS_MAIN(tst_QNSharedInstanceManager)
#include "tst_qnsharedinstancemanager.moc"
