// The live context's camera and outputs (when the engine runs, which camera it takes,
// where its pictures go), the virtual stage with its gift keys, the effects key, and
// the 250 ms duties: autosave and quality records.
#include "live/LiveContext.h"
#include "camera/AmbientModel.h"
#include "camera/AmbientRuntime.h"
#include "camera/Stage.h"
#include "pads/GlobalHotkeys.h"
#include "core/compat/JsonText.h"
#include "ui/UiClock.h"

namespace zvlive
{
namespace
{
MacHotkeys::Key letter (char32_t c)
{
    MacHotkeys::Key key;
    key.character = c;
    return key;
}

constexpr int ctrlAlt = 1 | 2;
constexpr int ctrlAltShift = 1 | 2 | 4;
}

void LiveContext::applyOutputs()
{
    // The engine shows its window for the orientation of the scene it holds.
    engine->setOutputs (settings.virtualCamera, settings.captureWindow);
}

// The engine gets its camera before begin() and its outputs after it. The engineRunning flag lets
// followRunRule and setPageVisible call this as often as they like: a second call while running
// does nothing.
void LiveContext::startEngine()
{
    if (engineRunning)
        return;
    applyCamera();
    engine->begin();
    applyOutputs();
    engineRunning = true;
}

void LiveContext::stopEngine()
{
    if (! engineRunning)
        return;
    engine->shutdown();
    engineRunning = false;
}

// The engine runs while at least one of three users needs it: the visible page, the virtual camera
// or the capture window. Hiding the page with the virtual camera on therefore leaves the picture
// running.
void LiveContext::followRunRule()
{
    if (pageVisible || settings.virtualCamera || settings.captureWindow)
        startEngine();
    else
        stopEngine();
}

void LiveContext::setPageVisible (bool visible)
{
    pageVisible = visible;
    if (visible || settings.virtualCamera || settings.captureWindow)
    {
        startEngine();
        // The camera question is put at most once in the life of this context, and only with the
        // page in view. The flag is set before asking, so a second show during the wait asks
        // nothing.
        if (visible && ! permissionAsked && permission() == 2)
        {
            permissionAsked = true;
            askCameraPermission();
        }
    }
    else
        stopEngine();
    if (visible)
    {
        tellSkippedFiles();
        tellUnreadableFiles();
    }
}

void LiveContext::applyCamera()
{
    // The chosen camera, or none while the system refuses the camera.
    const juce::String wanted = permission() != 0 ? juce::String ("none") : settings.camera;
    // Comparing with what the engine was last told makes repeated calls free. With camera "A"
    // chosen and permission() at 2 the engine gets "none"; once permission() is 0, the next call
    // passes "A".
    if (wanted == appliedCamera)
        return;
    appliedCamera = wanted;
    engine->setCamera (wanted);
}

void LiveContext::askCameraPermission()
{
    // The answer may come after this context is gone. The weak token does not keep the context
    // alive; it only tells the callback whether "this" may still be touched, so it is tested
    // before anything else.
    std::weak_ptr<bool> token = alive;
    auto answer = [this, token] (bool) {
        if (token.expired())
            return;
        applyCamera();
        sendChangeMessage();
    };
    requestPermission (std::move (answer));
}

void LiveContext::setOrientation (zvcam::Orientation o)
{
    if (activeScene().output.orientation == o)
        return;
    activeScene().output.orientation = o;
    requestVariants();
    // This hands the scene to the engine, so it has to come before applyOutputs, which relies on
    // the engine already holding the new orientation.
    markEdited();
    if (settings.captureWindow)
        applyOutputs();
}

void LiveContext::setStageMode (bool on)
{
    const auto mode = on ? zvcam::SceneMode::stage : zvcam::SceneMode::standard;
    if (activeScene().mode == mode)
        return;
    activeScene().mode = mode;
    markEdited();
}

void LiveContext::stageGift (int size, const juce::String& viewer)
{
    if (activeScene().mode != zvcam::SceneMode::stage)
        return;
    const auto stageSettings = engine->appliedScene().stage;
    // Sizes 0, 1 and 2 stand for the small, medium and large gift; anything below 0 counts as
    // small, anything above 1 as large. The action comes from the scene the engine has applied.
    const auto action = size <= 0 ? stageSettings.giftSmall : size == 1 ? stageSettings.giftMedium : stageSettings.giftLarge;
    const auto name = viewer.trim();
    const auto result = engine->stageAction (action, name);

    juce::String line;
    // The order of the tests matters: a cheer for want of a seat is told first, then actions that
    // take no seat (seat below 0), and only then is the seat number used as an index. A seat
    // without an id gives an empty label.
    if (result.cheered)
        line = TRANS ("No free seat: the hall cheers instead");
    else if (result.seat < 0)
        line = result.action == zvcam::StageAction::confetti ? TRANS ("Confetti over the stage") : TRANS ("The whole hall cheers");
    else
    {
        const auto& seats = zvcam::stage::layout (activeScene().output.orientation).seats;
        const juce::String label = result.seat < (int) seats.size() && seats[(size_t) result.seat].id != nullptr
                                     ? juce::String (seats[(size_t) result.seat].id) : juce::String();
        line = (result.action == zvcam::StageAction::vip ? TRANS ("VIP in seat %s") : TRANS ("Took seat %s")).replace ("%s", label);
    }
    stageLog.insert (stageLog.begin(), StageLogEntry { size, name, line, ! result.cheered });
    // The newest entry stands first, so cutting the tail keeps the six latest gifts.
    if (stageLog.size() > 6)
        stageLog.resize (6);
    sendChangeMessage();
}

void LiveContext::clearStageGuests()
{
    engine->stageClearGuests();
    stageLog.clear();
    sendChangeMessage();
}

void LiveContext::updateAmbientKey()
{
    const auto& scene = activeScene();
    const bool wanted = ! zvcam::ambient::drawnEffects (scene).empty() || scene.spectrum.enabled;
    if (wanted == ambientKeyRegistered)
        return;
    // The flag records the wish, not the success. When add() fails, the failure stays in
    // ambientKeyFailed and is not tried again until the scene has stopped wanting the key and
    // wants it anew.
    ambientKeyRegistered = wanted;
    if (wanted)
    {
        ambientKey = std::make_unique<GlobalHotkeys>();
        ambientKey->onHotkey = [this] (int id) {
            if (id == 1)
                toggleAmbientEffects();
        };
        ambientKeyFailed = ! ambientKey->add (1, letter (U'F'), ctrlAlt);
    }
    else
    {
        ambientKey.reset();
        ambientKeyFailed = false;
    }
}

// Brings the global keys in line with the active scene, so it has to run after a change of scene
// or mode. The flags make calls without a change free, which matters as markEdited calls it on
// each edit.
void LiveContext::updateStageKeys()
{
    updateAmbientKey();
    const bool stageMode = activeScene().mode == zvcam::SceneMode::stage;
    if (stageMode && ! stageKeysRegistered)
    {
        stageKeysRegistered = true;
        stageKeys = std::make_unique<GlobalHotkeys>();
        stageKeys->onHotkey = [this] (int id) {
            // Key ids start at 1, gift sizes at 0: W has id 2 and gives size 1, the medium gift.
            // Keys carry no viewer name.
            if (id >= 1 && id <= 3)
                stageGift (id - 1, {});
        };
        const char32_t letters[] = { U'Q', U'W', U'E' };
        for (int i = 0; i < 3; ++i)
            stageKeyFailed[(size_t) i] = ! stageKeys->add (i + 1, letter (letters[i]), ctrlAltShift);
    }
    else if (! stageMode && stageKeysRegistered)
    {
        stageKeysRegistered = false;
        stageKeys.reset();
        stageKeyFailed = {};
    }
}

// Flips a flag of the running effects, not of the scene, so nothing is marked edited or saved.
void LiveContext::toggleAmbientEffects()
{
    bool nowHidden = false;
    {
        auto& runtime = engine->ambient();
        zvcam::EngineLock::noteTaken();
        {
            const std::lock_guard<std::mutex> guard (runtime.mutex);
            runtime.hidden = ! runtime.hidden;
            // The new value is copied under the lock, so the toast below speaks of this very
            // switch without holding the mutex during the message.
            nowHidden = runtime.hidden;
        }
        zvcam::EngineLock::noteReleased();
    }
    const auto keyText = GlobalHotkeys::describe (juce::KeyPress ('F', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 0));
    if (nowHidden)
        toast (StudioToast::Type::info, TRANS ("Effects hidden"), TRANS ("Press %k to show them again.").replace ("%k", keyText));
    else
        toast (StudioToast::Type::info, TRANS ("Effects shown"), TRANS ("Press %k to hide them.").replace ("%k", keyText));
    sendChangeMessage();
}

void LiveContext::timerCallback()
{
    tellSkippedFiles();
    tellUnreadableFiles();

    // Saving waits until more than 800 ms have passed since the last edit, so a slider drag ends
    // in one write. It stands before the early return below, which would otherwise skip it
    // whenever there is no new measurement.
    if (sceneDirty && (juce::int64) uiclock::nowMs() - lastEditMs > 800)
        saveScene();

    const auto stats = engine->stats();
    if (stats.benchmarkRuns == benchmarkSeen)
        return;
    benchmarkSeen = stats.benchmarkRuns;
    auto* record = new juce::DynamicObject();
    record->setProperty ("tier", stats.tier);
    record->setProperty ("gpuMs", stats.benchmarkGpuMs);
    record->setProperty ("slowestMs", stats.benchmarkSlowestMs);
    record->setProperty ("at", juce::Time::getCurrentTime().toISO8601 (true));
    // A missing or damaged value is replaced by an empty object first, as getDynamicObject() would
    // give null for it. Records are kept by machine key, so a new measurement replaces the one of
    // the same machine.
    if (! jsontext::isObject (settings.benchmarks))
        settings.benchmarks = juce::var (new juce::DynamicObject());
    settings.benchmarks.getDynamicObject()->setProperty (machineKey(), juce::var (record));
    saveSettings();
}
}
