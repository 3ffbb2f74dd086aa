#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNSharedInstanceManager.h"
#include "core/net/QNSessionManager.h"
#include "core/services/FreshInstallation.h"
#include "core/services/QNServicesConstants.h"
#include "core/services/QNStatisticsEnvironment.h"
#include "core/services/QNStatisticsModel.h"
#include "core/services/StatisticsParameters.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "support/PushStatsStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/StandInEnvironment.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QtTest>
#include <ctime>

namespace {

using Report = std::function<void(QNStatisticsModel &)>;

// The moment init's clock returns. Its text, the date, '+', then the 24-hour time, prefixes every
// expected event unless a test replaces the clock.
const QDateTime kMidSummer(QDate(2016, 7, 26), QTime(10, 0, 0));
const QString kMidSummerText = QStringLiteral("2016-07-26+10:00:00");

// Every report operation by name, so that data rows can name them.
const QHash<QString, Report> &reports()
{
    // Built once on first call. The keys match the row names of everyReportSendsOneEvent, so a row
    // naming an operation not listed here fails the contains check rather than calling an empty
    // function.
    static const QHash<QString, Report> table = {
        {"reportLiveMessagesPageAccess", [](QNStatisticsModel &m) { m.reportLiveMessagesPageAccess(); }},
        {"reportNewsBeforePageAccess", [](QNStatisticsModel &m) { m.reportNewsBeforePageAccess(); }},
        {"reportMarkingPageAccess", [](QNStatisticsModel &m) { m.reportMarkingPageAccess(); }},
        {"reportReplayPageAccess", [](QNStatisticsModel &m) { m.reportReplayPageAccess(); }},
        {"reportConceptsOfTodayPageAccess", [](QNStatisticsModel &m) { m.reportConceptsOfTodayPageAccess(); }},
        {"reportConceptsOfLastDayPageAccess", [](QNStatisticsModel &m) { m.reportConceptsOfLastDayPageAccess(); }},
        {"reportOptionalStocksPageAccess", [](QNStatisticsModel &m) { m.reportOptionalStocksPageAccess(); }},
        {"reportPersonalCenterPageAccess", [](QNStatisticsModel &m) { m.reportPersonalCenterPageAccess(); }},
        {"reportScorePageAccess", [](QNStatisticsModel &m) { m.reportScorePageAccess(); }},
        {"reportAboutPageAccess", [](QNStatisticsModel &m) { m.reportAboutPageAccess(); }},
        {"reportLiveMessagesTimeAxisAction", [](QNStatisticsModel &m) { m.reportLiveMessagesTimeAxisAction(); }},
        {"reportLaunchAction", [](QNStatisticsModel &m) { m.reportLaunchAction(); }},
        {"reportLoginAction", [](QNStatisticsModel &m) { m.reportLoginAction(); }},
        {"reportSignAction", [](QNStatisticsModel &m) { m.reportSignAction(); }},
        {"reportPromptingToSignOnAction", [](QNStatisticsModel &m) { m.reportPromptingToSignOnAction(); }},
        {"reportPromptingToSignOffAction", [](QNStatisticsModel &m) { m.reportPromptingToSignOffAction(); }},
        {"reportChangeBoyPushOnAction", [](QNStatisticsModel &m) { m.reportChangeBoyPushOnAction(); }},
        {"reportChangeBoyPushOffAction", [](QNStatisticsModel &m) { m.reportChangeBoyPushOffAction(); }},
        {"reportEmergencyPushOnAction", [](QNStatisticsModel &m) { m.reportEmergencyPushOnAction(); }},
        {"reportEmergencyPushOffAction", [](QNStatisticsModel &m) { m.reportEmergencyPushOffAction(); }},
        {"reportRankingOnAppStoreAction", [](QNStatisticsModel &m) { m.reportRankingOnAppStoreAction(); }},
        {"reportFeedbackAction", [](QNStatisticsModel &m) { m.reportFeedbackAction(); }},
        {"reportCopyLinkAction", [](QNStatisticsModel &m) { m.reportCopyLinkAction(); }},
    };
    return table;
}

// Takes the list by value and returns it sorted, so comparisons ignore the order in which events
// arrived.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class tst_QNStatisticsModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fieldsOnTheWire();
    void everyReportSendsOneEvent_data();
    void everyReportSendsOneEvent();
    void sharingAction_data();
    void sharingAction();
    void networkText_data();
    void networkText();
    void deviceModelName_data();
    void deviceModelName();
    void eventTimeUsesCalendarYear_data();
    void eventTimeUsesCalendarYear();
    void isupdateAcrossInstallations_data();
    void isupdateAcrossInstallations();
    void updateStaysNotFreshForGood();
    void oneGetPerEvent();
    void eventWhoseAnswerIsLostIsCountedOnce();
    void loginNotificationReportsLogin();
    void severalEventsJoinWithAt();
    void callerEntriesWin();
    void userkeyIsStableHex();

private:
    // Reports one more event and waits until it and everything sent before it has
    // arrived; returns the events before it.
    QStringList eventsBeforeFlush();
    // Returns the one event, or "<n events>" so that a failed comparison shows how many arrived.
    QString onlyEventSession();

