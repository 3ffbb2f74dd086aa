// velko-test: xvfb
#include "account/QNLoginView.h"
#include "account/QNLoginViewController.h"
#include "account/QNThirdPartyLoginViewController.h"
#include "account/QNThirdPartyView.h"
#include "app/QNTabBarController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNConfiguration.h"
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNRecordingStatusHUD.h"
#include "core/services/QNRemindEngine.h"
#include "personal/QNFeedbackViewController.h"
#include "personal/QNPersonalCenterCell.h"
#include "personal/QNPersonalCenterControlCell.h"
#include "personal/QNPersonalCenterFooterView.h"
#include "personal/QNPersonalCenterHeaderView.h"
#include "personal/QNPersonalCenterItemModel.h"
#include "personal/QNPersonalCenterSectionModel.h"
#include "personal/QNPersonalCenterViewController.h"
#include "personal/QNPersonalPushViewController.h"
#include "personal/model/QNScoreInfoModel.h"
#include "personal/model/QNScoreItem.h"
#include "core/net/QNSessionManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/PersistentCookieJar.h"
#include "platform/net/RequestSerializer.h"
#include "platform/net/SessionManager.h"
#include "platform/system/SocialService.h"
#include "platform/system/URLOpener.h"
#include "platform/text/Images.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CropView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PhotoPicker.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "support/AccountStandIn.h"
#include "support/PaintedStatusHUD.h"
#include "support/PaintedText.h"
#include "support/PersonalStandIn.h"
#include "support/PersonalStandInEnvironment.h"
#include "support/RequestsUnderWay.h"
#include "support/PushStatsStandIn.h"
#include "support/Screenshot.h"
#include "support/SplitDoubleClick.h"
#include "support/WebEngineTest.h"
#include "support/WindowSwitch.h"
#include "ui/QNNavigationController.h"
#include "ui/QNShareAnimationView.h"
#include "ui/QNTextField.h"
#include "ui/QNTextView.h"
#include "ui/QNWebViewController.h"

#include <QNetworkCookie>
#include <QScopeGuard>
#include <QtTest>

using Call = QNRecordingStatusHUD::Call;

namespace {
QList<Call> shown(QNRecordingStatusHUD::Kind kind, const QString &text, double delay)
{
    return {{kind, text, 0}, {QNRecordingStatusHUD::DismissWithDelay, QString(), delay}};
}

// The sessions a request names: by its "sid", its session header and its session cookie.
QSet<QString> sessionsNamed(const RecordedRequest &request)
{
    QSet<QString> sessions;
    // Header names may reach the server in another case; the ids handed out are lower case.
    for (const QString &sid : AccountStandIn::sessionCandidates(request))
        sessions << sid.toLower();
    return sessions;
}

// Whether `label` paints `text`, pixel for pixel as a label of its make and size
// given that text would: what the user reads there.
bool paintsAs(Label *label, const QString &text)
{
    if (!label || !label->isVisibleTo(label->window()))
        return false;
    // Beside it, on what it is painted on; out of sight.
    Label reference(label->parentWidget());
    reference.hide();
    reference.setFont(label->font());
    reference.setPalette(label->palette());
    reference.setTextColor(label->textColor());
    reference.setBackgroundColor(label->backgroundColor());
    reference.setTextAlignment(label->textAlignment());
    reference.setNumberOfLines(label->numberOfLines());
    reference.setAdjustsFontSizeToFitWidth(label->adjustsFontSizeToFitWidth());
    reference.setText(text);
    reference.setGeometry(label->geometry());
    return label->grab().toImage() == reference.grab().toImage();
}

// Whether any message the window's HUD showed said that something failed.
bool hudSaidFailed()
{
    for (const ProgressHUD::Entry &entry : ProgressHUD::log()) {
        if (entry.text.contains(QStringLiteral("失败")))
            return true;
    }
    return false;
}

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x7b, 0xd5));
    for (int y = 0; y < height; y += 20)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(250, 220, 40));
    return image;
}
} // namespace

class tst_QNPersonalCenterViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void sectionsAndRows();
    void footerFollowsLoginState_data();
    void footerFollowsLoginState();
    void controlRow_data();
    void controlRow();
    void loginGates_data();
    void loginGates();
    void pagesWithoutAccount();
    void ratingAndCopyLink();
    void shareToPlatform();
    void dailySignIn_data();
    void dailySignIn();
    void secondTapSendsNoSecondSignIn_data();
    void secondTapSendsNoSecondSignIn();
    void signInAnsweredAfterAnotherAccountSignedIn();
    void signInWhoseAnswerIsLostIsSentOnce();
    void signInInDoubtShowsWhatThePointsServerHolds_data();
    void signInInDoubtShowsWhatThePointsServerHolds();
    void signInTimedOutOnASlowServerIsNotCalledFailed();
    void signedTodayTapSaysSo();
    void doubleClickOnSignKeepsItsSuccess();
    void doubleClickOnSignOverABrokenLinkAsksOnce();
    void signInLeftBehindAndReplacedChangesNothing_data();
    void signInLeftBehindAndReplacedChangesNothing();
    void logout_data();
    void logout();
    void doubleClickOnFeedbackSubmitLeavesLogoutAlone_data();
    void doubleClickOnFeedbackSubmitLeavesLogoutAlone();
    void doubleClickOnRatingOpensTheStorePageOnce();
    void headerStretch();
    void scrolledToTheEndUnderTheBars();
    void windowComingBackFlipsNoReminder_data();
    void windowComingBackFlipsNoReminder();
    void avatarSource();
    void avatarUpload_data();
    void avatarUpload();
    void avatarUploadAnsweredAfterTheSessionEnded_data();
    void avatarUploadAnsweredAfterTheSessionEnded();
    void barIsClearOnlyHere();
    void screenshots();

private:
    QNNavigationController *stack() const;
    // The application's tabs in the window, `selected` shown.
    void showTabs(int selected);
    void showPersonalCentre();
    QNPersonalCenterControlCell *controlCell() const;
    QNPersonalCenterFooterView *footer() const;
    QNPersonalCenterCell *row(int section, int index) const;
    ViewController *top() const { return stack()->topViewController(); }
    void reload();
    void scrollToTheEnd();
    // Signed out on the personal centre: "签到" opens the sign-in screen, where a
    // sign-in starts by `road`: "own" with `name` and `password` and the return key,
    // "Weibo" through "其它登录方式".
    void startSignIn(const QString &road, const QString &name = QString(), const QString &password = QString());
    // Back to the personal centre with the stacks' back buttons.
    void backToPersonalCentre();
    // The time the application and the points server go by, the same for both.
    void setNow(const QDateTime &now);

    std::unique_ptr<PersonalStandInEnvironment> m_env;
    QNRecordingStatusHUD m_hud;
    Window *m_window = nullptr;
    QNTabBarController *m_tabs = nullptr;
    QNPersonalCenterViewController *m_screen = nullptr;
    QList<QUrl> m_opened;
};

void tst_QNPersonalCenterViewController::initTestCase()
{
    NavigationController::setAnimationsEnabled(false);
    QNShareAnimationView::setAnimationsEnabled(false);
}

