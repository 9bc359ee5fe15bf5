#pragma once

// The millisecond clock that fades and self-dismissing notices run on: JUCE's
// high-resolution counter, which tests can replace to step time forward without waiting.
// Safe from any thread.
namespace uiclock
{
double nowMs();

// Replaces the clock; nullptr returns to the real one.
void setForTests (double (*clock)());
}
