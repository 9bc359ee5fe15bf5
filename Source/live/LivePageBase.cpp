/*
 * Function-local statics hold the factory, the check and its answer, so each exists at its first
 * use.
 */
#include "live/LivePageBase.h"

namespace zvlive
{
LivePageFactory& livePageFactory()
{
    static LivePageFactory factory;
    return factory;
}

LiveAvailabilityCheck& liveAvailabilityCheck()
{
    static LiveAvailabilityCheck check = nullptr;
    return check;
}

const LiveAvailability& liveAvailability()
{
    // A check set after this first call is no longer asked.
    static const LiveAvailability a = liveAvailabilityCheck() != nullptr ? liveAvailabilityCheck()() : LiveAvailability {};
    return a;
}
}
