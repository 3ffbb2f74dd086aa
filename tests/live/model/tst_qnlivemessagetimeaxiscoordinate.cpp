/*
 * Tests the value type for one point on a live-message time axis: its equality and hashing, its
 * hours-and-minutes label and its description text. Each test builds coordinates with the factory
 * that takes an id and a timestamp. It then checks the comparison entry points, QSet, QHash and
 * QList behaviour, and how the label cache reacts to setter calls. The rows expect equality only
 * when both id and timestamp match, and equal hashes whenever the ids match, so points that differ
 * only in time share a hash bucket. The label test first overwrites the shared date formatter's
 * format, to show the label does not take whatever format other code left there.
 */
#include "core/foundation/QNSharedInstanceManager.h"
#include "live/model/QNLiveMessageTimeAxisCoordinate.h"
#include "support/TestMain.h"

#include <QHash>
#include <QSet>
#include <QtTest>

using Coordinate = QNLiveMessageTimeAxisCoordinate;

namespace {
// Builds a local wall-clock time on one fixed day and returns it as seconds since the epoch, the
// timestamp type a coordinate takes. The seconds are always 30, so a label of 09:05 for 09:05:30
// shows the seconds are cut off, not rounded up to 09:06. Because the time is built in local time,
// the expected labels hold in any time zone the tests run in.
double localTime(int hour, int minute)
{
    return double(QDateTime(QDate(2016, 7, 22), QTime(hour, minute, 30)).toSecsSinceEpoch());
}
} // namespace

class tst_QNLiveMessageTimeAxisCoordinate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void equality_data();
    void equality();
    void otherObjectsAreUnequal();
    void arraysCompareElementByElement();
    void lookUpByIdFindsAPushCoordinate();
    void timeIsLocalHoursAndMinutes_data();
    void timeIsLocalHoursAndMinutes();
    void timeIsCachedUntilTheTimestampChanges();
    void description();
};

// Each row pairs two id and timestamp sets with the expected equality result and whether their
// hashes should match.
void tst_QNLiveMessageTimeAxisCoordinate::equality_data()
{
    QTest::addColumn<QString>("idA");
    QTest::addColumn<double>("timestampA");
    QTest::addColumn<QString>("idB");
    QTest::addColumn<double>("timestampB");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("sameHash");

    QTest::newRow("same id and timestamp") << "n100" << 10.0 << "n100" << 10.0 << true << true;
    QTest::newRow("same id, other timestamp") << "n100" << 10.0 << "n100" << 10.5 << false << true;
    // A coordinate given only an id carries timestamp 0 (see lookUpByIdFindsAPushCoordinate), so a
    // pushed point never equals the same message read with a real time, though both hash alike.
    QTest::newRow("same id, pushed (timestamp 0)") << "n100" << 1469150415.0 << "n100" << 0.0 << false << true;
    QTest::newRow("other id, same timestamp") << "n100" << 10.0 << "n101" << 10.0 << false << false;
    // Ids compare as whole strings: the same number under a different leading letter gives neither
    // equality nor a shared hash.
    QTest::newRow("same number, other prefix") << "n100" << 10.0 << "q100" << 10.0 << false << false;
}

