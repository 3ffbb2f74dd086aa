#pragma once

#include "platform/ui/GestureRecognizer.h"

#include <functional>

// Gesture recognisers that call one callback, optionally after a delay. The callback
// gets the recogniser, its state when the callback runs, and the location taken when
// the recogniser acted (view coordinates), so a delayed call sees the touch where it
// was but the gesture as it is now. cancel() silences calls still waiting for their
// delay until the recogniser acts again.
namespace qn {

using GestureHandler = std::function<void(GestureRecognizer *recognizer, GestureRecognizer::State state,
                                          const QPointF &location)>;

// Makes `recognizer` call `handler` on every action; delays below 0.0001 s call at once.
void initWithHandler(GestureRecognizer *recognizer, GestureHandler handler, double delay = 0);

// A new recogniser of kind T attached to `view` calling `handler`.
template <typename T>
T *recognizerWithHandler(QWidget *view, GestureHandler handler, double delay = 0)
{
    auto *recognizer = new T(view);
    initWithHandler(recognizer, std::move(handler), delay);
    return recognizer;
}

void cancel(GestureRecognizer *recognizer);

GestureHandler handler(const GestureRecognizer *recognizer);
void setHandler(GestureRecognizer *recognizer, GestureHandler handler);
double handlerDelay(const GestureRecognizer *recognizer);
void setHandlerDelay(GestureRecognizer *recognizer, double delay);
bool shouldHandleAction(const GestureRecognizer *recognizer);
void setShouldHandleAction(GestureRecognizer *recognizer, bool should);

} // namespace qn
