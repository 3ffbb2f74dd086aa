/*
 * Tests SocialService, a process-wide service that answers share and login requests for several
 * social platforms on the desktop. init resets it before each test. A test calls setUp with keys,
 * marks the WeChat and QQ apps installed or not, and then calls share or login with a callback
 * that fires later from the event loop, never inside the call. Answers come first from
 * per-platform scripts, then from any-platform scripts, then from the desktop's own answer. Shares
 * are logged, and only ResultNotAvailable puts an info message on ProgressHUD. Logins hand back
 * demo or configured accounts and keep the account afterwards. handleOpenURL claims only the
 * callback URLs of the configured keys.
 */
#include "platform/system/SocialService.h"
#include "platform/ui/ProgressHUD.h"
#include "support/TestMain.h"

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
    void loginAnswersWithDemoAccounts_data();
    void loginAnswersWithDemoAccounts();
    void configuredAccountAndScriptedResults();
    void loginFailures_data();
    void loginFailures();
    void handleOpenURL_data();
    void handleOpenURL();

private:
    // The same singleton across all tests, so state carries over unless init's reset clears it.
    SocialService &service() { return SocialService::sharedService(); }
    void setUpKeys();
    // Rows of a service state: set up or not, WeChat and QQ installed or not, the
    // platform asked and the result code expected.
    static void addServiceColumns();
    void applyServiceRow();
};

void tst_SocialService::init()
{
    // Each test relies on starting from this reset state. installedAppsDefaultToTrue and the
    // not-set-up rows depend on it.
    service().reset();
}

// After setUp, share and login stop answering ResultNotSetUp, and handleOpenURL can recognize the
// platforms' callback schemes built from these keys.
void tst_SocialService::setUpKeys()
{
    SocialServiceKeys keys;
    keys.qqAppId = QStringLiteral("100424468");
    keys.qqAppKey = QStringLiteral("c751d9f2a99dbda41fce809e8470105a");
    keys.weChatAppId = QStringLiteral("wxd930ea5d5a258f4f");
    keys.weChatAppSecret = QStringLiteral("db26cf271d99e85225a23d9260a80299");
    keys.sinaAppKey = QStringLiteral("3921700954");
    keys.sinaAppSecret = QStringLiteral("049c8f916579f1d3c6aa1714ecee7be5");
    keys.sinaRedirectURL = QStringLiteral("http://sns.whalecloud.com/sina2/callback");
    service().setUp(QStringLiteral("507fcab25270157b37000010"), keys);
}

void tst_SocialService::addServiceColumns()
{
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<bool>("weChat");
    QTest::addColumn<bool>("qq");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("code");
}

// Reads the first three columns of the current row, so it is only usable inside a test whose data
// function called addServiceColumns. The installed flags are applied whether or not setUp is true.
void tst_SocialService::applyServiceRow()
{
    QFETCH(bool, setUp);
    QFETCH(bool, weChat);
    QFETCH(bool, qq);
    if (setUp)
        setUpKeys();
    service().setInstalled(SocialService::WeChat, weChat);
    service().setInstalled(SocialService::QQ, qq);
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
    addServiceColumns();
    // The desktop has no application of any platform to post with.
    const int notAvailable = SocialService::ResultNotAvailable;
    QTest::newRow("wechat session") << true << true << true << QStringLiteral("wxsession") << notAvailable;
    QTest::newRow("wechat timeline") << true << true << true << QStringLiteral("wxtimeline") << notAvailable;
    QTest::newRow("qzone") << true << true << true << QStringLiteral("qzone") << notAvailable;
    QTest::newRow("qq") << true << true << true << QStringLiteral("qq") << notAvailable;
    // Both apps are marked missing, yet sina still reaches ResultNotAvailable, so its result does
    // not depend on either installed flag.
    QTest::newRow("sina") << true << false << false << QStringLiteral("sina") << notAvailable;
    // The installed check comes before availability: a missing WeChat turns wxtimeline into
    // ResultNotInstalled, and a missing QQ does the same for qzone.
    QTest::newRow("wechat missing") << true << false << true << QStringLiteral("wxtimeline")
                                    << int(SocialService::ResultNotInstalled);
    QTest::newRow("qq missing") << true << true << false << QStringLiteral("qzone") << int(SocialService::ResultNotInstalled);
    QTest::newRow("unknown platform") << true << true << true << QStringLiteral("facebook")
                                      << int(SocialService::ResultUnknownPlatform);
    // An empty platform name is treated the same as an unknown one.
    QTest::newRow("empty platform") << true << true << true << QString() << int(SocialService::ResultUnknownPlatform);
    // Not being set up wins even when both apps are installed and the platform is known.
    QTest::newRow("not set up") << false << true << true << QStringLiteral("sina") << int(SocialService::ResultNotSetUp);
}

