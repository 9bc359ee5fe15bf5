// The private Xvfb and second-client helpers of the interface tests, shared here for
// the window-manager test, which runs the main window on a display of its own.
#include "../ui/X11TestServer.cpp"
