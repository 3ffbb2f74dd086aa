/*
 * Checks DateFormatter against patterns built from letter fields (yyyy, MM, HH, a, EEE, Z and
 * more), formatting instants into text and parsing text back into instants. initTestCase fixes the
 * process zone at UTC+8 before any other test runs, so every expected string and local time below
 * assumes that offset. Each data function feeds rows to the test of the same name, and the parse
 * rows also list texts that must give an invalid QDateTime. Other tests cover a null result for an
 * invalid date, a formatter given its own zone, and a format-then-parse round trip.
 */
#include "platform/foundation/DateFormatter.h"
#include "support/TestMain.h"

#include <QtTest>
#include <ctime>

class tst_DateFormatter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void format_data();
    void format();
    void invalidDateGivesNull();
    void explicitTimeZone();
    void parse_data();
    void parse();
    void roundTrip();
};

// Builds a wall-clock time in the process zone, so with TZ at UTC+8, local(2016, 7, 26, 14, 5, 9)
// is the same instant as 1469513109 seconds.
static QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

void tst_DateFormatter::initTestCase() {
    // China Standard Time without the zone database: UTC+8, no daylight saving.
    qputenv("TZ", "CST-8");
    // tzset makes the C library reread TZ at once; QtTest runs initTestCase before every other
    // test function, so all rows see UTC+8.
    tzset();
}

void tst_DateFormatter::format_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("expected");
    // 1469513109 s is 17008 whole days (to 2016-07-26) plus 21909 s, that is 06:05:09 UTC, which
    // UTC+8 shows as 14:05:09.
    const QDateTime afternoon = QDateTime::fromSecsSinceEpoch(1469513109); // 2016-07-26 14:05:09 +08:00
    QTest::newRow("hours and minutes") << QStringLiteral("HH:mm") << afternoon << QStringLiteral("14:05");
    QTest::newRow("date and time") << QStringLiteral("yyyy-MM-dd HH:mm:ss") << afternoon
                                   << QStringLiteral("2016-07-26 14:05:09");
    QTest::newRow("statistics form") << QStringLiteral("yyyy-MM-dd+HH:mm:ss") << afternoon
                                     << QStringLiteral("2016-07-26+14:05:09");
    QTest::newRow("year") << QStringLiteral("yyyy") << afternoon << QStringLiteral("2016");
    QTest::newRow("upload file name")
        << QStringLiteral("yyyyMMddHHmmss") << afternoon << QStringLiteral("20160726140509");
    QTest::newRow("question time with trailing colon")
        << QStringLiteral("yyyy-MM-dd HH:mm:") << afternoon << QStringLiteral("2016-07-26 14:05:");
    QTest::newRow("chinese literal") << QStringLiteral("yyyy-MM-dd HH:mm:ss (北京)") << afternoon
                                     << QStringLiteral("2016-07-26 14:05:09 (北京)");
    QTest::newRow("local midnight") << QStringLiteral("HH:mm") << local(2016, 7, 27)
                                    << QStringLiteral("00:00");
    QTest::newRow("no padding") << QStringLiteral("y-M-d H:m:s") << local(2016, 3, 5, 7, 8, 9)
                                << QStringLiteral("2016-3-5 7:8:9");
    QTest::newRow("two-digit year") << QStringLiteral("yy") << local(2007, 1, 1) << QStringLiteral("07");
    // Quoted text is copied as is and a doubled quote gives one quote mark, inside or outside
    // quotes: 'o''clock' becomes o'clock and the trailing '' becomes a single quote.
    QTest::newRow("quoted letters") << QStringLiteral("yyyy'T'HH 'o''clock' ''") << afternoon
                                    << QStringLiteral("2016T14 o'clock '");
    // At 00:30 the hour fields differ: h runs 1 to 12 and shows 12, K runs 0 to 11 and shows 0, k
    // runs 1 to 24 and shows 24.
    QTest::newRow("twelve-hour clock")
        << QStringLiteral("h:mm a|K|k") << local(2016, 7, 26, 0, 30) << QStringLiteral("12:30 AM|0|24");
    QTest::newRow("afternoon twelve-hour") << QStringLiteral("hh a") << afternoon << QStringLiteral("02 PM");
    QTest::newRow("names") << QStringLiteral("EEE, d MMM yyyy | EEEE MMMM") << afternoon
                           << QStringLiteral("Tue, 26 Jul 2016 | Tuesday July");
    // S counts digits of the fraction rather than padding: 45 ms is .045, so one digit truncates
    // to 0 and four digits append a zero to give 0450.
    QTest::newRow("milliseconds") << QStringLiteral("ss.SSS|S|SSSS") << local(2016, 7, 26, 0, 0, 1, 45)
                                  << QStringLiteral("01.045|0|0450");
    QTest::newRow("offsets") << QStringLiteral("Z|ZZZZ|ZZZZZ") << afternoon
                             << QStringLiteral("+0800|GMT+08:00|+08:00");
    // Friday 2016-01-01 falls in the last week of 2015 when weeks start on Monday and need four
    // days in the new year, so YYYY gives 2015 while yyyy gives 2016.
    QTest::newRow("week year differs from calendar year")
        << QStringLiteral("YYYY/yyyy") << local(2016, 1, 1) << QStringLiteral("2015/2016");
    // January's 31 days make 1 February day 32, padded to three digits.
    QTest::newRow("day of year") << QStringLiteral("DDD") << local(2016, 2, 1) << QStringLiteral("032");
}

