#include "account/QNLoginViewController.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNForgetPasswordViewController.h"
#include "account/QNLoginView.h"
#include "account/QNRegisterViewController.h"
#include "account/QNThirdPartyLoginViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNValidator.h"
#include "platform/foundation/Device.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "ui/BarButtonItemHelpers.h"
#include "ui/QNTextField.h"

#include <QVBoxLayout>
#include <QVersionNumber>

namespace {
// Systems up to 8.0 laid screens under an opaque bar differently; the form then
// starts below the bar itself.
bool isSystemUpTo8()
{
    return QVersionNumber::fromString(Device::systemVersion()) <= QVersionNumber(8, 0);
}
} // namespace

QNLoginViewController::QNLoginViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

void QNLoginViewController::pushOnStackOf(ViewController *screen)
{
    if (!screen || !screen->navigationController())
        return;
    auto *login = new QNLoginViewController;
    login->setHidesBottomBarWhenPushed(true);
    screen->pushOnNavigationStack(login);
}

QNLoginViewController::~QNLoginViewController() = default;

void QNLoginViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    configureNavigationBar();
    setupUI();
}

void QNLoginViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    if (isSystemUpTo8()) {
        if (NavigationController *navigation = navigationController())
            navigation->navigationBar()->setTranslucent(true);
    }
}

void QNLoginViewController::viewDidAppear(bool animated)
{
    QNBaseViewController::viewDidAppear(animated);
    // 注册 leads on to sign-up and loses nothing typed here, so the keyboard reaches it
    // too, before the fields as it is seen: Shift+Tab from the first field, or Tab round
    // from the last control. Only now is it in the window, beside the form.
    BarButtonItem *item = navigationItem()->rightBarButtonItem();
    QWidget *signUp = item ? item->customView() : nullptr;
    QWidget *first = m_loginView ? m_loginView->userTextField() : nullptr;
    if (!signUp || !first || signUp->window() != first->window() || first->previousInFocusChain() == signUp)
        return;
    signUp->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(first->previousInFocusChain(), signUp);
}

void QNLoginViewController::configureNavigationBar()
{
    setTitle(QStringLiteral("登录"));
    qn::setAccountBackground(view());
    // A title item is drawn in the bars' tint, as the stack's back button is.
    navigationItem()->setRightBarButtonItem(qn::barButtonItemWithTitle(
        QStringLiteral("注册"), this, [this] { registerClick(); }, NavigationBar::appearance().tintColor));
}

void QNLoginViewController::setupUI()
{
    auto *loginView = new QNLoginView;
    loginView->setObjectName(QStringLiteral("loginView"));

    QPointer<QNLoginViewController> self(this);
    loginView->setLoginButtonClick([self](QNTextField *userTextField, QNTextField *passwordTextField) {
        if (self)
            self->login(userTextField, passwordTextField);
    });
    loginView->setForgetPasswordButtonClick([self] {
        if (self)
            self->forgetPasswordClick();
    });
    loginView->setOtherLoginButtonClick([self] {
        if (self)
            self->otherLoginClick();
    });

    auto *layout = new QVBoxLayout(view());
    layout->setSpacing(0);
    layout->setContentsMargins(0, isSystemUpTo8() ? NavigationBar::kHeight : 0, 0, 0);
    layout->addWidget(loginView);
    m_loginView = loginView;
}

bool QNLoginViewController::validateInput()
{
    // Only emptiness is checked: blanks are text, and the server judges the rest.
    if (!m_userTextField || QNValidator::isEmptyString(m_userTextField->text())) {
        qn::showAccountError(QStringLiteral("请您输入帐号"));
        return false;
    }
    if (!m_passwordTextField || QNValidator::isEmptyString(m_passwordTextField->text())) {
        qn::showAccountError(QStringLiteral("请您输入密码"));
        return false;
    }
    return true;
}

void QNLoginViewController::login(QNTextField *userTextField, QNTextField *passwordTextField)
{
    if (m_signingIn && m_attempt.isCurrent())
        return;
    setUserTextField(userTextField);
    setPasswordTextField(passwordTextField);
    if (!validateInput())
        return;

    const QNSignInAttempt attempt = QNAuthManagementEngine::sharedEngine().loginWithType(QNUserSourceTypeOwnApp);
    m_attempt = attempt;
    m_signingIn = true;
    showProgress(QStringLiteral("登录中..."), [attempt] { return attempt.isCurrent(); });

    // The outcome is shown and the login state set even when the user has left the
    // screen meanwhile: a completed sign-in is still one. Only the return to the
    // stack's root needs the screen.
    QPointer<QNLoginViewController> self(this);
    const auto answered = [self](bool signedIn) {
        if (!self)
            return;
        self->progressAnswered();
        // Signed in: the screen is on its way out and starts no second session, also
        // for a key pressed while it leaves.
        if (!signedIn)
            self->m_signingIn = false;
    };
    QNUserIDLoader::login(
        attempt, m_userTextField->text(), m_passwordTextField->text(),
        [self, attempt, answered](const QString &sid) {
            // Without a session id nothing was signed in: announcing success would
            // leave the user logged out behind a "登录成功".
            if (sid.isEmpty()) {
                answered(false);
                qn::refuseLogin(QStringLiteral("密码或用户名错误"));
                return;
            }
            QNUserIDLoader::achieveUserInformation(
                attempt,
                [self, sid, answered](const QNUserInfo &userInfo) {
                    answered(true);
                    qn::completeLogin(qn::loginResult(userInfo, sid, QNUserSourceTypeOwnApp, false), self);
                },
                [answered](const Error &error) {
                    answered(false);
                    qn::failLogin(error, QStringLiteral("获取用户信息失败"));
                });
        },
        [answered](const Error &error) {
            answered(false);
            qn::failLogin(error, QStringLiteral("密码或用户名错误"));
        });
}

void QNLoginViewController::registerClick()
{
    pushOnNavigationStack(new QNRegisterViewController);
}

void QNLoginViewController::forgetPasswordClick()
{
    pushOnNavigationStack(new QNForgetPasswordViewController);
}

void QNLoginViewController::otherLoginClick()
{
    pushOnNavigationStack(new QNThirdPartyLoginViewController);
}
