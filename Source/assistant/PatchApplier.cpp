/*
 * Applies changes to parameters and UI settings and keeps a history of entries with the values
 * before and after, so each can be undone. Parameter changes run as ramps: glideTo queues them and
 * tick moves them on until they land. An audition lets the user hear the values before the newest
 * parameter entry for a limited time, then tick glides back. The timer drives tick when useTimer
 * is set; otherwise the owner must call it.
 */
#include "assistant/PatchApplier.h"
#include <cmath>

namespace assistant
{
namespace
{
bool isDiscrete (const juce::RangedAudioParameter* p)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (p) != nullptr || dynamic_cast<const juce::AudioParameterBool*> (p) != nullptr
        || dynamic_cast<const juce::AudioParameterInt*> (p) != nullptr;
}

void setPlain (juce::RangedAudioParameter& p, double value)
{
    p.setValueNotifyingHost (p.convertTo0to1 ((float) value));
}
}

PatchApplier::PatchApplier (juce::AudioProcessorValueTreeState& t, UiHost* uiHost) : tree (t), ui (uiHost) {}

PatchApplier::~PatchApplier()
{
    // The glides are landed, not dropped, so parameters reach their targets and no change gesture
    // stays open.
    stopTimer();
    finishGlides();
}

juce::RangedAudioParameter* PatchApplier::parameter (const juce::String& id) const
{
    return tree.getParameter (id);
}

double PatchApplier::plainValue (const juce::String& id) const
{
    if (auto* raw = tree.getRawParameterValue (id))
        return (double) raw->load();
    return 0.0;
}

const PatchApplier::Entry* PatchApplier::find (int entryId) const
{
    for (const auto& e : history)
        if (e.id == entryId)
            return &e;
    return nullptr;
}

void PatchApplier::glideTo (const std::vector<ParamDelta>& deltas, bool toAfter)
{
    const double start = clock ? clock() : 0.0;
    for (const auto& d : deltas)
    {
        // A parameter has one ramp at most. The old one goes first and closes its gesture, so
        // begin and end calls stay in pairs for the host.
        for (auto it = ramps.begin(); it != ramps.end();)
        {
            if (it->id != d.id)
            {
                ++it;
                continue;
            }
            if (it->gestureOpen)
                if (auto* p = parameter (it->id))
                    p->endChangeGesture();
            it = ramps.erase (it);
        }
        auto* p = parameter (d.id);
        if (p == nullptr)
            continue;
        Ramp r;
        r.id = d.id;
        // Starts from the current value, so a glide that is turned around midway does not jump.
        r.from = plainValue (d.id);
        r.to = toAfter ? d.after : d.before;
        r.discrete = isDiscrete (p);
        r.start = start;
        p->beginChangeGesture();
        r.gestureOpen = true;
        ramps.push_back (r);
    }
    if (useTimer && ! ramps.empty() && ! isTimerRunning())
        startTimer (tickMs);
}

void PatchApplier::tick (double nowMs)
{
    for (auto it = ramps.begin(); it != ramps.end();)
    {
        auto* p = parameter (it->id);
        // Clamped to 0..1, then used linearly: from 0.2 to 0.6, halfway gives 0.4.
        const double progress = juce::jlimit (0.0, 1.0, (nowMs - it->start) / glideMs);
        if (p == nullptr || progress >= 1.0)
        {
            if (p != nullptr)
            {
                // Lands on the exact target, free of rounding from the steps. This is also the
                // only place where a discrete parameter changes, so it never passes through values
                // in between.
                setPlain (*p, it->to);
                if (it->gestureOpen)
                    p->endChangeGesture();
            }
            it = ramps.erase (it);
            continue;
        }
        if (! it->discrete)
            setPlain (*p, it->from + (it->to - it->from) * progress);
        ++it;
    }

    // Comes after the loop because glideTo adds and erases ramps, which would break the loop's
    // iterator.
    if (audition != 0 && nowMs - auditionStart >= auditionMs)
    {
        const int id = audition;
        audition = 0;
        if (const auto* e = find (id))
            glideTo (e->deltas, true);
    }

    // The timer must outlive the ramps while an audition runs, as its time limit is checked here.
    if (ramps.empty() && audition == 0 && isTimerRunning())
        stopTimer();
}

void PatchApplier::timerCallback()
{
    tick (clock ? clock() : 0.0);
}

void PatchApplier::finishGlides()
{
    // A time far in the future ends every ramp and a running audition. The audition's way back
    // adds new ramps, so a second tick is needed to land those.
    tick (1.0e15);
    tick (1.0e15 + glideMs);
}

void PatchApplier::endAudition()
{
    if (audition == 0)
        return;
    // Cleared before the glide, so the return is started once only.
    const int id = audition;
    audition = 0;
    if (const auto* e = find (id))
        glideTo (e->deltas, true);
}

void PatchApplier::append (Entry entry)
{
    history.push_back (std::move (entry));
    // The oldest entries fall out first; undo then answers false for their ids.
    while (history.size() > maxEntries)
        history.pop_front();
}

