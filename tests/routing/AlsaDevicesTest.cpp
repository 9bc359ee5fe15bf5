// Which ALSA PCMs lead back into the sound server, from ALSA configurations as desktops
// and users write them.
#include <gtest/gtest.h>
#include "routing/linux/AlsaDevices.h"

namespace
{
// A configuration like the ones PulseAudio's and PipeWire's ALSA plug-ins install, with
// a user's own PCMs on top.
const char* desktopConfig = R"alsa(
pcm.pulse { type pulse }
pcm.pipewire { type pipewire }
pcm.jack { type jack playback_ports { 0 system:playback_1 } }
pcm.!default { type pulse hint.description "Default ALSA Output (currently PulseAudio Sound Server)" }
pcm.card0 { type hw card 0 }
pcm.softcard { type plug slave.pcm "card0" }
pcm.viaserver { type plug slave.pcm "pulse" }
pcm.ratethenserver { type rate slave { pcm "viaserver" rate 48000 } }
pcm.split { type asym playback.pcm "card0" capture.pcm "pipewire" }
pcm.inplace { type plug slave.pcm { type pulse } }
pcm.loopa { type plug slave.pcm "loopb" }
pcm.loopb { type plug slave.pcm "loopa" }
)alsa";
}

TEST (AlsaDevices, PcmsThatEndInTheServerAreFoundThroughTheirSlaves)
{
    const struct { const char* pcm; bool leads; } cases[] = {
        { "default", true },          // the plug-in as the default device
        { "pulse", true },
        { "pipewire", true },
        { "jack", true },
        { "viaserver", true },        // a plug in front of the server
        { "ratethenserver", true },   // two steps, the slave written in place
        { "split", true },            // the server on one side only
        { "inplace", true },          // a slave defined where it is used
        { "card0", false },           // hardware
        { "softcard", false },        // a plug in front of hardware
        { "loopa", false },           // a circle of definitions ends, and leads nowhere
        { "nosuchpcm", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (soundserver::alsaPcmLeadsToSoundServer (c.pcm, desktopConfig), c.leads) << c.pcm;
}

TEST (AlsaDevices, WithoutTheServersPlugInDefaultIsHardware)
{
    EXPECT_FALSE (soundserver::alsaPcmLeadsToSoundServer ("default", "pcm.card0 { type hw card 0 }\npcm.!default { type plug slave.pcm \"card0\" }\n"));
    EXPECT_FALSE (soundserver::alsaPcmLeadsToSoundServer ("default", "this is { not a configuration"));
}
