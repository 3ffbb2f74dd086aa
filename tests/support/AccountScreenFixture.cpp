#include "support/AccountScreenFixture.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNConfiguration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/AccountStandIn.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QAbstractButton>
#include <QtTest>

void AccountScreenFixture::setUp(const QString &rootTitle)
{
    NavigationController::setAnimationsEnabled(false);
    m_env = std::make_unique<StandInEnvironment>();
    QVERIFY(m_env->isListening());
    m_env->acceptEverything();
    QNConfiguration::sharedConfiguration().setKey(QStringLiteral("signSalt"), testSalt());
    m_account = new AccountStandIn(&m_env->server(), testSalt());
    m_account->addAccount(AccountStandIn::demoAccount());

    endPendingLogin();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
    m_hud.clear();
    QNStatusHUD::setShared(&m_hud);

    m_window = new Window;
    m_window->resize(375, 667);
    m_tabs = new TabBarController;
    m_root = new QNBaseViewController;
    m_root->setTitle(rootTitle);
    m_nav = new QNNavigationController(m_root);
    m_tabs->setViewControllers({m_nav, new QNNavigationController(new QNBaseViewController)});
    m_window->setRootViewController(m_tabs);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void AccountScreenFixture::tearDown()
{
    delete m_window;
    m_window = nullptr;
    m_tabs = nullptr;
    m_nav = nullptr;
    m_root = nullptr;
    QNStatusHUD::setShared(nullptr);
    m_account = nullptr;
    m_env.reset();
}

int AccountScreenFixture::accountRequests(const QByteArray &path) const
{
    return m_env->server().requests(QStringLiteral("account"), path).size();
}

QList<AccountScreenFixture::Call> AccountScreenFixture::errorShown(const QString &text, double delay)
{
    return {{QNRecordingStatusHUD::Failure, text, 0.0}, {QNRecordingStatusHUD::DismissWithDelay, QString(), delay}};
}

ScriptedReply AccountScreenFixture::connectionReset()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

void AccountScreenFixture::tap(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

void AccountScreenFixture::endPendingLogin()
{
    if (!QNAuthManagementEngine::sharedEngine().isWaitingForLoginResult())
        return;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                             {{QString::fromLatin1(kUserSourceTypeKey), int(QNUserSourceTypeOwnApp)}});
}
