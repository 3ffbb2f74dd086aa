/*
 * Signs in along each road the account screens offer (phone, user name, three outside platforms
 * and a fresh sign-up) and checks that the same account services then work for that account. init
 * builds a StandInEnvironment, installs the personal, market, subscription and push servers
 * against the shared accounts, and signs out. For each data row, signIn drives QNUserIDLoader up
 * to a session id. completeLogin then reads the profile and posts the login result to the shared
 * QNAuthManagementEngine. The test body exercises points, avatar, watchlist, subscription and push
 * choice in turn, and checks both the client's answer and what the servers hold under the account
 * name signIn returned.
 */
#include "account/AccountScreenHelpers.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/services/QNPushModel.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "personal/model/QNScoreInfoModel.h"
#include "personal/model/QNSubscribeListModel.h"
#include "personal/model/QNUploadAvatarModel.h"
#include "support/AccountStandIn.h"
#include "support/MarketStandIn.h"
#include "support/PersonalStandIn.h"
#include "support/PushStatsStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/SubscriptionStandIn.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {
// Road values travel through the data table as ints and are cast back in the test; Outside covers
// all three platforms, told apart by the outsideType column.
enum class Road { Phone, UserName, Outside, SignUp };

// What a sign-in leaves: the session, and the name the stand-ins know the account by.
struct SignedIn {
    // Empty when a step of the road failed; the test takes an empty sid as a failed sign-in.
    QString sid;
    // Key into AccountStandIn::account and into the per-account views of the other servers: the
    // phone, the user name, or the name chosen for an outside account.
    QString account;
};

// Waits for one outcome of an asynchronous call; false when none came in time.
template <typename State>
bool waitFor(const std::shared_ptr<State> &state)
{
    // Spins the event loop until a callback sets done, for at most 10 s; the callbacks hold their
    // own shared_ptr, so the state outlives a reply that comes after the wait gave up.
    return QTest::qWaitFor([state] { return state->done; }, 10000);
}
} // namespace

// Every road into an account (phone, user name, WeChat, QQ, Weibo, a new sign-up)
// leads to the same account services: the day's points, a new avatar, the
// watchlist, keyword subscriptions and the push choice all belong to the account,
// whichever road it came by (an outside account has no phone).
class tst_AccountRoads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every data row, so each road starts with freshly built servers and nobody signed
    // in.
    void init();
    // Signs out before the environment is reset, so the shared engine ends each row signed out.
    void cleanup();
    void everyRoadReachesTheAccountServices_data();
    void everyRoadReachesTheAccountServices();

private:
    // Signs in by `road` as the account screens do, up to the engine's login.
    SignedIn signIn(Road road, int outsideType);
    // The profile read and the login result, as a sign-in screen completes it.
    bool completeLogin(const QString &sid, int sourceType);

    // Owns the environment; the pointers below are set by init and are not deleted by this class.
    std::unique_ptr<StandInEnvironment> m_env;
    AccountStandIn *m_accounts = nullptr;
    PersonalStandIn *m_personal = nullptr;
    MarketStandIn *m_market = nullptr;
    SubscriptionStandIn *m_subscriptions = nullptr;
    PushStatsStandIn *m_push = nullptr;
};

void tst_AccountRoads::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    m_accounts = m_env->startAccounts();
    m_personal = new PersonalStandIn(m_accounts, m_accounts);
    m_personal->install(m_env->server());
    m_market = new MarketStandIn(m_accounts);
    // Quotes held still, so market data does not move while the watchlist is written and read
    // back.
    m_market->setQuotesMove(false);
    m_market->install(m_env->server(), m_accounts);
    m_subscriptions = new SubscriptionStandIn(m_accounts);
    m_subscriptions->install(m_env->server(), m_accounts);
    m_push = new PushStatsStandIn(m_accounts);
    m_push->install(m_env->server(), m_accounts);
    // Every row begins signed out, so the road under test makes the only login.
    StandInEnvironment::signOut();
}

void tst_AccountRoads::cleanup()
{
    StandInEnvironment::signOut();
    m_env.reset();
}

