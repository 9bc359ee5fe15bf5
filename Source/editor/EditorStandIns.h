#pragma once
// Small stand-ins for the windows and services the main window holds whose own
// subsystems arrive later. Each keeps the names, constructor, callbacks and fields the
// main window uses, so those subsystems fill in the insides without changing callers;
// until then they show nothing and do nothing beyond what is noted.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>
#include "ui/HeaderPopover.h"
#include "karaoke/ScoreHub.h"          // the score hub behind the "Score" button
#include "routing/CalibrationOverlay.h"   // the Auto Mic Setup wizard
#include "routing/DeviceGuardian.h"
#include "presets/CommunityPage.h"
#include "presets/PresetPicker.h"   // the real preset picker and star, no longer stand-ins
#include "editor/EdgeBar.h"          // the compact-mode bar
#include "karaoke/KaraokeWindow.h"   // the Sing Karaoke window
#include "updates/NotificationCenter.h"
#include "updates/NotificationPanel.h"   // the bell list
#include "updates/UpdateModal.h"         // the update dialog
#include "updates/UpdatePopover.h"       // the update card under the version chip
#include "pads/QuickControlsPanel.h"   // the real quick controls strip
#include "pads/SoundEffectsWindow.h"   // the PK Sound Effects window
#include "takes/FloatingRecorder.h"    // the floating record pill
#include "takes/RecordingsBrowser.h"   // the recordings browser
#include "pages/SettingsPanel.h"       // the Settings dialog's frame

class CalvaneAudioProcessor;
class ModernLookAndFeel;
class StudioModal;

//==============================================================================
// The assistant's controller, its chat panel and the change glow (Source/assistant).
#include "assistant/AssistantController.h"
#include "assistant/ChangeGlow.h"