void tst_SocialService::shareResults()
{
    applyServiceRow();
    QFETCH(QString, platform);
    QFETCH(int, code);
    // Empties the HUD and its log, so the comparison below sees only what this share produced.
    ProgressHUD::dismiss();
    ProgressHUD::clearLog();
    QList<int> results;
    // The callback appends each code, and QTRY_COMPARE waits because the result arrives later.
    service().share(platform, QStringLiteral("text"), QImage(), [&](int c) { results << c; });
    QTRY_COMPARE(results, QList<int>{code});
    // Only a platform this desktop cannot reach is the service's to explain; the
    // others are the caller's (or the platform's) business.
    QList<ProgressHUD::Entry> told;
    // For example, wxsession leads to one Info entry holding unavailableMessage("wxsession"),
    // while ResultNotInstalled leads to an empty log.
    if (code == SocialService::ResultNotAvailable)
        told << ProgressHUD::Entry{ProgressHUD::Info, SocialService::unavailableMessage(platform)};
    QCOMPARE(ProgressHUD::log(), told);
    // Every info message shown is also scheduled to be dismissed, one scheduling per message.
    QCOMPARE(ProgressHUD::scheduledDismissalCount(), int(told.size()));
}

void tst_SocialService::sharesAreLoggedAndCallBackLater()
{
    setUpKeys();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    int calls = 0;
    // The title and URL are stored for wxsession only and are copied into that platform's log
    // entry.
    service().setShareContent(QStringLiteral("wxsession"), {QStringLiteral("盘前"), QStringLiteral("https://a/b")});
    service().share(QStringLiteral("wxsession"), QStringLiteral("涨停了"), image, [&](int) { ++calls; });
    // The result comes back as another application returning, not inside the call.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    const auto log = service().shareLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().platformName, QStringLiteral("wxsession"));
    QCOMPARE(log.first().text, QStringLiteral("涨停了"));
    QCOMPARE(log.first().url, QStringLiteral("https://a/b"));
    QCOMPARE(log.first().title, QStringLiteral("盘前"));
    QCOMPARE(log.first().image, image);
    // With nothing scripted, the logged code is the desktop's answer.
    QCOMPARE(log.first().resultCode, int(SocialService::ResultNotAvailable));
    // A share without a callback is fine.
    service().share(QStringLiteral("sina"), QString(), QImage(), {});
    QCOMPARE(service().shareLog().size(), 2);
    // Content is kept per platform: Weibo has none of WeChat's.
    QCOMPARE(service().shareLog().last().url, QString());
    QCOMPARE(service().shareLog().last().title, QString());
}

void tst_SocialService::scriptedResultsAreUsedInOrder()
{
    setUpKeys();
    service().scriptShareResult(QStringLiteral("qq"), SocialService::ResultCancelled);
    service().scriptShareResult(QStringLiteral("qq"), SocialService::ResultSuccess);
    // An empty platform adds an any-platform script, used only after the qq scripts run out.
    service().scriptShareResult(QString(), SocialService::ResultFailed);
    ProgressHUD::dismiss();
    ProgressHUD::clearLog();
    QList<int> results;
    auto record = [&](int c) { results << c; };
    service().share(QStringLiteral("qq"), {}, {}, record);
    service().share(QStringLiteral("qq"), {}, {}, record);
    service().share(QStringLiteral("qq"), {}, {}, record);   // the any-platform script
    QTRY_COMPARE(results.size(), 3);
    // The scripted ResultSuccess arrives as 200. The order shows both qq scripts consumed before
    // the any-platform one.
    QCOMPARE(results, (QList<int>{SocialService::ResultCancelled, 200, SocialService::ResultFailed}));
    // None of these scripted codes is ResultNotAvailable, so no HUD message appears.
    QVERIFY(ProgressHUD::log().isEmpty());
    service().share(QStringLiteral("qq"), {}, {}, record);   // scripts used up: the desktop's answer
    QTRY_COMPARE(results.size(), 4);
    QCOMPARE(results.last(), int(SocialService::ResultNotAvailable));
}

