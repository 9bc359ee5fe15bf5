/*
 * Holds one take's edit as plain values and turns it into JSON and back. The editing methods keep
 * their lists sorted and within limits, and leave a list as it was when a change would pass its
 * limit. fromVar feeds most stored lists through these same methods, so a file read back obeys the
 * same rules as an edit made by hand. toVar is the one written form: save, operator== and
 * proRenderKey all build on it, so a value it leaves out is neither stored nor compared. load also
 * notes when take.json could not be read for the moment, and save then refuses to write.
 */
#include "takes/TakeEdit.h"
#include "core/KeptFields.h"
#include "core/Paths.h"
#include "core/compat/JsonText.h"
#include "presets/StoreFiles.h"

#include <algorithm>
#include <cmath>

namespace
{
// In seconds. Silences and regions shorter than this are refused, and cutting one leaves no piece
// shorter than this.
constexpr double minimumSpan = 0.02;

// A finite number, or nothing: strings, booleans and other values keep the default.
bool numberIn (const juce::var& v, double& out)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return false;
    const double d = (double) v;
    if (! std::isfinite (d))
        return false;
    out = d;
    return true;
}

double numberOr (const juce::var& v, double fallback)
{
    // numberIn leaves d alone when it refuses the value, so the fallback survives and the result
    // need not be tested.
    double d = fallback;
    numberIn (v, d);
    return d;
}

// Any value converted as juce::var converts it; missing or not finite gives the default.
double convertedOr (const juce::var& v, double fallback)
{
    if (v.isVoid() || v.isUndefined())
        return fallback;
    // Looser than numberOr: the text "2.5" gives 2.5 and true gives 1. Text without a number gives
    // 0 and not the fallback, because only missing or non-finite values fall back.
    const double d = (double) v;
    return std::isfinite (d) ? d : fallback;
}

// Whole numbers converted like juce::var does, kept inside the type's range.
juce::int32 convertedInt (const juce::var& v)
{
    if (v.isInt())
        return (int) v;
    // Limited before the cast, since casting a double outside the type's range is undefined in
    // C++. 3000000000 becomes 2147483647, and -2.7 is cut to -2.
    return (juce::int32) juce::jlimit (-2147483648.0, 2147483647.0, std::trunc (convertedOr (v, 0.0)));
}

juce::int64 convertedInt64 (const juce::var& v)
{
    // Whole numbers skip the way through double, which holds them exactly only up to 2^53; a large
    // sample position would otherwise shift.
    if (v.isInt() || v.isInt64())
        return (juce::int64) v;
    // The limit lies a little below the type's own maximum, because that maximum rounds up to 2^63
    // as a double and would no longer fit when cast back.
    return (juce::int64) juce::jlimit (-9.2e18, 9.2e18, std::trunc (convertedOr (v, 0.0)));
}

float clampF (double v, double lo, double hi) { return (float) juce::jlimit (lo, hi, v); }

// Arrays, numbers and text become void, which toVar then leaves out. The var that comes back
// shares its object with the source, as juce::var counts references and does not clone: a change
// made inside it shows in both.
juce::var objectOrVoid (const juce::var& v) { return v.isObject() && v.getDynamicObject() != nullptr ? v : juce::var(); }
bool isObject (const juce::var& v) { return v.getDynamicObject() != nullptr; }

juce::var numberArray (const std::vector<double>& values)
{
    juce::Array<juce::var> a;
    for (auto v : values)
        a.add (v);
    return a;
}

// Negative times become 0 before the duplicates go, so [3, -1, 0, 3] gives [0, 3]. The sort has to
// come first, because std::unique drops only equal neighbours.
void sortedUniqueTimes (const juce::var& v, std::vector<double>& out)
{
    out.clear();
    if (const auto* a = v.getArray())
        for (const auto& e : *a)
        {
            double d = 0.0;
            if (numberIn (e, d))
                out.push_back (std::max (0.0, d));
        }
    std::sort (out.begin(), out.end());
    out.erase (std::unique (out.begin(), out.end()), out.end());
}