void tst_DateFormatter::format() {
    QFETCH(QString, pattern);
    QFETCH(QDateTime, date);
    QFETCH(QString, expected);
    DateFormatter formatter;
    formatter.setDateFormat(pattern);
    // The formatter renders in its own zone, here the process zone, not in the zone the QDateTime
    // carries, so the UTC copy of the instant below must give identical text.
    QCOMPARE(formatter.stringFromDate(date), expected);
    // Same instant given in UTC.
    QCOMPARE(formatter.stringFromDate(date.toUTC()), expected);
}

void tst_DateFormatter::invalidDateGivesNull() {
    // A default QDateTime is invalid; the result must be a null QString, not merely an empty one.
    QVERIFY(DateFormatter(QStringLiteral("HH:mm")).stringFromDate(QDateTime()).isNull());
}

void tst_DateFormatter::explicitTimeZone() {
    DateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm"));
    // With UTC set, both directions ignore the UTC+8 process zone, so the output is 8 hours behind
    // the format_data rows.
    formatter.setTimeZone(QTimeZone::utc());
    QCOMPARE(formatter.stringFromDate(QDateTime::fromSecsSinceEpoch(1469513109)),
             QStringLiteral("2016-07-26 06:05"));
    // The pattern has no seconds, so parsing gives 06:05:00, nine seconds before the formatted
    // instant: 1469513100.
    QCOMPARE(formatter.dateFromString(QStringLiteral("2016-07-26 06:05")),
             QDateTime::fromSecsSinceEpoch(1469513100));
}

