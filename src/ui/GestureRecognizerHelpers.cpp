/*
 * Attaches a handler to a gesture recognizer through a named child object that holds the handler,
 * a delay in seconds and a flag. The first call that needs this holder creates it and registers it
 * once as a target of the recognizer, so every action of the recognizer runs handleAction. Each
 * action sets the flag, records the location and calls the handler either at once or after the
 * delay. Clearing the flag with cancel drops a delayed call that is still pending, until the next
 * action sets the flag again.
 */
#include "ui/GestureRecognizerHelpers.h"

#include <QPointer>
#include <QTimer>
#include <optional>

namespace {
// Looked up by name among direct children only, so a recognizer carries at most one holder made
// here.
constexpr char kHolderName[] = "qn_gestureHandler";

class HandlerHolder : public QObject
{
public:
    using QObject::QObject;
    qn::GestureHandler handler;
    std::optional<double> delay; // 0 is kept as absent
    bool shouldHandle = false;
    bool connected = false;
};

HandlerHolder *holderOf(const GestureRecognizer *recognizer)
{
    return recognizer ? recognizer->findChild<HandlerHolder *>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly)
                      : nullptr;
}

void handleAction(GestureRecognizer *recognizer, HandlerHolder *holder)
{
    if (!holder->handler)
        return;
    const double delay = holder->delay.value_or(0);
    // The location is taken at the action, so a delayed call reports where the gesture was then,
    // while the state is read when the call runs.
    const QPointF location = recognizer->location();
    holder->shouldHandle = true;
    QPointer<GestureRecognizer> guard(recognizer);
    auto call = [guard, holder, location] {
        if (!guard || !holder->shouldHandle || !holder->handler)
            return;
        // Copied first, so the handler stays alive even if it replaces itself through setHandler
        // during the call.
        const qn::GestureHandler handler = holder->handler;
        handler(guard, guard->state(), location);
    };
    // Below a tenth of a millisecond the handler runs synchronously. A delay of 0.25, for example,
    // becomes a 250 ms timer owned by the holder, so the call is dropped if the holder goes with
    // its recognizer first.
    if (delay < 0.0001)
        call();
    else
        QTimer::singleShot(qRound(delay * 1000), holder, call);
}

HandlerHolder *ensureHolder(GestureRecognizer *recognizer)
{
    HandlerHolder *holder = holderOf(recognizer);
    if (!holder) {
        holder = new HandlerHolder(recognizer);
        holder->setObjectName(QLatin1String(kHolderName));
    }
    if (!holder->connected) {
        holder->connected = true;
        recognizer->addTarget(holder, [holder](GestureRecognizer *r) { handleAction(r, holder); });
    }
    return holder;
}
} // namespace

namespace qn {

void initWithHandler(GestureRecognizer *recognizer, GestureHandler handler, double delay)
{
    if (!recognizer)
        return;
    HandlerHolder *holder = ensureHolder(recognizer);
    holder->handler = std::move(handler);
    setHandlerDelay(recognizer, delay);
}

void cancel(GestureRecognizer *recognizer) { setShouldHandleAction(recognizer, false); }

GestureHandler handler(const GestureRecognizer *recognizer)
{
    const HandlerHolder *holder = holderOf(recognizer);
    return holder ? holder->handler : GestureHandler();
}

void setHandler(GestureRecognizer *recognizer, GestureHandler handler)
{
    if (recognizer)
        ensureHolder(recognizer)->handler = std::move(handler);
}

double handlerDelay(const GestureRecognizer *recognizer)
{
    const HandlerHolder *holder = holderOf(recognizer);
    return holder ? holder->delay.value_or(0) : 0;
}

void setHandlerDelay(GestureRecognizer *recognizer, double delay)
{
    if (!recognizer)
        return;
    HandlerHolder *holder = ensureHolder(recognizer);
    // handlerDelay also reads an absent delay as 0, so both forms give the same answer.
    if (delay == 0)
        holder->delay.reset();
    else
        holder->delay = delay;
}

bool shouldHandleAction(const GestureRecognizer *recognizer)
{
    const HandlerHolder *holder = holderOf(recognizer);
    return holder && holder->shouldHandle;
}

void setShouldHandleAction(GestureRecognizer *recognizer, bool should)
{
    if (recognizer)
        ensureHolder(recognizer)->shouldHandle = should;
}

} // namespace qn