void tst_QNPersonalCenterViewController::init()
{
    m_env = std::make_unique<PersonalStandInEnvironment>();
    QVERIFY(m_env->isListening());
    LocalNotificationScheduler::resetShared();
    m_hud.clear();
    QNStatusHUD::setShared(&m_hud);
    m_opened.clear();
    URLOpener::setHandler([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    SocialService::sharedService().reset();
    SocialService::sharedService().setUp(QStringLiteral("key"), {});
}

void tst_QNPersonalCenterViewController::cleanup()
{
    PhotoPicker::setPickHandler({});
    URLOpener::setHandler({});
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->dismissWithoutCallback();
    PointerShield::setHoldMilliseconds(-1);
    RepeatingTimer::setManualClock(false);
    delete m_window;
    m_window = nullptr;
    m_tabs = nullptr;
    m_screen = nullptr;
    QNStatusHUD::setShared(nullptr);
    m_env.reset();
}

QNNavigationController *tst_QNPersonalCenterViewController::stack() const
{
    return qobject_cast<QNNavigationController *>(m_tabs->viewControllers().value(QNTabBarController::TabPersonalCenter));
}

void tst_QNPersonalCenterViewController::showTabs(int selected)
{
    m_window = new Window;
    m_window->resize(375, 667);
    m_tabs = new QNTabBarController;
    m_window->setRootViewController(m_tabs);
    m_tabs->setSelectedIndex(selected);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_QNPersonalCenterViewController::showPersonalCentre()
{
    showTabs(QNTabBarController::TabPersonalCenter);
    if (QTest::currentTestFailed())
        return;
    m_screen = qobject_cast<QNPersonalCenterViewController *>(stack()->rootViewController());
    QVERIFY(m_screen);
    QTRY_VERIFY(controlCell());
}

QNPersonalCenterControlCell *tst_QNPersonalCenterViewController::controlCell() const
{
    return qobject_cast<QNPersonalCenterControlCell *>(m_screen->tableView()->cellForRow(IndexPath(0, 0)));
}

QNPersonalCenterCell *tst_QNPersonalCenterViewController::row(int section, int index) const
{
    return qobject_cast<QNPersonalCenterCell *>(m_screen->tableView()->cellForRow(IndexPath(section, index)));
}

QNPersonalCenterFooterView *tst_QNPersonalCenterViewController::footer() const
{
    return qobject_cast<QNPersonalCenterFooterView *>(m_screen->tableView()->footerViewForSection(2));
}

void tst_QNPersonalCenterViewController::setNow(const QDateTime &now)
{
    LocalNotificationScheduler::shared().setClock([now] { return now; });
    m_env->personal()->setToday([day = now.date()] { return day; });
}

void tst_QNPersonalCenterViewController::reload()
{
    m_screen->tableView()->reloadData();
}

// As a user pushes the table up as far as it goes.
void tst_QNPersonalCenterViewController::scrollToTheEnd()
{
    TableView *table = m_screen->tableView();
    const QPointF at(100, 300);
    QWheelEvent wheel(at, table->mapToGlobal(at), QPoint(), QPoint(0, -120 * 50), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(table, &wheel);
}

void tst_QNPersonalCenterViewController::sectionsAndRows()
{
    showPersonalCentre();
    TableView *table = m_screen->tableView();
    QCOMPARE(table->numberOfSections(), 3);
    QCOMPARE(table->numberOfRows(0), 1);
    QCOMPARE(table->numberOfRows(1), 2);
    QCOMPARE(table->numberOfRows(2), 3);
    QCOMPARE(table->rectForRow(IndexPath(0, 0)).height(), 105.0);
    QCOMPARE(table->rectForHeaderInSection(1).height(), 12.0);
    QCOMPARE(table->rectForRow(IndexPath(2, 1)).height(), 50.0);
    QCOMPARE(table->tableHeaderView()->height(), 190);

    struct Expected {
        IndexPath path;
        QString title;
        QString image;
        int accessory;
        QString badge;
    };
    const QList<Expected> rows = {
        {IndexPath(1, 0), QStringLiteral("签到提醒"), QStringLiteral("personal_center_sign"), 3, QStringLiteral("每日10:30提醒")},
        {IndexPath(1, 1), QStringLiteral("打分评价"), QStringLiteral("personal_center_score"), 1, QString()},
        {IndexPath(2, 0), QStringLiteral("意见反馈"), QStringLiteral("personal_center_suggestion"), 1, QString()},
        {IndexPath(2, 1), QStringLiteral("关于"), QStringLiteral("personal_center_about"), 1, QString()},
        {IndexPath(2, 2), QStringLiteral("分享给好友"), QStringLiteral("personal_center_share"), 1, QString()},
    };
    for (const Expected &e : rows) {
        table->scrollToRow(e.path, TableView::ScrollPosition::Middle, false);
        QNPersonalCenterCell *cell = row(e.path.section, e.path.row);
        QVERIFY(cell);
        QCOMPARE(cell->funcNameLabel()->text(), e.title);
        QCOMPARE(cell->separatorInset(), 50);
        QCOMPARE(Images::nameOf(cell->imgView()->image()), e.image);
        QCOMPARE(cell->item()->accessoryType(), e.accessory);
        QCOMPARE(cell->indicator()->isVisibleTo(cell), e.accessory == 1);
        QCOMPARE(cell->kswitch()->isVisibleTo(cell), e.accessory == 3);
        QCOMPARE(cell->detailLabel()->isVisibleTo(cell), !e.badge.isNull());
        if (!e.badge.isNull())
            QCOMPARE(cell->detailLabel()->text(), e.badge);
    }
}

void tst_QNPersonalCenterViewController::footerFollowsLoginState_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("logged out") << false;
    QTest::newRow("logged in") << true;
}

void tst_QNPersonalCenterViewController::footerFollowsLoginState()
{
    QFETCH(bool, loggedIn);
    if (loggedIn)
        m_env->signInDemo();
    showPersonalCentre();
    TableView *table = m_screen->tableView();
    QCOMPARE(table->rectForFooterInSection(2).height(), loggedIn ? 140.0 : 100.0);
    QVERIFY(table->rectForFooterInSection(0).height() < 0.01);
    table->scrollToRow(IndexPath(2, 2), TableView::ScrollPosition::Top, false);
    QTRY_VERIFY(footer());
    QCOMPARE(footer()->isVisibleTo(table), loggedIn);
    QCOMPARE(footer()->logoutButton()->title(), QStringLiteral("退出"));
}

void tst_QNPersonalCenterViewController::controlRow_data()
{
    QTest::addColumn<int>("state"); // 0 logged out, 1 logged in, 2 logged in and signed today
    QTest::addColumn<QString>("scoreCaption");
    QTest::addColumn<QString>("signCaption");
    QTest::addColumn<QString>("signImage");
    QTest::newRow("logged out") << 0 << "积分" << "签到" << "personal_center_unsubscribe";
    QTest::newRow("logged in") << 1 << "现在积分:120" << "签到" << "personal_center_unsubscribe";
    QTest::newRow("signed today") << 2 << "现在积分:120" << "已签到" << "personal_center_subscribed";
}

void tst_QNPersonalCenterViewController::controlRow()
{
    QFETCH(int, state);
    QFETCH(QString, scoreCaption);
    QFETCH(QString, signCaption);
    QFETCH(QString, signImage);
    if (state > 0)
        m_env->signInDemo(QString(), state == 2 ? 1 : 0);
    else
        QNAuthManagementEngine::sharedEngine().setScore(QStringLiteral("999")); // a stale balance is not shown
    showPersonalCentre();
    QNPersonalCenterControlCell *cell = controlCell();
    QCOMPARE(cell->pushLabel()->text(), QStringLiteral("推送"));
    QCOMPARE(cell->scoreLabel()->text(), scoreCaption);
    QCOMPARE(cell->signLabel()->text(), signCaption);
    QCOMPARE(cell->signImageName(), signImage);
    QCOMPARE(Images::nameOf(cell->pushButton()->image()), QStringLiteral("personal_center_push_notification"));
    QCOMPARE(Images::nameOf(cell->scoreButton()->image()), QStringLiteral("personal_center_bonus_point"));
    // On the 375 × 667 reference the buttons are 41 points wide at 43, 167 and 291, 19 below the row's top.
    QCOMPARE(cell->pushButton()->geometry(), QRect(43, 19, 41, 41));
    QCOMPARE(cell->scoreButton()->geometry(), QRect(167, 19, 41, 41));
    QCOMPARE(cell->signButton()->geometry(), QRect(291, 19, 41, 41));
    QCOMPARE(cell->pushLabel()->geometry().top(), 72);
}

void tst_QNPersonalCenterViewController::loginGates_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("push preferences") << "push";
    QTest::newRow("daily sign-in") << "sign";
    QTest::newRow("avatar") << "avatar";
    QTest::newRow("sign-in prompt") << "name";
}

void tst_QNPersonalCenterViewController::loginGates()
{
    QFETCH(QString, action);
    showPersonalCentre();
    QNPersonalCenterHeaderView *header = m_screen->personalCenterHeaderView();
    if (action == QLatin1String("push"))
        controlCell()->pushButton()->click();
    else if (action == QLatin1String("sign"))
        controlCell()->signButton()->click();
    else if (action == QLatin1String("avatar"))
        QTest::mouseClick(header->avatarImageView(), Qt::LeftButton);
    else
        QTest::mouseClick(header->userNameLabel(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<QNLoginViewController *>(top()));
    QVERIFY(top()->hidesBottomBarWhenPushed());
    QCOMPARE(stack()->viewControllers().size(), 2);
    QVERIFY(ActionSheet::visibleSheets().isEmpty());
    QVERIFY(m_env->server().requests(QStringLiteral("points")).isEmpty());
}

// The points page, feedback and about open without an account, each pushed fresh
// with the tab bar hidden.
void tst_QNPersonalCenterViewController::pagesWithoutAccount()
{
    showPersonalCentre();
    const QString main = QNConfiguration::sharedConfiguration().serverAddress(QStringLiteral("main"));

    controlCell()->scoreButton()->click();
    auto *points = qobject_cast<QNWebViewController *>(top());
    QVERIFY(points);
    QCOMPARE(points->title(), QStringLiteral("积分"));
    QCOMPARE(points->contentURL(), QUrl(main + QStringLiteral("/help/getHelp?type=2")));
    QVERIFY(points->hidesBottomBarWhenPushed());
    stack()->popToRootViewControllerAnimated(false);

    m_screen->didSelectRow(m_screen->tableView(), IndexPath(2, 0));
    QVERIFY(qobject_cast<QNFeedbackViewController *>(top()));
    stack()->popToRootViewControllerAnimated(false);

    m_screen->didSelectRow(m_screen->tableView(), IndexPath(2, 1));
    auto *about = qobject_cast<QNWebViewController *>(top());
    QVERIFY(about);
    QCOMPARE(about->title(), QStringLiteral("关于Velko"));
    QCOMPARE(about->contentURL(), QUrl(main + QStringLiteral("/help/getHelp?type=1")));
    stack()->popToRootViewControllerAnimated(false);

    QTRY_VERIFY(m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("score")));
    QTRY_VERIFY(m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("about")));
}

void tst_QNPersonalCenterViewController::ratingAndCopyLink()
{
    showPersonalCentre();
    const QString store = QNConfiguration::sharedConfiguration().storePageAddress();
    m_screen->didSelectRow(m_screen->tableView(), IndexPath(1, 1));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(store)});

    m_screen->didSelectRow(m_screen->tableView(), IndexPath(2, 2));
    QNShareAnimationView *sheet = m_window->findChild<QNShareAnimationView *>();
    QVERIFY(sheet);
    sheet->buttons().value(sheet->shareTypes().indexOf(QString::fromLatin1(QNCopyLink)))->click();
    QCOMPARE(Pasteboard::string(), store);
    QCOMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Success, QStringLiteral("复制完成"), 1.0));
    QTRY_VERIFY(m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("rankOnAppStore")));
    QTRY_VERIFY(m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("share_CopyLink")));
}

void tst_QNPersonalCenterViewController::shareToPlatform()
{
    // As when the platform's application posted it (this desktop has none).
    SocialService::sharedService().scriptShareResult(QStringLiteral("qzone"), SocialService::ResultSuccess);
    showPersonalCentre();
    m_screen->didSelectRow(m_screen->tableView(), IndexPath(2, 2));
    QNShareAnimationView *sheet = m_window->findChild<QNShareAnimationView *>();
    QVERIFY(sheet);
    QCOMPARE(sheet->titles(), m_screen->shareTypeTitles());
    sheet->buttons().value(sheet->shareTypes().indexOf(QStringLiteral("qzone")))->click();
    QTRY_COMPARE(SocialService::sharedService().shareLog().size(), 1);
    const SocialShareRecord record = SocialService::sharedService().shareLog().first();
    QCOMPARE(record.platformName, QStringLiteral("qzone"));
    QCOMPARE(record.text, QNPersonalCenterViewController::shareText());
    QVERIFY(record.text.endsWith(QStringLiteral("。 ") + QNConfiguration::sharedConfiguration().storePageAddress()));
    QCOMPARE(record.title, QNPersonalCenterViewController::shareTitleText());
    QTRY_VERIFY(m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("share_qqzone")));
}

