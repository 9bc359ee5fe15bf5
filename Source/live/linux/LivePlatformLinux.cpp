#include "live/LivePlatform.h"
#include <sys/stat.h>

namespace zvlive::platform
{
// No video decoder is wired to the studio's thumbnails yet: every video answers with
// an invalid image, which the studio shows as a tile without a picture.
juce::Image videoThumbnail (const juce::File&, int)
{
    return {};
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

// Until the set-up help is written these open nothing and no state has a card or a
// guide step: callers then show their own texts.
void openCameraPrivacySettings() {}
void openVirtualCameraSettings() {}
bool virtualCameraStatus (zvcam::VirtualCameraState, bool, VirtualCameraStatus&) { return false; }
bool virtualCameraGuide (zvcam::VirtualCameraState, GuideStep&) { return false; }
}
