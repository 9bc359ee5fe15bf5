#pragma once

// The JUCE modules and standard headers nearly every file of the program includes,
// compiled once per build tree as a precompiled header (Source/CMakeLists.txt) and put
// in front of each source file of the areas that show windows (ui and above; core and
// dsp take JuceBasePch.h, which has no window module). It lives beside the areas, not in
// one, so its includes count for no area's JUCE modules. Every file still includes what
// it uses itself, so the program also builds with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON.
//
// A file that defines a JUCE_ macro before its JUCE includes (the X11 side of the
// interface sets JUCE_GUI_BASICS_INCLUDE_XHEADERS) must see the modules only after that
// definition: the build finds such files and compiles them without this header.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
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
