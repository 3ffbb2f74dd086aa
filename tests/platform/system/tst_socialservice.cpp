#include "platform/system/SocialService.h"

#include <QtTest>

class tst_SocialService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void installedAppsDefaultToTrue();
    void shareResults_data();
    void shareResults();
    void sharesAreLoggedAndCallBackLater();
    void scriptedResultsAreUsedInOrder();
    void loginReturnsScriptedAccount();
    void loginWithoutScriptIsCancelled();
    void handleOpenURL_data();
    void handleOpenURL();

private:
    SocialService &service() { return SocialService::sharedService(); }
    void setUpKeys();
};

void tst_SocialService::init()
{
    service().reset();
}

void tst_SocialService::setUpKeys()
{
    SocialServiceKeys keys;
    keys.qqAppId = QStringLiteral("100424468");
    keys.qqAppKey = QStringLiteral("c7394704798a158208a74ab60104f0ba");
    keys.weChatAppId = QStringLiteral("wxd930ea5d5a258f4f");
    keys.weChatAppSecret = QStringLiteral("db426a9829e4b49a0dcac7b4162da6b6");
    keys.sinaAppKey = QStringLiteral("3921700954");
    keys.sinaAppSecret = QStringLiteral("04b48b094faeb16683c32669824ebdad");
    keys.sinaRedirectURL = QStringLiteral("http://sns.whalecloud.com/sina2/callback");
    service().setUp(QStringLiteral("507fcab25270157b37000010"), keys);
}

void tst_SocialService::installedAppsDefaultToTrue()
{
    QVERIFY(service().isWeChatInstalled());
    QVERIFY(service().isQQInstalled());
    service().setInstalled(SocialService::WeChat, false);
    QVERIFY(!service().isWeChatInstalled());
    QVERIFY(service().isQQInstalled());
    service().setInstalled(SocialService::QQ, false);
    QVERIFY(!service().isQQInstalled());
}

void tst_SocialService::shareResults_data()
{
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<bool>("weChat");
    QTest::addColumn<bool>("qq");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("code");
    QTest::newRow("wechat session") << true << true << true << QStringLiteral("wxsession") << 200;
    QTest::newRow("wechat timeline") << true << true << true << QStringLiteral("wxtimeline") << 200;
    QTest::newRow("qzone") << true << true << true << QStringLiteral("qzone") << 200;
    QTest::newRow("qq") << true << true << true << QStringLiteral("qq") << 200;
    QTest::newRow("sina") << true << false << false << QStringLiteral("sina") << 200;
    QTest::newRow("wechat missing") << true << false << true << QStringLiteral("wxtimeline")
                                    << int(SocialService::ResultNotInstalled);
    QTest::newRow("qq missing") << true << true << false << QStringLiteral("qzone") << int(SocialService::ResultNotInstalled);
    QTest::newRow("unknown platform") << true << true << true << QStringLiteral("facebook")
                                      << int(SocialService::ResultUnknownPlatform);
    QTest::newRow("empty platform") << true << true << true << QString() << int(SocialService::ResultUnknownPlatform);
    QTest::newRow("not set up") << false << true << true << QStringLiteral("sina") << int(SocialService::ResultNotSetUp);
}

void tst_SocialService::shareResults()
{
    QFETCH(bool, setUp);
    QFETCH(bool, weChat);
    QFETCH(bool, qq);
    QFETCH(QString, platform);
    QFETCH(int, code);
    if (setUp)
        setUpKeys();
    service().setInstalled(SocialService::WeChat, weChat);
    service().setInstalled(SocialService::QQ, qq);
    QList<int> results;
    service().share(platform, QStringLiteral("text"), QImage(), QStringLiteral("http://x/y"), [&](int c) { results << c; });
    QTRY_COMPARE(results, QList<int>{code});
}