    std::unique_ptr<StandInEnvironment> m_env;
    // Owned by m_env; cleared in cleanup before m_env is dropped.
    StandInServer *m_server = nullptr;
    // Installed on the server in init; records the statistics requests and their decoded events.
    std::unique_ptr<PushStatsStandIn> m_standIn;
    std::unique_ptr<QNStatisticsModel> m_model;
};

void tst_QNStatisticsModel::initTestCase()
{
    // A fixed zone with no daylight saving: local times below exist exactly once.
    qputenv("TZ", "Asia/Shanghai");
    // tzset makes the C library reread TZ, which was just set; without it, local-time conversion
    // could keep the zone it read before.
    tzset();
}

void tst_QNStatisticsModel::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_server = &m_env->server();
    // Nothing may be reported before the server is listening.
    QVERIFY(m_env->isListening());
    m_standIn = std::make_unique<PushStatsStandIn>();
    m_standIn->install(*m_server);

    QNStatisticsEnvironment::reset();
    QNStatisticsEnvironment &environment = QNStatisticsEnvironment::current();
    environment.now = [] { return kMidSummer; };
    // Status 5 is sent as net=wifi, per networkText's rows.
    environment.networkStatus = [] { return 5; };
    // This identifier is sent as ua=iPhone_6_Plus, as fieldsOnTheWire expects.
    environment.hardwareModelIdentifier = [] { return QStringLiteral("iPhone7,1"); };
    Device::setApplicationVersion(QStringLiteral("2.3.0"));
    // Not fresh, so every request carries isupdate=1 unless a test changes this.
    qn::setFreshInstallation(false);

    QNAuthManagementEngine::sharedEngine().cleanStoredData();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    m_model = std::make_unique<QNStatisticsModel>();
}

void tst_QNStatisticsModel::cleanup()
{
    // The model goes first, before the environment, the login state and the server it reports to
    // are torn down.
    m_model.reset();
    QNStatisticsEnvironment::reset();
    qn::setFreshInstallation(false);
    QNAuthManagementEngine::sharedEngine().cleanStoredData();
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    m_standIn.reset();
    m_server = nullptr;
    m_env.reset();
}

QStringList tst_QNStatisticsModel::eventsBeforeFlush()
{
    // A date far from every tested moment, so the flush event's session text cannot match an event
    // under test.
    const QDateTime flushTime(QDate(1999, 9, 9), QTime(9, 9, 9));
    const auto now = QNStatisticsEnvironment::current().now;
    // Only the flush event gets this time; the caller's clock is put back right after the report.
    QNStatisticsEnvironment::current().now = [flushTime] { return flushTime; };
    m_model->reportFeedbackAction();
    QNStatisticsEnvironment::current().now = now;
    const QString flush = QStringLiteral("1999-09-09+09:09:09#action#type=feedback");
    // Waits up to ten seconds. On timeout it only warns and returns whatever arrived, so the
    // caller's comparison shows the difference.
    if (!QTest::qWaitFor([&] { return m_standIn->events().contains(flush); }, 10000))
        qWarning("the flushing event did not arrive");
    QStringList events = m_standIn->events();
    // removeOne drops a single occurrence, the flush itself.
    events.removeOne(flush);
    return events;
}

