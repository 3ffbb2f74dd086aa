/*
 * Cuts the connection to a server right after it takes one chosen write request, and checks that
 * the request reached it only once. init installs the personal, market, subscription and push
 * servers and signs the demo account in. Each data row names a server role and a path, and its tag
 * selects, in take, the client code that sends that request. The test arms closeAfterTaking for
 * that role and path before calling take. It then waits for the request to arrive and to leave
 * requestPathsUnderWay before counting arrivals.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNResetPasswordModel.h"
#include "core/account/QNUserIDLoader.h"
#include "core/services/QNPushModel.h"
#include "core/services/QNStatisticsModel.h"
#include "live/model/QNLiveMessageItem.h"
#include "live/model/QNLiveMessageListModel.h"
#include "market/model/QNOptionalStocksActionModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "personal/model/QNFeedbackModel.h"
#include "personal/model/QNScoreInfoModel.h"
#include "personal/model/QNSubscribeListModel.h"
#include "personal/model/QNUploadAvatarModel.h"
#include "support/AccountStandIn.h"
#include "support/MarketStandIn.h"
#include "support/PersonalStandIn.h"
#include "support/PushStatsStandIn.h"
#include "support/RequestsUnderWay.h"
#include "support/StandInEnvironment.h"
#include "support/SubscriptionStandIn.h"
#include "support/TestMain.h"

#include <QImage>
#include <QtTest>

namespace {
// A token and key of the account server, as a code request hands them back.
struct Pair {
    // Set by either callback; token stays empty on error.
    bool done = false;
    QString token;
    QString key;
};

bool waitFor(const std::shared_ptr<Pair> &pair)
{
    // True only when a callback arrived within 10 s and carried a token, so an error reply counts
    // as failure.
    return QTest::qWaitFor([pair] { return pair->done; }, 10000) && !pair->token.isEmpty();
}
} // namespace

// Every request that changes what a server holds, on each road the application has
// to it, reaches its server once when the link breaks after the server did the work:
// the HTTP stack would send it again by itself.
class tst_ChangesSentOnce : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every row starts with freshly built servers and the demo account signed in.
    void init();
    void cleanup();
    void everyChangeArrivesOnceOverABrokenLink_data();
    void everyChangeArrivesOnceOverABrokenLink();

private:
    // Takes the road, up to the request the row is about; what it returns keeps the
    // objects the request answers to alive.
    std::shared_ptr<QObject> take(const QString &road);
    // Asks the account server for an SMS code for `phone`, as sign-up and recovery do.
    std::shared_ptr<Pair> codeFor(const QString &phone, const QString &find);

    std::unique_ptr<StandInEnvironment> m_env;
    // Used to read back the SMS codes the account server issued.
    AccountStandIn *m_accounts = nullptr;
};

void tst_ChangesSentOnce::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    m_accounts = m_env->startAccounts();
    (new PersonalStandIn(m_accounts, m_accounts))->install(m_env->server());
    auto *market = new MarketStandIn(m_accounts);
    market->setQuotesMove(false);
    market->install(m_env->server(), m_accounts);
    (new SubscriptionStandIn(m_accounts))->install(m_env->server(), m_accounts);
    (new PushStatsStandIn(m_accounts))->install(m_env->server(), m_accounts);
    StandInEnvironment::signOut();
    // Requests that need an account go out under the demo session; the row fails at once if no
    // session came back.
    QVERIFY(!m_env->signIn(*m_accounts, AccountStandIn::demoAccount()).isEmpty());
}

void tst_ChangesSentOnce::cleanup()
{
    // Runs before signing out and before the servers are torn down.
    QNAuthManagementEngine::sharedEngine().endSignIns();
    StandInEnvironment::signOut();
    m_env.reset();
}

std::shared_ptr<Pair> tst_ChangesSentOnce::codeFor(const QString &phone, const QString &find)
{
    // Returned before any reply; callers wait on it with waitFor, or drop it when only the request
    // matters.
    auto pair = std::make_shared<Pair>();
    QNUserIDLoader::achieveVerifyCode(
        phone, find,
        [pair](const QString &token, const QString &key) {
            pair->token = token;
            pair->key = key;
            pair->done = true;
        },
        [pair](const Error &) { pair->done = true; });
    return pair;
}

std::shared_ptr<QObject> tst_ChangesSentOnce::take(const QString &road)
{
    // Parent of every model a road creates, so the models live as long as the caller holds the
    // returned pointer.
    auto keep = std::make_shared<QObject>();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    const QString newPhone = QStringLiteral("13912345678");
    const QString openid = QStringLiteral("openid-of-a-weibo-account");
    // Each branch matches a data tag exactly; the tag text is the only link between a row and its
    // road.
    if (road == QLatin1String("question")) {
        auto *model = new QNLiveMessageListModel(keep.get());
        model->postMessage(QNLiveMessageItem::localQuestionWithContent(QStringLiteral("还会涨吗")));
    } else if (road == QLatin1String("sign")) {
        // Empty callbacks: only the request is under test, not what the caller does with the
        // answer.
        QNScoreInfoModel::signInfoOnSuccess({}, [](const Error &, const QString &) {});
    } else if (road == QLatin1String("feedback")) {
        QNFeedbackModel::loadFeedbackInfo({{QStringLiteral("title"), QStringLiteral("主题")},
                                           {QStringLiteral("contact"), QStringLiteral("13800138000")},
                                           {QStringLiteral("content"), QStringLiteral("很好用")}},
                                          {}, {});
    } else if (road == QLatin1String("watchlist add, from the detail or a list")) {
        (new QNOptionalStocksActionModel(keep.get()))->addOptionalStock(QStringLiteral("sz000858"));
    } else if (road == QLatin1String("watchlist add, from the watchlist's own model")) {
        (new QNOptionalStocksListModel(keep.get()))->addOptionalStock(QStringLiteral("sz000858"));
    } else if (road == QLatin1String("watchlist delete")) {
        (new QNOptionalStocksListModel(keep.get()))->deleteOptionalStock(QStringLiteral("sh600000"));
    } else if (road == QLatin1String("subscription added")) {
        (new QNSubscribeListModel(keep.get()))->addSubscribeList(QStringLiteral("白酒"), {}, {});
    } else if (road == QLatin1String("subscription deleted")) {
        (new QNSubscribeListModel(keep.get()))->deleteSubscribeList(QStringLiteral("1"), {}, {});
    } else if (road == QLatin1String("sign-in")) {
        // loginWithType opens the engine's login first, and its result is handed to the loader.
        QNUserIDLoader::login(engine.loginWithType(QNUserSourceTypeOwnApp), demo.phone, demo.password, {}, {});
    } else if (road == QLatin1String("outside account")) {
        // 1 is the platform number paired with the Weibo source type, matching the Weibo row of
        // the account test.
        QNUserIDLoader::thirdLogin(engine.loginWithType(QNUserSourceTypeWeibo), 1, openid, {}, {});
    } else if (road == QLatin1String("name completion")) {
        QNUserIDLoader::thirdRegister(engine.loginWithType(QNUserSourceTypeWeibo), QStringLiteral("外部用户"),
                                      QString(), 1, openid, {}, {});
    } else if (road == QLatin1String("SMS code")) {
        // The returned pair is dropped; only the code request itself is counted in this row.
        codeFor(newPhone, QString());
    } else if (road == QLatin1String("sign-up")) {
        // Sign-up needs a code first: its token and key, and the code the server sent, go with the
        // registration.
        const std::shared_ptr<Pair> code = codeFor(newPhone, QString());
        // Without a token the road gives up, and the null result fails the row.
        if (!waitFor(code))
            return nullptr;
        QNUserIDLoader::registerPhoneNumber(newPhone, m_accounts->sentCode(newPhone), QStringLiteral("fresh2017"),
                                            QStringLiteral("新用户"), code->token, code->key, {}, {});
    } else if (road == QLatin1String("recovery, the code checked")
               || road == QLatin1String("recovery, the new password")) {
        // Recovery asks for its code with find set, where sign-up passes an empty string.
        const std::shared_ptr<Pair> code = codeFor(demo.phone, QStringLiteral("1"));
        if (!waitFor(code))
            return nullptr;
        const QString sent = m_accounts->sentCode(demo.phone);
        if (road == QLatin1String("recovery, the code checked")) {
            // In this row the check is the request under test, so the road stops right after
            // sending it.
            QNResetPasswordModel::captchaValidation(demo.phone, sent, code->token, code->key, {}, {});
            return keep;
        }
        // In the new-password row the check must succeed first, because its reply supplies the
        // token and key resetNewPassword needs.
        auto checked = std::make_shared<Pair>();
        QNResetPasswordModel::captchaValidation(
            demo.phone, sent, code->token, code->key,
            [checked](const QString &token, const QString &key) {
                checked->token = token;
                checked->key = key;
                checked->done = true;
            },
            [checked](const Error &) { checked->done = true; });
        if (!waitFor(checked))
            return nullptr;
        QNResetPasswordModel::resetNewPassword(QStringLiteral("new2017pass"), checked->token, checked->key, {}, {});
    } else if (road == QLatin1String("push registration")) {
        (new QNPushModel(keep.get()))->registerDeviceToken(QStringLiteral("ab12cd34"));
    } else if (road == QLatin1String("logout")) {
        // Sent while the demo account from init is still signed in.
        QNUserIDLoader::logoutOnSuccess({});
    } else if (road == QLatin1String("avatar")) {
        // The fill gives the upload defined pixel data.
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(QColor(0x2a, 0x7a, 0xc0));
        (new QNUploadAvatarModel(keep.get()))->uploadAvatarInfo(picture, {}, {});
    } else if (road == QLatin1String("usage event")) {
        (new QNStatisticsModel(keep.get()))->reportSignAction();
    } else {
        // An unknown tag yields null, which fails the row at the check on keep.
        return nullptr;
    }
    return keep;
}

void tst_ChangesSentOnce::everyChangeArrivesOnceOverABrokenLink_data()
{
    // role names the server that must receive the request, and path is the request path it must
    // see exactly once.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QByteArray>("path");
    const QString account = QStringLiteral("account");
    const QString main = QStringLiteral("main");
    const QString watchlist = QStringLiteral("watchlist");
    QTest::newRow("question") << main << QByteArray("/index/ask");
    QTest::newRow("sign") << QStringLiteral("points") << QByteArray("/sign");
    QTest::newRow("feedback") << main << QByteArray("/help/advise");
    // Two rows share role and path: the same request leaves from two different models, and each
    // must arrive once.
    QTest::newRow("watchlist add, from the detail or a list") << watchlist << QByteArray("/mystock/add");
    QTest::newRow("watchlist add, from the watchlist's own model") << watchlist << QByteArray("/mystock/add");
    QTest::newRow("watchlist delete") << watchlist << QByteArray("/mystock/dels");
    QTest::newRow("subscription added") << main << QByteArray("/subs/addMy");
    QTest::newRow("subscription deleted") << main << QByteArray("/subs/delMy");
    QTest::newRow("sign-in") << account << QByteArray("/user/dologin");
    QTest::newRow("outside account") << account << QByteArray("/callback/login");
    QTest::newRow("name completion") << account << QByteArray("/callback/reg");
    QTest::newRow("SMS code") << account << QByteArray("/user/getmobilecode");
    QTest::newRow("sign-up") << account << QByteArray("/user/doregisterphone");
    // Recovery is two rows because the code check and the new password are separate requests, each
    // counted on its own.
    QTest::newRow("recovery, the code checked") << account << QByteArray("/user/resetpasswordbyios");
    QTest::newRow("recovery, the new password") << account << QByteArray("/user/resetpassword");
    QTest::newRow("push registration") << main << QByteArray("/idevice/register");
    QTest::newRow("logout") << account << QByteArray("/user/logout");
    QTest::newRow("avatar") << QStringLiteral("image") << QByteArray("/img/uploadapp");
    QTest::newRow("usage event") << QStringLiteral("statistics") << QByteArray("/appsta.js");
}

void tst_ChangesSentOnce::everyChangeArrivesOnceOverABrokenLink()
{
    QFETCH(QString, role);
    QFETCH(QByteArray, path);
    StandInServer &server = m_env->server();
    // Armed before take sends anything, so the link is cut after the first arrival of this path.
    server.closeAfterTaking(role, path);

    // The data tag picks the road; keep stays in scope to the end, so the sending models are not
    // destroyed while their request is in flight.
    const std::shared_ptr<QObject> keep = take(QString::fromUtf8(QTest::currentDataTag()));
    QVERIFY(keep);
    // Waits until the server has recorded at least one arrival.
    QTRY_VERIFY(!server.requests(role, path).isEmpty());
    // The request's task ends only after whatever the stack would send again.
    QTRY_VERIFY(!requestPathsUnderWay(server.port(role)).contains(QString::fromLatin1(path)));
    // Counted only once the request is no longer under way; 1 means it was not sent again.
    QCOMPARE(server.requests(role, path).size(), 1);
}

VELKO_TEST_MAIN(tst_ChangesSentOnce)
#include "tst_changessentonce.moc"
