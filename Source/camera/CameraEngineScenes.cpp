// Applying a scene to the engine's parts (the runtimes, the players, the picture layers
// and the scene the compositor draws, with the camera-lost placard and GPU safe mode),
// and the stage's gifts for named guests with their labels.
#include "camera/CameraEngineImpl.h"
#include "ui/ModernLookAndFeel.h"
#include "core/PictureFile.h"
#include <algorithm>
#include <sys/stat.h>

namespace zvcam
{
namespace
{
float outputWidth (Orientation o) { return o == Orientation::portrait ? 1080.0f : 1920.0f; }
float outputHeight (Orientation o) { return o == Orientation::portrait ? 1920.0f : 1080.0f; }
}

// Accepts only absolute paths behind the prefix: "file:/a/b.png" gives /a/b.png, while
// "file:b.png" and ids without the prefix give the empty file, which the callers treat as no
// picture.
juce::File CameraEngine::Impl::defaultResolve (const juce::String& id)
{
    if (! id.startsWith ("file:"))
        return {};
    const auto path = id.fromFirstOccurrenceOf ("file:", false, false);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void CameraEngine::Impl::setAssetResolver (std::function<juce::File (const juce::String&)> resolver)
{
    // Ids with the file prefix never reach the given resolver. An empty resolver is allowed and
    // makes each other id resolve to no file.
    resolveAsset = [resolver = std::move (resolver)] (const juce::String& id) {
        if (id.startsWith ("file:"))
            return defaultResolve (id);
        return resolver ? resolver (id) : juce::File();
    };
}

bool CameraEngine::Impl::isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    // stat follows symbolic links, so a link to a regular file passes, while folders, devices and
    // paths that cannot be examined do not.
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

juce::Image CameraEngine::Impl::loadPicture (const juce::File& file)
{
    return picturefile::loadPicture (file);
}

juce::Image CameraEngine::Impl::drawLostCard()
{
    // The image starts cleared, so the corners outside the rounded rectangle stay transparent over
    // the stream picture.
    juce::Image card (juce::Image::ARGB, cardWidth, cardHeight, true);
    juce::Graphics g (card);
    g.setColour (juce::Colour (0xE60A0E16));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) cardWidth, (float) cardHeight, 28.0f);
    // Part of the stream picture: the viewers read it, so it stays in Vietnamese.
    g.setColour (juce::Colour (0xFF4C8DFF));
    g.setFont (ModernLookAndFeel::studioFont (54.0f, true));
    g.drawText (juce::String::fromUTF8 ("Mất kết nối camera"), juce::Rectangle<int> (0, 36, cardWidth, 70), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xD9FFFFFF));
    g.setFont (ModernLookAndFeel::studioFont (38.0f, false));
    g.drawText (juce::String::fromUTF8 ("Đang kết nối lại…"), juce::Rectangle<int> (0, 124, cardWidth, 60), juce::Justification::centred, true);
    return card;
}