QString tst_QNStatisticsModel::onlyEventSession()
{
    const QStringList events = eventsBeforeFlush();
    return events.size() == 1 ? events.first() : QStringLiteral("<%1 events>").arg(events.size());
}

void tst_QNStatisticsModel::fieldsOnTheWire()
{
    QNStatisticsEnvironment::current().now = [] { return QDateTime(QDate(2016, 1, 1), QTime(0, 0, 5)); };
    m_model->reportLiveMessagesPageAccess();
    // The request is sent asynchronously, so QTRY_COMPARE polls until it is recorded.
    QTRY_COMPARE(m_standIn->statisticsRequests().size(), 1);

    const RecordedRequest r = m_standIn->statisticsRequests().first();
    QCOMPARE(r.method, QByteArray("GET"));
    QCOMPARE(r.path, QByteArray("/appsta.js"));
    const QString userkey = r.queryValue(QStringLiteral("userkey"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(userkey).hasMatch(), qPrintable(userkey));
    // Sorted by key, escaped, and without the other clients' "User-Agent" and "timestamp".
    const QByteArray expected = "datatype=tvrn&isupdate=1&mos=iphone_" + Device::systemVersion().toLatin1()
                                + "&net=wifi&session=2016-01-01%2B00%3A00%3A05%23page%23id%3DliveMessages"
                                  "&softversion=2.3.0&ua=iPhone_6_Plus&userkey="
                                + userkey.toLatin1();
    // '+' is escaped as %2B, ':' as %3A, '#' as %23 and '=' as %3D; for example,
    // 2016-01-01+00:00:05#page#id=liveMessages becomes the session value above. mos joins
    // "iphone_" with the system version.
    QCOMPARE(r.query, expected);
}

void tst_QNStatisticsModel::everyReportSendsOneEvent_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("event");

    // Page operations produce "#page#id=" plus the page name; the action list below produces
    // "#action#type=" plus the action name.
    const QList<QPair<const char *, const char *>> pages = {
        {"reportLiveMessagesPageAccess", "liveMessages"},
        {"reportNewsBeforePageAccess", "newsBefore"},
        {"reportMarkingPageAccess", "marking"},
        {"reportReplayPageAccess", "replay"},
        {"reportConceptsOfTodayPageAccess", "conceptsOfToday"},
        {"reportConceptsOfLastDayPageAccess", "conceptsOfLastDay"},
        {"reportOptionalStocksPageAccess", "optionalStocks"},
        {"reportPersonalCenterPageAccess", "personalCenter"},
        {"reportScorePageAccess", "score"},
        {"reportAboutPageAccess", "about"},
    };
    // The operation name serves both as row tag and as the key into reports().
    for (const auto &[operation, page] : pages)
        QTest::newRow(operation) << operation << QStringLiteral("#page#id=") + QLatin1String(page);

    const QList<QPair<const char *, const char *>> actions = {
        {"reportLiveMessagesTimeAxisAction", "timeAxis"},
        {"reportLaunchAction", "launch"},
        {"reportLoginAction", "login"},
        {"reportSignAction", "sign"},
        {"reportPromptingToSignOnAction", "promptToSignOn"},
        {"reportPromptingToSignOffAction", "promptToSignOff"},
        {"reportChangeBoyPushOnAction", "changeBoyPushOn"},
        {"reportChangeBoyPushOffAction", "changeBoyPushOff"},
        {"reportEmergencyPushOnAction", "emergencyBoyPushOn"},
        {"reportEmergencyPushOffAction", "emergencyBoyPushOff"},
        {"reportRankingOnAppStoreAction", "rankOnAppStore"},
        {"reportFeedbackAction", "feedback"},
        {"reportCopyLinkAction", "share_CopyLink"},
    };
    for (const auto &[operation, action] : actions)
        QTest::newRow(operation) << operation << QStringLiteral("#action#type=") + QLatin1String(action);
}

