#pragma once
// What the Livestream studio uses of the audio processor: the audio side the camera
// engine follows, the notification centre that announces new library scenes, and the
// maker's API base address. The studio does not see the processor itself; the
// application supplies the one implementation (Source/app/hosts/), tests their own.
#include <juce_core/juce_core.h>
#include <memory>

class NotificationCenter;
struct AudioHealthMeter;
namespace zvcam { class AudioLatencySource; }

namespace zvlive
{
class LiveHost
{
public:
    virtual ~LiveHost() = default;

    // The processor's camera audio link; lives longer than the studio. May be null.
    virtual zvcam::AudioLatencySource* audioLink() = 0;
    // The processor's notification centre; lives longer than the studio. May be null.
    virtual NotificationCenter* notifications() = 0;
    // "https://host" without a trailing "/"; empty: nothing is requested.
    virtual juce::String apiBase() const = 0;
    // The audio engine's load meter, read without a lock; null when there is none.
    virtual const AudioHealthMeter* audioHealth() const { return nullptr; }
};
}
