#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace vocaldsp
{
// The live singing scorer: cuts the sung pitch, one entry per audio chunk, into
// notes, judges phrases at the singer's pauses and records events for the live
// remarks. Fed on the message thread; plain data read by the evaluation.
class SingScore
{
public:
    struct Note
    {
        float start = 0.0f;
        float duration = 0.0f;
        float pitch = 0.0f;            // median sung note
        float correctedPitch = 0.0f;   // median corrected note
        float pitchSpread = 0.0f;      // cents
        float correctedSpread = 0.0f;  // cents
        float levelDb = 0.0f;
        bool vibrato = false;
        int noteMask = -1;
        float tuningCents = 0.0f;
        float beatPhase = -1.0f;
        float songTime = -1.0f;
        float songPitch = 0.0f;
    };

    struct Event
    {
        int kind = 0;        // 0 judged phrase, 1 long note held in tune
        float time = 0.0f;
        int grade = 0;
        float score = 0.0f;
        float pitch = 0.0f;
        int streak = 0;
    };

    // The evaluation of a sung song: the figures every score view shows. Plain data;
    // the evaluation fills it, the remarks and score cards read it.
    struct Result
    {
        bool valid = false;           // enough was sung to score
        bool hasKey = false;          // the song's key is known
        float total = 0.0f;           // 0..100
        int grade = 0;                // 0..5: C, B, A, S, SS, SSS
        float pitch = 0.0f;
        float stability = 0.0f;
        float expression = 0.0f;
        float coverage = 0.0f;
        float timing = -1.0f;         // -1: not measured
        float melody = -1.0f;         // -1: not measured
        float tunedTotal = 0.0f;      // the total from the pitch-corrected voice
        float inTuneShare = 0.0f;
        float meanOffsetCents = 0.0f; // negative is flat
        float offKeyShare = 0.0f;
        float highestNote = 0.0f;
        float longestNote = 0.0f;     // seconds
        int notes = 0;
        int vibratoNotes = 0;
        int phrases = 0;
        int bestCombo = 0;
        int phraseCounts[4] {};       // miss, ok, good, perfect
        float voicedSeconds = 0.0f;
        float musicSeconds = 0.0f;
        float tempo = 0.0f;
        int timedNotes = 0;
        float melodyCoverage = 0.0f;
    };

    // The letters of a grade index (callers clamp it to 0..5): "C" .. "SSS".
    static const char* gradeName (int grade) noexcept;
    // The grade of a total: 97 SSS, 93 SS, 88 S, 78 A, 65 B, else C.
    static int gradeForTotal (float total) noexcept;

    // The figures of the song so far, from the closed notes and the counters. With
    // final set (the end of a song), notes that closed before a key was known are judged
    // against the key in force now, and the melody is compared afresh.
    Result evaluate (bool final) const;
    // The agreement with the reference melody (0..100, -1 when it cannot be measured)
    // and the share of the reference's voiced time that was sung. Kept in melodyCache
    // until the note count changes, unless fresh is set.
    std::pair<float, float> melodyScore (bool fresh) const;

    // One note of a song's reference melody.
    struct RefNote
    {
        float start = 0.0f;
        float duration = 0.0f;
        float pitch = 0.0f;
    };

    // The last melody result of the evaluation.
    struct MelodyCache
    {
        int noteCount = 0;
        bool valid = false;
        float score = -1.0f;
        float coverage = 0.0f;
    };

    // Per strictness (easy going, normal, strict): cents for full points, cents for none.
    struct PointsRange
    {
        float full, zero;
    };
    static constexpr PointsRange pitchPoints[3] = { { 20.0f, 90.0f }, { 10.0f, 60.0f }, { 5.0f, 40.0f } };
    static constexpr PointsRange steadyPoints[3] = { { 15.0f, 80.0f }, { 8.0f, 60.0f }, { 5.0f, 40.0f } };
    // Fractions of a rhythm-grid step, and semitones between sung and reference melody.
    static constexpr PointsRange timingPoints[3] = { { 0.12f, 0.36f }, { 0.08f, 0.30f }, { 0.06f, 0.25f } };
    static constexpr PointsRange melodyPoints[3] = { { 0.5f, 2.0f }, { 0.35f, 1.5f }, { 0.25f, 1.0f } };
    static constexpr double melodyCellSeconds = (double) 0.05f;
    static constexpr int maxMelodyCells = 24000;
    static constexpr int maxEvents = 64;

    SingScore() = default;
    // Starts a new song: every list, counter and working value returns to its start
    // (the melody window to -1, the cache cleared); the strictness stays.
    void reset()
    {
        const int keep = strictness;
        *this = SingScore();
        strictness = keep;
    }
    void prepare (double) {}

    void addBlock (float sungNote, float correctedNote, float levelDb, float seconds, bool musicPresent);
    void closeNote();
    void closePhrase();
    void pushEvent (const Event& event);
    std::vector<float> smoothed (const std::vector<float>& list) const;

    // Points 0..100 for a deviation in cents on a range.
    static float points (float cents, PointsRange range) noexcept;
    // The note nearest to u among the notes of the mask (-1 or empty: every note).
    static int targetNote (float u, int mask) noexcept;
    static int gradeFor (float score) noexcept { return score >= 90.0f ? 3 : score >= 75.0f ? 2 : score >= 55.0f ? 1 : 0; }

    std::vector<Note> notes;
    std::vector<Event> events;
    std::vector<float> phraseLevels;
    std::vector<float> notePitches;
    std::vector<float> noteCorrected;
    std::vector<float> noteLevels;
    float noteDuration = 0.0f;
    float noteStart = 0.0f;
    bool longNoteShouted = false;
    std::size_t phraseStart = 0;
    float unvoicedTime = 1e9f;
    float clock = 0.0f;
    float voicedTime = 0.0f;
    float musicTime = 0.0f;
    float chunkSeconds = 0.005f;
    int streak = 0;
    int bestStreak = 0;
    int gradeCounts[4] {};
    int noteMask = -1;
    int strictness = 1;
    bool phraseGap = true;
    float noteSongTime = -1.0f;
    double beatPeriod = 0.0;
    double beatReference = 0.0;
    float beatConfidence = 0.0f;
    double songOffset = 0.0;
    double songFirst = -1.0;
    double songLast = -1.0;
    bool songClockValid = false;
    int transpose = 0;
    float tuningCents = 0.0f;
    std::vector<RefNote> referenceNotes;
    mutable MelodyCache melodyCache;   // written by melodyScore

private:
    static float median (std::vector<float> values);
    float spreadOf (const std::vector<float>& list) const;
    bool vibratoOf() const;
};
}
