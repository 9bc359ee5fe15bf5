#pragma once
// The application's host of the Livestream studio over its processor.
#include "live/LiveHost.h"
#include <memory>

class CalvaneAudioProcessor;

std::unique_ptr<zvlive::LiveHost> makeLiveHost (CalvaneAudioProcessor& processor);