void tst_QNStatisticsModel::everyReportSendsOneEvent()
{
    QFETCH(QString, operation);
    QFETCH(QString, event);
    QVERIFY(reports().contains(operation));
    reports().value(operation)(*m_model);
    // Exactly one event is expected besides the flush, stamped with kMidSummer.
    QCOMPARE(onlyEventSession(), kMidSummerText + event);
}

void tst_QNStatisticsModel::sharingAction_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("events");

    // Builds the expected list: a single action event at kMidSummer.
    const auto one = [](const char *name) { return QStringList{kMidSummerText + "#action#type=" + name}; };
    QTest::newRow("0 WeChat timeline") << 0 << one("share_wxc");
    QTest::newRow("1 WeChat chat") << 1 << one("share_wxf");
    QTest::newRow("2 QQ") << 2 << one("share_qqf");
    QTest::newRow("3 Tencent Weibo") << 3 << one("share_qqwb");
    QTest::newRow("4 QQ Zone") << 4 << one("share_qqzone");
    QTest::newRow("5 Sina Weibo") << 5 << one("share_sinawb");
    // Indexes outside 0 to 5 report nothing, so only the flush arrives and the list left over is
    // empty.
    QTest::newRow("6 sends nothing") << 6 << QStringList();
    QTest::newRow("-1 sends nothing") << -1 << QStringList();
    QTest::newRow("1000 sends nothing") << 1000 << QStringList();
}

void tst_QNStatisticsModel::sharingAction()
{
    QFETCH(int, index);
    QFETCH(QStringList, events);
    m_model->reportSharingAction(index);
    QCOMPARE(eventsBeforeFlush(), events);
}

void tst_QNStatisticsModel::networkText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("net");

    // Statuses 0 to 5 each have their own text. Any other value, such as 9 or -1, is sent with the
    // same text as status 4.
    QTest::newRow("no network") << 0 << "offline";
    QTest::newRow("2G") << 1 << "2g";
    QTest::newRow("3G") << 2 << "3g";
    QTest::newRow("4G") << 3 << "4g";
    QTest::newRow("unknown, as the server spells it") << 4 << "unkown";
    QTest::newRow("Wi-Fi") << 5 << "wifi";
    QTest::newRow("unreadable 9") << 9 << "unkown";
    QTest::newRow("unreadable -1") << -1 << "unkown";
}

void tst_QNStatisticsModel::networkText()
{
    QFETCH(int, status);
    QFETCH(QString, net);
    // Captures status by value, because the lambda outlives this test's local variable.
    QNStatisticsEnvironment::current().networkStatus = [status] { return status; };
    // Any report carries the net field; a launch action is used as one.
    m_model->reportLaunchAction();
    QTRY_COMPARE(m_standIn->statisticsRequests().size(), 1);
    QCOMPARE(m_standIn->statisticsRequests().first().queryValue(QStringLiteral("net")), net);
}

