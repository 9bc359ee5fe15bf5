/*
 * Draws one output picture per render call, on the processor, in bands of rows spread over worker
 * threads. The setters only leave their data behind: most store it under one mutex with a version
 * or a changed flag, the stage frame and crowd go straight to the stage state. A frame starts by
 * taking what is new in one short locked step, and the slow work (copying pixels, refining masks,
 * building blur levels, composing, stretching) then runs without that lock. What is costly to make
 * is kept between frames and made again only when its source changes. At the end the timings,
 * gains and size are published under the mutex for the query methods.
 */
#include "camera/linux/CompositorCpu.h"
#include "camera/DrawnMask.h"
#include "camera/Scene.h"
#include "camera/linux/AmbientKernels.h"
#include "camera/linux/BandWorkers.h"
#include "camera/linux/CpuKernels.h"
#include "camera/linux/PixelBuffer.h"
#include "camera/linux/StageKernel.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace zvcam
{
namespace
{
using cpukernels::Plane;

// Rows per unit of work. 1080 rows make (1080 + 15) / 16 = 68 bands, the last with 8 rows. The
// ambient frame is prepared with the same number, so its band index matches the one used when
// composing.
constexpr int bandRows = 16;
// Width asked for both camera masks; their height follows the camera's shape, so a 1920 x 1080
// camera gets 960 x 540.
constexpr int maskWidth = 960;

// Pixels the compositor keeps: a picture layer, a mask, a smaller level of the background.
struct OwnedPlane
{
    std::vector<uint8_t> bytes;
    // Points into `bytes`, so a copied OwnedPlane would still refer to the source's pixels. Call
    // resize or clear rather than changing `bytes` alone.
    Plane plane;

    // An unchanged size keeps the old pixels, so callers must overwrite every row; a new size
    // starts zeroed.
    void resize (int width, int height, int channels)
    {
        // Rows are rounded up to a multiple of 64 bytes: 1080 pixels of 4 channels are 4320 bytes
        // and get a stride of 4352. Copies must therefore go row by row.
        const size_t stride = ((size_t) std::max (width, 0) * (size_t) channels + 63) & ~(size_t) 63;
        if (plane.width != width || plane.height != height || plane.channels != channels)
            bytes.assign (stride * (size_t) std::max (height, 0), 0);
        // Set on each call, because assign may have moved the storage.
        plane = { bytes.data(), width, height, stride, channels };
    }
    void clear()
    {
        bytes.clear();
        // clear alone would keep the capacity; this asks for the memory back for a layer no longer
        // used.
        bytes.shrink_to_fit();
        plane = {};
    }
};

// A view that owns nothing: the buffer must outlive it. No buffer gives an empty plane, which the
// drawing code takes as an absent picture.
Plane planeOf (const PixelBuffer* b)
{
    return b != nullptr ? Plane { b->bytes, b->width, b->height, b->bytesPerRow, 4 } : Plane {};
}

// A deep copy in premultiplied ARGB: a juce::Image is a shared handle the caller may draw
// into later.
juce::Image ownCopy (const juce::Image& picture)
{
    if (! picture.isValid())
        return {};
    // convertedToFormat hands back the same shared pixels when the picture is already ARGB, so
    // createCopy is what separates them.
    return picture.convertedToFormat (juce::Image::ARGB).createCopy();
}

void copyImage (const juce::Image& image, OwnedPlane& into)
{
    // An invalid image empties the layer, which is how a caller removes a picture or a label.
    if (! image.isValid())
    {
        into.clear();
        return;
    }
    into.resize (image.getWidth(), image.getHeight(), 4);
    const juce::Image::BitmapData in (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        std::memcpy (into.bytes.data() + (size_t) y * into.plane.stride, in.getLinePointer (y), (size_t) image.getWidth() * 4);
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
}

// Two groups of members: those other threads write, guarded by `mutex`, and those only render and
// its helpers touch, without a lock. A new member has to go into the right group, and render must
// not run on two threads at once.
struct CompositorCpu::Impl
{
    explicit Impl (int helpers) : workers (helpers) {}

    BandWorkers workers;

    // Set by other threads, read by the render thread in one snapshot.
    mutable std::mutex mutex;
    Scene scene;
    // Starts one ahead of renderVersion, so the first frame copies the scene even if setScene was
    // not called.
    uint64_t sceneVersion = 1;
    std::vector<juce::Image> foreground;
    std::vector<char> foregroundChanged;
    std::shared_ptr<const PersonMask> personMask;
    bool autoColourAllowed = true;
    float scale = 1.0f;
    std::array<juce::Image, 4> labels;
    std::array<char, 4> labelsChanged {};
    int framesDrawn = 0;
    // Gathered since the last takeStats. The draw times cover composing and stretching;
    // renderMaxMs covers the whole render call.
    double drawSumMs = 0.0, drawMaxMs = 0.0, renderMaxMs = 0.0;
    std::array<float, 3> gains { 1.0f, 1.0f, 1.0f };
    std::pair<int, int> renderSize { 0, 0 };
    ambient::AmbientDraw ambientSet;   // the latest ambient draw, taken by the next frame
    bool ambientNew = false;

    // The render thread's own.
    Scene renderScene;
    uint64_t renderVersion = 0;
    std::vector<juce::Image> pendingPictures;
    std::vector<char> pendingChanged;
    std::vector<OwnedPlane> pictures;
    juce::String maskKeyHeld;
    uint64_t maskKeyVersion = 0;
    int maskKeyHeight = -1;
    OwnedPlane drawnMask;
    bool drawnMaskFull = false;   // 255 everywhere: the camera is drawn without it
    OwnedPlane refined;
    // The mask `refined` was made from. A mask is known by its object, not by its
    // sequence number: a new controller (another quality, Try again) numbers its masks
    // from 1 again, and by the number alone its mask could pass for the old one's, which
    // would then stay on the picture.
    std::shared_ptr<const PersonMask> refinedFrom;
    std::unique_ptr<PixelBufferPool> pool;
    std::unique_ptr<PixelBuffer> intermediate;
    FrameRef mipSource;
    std::vector<OwnedPlane> mips;
    std::vector<float> scratch;
    // Advanced by updateGains once per frame; multiples of 15 are the measuring frames.
    uint64_t frameCounter = 0;
    std::array<float, 3> renderGains { 1.0f, 1.0f, 1.0f };
    // Parallel to stickerPlanes: entry n of one belongs to entry n of the other.
    cpukernels::Sticker stickers[cpukernels::maxPictures];
    Plane stickerPlanes[cpukernels::maxPictures];
    ambient::AmbientDraw ambientDraw;
    ambientkernels::AmbientFrame ambientFrame;
    stagekernel::StageState stage;
    std::array<juce::Image, 4> pendingLabels;
    std::array<char, 4> pendingLabelsChanged {};
    OwnedPlane labelPlanes[4];

    // Under the lock only image handles are passed on, plus the scene when its version moved; the
    // pixels are copied later by uploadPictures, so setters wait briefly.
    void snapshot (std::shared_ptr<const PersonMask>& mask, float& s, bool& autoAllowed)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (renderVersion != sceneVersion)
        {
            renderScene = scene;
            renderVersion = sceneVersion;
        }
        mask = personMask;
        if (ambientNew)
        {
            // Swapped, not copied: both records keep their particle storage.
            std::swap (ambientDraw, ambientSet);
            // Without a newer draw the next frames keep showing the present one. The record
            // swapped out goes back to setAmbient, which overwrites both its block and its
            // particles.
            ambientNew = false;
        }
        s = scale;
        autoAllowed = autoColourAllowed;
        if (pendingPictures.size() < foreground.size())
        {
            pendingPictures.resize (foreground.size());
            pendingChanged.resize (foreground.size(), 0);
        }
        for (size_t i = 0; i < foreground.size(); ++i)
            if (foregroundChanged[i] != 0)
            {
                pendingPictures[i] = foreground[i];
                pendingChanged[i] = 1;
                // Cleared here and raised again by the setter: a picture set three times between
                // two frames is uploaded once, with its last content.
                foregroundChanged[i] = 0;
            }
        for (size_t i = 0; i < labels.size(); ++i)
            if (labelsChanged[i] != 0)
            {
                pendingLabels[i] = labels[i];
                pendingLabelsChanged[i] = 1;
                labelsChanged[i] = 0;
            }
    }

    void uploadPictures()
    {
        if (pictures.size() < pendingPictures.size())
            pictures.resize (pendingPictures.size());
        for (size_t i = 0; i < pendingPictures.size(); ++i)
            if (pendingChanged[i] != 0)
            {
                copyImage (pendingPictures[i], pictures[i]);
                // Drops only the render thread's handle; `foreground` still holds the image.
                pendingPictures[i] = {};
                pendingChanged[i] = 0;
            }
        for (size_t i = 0; i < pendingLabels.size(); ++i)
            if (pendingLabelsChanged[i] != 0)
            {
                copyImage (pendingLabels[i], labelPlanes[i]);
                pendingLabels[i] = {};
                pendingLabelsChanged[i] = 0;
            }
    }

    // Two checks spare the rasterising. The cheap one compares scene version and height; the
    // second compares the mask's key, so a scene change outside the mask, such as another blur,
    // costs only a key.
    void updateDrawnMask (int height)
    {
        if (maskKeyVersion == renderVersion && maskKeyHeight == height)
            return;
        maskKeyVersion = renderVersion;
        maskKeyHeight = height;
        const auto key = maskKey (renderScene.camera.mask, maskWidth, height);
        // The plane is tested too: after a failed raster the key matches but there is no mask, so
        // the next scene or height change tries again.
        if (key == maskKeyHeld && drawnMask.plane.valid())
            return;
        maskKeyHeld = key;
        const auto image = rasteriseMask (renderScene.camera.mask, maskWidth, height);
        // The pixel count is checked before the copies below rely on it. A raster that fails
        // leaves no mask, and the camera is then drawn without one.
        if (image.width < 1 || image.height < 1 || image.pixels.size() < (size_t) image.width * (size_t) image.height)
        {
            drawnMask.clear();
            drawnMaskFull = false;
            return;
        }
        drawnMask.resize (image.width, image.height, 1);
        for (int y = 0; y < image.height; ++y)
            std::memcpy (drawnMask.bytes.data() + (size_t) y * drawnMask.plane.stride,
                         image.pixels.data() + (size_t) y * (size_t) image.width, (size_t) image.width);
        // render passes an all-255 mask as no mask, which lets the row kernel treat the camera as
        // opaque and skip what lies under it.
        drawnMaskFull = std::all_of (image.pixels.begin(), image.pixels.end(), [] (uint8_t v) { return v == 255; });
    }

    // Whether the person mask is drawn this frame; refines a new mask once.
    bool updatePerson (const std::shared_ptr<const PersonMask>& mask, const Plane& camera, int height)
    {
        const auto& m = renderScene.camera.mask;
        // A green-screen key excludes the person mask. Forgetting the source as well makes the
        // mask be refined anew when it is switched back on.
        if (m.personMode == PersonMode::off || renderScene.camera.chroma.enabled)
        {
            refined.clear();
            refinedFrom.reset();
            return false;
        }
        // Checked before the plane over `alpha` is made, since the kernel reads width x height
        // bytes. The last refined mask is kept but not used in this frame.
        if (! camera.valid() || mask == nullptr || mask->width < 1 || mask->height < 1
            || mask->alpha.size() < (size_t) mask->width * (size_t) mask->height)
            return false;
        const bool resized = refined.plane.width != maskWidth || refined.plane.height != height;
        // A mask is refined against the camera picture of the frame it first appears in; later
        // frames reuse that result until a new mask or height arrives.
        if (resized || mask != refinedFrom)
        {
            // One pass over the bands: a mask finer than the refined one is brought to its
            // size band by band inside it (see refinePersonRows).
            const Plane given { mask->alpha.data(), mask->width, mask->height, (size_t) mask->width, 1 };
            const int bands = (height + bandRows - 1) / bandRows;
            refined.resize (maskWidth, height, 1);
            auto band = [&] (int b)
            {
                const int y0 = b * bandRows, y1 = std::min (height, y0 + bandRows);
                cpukernels::refinePersonRows (given, camera, refined.bytes.data(), refined.plane.stride, maskWidth, height, y0, y1);
            };
            workers.run (bands, band);
            // Holding the pointer keeps the old mask alive, so a new one cannot get the same
            // address and be mistaken for it.
            refinedFrom = mask;
        }
        return true;
    }

    // Nudges the camera's average colour halfway towards the background's. Between measuring
    // frames, or when the averages cannot be used, the last gains stay; when the feature is off or
    // a picture is missing they return to 1.
    void updateGains (const Plane& camera, const Plane& background, bool allowed)
    {
        if (camera.valid() && allowed && renderScene.camera.color.automatic && background.valid())
        {
            if (frameCounter % 15 == 0)
            {
                float bgAvg[3], camAvg[3];
                // A nearly black camera channel would make the ratio below huge or divide by zero.
                if (cpukernels::average (background, bgAvg) && cpukernels::average (camera, camAvg)
                    && std::min ({ camAvg[0], camAvg[1], camAvg[2] }) > 0.02f)
                    for (int c = 0; c < 3; ++c)
                    {
                        const float ratio = bgAvg[c] / camAvg[c];
                        // Half of the difference, with the ratio held to 0.75 .. 1.25, so gains
                        // stay within 0.875 .. 1.125. Background 0.3 over camera 0.25 is a ratio
                        // of 1.2 and a gain of 1.1.
                        renderGains[(size_t) c] = ratio < 0.75f ? 0.875f : 1.0f + (std::min (ratio, 1.25f) - 1.0f) * 0.5f;
                    }
            }
        }
        else
        {
            renderGains = { 1.0f, 1.0f, 1.0f };
        }
        ++frameCounter;
    }

    // The background and its smaller levels; the levels are made again only for a new
    // background buffer.
    cpukernels::MipPlanes backgroundLevels (const FrameRef& background, const Plane& plane, float blur, float& level)
    {
        cpukernels::MipPlanes m;
        level = 0.0f;
        if (! plane.valid())
            return m;
        m.level[0] = plane;
        m.count = 1;
        // Written as a negation so that NaN counts as no blur.
        if (! (blur > 0.01f))
        {
            // Forgetting the source makes the levels be built again when blur returns, even for
            // the same buffer.
            mipSource = {};
            return m;
        }
        if (mipSource.buffer != background.buffer)
        {
            mipSource = background;
            // The count first: each level reads the one before, so the list must not move
            // while they are made.
            int levels = 0;
            // Halves until 1 x 1, rounding down but not below 1: 1920 x 1080 gives 960 x 540, 480
            // x 270, 240 x 135, 120 x 67 and so on. The + 1 leaves room for the full-size level 0.
            for (int w = plane.width, h = plane.height; (w > 1 || h > 1) && levels + 1 < cpukernels::MipPlanes::maxLevels; ++levels)
                w = std::max (1, w / 2), h = std::max (1, h / 2);
            mips.resize ((size_t) levels);
            int w = plane.width, h = plane.height;
            const Plane* previous = &plane;
            for (auto& mip : mips)
            {
                w = std::max (1, w / 2);
                h = std::max (1, h / 2);
                mip.resize (w, h, 4);
                // The larger levels in bands on all the drawing threads (a video gives a
                // new picture every frame).
                const Plane& from = *previous;
                auto band = [&] (int b)
                {
                    const int y0 = b * bandRows, y1 = std::min (h, y0 + bandRows);
                    cpukernels::halveRows (from, mip.bytes.data(), mip.plane.stride, w, y0, y1);
                };
                // A level must be complete before the next is started, because the next one reads
                // it.
                workers.run ((h + bandRows - 1) / bandRows, band);
                previous = &mip.plane;
            }
        }
        for (const auto& mip : mips)
            m.level[m.count++] = mip.plane;
        // A fractional level mixes two neighbours: blur 0.4 gives 2.4, level 2 with 40% of level
        // 3. The kernel limits it to the last level there is.
        level = blur * 6.0f;
        return m;
    }

    // The scene's pictures (on a stage only those over the camera), then the stage's labels.
    int gatherStickers (int width, int height, double seconds, bool onStage)
    {
        int n = 0;
        const auto& layers = renderScene.foreground;
        for (size_t i = 0; i < layers.size() && n < cpukernels::maxPictures; ++i)
        {
            const auto& item = layers[i];
            // The scene may name a layer whose picture has not arrived or was removed; it is
            // skipped, not drawn empty.
            if (! item.visible || (onStage && item.behind) || i >= pictures.size() || ! pictures[i].plane.valid())
                continue;
            const auto& pic = pictures[i].plane;
            // Given the layer's own index, not n, because the sway's phase depends on it: hiding
            // one picture must not make the others jump.
            stickers[n] = cpukernels::makeSticker (item, (int) i, pic.width, pic.height, width, height, seconds);
            stickerPlanes[n] = pic;
            ++n;
        }
        if (onStage)
        {
            const Plane labels[4] { labelPlanes[0].plane, labelPlanes[1].plane, labelPlanes[2].plane, labelPlanes[3].plane };
            n = stage.addLabels (labels, stickers, stickerPlanes, n, width, height);
        }
        return n;
    }
};

CompositorCpu::CompositorCpu (int helpers) : impl (std::make_unique<Impl> (helpers)) {}
// Defined here because unique_ptr needs the complete Impl to delete it; the header only declares
// it.
CompositorCpu::~CompositorCpu() = default;

void CompositorCpu::setScene (const Scene& scene)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->scene = scene;
    ++impl->sceneVersion;
    // The list grows but does not shrink, so pictures already given survive a scene with fewer
    // layers.
    if (impl->foreground.size() < scene.foreground.size())
    {
        impl->foreground.resize (scene.foreground.size());
        impl->foregroundChanged.resize (scene.foreground.size(), 0);
    }
}

void CompositorCpu::setForeground (int index, const juce::Image& picture)
{
    if (index < 0 || index > 4096)
        return;
    // Copied before the lock is taken, so a large picture does not hold up the render thread.
    auto copy = ownCopy (picture);
    const std::lock_guard<std::mutex> lock (impl->mutex);
    if ((int) impl->foreground.size() <= index)
    {
        impl->foreground.resize ((size_t) index + 1);
        impl->foregroundChanged.resize ((size_t) index + 1, 0);
    }
    impl->foreground[(size_t) index] = std::move (copy);
    impl->foregroundChanged[(size_t) index] = 1;
}

void CompositorCpu::setPersonMask (std::shared_ptr<const PersonMask> mask)
{
    {
        const std::lock_guard<std::mutex> lock (impl->mutex);
        std::swap (impl->personMask, mask);
    }
    // The replaced mask is released here, outside the lock.
}

void CompositorCpu::setRenderScale (float scale)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->scale = scale >= 0.25f ? std::min (scale, 1.0f) : (scale < 0.25f ? 0.25f : 1.0f);   // NaN: full size
}

