#pragma once

// When a screen that refreshes every few seconds asks again for one kind of thing
// (a quote, a list) while the last request of that kind is still on its way.
//
// The request on its way is left to answer, however many ticks that takes: a slow
// server answers every request in the end, and one asked in its place would only
// start the wait again (against a server slower than a few ticks, for good). So a
// hung server holds one request of each kind. A request ends by its answer, by the
// client's own time-out (a hung server) or by the user: a refresh the user asks for
// goes out at once, in place of the one on its way (the model cancels the request it
// supersedes, so the overtaken answer reaches nobody).
class RefreshPace
{
public:
    enum class Cause {
        Screen, // the screen's own: it comes into view, its rows changed; waits as a tick
        Tick,   // the screen's timer
        User,   // the user asked for fresh figures
    };

    // Whether a request goes out now, `onItsWay` telling whether the last one is
    // still out.
    static bool shouldAsk(bool onItsWay, Cause cause) { return !onItsWay || cause == Cause::User; }
};
