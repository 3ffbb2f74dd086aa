#include "platform/system/URLOpener.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_URLOpener : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void onlyWebPagesLeaveTheApplication_data();
    void onlyWebPagesLeaveTheApplication();
    void everyRequestOpensAPage();

private:
    QList<QUrl> m_opened;
};

void tst_URLOpener::init()
{
    m_opened.clear();
    // Stands for the desktop's opener: what reaches it would be launched.
    URLOpener::setHandler([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
}

void tst_URLOpener::cleanup()
{
    URLOpener::setHandler(nullptr);
}

void tst_URLOpener::onlyWebPagesLeaveTheApplication_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");

    QTest::newRow("https") << "https://apps.example/cn/app/velko?mt=8" << true;
    QTest::newRow("http") << "http://www.example.com/help/getHelp?type=2" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://apps.example/velko" << true;
    QTest::newRow("file") << "file:///home/user/.ssh/id_rsa" << false;
    QTest::newRow("file with a host") << "file://localhost/etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
    QTest::newRow("ftp") << "ftp://files.example/velko.tar" << false;
    QTest::newRow("mail") << "mailto:someone@example.com" << false;
    QTest::newRow("smb share") << "smb://server/share" << false;
    QTest::newRow("an application's own scheme") << "velko://replay" << false;
    QTest::newRow("http without a host") << "http:/etc/passwd" << false;
    QTest::newRow("no scheme") << "apps.example/velko" << false;
}

// Addresses from servers reach the desktop's opener only when they are web pages; the
// console says why another is not opened.
void tst_URLOpener::onlyWebPagesLeaveTheApplication()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    const QUrl url(address);
    if (opened)
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    else
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("not opening an address of scheme \"%1\"")
                                                    .arg(QRegularExpression::escape(url.scheme()))));
    QCOMPARE(URLOpener::openURL(url), opened);
    QCOMPARE(m_opened, opened ? QList<QUrl>{url} : QList<QUrl>{});
}

// The opener knows no clicks: a request made twice is two pages. Holding the second
// click of a double click is for what took the first (the rating row does).
void tst_URLOpener::everyRequestOpensAPage()
{
    const QUrl store(QStringLiteral("https://apps.example/cn/app/velko?mt=8"));
    QVERIFY(URLOpener::openURL(store));
    QVERIFY(URLOpener::openURL(store));
    QCOMPARE(m_opened, (QList<QUrl>{store, store}));
}

VELKO_TEST_MAIN(tst_URLOpener)
#include "tst_urlopener.moc"