bool tst_AccountRoads::completeLogin(const QString &sid, int sourceType)
{
    // Filled by whichever callback fires; info stays empty on error, which completeLogin reports
    // as failure.
    struct Profile {
        bool done = false;
        std::optional<QNUserInfo> info;
    };
    auto profile = std::make_shared<Profile>();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // Starts a login of this source type on the shared engine before the profile is fetched.
    engine.loginWithType(sourceType);
    QNUserIDLoader::achieveUserInformation(
        [profile](const QNUserInfo &info) {
            profile->info = info;
            profile->done = true;
        },
        [profile](const Error &) { profile->done = true; });
    // A timeout and an error callback both return false here, before the engine's login state is
    // set.
    if (!waitFor(profile) || !profile->info)
        return false;
    // Marks the engine logged in, then posts a result built from the profile; the last argument is
    // true for every outside platform and false for the application's own accounts.
    engine.setLoginState(QNLoginStateLoggedIn);
    qn::postLoginResult(qn::loginResult(*profile->info, sid, sourceType, sourceType != QNUserSourceTypeOwnApp));
    // Succeeds only if posting the result left the engine logged in with the same session signIn
    // obtained.
    return engine.loginState() == QNLoginStateLoggedIn && engine.sid() == sid;
}

SignedIn tst_AccountRoads::signIn(Road road, int outsideType)
{
    struct Reply {
        bool done = false;
        QString sid;
        QString token;
        QString key;
        int code = 0;
    };
    // Each call opens a fresh engine login for the source type, and its result is handed to the
    // loader call that follows.
    const auto begin = [](int sourceType) { return QNAuthManagementEngine::sharedEngine().loginWithType(sourceType); };
    // Phone, user name and the end of sign-up all come through here under the application's own
    // source type; the result of waitFor is ignored, so a failed or late login returns an empty
    // sid.
    const auto login = [begin](const QString &name, const QString &password) {
        auto reply = std::make_shared<Reply>();
        QNUserIDLoader::login(
            begin(QNUserSourceTypeOwnApp), name, password,
            [reply](const QString &sid) {
                reply->sid = sid;
                reply->done = true;
            },
            [reply](const Error &) { reply->done = true; });
        waitFor(reply);
        return reply->sid;
    };
    // Reads the numeric code field of a reply object; a missing field gives 0.
    const auto codeOf = [](const QJsonValue &object) { return object.toObject().value(QStringLiteral("code")).toInt(); };
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();

    switch (road) {
    case Road::Phone:
        // The name returned is the same string used to log in, so the services can be checked
        // against it.
        return {login(demo.phone, demo.password), demo.phone};
    case Road::UserName:
        return {login(demo.username, demo.password), demo.username};
    case Road::SignUp: {
        const QString phone = QStringLiteral("13912345678");
        auto code = std::make_shared<Reply>();
        // Asks for an SMS code; the token and key that come back must go with the registration.
        QNUserIDLoader::achieveVerifyCode(
            phone, QString(),
            [code](const QString &token, const QString &key) {
                code->token = token;
                code->key = key;
                code->done = true;
            },
            [code](const Error &) { code->done = true; });
        if (!waitFor(code) || code->token.isEmpty())
            return {};
        auto registered = std::make_shared<Reply>();
        // sentCode supplies the code the account server issued to that phone, as the user would
        // type it.
        QNUserIDLoader::registerPhoneNumber(
            phone, m_accounts->sentCode(phone), QStringLiteral("fresh2017"), QStringLiteral("新用户"), code->token,
            code->key,
            [registered] {
                registered->code = 1;
                registered->done = true;
            },
            [registered](const Error &) { registered->done = true; });
        // The success callback takes no arguments, so it sets code to 1 only to tell success apart
        // from the error path.
        if (!waitFor(registered) || registered->code != 1)
            return {};
        // The new account then signs in with the password it was registered with.
        return {login(phone, QStringLiteral("fresh2017")), phone};
    }
    case Road::Outside: {
        // The first time the server does not know the platform's account: the user
        // picks a name and the account is made; every later sign-in finds it.
        const QString openid = QStringLiteral("openid-of-platform-%1").arg(outsideType);
        // Both name and openid carry the platform number, so the three outside rows make three
        // separate accounts.
        const QString name = QStringLiteral("外部用户%1").arg(outsideType);
        auto first = std::make_shared<Reply>();
        QNUserIDLoader::thirdLogin(
            begin(outsideType), outsideType, openid,
            [first, codeOf](const QJsonValue &object, const QString &) {
                first->code = codeOf(object);
                first->done = true;
            },
            [first](const Error &) { first->done = true; });
        // Only a code of 0 lets the road go on to thirdRegister.
        if (!waitFor(first) || first->code != 0)
            return {};
        auto made = std::make_shared<Reply>();
        QNUserIDLoader::thirdRegister(
            begin(outsideType), name, QString(), outsideType, openid,
            [made, codeOf](const QJsonValue &object, const QString &sid) {
                made->code = codeOf(object);
                made->sid = sid;
                made->done = true;
            },
            [made](const Error &) { made->done = true; });
        // Registration must answer code 1; its sid is not used, because the road signs in once
        // more.
        if (!waitFor(made) || made->code != 1)
            return {};
        auto again = std::make_shared<Reply>();
        QNUserIDLoader::thirdLogin(
            begin(outsideType), outsideType, openid,
            [again, codeOf](const QJsonValue &object, const QString &sid) {
                again->code = codeOf(object);
                again->sid = sid;
                again->done = true;
            },
            [again](const Error &) { again->done = true; });
        // The second thirdLogin must find the account (code 1), and its sid is the session the
        // road returns.
        if (!waitFor(again) || again->code != 1)
            return {};
        // The chosen name, not the openid, is what the other servers know the account by.
        return {again->sid, name};
    }
    }
    // Reached only for a value outside the enum; the empty result fails the row.
    return {};
}

