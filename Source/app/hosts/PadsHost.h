#pragma once
// The application's host of the pads over its processor.
#include "pads/PadsHost.h"
#include <memory>

class CalvaneAudioProcessor;

std::unique_ptr<PadsHost> makePadsHost (CalvaneAudioProcessor& processor);
