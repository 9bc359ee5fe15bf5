#pragma once
// The application's host of the community presets over its processor.
#include "presets/CommunityHost.h"
#include <memory>

class CalvaneAudioProcessor;

std::unique_ptr<CommunityHost> makeCommunityHost (CalvaneAudioProcessor& processor);
