#pragma once

#include <QObject>
#include <QVariant>
#include <functional>

// Delayed calls on the main thread that can be cancelled by (target, action,
// argument), like a phone platform's "perform after delay". A pending call dies
// with its target. Calls made while RepeatingTimer's manual clock is on wait for
// that clock (RepeatingTimer::advanceManualClock), as the repeating timers do.
//
// Nothing a call holds may own its target: a call that needs the target's owner
// holds it weakly (a weak_ptr, a QPointer) and finds it gone. Otherwise the target
// lives until its call has run or been cancelled, however long that is (and is
// leaked if that never happens); that is all, since a call's timer leaves the
// target before the call goes.
namespace DelayedCall {

void performAfterDelay(QObject *target, const QString &action, const QVariant &argument, int milliseconds,
                       std::function<void()> call);
// Cancels the pending calls of `target` with this action and an equal argument.
void cancelPreviousPerformRequests(QObject *target, const QString &action, const QVariant &argument);
// Cancels every pending call of `target`.
void cancelPreviousPerformRequests(QObject *target);
int pendingCount(QObject *target);

// Queued invocation on the main thread ("on the main queue").
void onMainQueue(QObject *context, std::function<void()> call);

} // namespace DelayedCall