void tst_SocialService::loginAnswersWithDemoAccounts_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("usid");
    QTest::addColumn<QString>("unionId");
    QTest::newRow("wechat") << QStringLiteral("wxsession") << QStringLiteral("oVk3x0DemoWeChatOpen00000001")
                            << QStringLiteral("oUn1x0DemoWeChatUnion0000001");
    QTest::newRow("qq") << QStringLiteral("qq") << QStringLiteral("0F3A4B5C6D7E8F90A1B2C3D4E5F60718") << QString();
    QTest::newRow("weibo") << QStringLiteral("sina") << QStringLiteral("5528491037") << QString();
}

void tst_SocialService::loginAnswersWithDemoAccounts()
{
    QFETCH(QString, platform);
    QFETCH(QString, usid);
    QFETCH(QString, unionId);
    setUpKeys();
    // No account is held for the platform before its first login.
    QVERIFY(service().account(platform).usid.isEmpty()); // nothing held before a login
    SocialAccount got;
    int calls = 0;
    service().login(platform, [&](const SocialAccount &a) {
        got = a;
        ++calls;
    });
    // The answer comes back as the platform's application or page returning.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    // A successful login reports 200.
    QCOMPARE(got.responseCode, 200);
    QVERIFY(got.isValid());
    QCOMPARE(got.platformName, platform);
    QCOMPARE(got.usid, usid);
    QCOMPARE(got.unionId, unionId);
    QVERIFY(got.iconURL.startsWith(QStringLiteral("https://")));
    // The account lasts more than 89 days from now.
    QVERIFY(got.expirationDate > QDateTime::currentDateTimeUtc().addDays(89));
    // The same account every time, and held for the platform afterwards.
    QCOMPARE(SocialService::demoAccount(platform).usid, usid);
    QCOMPARE(service().account(platform).usid, usid);
    QCOMPARE(service().account(platform).unionId, unionId);
    // Each login call records its platform name once.
    QCOMPARE(service().loginLog(), QStringList{platform});
}

void tst_SocialService::configuredAccountAndScriptedResults()
{
    setUpKeys();
    SocialAccount configured;
    configured.usid = QStringLiteral("oA1b2C3");
    configured.unionId = QStringLiteral("union-9");
    configured.userName = QStringLiteral("小明");
    configured.iconURL = QStringLiteral("http://img.example/a.png");
    // A fixed UTC date lets the comparison below check it is passed through unchanged.
    configured.expirationDate = QDateTime(QDate(2030, 1, 2), QTime(3, 4), Qt::UTC);
    // This account replaces the demo answer for wxsession once the scripts are used up.
    service().setAccount(QStringLiteral("wxsession"), configured);
    service().scriptLoginResult(QStringLiteral("wxsession"), SocialService::ResultCancelled);
    service().scriptLoginResult(QString(), SocialService::ResultFailed);

    QList<SocialAccount> got;
    auto record = [&](const SocialAccount &a) { got << a; };
    service().login(QStringLiteral("wxsession"), record); // the platform's script: cancelled
    service().login(QStringLiteral("wxsession"), record); // the any-platform script: failed
    QTRY_COMPARE(got.size(), 2);
    QCOMPARE(got.at(0).responseCode, int(SocialService::ResultCancelled));
    QCOMPARE(got.at(1).responseCode, int(SocialService::ResultFailed));
    for (const SocialAccount &a : std::as_const(got)) {
        QVERIFY(!a.isValid());
        QVERIFY(a.usid.isEmpty());
    }
    // Failed logins leave the held account empty, with responseCode still 0.
    QCOMPARE(service().account(QStringLiteral("wxsession")).responseCode, 0);

    service().login(QStringLiteral("wxsession"), record); // scripts used up: the configured account
    QTRY_COMPARE(got.size(), 3);
    // The configured account comes back with code 200 and platformName filled in, though neither
    // was set on it.
    QCOMPARE(got.at(2).responseCode, 200);
    QCOMPARE(got.at(2).platformName, QStringLiteral("wxsession"));
    QCOMPARE(got.at(2).unionId, QStringLiteral("union-9"));
    QCOMPARE(got.at(2).expirationDate, configured.expirationDate);

    // A later cancel keeps the account held from the earlier success.
    service().scriptLoginResult(QStringLiteral("wxsession"), SocialService::ResultCancelled);
    service().login(QStringLiteral("wxsession"), record);
    QTRY_COMPARE(got.size(), 4);
    // A failing login does not clear an account held from an earlier success.
    QCOMPARE(service().account(QStringLiteral("wxsession")).usid, QStringLiteral("oA1b2C3"));
    // Other platforms keep their demo accounts.
    service().login(QStringLiteral("qq"), record);
    QTRY_COMPARE(got.size(), 5);
    // setAccount affects wxsession only, so qq still answers with its demo account.
    QCOMPARE(got.at(4).usid, SocialService::demoAccount(QStringLiteral("qq")).usid);
}