int PatchApplier::apply (const std::vector<Change>& changes)
{
    // An audition left running would glide its own values over the new ones when its time is up.
    endAudition();
    std::vector<ParamDelta> deltas;
    for (const auto& c : changes)
    {
        auto* p = parameter (c.id);
        // A NaN or infinite value would reach the audio as one and silence everything.
        if (p == nullptr || ! std::isfinite (c.value))
            continue;
        // The trip through 0..1 and back gives the value the parameter can really hold: 1.7 for a
        // range of 0 to 1 becomes 1. The entry then records what will be reached, and a request
        // that changes nothing is skipped.
        const double target = (double) p->convertFrom0to1 (p->convertTo0to1 ((float) c.value));
        const double now = plainValue (c.id);
        if (! std::isfinite (target) || std::abs (target - now) < 1.0e-6)
            continue;
        deltas.push_back ({ c.id, now, target });
    }
    // 0 means that nothing changed and no entry was made.
    if (deltas.empty())
        return 0;
    Entry e;
    e.id = nextId++;
    e.deltas = deltas;
    glideTo (deltas, true);
    append (std::move (e));
    return history.back().id;
}

int PatchApplier::applyRecorded (const juce::StringArray& ids, const std::function<void()>& action)
{
    endAudition();
    // Glides must land before the first snapshot: a value caught midway would be recorded as the
    // state to restore, and a live ramp would overwrite what the action sets.
    finishGlides();
    const auto before = valuesFromApvts (tree, ids);
    if (action)
        action();
    const auto after = valuesFromApvts (tree, ids);

    std::vector<ParamDelta> deltas;
    for (const auto& id : ids)
    {
        const auto* b = before.getVarPointer (id);
        const auto* a = after.getVarPointer (id);
        if (b == nullptr || a == nullptr)
            continue;
        if (std::abs ((double) *a - (double) *b) > 1.0e-6)
            deltas.push_back ({ id, (double) *b, (double) *a });
    }
    if (deltas.empty())
        return 0;
    Entry e;
    e.id = nextId++;
    e.deltas = std::move (deltas);
    // No glide here, as the action has already set the values.
    append (std::move (e));
    return history.back().id;
}

int PatchApplier::applyUi (const CallCheck& check)
{
    if (ui == nullptr || check.tool != CallCheck::SetUi || ! check.ok)
        return 0;
    Entry e;
    // The After text is filled only for a setting that really changes; undo takes an empty one as
    // not touched.
    if (check.theme.isNotEmpty() && check.theme != ui->getTheme())
    {
        e.themeBefore = ui->getTheme();
        e.themeAfter = check.theme;
        ui->setTheme (check.theme);
    }
    if (check.textSize.isNotEmpty() && check.textSize != ui->getTextSize())
    {
        e.textSizeBefore = ui->getTextSize();
        e.textSizeAfter = check.textSize;
        ui->setTextSize (check.textSize);
    }
    if (check.language.isNotEmpty() && check.language != ui->getLanguage())
    {
        e.languageBefore = ui->getLanguage();
        e.languageAfter = check.language;
        ui->setLanguage (check.language);
    }
    if (e.themeAfter.isEmpty() && e.textSizeAfter.isEmpty() && e.languageAfter.isEmpty())
        return 0;
    e.id = nextId++;
    append (std::move (e));
    return history.back().id;
}

bool PatchApplier::undo (int entryId)
{
    auto it = std::find_if (history.begin(), history.end(), [entryId] (const Entry& e) { return e.id == entryId; });
    if (it == history.end() || it->undone)
        return false;
    // Must come before the glide below, whose ramps then replace those of the audition's return.
    endAudition();
    if (! it->deltas.empty())
        glideTo (it->deltas, false);
    if (ui != nullptr)
    {
        if (it->themeAfter.isNotEmpty())
            ui->setTheme (it->themeBefore);
        if (it->textSizeAfter.isNotEmpty())
            ui->setTextSize (it->textSizeBefore);
        if (it->languageAfter.isNotEmpty())
            ui->setLanguage (it->languageBefore);
    }
    it->undone = true;
    return true;
}

bool PatchApplier::canAudition (int entryId) const
{
    // Only the newest entry with parameter changes qualifies; UI entries are passed over. After
    // entry 1 (parameters) and entry 2 (theme), 1 can still be auditioned.
    for (auto it = history.rbegin(); it != history.rend(); ++it)
        if (! it->deltas.empty())
            return it->id == entryId && ! it->undone;
    return false;
}

bool PatchApplier::setAuditionBefore (int entryId, bool on)
{
    if (! canAudition (entryId))
        return false;
    const auto* e = find (entryId);
    if (on)
    {
        // Asking again while the audition runs neither restarts the glide nor extends the time
        // limit.
        if (audition != entryId)
        {
            glideTo (e->deltas, false);
            audition = entryId;
            auditionStart = clock ? clock() : 0.0;
            if (useTimer && ! isTimerRunning())
                startTimer (tickMs);
        }
    }
    else if (audition == entryId)
    {
        audition = 0;
        glideTo (e->deltas, true);
    }
    return true;
}
}
