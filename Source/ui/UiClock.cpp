/*
 * Keeps an optional replacement clock in an atomic pointer and loads it once per call, so a swap
 * on another thread cannot null it between test and call.
 */
#include "ui/UiClock.h"
#include <juce_core/juce_core.h>
#include <atomic>

namespace uiclock
{
namespace
{
std::atomic<double (*)()> replacement { nullptr };
}

double nowMs()
{
    if (auto* clock = replacement.load())
        return clock();
    return juce::Time::getMillisecondCounterHiRes();
}

void setForTests (double (*clock)()) { replacement = clock; }
}