void tst_SocialService::loginFailures_data()
{
    addServiceColumns();
    QTest::newRow("not set up") << false << true << true << QStringLiteral("qq") << int(SocialService::ResultNotSetUp);
    QTest::newRow("wechat not installed") << true << false << true << QStringLiteral("wxsession")
                                          << int(SocialService::ResultNotInstalled);
    // QQ signs in through its web page, so a missing QQ app still yields 200. The installed check
    // applies to WeChat login.
    QTest::newRow("qq signs in on its web page") << true << true << false << QStringLiteral("qq") << 200;
    // qzone is share-only, so login treats it as an unknown platform.
    QTest::newRow("share-only platform") << true << true << true << QStringLiteral("qzone")
                                         << int(SocialService::ResultUnknownPlatform);
    QTest::newRow("unknown platform") << true << true << true << QStringLiteral("facebook")
                                      << int(SocialService::ResultUnknownPlatform);
}

void tst_SocialService::loginFailures()
{
    applyServiceRow();
    QFETCH(QString, platform);
    QFETCH(int, code);
    QList<int> codes;
    service().login(platform, [&](const SocialAccount &a) { codes << a.responseCode; });
    QTRY_COMPARE(codes, QList<int>{code});
    // An account is held exactly when the code was 200.
    QCOMPARE(!service().account(platform).usid.isEmpty(), code == 200);
}

void tst_SocialService::handleOpenURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("taken");
    // The wechat, tencent and wb rows use schemes formed from keys that setUpKeys supplies.
    QTest::newRow("wechat") << QStringLiteral("wxd930ea5d5a258f4f://oauth?code=1") << true;
    QTest::newRow("qq tencent") << QStringLiteral("tencent100424468://qzapp/mqzone/0") << true;
    QTest::newRow("qq hex upper case") << QStringLiteral("QQ05FC5B14://response_from_qq?x=1") << true;
    QTest::newRow("weibo") << QStringLiteral("wb3921700954://response?id=1") << true;
    QTest::newRow("own scheme") << QStringLiteral("velko://marking") << false;
    QTest::newRow("web page") << QStringLiteral("https://example.com/") << false;
    // The match is against the configured WeChat id, not just the "wx" prefix.
    QTest::newRow("other wechat app") << QStringLiteral("wx0000000000000000://oauth") << false;
    QTest::newRow("garbage") << QStringLiteral("::::") << false;
}

void tst_SocialService::handleOpenURL()
{
    QFETCH(QString, url);
    QFETCH(bool, taken);
    // Before setUp, every URL is refused.
    QVERIFY(!service().handleOpenURL(QUrl(url))); // nothing is taken before set-up
    setUpKeys();
    QCOMPARE(service().handleOpenURL(QUrl(url)), taken);
}

VELKO_TEST_MAIN(tst_SocialService)
#include "tst_socialservice.moc"
