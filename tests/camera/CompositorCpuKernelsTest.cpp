// The CPU compositor's kernels against a slow reference: the same records, the formulas
// worked in double precision pixel by pixel, with samplers of its own.
#include <gtest/gtest.h>
#include "camera/linux/CpuKernels.h"
#include "KernelReference.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using namespace zvcam;
using namespace zvcam::cpukernels;

namespace
{
using namespace zvcam::kernelref;

D4 refComposite (const Params& p, const Inputs& in, int x, int y)
{
    const double W = p.out.x, H = p.out.y, px = x + 0.5, py = y + 0.5, u = px / W, v = py / H;
    D4 base { 0.04, 0.055, 0.086, 1 };
    if (p.flags.x > 0.5f && in.background.count > 0)
    {
        const double bu = ((u - 0.5 - p.bg2.x) / p.bg2.z + 0.5) * p.bg.x + p.bg.z;
        const double bv = ((v - 0.5 - p.bg2.y) / p.bg2.z + 0.5) * p.bg.y + p.bg.w;
        base = refLevels (in.background, bu, bv, p.bg2.w);
    }
    base.r *= 1 - p.flags.w;
    base.g *= 1 - p.flags.w;
    base.b *= 1 - p.flags.w;
    refStickers (in, px, py, true, base);
    D4 out = base;
    double q0 = (u - 0.5 - p.cam.x) * W, q1 = (v - 0.5 - p.cam.y) * H;
    const double r0 = q0 * p.camRot.x - q1 * p.camRot.y, r1 = q0 * p.camRot.y + q1 * p.camRot.x;
    double cu = (r0 / W / p.cam.z + 0.5) * p.cover.x + p.cover.z;
    const double cv = (r1 / H / p.cam.z + 0.5) * p.cover.y + p.cover.w;
    if (p.cam.w > 0.5f)
        cu = 1 - cu;
    if (p.key2.z > 0.5f && in.camera.valid() && cu >= 0 && cu <= 1 && cv >= 0 && cv <= 1)
    {
        D4 c;
        const double a = refCamera (p, in, cu, cv, c);
        out = { base.r + (c.r - base.r) * a, base.g + (c.g - base.g) * a, base.b + (c.b - base.b) * a, 1 };
    }
    refStickers (in, px, py, false, out);
    return out;
}

// Every pixel of the kernel's picture within 2/255 of the reference; the worst one named.
void expectNearReference (const Params& p, const Inputs& in, const char* what)
{
    const int w = (int) p.out.x, h = (int) p.out.y;
    std::vector<uint8_t> out ((size_t) w * 4 * (size_t) h);
    std::vector<float> scratch ((size_t) w * 4);
    compositeRows (p, in, out.data(), (size_t) w * 4, 0, h, scratch.data());
    // Where the processor has gathers, the plain loops draw the same bytes without them.
    if (allowGathers (false))
    {
        std::vector<uint8_t> plain (out.size());
        compositeRows (p, in, plain.data(), (size_t) w * 4, 0, h, scratch.data());
        EXPECT_TRUE (plain == out) << what << " " << w << "x" << h;
    }
    allowGathers (true);
    double worst = 0;
    int wx = 0, wy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto r = refComposite (p, in, x, y);
            const uint8_t* o = out.data() + (size_t) y * (size_t) w * 4 + (size_t) x * 4;
            const double e = std::max ({ std::abs (o[2] / 255.0 - cl (r.r)), std::abs (o[1] / 255.0 - cl (r.g)), std::abs (o[0] / 255.0 - cl (r.b)) });
            if (e > worst)
                worst = e, wx = x, wy = y;
            ASSERT_EQ (o[3], 255);
        }
    EXPECT_LE (worst, 2.0 / 255.0) << what << " " << w << "x" << h << " worst at " << wx << "," << wy;
}

