#pragma once
// Pictures decoded in a child process: the program's helper `zorva-picture`, started anew
// for each picture (posix_spawn, so nothing of this multi-threaded process is copied into
// it unexecuted). The bytes go to it in a sealed memory file, the pixels come back in
// another; the child holds its own address space and processor time to caps, and it is
// killed when it has not answered by the deadline. Whatever the file makes the decoder do, this process
// spends on it no more than one picture's pixels, and no more time than the deadline.
#include <juce_graphics/juce_graphics.h>

namespace picturechild
{
// What a child decoding is held to.
struct Bounds
{
    juce::int64 maxPixels = 100 * 1000 * 1000;
    // The child's whole address space: its code, the bytes, the decoder's planes and the
    // picture. A 100-megapixel picture fits, with room for the decoder's own.
    juce::int64 maxChildBytes = (juce::int64) 1024 * 1024 * 1024;
    // The processor time the child may spend, all its threads together: a 48-megapixel
    // photograph takes about a second. Counted by the kernel, so a loaded machine, which
    // only makes the child wait, does not make a photograph fail.
    int maxCpuSeconds = 3;
    // The time it may take from start to end, waiting included: the bound for a child
    // that waits on something instead of decoding.
    int deadlineMs = 10000;
};

// The HEIF picture of the bytes, decoded by the helper; a null image when the helper
// refuses it, fails, runs out of its memory, or is not done by the deadline, and when
// the helper program is missing.
juce::Image decodeHeif (const void* data, size_t size, const Bounds& bounds);

// The helper program: by default `zorva-picture` beside the program (or in its libexec
// folder). A program that is not the studio (a test program) names the one it was built
// with; nothing read from outside ever does.
juce::File decoderProgram();
void setDecoderProgram (const juce::File& program);

// The child's side, the helper's whole main: reads the bytes from descriptor 0, writes
// the picture to descriptor 1. `argv` holds the bounds its parent gave.
int serve (int argc, char** argv);
}
