#pragma once
// The application's hosts of the routing area over its processor: what Auto Mic Setup,
// the howl test and the audio prompts use, and what the routing screen and the audio
// status texts read.
#include "routing/MicSetupHost.h"
#include "routing/RoutingPanelHost.h"
#include <memory>

class CalvaneAudioProcessor;

std::unique_ptr<MicSetupHost> makeMicSetupHost (CalvaneAudioProcessor& processor);
std::unique_ptr<RoutingPanelHost> makeRoutingPanelHost (CalvaneAudioProcessor& processor);