void tst_QNStatisticsModel::deviceModelName_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("ua");

    // Blanks in the model name become '_'. Identifiers not listed, including newer models, gaps
    // inside a range, empty text and a different letter case, all yield "Simulator".
    QTest::newRow("iPhone 6 Plus: both blanks become _") << "iPhone7,1" << "iPhone_6_Plus";
    QTest::newRow("iPhone 6") << "iPhone7,2" << "iPhone_6";
    QTest::newRow("iPhone 4 (GSM)") << "iPhone3,1" << "iPhone_4";
    QTest::newRow("iPhone 5C") << "iPhone5,4" << "iPhone_5C";
    QTest::newRow("iPhone SE") << "iPhone8,4" << "iPhone_SE";
    QTest::newRow("iPhone 6S Plus") << "iPhone8,2" << "iPhone_6S_Plus";
    QTest::newRow("iPad 2 last of range") << "iPad2,4" << "iPad_2";
    QTest::newRow("iPad Mini first of range") << "iPad2,5" << "iPad_Mini";
    QTest::newRow("iPad Mini 3") << "iPad4,9" << "iPad_Mini_3";
    QTest::newRow("iPad Pro 6,8") << "iPad6,8" << "iPad_Pro";
    QTest::newRow("iPod Touch 6th Gen") << "iPod7,1" << "iPod_Touch_6th_Gen";
    QTest::newRow("simulator x86_64") << "x86_64" << "Simulator";
    QTest::newRow("simulator i386") << "i386" << "Simulator";
    QTest::newRow("unknown newer phone") << "iPhone9,1" << "Simulator";
    QTest::newRow("gap in a range iPad6,5") << "iPad6,5" << "Simulator";
    QTest::newRow("empty identifier") << "" << "Simulator";
    QTest::newRow("case matters") << "iphone7,1" << "Simulator";
}

void tst_QNStatisticsModel::deviceModelName()
{
    QFETCH(QString, identifier);
    QFETCH(QString, ua);
    QNStatisticsEnvironment::current().hardwareModelIdentifier = [identifier] { return identifier; };
    // Reads ua from the parameter map directly; no request is sent.
    QCOMPARE(qn::statisticsParametersWithUserInfo({}).value(QStringLiteral("ua")).toString(), ua);
}

void tst_QNStatisticsModel::eventTimeUsesCalendarYear_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("session");

    // Each row lies near a year end where the week-based year differs from the calendar year; the
    // session must still show the calendar year, zero-padded with a 24-hour clock.
    QTest::newRow("2016-01-01 00:00:05, week-based year 2015")
        << QDateTime(QDate(2016, 1, 1), QTime(0, 0, 5)) << "2016-01-01+00:00:05#page#id=liveMessages";
    QTest::newRow("2016-01-03, still week 53 of 2015")
        << QDateTime(QDate(2016, 1, 3), QTime(23, 59, 59)) << "2016-01-03+23:59:59#page#id=liveMessages";
    QTest::newRow("2014-12-29, week-based year 2015")
        << QDateTime(QDate(2014, 12, 29), QTime(12, 0, 0)) << "2014-12-29+12:00:00#page#id=liveMessages";
    QTest::newRow("2015-12-31 23:59:59")
        << QDateTime(QDate(2015, 12, 31), QTime(23, 59, 59)) << "2015-12-31+23:59:59#page#id=liveMessages";
    QTest::newRow("single digits padded, 24-hour clock")
        << QDateTime(QDate(2016, 3, 4), QTime(17, 6, 7)) << "2016-03-04+17:06:07#page#id=liveMessages";
}

void tst_QNStatisticsModel::eventTimeUsesCalendarYear()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, session);
    QNStatisticsEnvironment::current().now = [moment] { return moment; };
    // The shared formatter keeps whatever format its last user set.
    QNSharedInstanceManager::sharedDateFormatter().setDateFormat(QStringLiteral("YYYY HH:mm"));
    m_model->reportLiveMessagesPageAccess();
    QCOMPARE(onlyEventSession(), session);
}

