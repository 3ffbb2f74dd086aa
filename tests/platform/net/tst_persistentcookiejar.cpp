#include "platform/net/PersistentCookieJar.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QUrl kSite(QStringLiteral("http://127.0.0.1:8080/"));

QByteArray keyOf(char fill)
{
    return QByteArray(PersistentCookieJar::kKeySize, fill);
}

// A remembered cookie of the site, as a Set-Cookie header brings it.
void receive(PersistentCookieJar &jar, const QByteArray &nameAndValue)
{
    jar.setCookiesFromUrl(QNetworkCookie::parseCookies(nameAndValue + "; expires=Fri, 01 Jan 2100 00:00:00 GMT; path=/"),
                          kSite);
}

QByteArray sent(const PersistentCookieJar &jar)
{
    QByteArray header;
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(kSite))
        header += (header.isEmpty() ? "" : "; ") + cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    return header;
}

QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every message the code under test sends to the console while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            s_lines << message;
        });
    }
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

} // namespace

class tst_PersistentCookieJar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fileTheKeyDoesNotOpen_data();
    void fileTheKeyDoesNotOpen();
    void fileInClearIsSealedWhenRead_data();
    void fileInClearIsSealedWhenRead();
    void failedWritesAreReportedByFileName_data();
    void failedWritesAreReportedByFileName();
    void eachChangeIsWrittenOnce_data();
    void eachChangeIsWrittenOnce();
    void failedWriteIsWrittenLater_data();
    void failedWriteIsWrittenLater();

private:
    QString fileName() const { return m_home->path() + QStringLiteral("/cookies.txt"); }

    std::unique_ptr<TestHome> m_home;
};

void tst_PersistentCookieJar::init()
{
    m_home = std::make_unique<TestHome>();
}

void tst_PersistentCookieJar::cleanup()
{
    m_home.reset();
}

void tst_PersistentCookieJar::fileTheKeyDoesNotOpen_data()
{
    QTest::addColumn<bool>("writes");
    QTest::newRow("a store that writes its file") << true;
    QTest::newRow("a store whose key will not outlast the run") << false;
}

// The file was sealed under another key (one out of reach in this run, or lost): its
// remembered session is never written over.
void tst_PersistentCookieJar::fileTheKeyDoesNotOpen()
{
    QFETCH(bool, writes);
    {
        PersistentCookieJar earlier(fileName(), keyOf('a'));
        receive(earlier, "PHPSESSID=remembered");
    }
    const QByteArray remembered = contents(fileName());
    QVERIFY(!remembered.isEmpty());
    const QString aside = PersistentCookieJar::unopenedFileName(fileName());

    {
        PersistentCookieJar jar(fileName(), keyOf('b'),
                                writes ? PersistentCookieJar::FileUse::ReadAndWrite : PersistentCookieJar::FileUse::ReadOnly);
        QCOMPARE(sent(jar), QByteArray());
        receive(jar, "visit=this-run");
        QCOMPARE(sent(jar), QByteArray("visit=this-run"));
    }
    if (writes) {
        // The file the key did not open went aside, whole, and opens with its own key.
        QCOMPARE(contents(aside), remembered);
        QCOMPARE(sent(PersistentCookieJar(aside, keyOf('a'))), QByteArray("PHPSESSID=remembered"));
        QCOMPARE(sent(PersistentCookieJar(fileName(), keyOf('b'))), QByteArray("visit=this-run"));
    } else {
        QCOMPARE(contents(fileName()), remembered);
        QVERIFY(!QFile::exists(aside));
        QCOMPARE(sent(PersistentCookieJar(fileName(), keyOf('a'))), QByteArray("PHPSESSID=remembered"));
    }
}

void tst_PersistentCookieJar::fileInClearIsSealedWhenRead_data()
{
    QTest::addColumn<bool>("writes");
    QTest::newRow("a store that writes its file") << true;
    QTest::newRow("a store whose key will not outlast the run") << false;
}