void tst_QNPersonalCenterViewController::dailySignIn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<Call>>("hud");
    QTest::addColumn<QString>("scoreCaption");
    QTest::addColumn<QString>("signCaption");
    QTest::newRow("accepted") << "accepted" << shown(QNRecordingStatusHUD::Success, QStringLiteral("签到成功"), 2.0)
                              << "现在积分:125" << "已签到";
    // Signed today on another device: the profile here does not know it yet.
    QTest::newRow("already signed elsewhere") << "elsewhere"
                                    << shown(QNRecordingStatusHUD::Failure, QStringLiteral("亲，今天您已经签过到了哦！"), 2.0)
                                    << "现在积分:125" << "已签到";
    QTest::newRow("refused") << "refused" << shown(QNRecordingStatusHUD::Failure, QStringLiteral("积分服务维护中"), 2.0)
                             << "现在积分:120" << "签到";
    // Sent, and the link broke before the server took it: the profile does not show
    // today's sign-in, which proves nothing.
    QTest::newRow("answer lost, not taken")
        << "reset" << shown(QNRecordingStatusHUD::Info, QStringLiteral("签到结果未知，请稍后查看积分"), 3.0)
        << "现在积分:120"
        << "签到";
    QTest::newRow("not an object") << "text" << shown(QNRecordingStatusHUD::Failure, QStringLiteral("签到失败，请稍后重试"), 2.0)
                                   << "现在积分:120" << "签到";
}

void tst_QNPersonalCenterViewController::dailySignIn()
{
    QFETCH(QString, mode);
    QFETCH(QList<Call>, hud);
    QFETCH(QString, scoreCaption);
    QFETCH(QString, signCaption);
    m_env->signInDemo();
    UserDefaults::standardUserDefaults().setBool(true, QString::fromLatin1(kShouldStartRemind));
    QNRemindEngine::startClock();
    QCOMPARE(LocalNotificationScheduler::shared().scheduledLocalNotifications().size(), 1);
    showPersonalCentre();

    if (mode == QLatin1String("elsewhere")) {
        bool signedElsewhere = false;
        QNScoreInfoModel::signInfoOnSuccess([&](const QNScoreItem &) { signedElsewhere = true; },
                                            [](const Error &, const QString &) {});
        QTRY_VERIFY(signedElsewhere);
        // The balance and the sign flag the sign-in brought, as a profile reload shows them.
        reload();
        QTRY_VERIFY(controlCell());
    } else if (mode == QLatin1String("refused")) {
        m_env->server().setReply(QStringLiteral("points"), "/sign",
                                 ScriptedReply::json(R"({"code":-3,"msg":"积分服务维护中"})"));
    } else if (mode == QLatin1String("reset")) {
        ScriptedReply reset;
        reset.closeWithoutReply = true;
        m_env->server().setReply(QStringLiteral("points"), "/sign", reset);
    } else if (mode == QLatin1String("text")) {
        m_env->server().setReply(QStringLiteral("points"), "/sign", ScriptedReply::text("busy", "text/plain"));
    }
    m_env->pushStats()->clear();

    controlCell()->signButton()->click();
    QTRY_COMPARE(m_hud.calls(), hud);
    QCOMPARE(controlCell()->scoreLabel()->text(), scoreCaption);
    QCOMPARE(controlCell()->signLabel()->text(), signCaption);
    const bool accepted = mode == QLatin1String("accepted");
    QCOMPARE(LocalNotificationScheduler::shared().scheduledLocalNotifications().isEmpty(), accepted);
    if (accepted)
        QTRY_VERIFY(m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("type=sign")));

    // The row keeps what the sign-in left, also when it is laid out again.
    reload();
    QTRY_VERIFY(controlCell());
    QCOMPARE(controlCell()->signLabel()->text(), signCaption);
    QCOMPARE(controlCell()->scoreLabel()->text(), scoreCaption);
    if (!accepted)
        QVERIFY(!m_env->pushStats()->events().join(QLatin1Char('|')).contains(QStringLiteral("type=sign")));
}

// The second click of a double click on "签到", or a tap while the first sign-in is
// out: the points server hears of one sign-in. A tap while it is out waits for its
// "签到成功" (a second sign-in would be refused, and its refusal would say "already
// signed" in its place); so does a tap while that success shows. Once it is gone, a
// tap says that today's is done.
void tst_QNPersonalCenterViewController::secondTapSendsNoSecondSignIn_data()
{
    QTest::addColumn<bool>("answeredFirst");
    QTest::newRow("after a server that answered at once") << true;
    QTest::newRow("while the first is out") << false;
}

void tst_QNPersonalCenterViewController::secondTapSendsNoSecondSignIn()
{
    QFETCH(bool, answeredFirst);
    setNow(QDateTime(QDate(2016, 9, 1), QTime(23, 59, 59)));
    m_env->signInDemo();
    showPersonalCentre();
    const int points = m_env->server().port(QStringLiteral("points"));
    if (!answeredFirst)
        m_env->server().holdReplies(QStringLiteral("points"), "/sign");

    controlCell()->signButton()->click();
    if (answeredFirst) {
        QTRY_COMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Success, QStringLiteral("签到成功"), 2.0));
        QVERIFY(!requestPathsUnderWay(points).contains(QStringLiteral("/sign")));
    } else {
        QTRY_COMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 1);
    }
    controlCell()->signButton()->click();
    // Nothing more was sent: a sign-in leaves at the tap.
    QCOMPARE(requestPathsUnderWay(points).count(QStringLiteral("/sign")), answeredFirst ? 0 : 1);
    m_env->server().releaseHeldReplies();

    const QList<Call> signedIn = shown(QNRecordingStatusHUD::Success, QStringLiteral("签到成功"), 2.0);
    const QList<Call> alreadySigned =
        shown(QNRecordingStatusHUD::Failure, QStringLiteral("亲，今天您已经签过到了哦！"), 2.0);
    QTRY_COMPARE(m_hud.calls(), signedIn);
    QTRY_VERIFY(!requestPathsUnderWay(points).contains(QStringLiteral("/sign")));
    QCOMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 1);
    QCOMPARE(m_hud.calls(), signedIn);
    QCOMPARE(controlCell()->signLabel()->text(), QStringLiteral("已签到"));
    QCOMPARE(controlCell()->scoreLabel()->text(), QStringLiteral("现在积分:125"));

    // Later the same day, the success gone, the button still sends nothing, and says why.
    m_hud.dismiss();
    m_hud.clear();
    controlCell()->signButton()->click();
    QCOMPARE(m_hud.calls(), alreadySigned);
    QVERIFY(!requestPathsUnderWay(points).contains(QStringLiteral("/sign")));
    QCOMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 1);
}

// The points server signs the user in, then the link breaks before a byte of its
// answer: the tap reaches it once, and the next tap sends nothing.
void tst_QNPersonalCenterViewController::signInWhoseAnswerIsLostIsSentOnce()
{
    m_env->signInDemo();
    showPersonalCentre();
    const QString role = QStringLiteral("points");
    const int points = m_env->server().port(role);
    m_env->server().closeAfterTaking(role, "/sign");

    controlCell()->signButton()->click();
    QTRY_COMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Success, QStringLiteral("今天已签到"), 2.0));
    QTRY_VERIFY(!requestPathsUnderWay(points).contains(QStringLiteral("/sign")));
    QCOMPARE(m_env->server().requests(role, "/sign").size(), 1);

    m_env->server().forgetClosing();
    m_hud.dismiss();
    m_hud.clear();
    controlCell()->signButton()->click();
    QCOMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Failure, QStringLiteral("亲，今天您已经签过到了哦！"), 2.0));
    QVERIFY(m_env->environment().flush());
    QCOMPARE(m_env->server().requests(role, "/sign").size(), 1);
}

void tst_QNPersonalCenterViewController::signInInDoubtShowsWhatThePointsServerHolds_data()
{
    QTest::addColumn<QString>("doubt");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("signRequests");
    QTest::newRow("the answer lost on a broken link") << "lost" << QStringLiteral("今天已签到") << 1;
    QTest::newRow("refused: signed on another device")
        << "elsewhere" << QStringLiteral("亲，今天您已经签过到了哦！") << 2;
}

// A sign-in the points server may have taken (its answer lost), or refused because
// today's is done already: the row reads the server's books and shows "已签到" with the
// points the server gave, as painted; nothing says that it failed, and a further tap
// asks nothing.
void tst_QNPersonalCenterViewController::signInInDoubtShowsWhatThePointsServerHolds()
{
    QFETCH(QString, doubt);
    QFETCH(QString, message);
    QFETCH(int, signRequests);
    m_env->signInDemo();
    showPersonalCentre();
    const PaintedStatusHUD painted(m_window, &m_hud);
    const QString role = QStringLiteral("points");
    if (doubt == QLatin1String("lost")) {
        m_env->server().closeAfterTaking(role, "/sign");
    } else {
        // Another device of the same account signs in; this one hears nothing of it.
        bool answered = false;
        QNSessionManager::sharedJIFENSessionManager()
            .dataTaskWithMethod("GET", QNRequestEffect::Changes, QStringLiteral("sign"),
                                {{QStringLiteral("busid"), 1},
                                 {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()}},
                                true, [&answered](const HTTPURLResponse &, const QJsonValue &, const Error &) {
                                    answered = true;
                                })
            ->resume();
        QTRY_VERIFY(answered);
    }
    QVERIFY(paintsAs(controlCell()->signLabel(), QStringLiteral("签到")));
    QVERIFY(paintsAs(controlCell()->scoreLabel(), QStringLiteral("现在积分:120")));
    ProgressHUD::clearLog();

    controlCell()->signButton()->click();
    QTRY_COMPARE(ProgressHUD::currentStatus(), message);
    QTRY_VERIFY(paintsAs(controlCell()->signLabel(), QStringLiteral("已签到")));
    QTRY_VERIFY(paintsAs(controlCell()->scoreLabel(), QStringLiteral("现在积分:125")));
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    Screenshot::save(m_window, QStringLiteral("personal_centre_sign_in_doubt_") + doubt);
    QVERIFY2(!hudSaidFailed(), "a sign-in the server holds was told as failed");
    QCOMPARE(m_env->server().requests(role, "/sign").size(), signRequests);

    m_env->server().forgetClosing();
    ProgressHUD::dismiss();
    controlCell()->signButton()->click();
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("亲，今天您已经签过到了哦！"));
    QVERIFY(m_env->environment().flush());
    QCOMPARE(m_env->server().requests(role, "/sign").size(), signRequests);
    QVERIFY(paintsAs(controlCell()->signLabel(), QStringLiteral("已签到")));
}