void tst_QNStatisticsModel::isupdateAcrossInstallations_data()
{
    // A QVariant, so that nothing stored (an invalid QVariant) can be told apart from stored empty
    // text.
    QTest::addColumn<QVariant>("storedVersion");
    QTest::addColumn<QString>("runningVersion");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QString>("storedAfter");

    // Fresh when nothing is stored, when empty text is stored or when the same version is stored.
    // Any different text, even 2.3 against 2.3.0, is an update and leaves the stored version as it
    // was.
    QTest::newRow("first launch ever") << QVariant() << "2.3.0" << true << "2.3.0";
    QTest::newRow("stored empty text counts as none") << QVariant(QString("")) << "2.3.0" << true << "2.3.0";
    QTest::newRow("same version again") << QVariant(QString("2.3.0")) << "2.3.0" << true << "2.3.0";
    QTest::newRow("first launch after an update") << QVariant(QString("2.3.0")) << "2.4.0" << false << "2.3.0";
    QTest::newRow("older version than the first") << QVariant(QString("2.4.0")) << "2.3.0" << false << "2.4.0";
    QTest::newRow("compared as text: 2.3 is not 2.3.0") << QVariant(QString("2.3")) << "2.3.0" << false << "2.3";
}

void tst_QNStatisticsModel::isupdateAcrossInstallations()
{
    QFETCH(QVariant, storedVersion);
    QFETCH(QString, runningVersion);
    QFETCH(bool, fresh);
    QFETCH(QString, storedAfter);

    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(storedVersion, QString::fromLatin1(kAppVersionKey));
    Device::setApplicationVersion(runningVersion);
    qn::checkAppIfFreshInstallation();

    QCOMPARE(qn::isFreshInstallation(), fresh);
    UserDefaults::resetStandardUserDefaults(); // read back what reached the file
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kAppVersionKey)), storedAfter);
    m_model->reportLaunchAction();
    QTRY_COMPARE(m_standIn->statisticsRequests().size(), 1);
    const RecordedRequest r = m_standIn->statisticsRequests().first();
    // isupdate is the inverse of freshness: "0" for a fresh installation and "1" otherwise.
    QCOMPARE(r.queryValue(QStringLiteral("isupdate")), fresh ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(r.queryValue(QStringLiteral("softversion")), runningVersion);
}

void tst_QNStatisticsModel::updateStaysNotFreshForGood()
{
    // Traced: the first launch stores 2.3.0 and is fresh; the second matches it. Both 2.4.0
    // launches differ from the stored text, so they are not fresh, and the last 2.3.0 matches
    // again.
    const QStringList launches = {"2.3.0", "2.3.0", "2.4.0", "2.4.0", "2.3.0"};
    const QList<bool> fresh = {true, true, false, false, true};
    for (int i = 0; i < launches.size(); ++i) {
        qn::setFreshInstallation(false); // a new process
        Device::setApplicationVersion(launches.at(i));
        qn::checkAppIfFreshInstallation();
        QCOMPARE(qn::isFreshInstallation(), fresh.at(i));
    }
    // The version stored at the first launch is never overwritten by later ones.
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kAppVersionKey)),
             QStringLiteral("2.3.0"));
}

void tst_QNStatisticsModel::oneGetPerEvent()
{
    m_model->reportLaunchAction();
    m_model->reportLoginAction();
    m_model->reportOptionalStocksPageAccess();
    // The three requests may arrive in any order, hence the sorted comparison.
    QCOMPARE(sorted(eventsBeforeFlush()), sorted({kMidSummerText + "#action#type=launch",
                                                   kMidSummerText + "#action#type=login",
                                                   kMidSummerText + "#page#id=optionalStocks"}));
    // Each event travels in its own GET with exactly one session parameter and no '@'-joined
    // events.
    for (const RecordedRequest &r : m_standIn->statisticsRequests()) {
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(r.queryKeys().count(QStringLiteral("session")), 1);
        QVERIFY(!r.queryValue(QStringLiteral("session")).contains(QLatin1Char('@')));
    }
}

// The statistics server counts the event, then the link breaks before its answer.
void tst_QNStatisticsModel::eventWhoseAnswerIsLostIsCountedOnce()
{
    const QString role = QStringLiteral("statistics");
    // The server takes the request for this path, then closes the connection without answering.
    m_server->closeAfterTaking(role, "/appsta.js");
    m_model->reportLaunchAction();
    QTRY_COMPARE(m_standIn->statisticsRequests().size(), 1);
    // Once no request is under way on that port, the count must still be one: a lost answer does
    // not make the model send the event again.
    QTRY_VERIFY(requestPathsUnderWay(m_server->port(role)).isEmpty());
    QCOMPARE(m_standIn->statisticsRequests().size(), 1);
}

