// The camera's platform entry points on Linux. The back end is chosen here, above both
// kinds: the real one, and the one with a synthetic camera that the studio's tests run
// the real program on.
#include "camera/CameraPlatform.h"
#include "camera/linux/BackendLinux.h"
#include "camera/linux/TestVideoBackend.h"
#include "camera/linux/VirtualCameraInstaller.h"

namespace zvcam
{
std::unique_ptr<VideoBackend> makePlatformBackend()
{
    if (const auto test = juce::SystemStats::getEnvironmentVariable (TestVideoBackend::environmentVariable, {}); test.isNotEmpty())
        return makeTestVideoBackend (TestVideoBackend::optionsFrom (test));
    return makeBackendLinux (linuxParts());
}

void runPlatformDeveloperSwitches()
{
    VirtualCameraInstaller::runDeveloperSwitch();
}
}