// A person's mask as the segmenter gives it: 0 around her, 255 inside, a soft edge between
// (whole runs of camera and of background along the rows, and the blends at the edge).
Pic figure (int w, int h)
{
    Pic p { w, h, 1, {} };
    p.bytes.assign (p.stride() * (size_t) h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double d = std::hypot ((x - 0.55 * w) / (0.25 * w), (y - 0.6 * h) / (0.45 * h));
            p.bytes[(size_t) y * p.stride() + (size_t) x] = (uint8_t) std::lround (std::clamp ((1.1 - d) / 0.2, 0.0, 1.0) * 255.0);
        }
    return p;
}

struct Fixture
{
    Pic camera = cameraPicture (64, 36);
    Pic background = noise (40, 30, 4, 11, false);
    Pic mask = noise (48, 27, 1, 3);
    Pic person = noise (48, 27, 1, 5);
    Pic outline = figure (48, 27);
    Pic pictures[3] = { noise (20, 20, 4, 21), noise (30, 12, 4, 22), noise (8, 16, 4, 23) };
    std::vector<Pic> levels = smallerLevels (background);
};
}

TEST (CpuKernels, CompositeMatchesTheReferenceInBothOrientations)
{
    Fixture f;
    struct Case
    {
        const char* name;
        std::function<void (Scene&)> scene;
        bool background = false, mask = false, person = false, pictures = false;
        float blurLevel = 0.0f;
        float gains[3] { 1, 1, 1 };
        bool outline = false;   // the person mask is a figure rather than noise
    };
    const std::vector<Case> cases {
        { "cover", [] (Scene&) {} },
        { "rotated, scaled, moved", [] (Scene& s) { s.camera.rotate = 33; s.camera.scale = 0.7f; s.camera.x = 0.1f; s.camera.y = -0.15f; }, true },
        { "mirror", [] (Scene& s) { s.camera.mirror = true; s.camera.rotate = -12; }, true },
        { "drawn mask", [] (Scene&) {}, true, true },
        { "person alone", [] (Scene& s) { s.camera.mask.personMode = PersonMode::ai; }, true, true, true },
        { "person with drawn", [] (Scene& s) { s.camera.mask.personMode = PersonMode::aiDrawn; s.camera.mask.shapes.push_back ({ false, { { 0, 0 }, { 1, 0 }, { 1, 1 } } }); }, true, true, true },
        { "key with spill", [] (Scene& s) { s.camera.chroma.enabled = true; s.camera.chroma.similarity = 0.2f; s.camera.chroma.smoothness = 0.1f; s.camera.chroma.spill = 0.8f; }, true, true },
        { "key of zero smoothness", [] (Scene& s) { s.camera.chroma.enabled = true; s.camera.chroma.keyColour = { 200, 40, 30 }; s.camera.chroma.smoothness = 0; }, true },
        { "colour", [] (Scene& s) { s.camera.color = { false, 0.4f, -0.6f, 0.5f, 0.7f }; }, true, false, false, false, 0.0f, { 0.875f, 1.05f, 1.125f } },
        { "blurred, dimmed, zoomed background", [] (Scene& s) { s.background.dim = 0.5f; s.background.zoom = 1.6f; s.background.offset = { 0.1f, -0.05f }; s.camera.scale = 0.5f; }, true, false, false, false, 2.6f },
        { "pictures behind and over", [] (Scene& s) { s.camera.scale = 0.8f; }, true, true, false, true },
        { "person's figure", [] (Scene& s) { s.camera.mask.personMode = PersonMode::ai; }, true, false, true, false, 0.0f, { 1, 1, 1 }, true },
        { "person's figure on a turned camera with pictures", [] (Scene& s) { s.camera.mask.personMode = PersonMode::ai; s.camera.rotate = 20; s.camera.scale = 0.8f; },
          true, false, true, true, 0.0f, { 1, 1, 1 }, true },
        { "person's figure with drawn", [] (Scene& s) { s.camera.mask.personMode = PersonMode::aiDrawn; s.camera.mask.shapes.push_back ({ false, { { 0, 0 }, { 1, 0 }, { 1, 1 } } }); },
          false, true, true, false, 0.0f, { 1, 1, 1 }, true },
        // Several mask texels a pixel: the masks' columns spread wider than a row's loads.
        { "person's figure on a small camera", [] (Scene& s) { s.camera.mask.personMode = PersonMode::ai; s.camera.scale = 0.15f; s.camera.x = 0.2f; },
          true, false, true, false, 0.0f, { 1, 1, 1 }, true },
    };
    for (const auto& c : cases)
        for (const auto& [w, h] : { std::pair { 96, 54 }, std::pair { 54, 96 } })
        {
            Scene scene;
            c.scene (scene);
            FrameFacts facts;
            facts.width = w;
            facts.height = h;
            facts.seconds = 1.25;
            facts.cameraWidth = f.camera.width;
            facts.cameraHeight = f.camera.height;
            if (c.background)
                facts.backgroundWidth = f.background.width, facts.backgroundHeight = f.background.height;
            facts.backgroundLevel = c.blurLevel;
            std::copy (c.gains, c.gains + 3, facts.gains);
            facts.personUsed = c.person;
            Inputs in;
            in.camera = f.camera.plane();
            if (c.background)
                in.background = levelsOf (f.background, f.levels);
            if (c.mask)
                in.mask = f.mask.plane();
            if (c.person)
                in.person = c.outline ? f.outline.plane() : f.person.plane();
            Sticker stickers[3];
            Plane planes[3];
            if (c.pictures)
            {
                ForegroundItem behind { "a", 0.3f, 0.8f, 0.4f, 0, 0.5f, true, true };
                ForegroundItem turned { "b", 0.6f, 0.5f, 0.5f, 90, 0, true, false };
                ForegroundItem over { "c", 0.8f, 1.0f, 0.2f, -20, 0.3f, true, false };
                const ForegroundItem items[3] { behind, turned, over };
                for (int i = 0; i < 3; ++i)
                {
                    stickers[i] = makeSticker (items[i], i, f.pictures[i].width, f.pictures[i].height, w, h, facts.seconds);
                    planes[i] = f.pictures[i].plane();
                }
                in.stickers = stickers;
                in.pictures = planes;
                in.pictureCount = 3;
                facts.pictures = 3;
            }
            const auto p = makeParams (scene, facts);
            expectNearReference (p, in, c.name);
        }
}

