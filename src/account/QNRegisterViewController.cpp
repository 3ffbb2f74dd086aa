/*
 * Runs the sign-up screen: viewDidLoad sets the title, background and the "登录" bar item, then
 * places a QNRegisterView inside a scroll view that fills the controller's view. The form's
 * registerActionBlock leads, through a QPointer, to registerAction, which checks the input,
 * disables "注册" and hands everything to QNUserIDLoader. Any answer ends the progress and
 * re-enables the button; a success also pops back one level.
 */
#include "account/QNRegisterViewController.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNRegisterView.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/QNValidator.h"
#include "core/foundation/StringHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "ui/BarButtonItemHelpers.h"

#include <QVBoxLayout>

QNRegisterViewController::QNRegisterViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNRegisterViewController::~QNRegisterViewController() = default;

void QNRegisterViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    configureNavigationBar();
    setupUI();
}

ScrollView *QNRegisterViewController::scroollView()
{
    // Creating the scroll view also installs the layout on view(); later calls return the kept
    // one.
    if (!m_scroollView) {
        auto *scrollView = new ScrollView;
        scrollView->setObjectName(QStringLiteral("scroollView"));
        auto *layout = new QVBoxLayout(view());
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scrollView);
        m_scroollView = scrollView;
    }
    return m_scroollView;
}

void QNRegisterViewController::configureNavigationBar()
{
    setTitle(QStringLiteral("注册"));
    qn::setAccountBackground(view());
    navigationItem()->setRightBarButtonItem(qn::barButtonItemWithTitle(
        QStringLiteral("登录"), this, [this] { loginClick(); }, NavigationBar::appearance().tintColor));
}

void QNRegisterViewController::setupUI()
{
    auto *form = new QNRegisterView;
    form->setObjectName(QStringLiteral("registerView"));
    QPointer<QNRegisterViewController> self(this);
    form->setRegisterActionBlock([self](const QString &phone, const QString &verifyCode, const QString &password,
                                        const QString &userName, const QString &token, const QString &publicKey) {
        // The controller may be gone by the time the form fires; the tap is then dropped.
        if (self)
            self->registerAction(phone, verifyCode, password, userName, token, publicKey);
    });

    ScrollView *scrollView = scroollView();
    form->setParent(scrollView->contentView());
    const int width = qRound(Device::screenWidth());
    // Gives the form its width before contentHeight, whose layoutSubviews reads width(); the
    // height of 1 is replaced on the next line.
    form->resize(width, 1);
    form->setGeometry(0, 0, width, form->contentHeight());
    form->show();
    // The content reaches 10 below the form: a form 500 high at y 0 gives a content height of 510.
    scrollView->setContentSize(QSizeF(width, form->y() + form->height() + 10));
    m_registerView = form;
}

void QNRegisterViewController::loginClick()
{
    // Without a navigation controller the item does nothing.
    if (NavigationController *navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void QNRegisterViewController::registerAction(const QString &phone, const QString &verifyCode,
                                              const QString &password, const QString &userName,
                                              const QString &token, const QString &publicKey)
{
    // The first failing test speaks; blanks count as text.
    const std::pair<bool, const char *> checks[] = {
        {QNValidator::isEmptyString(phone), "请您输入手机号"},
        {QNValidator::isEmptyString(verifyCode), "请您输入验证码"},
        {QNValidator::isEmptyString(password), "请您输入密码"},
        {QNValidator::isEmptyString(userName), "请您输入用户名"},
        {!qn::qn_isMobileNumber(phone), "手机号不合法"},
        {QNValidator::isEmptyString(token) || QNValidator::isEmptyString(publicKey), "请点击获取验证码"},
    };
    // Order decides the message: with the code field empty and no code requested, the user sees
    // "请您输入验证码", not "请点击获取验证码".
    for (const auto &[failed, text] : checks) {
        if (failed) {
            qn::showAccountError(QString::fromUtf8(text));
            return;
        }
    }

    QPointer<QNRegisterView> form(m_registerView);
    // Blocks a second submission, by tap or return key, until an answer arrives.
    form->registerButton()->setUserInteractionEnabled(false);
    QPointer<QNRegisterViewController> self(this);
    // The loader shows "注册中..." and every outcome itself; "注册" takes touches again
    // whatever it is (the screen may be gone by then). The form keeps the code's token:
    // after a refusal the user corrects what the message names and tries again with it.
    auto answered = [form, self] {
        if (self)
            self->progressAnswered();
        if (form)
            form->registerButton()->setUserInteractionEnabled(true);
    };
    // Taken on before the request: a key that cannot be used ends it at once.
    keepProgress(QNUserIDLoader::registrationStatus());
    QNUserIDLoader::registerPhoneNumber(
        phone, verifyCode, password, userName, token, publicKey,
        [self, answered] {
            answered();
            // Back to the sign-in screen, unless the user has gone elsewhere meanwhile.
            NavigationController *navigation = self ? self->navigationController() : nullptr;
            if (navigation && navigation->topViewController() == self)
                navigation->popViewControllerAnimated(true);
        },
        [answered](const Error &) { answered(); });
}
