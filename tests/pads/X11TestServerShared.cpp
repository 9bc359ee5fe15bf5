// The private Xvfb and second-client helpers of the interface tests, shared here for
// the hot-key tests, which grab keys on a display of their own.
#include "../ui/X11TestServer.cpp"
