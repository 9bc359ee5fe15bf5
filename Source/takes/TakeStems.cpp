/*
 * Chooses the files a take plays: the recorded WAVs first, then a cached render in place of the
 * voice or the backing where it still fits the edit. The one-argument find loads the edit only
 * when a render's sidecar exists and then hands over to the other find; line turns the result into
 * numbered lines.
 */
#include "takes/TakeStems.h"
#include "takes/MusicRenderKey.h"
#include "takes/TakeComp.h"
#include "takes/TakeEdit.h"
#include "takes/TakeJson.h"

namespace
{
bool isFile (const juce::File& f) { return f != juce::File() && f.existsAsFile(); }

juce::File ifFile (const juce::File& f) { return isFile (f) ? f : juce::File(); }

TakeStems recorded (const juce::File& takeFolder)
{
    TakeStems s;
    s.folder = takeFolder;
    s.mix = ifFile (takeFolder.getChildFile ("Mix.wav"));
    s.vocal = ifFile (takeFolder.getChildFile ("Vocal (processed).wav"));
    s.backing = ifFile (takeFolder.getChildFile ("Backing.wav"));
    return s;
}
}

TakeStems TakeStems::find (const juce::File& takeFolder)
{
    const auto analysis = takeFolder.getChildFile ("analysis");
    if (isFile (analysis.getChildFile ("render.json")) || isFile (analysis.getChildFile ("music.json")))
        return find (takeFolder, TakeEdit::load (takeFolder));
    return recorded (takeFolder);
}

TakeStems TakeStems::find (const juce::File& takeFolder, const TakeEdit& edit)
{
    auto s = recorded (takeFolder);
    const auto analysis = takeFolder.getChildFile ("analysis");
    const auto key = edit.proRenderKey();
    // A missing recorded voice also rules out its render, so a leftover cache can't play alone.
    if (key.isNotEmpty() && isFile (s.vocal))
    {
        const auto rendered = analysis.getChildFile ("Vocal (edited).wav");
        const auto sidecar = analysis.getChildFile ("render.json");
        // A cache that does not read whole (emptied or cut off by a power cut) is no
        // cache: the recorded voice plays and the render makes it again.
        if (isFile (sidecar) && takecomp::isWholeFloatWav (rendered, 2))
        {
            const auto parsed = takejson::read (sidecar);
            // An unreadable sidecar or one with another key leaves the recorded voice in place.
            if (parsed.getDynamicObject() != nullptr && parsed["key"].toString() == key)
            {
                s.vocal = rendered;
                s.vocalEdited = true;
            }
        }
    }
    if (isFile (s.backing) && musicrender::cacheMatches (takeFolder, edit.music))
    {
        s.backing = musicrender::cacheFile (takeFolder);
        s.backingEdited = true;
    }
    return s;
}

juce::File TakeStems::line (int index) const
{
    if (isFile (vocal) && isFile (backing))
        return index == 0 ? vocal : index == 1 ? backing : juce::File();
    return index == 0 ? mix : juce::File();
}