// The points server is slow: the request's time runs out before it takes the sign-in,
// and the profile read then does not show it yet. The note says that the outcome is
// unknown, "签到" stays ready, and once the server has taken the sign-in the row shows
// what its books say.
void tst_QNPersonalCenterViewController::signInTimedOutOnASlowServerIsNotCalledFailed()
{
    m_env->signInDemo();
    showPersonalCentre();
    const PaintedStatusHUD painted(m_window, &m_hud);
    const QString role = QStringLiteral("points");
    RequestSerializer *points = QNSessionManager::sharedJIFENSessionManager().requestSerializer();
    points->setTimeoutInterval(0.3);
    const auto restore = qScopeGuard([points] { points->setTimeoutInterval(60); });
    ScriptedReply slow;
    slow.neverAnswer = true;
    m_env->server().setReply(role, "/sign", slow);
    ProgressHUD::clearLog();

    controlCell()->signButton()->click();
    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("签到结果未知，请稍后查看积分"));
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Info);
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    QVERIFY(paintsAs(controlCell()->signLabel(), QStringLiteral("签到")));
    QVERIFY(paintsAs(controlCell()->scoreLabel(), QStringLiteral("现在积分:120")));
    QVERIFY(controlCell()->signButton()->isEnabled());
    Screenshot::save(m_window, QStringLiteral("personal_centre_sign_in_timed_out"));
    QVERIFY2(!hudSaidFailed(), "a sign-in of unknown outcome was told as failed");

    // The server takes the sign-in at last.
    points->setTimeoutInterval(60);
    m_env->personal()->install(m_env->server());
    bool taken = false;
    QNScoreInfoModel::signInfoOnSuccess([&taken](const QNScoreItem &) { taken = true; },
                                        [](const Error &, const QString &) {});
    QTRY_VERIFY(taken);

    // "签到" asks again, and the row follows the profile that now shows the sign-in.
    ProgressHUD::dismiss();
    controlCell()->signButton()->click();
    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("亲，今天您已经签过到了哦！"));
    QTRY_VERIFY(paintsAs(controlCell()->signLabel(), QStringLiteral("已签到")));
    QTRY_VERIFY(paintsAs(controlCell()->scoreLabel(), QStringLiteral("现在积分:125")));
    QVERIFY2(!hudSaidFailed(), "a sign-in of unknown outcome was told as failed");
    QCOMPARE(m_env->server().requests(role, "/sign").size(), 3);
    QCOMPARE(m_env->personal()->signDays(AccountStandIn::demoAccount().phone), 1);
}

// "签到" on a slow link, then the user logs out and signs in as someone else before
// the points server answers: the first account's points and "签到成功" must not land
// on the second account, neither on the screen nor in what is stored for it.
void tst_QNPersonalCenterViewController::signInAnsweredAfterAnotherAccountSignedIn()
{
    const AccountStandIn::Account second = AccountStandIn::secondAccount();
    m_env->account()->addAccount(second);
    m_env->signInDemo();
    showPersonalCentre();
    const QString demoScore = AccountStandIn::demoAccount().score;
    QCOMPARE(controlCell()->scoreLabel()->text(), QStringLiteral("现在积分:%1").arg(demoScore));

    m_env->server().holdReplies(QStringLiteral("points"), "/sign");
    controlCell()->signButton()->click();
    QTRY_COMPARE(m_env->server().heldReplyCount(), 1);

    // Logged out with the footer's "退出".
    m_screen->tableView()->scrollToRow(IndexPath(2, 2), TableView::ScrollPosition::Top, false);
    QTRY_VERIFY(footer() && footer()->isVisibleTo(m_screen->tableView()));
    footer()->logoutButton()->click();
    AlertView::visibleAlerts().first()->tapButton(1);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QTRY_COMPARE(engine.loginState(), QNLoginStateLoggedOut);

    // "签到" again opens the sign-in screen; the other account signs in there.
    m_screen->tableView()->scrollToRow(IndexPath(0, 0), TableView::ScrollPosition::Top, false);
    QTRY_VERIFY(controlCell());
    controlCell()->signButton()->click();
    QTRY_VERIFY(qobject_cast<QNLoginViewController *>(top()));
    auto *login = qobject_cast<QNLoginViewController *>(top());
    QTRY_VERIFY(login->view()->findChild<QNLoginView *>());
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    form->userTextField()->setText(second.phone);
    form->passwordTextField()->setText(second.password);
    QTest::keyClick(form->passwordTextField(), Qt::Key_Return);
    QTRY_COMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QTRY_COMPARE(top(), m_screen);
    QCOMPARE(engine.username(), second.username);
    m_hud.clear();

    // The first account's answer comes at last.
    m_env->server().releaseHeldReplies();
    const int points = m_env->server().port(QStringLiteral("points"));
    QTRY_VERIFY(!requestPathsUnderWay(points).contains(QStringLiteral("/sign")));
    QVERIFY(m_env->environment().flush());
    QCoreApplication::processEvents();
    reload();
    QTRY_VERIFY(controlCell());
    QCOMPARE(controlCell()->scoreLabel()->text(), QStringLiteral("现在积分:300"));
    QCOMPARE(controlCell()->signLabel()->text(), QStringLiteral("签到"));
    QCOMPARE(m_hud.calls(), QList<Call>());
    Screenshot::save(m_window, QStringLiteral("personal_centre_sign_answered_for_an_ended_session"));
    QCOMPARE(engine.score(), QStringLiteral("300"));
    QVERIFY(!engine.hasSignedToday());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QCOMPARE(defaults.stringForKey(QString::fromLatin1(kUserScoreInfoKey)), QStringLiteral("300"));
    QCOMPARE(defaults.integerForKey(QString::fromLatin1(kUserSignInfoKey)), 0);

    // The second account's own sign-in goes out at its tap.
    controlCell()->signButton()->click();
    QTRY_COMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Success, QStringLiteral("签到成功"), 2.0));
    QCOMPARE(controlCell()->scoreLabel()->text(), QStringLiteral("现在积分:305"));
    QCOMPARE(m_env->personal()->signDays(second.phone), 1);
    QCOMPARE(defaults.stringForKey(QString::fromLatin1(kUserScoreInfoKey)), QStringLiteral("305"));
}

// After today's sign-in, a tap on "已签到" sends no second one and tells the user why
// nothing else happens, on the window's HUD. The next day it signs in again.
void tst_QNPersonalCenterViewController::signedTodayTapSaysSo()
{
    setNow(QDateTime(QDate(2016, 9, 1), QTime(23, 59, 59)));
    m_env->signInDemo();
    showPersonalCentre();
    const PaintedStatusHUD painted(m_window, &m_hud);

    controlCell()->signButton()->click();
    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("签到成功"));
    QTRY_COMPARE(controlCell()->signLabel()->text(), QStringLiteral("已签到"));
    ProgressHUD::dismiss();
    QTRY_VERIFY(!ProgressHUD::isVisible());

    QTest::mouseClick(controlCell()->signButton(), Qt::LeftButton);
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Failure);
    QCOMPARE(ProgressHUD::currentStatus(), QStringLiteral("亲，今天您已经签过到了哦！"));
    QVERIFY(ProgressHUD::isVisible());
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    Screenshot::save(m_window, QStringLiteral("personal_centre_signed_today_tapped"));
    QCOMPARE(controlCell()->signLabel()->text(), QStringLiteral("已签到"));
    QVERIFY(m_env->environment().flush());
    QCOMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 1);

    ProgressHUD::dismiss();
    QTRY_VERIFY(!ProgressHUD::isVisible());
    setNow(QDateTime(QDate(2016, 9, 2), QTime(0, 0, 1)));
    QTest::mouseClick(controlCell()->signButton(), Qt::LeftButton);
    QTRY_COMPARE(ProgressHUD::currentStatus(), QStringLiteral("签到成功"));
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Success);
    QTRY_COMPARE(controlCell()->scoreLabel()->text(), QStringLiteral("现在积分:130"));
    QCOMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 2);
    QCOMPARE(m_env->personal()->signDays(AccountStandIn::demoAccount().phone), 2);
}