juce::Image CameraEngine::Impl::drawNameLabel (const juce::String& name)
{
    const auto font = ModernLookAndFeel::studioFont (40.0f, true);
    const int w = ModernLookAndFeel::textWidth (font, name);
    // The label fits its text within limits: text 20 wide gives 80, 200 gives 244 with 22 on each
    // side, and from 856 on the width stays at 900, where drawText shortens a name that does not
    // fit.
    const int width = w < 36 ? 80 : w < 856 ? w + 44 : 900;
    juce::Image label (juce::Image::ARGB, width, 64, true);
    juce::Graphics g (label);
    g.setColour (juce::Colour (0x99000000));
    g.fillRoundedRectangle (2.0f, 2.0f, (float) width - 4.0f, 60.0f, 18.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (name, juce::Rectangle<int> (0, 0, width, 64), juce::Justification::centred, true);
    return label;
}

//==============================================================================
void CameraEngine::Impl::setScene (const Scene& s)
{
    // Two copies with different rules: appliedScene is read without a lock by stageAction and the
    // supervision steps, while scene belongs to sceneLock because the render thread reads it
    // through sendScene.
    appliedScene = s;
    {
        const std::lock_guard<EngineLock> lock (sceneLock);
        scene = s;
    }
    updatePerson (false);
    ambient.configure (s);
    const bool portrait = s.output.orientation == Orientation::portrait;
    outputAspect = portrait ? 1080.0f / 1920.0f : 1920.0f / 1080.0f;

    const bool stageMode = s.mode == SceneMode::stage;
    juce::File crowd;
    if (stageMode)
    {
        {
            // Configured before stageOn goes up below, so a render pass that finds the stage newly
            // on already draws it with this scene's settings.
            const std::lock_guard<EngineLock> lock (stageLock);
            stage.configure (s.stage, s.output.orientation);
        }
        stageOn = ! gpuSafe;
        // Outside stage mode crowd stays the empty file, which makes follow clear the crowd
        // player.
        crowd = resolveAsset (s.stage.crowd);
    }
    else
        stageOn = false;

    // A player keeps its file until a scene resolves a different one; anything but a
    // regular file counts as missing. A file that is there but does not read is told; the
    // scene goes on without it.
    auto follow = [this] (BackgroundPlayer& player, juce::File& applied, const juce::File& wanted) {
        if (wanted == applied)
            return;
        // Noted when the load is queued, not when it has finished: setting the same scene again
        // queues nothing, and a file that failed is not tried again until a different one has been
        // resolved in between.
        applied = wanted;
        load ([this, &player, wanted] {
            // Runs before the file is examined, so whatever it does to the file is done by the
            // time isRegularFile and the player look at it.
            if (prepareAsset && wanted != juce::File())
                prepareAsset (wanted);
            if (! isRegularFile (wanted))
                player.clear();
            else if (player.load (wanted).isNotEmpty() && player.canPlay())
                tellUnreadable (wanted);
        });
    };
    follow (*crowdPlayer, crowdFile, crowd);
    follow (*backgroundPlayer, backgroundFile, resolveAsset (stageMode ? s.stage.venue : s.background.assetId));
    backgroundPlayer->setSpeed (s.background.speed);

    // The picture layers whose file changed, each file decoded once for all its slots.
    std::vector<std::pair<juce::File, std::vector<std::pair<int, juce::int64>>>> pictures;
    // Added entries start as the empty file, so a new layer with a resolved file counts as changed
    // below.
    foregroundFiles.resize (s.foreground.size());
    for (size_t i = 0; i < s.foreground.size(); ++i)
    {
        const auto file = resolveAsset (s.foreground[i].assetId);
        if (file == foregroundFiles[i])
            continue;
        foregroundFiles[i] = file;
        // If slots 0 and 3 change to the same file, they share one entry: a single job decodes it
        // once and hands it to both.
        auto same = std::find_if (pictures.begin(), pictures.end(), [&file] (const auto& p) { return p.first == file; });
        if (same == pictures.end())
            same = pictures.insert (pictures.end(), { file, {} });
        // The ticket is claimed here, on the caller's side, so tickets follow the order of the
        // scenes and not the order in which the jobs happen to finish.
        same->second.push_back ({ (int) i, claimSlot ((int) i) });
    }
    for (auto& [file, slots] : pictures)
        load ([this, file = file, slots = slots] {
            const auto current = [this] (const std::pair<int, juce::int64>& slot) {
                const std::lock_guard<std::mutex> lock (slotLock);
                return slotTickets[slot.first] == slot.second;
            };
            // Saves the decoding only when no slot wants the picture any more; with one slot still
            // current the job goes on, and the loop below skips the others.
            if (std::none_of (slots.begin(), slots.end(), current))
                return;   // every slot was given something newer before this one's turn
            if (prepareAsset && file != juce::File())
                prepareAsset (file);
            auto picture = loadPicture (file);
            if (! picture.isValid() && isRegularFile (file))
                tellUnreadable (file);
            // An invalid picture is handed over too, so that the compositor hears of the change
            // when the file is missing or cannot be read.
            for (const auto& slot : slots)
            {
                // The lock spans both the check and the handover. Otherwise sendScene could claim
                // the slot and set the placard between the two, and this older picture would then
                // replace it.
                const std::lock_guard<std::mutex> lock (slotLock);
                if (slotTickets[slot.first] == slot.second)
                    compositor->setForeground (slot.first, picture);
            }
        });
    sendScene();
}

// Without a loader the job runs right here and is finished when load returns; with one it runs
// later on another thread, so jobs must own copies of the values they use.
void CameraEngine::Impl::load (std::function<void()> job)
{
    if (loads != nullptr)
        loads->addJob (std::move (job));
    else
        job();
}

// The numbers rise across all slots and the last claim wins: a load holding ticket 7 finds 8 once
// the placard has claimed the slot, and drops its picture.
juce::int64 CameraEngine::Impl::claimSlot (int index)
{
    const std::lock_guard<std::mutex> lock (slotLock);
    return slotTickets[index] = ++nextTicket;
}

void CameraEngine::Impl::tellUnreadable (const juce::File& file)
{
    // Without a loader the job ran on the caller's own thread, so the callback can be called
    // directly.
    if (loads == nullptr)
    {
        if (owner->onUnreadableFile)
            owner->onUnreadableFile (file);
        return;
    }
    // The message may arrive after the engine is gone. The weak token is checked first and this is
    // not captured, so a late message does nothing.
    juce::MessageManager::callAsync ([token = std::weak_ptr<bool> (alive), facade = owner, file] {
        if (! token.expired() && facade->onUnreadableFile)
            facade->onUnreadableFile (file);
    });
}

void CameraEngine::Impl::sendScene()
{
    const std::lock_guard<EngineLock> lock (sceneLock);
    // In GPU safe mode a stage scene is drawn as a standard one. Only the copy is changed, so the
    // stage returns with the next sendScene once gpuSafe is cleared.
    const bool safeStage = gpuSafe && scene.mode == SceneMode::stage;
    if (! cardInScene && ! safeStage)
    {
        compositor->setScene (scene);
        return;
    }
    Scene copy = scene;
    if (gpuSafe)
        copy.mode = SceneMode::standard;
    if (cardInScene)
    {
        // Makes room by dropping items from the end, so the list including the placard never
        // exceeds maxItemsWithCard.
        if (copy.foreground.size() >= (size_t) maxItemsWithCard)
            copy.foreground.resize ((size_t) maxItemsWithCard - 1);
        const auto o = copy.output.orientation;
        ForegroundItem card;
        card.assetId = {};
        card.x = 0.5f;
        // Puts the placard half its own height below the middle. For a card 216 high on a
        // landscape output this is 0.5 + 108 / 1080 = 0.6.
        card.y = 0.5f + ((float) cardHeight / 2.0f) / outputHeight (o);
        card.scale = (float) cardWidth / outputWidth (o);
        card.rotate = 0.0f;
        card.sway = 0.0f;
        card.visible = true;
        card.behind = false;
        copy.foreground.push_back (card);
        // A picture still loading for that slot must not replace the placard.
        const auto slot = (int) copy.foreground.size() - 1;
        claimSlot (slot);
        compositor->setForeground (slot, lostCard);
    }
    compositor->setScene (copy);
}

//==============================================================================
stage::Audience::Result CameraEngine::Impl::stageAction (StageAction action, const juce::String& name)
{
    const double t = engineSeconds();
    stage::Audience::Result r;
    {
        const std::lock_guard<EngineLock> lock (stageLock);
        r = stage.audience.apply (action, name, t, stage.settings.whenFull);
        // No seat was given: the camera may still punch in, but there is nobody to follow or to
        // label.
        if (r.seat < 0)
        {
            if (stage.settings.followEvents && stage.director.mode != DirectorMode::still)
                stage.director.pose.punch = std::max (stage.director.pose.punch, 1.0f);
            return r;
        }
        const auto& seat = stage.audience.seats[(size_t) r.seat];
        const bool vip = r.action == StageAction::vip;
        stage.director.follow ({ seat.x, seat.y }, vip, t);
        if (vip && stage.settings.strobe)
            stage.strobeUntil = t + 1.0;
    }
    if (name.isEmpty() || ! appliedScene.stage.showNames)
        return r;

    // The label is drawn and handed over outside the stage lock.
    const int slot = labelCounter % labelSlots;
    // Label slots are used in turn, so after labelSlots names the oldest label is overwritten.
    ++labelCounter;
    compositor->setStageLabel (slot, drawNameLabel (name));
    const std::lock_guard<EngineLock> lock (stageLock);
    auto& people = stage.audience.people;
    // The slot's picture now shows the new name, so whoever wore it before must lose it, or two
    // people would carry the same name.
    for (auto& p : people)
        if (p.labelId == slot)
            p.labelId = -1;
    // The lock was released while the label was drawn, so the audience may have changed size since
    // the seat was given.
    if ((size_t) r.seat < people.size())
        people[(size_t) r.seat].labelId = slot;
    return r;
}

void CameraEngine::Impl::stageClearGuests()
{
    const std::lock_guard<EngineLock> lock (stageLock);
    auto& audience = stage.audience;
    for (auto& p : audience.people)
        if (p.guest)
        {
            // Everything about the guest is reset except the seed, which is carried over to the
            // person left in that seat.
            const int seed = p.seed;
            p = stage::Person {};
            p.seed = seed;
        }
    const float had = audience.occupancy;
    audience.occupancy = -1.0f;
    // A negative orientation or occupancy is not passed on: they become 0 and 0.7.
    audience.configure ((Orientation) std::max (0, audience.orientation), had < 0.0f ? 0.7f : had);
}
}
