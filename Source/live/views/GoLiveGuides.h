#pragma once
// The short set-up guides of the live apps on the Go live screen: the numbered steps of
// TikTok LIVE Studio, OBS and Streamlabs. The illustrated guide on the maker's site is the
// studio's set-up guide (platform::setupGuideSlug).
#include <juce_core/juce_core.h>

namespace zvlive::golive
{
// The apps of the picker, in its order.
inline constexpr int guideApps = 3;

// The app's steps, translated, each as "<n>.  <step>" on its own line; empty for an index
// outside 0..2.
juce::String guideText (int app);

// The guide button's label: the sentence and the maker's web site's host ("" while the
// web site is not set).
juce::String guideButtonText();
}