TEST (CpuKernels, CropsAndPicturePlacesFollowTheScene)
{
    // A 16:9 camera on a portrait frame: the middle 31.6 % of its width fills it.
    Scene scene;
    FrameFacts facts;
    facts.width = 1080;
    facts.height = 1920;
    facts.cameraWidth = 1280;
    facts.cameraHeight = 720;
    const auto p = makeParams (scene, facts);
    EXPECT_FLOAT_EQ (p.cover.x, 0.31640625f);
    EXPECT_FLOAT_EQ (p.cover.y, 1.0f);
    EXPECT_FLOAT_EQ (p.cover.z, 0.341796875f);
    EXPECT_FLOAT_EQ (p.cover.w, 0.0f);
    EXPECT_EQ (p.key2.z, 1.0f);
    EXPECT_EQ (p.key2.y, 1.0f);   // the default key is green

    // A square picture of half the width standing on the bottom edge.
    ForegroundItem item { "x", 0.5f, 1.0f, 0.5f, 0, 0, true, false };
    const auto s = makeSticker (item, 0, 200, 200, 1080, 1920, 0.0);
    EXPECT_FLOAT_EQ (s.a.x, 540.0f);
    EXPECT_FLOAT_EQ (s.a.y, 1650.0f);
    EXPECT_FLOAT_EQ (s.a.z, 270.0f);
    EXPECT_FLOAT_EQ (s.a.w, 270.0f);

    // The key's dominant channel, and the person mode only with the person mask in use.
    struct KeyCase { Rgb8 key; float dominant; };
    for (const auto& k : { KeyCase { { 200, 40, 30 }, 0 }, KeyCase { { 10, 200, 200 }, 1 }, KeyCase { { 10, 20, 200 }, 2 }, KeyCase { { 90, 90, 90 }, 0 } })
    {
        scene.camera.chroma.keyColour = k.key;
        EXPECT_EQ (makeParams (scene, facts).key2.y, k.dominant);
    }
    scene.camera.mask.personMode = PersonMode::aiDrawn;
    EXPECT_EQ (makeParams (scene, facts).person.x, 0.0f);
    facts.personUsed = true;
    EXPECT_EQ (makeParams (scene, facts).person.x, 1.0f);   // no drawn shapes
    scene.camera.mask.shapes.push_back ({ false, { { 0, 0 }, { 1, 0 }, { 1, 1 } } });
    EXPECT_EQ (makeParams (scene, facts).person.x, 2.0f);
}

