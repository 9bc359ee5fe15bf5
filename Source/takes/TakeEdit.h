#pragma once
#include <juce_core/juce_core.h>
#include <atomic>
#include <vector>

// The non-destructive edit of one take, stored as "take.json" in the take folder.
// The recorded stems never change. A plain copyable value; the editing operations
// keep its invariants (sorted, disjoint, within limits) and leave it unchanged when
// a change would break a limit. Times are seconds on the take's timeline.
class TakeEdit
{
public:
    // Each stored item keeps what a newer version wrote into it and this one does not
    // read (`extra`: the unknown keys of an object, or for a silence the elements after
    // its two times), and writes it back unchanged; an item with such fields is never
    // dropped as neutral.
    struct Span
    {
        double start = 0.0, end = 0.0;
        juce::var extra {};
    };

    struct NoteEdit
    {
        juce::int32 id = 0;
        float pitchShiftCents = 0.0f, centerCorrection = 0.0f, driftCorrection = 0.0f, vibratoScale = 1.0f;
        float transitionInMs = -1.0f, transitionOutMs = -1.0f, formantCents = 0.0f, gainDb = 0.0f;
        juce::var extra {};
        bool isNeutral() const noexcept;
    };

    struct Region
    {
        double start = 0.0, end = 0.0;
        float voiceDb = 0.0f, musicDb = 0.0f, reverbSend = 0.0f, echoSend = 0.0f;
        juce::var extra {};
    };

    struct NoteTime
    {
        juce::int32 id = 0;
        float shiftMs = 0.0f, stretch = 1.0f;
        juce::var extra {};
    };

    struct Comp
    {
        juce::String file;        // relative to the take folder
        juce::int64 at = 0;       // take sample at which the file's first sample lies
        double start = 0.0, end = 0.0;
        float fadeMs = 20.0f;
        juce::String source;      // folder name of the take the phrase came from
        bool punch = false;
        juce::var extra {};

        // Every member equal.
        bool operator== (const Comp& o) const noexcept
        {
            return file == o.file && at == o.at && start == o.start && end == o.end && fadeMs == o.fadeMs
                   && source == o.source && punch == o.punch;
        }
    };

    double in = 0.0, out = 0.0, fadeIn = 0.0, fadeOut = 0.0;
    float lineGainDb[2] { 0.0f, 0.0f };
    bool lineMuted[2] { false, false };
    bool normalize = true;
    float targetLufs = -11.0f;
    std::vector<Span> silences;
    std::vector<NoteEdit> noteEdits;
    std::vector<double> noteSplits, noteMerges;
    juce::var chain, cleanup;
    std::vector<Region> regions;
    juce::var master, music;
    std::vector<NoteTime> noteTimes;
    std::vector<Comp> comps;
    // The stored comps past maxComps (a file of an earlier version may hold more): not
    // read nor played, written back unchanged after `comps` so that a save loses none.
    juce::Array<juce::var> compsNotRead;
    // Top-level fields of "take.json" that this version does not know (a newer one
    // wrote them): an object, or void. Written back unchanged after the known ones.
    juce::var unknownFields;
    // The "version" the file was read with: a newer version's number is written back,
    // not lowered to this version's own.
    int storedVersion = 0;
    // Set by load() when "take.json" could not be read for now (too many names read from
    // files lately): the file is not damaged, and save() refuses to write this edit over it.
    bool unreadForNow = false;

    static constexpr float loudnessTargets[3] { -14.0f, -11.0f, -9.0f };
    static constexpr int maxSilences = 128, maxRegions = 64;
    // What one take's edit holds at most, beyond any real take (a 60-minute take has about
    // 7,000 notes), so that a damaged or hostile take.json cannot stall the editor or the
    // render; and the largest take.json read.
    static constexpr int maxNoteEdits = 20000, maxNoteTimes = 20000, maxNoteMarks = 20000, maxComps = 500;
    static constexpr juce::int64 maxFileBytes = 16 * 1024 * 1024;

    // Reads "take.json" as a store file: a file that exists but cannot be read is kept
    // aside as "take.json.bad-<time>" (listed for the user by storefiles) and the
    // edit reads as empty; save() never writes over a file that could not be kept aside.
    // What the limits above left out of the file is added to `refused` (English, for the
    // caller to translate) when one is given. A take.json that is no regular file (a FIFO
    // would block the read) or is larger than maxFileBytes is kept aside as damaged.
    static TakeEdit load (const juce::File& takeFolder, juce::StringArray* refused = nullptr);
    // False when "take.json" could not be written, with the reason (English, or the
    // system's own text, for the caller to translate) in `error` when one is given.
    bool save (const juce::File& takeFolder, juce::String* error = nullptr) const;
    juce::var toVar() const;
    static TakeEdit fromVar (const juce::var&, juce::StringArray* refused = nullptr);
    juce::String proRenderKey() const;
    // How many render keys were made in this process: a key serialises the whole edit, so
    // tests count them where one must not be made again (a paint).
    static std::atomic<juce::uint64> keysMade;
    bool operator== (const TakeEdit& other) const;
    bool operator!= (const TakeEdit& other) const { return ! operator== (other); }

    void addSilence (double start, double end);
    void removeSilence (double start, double end);
    void setRegion (Region);
    // Puts the comp in, in place of those it overlaps. False, with nothing changed, for
    // an empty stretch or when the take would hold more than maxComps.
    bool addComp (Comp);
    // Why addComp refused a comp to a full take (English, for the caller to translate).
    static const char* tooManyCompsText();
    void removeCompAt (double time);
    void setNoteEdit (const NoteEdit&);
    void setNoteTime (const NoteTime&);
};