// A user's double click on "签到" on a fast link: the points server answers the first
// click before the second comes. That second click belongs to the sign-in just made:
// the HUD keeps showing its "签到成功" and never says "already signed". Once the
// success has gone, a tap of the user's own says that today's is done, and sends nothing.
void tst_QNPersonalCenterViewController::doubleClickOnSignKeepsItsSuccess()
{
    setNow(QDateTime(QDate(2016, 9, 1), QTime(12, 0)));
    m_env->signInDemo();
    showPersonalCentre();
    const PaintedStatusHUD painted(m_window, &m_hud);
    ProgressHUD::clearLog();
    // The HUD's dismissal goes by the test's clock; and no shield holds the second
    // click, which reaches "签到" itself.
    RepeatingTimer::setManualClock(true);
    PointerShield::setHoldMilliseconds(0);
    const QString signedIn = QStringLiteral("签到成功");
    const QString alreadySigned = QStringLiteral("亲，今天您已经签过到了哦！");
    Button *sign = controlCell()->signButton();
    QWindow *display = m_window->windowHandle();
    const QPoint point = sign->mapTo(m_window, sign->rect().center());

    SplitDoubleClick::firstClick(display, point);
    QTRY_COMPARE(ProgressHUD::currentStatus(), signedIn);
    QTRY_COMPARE(controlCell()->signLabel()->text(), QStringLiteral("已签到"));
    QCoreApplication::processEvents();
    const QRect area = PaintedStatusHUD::area();
    QVERIFY(painted.darkPixels(area) > 200);
    const QImage success = m_window->grab(area).toImage();

    SplitDoubleClick::secondClick(display, point);
    QVERIFY(m_env->environment().flush());
    QCoreApplication::processEvents();
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Success);
    QCOMPARE(ProgressHUD::currentStatus(), signedIn);
    QCOMPARE(PaintedStatusHUD::area(), area);
    QCOMPARE(m_window->grab(area).toImage(), success);
    Screenshot::save(m_window, QStringLiteral("personal_centre_sign_double_clicked"));
    for (const ProgressHUD::Entry &entry : ProgressHUD::log())
        QVERIFY2(entry.text != alreadySigned, "the sentence showed");
    QCOMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 1);
    QCOMPARE(controlCell()->scoreLabel()->text(), QStringLiteral("现在积分:125"));

    // The success goes by its own timed dismissal.
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1999));
    QVERIFY(ProgressHUD::isVisible());
    RepeatingTimer::advanceManualClock(std::chrono::milliseconds(1));
    QVERIFY(!ProgressHUD::isVisible());
    QTest::mouseClick(display, Qt::LeftButton, {}, point);
    QCOMPARE(ProgressHUD::currentKind(), ProgressHUD::Failure);
    QCOMPARE(ProgressHUD::currentStatus(), alreadySigned);
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    QVERIFY(m_env->environment().flush());
    QCOMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 1);
}

// A double click on "签到" on a link that breaks after the server did the work, for
// the sign-in and for the profile read that would tell whether it stands: the answer
// to the first click says that the outcome is unknown, and the second click of the
// same double click asks nothing more.
void tst_QNPersonalCenterViewController::doubleClickOnSignOverABrokenLinkAsksOnce()
{
    m_env->signInDemo();
    showPersonalCentre();
    const PaintedStatusHUD painted(m_window, &m_hud);
    ProgressHUD::clearLog();
    // However long the machine takes between the clicks, they are one double click.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    m_env->server().closeAfterTaking(QStringLiteral("points"), "/sign");
    m_env->server().closeAfterTaking(QStringLiteral("main"), "/profile");
    const QString unknown = QStringLiteral("签到结果未知，请稍后查看积分");
    Button *sign = controlCell()->signButton();
    QWindow *display = m_window->windowHandle();
    const QPoint point = sign->mapTo(m_window, sign->rect().center());

    SplitDoubleClick::firstClick(display, point);
    QTRY_COMPARE(ProgressHUD::currentStatus(), unknown);
    QVERIFY(painted.darkPixels(PaintedStatusHUD::area()) > 200);
    SplitDoubleClick::secondClick(display, point);
    QVERIFY(m_env->environment().flush());
    QCoreApplication::processEvents();
    Screenshot::save(m_window, QStringLiteral("personal_centre_sign_double_clicked_on_a_broken_link"));
    QCOMPARE(m_env->server().requests(QStringLiteral("points"), "/sign").size(), 1);
    QCOMPARE(ProgressHUD::currentStatus(), unknown);
    QCOMPARE(ProgressHUD::log().size(), 1);
    QVERIFY2(!hudSaidFailed(), "a sign-in that may stand was told as failed");
}

void tst_QNPersonalCenterViewController::startSignIn(const QString &road, const QString &name,
                                                    const QString &password)
{
    controlCell()->signButton()->click();
    QTRY_VERIFY(qobject_cast<QNLoginViewController *>(top()));
    auto *login = qobject_cast<QNLoginViewController *>(top());
    QTRY_VERIFY(login->view()->findChild<QNLoginView *>());
    QNLoginView *form = login->view()->findChild<QNLoginView *>();
    QTRY_VERIFY(form->isVisible());
    if (road == QLatin1String("own")) {
        form->userTextField()->setText(name);
        form->passwordTextField()->setText(password);
        QTest::keyClick(form->passwordTextField(), Qt::Key_Return);
        return;
    }
    QTest::mouseClick(form->otherLoginButton(), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<QNThirdPartyLoginViewController *>(top()));
    auto *outside = qobject_cast<QNThirdPartyLoginViewController *>(top());
    QTRY_VERIFY(outside->thirdPartyView() && outside->thirdPartyView()->sinaButton()->isVisible());
    QTest::mouseClick(outside->thirdPartyView()->sinaButton(), Qt::LeftButton);
}

void tst_QNPersonalCenterViewController::backToPersonalCentre()
{
    while (top() != m_screen) {
        ViewController *leaving = top();
        auto *back = qobject_cast<QAbstractButton *>(leaving->navigationItem()->leftBarButtonItem()->customView());
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(top() != leaving);
    }
}

void tst_QNPersonalCenterViewController::signInLeftBehindAndReplacedChangesNothing_data()
{
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    const AccountStandIn::Account second = AccountStandIn::secondAccount();
    QTest::addColumn<QString>("firstRoad");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("firstPassword");
    QTest::addColumn<QString>("secondRoad");
    QTest::addColumn<QString>("signedIn"); // the phone of the account the second sign-in is for

    QTest::newRow("late refusal") << "own" << demo.phone << "velko2061" << "own" << demo.phone;
    QTest::newRow("late success of another account")
        << "own" << second.phone << second.password << "own" << demo.phone;
    QTest::newRow("own sign-in replaced through Weibo") << "own" << demo.phone << demo.password << "Weibo"
                                                        << second.phone;
    QTest::newRow("Weibo sign-in replaced by the own account") << "Weibo" << QString() << QString() << "own"
                                                               << demo.phone;
}

// On a slow account server the user taps "登录", goes back while "登录中..." spins,
// comes back and signs in again, by the same road or another; the first answer comes
// after the second sign-in finished. It must change nothing: no message over the
// personal centre, no login state, no other account's session in the cookie store,
// not now and not at the next start.
void tst_QNPersonalCenterViewController::signInLeftBehindAndReplacedChangesNothing()
{
    QFETCH(QString, firstRoad);
    QFETCH(QString, firstName);
    QFETCH(QString, firstPassword);
    QFETCH(QString, secondRoad);
    QFETCH(QString, signedIn);
    // The second account is the one bound to the Weibo account the platform answers with.
    AccountStandIn::Account second = AccountStandIn::secondAccount();
    second.outsideType = QNUserSourceTypeWeibo;
    second.openid = SocialService::demoAccount(QString::fromLatin1(kSocialPlatformSina)).usid;
    m_env->account()->addAccount(second);
    const AccountStandIn::Account demo = AccountStandIn::demoAccount();
    const AccountStandIn::Account expected = signedIn == demo.phone ? demo : second;
    const AccountStandIn::Account other = signedIn == demo.phone ? second : demo;
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    StandInServer &server = m_env->server();
    const QString accountRole = QStringLiteral("account");
    showPersonalCentre();
    server.holdReplies(accountRole, "/user/dologin");
    server.holdReplies(accountRole, "/callback/login");

    startSignIn(firstRoad, firstName, firstPassword);
    QTRY_COMPARE(server.heldReplyCount(), 1);
    backToPersonalCentre();
    QCOMPARE(engine.loginState(), QNLoginStateNotLoggedIn);

    startSignIn(secondRoad, expected.phone, expected.password);
    QTRY_COMPARE(server.heldReplyCount(), 2);
    // The first sign-in is given up on the wire.
    QTRY_COMPARE(server.unansweredRequestCount(accountRole), 1);
    QVERIFY(server.releaseHeldReply(1));
    QTRY_COMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QTRY_COMPARE(top(), m_screen);
    const QString sid = engine.sid();
    QCOMPARE(m_env->account()->accountForSession(sid), m_env->account()->accountKey(expected.phone));
    QTRY_VERIFY(!m_hud.calls().isEmpty());
    QCOMPARE(m_hud.calls().last(), (Call{QNRecordingStatusHUD::DismissWithDelay, QString(), 2.0}));
    m_hud.clear();

    // The first answer lands at last.
    const qsizetype sentBefore = server.requests().size();
    server.releaseHeldReplies();
    QVERIFY(StandInEnvironment::settleAccountClient());
    QVERIFY(m_env->environment().flush());
    QCoreApplication::processEvents();
    QCOMPARE(m_hud.calls(), QList<Call>());
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.sid(), sid);
    QCOMPARE(engine.username(), expected.username);
    QCOMPARE(top(), m_screen);
    QCOMPARE(StandInEnvironment::storedSessionCookies(), QStringList{sid});

    // The personal centre is the account's: its name in the header, and "签到" signs it in
    // for the day.
    reload();
    QTRY_VERIFY(controlCell());
    Label *name = m_screen->personalCenterHeaderView()->userNameLabel();
    QCOMPARE(name->text(), expected.username);
    QVERIFY(name->isVisible());
    const QImage window = m_window->grab().toImage();
    const QRect nameArea(name->mapTo(m_window, QPoint(0, 0)), name->size());
    QVERIFY(PaintedText::read(window, Qt::white, window.pixelColor(nameArea.topLeft()), nameArea).hasInk);
    Screenshot::save(m_window, QStringLiteral("personal_centre_after_a_sign_in_left_behind"));
    QCOMPARE(controlCell()->scoreLabel()->text(), QStringLiteral("现在积分:%1").arg(expected.score));
    controlCell()->signButton()->click();
    QTRY_COMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Success, QStringLiteral("签到成功"), 2.0));
    QCOMPARE(top(), m_screen);
    QCOMPARE(m_env->personal()->signDays(expected.phone), 1);
    QCOMPARE(m_env->personal()->signDays(other.phone), 0);

    // What reached the servers since the first answer names that one session.
    QVERIFY(m_env->environment().flush());
    const QList<RecordedRequest> sent = server.requests().mid(sentBefore);
    QVERIFY(!sent.isEmpty());
    for (const RecordedRequest &request : sent) {
        const QSet<QString> sessions = sessionsNamed(request);
        QVERIFY2(sessions.isEmpty() || sessions == QSet<QString>{sid},
                 qPrintable(QStringLiteral("%1 %2 names %3")
                                .arg(request.role, QString::fromLatin1(request.path),
                                     QStringList(sessions.begin(), sessions.end()).join(QLatin1Char(',')))));
    }
    const RecordedRequest sign = server.requests(QStringLiteral("points"), "/sign").last();
    QCOMPARE(sign.queryValue(QStringLiteral("sid")), sid);
    QVERIFY(sign.header("Cookie").contains("PHPSESSID=" + sid.toLatin1()));
    QCOMPARE(sessionsNamed(sign), QSet<QString>{sid});

    // The next start reads the same account, and its server does too.
    delete m_window;
    m_window = nullptr;
    m_env->environment().home().restart();
    StandInEnvironment::restartNetwork();
    engine.initCheck();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedIn);
    QCOMPARE(engine.sid(), sid);
    QCOMPARE(engine.username(), expected.username);
    QCOMPARE(StandInEnvironment::storedSessionCookies(), QStringList{sid});
    std::optional<QNUserInfo> profile;
    bool profileFailed = false;
    QNUserIDLoader::achieveUserInformation([&profile](const QNUserInfo &info) { profile = info; },
                                           [&profileFailed](const Error &) { profileFailed = true; });
    QTRY_VERIFY(profile || profileFailed);
    QVERIFY(profile);
    QCOMPARE(profile->nickName(), expected.username);
    showPersonalCentre();
    QCOMPARE(m_screen->personalCenterHeaderView()->userNameLabel()->text(), expected.username);
}

