/*
 * Turns a song's markers into parameter changes in two steps. effectsAt works out from the
 * position alone which key shift and effects are due; EffectApplier::apply compares that with what
 * it applied last and acts on the differences. An effect that begins goes through start and hold,
 * which note the old value of each parameter; stop puts those values back. The destructor ends
 * whatever is still running.
 */
#include "karaoke/MarkerEffects.h"
#include "dsp/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace karaoke
{
bool EffectState::isOn (int effect) const noexcept
{
    switch (effect)
    {
        case 0: return vibratoEnding;
        case 1: return lofi;
        case 2: return bigReverb;
        case 3: return harmony;
        default: return false;
    }
}

void EffectState::setOn (int effect, bool on) noexcept
{
    switch (effect)
    {
        case 0: vibratoEnding = on; break;
        case 1: lofi = on; break;
        case 2: bigReverb = on; break;
        case 3: harmony = on; break;
        default: break;
    }
}

EffectState effectsAt (const std::vector<Marker>& markers, double t, double lookAhead)
{
    EffectState state;
    // The state is built afresh from the whole list, so marker order doesn't matter and a jump
    // backwards needs no special care. Key changes add up: +2 followed by -1 gives +1.
    for (const auto& m : markers)
    {
        const int type = (int) m.type;
        if (type == 0)
        {
            if (t + lookAhead >= m.t)
                state.keyShift += (int) std::round (m.value);
        }
        else if (type >= 1 && type <= 4)
        {
            // For types 1 to 4 the value is a length in seconds: a marker at 30 with value 8 holds
            // from 30 until just before 38.
            if (m.t <= t && t < m.t + (double) m.value)
                state.setOn (type - 1, true);
        }
    }
    return state;
}

EffectApplier::EffectApplier (const ParameterView& p) : parameters (p) {}

EffectApplier::~EffectApplier()
{
    stopAll();
}

float EffectApplier::valueOf (const juce::String& id) const
{
    if (auto* p = parameters.getParameter (id))
        return p->convertFrom0to1 (p->getValue());
    return 0.0f;
}

void EffectApplier::setValue (const juce::String& id, float value)
{
    if (auto* p = parameters.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void EffectApplier::apply (const EffectState& state, int songTranspose)
{
    // A transposition of 10 with a shift of 5 gives 12, not 15. The starting value of
    // lastTranspose lies outside this range, so the first call sets the parameter.
    const int d = std::clamp (songTranspose + state.keyShift, -12, 12);
    if (d != lastTranspose)
    {
        setValue (paramid::musicTranspose, (float) d);
        lastTranspose = d;
    }
    for (int e = 0; e < numEffects; ++e)
    {
        const bool was = applied.isOn (e), now = state.isOn (e);
        if (was && ! now)
            stop ((Effect) e);
        else if (! was && now)
            start ((Effect) e);
    }
    applied = state;
}

void EffectApplier::start (Effect effect)
{
    switch (effect)
    {
        case VibratoEnding:
            hold (effect, paramid::flexTune, std::max (70.0f, valueOf (paramid::flexTune)));
            hold (effect, paramid::humanize, std::max (70.0f, valueOf (paramid::humanize)));
            break;
        case Lofi:
            hold (effect, paramid::voiceFxMode, 4.0f);
            break;
        case BigReverb:
            hold (effect, paramid::reverbOn, 1.0f);
            hold (effect, paramid::reverbMix, std::max (65.0f, valueOf (paramid::reverbMix)));
            hold (effect, paramid::echoOn, 1.0f);
            hold (effect, paramid::echoMix, std::max (35.0f, valueOf (paramid::echoMix)));
            break;
        case Harmony:
            hold (effect, paramid::harmonyOn, 1.0f);
            break;
    }
}

void EffectApplier::hold (Effect effect, const juce::String& id, float value)
{
    // The old value must be read before setValue overwrites it.
    held[(size_t) effect].push_back ({ id, valueOf (id), value });
    setValue (id, value);
}

void EffectApplier::stop (Effect effect)
{
    auto& list = held[(size_t) effect];
    // A parameter that no longer has the held value was changed meanwhile, and that newer value is
    // kept.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (std::abs (valueOf (it->id) - it->set) < 0.01f)
            setValue (it->id, it->before);
    list.clear();
}

void EffectApplier::stopAll()
{
    for (int e = numEffects; --e >= 0;)
        stop ((Effect) e);
    for (int e = 0; e < numEffects; ++e)
        applied.setOn (e, false);
}
}
