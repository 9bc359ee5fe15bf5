#pragma once

// The precompiled header of core and dsp: the JUCE modules with no window, device or
// plug-in code (those areas know no window) and the standard headers, put in front of
// each of their source files (Source/CMakeLists.txt). It lives beside the areas, as
// JucePch.h does, so its includes count for no area's JUCE modules. Every file still
// includes what it uses itself.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