void tst_AccountRoads::everyRoadReachesTheAccountServices_data()
{
    // Plain int columns let the enums pass through QFETCH without registering new metatypes.
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("outsideType");
    QTest::addColumn<int>("sourceType");
    // outsideType is -1 on roads that use no outside platform; sourceType is what the engine must
    // report after login.
    QTest::newRow("phone") << int(Road::Phone) << -1 << int(QNUserSourceTypeOwnApp);
    QTest::newRow("user name") << int(Road::UserName) << -1 << int(QNUserSourceTypeOwnApp);
    // Each outside row pairs the platform number given to thirdLogin and thirdRegister with the
    // engine source type that login must produce.
    QTest::newRow("WeChat") << int(Road::Outside) << 2 << int(QNUserSourceTypeWeixin);
    QTest::newRow("QQ") << int(Road::Outside) << 0 << int(QNUserSourceTypeQQ);
    QTest::newRow("Weibo") << int(Road::Outside) << 1 << int(QNUserSourceTypeWeibo);
    QTest::newRow("new sign-up") << int(Road::SignUp) << -1 << int(QNUserSourceTypeOwnApp);
}

void tst_AccountRoads::everyRoadReachesTheAccountServices()
{
    QFETCH(int, road);
    QFETCH(int, outsideType);
    QFETCH(int, sourceType);

    // The push model re-reads the server's choice at every login.
    QNPushModel push;
    // Counts reads of the server's choice; the login's own read must add one before the test
    // changes anything.
    QSignalSpy pushRead(&push, &QNPushModel::authorFilterRefreshed);
    const SignedIn signedIn = signIn(Road(road), outsideType);
    QVERIFY(!signedIn.sid.isEmpty());
    QVERIFY(completeLogin(signedIn.sid, sourceType));
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // The engine must remember which road the login came by.
    QCOMPARE(int(engine.userSourceType()), sourceType);
    // Taken before any service runs, so the points balance can be checked against the stored
    // score.
    const std::optional<AccountStandIn::Account> before = m_accounts->account(signedIn.account);
    QVERIFY(before);

    // 签到: the day's points.
    struct Outcome {
        bool done = false;
        bool ok = false;
        QString text;
    };
    auto points = std::make_shared<Outcome>();
    QNScoreInfoModel::signInfoOnSuccess(
        [points](const QNScoreItem &item) {
            points->ok = true;
            points->text = item.score();
            points->done = true;
        },
        [points](const Error &, const QString &message) {
            points->text = message;
            points->done = true;
        });
    QVERIFY(waitFor(points));
    QVERIFY2(points->ok, qPrintable(points->text));
    // The day's sign adds 5 points: a stored score of 100 must come back as "105", in the reply
    // and on the engine.
    const QString balance = QString::number(before->score.toInt() + 5);
    QCOMPARE(points->text, balance);
    QCOMPARE(engine.score(), balance);
    QVERIFY(engine.hasSignedToday());
    // The row started with fresh servers, so this account has signed exactly once.
    QCOMPARE(m_personal->signDays(signedIn.account), 1);

    // A new avatar.
    QImage picture(120, 120, QImage::Format_RGB32);
    // The fill gives the image defined pixels, so the upload carries real data.
    picture.fill(QColor(0x2a, 0x7a, 0xc0));
    QNUploadAvatarModel uploader;
    auto avatar = std::make_shared<Outcome>();
    uploader.uploadAvatarInfo(
        picture,
        [avatar](const QString &url) {
            avatar->ok = true;
            avatar->text = url;
            avatar->done = true;
        },
        [avatar](const Error &) { avatar->done = true; });
    QVERIFY(waitFor(avatar));
    QVERIFY(avatar->ok);
    // The image server must hold data at the returned URL, and the account's photo must begin with
    // it; startsWith tolerates anything appended after the URL.
    QVERIFY(!m_personal->storedImage(avatar->text).isEmpty());
    QVERIFY(m_accounts->account(signedIn.account)->photo.startsWith(avatar->text));

    // The watchlist: a stock added, read back.
    QNOptionalStocksListModel watchlist;
    auto added = std::make_shared<Outcome>();
    watchlist.addOptionalStock(
        QStringLiteral("sz000858"),
        [added](QNOptionalStocksListModel &) {
            added->ok = true;
            added->done = true;
        },
        [added](QNOptionalStocksListModel &, const Error &) { added->done = true; });
    QVERIFY(waitFor(added));
    QVERIFY(added->ok);
    auto read = std::make_shared<Outcome>();
    watchlist.loadOptionalStocksOnSuccess(
        [read](QNOptionalStocksListModel &model) {
            // Codes are joined with spaces, so contains tests membership and a failure message
            // shows the whole list.
            for (const QNStockItemPtr &stock : model.optionalStocks())
                read->text += stock->code() + QLatin1Char(' ');
            read->ok = true;
            read->done = true;
        },
        [read](QNOptionalStocksListModel &, const Error &) { read->done = true; });
    QVERIFY(waitFor(read));
    QVERIFY(read->ok);
    QVERIFY2(read->text.contains(QStringLiteral("sz000858")), qPrintable(read->text));
    // Checked through the client and also on the market server's list for this account name.
    QVERIFY(m_market->watchlist(signedIn.account).contains(QStringLiteral("sz000858")));

    // A keyword subscription, read back.
    QNSubscribeListModel subscriptions;
    auto subscribed = std::make_shared<Outcome>();
    subscriptions.addSubscribeList(
        QStringLiteral("白酒"),
        [subscribed](QNSubscribeListModel *) {
            subscribed->ok = true;
            subscribed->done = true;
        },
        [subscribed](const Error &) { subscribed->done = true; });
    QVERIFY(waitFor(subscribed));
    QVERIFY(subscribed->ok);
    auto listed = std::make_shared<Outcome>();
    subscriptions.loadSubscribeListOnSuccess(
        [listed](QNSubscribeListModel *model) {
            for (const auto &item : model->subscribeItem())
                listed->text += item.name() + QLatin1Char(' ');
            listed->ok = true;
            listed->done = true;
        },
        [listed](const Error &) { listed->done = true; });
    QVERIFY(waitFor(listed));
    QVERIFY(listed->ok);
    // The failure message prints every subscription name that was read back.
    QVERIFY2(listed->text.contains(QStringLiteral("白酒")), qPrintable(listed->text));

    // The push choice: only 突发君, kept for the account, so another session of it
    // (another device, a later start) reads the same.
    // The login's re-application registered what the server had (nothing yet for
    // this account) before the user chose.
    QTRY_VERIFY(pushRead.count() >= 1);
    // Exactly one device registration before the choice is made, caused by the login re-applying
    // the server's still-empty choice.
    QTRY_COMPARE(m_push->registrations().size(), 1);
    // Turning on breaking news alone must leave that single flag in the filter.
    push.updateAuthorFilter(QNAuthorFilterKindBreakingNews, true);
    QCOMPARE(push.authorFilter(), unsigned(QNAuthorFilterBreakingNews));
    // The server must store the choice under this session as the single tag expected.
    QTRY_COMPARE(m_push->serverTags(signedIn.sid), QJsonArray{1});
    // A second session of the same account must read the same tags, so the choice is held per
    // account rather than per session.
    const QString otherSession = m_accounts->openSession(signedIn.account);
    QVERIFY(!otherSession.isEmpty());
    QCOMPARE(m_push->serverTags(otherSession), QJsonArray{1});
    // Clearing the local filter and refreshing must bring the server's choice back: a second read,
    // ending again on breaking news.
    push.setAuthorFilter(QNAuthorFilterNone);
    push.refreshAuthorFilterWithCompletionHandler();
    QTRY_COMPARE(pushRead.count(), 2);
    QCOMPARE(push.authorFilter(), unsigned(QNAuthorFilterBreakingNews));

    // Nothing on the way took the user for signed out.
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
}

VELKO_TEST_MAIN(tst_AccountRoads)
#include "tst_accountroads.moc"
