#pragma once
#include "routing/linux/SoundServer.h"

namespace soundserver
{
// Connects to the sound server named by the environment (PULSE_SERVER, or the user's
// own server) through libpulse, never starting one. Always returns an object; when no
// server answers it reports isConnected() false and says why.
std::shared_ptr<Server> connectPulse();

// How the I/O thread of the latest connection runs: "real-time (…)" or why it runs at
// normal priority; empty before a connection was made.
juce::String ioThreadPriorityNote();
}