float CompositorCpu::renderScale() const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    // The scale asked for. A stage may be drawn smaller; lastRenderSize tells the size really
    // used.
    return impl->scale;
}

void CompositorCpu::setAutoColourAllowed (bool allowed)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->autoColourAllowed = allowed;
}

void CompositorCpu::setStageFrame (const stage::StageFrame& frame) { impl->stage.setFrame (frame); }
void CompositorCpu::setStageCrowd (const FrameRef& crowd) { impl->stage.setCrowd (crowd); }

void CompositorCpu::setStageLabel (int slot, const juce::Image& label)
{
    if (slot < 0 || slot > 3)
        return;
    auto copy = ownCopy (label);
    const std::lock_guard<std::mutex> lock (impl->mutex);
    impl->labels[(size_t) slot] = std::move (copy);
    impl->labelsChanged[(size_t) slot] = 1;
}

int CompositorCpu::stageLabelsHeld() const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    // Counts the setters' handles, which stay after the upload, so it is right before and after a
    // frame.
    return (int) std::count_if (impl->labels.begin(), impl->labels.end(), [] (const juce::Image& i) { return i.isValid(); });
}

bool CompositorCpu::stageAvailable() const { return true; }

void CompositorCpu::setAmbient (const ambient::AmbientDraw& draw)
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    // Assigns only the base part; the particles follow separately with assign, which reuses the
    // storage already there.
    static_cast<ambient::AmbientBlock&> (impl->ambientSet) = draw.block();
    impl->ambientSet.particles.assign (draw.particles.begin(), draw.particles.end());
    impl->ambientNew = true;
}

