/*
 * A user refresh or an idle slot goes out at once; a request still out is superseded only after
 * enough counted ticks.
 */
#include "market/model/RefreshPace.h"

bool RefreshPace::shouldAsk(bool onItsWay, Cause cause)
{
    if (!onItsWay || cause == Cause::User) {
        m_ticksWaited = 0;
        return true;
    }
    if (cause != Cause::Tick || ++m_ticksWaited < kTicksBeforeSuperseding)
        return false;
    m_ticksWaited = 0;
    return true;
}