void tst_QNPersonalCenterViewController::logout_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("server accepts") << "online";
    QTest::newRow("server refuses") << "refused";
    QTest::newRow("server offline") << "offline";
}

// Whatever the server says, "确定" ends the session on the device.
void tst_QNPersonalCenterViewController::logout()
{
    QFETCH(QString, mode);
    const QString sid = m_env->signInDemo();
    if (mode == QLatin1String("refused")) {
        m_env->account()->setScriptedCode("/user/logout", 0, QStringLiteral("no"));
    } else if (mode == QLatin1String("offline")) {
        QNConfiguration::sharedConfiguration().setServerAddress(QStringLiteral("account"), QStringLiteral("http://127.0.0.1:1"));
        QNSessionManager::resetSharedSessionManagers();
    }
    showPersonalCentre();
    m_screen->tableView()->scrollToRow(IndexPath(2, 2), TableView::ScrollPosition::Top, false);
    QTRY_VERIFY(footer() && footer()->isVisibleTo(m_screen->tableView()));

    footer()->logoutButton()->click();
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    AlertView *alert = AlertView::visibleAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("提示"));
    QCOMPARE(alert->message(), QStringLiteral("确定要退出登录吗？"));
    QCOMPARE(alert->buttonTitles(), (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
    // "确定" ends the session: it is drawn in red, "取消" in blue.
    for (Button *button : alert->findChildren<Button *>()) {
        const bool confirms = button->currentTitle() == QStringLiteral("确定");
        QVERIFY((Screenshot::pixelsLike(button, QColor(0xff, 0x3b, 0x30)) > 0) == confirms);
        QVERIFY((Screenshot::pixelsLike(button, QColor(0x00, 0x7a, 0xff)) > 0) == !confirms);
    }
    Screenshot::save(m_window, QStringLiteral("personal_centre_logout_question"));
    // "取消" only closes the question.
    alert->tapButton(0);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);

    footer()->logoutButton()->click();
    AlertView::visibleAlerts().first()->tapButton(1);
    QTRY_COMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Success, QStringLiteral("退出成功"), 1.0));
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedOut);
    QVERIFY(engine.sid().isEmpty());
    QVERIFY(!Keychain::contains(QString::fromLatin1(kUserSidInfoKey)));
    for (const QNetworkCookie &cookie : SessionManager::sharedCookieJar().allStoredCookies())
        QVERIFY(QString::fromLatin1(cookie.value()) != sid);
    if (mode != QLatin1String("offline")) {
        QTRY_COMPARE(m_env->server().requests(QStringLiteral("account"), "/user/logout").size(), 1);
        QCOMPARE(m_env->server().requests(QStringLiteral("account"), "/user/logout").first().queryValue(QStringLiteral("sid")), sid);
    }
    QTRY_VERIFY(!footer() || !footer()->isVisibleTo(m_screen->tableView()));
    QCOMPARE(m_screen->tableView()->rectForFooterInSection(2).height(), 100.0);
    QCOMPARE(controlCell() ? controlCell()->scoreLabel()->text() : QStringLiteral("积分"), QStringLiteral("积分"));
    QCOMPARE(m_screen->personalCenterHeaderView()->userNameLabel()->text(), QStringLiteral("登录／注册"));
}

void tst_QNPersonalCenterViewController::doubleClickOnFeedbackSubmitLeavesLogoutAlone_data()
{
    QTest::addColumn<bool>("withinTheInterval");
    QTest::newRow("second click of the double click") << true;
    QTest::newRow("a click after the interval") << false;
}

// Signed in, the centre pushed up to its end so that "退出" shows, the user opens
// "意见反馈", fills it in and double-clicks "提交" on a fast link: the first click
// sends it and the screen goes back to the centre, where "退出" lies under the
// pointer. The second click meant "提交" and asks no logout question; the user
// stays signed in. A click after the double-click interval is a new one and asks.
void tst_QNPersonalCenterViewController::doubleClickOnFeedbackSubmitLeavesLogoutAlone()
{
    QFETCH(bool, withinTheInterval);
    // However slow the machine, the second click comes within the interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    m_env->signInDemo();
    showPersonalCentre();
    scrollToTheEnd();
    QTRY_VERIFY(footer() && footer()->isVisibleTo(m_screen->tableView()));
    const QRect logoutArea(footer()->logoutButton()->mapTo(m_window, QPoint(0, 0)), footer()->logoutButton()->size());
    m_screen->didSelectRow(m_screen->tableView(), IndexPath(2, 0));
    auto *feedback = qobject_cast<QNFeedbackViewController *>(top());
    QVERIFY(feedback);
    QTRY_VERIFY(feedback->submitButton()->isVisible());
    feedback->titleField()->setText(QStringLiteral("建议"));
    feedback->phoneField()->setText(QStringLiteral("a@b.cn"));
    feedback->feedbackView()->setPlainText(QStringLiteral("行情页面能否加上分时图？"));
    const QRect submit(feedback->submitButton()->mapTo(m_window, QPoint(0, 0)), feedback->submitButton()->size());
    QWindow *display = m_window->windowHandle();
    const QRect both = submit.intersected(logoutArea);
    QVERIFY2(!both.isEmpty(), qPrintable(QStringLiteral("提交 from %1 to %2, 退出 from %3 to %4")
                                             .arg(submit.top()).arg(submit.bottom()).arg(logoutArea.top())
                                             .arg(logoutArea.bottom())));
    const QPoint point = both.center();

    SplitDoubleClick::firstClick(display, point);
    QTRY_COMPARE(top(), m_screen);
    QCOMPARE(m_env->personal()->feedbacks().size(), 1);
    // "退出" lies under the point clicked.
    QTRY_VERIFY(footer() && footer()->logoutButton()->isVisible());
    Button *logout = footer()->logoutButton();
    QVERIFY(logout->rect().contains(logout->mapFrom(m_window, point)));

    if (withinTheInterval) {
        SplitDoubleClick::secondClick(display, point);
    } else {
        // QTest's clock stamps it a double-click interval after the first.
        QTest::mouseClick(display, Qt::LeftButton, {}, point);
    }
    QCOMPARE(AlertView::visibleAlerts().size(), withinTheInterval ? 0 : 1);
    Screenshot::save(m_window, withinTheInterval ? QStringLiteral("personal_centre_after_feedback_double_click")
                                                 : QStringLiteral("personal_centre_logout_asked_after_feedback"));
    QVERIFY(m_env->environment().flush());
    QCOMPARE(QNAuthManagementEngine::sharedEngine().loginState(), QNLoginStateLoggedIn);
    QCOMPARE(m_env->server().requests(QStringLiteral("account"), "/user/logout").size(), 0);
    QCOMPARE(m_env->personal()->feedbacks().size(), 1);
}

// 打分评价 double-clicked: the store page opens once (the desktop's browser would show it
// twice); a click after the interval opens it again.
void tst_QNPersonalCenterViewController::doubleClickOnRatingOpensTheStorePageOnce()
{
    // However slow the machine, the second click comes within the interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    showPersonalCentre();
    const QUrl store(QNConfiguration::sharedConfiguration().storePageAddress());
    QNPersonalCenterCell *rating = row(1, 1);
    QVERIFY(rating);
    QCOMPARE(rating->funcNameLabel()->text(), QStringLiteral("打分评价"));
    QWindow *display = m_window->windowHandle();
    const QPoint point = rating->mapTo(m_window, rating->rect().center());
    const auto ratingsCounted = [this] {
        // Every event sent has reached the statistics server.
        if (!requestPathsUnderWay(m_env->server().port(QStringLiteral("statistics"))).isEmpty())
            return -1;
        return int(m_env->pushStats()->events().filter(QStringLiteral("rankOnAppStore")).size());
    };

    SplitDoubleClick::firstClick(display, point);
    SplitDoubleClick::secondClick(display, point, 350);
    QCOMPARE(m_opened, QList<QUrl>{store});
    QTRY_COMPARE(ratingsCounted(), 1);

    // QTest's clock stamps it a double-click interval after the first.
    QTest::mouseClick(display, Qt::LeftButton, {}, point);
    QCOMPARE(m_opened, (QList<QUrl>{store, store}));
    QTRY_COMPARE(ratingsCounted(), 2);
}

