#pragma once
// The application's host of the pages over its processor.
#include "pages/PagesHost.h"
#include <memory>

class CalvaneAudioProcessor;

std::unique_ptr<PagesHost> makePagesHost (CalvaneAudioProcessor& processor);