// Keeps, of a span S..E cut by s..e, the remainders at least 20 ms long.
template <typename Item, typename Add>
void keepRemainders (const Item& item, double s, double e, Add&& add)
{
    // Ends that merely touch are no overlap, and an item left uncut is passed on whatever its
    // length. A span 1..5 cut by 2..3 gives 1..2 and 3..5; cut by 1.01..3 it gives only 3..5, as
    // the 10 ms left in front are too short. Expects s not to exceed e.
    if (s >= item.end || e <= item.start)
    {
        add (item.start, item.end);
        return;
    }
    if (s > item.start && s - item.start >= minimumSpan)
        add (item.start, s);
    if (e < item.end && item.end - e >= minimumSpan)
        add (e, item.end);
}

// Needs a list sorted by id and keeps it so, with one entry for an id. With ids 2, 5 and 9, an
// entry 7 goes in before 9, a second 5 replaces the first, a neutral 5 removes it and a neutral 7
// changes nothing. The fixed order also means that the same entries set in another sequence give
// the same text in toVar, and so the same render key.
template <typename Entry, typename Neutral>
void setById (std::vector<Entry>& list, const Entry& entry, Neutral&& isNeutral)
{
    auto it = std::lower_bound (list.begin(), list.end(), entry.id, [] (const Entry& a, juce::int32 id) { return a.id < id; });
    const bool same = it != list.end() && it->id == entry.id;
    if (! isNeutral (entry))
    {
        if (same)
            *it = entry;
        else
            list.insert (it, entry);
    }
    else if (same)
    {
        list.erase (it);
    }
}

// Unknown fields count as content: an entry whose own values are all at their defaults stays in
// the list as long as it carries some.
bool isNeutralTime (const TakeEdit::NoteTime& t) { return t.shiftMs == 0.0f && t.stretch == 1.0f && t.extra.isVoid(); }
} // namespace

bool TakeEdit::NoteEdit::isNeutral() const noexcept
{
    // Transitions use -1 for "not set" because 0 is a valid length. The exact float comparisons
    // hold since these defaults are assigned, not computed; fromVar maps any negative transition
    // to exactly -1 for this reason.
    return pitchShiftCents == 0.0f && centerCorrection == 0.0f && driftCorrection == 0.0f && vibratoScale == 1.0f
           && transitionInMs == -1.0f && transitionOutMs == -1.0f && formantCents == 0.0f && gainDb == 0.0f
           && extra.isVoid();
}

//==============================================================================
void TakeEdit::addSilence (double s, double e)
{
    s = std::max (s, 0.0);
    // Written as a negated >= so that NaN is refused as well: any comparison with NaN is false,
    // and std::max above lets a NaN start through.
    if (! (e - s >= minimumSpan))
        return;
    std::vector<Span> result;
    Span stretch { s, e };
    for (const auto& span : silences)
    {
        // Touching counts as overlapping here, unlike in keepRemainders and addComp. With silences
        // 1..2 and 4..5, adding 2..4 first grows the stretch to 1..4, then to 1..5, and one
        // silence is left.
        if (stretch.start <= span.end && span.start <= stretch.end)
        {
            stretch.start = std::min (stretch.start, span.start);
            stretch.end = std::max (stretch.end, span.end);
        }
        else
        {
            result.push_back (span);
        }
    }
    // A span kept before the stretch grew may touch it now.
    result.erase (std::remove_if (result.begin(), result.end(), [&] (const Span& span)
                                  {
                                      if (stretch.start <= span.end && span.start <= stretch.end)
                                      {
                                          stretch.start = std::min (stretch.start, span.start);
                                          stretch.end = std::max (stretch.end, span.end);
                                          return true;
                                      }
                                      return false;
                                  }),
                  result.end());
    result.push_back (stretch);
    std::sort (result.begin(), result.end(), [] (const Span& a, const Span& b) { return a.start < b.start; });
    // Only the copy was changed so far, so past the limit the old list stays whole. An addition
    // that merges with a neighbour still works on a full list, because the count does not grow.
    if ((int) result.size() <= maxSilences)
        silences = std::move (result);
}

