#pragma once
// The application's karaoke host over its processor.
#include "karaoke/KaraokeHost.h"
#include <memory>

class CalvaneAudioProcessor;

std::unique_ptr<KaraokeHost> makeKaraokeHost (CalvaneAudioProcessor& processor);