TEST (CpuKernels, RefineUpscaleAndAverageMatchTheirFormulas)
{
    Fixture f;
    // A mask coarser than the output, and masks of the output's own size (whose taps land on
    // texel centres; there the edges repeat the outermost pixels, so only the inside is
    // held to the formula), refined in bands of 16 rows as the compositor does. A person's
    // outline has wide flat parts (0 outside, 255 inside, a background of 1s and 2s) around
    // a hard and a soft edge: the filter's reach at the edges and across the bands shows.
    Pic outline { 96, 54, 1, {} };
    outline.bytes.assign (outline.stride() * 54, 0);
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const double d = std::hypot ((x - 50) / 22.0, (y - 30) / 17.0);
            const int ramp = (int) std::lround (std::clamp ((1.1 - d) / 0.25, 0.0, 1.0) * 255.0);
            const int hard = x > 8 && x < 20 && y > 17 ? 255 : 0;
            outline.bytes[(size_t) y * outline.stride() + (size_t) x] = (uint8_t) std::max ({ ramp, hard, 1 + (x * 7 + y * 3) % 2 });
        }
    const struct { const char* name; Pic low; } masks[] = {
        { "coarser", noise (12, 7, 1, 9) }, { "own size", noise (96, 54, 1, 9) }, { "outline", outline },
    };
    for (const auto& [name, low] : masks)
    {
        SCOPED_TRACE (name);
        const int w = 96, h = 54;
        const juce::Point<int> size (low.width, low.height);
        const int margin = size.x == w ? 2 : 0;
        std::vector<uint8_t> refined ((size_t) w * (size_t) h);
        for (int y0 = 0; y0 < h; y0 += 16)
            refinePersonRows (low.plane(), f.camera.plane(), refined.data(), (size_t) w, w, h, y0, std::min (h, y0 + 16));
        double worst = 0;
        for (int y = margin; y < h - margin; ++y)
            for (int x = margin; x < w - margin; ++x)
            {
                const double u = (x + 0.5) / w, v = (y + 0.5) / h;
                const auto c0 = ref4 (f.camera.plane(), u, v);
                double sum = 0, wsum = 0;
                for (int j = -2; j <= 2; ++j)
                    for (int i = -2; i <= 2; ++i)
                    {
                        const double su = u + i / (double) size.x, sv = v + j / (double) size.y;
                        const auto c = ref4 (f.camera.plane(), su, sv);
                        const double d2 = (c.r - c0.r) * (c.r - c0.r) + (c.g - c0.g) * (c.g - c0.g) + (c.b - c0.b) * (c.b - c0.b);
                        const double wt = std::exp (-(i * i + j * j) / 4.5) * std::exp (-d2 * 50);
                        sum += ref4 (low.plane(), su, sv).r * wt;
                        wsum += wt;
                    }
                worst = std::max (worst, std::abs (refined[(size_t) (y * w + x)] / 255.0 - sum / std::max (wsum, 0.00001)));
            }
        EXPECT_LE (worst, 2.0 / 255.0);
    }

    // A mask finer than the refinement's size brought to it: bilinear, texel centres; also
    // one of several texels a pixel.
    {
        const auto fine = noise (192, 108, 1, 13);
        const int w = 96, h = 54;
        for (const auto& finer : { fine, noise (430, 250, 1, 14) })
        {
            std::vector<uint8_t> resampled ((size_t) w * (size_t) h);
            resampleMaskRows (finer.plane(), resampled.data(), (size_t) w, w, h, 0, h);
            double worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    worst = std::max (worst, std::abs (resampled[(size_t) (y * w + x)] / 255.0 - ref4 (finer.plane(), (x + 0.5) / w, (y + 0.5) / h).r));
            EXPECT_LE (worst, 1.0 / 255.0) << finer.width;
        }

        // Refined from a finer mask (noise; a figure; stripes 5 rows high at the refined
        // size, one of them ending two rows above a band, so that a band reading too few
        // rows would call its first row flat) in bands of 16 rows, each band resampling the
        // rows it reads: the same bytes as refining the whole resampled mask.
        Pic stripes { 192, 108, 1, {} };
        stripes.bytes.assign (stripes.stride() * 108, 0);
        for (int y = 0; y < 108; ++y)
            std::fill_n (stripes.bytes.begin() + (std::ptrdiff_t) ((size_t) y * stripes.stride()), 192, (uint8_t) ((y / 10) % 2 == 0 ? 255 : 0));
        for (const auto& finer : { fine, figure (192, 108), stripes })
        {
            std::vector<uint8_t> whole ((size_t) w * (size_t) h), direct (whole.size()), viaWhole (whole.size());
            resampleMaskRows (finer.plane(), whole.data(), (size_t) w, w, h, 0, h);
            const Plane wholePlane { whole.data(), w, h, (size_t) w, 1 };
            for (int y0 = 0; y0 < h; y0 += 16)
            {
                refinePersonRows (finer.plane(), f.camera.plane(), direct.data(), (size_t) w, w, h, y0, std::min (h, y0 + 16));
                refinePersonRows (wholePlane, f.camera.plane(), viaWhole.data(), (size_t) w, w, h, y0, std::min (h, y0 + 16));
            }
            EXPECT_TRUE (direct == viaWhole);
        }
    }

    // The reduced picture stretched to the output size.
    const auto source = noise (48, 27, 4, 4, false);
    std::vector<uint8_t> big ((size_t) 101 * 4 * 57);
    upscaleRows (source.plane(), big.data(), 101 * 4, 101, 57, 0, 57);
    if (allowGathers (false))
    {
        std::vector<uint8_t> plain (big.size());
        upscaleRows (source.plane(), plain.data(), 101 * 4, 101, 57, 0, 57);
        EXPECT_TRUE (plain == big);
    }
    allowGathers (true);
    double worst = 0;
    for (int y = 0; y < 57; ++y)
        for (int x = 0; x < 101; ++x)
        {
            const auto r = ref4 (source.plane(), (x + 0.5) / 101, (y + 0.5) / 57);
            const uint8_t* o = big.data() + (size_t) (y * 101 + x) * 4;
            worst = std::max ({ worst, std::abs (o[2] / 255.0 - r.r), std::abs (o[0] / 255.0 - r.b), std::abs (o[3] / 255.0 - r.a) });
        }
    EXPECT_LE (worst, 1.0 / 255.0);

    // The plain mean of the channels.
    Pic flat { 7, 5, 4, {} };
    flat.bytes.assign (flat.stride() * 5, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
        {
            uint8_t* px = flat.bytes.data() + (size_t) y * flat.stride() + (size_t) x * 4;
            px[0] = 153, px[1] = 102, px[2] = 51, px[3] = 255;
        }
    float rgb[3];
    ASSERT_TRUE (average (flat.plane(), rgb));
    EXPECT_NEAR (rgb[0], 0.2f, 1e-6f);
    EXPECT_NEAR (rgb[1], 0.4f, 1e-6f);
    EXPECT_NEAR (rgb[2], 0.6f, 1e-6f);
    EXPECT_FALSE (average (Plane {}, rgb));
}

