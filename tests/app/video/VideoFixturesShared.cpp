// The music video tests' MP4 readers, recording writer and export checks, shared here for
// the tests of the "Make a video" window over the processor's takes.
#include "../../video/Mp4Fixtures.cpp"
#include "../../video/RecordingMp4.cpp"
#include "../../video/RenderFixtures.cpp"