void TakeEdit::removeSilence (double s, double e)
{
    std::vector<Span> result;
    for (const auto& span : silences)
        keepRemainders (span, s, e, [&] (double a, double b) { result.push_back ({ a, b }); });
    // Taking the middle out of a silence makes two of one, so even a removal can pass the limit;
    // nothing is removed then. No sort is needed, since the pieces come out in the order of the
    // list.
    if ((int) result.size() <= maxSilences)
        silences = std::move (result);
}

// The new region first cuts its stretch out of those already there, so regions never overlap after
// this call if they did not before. The pieces left over keep the settings of the region they came
// from. A region with all levels and sends at zero and no unknown fields works as an eraser: set
// at 4..6 over a region 0..10, it leaves 0..4 and 6..10.
void TakeEdit::setRegion (Region region)
{
    region.start = std::max (region.start, 0.0);
    if (! (region.end - region.start >= minimumSpan))
        return;
    std::vector<Region> result;
    for (const auto& r : regions)
        keepRemainders (r, region.start, region.end, [&] (double a, double b)
                        {
                            auto part = r;
                            part.start = a;
                            part.end = b;
                            result.push_back (part);
                        });
    if (region.voiceDb != 0.0f || region.musicDb != 0.0f || region.reverbSend != 0.0f || region.echoSend != 0.0f
        || ! region.extra.isVoid())
    {
        region.voiceDb = juce::jlimit (-24.0f, 12.0f, region.voiceDb);
        region.musicDb = juce::jlimit (-24.0f, 12.0f, region.musicDb);
        region.reverbSend = juce::jlimit (0.0f, 100.0f, region.reverbSend);
        region.echoSend = juce::jlimit (0.0f, 100.0f, region.echoSend);
        result.push_back (region);
    }
    std::sort (result.begin(), result.end(), [] (const Region& a, const Region& b) { return a.start < b.start; });
    // One call can turn a single region into three, so the limit is tested on the finished list;
    // past it, the old regions stay untouched.
    if ((int) result.size() <= maxRegions)
        regions = std::move (result);
}

bool TakeEdit::addComp (Comp comp)
{
    // Refuses empty and reversed spans, and NaN, for which the comparison is false.
    if (! (comp.start < comp.end))
        return false;
    // Strict comparisons, so comps at 1..2 and 2..3 can stand side by side. The count below
    // subtracts the overlapped ones before anything is erased: a full list still takes a comp that
    // replaces at least one, and a refusal leaves the list as it was.
    const auto overlaps = [&] (const Comp& c) { return comp.start < c.end && c.start < comp.end; };
    // The comp replaces those it overlaps; past the most a take holds, nothing changes
    // (a file read back plays only that many; the rest wait in compsNotRead).
    if ((int) comps.size() - (int) std::count_if (comps.begin(), comps.end(), overlaps) >= maxComps)
        return false;
    comps.erase (std::remove_if (comps.begin(), comps.end(), overlaps), comps.end());
    comps.push_back (std::move (comp));
    std::stable_sort (comps.begin(), comps.end(), [] (const Comp& a, const Comp& b) { return a.start < b.start; });
    return true;
}

const char* TakeEdit::tooManyCompsText()
{
    // NEEDS_TRANS only marks the text for translation and yields it unchanged. applyPunch compares
    // the reason it gets from takeowner::addComp with this text, so the reason has to be handed on
    // untranslated.
    return NEEDS_TRANS ("This take holds as many phrases from other takes as it can: remove one first");
}

void TakeEdit::removeCompAt (double t)
{
    // Half-open like the overlap test in addComp: where comps 1..2 and 2..3 meet, t = 2 removes
    // only the second.
    comps.erase (std::remove_if (comps.begin(), comps.end(), [t] (const Comp& c) { return c.start <= t && t < c.end; }),
                 comps.end());
}

void TakeEdit::setNoteEdit (const NoteEdit& e) { setById (noteEdits, e, [] (const NoteEdit& n) { return n.isNeutral(); }); }
void TakeEdit::setNoteTime (const NoteTime& t) { setById (noteTimes, t, isNeutralTime); }

