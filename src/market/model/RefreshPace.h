#pragma once

// When a screen that refreshes every few seconds asks again for one kind of thing
// (a quote, a list) while the last request of that kind is still on its way.
//
// The request on its way is left to answer: against a slow server a new one every
// tick would cancel each before it could answer. Once it has been waited on for a
// few ticks (the server hangs; the clients would wait a minute), a tick asks again,
// in place of it: the model cancels the request it supersedes, so a hung server
// holds one request of each kind and an overtaken answer reaches nobody. A refresh
// the user asks for supersedes at once.
class RefreshPace
{
public:
    enum class Cause {
        Screen, // the screen's own: it comes into view, its rows changed; waits as a tick not yet due
        Tick,   // the screen's timer
        User,   // the user asked for fresh figures
    };

    // Ticks that find a request on its way before one of them asks again.
    static constexpr int kTicksBeforeSuperseding = 3;

    // Whether a request goes out now, `onItsWay` telling whether the last one is
    // still out.
    bool shouldAsk(bool onItsWay, Cause cause);
    // A request of the kind went out anyway (in place of one whose answer would be out
    // of date): its ticks are counted afresh.
    void asked() { m_ticksWaited = 0; }

private:
    int m_ticksWaited = 0;
};