void tst_QNStatisticsModel::loginNotificationReportsLogin()
{
    // The login started here completes only when the notification below carries a session id and a
    // source type.
    QNAuthManagementEngine::sharedEngine().loginWithType(QNUserSourceTypeOwnApp);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                             {{QString::fromLatin1(kUserSidInfoKey), QStringLiteral("S1")},
                                              {QString::fromLatin1(kUserSourceTypeKey), int(QNUserSourceTypeOwnApp)}});
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QCOMPARE(eventsBeforeFlush(), QStringList{kMidSummerText + "#action#type=login"});

    // A refused login (no session) is no login.
    m_standIn->clear();
    // The second attempt's notification lacks kUserSidInfoKey, so no login event may follow.
    QNAuthManagementEngine::sharedEngine().loginWithType(QNUserSourceTypeOwnApp);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                             {{QString::fromLatin1(kUserSourceTypeKey), int(QNUserSourceTypeOwnApp)}});
    QCOMPARE(eventsBeforeFlush(), QStringList());
}

void tst_QNStatisticsModel::severalEventsJoinWithAt()
{
    // Several pages are joined with '@', each with its own time prefix; a single action has no
    // '@'.
    const QVariantMap pages = qn::statisticsParametersWithPages({"score", "about"});
    QCOMPARE(pages.value(QStringLiteral("session")).toString(),
             kMidSummerText + "#page#id=score@" + kMidSummerText + "#page#id=about");
    const QVariantMap actions = qn::statisticsParametersWithActions({"sign"});
    QCOMPARE(actions.value(QStringLiteral("session")).toString(), kMidSummerText + "#action#type=sign");
    // QVariantMap keeps its keys sorted. These eight fixed keys are the order seen on the wire in
    // fieldsOnTheWire.
    QCOMPARE(pages.keys(), (QStringList{"datatype", "isupdate", "mos", "net", "session", "softversion", "ua",
                                        "userkey"}));
}

void tst_QNStatisticsModel::callerEntriesWin()
{
    // Caller entries replace the defaults under the same key, extra keys are kept, and the
    // defaults fill every other key.
    const QVariantMap parameters =
        qn::statisticsParametersWithUserInfo({{"net", "custom"}, {"session", "s"}, {"extra", 1}});
    QCOMPARE(parameters.value(QStringLiteral("net")).toString(), QStringLiteral("custom"));
    QCOMPARE(parameters.value(QStringLiteral("session")).toString(), QStringLiteral("s"));
    QCOMPARE(parameters.value(QStringLiteral("extra")).toInt(), 1);
    QCOMPARE(parameters.value(QStringLiteral("datatype")).toString(), QStringLiteral("tvrn"));
}

void tst_QNStatisticsModel::userkeyIsStableHex()
{
    // The key must come out the same on two calls: 32 lowercase hex digits, equal to
    // identifierForVendor with its dashes removed and lowercased.
    const QString first = qn::statisticsParametersWithUserInfo({}).value(QStringLiteral("userkey")).toString();
    const QString second = qn::statisticsParametersWithUserInfo({}).value(QStringLiteral("userkey")).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch(), qPrintable(first));
    QCOMPARE(second, first);
    QCOMPARE(qn::identifierForVendor().remove(QLatin1Char('-')).toLower(), first);
    // An identifier, not a secret, but still not a user-defaults entry.
    QVERIFY(!UserDefaults::standardUserDefaults().hasKey(QString::fromLatin1(kIdentifierForVendorKeychainKey)));
}

VELKO_TEST_GUILESS_MAIN(tst_QNStatisticsModel)
#include "tst_statisticsmodel.moc"