//==============================================================================
juce::var TakeEdit::toVar() const
{
    // Each kind of content written after the early return below has to be named here. An edit that
    // held only an unlisted kind would be saved without it.
    const bool version3 = ! noteEdits.empty() || ! noteSplits.empty() || ! noteMerges.empty() || ! regions.empty()
                          || ! noteTimes.empty() || ! comps.empty() || ! compsNotRead.isEmpty() || isObject (chain) || isObject (cleanup)
                          || isObject (master) || isObject (music);
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    // A higher number read from the file wins: an edit with storedVersion 4 is written as 4 even
    // when it uses nothing beyond the version 2 fields.
    o->setProperty ("version", std::max (version3 ? 3 : 2, storedVersion));
    o->setProperty ("in", in);
    o->setProperty ("out", out);
    o->setProperty ("fadeIn", fadeIn);
    o->setProperty ("fadeOut", fadeOut);
    o->setProperty ("lineGainDb", juce::Array<juce::var> { (double) lineGainDb[0], (double) lineGainDb[1] });
    o->setProperty ("lineMuted", juce::Array<juce::var> { lineMuted[0], lineMuted[1] });
    o->setProperty ("normalize", normalize);
    o->setProperty ("targetLufs", (double) targetLufs);
    juce::Array<juce::var> spans;
    for (const auto& s : silences)
    {
        // A silence is an array and not an object, so what a newer version adds has a position
        // instead of a name: [1, 2, 7] keeps the 7 in extra and is written as [1, 2, 7] again.
        juce::Array<juce::var> pair { s.start, s.end };
        if (const auto* more = s.extra.getArray())
            pair.addArray (*more);
        spans.add (pair);
    }
    o->setProperty ("silences", spans);
    // Fields of a newer version go back after ours, whatever this version writes.
    const auto keepUnknown = [&] { keptfields::addBack (*o, unknownFields); };
    // A plain edit ends here without any of the later fields. Past this point noteEdits,
    // noteSplits and noteMerges are written even when empty, while the other fields appear only
    // when they hold something.
    if (! version3)
    {
        keepUnknown();
        return o.get();
    }

    juce::Array<juce::var> edits;
    for (const auto& e : noteEdits)
    {
        juce::DynamicObject::Ptr n (new juce::DynamicObject());
        n->setProperty ("id", e.id);
        // The second number of each pair is the default at which the field is left out. It has to
        // match the fallback in fromVar: a vibratoScale of 1 is not written, and reading gives 1
        // back. If the two differed, the value would change on the way through the file.
        const std::pair<const char*, std::pair<float, float>> fields[] = {
            { "pitchShiftCents", { e.pitchShiftCents, 0.0f } }, { "centerCorrection", { e.centerCorrection, 0.0f } },
            { "driftCorrection", { e.driftCorrection, 0.0f } }, { "vibratoScale", { e.vibratoScale, 1.0f } },
            { "transitionInMs", { e.transitionInMs, -1.0f } }, { "transitionOutMs", { e.transitionOutMs, -1.0f } },
            { "formantCents", { e.formantCents, 0.0f } },       { "gainDb", { e.gainDb, 0.0f } }
        };
        for (const auto& [key, value] : fields)
            if (value.first != value.second)
                n->setProperty (key, (double) value.first);
        keptfields::addBack (*n, e.extra);
        edits.add (n.get());
    }
    o->setProperty ("noteEdits", edits);
    o->setProperty ("noteSplits", numberArray (noteSplits));
    o->setProperty ("noteMerges", numberArray (noteMerges));
    if (isObject (chain))
        o->setProperty ("chain", chain);
    if (isObject (cleanup))
        o->setProperty ("cleanup", cleanup);
    if (! regions.empty())
    {
        juce::Array<juce::var> list;
        for (const auto& r : regions)
        {
            juce::DynamicObject::Ptr n (new juce::DynamicObject());
            n->setProperty ("start", r.start);
            n->setProperty ("end", r.end);
            for (auto [key, value] : { std::pair { "voiceDb", r.voiceDb }, { "musicDb", r.musicDb },
                                       { "reverbSend", r.reverbSend }, { "echoSend", r.echoSend } })
                if (value != 0.0f)
                    n->setProperty (key, (double) value);
            keptfields::addBack (*n, r.extra);
            list.add (n.get());
        }
        o->setProperty ("regions", list);
    }
    if (isObject (master))
        o->setProperty ("master", master);
    if (isObject (music))
        o->setProperty ("music", music);
    if (! noteTimes.empty())
    {
        juce::Array<juce::var> list;
        for (const auto& t : noteTimes)
        {
            juce::DynamicObject::Ptr n (new juce::DynamicObject());
            n->setProperty ("id", t.id);
            if (t.shiftMs != 0.0f)
                n->setProperty ("shiftMs", (double) t.shiftMs);
            if (t.stretch != 1.0f)
                n->setProperty ("stretch", (double) t.stretch);
            keptfields::addBack (*n, t.extra);
            list.add (n.get());
        }
        o->setProperty ("noteTimes", list);
    }
    if (! comps.empty() || ! compsNotRead.isEmpty())
    {
        juce::Array<juce::var> list;
        for (const auto& c : comps)
        {
            juce::DynamicObject::Ptr n (new juce::DynamicObject());
            n->setProperty ("file", c.file);
            n->setProperty ("at", c.at);
            n->setProperty ("start", c.start);
            n->setProperty ("end", c.end);
            n->setProperty ("fadeMs", (double) c.fadeMs);
            n->setProperty ("source", c.source);
            if (c.punch)
                n->setProperty ("punch", true);
            keptfields::addBack (*n, c.extra);
            list.add (n.get());
        }
        // The unread entries go behind those held, so after a comp has been removed the next read
        // can take one of them up in the free place.
        list.addArray (compsNotRead);
        o->setProperty ("comps", list);
    }
    keepUnknown();
    return o.get();
}

