#pragma once
// Small helpers of the camera tests: a scene from JSON text, a scene's file text.
#include <gtest/gtest.h>
#include "camera/SceneStore.h"
#include "core/compat/JsonText.h"
#include "support/JsonKeys.h"

namespace cameratest
{
// The scene that the reader makes of the text (which must be a scene it accepts).
inline zvcam::Scene sceneFrom (const juce::String& json)
{
    zvcam::Scene scene;
    const auto result = zvcam::scenestore::fromVar (jsontext::parseUntrusted (json), scene);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage() << "\n" << json;
    return scene;
}

// The text the scene file would hold.
inline juce::String fileText (const zvcam::Scene& scene)
{
    return jsontext::write (zvcam::scenestore::toVar (scene), jsontext::Layout::multiLine);
}

// The scene read from the text, written and parsed again.
inline juce::var writtenBack (const juce::String& json)
{
    return jsontext::parseUntrusted (fileText (sceneFrom (json)));
}

using zorvatest::keysOf;

inline bool writeBytes (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text, false, false, nullptr);
}
}
