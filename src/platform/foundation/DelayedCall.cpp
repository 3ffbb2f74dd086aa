#include "platform/foundation/DelayedCall.h"

#include "platform/foundation/RepeatingTimer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace DelayedCall {

namespace {
// Each pending call is a single-shot timer parented to its target and named by its
// action; a cancelled or finished one loses its name.
constexpr char kArgumentProperty[] = "velko_delayed_argument";
QString timerName(const QString &action) { return QStringLiteral("velko_delayed:") + action; }

// On the tests' manual clock a call waits for RepeatingTimer::advanceManualClock():
// a manual timer under the call's own timer stands for it and fires once.
bool waitsForTheManualClock(const QTimer *timer)
{
    const auto stand = timer->findChildren<RepeatingTimer *>(Qt::FindDirectChildrenOnly);
    return std::any_of(stand.cbegin(), stand.cend(), [](const RepeatingTimer *t) { return t->isValid(); });
}

// A call's timer leaves its target as soon as it starts to go, before the call it
// holds goes with it: the call may hold the last owner of the target (fired, or
// cancelled, it lets that owner go), and the target's end then must not reach the
// timer that is already on its way out.
class CallTimer : public QTimer
{
public:
    using QTimer::QTimer;
    ~CallTimer() override { setParent(nullptr); }
};

void cancel(QTimer *timer)
{
    timer->stop();
    const auto stand = timer->findChildren<RepeatingTimer *>(Qt::FindDirectChildrenOnly);
    for (RepeatingTimer *t : stand)
        t->invalidate();
    timer->setObjectName(QString());
    timer->deleteLater();
}
} // namespace

void performAfterDelay(QObject *target, const QString &action, const QVariant &argument, int milliseconds,
                       std::function<void()> call)
{
    if (!target)
        return;
    auto *timer = new CallTimer(target);
    timer->setSingleShot(true);
    timer->setObjectName(timerName(action));
    timer->setProperty(kArgumentProperty, argument);
    auto fire = [timer, call = std::move(call)] {
        timer->deleteLater();
        timer->setObjectName(QString());
        call();
    };
    if (RepeatingTimer::isManualClock()) {
        auto stand = std::make_shared<QPointer<RepeatingTimer>>();
        *stand = new RepeatingTimer(
            std::chrono::milliseconds(qMax(0, milliseconds)),
            [stand, fire] {
                (*stand)->invalidate();
                fire();
            },
            timer);
        return;
    }
    QObject::connect(timer, &QTimer::timeout, target, std::move(fire));
    timer->start(qMax(0, milliseconds));
}

void cancelPreviousPerformRequests(QObject *target, const QString &action, const QVariant &argument)
{
    if (!target)
        return;
    const auto timers = target->findChildren<QTimer *>(timerName(action), Qt::FindDirectChildrenOnly);
    for (QTimer *t : timers) {
        if (t->property(kArgumentProperty) == argument)
            cancel(t);
    }
}

void cancelPreviousPerformRequests(QObject *target)
{
    if (!target)
        return;
    const auto timers = target->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *t : timers) {
        if (t->objectName().startsWith(QLatin1String("velko_delayed:")))
            cancel(t);
    }
}

int pendingCount(QObject *target)
{
    if (!target)
        return 0;
    int n = 0;
    const auto timers = target->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *t : timers) {
        n += t->objectName().startsWith(QLatin1String("velko_delayed:"))
             && (t->isActive() || waitsForTheManualClock(t));
    }
    return n;
}

void onMainQueue(QObject *context, std::function<void()> call)
{
    QObject *ctx = context ? context : QCoreApplication::instance();
    QMetaObject::invokeMethod(ctx, std::move(call), Qt::QueuedConnection);
}

} // namespace DelayedCall