// Does not report failure: anything but an object gives a default edit, and a bad value falls back
// or is limited on its own without spoiling the rest. `refused` may be null; otherwise it gains a
// message for note edits, splits and joins, regions, note times and comps that were cut at their
// limit.
TakeEdit TakeEdit::fromVar (const juce::var& v, juce::StringArray* refused)
{
    TakeEdit e;
    if (! isObject (v))
        return e;
    // The first `limit` entries of a list; what lies beyond is told in `refused`.
    const auto limited = [refused] (const juce::var& list, int limit, const char* what)
    {
        const auto* entries = list.getArray();
        const int count = entries != nullptr ? entries->size() : 0;
        if (count > limit && refused != nullptr)
            refused->add (juce::String (what).replace ("%1", juce::String (limit)));
        return std::min (count, limit);
    };

    e.in = std::max (0.0, numberOr (v["in"], 0.0));
    e.out = std::max (0.0, numberOr (v["out"], 0.0));
    e.fadeIn = juce::jlimit (0.0, 30.0, numberOr (v["fadeIn"], 0.0));
    e.fadeOut = juce::jlimit (0.0, 30.0, numberOr (v["fadeOut"], 0.0));
    // A list shorter than two leaves the remaining lines at their defaults, and entries past the
    // second are not read.
    if (const auto* gains = v["lineGainDb"].getArray())
        for (int i = 0; i < 2 && i < gains->size(); ++i)
            e.lineGainDb[i] = clampF (convertedOr (gains->getReference (i), 0.0), -24.0, 12.0);
    if (const auto* mutes = v["lineMuted"].getArray())
        for (int i = 0; i < 2 && i < mutes->size(); ++i)
            e.lineMuted[i] = (bool) mutes->getReference (i);
    // A missing value is asked for separately, because a void var would convert to false while the
    // default is true.
    e.normalize = v.hasProperty ("normalize") ? (bool) v["normalize"] : true;
    e.targetLufs = clampF (numberOr (v["targetLufs"], -11.0), -30.0, -6.0);

    if (const auto* spans = v["silences"].getArray())
        for (const auto& s : *spans)
            if (const auto* pair = s.getArray(); pair != nullptr && pair->size() >= 2)
            {
                const double start = std::max (0.0, convertedOr (pair->getReference (0), 0.0));
                const double end = convertedOr (pair->getReference (1), 0.0);
                e.addSilence (start, end);
                if (pair->size() == 2)
                    continue;
                // What follows the two times stays with the silence, unless it merged
                // into another one.
                juce::Array<juce::var> more;
                for (int i = 2; i < pair->size(); ++i)
                    more.add (pair->getReference (i));
                // The exact comparison works because addSilence stores the two times unchanged
                // unless it merges. When the span was too short or the list was full, nothing
                // matches and the additional values are dropped.
                for (auto& span : e.silences)
                    if (span.start == start && span.end == end && span.extra.isVoid())
                        span.extra = more;
            }

    if (const auto* list = v["noteEdits"].getArray())
        for (int i = 0, count = limited (v["noteEdits"], maxNoteEdits, NEEDS_TRANS ("More note edits than one take can have: the first %1 were read")); i < count; ++i)
        {
            const auto& n = list->getReference (i);
            if (! isObject (n))
                continue;
            NoteEdit ne;
            ne.id = convertedInt (n["id"]);
            ne.pitchShiftCents = clampF (numberOr (n["pitchShiftCents"], 0.0), -2400.0, 2400.0);
            ne.centerCorrection = clampF (numberOr (n["centerCorrection"], 0.0), 0.0, 100.0);
            ne.driftCorrection = clampF (numberOr (n["driftCorrection"], 0.0), 0.0, 100.0);
            ne.vibratoScale = clampF (numberOr (n["vibratoScale"], 1.0), 0.0, 2.0);
            for (auto [key, field] : { std::pair { "transitionInMs", &ne.transitionInMs }, { "transitionOutMs", &ne.transitionOutMs } })
            {
                // Any negative length becomes exactly -1, the value isNeutral and toVar test for.
                // So -0.5 gives -1, 0 stays 0 and 900 is limited to 500.
                const double t = numberOr (n[key], -1.0);
                *field = t < 0.0 ? -1.0f : clampF (t, 0.0, 500.0);
            }
            ne.formantCents = clampF (numberOr (n["formantCents"], 0.0), -1200.0, 1200.0);
            ne.gainDb = clampF (numberOr (n["gainDb"], 0.0), -24.0, 12.0);
            ne.extra = keptfields::unknown (n, { "id", "pitchShiftCents", "centerCorrection", "driftCorrection", "vibratoScale",
                                         "transitionInMs", "transitionOutMs", "formantCents", "gainDb" });
            // Going through setNoteEdit, an entry that is neutral once limited is not kept, and of
            // two entries with the same id the later one wins.
            e.setNoteEdit (ne);
        }
    for (auto [name, times] : { std::pair { "noteSplits", &e.noteSplits }, { "noteMerges", &e.noteMerges } })
    {
        sortedUniqueTimes (v[name], *times);
        if ((int) times->size() > maxNoteMarks)
        {
            // The times are already sorted, so the earliest in the song are kept, not those that
            // stand first in the file.
            times->resize ((size_t) maxNoteMarks);
            if (refused != nullptr)
                refused->add (juce::String (NEEDS_TRANS ("More note splits and joins than one take can have: the first %1 were read"))
                                  .replace ("%1", juce::String (maxNoteMarks)));
        }
    }
    e.chain = objectOrVoid (v["chain"]);
    e.cleanup = objectOrVoid (v["cleanup"]);

    // Where stored regions overlap, the later entry wins, as setRegion cuts its stretch out of
    // those read before it. setRegion also limits the levels and sends, so they are passed on
    // unlimited here.
    if (const auto* list = v["regions"].getArray())
        for (int i = 0, count = limited (v["regions"], maxRegions, NEEDS_TRANS ("More level regions than one take can have: the first %1 were read")); i < count; ++i)
            if (const auto& r = list->getReference (i); isObject (r))
                e.setRegion ({ convertedOr (r["start"], 0.0), convertedOr (r["end"], 0.0),
                               (float) convertedOr (r["voiceDb"], 0.0), (float) convertedOr (r["musicDb"], 0.0),
                               (float) convertedOr (r["reverbSend"], 0.0), (float) convertedOr (r["echoSend"], 0.0),
                               keptfields::unknown (r, { "start", "end", "voiceDb", "musicDb", "reverbSend", "echoSend" }) });
    e.master = objectOrVoid (v["master"]);
    e.music = objectOrVoid (v["music"]);

    if (const auto* list = v["noteTimes"].getArray())
        for (int i = 0, count = limited (v["noteTimes"], maxNoteTimes, NEEDS_TRANS ("More moved notes than one take can have: the first %1 were read")); i < count; ++i)
            if (const auto& t = list->getReference (i); isObject (t))
                e.setNoteTime ({ convertedInt (t["id"]), clampF (convertedOr (t["shiftMs"], 0.0), -2000.0, 2000.0),
                                 clampF (convertedOr (t["stretch"], 1.0), 0.5, 2.0),
                                 keptfields::unknown (t, { "id", "shiftMs", "stretch" }) });

    // The limit counts entries of the stored list, not comps accepted: one that is refused below
    // still uses up a place, and reading does not go on past the limit to make up for it.
    if (const auto* list = v["comps"].getArray())
        for (int i = 0, count = limited (v["comps"], maxComps, NEEDS_TRANS ("More phrases from other takes than one take can have: the first %1 were read")); i < count; ++i)
        {
            const auto& c = list->getReference (i);
            if (! isObject (c))
                continue;
            Comp comp;
            comp.file = c["file"].toString();
            comp.source = c["source"].toString();
            // Counted in samples, while start and end are in seconds. dryFileFor takes sample i -
            // at of the comp's file for sample i of the take, so a rounding error here would shift
            // the phrase against the voice.
            comp.at = convertedInt64 (c["at"]);
            comp.start = std::max (0.0, convertedOr (c["start"], 0.0));
            comp.end = std::max (0.0, convertedOr (c["end"], 0.0));
            comp.fadeMs = clampF (convertedOr (c["fadeMs"], 20.0), 1.0, 200.0);
            comp.punch = c.hasProperty ("punch") && (bool) c["punch"];
            comp.extra = keptfields::unknown (c, { "file", "at", "start", "end", "fadeMs", "source", "punch" });
            // Only paths inside the take folder.
            if (comp.file.isNotEmpty() && ! comp.file.contains ("..") && ! comp.file.startsWithChar ('/')
                && ! comp.file.startsWithChar ('~'))
                e.addComp (std::move (comp));
        }
    // Those past the limit stay as they were stored.
    if (const auto* list = v["comps"].getArray())
        for (int i = maxComps; i < list->size(); ++i)
            e.compsNotRead.add (list->getReference (i));

    // A newer version's number and its fields are kept, to be written back.
    e.storedVersion = keptfields::newerVersion (v, 3);
    // A field that fromVar and toVar come to handle has to be added to this list too, or it would
    // also be carried along as one of a newer version's fields.
    e.unknownFields = keptfields::unknown (v, { "version", "in", "out", "fadeIn", "fadeOut", "lineGainDb", "lineMuted",
                                                "normalize", "targetLufs", "silences", "noteEdits", "noteSplits",
                                                "noteMerges", "chain", "cleanup", "regions", "master", "music",
                                                "noteTimes", "comps" });
    return e;
}