// A file of an earlier version holds the session id in clear: a store that may write
// seals it on reading it, without waiting for a cookie to change.
void tst_PersistentCookieJar::fileInClearIsSealedWhenRead()
{
    QFETCH(bool, writes);
    const QByteArray inClear = "PHPSESSID=0ld5e55ion; expires=Fri, 01 Jan 2100 00:00:00 GMT; domain=127.0.0.1; path=/\n";
    {
        QFile file(fileName());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(inClear);
    }
    {
        PersistentCookieJar jar(fileName(), keyOf('k'),
                                writes ? PersistentCookieJar::FileUse::ReadAndWrite : PersistentCookieJar::FileUse::ReadOnly);
        QCOMPARE(sent(jar), QByteArray("PHPSESSID=0ld5e55ion"));
        if (writes) {
            const QByteArray sealed = contents(fileName());
            QVERIFY(!sealed.isEmpty());
            QVERIFY(!sealed.contains("0ld5e55ion"));
            QVERIFY(!sealed.contains("PHPSESSID"));
            QCOMPARE(QFile::permissions(fileName()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        } else {
            QCOMPARE(contents(fileName()), inClear);
        }
    }
    // What a later start reads.
    QCOMPARE(sent(PersistentCookieJar(fileName(), keyOf('k'))), QByteArray("PHPSESSID=0ld5e55ion"));
}

void tst_PersistentCookieJar::failedWritesAreReportedByFileName_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::newRow("its folder is a file") << false;
    QTest::newRow("a folder in its place") << true;
}

// A write that fails says so, naming the file, and keeps the secret to itself.
void tst_PersistentCookieJar::failedWritesAreReportedByFileName()
{
    QFETCH(bool, folderInItsPlace);
    QString target;
    if (folderInItsPlace) {
        target = fileName();
        QVERIFY(QDir().mkpath(target));
    } else {
        QFile blocker(m_home->path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        target = blocker.fileName() + QStringLiteral("/cookies.txt");
    }
    ConsoleCapture console;
    PersistentCookieJar jar(target, keyOf('k'));
    receive(jar, "PHPSESSID=s3cr3t-value");
    QCOMPARE(sent(jar), QByteArray("PHPSESSID=s3cr3t-value"));
    const QStringList lines = console.lines();
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(target); }),
             qPrintable(lines.join(u'\n')));
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QStringLiteral("s3cr3t")), qPrintable(line));
}

void tst_PersistentCookieJar::eachChangeIsWrittenOnce_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::newRow("a new cookie") << QByteArray("visit=1");
    QTest::newRow("a cookie replaced") << QByteArray("PHPSESSID=new-session");
    QTest::newRow("a cookie removed") << QByteArray("PHPSESSID=deleted; expires=Thu, 01 Jan 1970 00:00:01 GMT");
}

// A change is one write of the state it leaves: replacing a cookie (which the base
// store does as a removal, then an insertion) never puts a file without the cookie
// on the disk first.
void tst_PersistentCookieJar::eachChangeIsWrittenOnce()
{
    QFETCH(QByteArray, change);
    PersistentCookieJar jar(fileName(), keyOf('k'));
    receive(jar, "PHPSESSID=old-session");
    const int before = jar.fileWrites();
    if (change.contains("expires="))
        jar.setCookiesFromUrl(QNetworkCookie::parseCookies(change + "; path=/"), kSite);
    else
        receive(jar, change);
    QCOMPARE(jar.fileWrites(), before + 1);

    PersistentCookieJar next(fileName(), keyOf('k'));
    QCOMPARE(sent(next), sent(jar));
}

void tst_PersistentCookieJar::failedWriteIsWrittenLater_data()
{
    QTest::addColumn<bool>("anotherChangeFirst");
    QTest::newRow("tried again after a while") << false;
    QTest::newRow("tried again with the next change") << true;
}

// The file cannot be written for a while (a folder stands in its place): the change
// is not lost, a logout's removal of the session included; once it can, the newest
// state is written.
void tst_PersistentCookieJar::failedWriteIsWrittenLater()
{
    QFETCH(bool, anotherChangeFirst);
    PersistentCookieJar::setRetryInterval(anotherChangeFirst ? 600000 : 10);
    const auto restore = qScopeGuard([] { PersistentCookieJar::setRetryInterval(5000); });
    PersistentCookieJar jar(fileName(), keyOf('k'));
    receive(jar, "PHPSESSID=remembered");
    const QByteArray remembered = contents(fileName());
    QVERIFY(!remembered.isEmpty());

    QVERIFY(QFile::rename(fileName(), fileName() + QStringLiteral(".moved")));
    QVERIFY(QDir().mkpath(fileName()));
    // The logout: the session cookie goes.
    jar.setCookiesFromUrl(QNetworkCookie::parseCookies("PHPSESSID=deleted; expires=Thu, 01 Jan 1970 00:00:01 GMT; path=/"),
                          kSite);
    QVERIFY(QDir().rmdir(fileName()));
    QVERIFY(QFile::rename(fileName() + QStringLiteral(".moved"), fileName()));
    QCOMPARE(contents(fileName()), remembered);

    if (anotherChangeFirst)
        receive(jar, "visit=2");
    QTRY_VERIFY(contents(fileName()) != remembered);
    PersistentCookieJar next(fileName(), keyOf('k'));
    QCOMPARE(sent(next), anotherChangeFirst ? QByteArray("visit=2") : QByteArray());
}

VELKO_TEST_GUILESS_MAIN(tst_PersistentCookieJar)
#include "tst_persistentcookiejar.moc"