void tst_SocialService::sharesAreLoggedAndCallBackLater()
{
    setUpKeys();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    int calls = 0;
    service().share(QStringLiteral("wxsession"), QStringLiteral("涨停了"), image, QStringLiteral("https://a/b"),
                    [&](int) { ++calls; });
    // The result comes back as another application returning, not inside the call.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    const auto log = service().shareLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().platformName, QStringLiteral("wxsession"));
    QCOMPARE(log.first().text, QStringLiteral("涨停了"));
    QCOMPARE(log.first().url, QStringLiteral("https://a/b"));
    QCOMPARE(log.first().image, image);
    QCOMPARE(log.first().resultCode, 200);
    // A share without a callback is fine.
    service().share(QStringLiteral("sina"), QString(), QImage(), QString(), {});
    QCOMPARE(service().shareLog().size(), 2);
}

void tst_SocialService::scriptedResultsAreUsedInOrder()
{
    setUpKeys();
    service().scriptShareResult(QStringLiteral("qq"), SocialService::ResultCancelled);
    service().scriptShareResult(QString(), SocialService::ResultFailed);
    QList<int> results;
    auto record = [&](int c) { results << c; };
    service().share(QStringLiteral("qq"), {}, {}, {}, record);
    service().share(QStringLiteral("qq"), {}, {}, {}, record);   // the any-platform script
    service().share(QStringLiteral("qq"), {}, {}, {}, record);   // scripts used up: success
    QTRY_COMPARE(results.size(), 3);
    QCOMPARE(results, (QList<int>{SocialService::ResultCancelled, SocialService::ResultFailed, 200}));
}

void tst_SocialService::loginReturnsScriptedAccount()
{
    setUpKeys();
    SocialAccount scripted;
    scripted.usid = QStringLiteral("oA1b2C3");
    scripted.unionId = QStringLiteral("union-9");
    scripted.userName = QStringLiteral("小明");
    scripted.accessToken = QStringLiteral("token");
    service().scriptLoginAccount(QStringLiteral("wxsession"), scripted);
    SocialAccount got;
    int calls = 0;
    service().login(QStringLiteral("wxsession"), [&](const SocialAccount &a) {
        got = a;
        ++calls;
    });
    QTRY_COMPARE(calls, 1);
    QCOMPARE(got.responseCode, 200);
    QVERIFY(got.isValid());
    QCOMPARE(got.platformName, QStringLiteral("wxsession"));
    QCOMPARE(got.unionId, QStringLiteral("union-9"));
    QCOMPARE(service().loginLog(), QStringList{QStringLiteral("wxsession")});
}

void tst_SocialService::loginWithoutScriptIsCancelled()
{
    setUpKeys();
    service().setInstalled(SocialService::QQ, false);
    QList<int> codes;
    service().login(QStringLiteral("sina"), [&](const SocialAccount &a) { codes << a.responseCode; });
    service().login(QStringLiteral("qq"), [&](const SocialAccount &a) { codes << a.responseCode; });
    QTRY_COMPARE(codes.size(), 2);
    QCOMPARE(codes, (QList<int>{SocialService::ResultCancelled, SocialService::ResultNotInstalled}));
}

void tst_SocialService::handleOpenURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("taken");
    QTest::newRow("wechat") << QStringLiteral("wxd930ea5d5a258f4f://oauth?code=1") << true;
    QTest::newRow("qq tencent") << QStringLiteral("tencent100424468://qzapp/mqzone/0") << true;
    QTest::newRow("qq hex upper case") << QStringLiteral("QQ05FC5B14://response_from_qq?x=1") << true;
    QTest::newRow("weibo") << QStringLiteral("wb3921700954://response?id=1") << true;
    QTest::newRow("own scheme") << QStringLiteral("velko://marking") << false;
    QTest::newRow("web page") << QStringLiteral("https://example.com/") << false;
    QTest::newRow("other wechat app") << QStringLiteral("wx0000000000000000://oauth") << false;
    QTest::newRow("garbage") << QStringLiteral("::::") << false;
}

void tst_SocialService::handleOpenURL()
{
    QFETCH(QString, url);
    QFETCH(bool, taken);
    QVERIFY(!service().handleOpenURL(QUrl(url))); // nothing is taken before set-up
    setUpKeys();
    QCOMPARE(service().handleOpenURL(QUrl(url)), taken);
}

QTEST_MAIN(tst_SocialService)
#include "tst_socialservice.moc"