// Counts the keys really built in the whole process; calls that return the empty key do not add to
// it. Relaxed order is enough because no other data depends on the count.
std::atomic<juce::uint64> TakeEdit::keysMade { 0 };

// Gives an empty string when the edit holds nothing that belongs in the key. Trims, fades, line
// gains, silences, master, music and the regions' levels are not part of it, so changing them
// leaves the key as it is. Comps enter by their stored fields, not by the contents of their files.
juce::String TakeEdit::proRenderKey() const
{
    const bool sends = std::any_of (regions.begin(), regions.end(),
                                    [] (const Region& r) { return r.reverbSend > 0.0f || r.echoSend > 0.0f; });
    if (noteEdits.empty() && noteSplits.empty() && noteMerges.empty() && ! isObject (chain) && ! isObject (cleanup)
        && ! sends && noteTimes.empty() && comps.empty())
        return {};

    keysMade.fetch_add (1, std::memory_order_relaxed);
    const auto form = toVar();
    juce::DynamicObject::Ptr key (new juce::DynamicObject());
    // These two numbers stand in every key that is not empty, so changing either one makes all
    // earlier keys stop matching.
    key->setProperty ("render", 1);
    key->setProperty ("analysis", 1);
    for (auto* name : { "noteEdits", "noteSplits", "noteMerges", "chain", "cleanup", "noteTimes", "comps" })
        if (form.hasProperty (name))
            key->setProperty (name, form[name]);
    // Regions enter only through their sends: one at 4..6 with voiceDb -3 and no sends adds
    // nothing, and with a reverbSend of 30 it adds [4, 6, 30, 0], still without its level.
    if (sends)
    {
        juce::Array<juce::var> list;
        for (const auto& r : regions)
            if (r.reverbSend > 0.0f || r.echoSend > 0.0f)
                list.add (juce::Array<juce::var> { r.start, r.end, (double) r.reverbSend, (double) r.echoSend });
        key->setProperty ("regionSends", list);
    }
    return juce::JSON::toString (juce::var (key.get()), true, 15);
}

