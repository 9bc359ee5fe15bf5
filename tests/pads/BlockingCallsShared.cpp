// The counting versions of the blocking C library calls, shared with the app tests,
// so the pads' real-time checks use the very same counter.
#include "../app/BlockingCalls.cpp"