void tst_DateFormatter::parse_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("date and time") << QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                   << QStringLiteral("2016-07-26 14:05:09")
                                   << QDateTime::fromSecsSinceEpoch(1469513109);
    // Fields the pattern lacks fall back to 2000-01-01 00:00:00.000 in the process zone; the
    // year-only and quoted-literal rows keep January 1 for the same reason.
    QTest::newRow("time only defaults to 2000-01-01")
        << QStringLiteral("HH:mm") << QStringLiteral("10:30") << local(2000, 1, 1, 10, 30);
    QTest::newRow("year only") << QStringLiteral("yyyy") << QStringLiteral("2016") << local(2016, 1, 1);
    QTest::newRow("abutting fields") << QStringLiteral("yyyyMMddHHmmss") << QStringLiteral("20160726140509")
                                     << local(2016, 7, 26, 14, 5, 9);
    QTest::newRow("unpadded numbers")
        << QStringLiteral("yyyy-MM-dd") << QStringLiteral("2016-7-6") << local(2016, 7, 6);
    QTest::newRow("statistics form") << QStringLiteral("yyyy-MM-dd+HH:mm:ss")
                                     << QStringLiteral("2016-07-26+00:00:01") << local(2016, 7, 26, 0, 0, 1);
    // With a, 12 pm stays hour 12 and 12 AM becomes hour 0; the marker matches in either case.
    QTest::newRow("twelve-hour clock")
        << QStringLiteral("hh:mm a") << QStringLiteral("12:15 pm") << local(2000, 1, 1, 12, 15);
    QTest::newRow("midnight on twelve-hour clock")
        << QStringLiteral("hh:mm a") << QStringLiteral("12:15 AM") << local(2000, 1, 1, 0, 15);
    QTest::newRow("names") << QStringLiteral("EEE, d MMM yyyy") << QStringLiteral("Tue, 26 Jul 2016")
                           << local(2016, 7, 26);
    // The offset in the text overrides the process zone, so +0000 gives a UTC instant, 06:05 on
    // that day.
    QTest::newRow("offset") << QStringLiteral("yyyy-MM-dd HH:mm Z")
                            << QStringLiteral("2016-07-26 06:05 +0000")
                            << QDateTime::fromSecsSinceEpoch(1469513100);
    QTest::newRow("milliseconds") << QStringLiteral("HH:mm:ss.SSS") << QStringLiteral("10:30:01.250")
                                  << local(2000, 1, 1, 10, 30, 1, 250);
    // yy maps 16 to 2016.
    QTest::newRow("two-digit year") << QStringLiteral("yy-MM-dd") << QStringLiteral("16-07-26")
                                    << local(2016, 7, 26);
    QTest::newRow("quoted literal") << QStringLiteral("yyyy'T'HH") << QStringLiteral("2016T14")
                                    << local(2016, 1, 1, 14);

    QTest::newRow("hour out of range") << QStringLiteral("HH:mm") << QStringLiteral("25:00") << QDateTime();
    QTest::newRow("minute out of range") << QStringLiteral("HH:mm") << QStringLiteral("10:60") << QDateTime();
    // 2015 is not a leap year, so there is no 29 February and the whole parse fails instead of
    // rolling over.
    QTest::newRow("no such day") << QStringLiteral("yyyy-MM-dd") << QStringLiteral("2015-02-29")
                                 << QDateTime();
    // Parsing must consume the whole text; the extra :00 after the last field makes it invalid.
    QTest::newRow("trailing text") << QStringLiteral("HH:mm") << QStringLiteral("10:30:00") << QDateTime();
    QTest::newRow("missing field") << QStringLiteral("HH:mm") << QStringLiteral("10:") << QDateTime();
    QTest::newRow("wrong literal") << QStringLiteral("yyyy-MM-dd") << QStringLiteral("2016/07/26")
                                   << QDateTime();
    QTest::newRow("empty") << QStringLiteral("HH:mm") << QString() << QDateTime();
    // DDD formats (see format_data) but parsing does not accept it, so even text it produced is
    // rejected.
    QTest::newRow("unparsable field") << QStringLiteral("DDD") << QStringLiteral("032") << QDateTime();
}

void tst_DateFormatter::parse() {
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = DateFormatter(pattern).dateFromString(text);
    // Validity is compared first because invalid rows expect a default QDateTime; valid rows
    // compare only epoch milliseconds, so results are judged as instants whatever zone they carry.
    QCOMPARE(parsed.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(parsed.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void tst_DateFormatter::roundTrip() {
    DateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // 1700000000 has no fractional second, so a pattern down to seconds loses nothing; QDateTime
    // equality compares instants, so parsing must rebuild the same moment.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1700000000);
    QCOMPARE(formatter.dateFromString(formatter.stringFromDate(date)), date);
}

VELKO_TEST_GUILESS_MAIN(tst_DateFormatter)
#include "tst_dateformatter.moc"