bool TakeEdit::operator== (const TakeEdit& other) const
{
    // Equal means the same written text. unreadForNow is not written and so not compared, whereas
    // the order of properties inside chain, cleanup, master and music does count. Both edits are
    // turned into text on each call, which costs time on large ones.
    return juce::JSON::toString (toVar(), true, 15) == juce::JSON::toString (other.toVar(), true, 15);
}

TakeEdit TakeEdit::load (const juce::File& takeFolder, juce::StringArray* refused)
{
    // Anything but an object is damaged: kept aside rather than read as an empty edit
    // that the next save would write over.
    const auto file = takeFolder.getChildFile ("take.json");
    auto edit = fromVar (storefiles::read (file, [] (const juce::var& v) { return jsontext::isObject (v); }, nullptr, maxFileBytes),
                         refused);
    // Kept with the edit because what was read then is only the default: saving it would replace
    // the real take.json with an empty edit.
    edit.unreadForNow = storefiles::refusedForNow (file);
    return edit;
}

bool TakeEdit::save (const juce::File& takeFolder, juce::String* error) const
{
    const auto fail = [error] (const char* why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    };
    if (! takeFolder.isDirectory())
        return fail ("The take's folder is no longer there");
    constexpr const char* notNow = "The take's edit cannot be read right now. Try again in a few minutes.";
    // save does not clear this flag, so trying again on the same object fails again; a new load
    // sets it afresh.
    if (unreadForNow)
        return fail (notNow);
    // A take.json that cannot be read is kept aside first; while it cannot be moved
    // (or something else is in its place) nothing is written over it.
    const auto file = takeFolder.getChildFile ("take.json");
    const auto isEdit = [] (const juce::var& v) { return jsontext::isObject (v); };
    if (file.exists() && ! isEdit (storefiles::read (file, isEdit, nullptr, maxFileBytes)))
    {
        if (storefiles::refusedForNow (file))
            return fail (notNow);
        // Asked a second time because the read above may have moved the damaged file aside. If it
        // is gone, its place is free and the save goes on.
        if (file.exists())
            return fail ("Something that is not an edit is in the place of take.json and can't be moved aside");
    }
    // JUCE's text form, as before: whole numbers kept in the edit's own values (chain,
    // master, ...) stay decimals, so a render key made from a loaded edit does not change.
    return paths::replaceFileAtomically (file, juce::JSON::toString (toVar(), false, 15), error);
}
