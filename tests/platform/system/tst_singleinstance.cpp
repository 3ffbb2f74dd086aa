/*
 * Tests SingleInstance, where the first object to listen on a local socket name owns it. A later
 * object with the same name fails to listen and passes its message through the static sendMessage,
 * and the owner emits it as messageReceived. The cases cover how a message is cleaned up, sending
 * when nobody listens, taking over a leftover socket, deriving the name from a data folder, and
 * two names staying apart. Each test builds its names with uniqueName, so rows and runs never
 * share a socket.
 */
#include "platform/system/SingleInstance.h"
#include "support/TestMain.h"

#include <QLocalServer>
#include <QtTest>

class tst_SingleInstance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void secondInstanceHandsItsURLOver_data();
    void secondInstanceHandsItsURLOver();
    void nobodyListening();
    void staleSocketIsTakenOver();
    void namesFollowTheDataFolder();
    void twoDataFoldersTwoInstances();

private:
    QString uniqueName(const QString &tag) const;
    // Raised by init before every test function and every data row. For example, pid 4711 on the
    // third run with tag "a" gives "velko-test-4711-3-a".
    int m_counter = 0;
};

void tst_SingleInstance::init()
{
    ++m_counter;
}

QString tst_SingleInstance::uniqueName(const QString &tag) const
{
    return QStringLiteral("velko-test-%1-%2-%3").arg(QCoreApplication::applicationPid()).arg(m_counter).arg(tag);
}

void tst_SingleInstance::secondInstanceHandsItsURLOver_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("received");
    QTest::newRow("own scheme URL") << "velko://replay" << QStringList{"velko://replay"};
    QTest::newRow("unicode survives") << "velko://newsBefore?q=直播" << QStringList{"velko://newsBefore?q=直播"};
    // The newline arrives as a space inside one message, not as two separate messages.
    QTest::newRow("a line break cannot split it") << "velko://marking\nvelko://replay"
                                                 << QStringList{"velko://marking velko://replay"};
    // An empty expected list means nothing may be emitted, which the branch below checks with a
    // follow-up message.
    QTest::newRow("blank message delivers nothing") << "   " << QStringList{};
}

void tst_SingleInstance::secondInstanceHandsItsURLOver()
{
    QFETCH(QString, message);
    QFETCH(QStringList, received);
    const QString name = uniqueName(QStringLiteral("a"));
    SingleInstance first(name);
    QVERIFY(first.listen());
    QVERIFY(first.isListening());
    QSignalSpy messages(&first, &SingleInstance::messageReceived);

    // The second instance finds the first one and does not take over.
    SingleInstance second(name);
    // listen fails because the first object already holds the name, and isListening stays false
    // afterwards.
    QVERIFY(!second.listen());
    QVERIFY(!second.isListening());
    QVERIFY(SingleInstance::sendMessage(second.serverName(), message));
    if (received.isEmpty()) {
        // A following real message shows the blank one was dropped, not delayed.
        QVERIFY(SingleInstance::sendMessage(name, QStringLiteral("velko://replay")));
        // QTRY_COMPARE spins the event loop. A count of exactly one, holding the real URL, proves
        // the blank message was never emitted.
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("velko://replay"));
        return;
    }
    QTRY_COMPARE(messages.size(), received.size());
    for (int i = 0; i < received.size(); ++i)
        QCOMPARE(messages.at(i).first().toString(), received.at(i));
}

void tst_SingleInstance::nobodyListening()
{
    // sendMessage reports false when no server holds the name.
    QVERIFY(!SingleInstance::sendMessage(uniqueName(QStringLiteral("none")), QStringLiteral("velko://replay"), 200));
}

void tst_SingleInstance::staleSocketIsTakenOver()
{
    const QString name = uniqueName(QStringLiteral("stale"));
    {
        // A crashed instance leaves its socket file behind: simulate by closing without removing.
        QLocalServer leftover;
        QVERIFY(leftover.listen(name));
    }
    // The leftover socket must not block listen, and the message below proves the new server
    // really receives.
    SingleInstance instance(name);
    QVERIFY(instance.listen());
    QSignalSpy messages(&instance, &SingleInstance::messageReceived);
    QVERIFY(SingleInstance::sendMessage(name, QStringLiteral("velko://marking")));
    QTRY_COMPARE(messages.size(), 1);
}

void tst_SingleInstance::namesFollowTheDataFolder()
{
    const QString a = SingleInstance::serverNameForDataDirectory(QStringLiteral("/tmp/home-a"));
    // A trailing slash gives the same name, and repeated calls are stable.
    QCOMPARE(a, SingleInstance::serverNameForDataDirectory(QStringLiteral("/tmp/home-a/")));
    QCOMPARE(a, SingleInstance::serverNameForDataDirectory(QStringLiteral("/tmp/home-a")));
    QVERIFY(a != SingleInstance::serverNameForDataDirectory(QStringLiteral("/tmp/home-b")));
    QVERIFY(a.startsWith(QStringLiteral("velko-")));
    // Short enough for a socket path on every system.
    QVERIFY(a.size() < 40);
}

void tst_SingleInstance::twoDataFoldersTwoInstances()
{
    // Two names built by uniqueName play the part of two data folders.
    SingleInstance a(uniqueName(QStringLiteral("home-a")));
    SingleInstance b(uniqueName(QStringLiteral("home-b")));
    QVERIFY(a.listen());
    QVERIFY(b.listen());
    QSignalSpy toA(&a, &SingleInstance::messageReceived);
    QSignalSpy toB(&b, &SingleInstance::messageReceived);
    QVERIFY(SingleInstance::sendMessage(b.serverName(), QStringLiteral("velko://replay")));
    QTRY_COMPARE(toB.size(), 1);
    // A message goes only to the server it names, so a stays untouched.
    QCOMPARE(toA.size(), 0);
}

VELKO_TEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
