/*
 * Builds the password-recovery result screen when its view loads. setupOperationView reads the
 * stored reply code through integerValue and puts either the success view or the failure view into
 * a margin-free layout. The success view's login block pops the stack to its root. The failure
 * view shows the server's message, and its retry block walks the navigation stack back to the
 * nearest code-check step. The code and message are read only at view load, so they must be set
 * before the view is first shown.
 */
#include "account/QNNewPasswordSuccessOrFailureViewController.h"

#include "account/AccountScreenHelpers.h"
#include "account/QNBoundPasswordViewController.h"
#include "account/QNOperateFailureView.h"
#include "account/QNOperateSuccessView.h"
#include "platform/ui/NavigationController.h"

#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>

QNNewPasswordSuccessOrFailureViewController::QNNewPasswordSuccessOrFailureViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNNewPasswordSuccessOrFailureViewController::~QNNewPasswordSuccessOrFailureViewController() = default;

QNOperateSuccessView *QNNewPasswordSuccessOrFailureViewController::successView() const
{
    return m_successView;
}

QNOperateFailureView *QNNewPasswordSuccessOrFailureViewController::failureView() const
{
    return m_failureView;
}

qint64 QNNewPasswordSuccessOrFailureViewController::integerValue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The 9.0e18 bound keeps the truncated value inside qint64, whose maximum is about
        // 9.22e18. NaN, infinities and larger magnitudes give 0. For example, -3.9 gives -3 and
        // 1.7 gives 1.
        return std::isfinite(number) && std::abs(number) < 9.0e18 ? qint64(std::trunc(number)) : 0;
    }
    if (value.isString()) {
        // Only a leading run of digits after optional blanks and a sign counts: " 12abc" gives 12,
        // "abc12" gives 0. A digit run too long for qint64 makes toLongLong return 0.
        static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?\\d+)"));
        const QRegularExpressionMatch match = leading.match(value.toString());
        if (match.hasMatch())
            return match.captured(1).toLongLong();
    }
    return 0;
}

void QNNewPasswordSuccessOrFailureViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    setupOperationView();
}

void QNNewPasswordSuccessOrFailureViewController::setupOperationView()
{
    auto *layout = new QVBoxLayout(view());
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QNNewPasswordSuccessOrFailureViewController> self(this);
    // The values 1, 1.7, "1", "01" and true all select the success view; a missing code gives 0
    // and selects the failure view.
    if (integerValue(m_operationCode) == 1) {
        auto *success = new QNOperateSuccessView;
        success->setObjectName(QStringLiteral("operateSuccessView"));
        success->setLoginBlock([self] { qn::popToRoot(self); });
        layout->addWidget(success);
        m_successView = success;
    } else {
        auto *failure = new QNOperateFailureView;
        failure->setObjectName(QStringLiteral("operateFailureView"));
        failure->setServerMessage(m_operationMessage);
        // The block is guarded because it can run after this screen has been destroyed.
        failure->setFindPasswordAgainBlock([self] {
            if (self)
                self->findPasswordAgain();
        });
        layout->addWidget(failure);
        m_failureView = failure;
    }
}

void QNNewPasswordSuccessOrFailureViewController::findPasswordAgain()
{
    NavigationController *navigation = navigationController();
    if (!navigation)
        return;
    const QList<ViewController *> stack = navigation->viewControllers();
    // The search runs from the top so the code-check step nearest to this screen is the one
    // reused. It is asked to restart verification before the pop, so it is ready for a fresh code
    // when it reappears.
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        if (auto *codeStep = qobject_cast<QNBoundPasswordViewController *>(stack.at(i))) {
            codeStep->restartVerification();
            navigation->popToViewController(codeStep, true);
            return;
        }
    }
    // With no code-check step on the stack, the screen only goes back one level.
    navigation->popViewControllerAnimated(true);
}
