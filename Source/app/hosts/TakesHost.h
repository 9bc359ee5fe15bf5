#pragma once
// The application's host of the take windows over its processor.
#include "takes/TakesHost.h"
#include <memory>

class CalvaneAudioProcessor;

std::unique_ptr<TakesHost> makeTakesHost (CalvaneAudioProcessor& processor);
