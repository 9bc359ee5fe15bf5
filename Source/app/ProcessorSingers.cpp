// Singers and key advice on the message thread.
#include "app/PluginProcessor.h"
#include "dsp/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace vr = vocaldsp::voicerange;

namespace
{
// Manages the stored singers and suggests a music transpose that suits the active singer's voice.
// The methods that change a singer first read the list from the profile file, change it in memory,
// raise singersRevision and save it back. updateKeyAdvice estimates the song's range, compares the
// cost of each shift for the active singer, and shows a suggestion only after it has held for a
// while. clearAdvice resets that process when the singer changes or no advice applies.
constexpr auto relaxed = std::memory_order_relaxed;

// The pitch below which the share p of the histogram lies; 96 when none is found.
float percentile (const std::array<float, CalvaneAudioProcessor::rangeBins>& histogram, float total, float p)
{
    // Bins are a quarter wide from 24 up, and the middle of the bin is returned: bin 144 gives 24
    // + 144.5 / 4 = 60.125. Empty bins are never the answer, even when the sum already reaches the
    // share.
    float sum = 0.0f;
    for (int bin = 0; bin < CalvaneAudioProcessor::rangeBins; ++bin)
    {
        sum += histogram[(size_t) bin];
        if (histogram[(size_t) bin] > 0.0f && sum >= p * total)
            return 24.0f + ((float) bin + 0.5f) / 4.0f;
    }
    return 96.0f;
}
}

// The pointer leads into singers.singers and is no longer valid once that list is reloaded, grown
// or shrunk, so use it at once and do not keep it.
const voiceprofiles::Profile* CalvaneAudioProcessor::findSinger (const juce::String& id) const
{
    for (const auto& p : singers.singers)
        if (p.id == id)
            return &p;
    return nullptr;
}

juce::String CalvaneAudioProcessor::getActiveSingerId() const
{
    return findSinger (activeSinger) != nullptr ? activeSinger : juce::String();
}

// Drops the candidate and its timer too, so later advice has to hold for the full waiting time
// again. The serial is left alone and keeps counting across clears.
void CalvaneAudioProcessor::clearAdvice()
{
    keyAdvice.shown = false;
    keyAdvice.shift = 0;
    keyAdvice.source = vr::fromKey;
    adviceCandidateValid = false;
    adviceCandidateShift = 0;
    adviceCandidateSource = vr::fromKey;
    keyAdvice.timer = 0.0f;
}

void CalvaneAudioProcessor::reloadVoiceProfiles()
{
    singers = voiceprofiles::load (voiceprofiles::defaultFile());
    if (findSinger (activeSinger) == nullptr)
        activeSinger = singers.main;
    ++singersRevision;
}

// Updates the singer with this id, or adds one under a new id when none matches, so callers must
// go on with the returned id. An empty result means that the name or a range was refused or the
// save failed.
juce::String CalvaneAudioProcessor::storeSinger (const juce::String& id, const juce::String& name, const vr::Voice& voice)
{
    const auto clean = voiceprofiles::cleanName (name);
    if (clean.isEmpty() || ! voice.range.usable() || ! voice.comfort.usable())
        return {};

    // Read again so that the save below builds on what the file holds now, not on an older copy in
    // memory.
    singers = voiceprofiles::load (voiceprofiles::defaultFile());
    auto found = std::find_if (singers.singers.begin(), singers.singers.end(), [&] (const auto& p) { return p.id == id; });
    if (found == singers.singers.end())
    {
        voiceprofiles::Profile profile;
        profile.id = juce::Uuid().toDashedString().substring (0, 8);
        singers.singers.push_back (profile);
        // push_back can move the vector's storage, so the iterator is taken anew.
        found = singers.singers.end() - 1;
    }
    found->name = clean;
    found->range = voice.range;
    found->comfort = voice.comfort;
    found->measured = juce::Time::currentTimeMillis();
    const auto storedId = found->id;
    if (findSinger (singers.main) == nullptr)
        singers.main = storedId;

    if (! voiceprofiles::save (singers, voiceprofiles::defaultFile()))
        return {};
    activeSinger = storedId;
    ++singersRevision;
    clearAdvice();
    return storedId;
}

bool CalvaneAudioProcessor::renameSinger (const juce::String& id, const juce::String& name)
{
    const auto clean = voiceprofiles::cleanName (name);
    singers = voiceprofiles::load (voiceprofiles::defaultFile());
    for (auto& p : singers.singers)
    {
        if (p.id != id)
            continue;
        if (clean.isEmpty() || clean == p.name)
            return false;
        p.name = clean;
        ++singersRevision;
        return voiceprofiles::save (singers, voiceprofiles::defaultFile());
    }
    return false;
}

bool CalvaneAudioProcessor::removeSinger (const juce::String& id)
{
    singers = voiceprofiles::load (voiceprofiles::defaultFile());
    const auto before = singers.singers.size();
    singers.singers.erase (std::remove_if (singers.singers.begin(), singers.singers.end(), [&] (const auto& p) { return p.id == id; }),
                           singers.singers.end());
    if (singers.singers.size() == before)
        return false;
    // The main singer is settled first, because a removed active singer falls back to it. Removing
    // the last singer leaves both ids empty.
    if (findSinger (singers.main) == nullptr)
        singers.main = singers.singers.empty() ? juce::String() : singers.singers.front().id;
    if (findSinger (activeSinger) == nullptr)
    {
        activeSinger = singers.main;
        clearAdvice();
    }
    ++singersRevision;
    return voiceprofiles::save (singers, voiceprofiles::defaultFile());
}

