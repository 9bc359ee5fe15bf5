// The counting stand-ins for blocking C library calls, shared with the app tests:
// this program checks the audio thread while the real recorder writes.
#include "app/BlockingCalls.cpp"
