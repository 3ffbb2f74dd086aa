#pragma once

#include <algorithm>
#include <chrono>

// When a screen that refreshes on a timer asks again for something it needs once
// (an answer that decides a control), after a try that failed or was refused.
//
// Asking again on every tick would send the same question a dozen times a minute
// for as long as the screen stays open, to a server that is down or keeps refusing
// it. So the gaps grow: the first retry waits 5 seconds, each one after it twice as
// long as the last, up to a minute, after which it is asked once a minute. The gap
// runs from the failure (a try that hangs until the client's time-out does not eat
// into it), and only while the screen counts it (a covered screen has no ticks).
class RetryBackoff
{
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration kFirstGap{5000};
    static constexpr Duration kLongestGap{60000};

    // Whether a try may go out now: at first, and once the gap since the last
    // failure has passed.
    bool isDue() const { return m_waited >= m_gap; }
    // Time went by (the screen's tick).
    void wait(Duration elapsed) { m_waited += elapsed; }
    // A try failed or was refused: the next one waits a longer gap, counted from now.
    void failed()
    {
        m_gap = m_gap == Duration::zero() ? kFirstGap : std::min(2 * m_gap, kLongestGap);
        m_waited = Duration::zero();
    }
    // What the failures said no longer holds (the user signed in anew): the next try
    // may go out at once, and a failure after it waits the first gap again.
    void reset() { *this = RetryBackoff(); }
    // The gap the next try waits for after the last failure; zero before any.
    Duration gap() const { return m_gap; }

private:
    Duration m_gap{0};
    Duration m_waited{0};
};