void tst_QNLiveMessageTimeAxisCoordinate::equality()
{
    QFETCH(QString, idA);
    QFETCH(double, timestampA);
    QFETCH(QString, idB);
    QFETCH(double, timestampB);
    QFETCH(bool, equal);
    QFETCH(bool, sameHash);

    const Coordinate a = Coordinate::coordinateWithMessageId(idA, timestampA);
    const Coordinate b = Coordinate::coordinateWithMessageId(idB, timestampB);
    // Every equality entry point is checked in both directions: the member method, both operators,
    // the QVariant overload and both hash functions.
    QCOMPARE(a.isEqualToCoordinate(b), equal);
    QCOMPARE(b.isEqualToCoordinate(a), equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(a != b, !equal);
    QCOMPARE(a.isEqual(QVariant::fromValue(b)), equal);
    QCOMPARE(a.hash() == b.hash(), sameHash);
    QCOMPARE(qHash(a) == qHash(b), sameHash);
    // Reflexive, also once the time has been cached on one side only.
    a.time();
    QVERIFY(a.isEqualToCoordinate(a));
    QCOMPARE(a.isEqualToCoordinate(b), equal);
    // QSet uses qHash and operator== together. Equal coordinates collapse into one element, while
    // the same-id rows stay two elements even though their hashes collide.
    QCOMPARE(QSet<Coordinate>({a, b}).size(), equal ? 1 : 2);
}

void tst_QNLiveMessageTimeAxisCoordinate::otherObjectsAreUnequal()
{
    const Coordinate a = Coordinate::coordinateWithMessageId(QStringLiteral("n1"), 1);
    // Only a QVariant that wraps a coordinate can compare equal. A string matching the id, a
    // number matching the timestamp, or an invalid QVariant all give false.
    QVERIFY(!a.isEqual(QVariant(QStringLiteral("n1"))));
    QVERIFY(!a.isEqual(QVariant(1.0)));
    QVERIFY(!a.isEqual(QVariant()));
    QVERIFY(a.isEqual(QVariant::fromValue(a)));
}

void tst_QNLiveMessageTimeAxisCoordinate::arraysCompareElementByElement()
{
    const QList<Coordinate> before{Coordinate::coordinateWithMessageId(QStringLiteral("n1"), 1),
                                   Coordinate::coordinateWithMessageId(QStringLiteral("q2"), 2)};
    QList<Coordinate> same{Coordinate::coordinateWithMessageId(QStringLiteral("n1"), 1),
                           Coordinate::coordinateWithMessageId(QStringLiteral("q2"), 2)};
    // QList equality goes element by element through each coordinate's operator==. So changing one
    // timestamp, or dropping an element, makes the lists differ.
    QVERIFY(before == same);
    same[1].setTimestamp(3);
    QVERIFY(before != same);
    QVERIFY(before != QList<Coordinate>{before.first()});
}

void tst_QNLiveMessageTimeAxisCoordinate::lookUpByIdFindsAPushCoordinate()
{
    QHash<Coordinate, int> byCoordinate;
    byCoordinate.insert(Coordinate::coordinateWithMessageId(QStringLiteral("n7"), 1469150415), 3);
    // A default-constructed coordinate that is given only an id keeps timestamp 0. It lands in the
    // same bucket as the stored point with that id, but contains() still misses it because the
    // timestamps differ.
    Coordinate pushed;
    pushed.setMessageId(QStringLiteral("n7"));
    // Same bucket, but not the same point: callers look up by id for pushes.
    QCOMPARE(qHash(pushed), qHash(byCoordinate.keys().first()));
    QVERIFY(!byCoordinate.contains(pushed));
    QCOMPARE(pushed.timestamp(), 0.0);
}

void tst_QNLiveMessageTimeAxisCoordinate::timeIsLocalHoursAndMinutes_data()
{
    QTest::addColumn<double>("timestamp");
    QTest::addColumn<QString>("expected");
    // The finite rows expect a zero-padded 24-hour HH:mm label. The huge, infinite and NaN rows
    // must give an empty label instead of a wrapped or made-up time.
    QTest::newRow("09:05") << localTime(9, 5) << QStringLiteral("09:05");
    QTest::newRow("23:59") << localTime(23, 59) << QStringLiteral("23:59");
    QTest::newRow("midnight") << localTime(0, 0) << QStringLiteral("00:00");
    // Set by code rather than read from a reply: still no undefined conversion, no label.
    QTest::newRow("1e300") << 1e300 << QString();
    QTest::newRow("-1e300") << -1e300 << QString();
    QTest::newRow("4.5e17") << 4.5e17 << QString();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QString();
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString();
}

void tst_QNLiveMessageTimeAxisCoordinate::timeIsLocalHoursAndMinutes()
{
    QFETCH(double, timestamp);
    QFETCH(QString, expected);
    // Another screen left its own format on the shared formatter.
    QNSharedInstanceManager::sharedDateFormatter().setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm:"));
    QCOMPARE(Coordinate::coordinateWithMessageId(QStringLiteral("n1"), timestamp).time(), expected);
}

void tst_QNLiveMessageTimeAxisCoordinate::timeIsCachedUntilTheTimestampChanges()
{
    Coordinate c = Coordinate::coordinateWithMessageId(QStringLiteral("n1"), localTime(9, 5));
    // The description shows (null) until time() is first called, so the label is computed on
    // demand and then kept.
    QVERIFY(c.description().endsWith(QLatin1String("time = (null)>")));
    QCOMPARE(c.time(), QStringLiteral("09:05"));
    QVERIFY(c.description().endsWith(QLatin1String("time = 09:05>")));

    // Changing the id keeps the cached label, since the label is built from the timestamp alone.
    c.setMessageId(QStringLiteral("q2"));
    QVERIFY(c.description().endsWith(QLatin1String("time = 09:05>")));
    QCOMPARE(c.messageId(), QStringLiteral("q2"));

    // A new timestamp drops the cached label: the description goes back to (null), and the next
    // time() call computes 14:45.
    c.setTimestamp(localTime(14, 45));
    QVERIFY(c.description().endsWith(QLatin1String("time = (null)>")));
    QCOMPARE(c.time(), QStringLiteral("14:45"));
}

void tst_QNLiveMessageTimeAxisCoordinate::description()
{
    const Coordinate c = Coordinate::coordinateWithMessageId(QStringLiteral("n42"), 1.25);
    const QString text = c.description();
    QVERIFY2(text.startsWith(QLatin1String("<QNLiveMessageTimeAxisCoordinate:0x")), qPrintable(text));
    // The description starts with the class name and the object's address in hex. It ends with the
    // id, the timestamp with six decimals (1.25 becomes 1.250000) and the label, which is (null)
    // because time() was never called.
    QVERIFY2(text.endsWith(QLatin1String(" messageId = n42, timestamp = 1.250000, time = (null)>")), qPrintable(text));
}

VELKO_TEST_GUILESS_MAIN(tst_QNLiveMessageTimeAxisCoordinate)
#include "tst_qnlivemessagetimeaxiscoordinate.moc"