TEST (CpuKernels, HostileValuesStayInsideThePictures)
{
    // NaN, infinite and huge scene values: every index is clamped, nothing is read outside.
    Fixture f;
    const float bad[] = { std::nanf (""), INFINITY, -INFINITY, 1.0e30f, -1.0e30f };
    for (const float v : bad)
    {
        Scene scene;
        scene.camera.x = scene.camera.y = scene.camera.rotate = scene.camera.scale = v;
        scene.background.zoom = scene.background.offset.x = scene.background.dim = v;
        scene.camera.color.exposure = scene.camera.color.contrast = v;
        scene.camera.chroma = { true, { 0, 255, 0 }, v, v, v };
        FrameFacts facts;
        facts.width = 40;
        facts.height = 30;
        facts.cameraWidth = f.camera.width;
        facts.cameraHeight = f.camera.height;
        facts.backgroundWidth = f.background.width;
        facts.backgroundHeight = f.background.height;
        facts.backgroundLevel = v;
        Inputs in;
        in.camera = f.camera.plane();
        in.background.level[0] = f.background.plane();
        in.background.count = 1;
        in.mask = f.mask.plane();
        ForegroundItem item { "x", v, v, v, v, v, true, false };
        Sticker s = makeSticker (item, 0, 20, 20, 40, 30, v);
        Plane pic = f.pictures[0].plane();
        in.stickers = &s;
        in.pictures = &pic;
        in.pictureCount = 1;
        auto p = makeParams (scene, facts);
        std::vector<float> scratch (40 * 4);
        EXPECT_TRUE (writesStayInside (40 * 4 * 30, [&] (uint8_t* out) { compositeRows (p, in, out, 160, 0, 30, scratch.data()); }))
            << "value " << v;
    }

    // A picture of sane size whose place is far outside the frame (or not a number) draws
    // nothing and costs no loop over its columns; a camera whose rows are shorter than its
    // pixels is not read.
    FrameFacts facts;
    facts.width = 40;
    facts.height = 30;
    facts.cameraWidth = f.camera.width;
    facts.cameraHeight = f.camera.height;
    const auto p = makeParams (Scene {}, facts);
    auto draw = [&] (const Inputs& in)
    {
        std::vector<uint8_t> out (40 * 4 * 30);
        std::vector<float> scratch (40 * 4);
        compositeRows (p, in, out.data(), 160, 0, 30, scratch.data());
        return out;
    };
    const auto plain = draw (Inputs {});
    Plane pic = f.pictures[0].plane();
    for (const float x : { 1.0e30f, -1.0e30f, 3.0e9f, -3.0e9f })
        for (const float behind : { 0.0f, 1.0f })
        {
            const Sticker far { { x, 15.0f, 10.0f, 10.0f }, { 0.96f, 0.28f, 1.0f, behind } };
            Inputs in;
            in.stickers = &far;
            in.pictures = &pic;
            in.pictureCount = 1;
            EXPECT_TRUE (draw (in) == plain) << x;
        }
    Inputs shortRows;
    shortRows.camera = f.camera.plane();
    shortRows.camera.stride = 0;
    EXPECT_TRUE (draw (shortRows) == plain);
}

