// The private Xvfb and second-client helpers of the interface tests, shared here for the
// tests of each area's wiring into the processor that open windows (tests/app/<area>).
#include "../ui/X11TestServer.cpp"
