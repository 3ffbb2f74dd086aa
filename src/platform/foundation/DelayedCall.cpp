#include "platform/foundation/DelayedCall.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace DelayedCall {

namespace {
// Each pending call is a single-shot timer parented to its target and named by its action.
constexpr char kArgumentProperty[] = "velko_delayed_argument";
QString timerName(const QString &action) { return QStringLiteral("velko_delayed:") + action; }
} // namespace

void performAfterDelay(QObject *target, const QString &action, const QVariant &argument, int milliseconds,
                       std::function<void()> call)
{
    if (!target)
        return;
    auto *timer = new QTimer(target);
    timer->setSingleShot(true);
    timer->setObjectName(timerName(action));
    timer->setProperty(kArgumentProperty, argument);
    QObject::connect(timer, &QTimer::timeout, target, [timer, call = std::move(call)] {
        timer->deleteLater();
        timer->setObjectName(QString());
        call();
    });
    timer->start(qMax(0, milliseconds));
}

void cancelPreviousPerformRequests(QObject *target, const QString &action, const QVariant &argument)
{
    if (!target)
        return;
    const auto timers = target->findChildren<QTimer *>(timerName(action), Qt::FindDirectChildrenOnly);
    for (QTimer *t : timers) {
        if (t->property(kArgumentProperty) == argument) {
            t->stop();
            t->setObjectName(QString());
            t->deleteLater();
        }
    }
}

void cancelPreviousPerformRequests(QObject *target)
{
    if (!target)
        return;
    const auto timers = target->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *t : timers) {
        if (t->objectName().startsWith(QLatin1String("velko_delayed:"))) {
            t->stop();
            t->setObjectName(QString());
            t->deleteLater();
        }
    }
}

int pendingCount(QObject *target)
{
    if (!target)
        return 0;
    int n = 0;
    const auto timers = target->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *t : timers)
        n += t->objectName().startsWith(QLatin1String("velko_delayed:")) && t->isActive();
    return n;
}

void onMainQueue(QObject *context, std::function<void()> call)
{
    QObject *ctx = context ? context : QCoreApplication::instance();
    QMetaObject::invokeMethod(ctx, std::move(call), Qt::QueuedConnection);
}

} // namespace DelayedCall