// Pulled down by 40 points on the reference screen, the header grows by as much
// and its background widens by the same factor, centred.
void tst_QNPersonalCenterViewController::headerStretch()
{
    showPersonalCentre();
    QNPersonalCenterHeaderView *header = m_screen->personalCenterHeaderView();
    m_screen->tableView()->setContentOffset(QPointF(0, -40));
    QCOMPARE(m_screen->scale(), 230.0 / 190.0);
    QCOMPARE(header->contentFrame(), QRectF(0, -40, 375, 230));
    const QRect background = header->headerImageView()->geometry();
    QVERIFY(qAbs(background.width() - 453.9) <= 1);
    QVERIFY(qAbs(background.x() + 39.5) <= 1);
    QCOMPARE(background.height(), 230);
    QCOMPARE(header->transparentView()->geometry(), background);
    QCOMPARE(header->avatarImageView()->geometry().bottom() + 1, 230 - 70);
    // On screen the grown header starts at the top of the table.
    QCOMPARE(header->headerContentView()->mapTo(m_screen->tableView(), QPoint(0, 0)).y(), 0);

    m_screen->tableView()->setContentOffset(QPointF(0, 30));
    QCOMPARE(header->contentFrame(), QRectF(0, -40, 375, 230));
    QCOMPARE(header->headerContentView()->mapTo(m_screen->tableView(), QPoint(0, 0)).y(), -30 - 40);

    m_screen->tableView()->setContentOffset(QPointF(0, 0));
    QCOMPARE(header->contentFrame(), QRectF(0, -40, 375, 230));
    m_screen->tableView()->setContentOffset(QPointF(0, -0.0001));
    QCOMPARE(header->avatarImageView()->geometry(), QRect(155, 55, 65, 65));
}

// The table has the whole screen and runs on under the tab bar: pushed up as far as
// it goes, the header's name stays below the bar with the title "个人中心". A logout
// from there shortens the table, which settles at its new end at once, painted as a
// logged-out screen pushed up as far as it goes.
void tst_QNPersonalCenterViewController::scrolledToTheEndUnderTheBars()
{
    m_env->signInDemo();
    showPersonalCentre();
    TableView *table = m_screen->tableView();
    QCOMPARE(table->mapTo(m_window, QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(table->height(), m_window->height());
    QCOMPARE(m_tabs->tabBar()->geometry().bottom() + 1, m_window->height());

    scrollToTheEnd();
    QCOMPARE(table->contentOffset(), table->maximumContentOffset());
    QVERIFY(qAbs(table->contentOffset().y() - (table->contentSize().height() - 667)) < 0.01);
    QVERIFY(qAbs(table->contentOffset().y() - 42) < 0.01);
    Label *name = m_screen->personalCenterHeaderView()->userNameLabel();
    QVERIFY2(name->mapTo(m_window, QPoint(0, 0)).y() >= NavigationBar::kHeight,
             qPrintable(QStringLiteral("name at %1").arg(name->mapTo(m_window, QPoint(0, 0)).y())));
    Screenshot::save(m_window, QStringLiteral("personal_centre_scrolled_to_the_end"));

    QTRY_VERIFY(footer() && footer()->isVisibleTo(table));
    QVERIFY(footer()->logoutButton()->mapTo(m_window, QPoint(0, footer()->logoutButton()->height())).y()
            <= m_tabs->tabBar()->y());
    footer()->logoutButton()->click();
    AlertView::visibleAlerts().first()->tapButton(1);
    QTRY_COMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Success, QStringLiteral("退出成功"), 1.0));
    QCOMPARE(table->contentOffset(), table->maximumContentOffset());
    QVERIFY(table->contentSize().height() - table->contentOffset().y() >= table->height());
    QCoreApplication::processEvents();
    Screenshot::save(m_window, QStringLiteral("personal_centre_after_logout_at_the_end"));
    const QImage afterLogout = m_window->grab().toImage();

    delete m_window;
    m_window = nullptr;
    showPersonalCentre();
    scrollToTheEnd();
    QCoreApplication::processEvents();
    QCOMPARE(m_window->grab().toImage(), afterLogout);
}

void tst_QNPersonalCenterViewController::windowComingBackFlipsNoReminder_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("fromAnotherTab"); // started on 自选股, then the 个人中心 tab clicked
    QTest::newRow("signed out") << false << false;
    QTest::newRow("signed in") << true << false;
    QTest::newRow("a fresh start on another tab") << false << true;
}

// On 个人中心 the user goes to another window and comes back, with no click between,
// and presses Space and Return: the daily reminder stays off, with no ring drawn on
// it and no usage event. Tab then reaches 签到提醒, and Space turns it on, once,
// which the next start finds.
void tst_QNPersonalCenterViewController::windowComingBackFlipsNoReminder()
{
    QFETCH(bool, signedIn);
    QFETCH(bool, fromAnotherTab);
    if (signedIn)
        m_env->signInDemo();
    showTabs(fromAnotherTab ? QNTabBarController::TabOptionalStocks : QNTabBarController::TabPersonalCenter);
    if (QTest::currentTestFailed())
        return;
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    if (fromAnotherTab) {
        TabBar *bar = m_tabs->tabBar();
        const int count = int(m_tabs->viewControllers().size());
        const QPoint onItem(bar->width() * (2 * QNTabBarController::TabPersonalCenter + 1) / (2 * count),
                            bar->height() / 2);
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, bar->mapTo(m_window, onItem));
        QTRY_COMPARE(m_tabs->selectedIndex(), int(QNTabBarController::TabPersonalCenter));
    }
    m_screen = qobject_cast<QNPersonalCenterViewController *>(stack()->rootViewController());
    QVERIFY(m_screen);
    QTRY_VERIFY(row(1, 0) && row(1, 0)->kswitch()->isVisible());
    Switch *reminder = row(1, 0)->kswitch();
    QVERIFY(!reminder->isOn());
    const QImage atRest = reminder->grab().toImage();
    const auto reminderEvents = [this] {
        return m_env->pushStats()->events().filter(QStringLiteral("promptToSign"));
    };

    QVERIFY(switchToAnotherWindowAndBack(m_window));
    QWindow *window = m_window->windowHandle();
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(!reminder->isOn());
    QCOMPARE(reminder->grab().toImage(), atRest);

    QTest::keyClick(window, Qt::Key_Tab);
    QVERIFY(reminder->grab().toImage() != atRest);
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(reminder->isOn());
    QTRY_VERIFY(!reminderEvents().isEmpty());
    QTRY_VERIFY(requestPathsUnderWay(m_env->server().port(QStringLiteral("statistics"))).isEmpty());
    QCOMPARE(reminderEvents().size(), 1);
    QVERIFY(reminderEvents().first().contains(QStringLiteral("promptToSignOn")));
    m_env->environment().home().restart();
    QVERIFY(UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kShouldStartRemind)));
}

void tst_QNPersonalCenterViewController::avatarSource()
{
    m_env->signInDemo();
    showPersonalCentre();
    int picks = 0;
    PhotoPicker::setPickHandler([&picks](PhotoPicker::SourceType, PhotoPicker::Completion completion) {
        ++picks;
        completion(QImage());
    });
    QTest::mouseClick(m_screen->personalCenterHeaderView()->avatarImageView(), Qt::LeftButton);
    QCOMPARE(ActionSheet::visibleSheets().size(), 1);
    ActionSheet *sheet = ActionSheet::visibleSheets().first();
    QCOMPARE(sheet->title(), QStringLiteral("选择照片来源"));
    QCOMPARE(sheet->buttonTitles(), (QStringList{QStringLiteral("拍照"), QStringLiteral("从相册中选取"), QStringLiteral("取消")}));
    sheet->tapButton(0);
    QCOMPARE(m_hud.calls(), shown(QNRecordingStatusHUD::Failure, QStringLiteral("设备无法打开相机"), 1.0));
    QCOMPARE(picks, 0);

    // A cancelled pick and a cancelled crop send nothing.
    QTest::mouseClick(m_screen->personalCenterHeaderView()->avatarImageView(), Qt::LeftButton);
    ActionSheet::visibleSheets().first()->tapButton(1);
    QCOMPARE(picks, 1);
    QVERIFY(CropView::visibleCropViews().isEmpty());
    PhotoPicker::setPickHandler([](PhotoPicker::SourceType, PhotoPicker::Completion completion) { completion(photo(300, 200)); });
    QTest::mouseClick(m_screen->personalCenterHeaderView()->avatarImageView(), Qt::LeftButton);
    ActionSheet::visibleSheets().first()->tapButton(1);
    QCOMPARE(CropView::visibleCropViews().size(), 1);
    CropView::visibleCropViews().first()->cancel();
    QVERIFY(CropView::visibleCropViews().isEmpty());
    QVERIFY(m_env->server().requests(QStringLiteral("image"), "/img/uploadapp").isEmpty());
    QCOMPARE(m_hud.calls().size(), 2);
}

void tst_QNPersonalCenterViewController::avatarUpload_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("accepted") << "accepted";
    QTest::newRow("accepted without url") << "no url";
    QTest::newRow("refused") << "refused";
    // Sent, and the link broke before the answer: the server may have the picture,
    // and the header shows what the profile says.
    QTest::newRow("link broken before the server stored it") << "reset";
    QTest::newRow("link broken after the server stored it") << "stored";
}

