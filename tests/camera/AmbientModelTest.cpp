// The ambient model's scene operations: which effects are drawn, when the camera counts
// as cut out, where the spectrum visual sits and how switching its style keeps its size.
#include <gtest/gtest.h>

#include "camera/AmbientModel.h"

namespace
{
using namespace zvcam;
using namespace zvcam::ambient;

void expectRect (const juce::Rectangle<float>& r, float x, float y, float w, float h)
{
    EXPECT_NEAR (r.getX(), x, 1e-6);
    EXPECT_NEAR (r.getY(), y, 1e-6);
    EXPECT_NEAR (r.getWidth(), w, 1e-6);
    EXPECT_NEAR (r.getHeight(), h, 1e-6);
}

MaskShape shape (bool subtract, int points)
{
    MaskShape s;
    s.subtract = subtract;
    for (int i = 0; i < points; ++i)
        s.points.push_back ({ 0.1f * (float) i, 0.5f });
    return s;
}
}

TEST (AmbientModel, TheTypesInTableOrder)
{
    const auto types = allTypes();
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (types[(size_t) i], (AmbientType) i);
        EXPECT_EQ (preset (types[(size_t) i]).type, types[(size_t) i]);
        EXPECT_EQ (preset (types[(size_t) i]).palette[0] >> 24, 0xffu);   // opaque colours
    }
    // Rising types have a negative speed; only the light leak is screen blended.
    EXPECT_LT (preset (AmbientType::hearts).fallSpeed, 0.0f);
    EXPECT_EQ (preset (AmbientType::lightLeak).blend, screen);
    EXPECT_EQ (preset (AmbientType::glitter).blend, additive);
    EXPECT_EQ (preset (AmbientType::rain).swatches[2], 0xff93c5fdu);
    EXPECT_STREQ (preset (AmbientType::bokeh).name, "Soft lights");
}

TEST (AmbientModel, AtMostTwoEffectsAreDrawn)
{
    Scene scene;
    auto add = [&] (AmbientType t, bool enabled)
    {
        auto e = makeEffect (t, 1);
        e.enabled = enabled;
        if (t == AmbientType::unknown)
            e.type = AmbientType::unknown;
        scene.ambient.push_back (e);
    };
    add (AmbientType::rain, true);
    add (AmbientType::snow, false);
    add (AmbientType::unknown, true);
    add (AmbientType::hearts, true);
    add (AmbientType::glitter, true);
    const auto drawn = drawnEffects (scene);
    ASSERT_EQ (drawn.size(), 2u);
    EXPECT_EQ (drawn[0].type, AmbientType::rain);
    EXPECT_EQ (drawn[1].type, AmbientType::hearts);
    EXPECT_TRUE (drawnEffects (Scene()).empty());
}