// The run samplers give each point the point samplers' values, bit for bit, with and
// without gathers: along one row of the picture (the loads in place of gathers), along it
// backwards, turned across rows, going back and forth on one row (which the loads must not
// take) and at edges and stray values.
TEST (CpuKernels, RunSamplersGiveThePointSamplersValues)
{
    Fixture f;
    const int n = 300;   // more than one run
    struct Points
    {
        const char* name;
        std::function<void (int, float&, float&)> at;
    };
    const std::vector<Points> sets {
        { "along a row", [] (int i, float& u, float& v) { u = 0.1f + 0.0023f * (float) i; v = 0.43f; } },
        { "backwards", [] (int i, float& u, float& v) { u = 0.9f - 0.0021f * (float) i; v = 0.61f; } },
        { "turned", [] (int i, float& u, float& v) { u = 0.05f + 0.003f * (float) i; v = 0.1f + 0.0027f * (float) i; } },
        { "back and forth", [] (int i, float& u, float& v) { u = 0.4f + 0.05f * (float) ((i * 7) % 5) - 0.003f * (float) (i % 3); v = 0.2f; } },
        { "edges and strays", [] (int i, float& u, float& v)
          {
              const float odd[] = { 0.0f, 1.0f, -0.3f, 1.7f, std::nanf (""), INFINITY, -INFINITY, 1.0e30f, 0.9999f, 0.5f };
              u = odd[i % 10], v = odd[(i / 10) % 10];
          } },
    };
    struct Setup
    {
        const char* name;
        bool mask, person, drawnToo, key;
    };
    const Setup setups[] = { { "plain", false, false, false, false }, { "drawn mask", true, false, false, false },
                             { "person", false, true, false, false }, { "person and drawn, keyed", true, true, true, true } };
    const auto levels = levelsOf (f.background, f.levels);
    for (const bool gathers : { true, false })
    {
        allowGathers (gathers);
        for (const auto& setup : setups)
            for (const auto& set : sets)
            {
                Scene scene;
                scene.camera.chroma = { setup.key, { 0, 255, 0 }, 0.2f, 0.1f, 0.3f };
                scene.camera.color = { false, 0.3f, 0.2f, 0.3f, 0.2f };
                FrameFacts facts;
                facts.width = 40;
                facts.height = 30;
                facts.cameraWidth = f.camera.width;
                facts.cameraHeight = f.camera.height;
                facts.personUsed = setup.person;
                if (setup.drawnToo)
                {
                    scene.camera.mask.personMode = PersonMode::aiDrawn;
                    scene.camera.mask.shapes.push_back ({ false, { { 0.2f, 0.1f }, { 0.8f, 0.1f }, { 0.5f, 1.0f } } });
                }
                const auto p = makeParams (scene, facts);
                const CameraLook look (p);
                Inputs in;
                in.camera = f.camera.plane();
                if (setup.mask)
                    in.mask = f.mask.plane();
                if (setup.person)
                    in.person = f.person.plane();
                std::vector<float> u (n), v (n), r (n), g (n), b (n), a (n);
                for (int i = 0; i < n; ++i)
                    set.at (i, u[(size_t) i], v[(size_t) i]);
                cameraPixels (p, look, in, u.data(), v.data(), n, r.data(), g.data(), b.data(), a.data());
                std::vector<float> lr (n), lg (n), lb (n);
                sampleLevelsAt (levels, u.data(), v.data(), n, 2.5f, lr.data(), lg.data(), lb.data());
                int wrong = 0, wrongLevels = 0;
                for (int i = 0; i < n; ++i)
                {
                    float rgb[3];
                    const float alpha = cameraPixel (p, look, in, u[(size_t) i], v[(size_t) i], rgb);
                    wrong += ! (rgb[0] == r[(size_t) i] && rgb[1] == g[(size_t) i] && rgb[2] == b[(size_t) i] && alpha == a[(size_t) i]);
                    const auto c = sampleLevels (levels, u[(size_t) i], v[(size_t) i], 2.5f);
                    wrongLevels += ! (c.x == lr[(size_t) i] && c.y == lg[(size_t) i] && c.z == lb[(size_t) i]);
                }
                EXPECT_EQ (wrong, 0) << setup.name << ", " << set.name << (gathers ? "" : ", without gathers");
                EXPECT_EQ (wrongLevels, 0) << set.name << (gathers ? "" : ", without gathers");
            }
    }
    allowGathers (true);
}