void tst_QNPersonalCenterViewController::avatarUpload()
{
    QFETCH(QString, mode);
    m_env->signInDemo();
    const QString oldPhoto = QNAuthManagementEngine::sharedEngine().photo();
    if (mode == QLatin1String("no url")) {
        m_env->server().setReply(QStringLiteral("image"), "/img/uploadapp", ScriptedReply::json(R"({"code":1,"data":{}})"));
    } else if (mode == QLatin1String("refused")) {
        m_env->server().setReply(QStringLiteral("image"), "/img/uploadapp", ScriptedReply::json(R"({"code":0})"));
    } else if (mode == QLatin1String("reset")) {
        ScriptedReply reset;
        reset.closeWithoutReply = true;
        m_env->server().setReply(QStringLiteral("image"), "/img/uploadapp", reset);
    } else if (mode == QLatin1String("stored")) {
        m_env->server().closeAfterTaking(QStringLiteral("image"), "/img/uploadapp");
    }
    showPersonalCentre();
    PhotoPicker::setPickHandler([](PhotoPicker::SourceType source, PhotoPicker::Completion completion) {
        QCOMPARE(source, PhotoPicker::PhotoLibrary);
        completion(photo(1600, 1200));
    });
    QNPersonalCenterHeaderView *header = m_screen->personalCenterHeaderView();
    QTest::mouseClick(header->avatarImageView(), Qt::LeftButton);
    ActionSheet::visibleSheets().first()->tapButton(1);
    QCOMPARE(CropView::visibleCropViews().size(), 1);
    CropView *crop = CropView::visibleCropViews().first();
    QCOMPARE(crop->style(), CropView::Circular);
    QCOMPARE(crop->cropRect().width(), crop->cropRect().height());
    crop->crop();
    QCOMPARE(m_hud.calls().value(0), (Call{QNRecordingStatusHUD::Show, QStringLiteral("上传头像中..."), 0}));

    const bool accepted = mode == QLatin1String("accepted");
    const bool answerLost = mode == QLatin1String("reset") || mode == QLatin1String("stored");
    const QList<Call> result =
        accepted     ? shown(QNRecordingStatusHUD::Success, QStringLiteral("上传成功"), 2.0)
        : answerLost ? shown(QNRecordingStatusHUD::Info, QStringLiteral("头像上传结果未知，请稍后查看"), 3.0)
                     : shown(QNRecordingStatusHUD::Failure, QStringLiteral("头像上传失败，请您重新尝试"), 2.0);
    QTRY_COMPARE(m_hud.calls().mid(1), result);
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    if (answerLost) {
        // The profile read after the note: the header takes the avatar it names.
        QTRY_COMPARE(m_env->server().requests(QStringLiteral("main"), "/profile").size(), 1);
        QTRY_VERIFY(!header->avatarURLString().isNull());
        QCOMPARE(m_hud.calls().mid(1), result);
    }
    const QString stored = UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kUserAvatarURLStringInfoKey));
    if (mode == QLatin1String("stored")) {
        // The picture the server took: its address, stored and shown, as after an answer.
        QVERIFY(engine.photo() != oldPhoto);
        QVERIFY(engine.photo().startsWith(m_env->server().baseAddress(QStringLiteral("image"))));
        QCOMPARE(stored, engine.photo());
        QTRY_VERIFY(header->avatarImageView()->imageURL() == QUrl(engine.photo())
                    && !header->avatarImageView()->isLoading());
        QVERIFY(Images::nameOf(header->avatarImageView()->image()).isEmpty());
        QVERIFY(!m_env->personal()->storedImage(engine.photo()).isEmpty());
        Screenshot::save(m_window, QStringLiteral("personal_centre_avatar_answer_lost_stored"));
    } else if (mode == QLatin1String("reset")) {
        QCOMPARE(engine.photo(), oldPhoto);
        QCOMPARE(stored, oldPhoto);
        QCOMPARE(header->avatarImageView()->imageURL(), QUrl(oldPhoto));
    } else if (accepted) {
        const QList<PersonalStandIn::Part> parts = m_env->personal()->lastUploadParts();
        const QImage sent = QImage::fromData(parts.value(1).data, "JPEG");
        // Cropped square, then scaled down for the upload.
        QCOMPARE(sent.size(), QSize(512, 512));
        QVERIFY(header->avatarURLString().startsWith(m_env->server().baseAddress(QStringLiteral("image"))));
        QCOMPARE(engine.photo(), header->avatarURLString() + QStringLiteral("_1.jpg"));
        QCOMPARE(stored, engine.photo());
        QVERIFY(header->showsBackgroundImage());
        QTRY_VERIFY(header->avatarImageView()->imageURL() == QUrl(engine.photo()) && !header->avatarImageView()->isLoading());
        QVERIFY(Images::nameOf(header->avatarImageView()->image()).isEmpty());
    } else {
        QCOMPARE(engine.photo(), oldPhoto);
        QCOMPARE(stored, oldPhoto);
        QVERIFY(header->avatarURLString().isNull());
    }
}

void tst_QNPersonalCenterViewController::avatarUploadAnsweredAfterTheSessionEnded_data()
{
    QTest::addColumn<bool>("signedInAgain");
    QTest::newRow("logged out") << false;
    QTest::newRow("signed in again") << true;
}

// The picture was sent in a session that has ended by the time the server accepts
// it: it must not become the avatar of the device's user now.
void tst_QNPersonalCenterViewController::avatarUploadAnsweredAfterTheSessionEnded()
{
    QFETCH(bool, signedInAgain);
    m_env->signInDemo();
    showPersonalCentre();
    m_env->server().holdReplies(QStringLiteral("image"), "/img/uploadapp");
    PhotoPicker::setPickHandler([](PhotoPicker::SourceType, PhotoPicker::Completion completion) {
        completion(photo(600, 600));
    });
    QNPersonalCenterHeaderView *header = m_screen->personalCenterHeaderView();
    QTest::mouseClick(header->avatarImageView(), Qt::LeftButton);
    ActionSheet::visibleSheets().first()->tapButton(1);
    QCOMPARE(CropView::visibleCropViews().size(), 1);
    CropView::visibleCropViews().first()->crop();
    QTRY_COMPARE(m_env->server().requests(QStringLiteral("image"), "/img/uploadapp").size(), 1);

    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.logout();
    QCOMPARE(engine.loginState(), QNLoginStateLoggedOut);
    // The upload of the ended session does not wait on for its answer.
    QTRY_COMPARE(m_env->server().unansweredRequestCount(QStringLiteral("image"), "/img/uploadapp"), 0);
    if (signedInAgain)
        m_env->signInDemo();
    const QString photoBefore = engine.photo();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString storedBefore = defaults.stringForKey(QString::fromLatin1(kUserAvatarURLStringInfoKey));
    const QString headerBefore = header->avatarURLString();
    const QUrl shownBefore = header->avatarImageView()->imageURL();
    m_hud.clear();

    m_env->server().releaseHeldReplies();
    const int image = m_env->server().port(QStringLiteral("image"));
    QTRY_VERIFY(!requestPathsUnderWay(image).contains(QStringLiteral("/img/uploadapp")));
    QCoreApplication::processEvents();
    QCOMPARE(engine.photo(), photoBefore);
    QCOMPARE(defaults.stringForKey(QString::fromLatin1(kUserAvatarURLStringInfoKey)), storedBefore);
    QCOMPARE(header->avatarURLString(), headerBefore);
    QCOMPARE(header->avatarImageView()->imageURL(), shownBefore);
    for (const Call &call : m_hud.calls())
        QVERIFY2(call.kind == QNRecordingStatusHUD::DismissWithDelay, qPrintable(call.text));
}

// The bar is clear over the header here and red again on the screens it opens.
void tst_QNPersonalCenterViewController::barIsClearOnlyHere()
{
    showPersonalCentre();
    NavigationBar *bar = stack()->navigationBar();
    QVERIFY(bar->isTranslucent());
    QCOMPARE(bar->backgroundColor().alpha(), 0);
    QCOMPARE(m_screen->view()->mapTo(stack()->view(), QPoint(0, 0)).y(), 0);
    controlCell()->scoreButton()->click();
    QVERIFY(!bar->isTranslucent());
    QCOMPARE(bar->backgroundColor(), QColor(0xed, 0x32, 0x32));
    QCOMPARE(top()->view()->mapTo(stack()->view(), QPoint(0, 0)).y(), NavigationBar::kHeight);
    stack()->popViewControllerAnimated(false);
    QVERIFY(bar->isTranslucent());
    QCOMPARE(bar->backgroundColor().alpha(), 0);
}

void tst_QNPersonalCenterViewController::screenshots()
{
    showPersonalCentre();
    Screenshot::save(m_window, QStringLiteral("personal_centre_logged_out"));
    delete m_window;
    m_window = nullptr;
    m_env->signInDemo(m_env->server().baseAddress(QStringLiteral("image")) + QStringLiteral("/velko/user/demo/a_1.jpg"),
                      0);
    showPersonalCentre();
    QTRY_VERIFY(m_screen->personalCenterHeaderView()->showsBackgroundImage());
    QTRY_VERIFY(!m_screen->personalCenterHeaderView()->avatarImageView()->isLoading());
    QTRY_VERIFY(!m_screen->personalCenterHeaderView()->headerImageView()->isLoading());
    Screenshot::save(m_window, QStringLiteral("personal_centre_logged_in"));
    m_screen->tableView()->setContentOffset(QPointF(0, -60));
    Screenshot::save(m_window, QStringLiteral("personal_centre_pulled"));
    m_screen->tableView()->setContentOffset(QPointF(0, 0));
    PhotoPicker::setPickHandler([](PhotoPicker::SourceType, PhotoPicker::Completion completion) { completion(photo(900, 600)); });
    QTest::mouseClick(m_screen->personalCenterHeaderView()->avatarImageView(), Qt::LeftButton);
    Screenshot::save(m_window, QStringLiteral("personal_centre_photo_source"));
    ActionSheet::visibleSheets().first()->tapButton(1);
    Screenshot::save(m_window, QStringLiteral("personal_centre_crop"));
    CropView::visibleCropViews().first()->cancel();
}

VELKO_WEBENGINE_TEST_MAIN(tst_QNPersonalCenterViewController)
#include "tst_qnpersonalcenterviewcontroller.moc"