bool CompositorCpu::ambientAvailable() const { return true; }

juce::String CompositorCpu::name() const
{
    return "CPU compositor, " + juce::String (drawingThreads()) + " threads";
}

int CompositorCpu::drawingThreads() const noexcept
{
    return impl->workers.drawingThreads();
}

std::array<float, 3> CompositorCpu::colourGains() const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    return impl->gains;
}

std::pair<int, int> CompositorCpu::lastRenderSize() const
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    return impl->renderSize;
}

// Gives an empty frame when no output buffer can be had or the reduced-size buffer has no memory;
// such a frame is not counted in the statistics.
FrameRef CompositorCpu::render (const FrameRef& camera, const FrameRef& background, double seconds)
{
    auto& d = *impl;
    const double start = nowMs();
    std::shared_ptr<const PersonMask> mask;
    float scale = 1.0f;
    bool autoAllowed = true;
    d.snapshot (mask, scale, autoAllowed);
    d.uploadPictures();
    // A stage of the lowest quality never draws above 2/3 of the output size.
    const bool onStage = d.stage.drawsStage (d.renderScene);
    // At full scale a landscape stage is then drawn at 1280 x 720 and stretched.
    if (onStage && d.stage.frame().quality >= 2)
        scale = std::min (scale, 2.0f / 3.0f);

    const auto cameraPlane = planeOf (bgraOf (camera));
    const auto backgroundPlane = planeOf (bgraOf (background));
    // A 1080 x 1920 camera gives 1920 * 960 / 1080, rounded to 1707. The limit of 16384 below
    // keeps an extremely narrow camera from asking for an enormous mask.
    const int maskHeight = cameraPlane.valid()
                               ? std::max (1, (int) std::lround ((double) cameraPlane.height * maskWidth / cameraPlane.width))
                               : 540;
    d.updateDrawnMask (std::min (maskHeight, 16384));
    const bool personUsed = d.updatePerson (mask, cameraPlane, std::min (maskHeight, 16384));

    const bool landscape = d.renderScene.output.orientation == Orientation::landscape;
    const int fullW = landscape ? 1920 : 1080, fullH = landscape ? 1080 : 1920;
    int w = fullW, h = fullH;
    if (scale < 0.999f)
    {
        w = std::max (16, (int) std::lround (fullW * scale));
        h = std::max (16, (int) std::lround (fullH * scale));
    }
    // Output buffers are full size whatever the scale, so the pool is replaced only when the
    // orientation changes.
    if (d.pool == nullptr || d.pool->width() != fullW || d.pool->height() != fullH)
        d.pool = std::make_unique<PixelBufferPool> (fullW, fullH, 6);
    auto output = d.pool->take();
    auto* outBuffer = const_cast<PixelBuffer*> (bgraOf (output));
    if (outBuffer == nullptr)
        return {};
    PixelBuffer* target = outBuffer;
    if (w != fullW || h != fullH)
    {
        if (d.intermediate == nullptr || d.intermediate->width != w || d.intermediate->height != h)
            d.intermediate = std::make_unique<PixelBuffer> (w, h);
        if (d.intermediate->bytes == nullptr)
            return {};
        target = d.intermediate.get();
    }

    // Read before updateGains advances the counter, so the stage measures on the same frames as
    // the gains.
    const bool measureFrame = d.frameCounter % 15 == 0;
    d.updateGains (cameraPlane, backgroundPlane, autoAllowed);
    if (onStage)
        d.stage.prepare (cameraPlane, measureFrame);
    cpukernels::FrameFacts facts;
    facts.width = w;
    facts.height = h;
    facts.seconds = seconds;
    facts.cameraWidth = cameraPlane.width;
    facts.cameraHeight = cameraPlane.height;
    facts.backgroundWidth = backgroundPlane.width;
    facts.backgroundHeight = backgroundPlane.height;
    cpukernels::Inputs in;
    in.camera = cameraPlane;
    // Must come before makeParams, as it fills in facts.backgroundLevel. A stage gets no blur
    // levels: it takes the background whole, as its venue.
    in.background = d.backgroundLevels (background, backgroundPlane, onStage ? 0.0f : d.renderScene.background.blur, facts.backgroundLevel);
    in.mask = d.drawnMaskFull ? Plane {} : d.drawnMask.plane;
    in.person = personUsed ? d.refined.plane : Plane {};
    facts.personUsed = personUsed;
    std::copy (d.renderGains.begin(), d.renderGains.end(), facts.gains);
    facts.pictures = d.gatherStickers (w, h, seconds, onStage);
    in.stickers = d.stickers;
    in.pictures = d.stickerPlanes;
    in.pictureCount = facts.pictures;
    const auto params = cpukernels::makeParams (d.renderScene, facts);
    // Ambient effects only when the frame has effects or the spectrum to show. A stage
    // has no pass under the camera: its kernel draws them over everything.
    const auto& ambientBlock = d.ambientDraw.block();
    const bool ambientOn = ambientBlock.info.x > 0.5f || ambientBlock.info.y > 0.5f;
    if (ambientOn)
        d.ambientFrame.prepare (ambientBlock, d.ambientDraw.particles, w, h, bandRows, onStage);
    if (ambientOn && ! onStage)
        in.ambient = &d.ambientFrame;
    stagekernel::StageParams stageParams {};
    stagekernel::StageInputs stageIn;
    if (onStage)
    {
        stageParams = d.stage.params (w, h, cameraPlane, d.renderScene.camera.mirror, backgroundPlane.valid());
        stageIn.base = in;
        stageIn.venue = backgroundPlane;
        stageIn.cameraLevels = d.stage.cameraLevels();
        stageIn.crowd = d.stage.crowd();
        stageIn.seats = d.stage.frame().seats.data();
        if (ambientOn)
            stageIn.front = { [] (const void* frame, int y, float* r, float* g, float* b)
                              { static_cast<const ambientkernels::AmbientFrame*> (frame)->passRow (y, r, g, b, nullptr, true); },
                              &d.ambientFrame };
    }

    const int bands = (h + bandRows - 1) / bandRows;
    // Each band has its own slice of four rows of floats (red, green, blue, camera alpha), so
    // threads share nothing they write. 1920 x 1080 needs 68 * 1920 * 4 floats, about 2 MB.
    if (d.scratch.size() < (size_t) bands * (size_t) w * 4)
        d.scratch.resize ((size_t) bands * (size_t) w * 4);
    const double drawStart = nowMs();
    auto compose = [&] (int b)
    {
        const int y0 = b * bandRows, y1 = std::min (h, y0 + bandRows);
        float* scratch = d.scratch.data() + (size_t) b * (size_t) w * 4;
        if (ambientOn)
            d.ambientFrame.drawBand (b);
        if (onStage)
            stagekernel::stageRows (stageParams, params, stageIn, target->bytes, target->bytesPerRow, y0, y1, scratch);
        else
            cpukernels::compositeRows (params, in, target->bytes, target->bytesPerRow, y0, y1, scratch);
    };
    d.workers.run (bands, compose);
    // A second pass after all bands are composed, since a stretched row blends two source rows
    // that may lie in different bands.
    if (target != outBuffer)
    {
        const Plane source = planeOf (target);
        auto stretch = [&] (int b)
        {
            const int y0 = b * bandRows, y1 = std::min (fullH, y0 + bandRows);
            cpukernels::upscaleRows (source, outBuffer->bytes, outBuffer->bytesPerRow, fullW, fullH, y0, y1);
        };
        d.workers.run ((fullH + bandRows - 1) / bandRows, stretch);
    }
    const double end = nowMs();

    const std::lock_guard<std::mutex> lock (d.mutex);
    ++d.framesDrawn;
    d.drawSumMs += end - drawStart;
    d.drawMaxMs = std::max (d.drawMaxMs, end - drawStart);
    d.renderMaxMs = std::max (d.renderMaxMs, end - start);
    d.gains = d.renderGains;
    d.renderSize = { w, h };
    return output;
}

// Reads and restarts the counters in one locked step, so no frame is lost or counted twice. The
// gains are a current state and are not reset.
CompositorStats CompositorCpu::takeStats()
{
    const std::lock_guard<std::mutex> lock (impl->mutex);
    CompositorStats s;
    s.frames = impl->framesDrawn;
    s.gpuMs = impl->framesDrawn > 0 ? impl->drawSumMs / impl->framesDrawn : 0.0;
    s.gpuMaxMs = impl->drawMaxMs;
    s.slowestFrameMs = impl->renderMaxMs;
    // Green stands for the overall gain and the shifts are relative to it: gains 1.1, 1.0, 0.9
    // give 1.0 with shifts 0.1 and -0.1.
    s.colourGain = impl->gains[1];
    s.colourShift[0] = impl->gains[0] - impl->gains[1];
    s.colourShift[1] = impl->gains[2] - impl->gains[1];
    impl->framesDrawn = 0;
    impl->drawSumMs = impl->drawMaxMs = impl->renderMaxMs = 0.0;
    return s;
}
}