bool CalvaneAudioProcessor::setMainSinger (const juce::String& id)
{
    singers = voiceprofiles::load (voiceprofiles::defaultFile());
    if (singers.singers.empty() || findSinger (id) == nullptr || singers.main == id)
        return false;
    singers.main = id;
    ++singersRevision;
    return voiceprofiles::save (singers, voiceprofiles::defaultFile());
}

// Each call counts as 0.25 s, so the waiting times match real seconds only when it runs four times
// a second.
void CalvaneAudioProcessor::updateKeyAdvice()
{
    const bool musicHeard = std::max (musicMeterLeft.load (relaxed), musicMeterRight.load (relaxed)) > 0.02f
                         && ! musicMuted.load (relaxed);
    if (musicHeard)
    {
        quietForget = quietAdvice = 0.0f;
    }
    else
    {
        quietForget += 0.25f;
        quietAdvice += 0.25f;
        // Takes 24 quiet calls in a row. With a karaoke song loaded the histogram is kept through
        // silence, since the song is still known.
        if (karaokeSong.id.isEmpty() && quietForget >= 6.0f && singAlongTotal > 0.0f)
        {
            singAlongHistogram.fill (0.0f);
            singAlongTotal = 0.0f;
            keyAdvice.timer = 0.0f;
        }
    }

    // Works out the advice; false when there is none.
    int best = 0, source = vr::fromKey;
    auto advise = [&]() -> bool
    {
        const auto* singer = findSinger (activeSinger);
        if (singer == nullptr || ! (karaokeSong.id.isNotEmpty() || quietAdvice < 10.0f) || ! transposeAvailable.load (relaxed))
            return false;

        vr::Range song;
        // What was sung is preferred to the learned melody, and the key is used only when neither
        // is there. The 10 % and 95 % points keep stray notes at both ends out of the range.
        if (singAlongTotal >= 20.0f)
        {
            source = vr::sungOverSong;
            song = { percentile (singAlongHistogram, singAlongTotal, 0.10f), percentile (singAlongHistogram, singAlongTotal, 0.95f) };
        }
        else if (karaokeSong.melody.usable())
        {
            source = vr::learnedMelody;
            song = karaokeSong.melody;
        }
        else
        {
            source = vr::fromKey;
            int key = 0;
            auto* aiKey = parameters.getRawParameterValue (paramid::aiKey);
            auto* keyParam = parameters.getRawParameterValue (paramid::key);
            auto* scaleParam = parameters.getRawParameterValue (paramid::scale);
            if (karaokeSong.key >= 0)
                key = karaokeSong.key;
            else if (keyStatus.state.load (relaxed) == 2)
                key = keyStatus.key.load (relaxed) - stateMarks.followedTranspose;
            else if (aiKey != nullptr && aiKey->load (relaxed) >= 0.5f)
                return false;
            else if (keyParam != nullptr && scaleParam != nullptr)
            {
                const int scale = (int) scaleParam->load (relaxed);
                if (scale != 0 && scale != 1 && scale != 6)
                    return false;
                key = (int) keyParam->load (relaxed) - stateMarks.followedTranspose;
            }
            else
                return false;
            // Taking off the followed transpose can make the key negative: key 2 with a transpose
            // of 3 gives -1, which wraps to 11 and the range 56 to 66.
            const float g = (float) (((key % 12) + 12) % 12);
            song = { g + 45.0f, g + 55.0f };
        }
        if (! song.usable())
            return false;

        const vr::Voice voice { singer->range, singer->comfort };
        if (! voice.range.usable() || ! voice.comfort.usable())
            return false;

        auto* transpose = parameters.getRawParameterValue (paramid::musicTranspose);
        const int current = transpose != nullptr ? (int) transpose->load (relaxed) : 0;
        float minCost = 1e9f;
        for (int s = -6; s <= 6; ++s)
        {
            const float cost = vr::costOf (voice, song, s, source, nullptr);
            // Strictly less, so of equal costs the lowest shift wins.
            if (cost < minCost)
            {
                minCost = cost;
                best = s;
            }
        }
        const float currentCost = vr::costOf (voice, song, current, source, nullptr);
        // A key alone says less about the range, so it needs a bigger gain: costs of 3.0 now and
        // 1.5 at best are enough for a sung or learned range but not for a key.
        const float required = source == vr::fromKey ? 2.0f : 1.0f;
        return best != current && currentCost - minCost >= required;
    };

    if (! advise())
    {
        clearAdvice();
        return;
    }
    if (keyAdvice.shown && keyAdvice.shift == best)
    {
        keyAdvice.source = source;
        keyAdvice.timer = 0.0f;
    }
    else if (adviceCandidateValid && adviceCandidateShift == best)
    {
        keyAdvice.timer += 0.25f;
        // A candidate starts at 0.25, so first advice appears on the eighth matching call and a
        // replacement for shown advice on the sixteenth. A different best shift starts the count
        // again.
        if (keyAdvice.timer >= (keyAdvice.shown ? 4.0f : 2.0f))
        {
            keyAdvice.shown = true;
            keyAdvice.shift = best;
            keyAdvice.source = source;
            keyAdvice.timer = 0.0f;
            ++keyAdvice.serial;
        }
    }
    else
    {
        adviceCandidateValid = true;
        adviceCandidateShift = best;
        adviceCandidateSource = source;
        keyAdvice.timer = 0.25f;
    }
}