TEST (AmbientModel, WhereTheSpectrumSits)
{
    struct Case
    {
        const char* what;
        Orientation orientation;
        SpectrumStyle style;
        bool chroma;
        PersonMode person;
        std::vector<MaskShape> shapes;
        std::array<float, 4> rect;
    };
    const Case cases[] = {
        { "portrait, nothing cut out", Orientation::portrait, SpectrumStyle::bars, false, PersonMode::off, {}, { 0.06f, 0.60f, 0.88f, 0.04f } },
        { "portrait, person cut out", Orientation::portrait, SpectrumStyle::wave, false, PersonMode::ai, {}, { 0.06f, 0.56f, 0.88f, 0.08f } },
        { "portrait, chroma key", Orientation::portrait, SpectrumStyle::bars, true, PersonMode::off, {}, { 0.06f, 0.56f, 0.88f, 0.08f } },
        { "portrait, a drawn keep shape", Orientation::portrait, SpectrumStyle::bars, false, PersonMode::off, { shape (false, 3) }, { 0.06f, 0.56f, 0.88f, 0.08f } },
        { "portrait, a two-point shape and a hole", Orientation::portrait, SpectrumStyle::bars, false, PersonMode::off,
          { shape (false, 2), shape (true, 5) }, { 0.06f, 0.60f, 0.88f, 0.04f } },
        { "landscape", Orientation::landscape, SpectrumStyle::bars, true, PersonMode::off, {}, { 0.05f, 0.84f, 0.9f, 0.11f } },
        { "landscape ring", Orientation::landscape, SpectrumStyle::ring, false, PersonMode::off, {}, { 0.35f, 0.4666667f, 0.3f, 0.5333333f } },
        { "portrait ring", Orientation::portrait, SpectrumStyle::ring, false, PersonMode::off, {}, { 0.35f, 0.535625f, 0.3f, 0.16875f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scene scene;
        scene.output.orientation = c.orientation;
        scene.spectrum.style = c.style;
        scene.camera.chroma.enabled = c.chroma;
        scene.camera.mask.personMode = c.person;
        scene.camera.mask.shapes = c.shapes;
        expectRect (spectrumRect (scene), c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    }

    Scene custom;
    custom.spectrum.customRect = true;
    custom.spectrum.rect = { 0.2f, 0.3f, 0.4f, 0.05f };
    custom.spectrum.style = SpectrumStyle::ring;
    expectRect (spectrumRect (custom), 0.2f, 0.3f, 0.4f, 0.05f);
}

TEST (AmbientModel, SwitchingTheStyleKeepsTheSizeOfEachFamily)
{
    // A custom line in a portrait scene becomes a ring around its centre and back.
    Scene scene;
    scene.spectrum.customRect = true;
    scene.spectrum.rect = { 0.1f, 0.5f, 0.8f, 0.1f };
    setSpectrumStyle (scene, SpectrumStyle::ring);
    expectRect (scene.spectrum.rect, 0.35f, 0.465625f, 0.3f, 0.16875f);
    EXPECT_FLOAT_EQ (scene.spectrum.lineSize.w, 0.8f);
    EXPECT_FLOAT_EQ (scene.spectrum.lineSize.h, 0.1f);
    setSpectrumStyle (scene, SpectrumStyle::bars);
    expectRect (scene.spectrum.rect, 0.1f, 0.5f, 0.8f, 0.1f);
    EXPECT_FLOAT_EQ (scene.spectrum.ringWidth, 0.3f);

    // The same style changes nothing, not even the remembered sizes.
    scene.spectrum.lineSize = { 0.5f, 0.2f };
    setSpectrumStyle (scene, SpectrumStyle::bars);
    EXPECT_EQ (scene.spectrum.lineSize.w, 0.5f);
    // Between bars and wave a custom rectangle stays where it is.
    setSpectrumStyle (scene, SpectrumStyle::wave);
    expectRect (scene.spectrum.rect, 0.1f, 0.5f, 0.8f, 0.1f);
    EXPECT_EQ (scene.spectrum.style, SpectrumStyle::wave);

    // A remembered ring width, kept square in pixels and inside the frame; a tall line
    // without a remembered width gives a ring as wide as its height allows.
    Scene land;
    land.output.orientation = Orientation::landscape;
    land.spectrum.customRect = true;
    land.spectrum.rect = { 0.0f, 0.9f, 0.3f, 0.1f };
    land.spectrum.ringWidth = 0.45f;
    setSpectrumStyle (land, SpectrumStyle::ring);
    expectRect (land.spectrum.rect, 0.0f, 0.2f, 0.45f, 0.8f);
    land.spectrum.ringWidth = 0.7f;    // too wide to stay square: as wide as the frame is high
    land.spectrum.style = SpectrumStyle::bars;
    land.spectrum.rect = { 0.0f, 0.9f, 0.3f, 0.1f };
    setSpectrumStyle (land, SpectrumStyle::ring);
    expectRect (land.spectrum.rect, 0.0f, 0.0f, 0.5625f, 1.0f);
    Scene tall;
    tall.spectrum.customRect = true;
    tall.spectrum.rect = { 0.3f, 0.2f, 0.4f, 0.3f };
    setSpectrumStyle (tall, SpectrumStyle::ring);
    EXPECT_NEAR (tall.spectrum.rect.getWidth(), 0.3f / 0.5625f, 1e-6);
    EXPECT_NEAR (tall.spectrum.rect.getHeight(), 0.3f, 1e-6);

    // Without a custom rectangle only the style and the sizes change; back to a line
    // without a remembered size takes the default's.
    Scene plain;
    setSpectrumStyle (plain, SpectrumStyle::ring);
    EXPECT_FALSE (plain.spectrum.customRect);
    EXPECT_FLOAT_EQ (plain.spectrum.lineSize.w, 0.88f);
    EXPECT_FLOAT_EQ (plain.spectrum.lineSize.h, 0.04f);
    Scene back;
    back.spectrum.customRect = true;
    back.spectrum.style = SpectrumStyle::ring;
    back.spectrum.rect = { 0.35f, 0.4f, 0.3f, 0.16875f };
    setSpectrumStyle (back, SpectrumStyle::wave);
    expectRect (back.spectrum.rect, 0.06f, 0.464375f, 0.88f, 0.04f);
}
