// zorva_padsounds OUTPUT_FOLDER
//
// Synthesises the 21 built-in sounds of the sound library (laughs, applause, a slap,
// a shot, fanfares, a crow, kisses...) as stereo Ogg Vorbis files (44.1 kHz) named by
// their item ids,
// and writes the built-in catalogue "catalog.json" beside them: the three groups, the
// two downloadable packs with their 42 items, and the embedded items with the digests
// of the files just written. Every sound is made from fixed seeds, so each run gives
// the same sounds (the Ogg stream numbers, and so the digests, differ from run to run).
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>
#include <cmath>
#include <iostream>

namespace
{
// Frames per second of every sound. The synthesis code turns seconds into frames with it, and
// writeOgg passes it to the encoder, so both stay in step.
constexpr double rate = 44100.0;
constexpr double twoPi = 6.283185307179586;

enum class Kind { laugh, applause, slap, shot, fanfare, wow, crow, kiss, open };

struct Sound
{
    // Names the .ogg file and is the item's id in the catalogue, so it must be unique and valid as
    // a file name.
    const char* id;
    // UTF-8 text. It has to go through String::fromUTF8 before it reaches the catalogue, as the
    // Vietnamese letters are not ASCII.
    const char* name;
    double seconds;
    Kind kind;
    // Applause and slap never read it, hence their 0 in the table.
    double pitch;   // base pitch, Hz
    // Besides starting the random sequence, it shifts the formants of a laugh and picks the beat
    // length of a fanfare.
    int seed;
};

// The embedded sounds, in catalogue order.
const Sound sounds[] = {
    { "cuoi-d-ong", "CƯỜI ĐÀN ÔNG", 3.33, Kind::laugh, 120, 1 },
    { "cuoi-2", "CƯỜI 2", 3.85, Kind::laugh, 170, 2 },
    { "cuoi-3", "CƯỜI 3", 2.47, Kind::laugh, 210, 3 },
    { "cuoi-4", "CƯỜI 4", 4.62, Kind::laugh, 150, 4 },
    { "cuoi-deu", "CƯỜI ĐỂU", 4.17, Kind::laugh, 135, 5 },
    { "tre-em-cuoi", "TRẺ EM CƯỜI", 22.14, Kind::laugh, 330, 6 },
    { "cuoi-nu", "CƯỜI NỮ", 13.74, Kind::laugh, 260, 7 },
    { "cuoi-diem", "CƯỜI ĐIẾM", 2.82, Kind::laugh, 240, 8 },
    { "cuoi-ha-he", "CƯỜI HẢ HÊ", 2.53, Kind::laugh, 110, 9 },
    { "cuoi-c-nit", "CƯỜI CON NÍT", 1.78, Kind::laugh, 380, 10 },
    { "ban-sung", "BẮN SÚNG", 1.93, Kind::shot, 60, 11 },
    { "vo-tay", "VỖ TAY", 4.06, Kind::applause, 0, 12 },
    { "tat", "TÁT", 1.56, Kind::slap, 0, 13 },
    { "open", "OPEN", 5.22, Kind::open, 220, 14 },
    { "wow", "WOW", 4.0, Kind::wow, 180, 15 },
    { "win-pk-1", "WIN PK 1", 13.43, Kind::fanfare, 262, 16 },
    { "win-pk-2", "WIN PK 2", 9.42, Kind::fanfare, 294, 17 },
    { "win-pk-3", "WIN PK 3", 15.21, Kind::fanfare, 330, 18 },
    { "qua-keu", "QUẠ KÊU", 19.26, Kind::crow, 620, 19 },
    { "hon", "HÔN", 1.56, Kind::kiss, 500, 20 },
    { "hon-2", "HÔN 2", 0.59, Kind::kiss, 700, 21 },
};

// A two-pole resonator (band-pass), for formants and clap colour.
struct Resonator
{
    Resonator (double hz, double q) { tune (hz, q); }
    // Changes only the coefficients and leaves the stored samples alone, so a running filter can
    // be retuned between samples, as the whoosh of Kind::open does. hz must lie between 0 and half
    // the rate, and q above 0.
    void tune (double hz, double q)
    {
        // Example: 900 Hz with q 2 gives w = 0.128, alpha = 0.032 and a0 = 1.032, so b0 = 0.031. A
        // higher q makes alpha smaller and the band narrower.
        const double w = twoPi * hz / rate, alpha = std::sin (w) / (2.0 * q), a0 = 1.0 + alpha;
        b0 = alpha / a0;
        a1 = -2.0 * std::cos (w) / a0;
        a2 = (1.0 - alpha) / a0;
    }
    float operator() (float x)
    {
        // The x1 term is absent because its coefficient is zero in this band-pass, and the x2
        // coefficient is -b0. A constant input therefore fades to silence.
        const double y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
        // The older value must be moved before the newer one overwrites it. The comma operator
        // guarantees this left-to-right order.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return (float) y;
    }
    // The coefficients have no initial value here; the constructor sets them through tune. The
    // four stored samples start at zero, as if silence came before.
    double b0, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// White noise from -1 up to, but not including, 1. Each call takes one step of the shared random
// sequence, so adding or removing a call changes everything drawn after it.
float noise (juce::Random& r) { return r.nextFloat() * 2.0f - 1.0f; }

// Adds a decaying tone with a few harmonics, starting at frame `at`.
void addNote (std::vector<float>& out, int at, double hz, double seconds, float level)
{
    const int n = (int) (seconds * rate);
    // A note running past the end of the buffer is cut off there. Nothing checks the lower end, so
    // at must not be negative.
    for (int k = 0; k < n && at + k < (int) out.size(); ++k)
    {
        const double t = k / rate;
        // A 10 ms attack avoids a click. The decay is scaled to the length of the note, so any
        // note ends at exp(-2.5), about 8% of its level.
        const double env = std::min (1.0, t / 0.01) * std::exp (-2.5 * t / seconds);
        const double v = std::sin (twoPi * hz * t) + 0.4 * std::sin (twoPi * 2 * hz * t) + 0.2 * std::sin (twoPi * 3 * hz * t);
        out[(size_t) (at + k)] += level * (float) (env * v);
    }
}

// Returns one mono signal. Each case may build up any level it likes, because the code after the
// switch scales the result to a common peak.
std::vector<float> synthesise (const Sound& s)
{
    const int frames = (int) std::lround (s.seconds * rate);
    std::vector<float> out ((size_t) frames, 0.0f);
    juce::Random random (s.seed * 7919);

    switch (s.kind)
    {
        case Kind::laugh:
        {
            // "Ha" syllables: a buzzing voice through two formants, gliding down a little.
            Resonator f1 (650 + s.seed * 13, 6), f2 (1150 + s.seed * 17, 8);
            // phase counts cycles and runs on across syllables; pos is the start of the next
            // syllable in seconds.
            double phase = 0, pos = 0.05;
            while (pos < s.seconds - 0.1)
            {
                // A syllable lasts 0.11 to 0.19 s, but the loop admits one starting just over 0.1
                // s before the end, so the inner loop also checks against frames.
                const double len = 0.11 + 0.08 * random.nextDouble();
                const int start = (int) (pos * rate), n = (int) (len * rate);
                const double hz = s.pitch * (1.0 + 0.15 * random.nextDouble());
                for (int k = 0; k < n && start + k < frames; ++k)
                {
                    const double t = k / rate;
                    // Adding up small steps keeps the wave continuous while the pitch glides down
                    // to 75% of hz over the syllable.
                    phase += (hz * (1.0 - 0.25 * t / len)) / rate;
                    // The fractional part of phase makes a sawtooth: a phase of 2.25 gives 2 *
                    // 0.25 - 1 = -0.5.
                    const float buzz = (float) (2.0 * (phase - std::floor (phase)) - 1.0);
                    // Half a sine wave, zero at both ends, so syllables start and stop without
                    // clicks.
                    const float env = (float) (std::sin (juce::MathConstants<double>::pi * t / len));
                    const float x = buzz * 0.6f + noise (random) * 0.25f;
                    out[(size_t) (start + k)] += env * (f1 (x) + 0.6f * f2 (x));
                }
                // The gap is 0.04 to 0.14 s, and one time in nine a further 0.35 s, like a breath.
                pos += len + 0.04 + 0.1 * random.nextDouble() + (random.nextInt (9) == 0 ? 0.35 : 0.0);
            }
            break;
        }
        case Kind::applause:
        {
            Resonator colour (1800, 1.2);
            // 45 claps per second at random places: 4.06 s gives 182 claps.
            for (int c = 0; c < (int) (s.seconds * 45); ++c)
            {
                // Stopping 800 frames before the end leaves room for a whole 700-frame clap. jmax
                // keeps the argument positive, which nextInt requires.
                const int at = random.nextInt (juce::jmax (1, frames - 800));
                const float level = 0.3f + 0.7f * random.nextFloat();
                for (int k = 0; k < 700 && at + k < frames; ++k)
                    out[(size_t) (at + k)] += level * noise (random) * std::exp (-(float) k / 90.0f);
            }
            // One filter pass over the finished sum colours all claps at once, since the filter is
            // linear.
            for (auto& v : out)
                v = colour (v);
            break;
        }
        case Kind::slap:
        {
            Resonator body (900, 2);
            for (int k = 0; k < frames; ++k)
            {
                const float t = (float) k / (float) rate;
                // A filtered noise burst for the smack plus a 140 Hz tone for the thump. The tone
                // fades more slowly and so outlasts the burst's input.
                out[(size_t) k] = body (noise (random) * std::exp (-t * 45.0f)) * 3.0f
                                  + 0.5f * std::exp (-t * 30.0f) * (float) std::sin (twoPi * 140 * t);
            }
            break;
        }
        case Kind::shot:
        {
            for (int k = 0; k < frames; ++k)
            {
                const float t = (float) k / (float) rate;
                out[(size_t) k] = noise (random) * std::exp (-t * 9.0f) + std::exp (-t * 6.0f) * (float) std::sin (twoPi * s.pitch * t);
            }
            // Runs backwards so that each frame reads a source that has no echo yet. Forwards, the
            // echo would echo again every 12000 frames (0.27 s).
            for (int k = frames - 1; k >= 12000; --k)   // a room echo
                out[(size_t) k] += 0.35f * out[(size_t) (k - 12000)];
            break;
        }
        case Kind::fanfare:
        {
            // Rising arpeggios on the major chord, then a held chord.
            const double steps[] = { 1.0, 1.26, 1.5, 2.0 };
            const double beat = 0.16 + 0.02 * (s.seed % 3);
            // Keeps 2.5 s free for the final 2.4 s chord. For win-pk-1 the beat is 0.18 s, so
            // 10.93 / 0.18 gives 60 beats and the chord starts at 10.8 s. A fanfare shorter than
            // 2.5 s could make beats, and with it the chord's start frame, negative.
            int beats = (int) ((s.seconds - 2.5) / beat);
            for (int b = 0; b < beats; ++b)
            {
                // Eight beats on the base chord alternate with eight a fourth higher. Beat 13 of
                // win-pk-1 is 262 * 1.26 * 1.335, about 441 Hz.
                const double hz = s.pitch * steps[b % 4] * (b / 8 % 2 == 0 ? 1.0 : 1.335);
                addNote (out, (int) (b * beat * rate), hz, beat * 2.5, 0.3f);
            }
            for (double m : steps)
                addNote (out, (int) (beats * beat * rate), s.pitch * m, 2.4, 0.25f);
            break;
        }
        case Kind::wow:
        {
            double phase = 0;
            Resonator formant (900, 4);
            for (int k = 0; k < frames; ++k)
            {
                const double t = k / rate, u = t / s.seconds;
                // The pitch swells to 2.2 times the base at the middle and returns, for example
                // 180 to 396 to 180 Hz.
                const double hz = s.pitch * (1.0 + 1.2 * std::sin (juce::MathConstants<double>::pi * u));
                phase += hz / rate;
                const float saw = (float) (2.0 * (phase - std::floor (phase)) - 1.0);
                const float env = (float) (std::sin (juce::MathConstants<double>::pi * u) * (0.6 + 0.4 * std::sin (twoPi * 1.5 * t)));
                out[(size_t) k] = env * (0.4f * saw + formant (saw));
            }
            break;
        }
        case Kind::crow:
        {
            Resonator throat (1400, 3);
            double pos = 0.2, phase = 0;
            while (pos < s.seconds - 0.6)
            {
                // A caw lasts at most 0.45 s and starts at least 0.6 s before the end, so it
                // always fits.
                const int start = (int) (pos * rate), n = (int) ((0.3 + 0.15 * random.nextDouble()) * rate);
                for (int k = 0; k < n && start + k < frames; ++k)
                {
                    const double t = k / rate;
                    phase += s.pitch * (1.0 - 0.3 * t) / rate;
                    // Noise scales the sawtooth by a factor between 0.1 and 1.3, which roughens
                    // the voice.
                    const float rasp = (float) (2.0 * (phase - std::floor (phase)) - 1.0) * (0.7f + 0.6f * noise (random));
                    out[(size_t) (start + k)] += (float) std::sin (juce::MathConstants<double>::pi * k / n) * throat (rasp);
                }
                // The pause is 0.45 s, or 1.65 s one time in three.
                pos += (double) n / rate + 0.25 + (random.nextInt (3) == 0 ? 1.4 : 0.2);
            }
            break;
        }
        case Kind::kiss:
        {
            for (int k = 0; k < frames; ++k)
            {
                const double t = k / rate;
                const float smack = t < 0.03 ? noise (random) * (float) std::exp (-t * 120) : 0.0f;
                // hz is multiplied by t below instead of being accumulated, so the pitch heard
                // climbs twice as fast as hz itself and ends near 2.6 times the base.
                const double hz = s.pitch * (1.0 + 0.8 * t / s.seconds);
                out[(size_t) k] = smack + 0.4f * (float) (std::exp (-t * 6) * std::sin (twoPi * hz * t) * std::min (1.0, t / 0.04));
            }
            break;
        }
        case Kind::open:
        {
            // A rising whoosh into a bright chord.
            Resonator sweep (400, 3);
            for (int k = 0; k < frames; ++k)
            {
                const double t = k / rate;
                if (t < 2.0)
                {
                    // Retuned every frame, from 400 Hz up to 4000 Hz at 2 s, where the chord takes
                    // over. The sound must therefore be longer than 2 s.
                    sweep.tune (400 + 1800 * t, 3);
                    out[(size_t) k] = (float) (t / 2.0) * sweep (noise (random));
                }
            }
            for (double m : { 1.0, 1.26, 1.5, 2.0 })
                addNote (out, (int) (2.0 * rate), s.pitch * m, s.seconds - 2.0, 0.25f);
            break;
        }
    }

    // Peak 0.9, short fades at both ends.
    float peak = 0.0f;
    for (auto v : out)
        peak = std::max (peak, std::abs (v));
    const int fade = (int) (0.005 * rate);
    for (int k = 0; k < frames; ++k)
    {
        // A silent buffer gets a gain of 0, which avoids a division by zero.
        float g = peak > 0 ? 0.9f / peak : 0.0f;
        // The fade is 220 frames. The first and last frames become exactly 0, so a pad starts and
        // stops without a click.
        if (k < fade) g *= (float) k / fade;
        if (k >= frames - fade) g *= (float) (frames - 1 - k) / fade;
        out[(size_t) k] *= g;
    }
    return out;
}

bool writeOgg (const juce::File& file, const std::vector<float>& samples)
{
    // FileOutputStream appends to an existing file, so an old copy has to go first.
    file.deleteFile();
    juce::OggVorbisAudioFormat ogg;
    auto* stream = new juce::FileOutputStream (file);
    if (! stream->openedOk())
    {
        // No writer owns the stream yet, so it must be deleted by hand.
        delete stream;
        return false;
    }
    // Stereo, as every embedded sound is: the same signal on both sides.
    std::unique_ptr<juce::AudioFormatWriter> writer (ogg.createWriterFor (stream, rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    const float* channels[] = { samples.data(), samples.data() };
    // The writer is destroyed as the function returns, which finishes the Ogg stream. main may
    // hash the file only after that.
    return writer->writeFromFloatArrays (channels, 2, (int) samples.size());
}

juce::var obj (std::initializer_list<std::pair<const char*, juce::var>> fields)
{
    // The object is reference counted; the returned var holds it and frees it with the last
    // reference.
    auto* o = new juce::DynamicObject();
    for (auto& [k, v] : fields)
        o->setProperty (k, v);
    return juce::var (o);
}

// Hashes the text itself, not a file. It serves the pack entries, for which this program has no
// audio.
juce::String digestOf (const juce::String& text) { return juce::SHA256 (text.toUTF8()).toHexString(); }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zorva_padsounds OUTPUT_FOLDER\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::Array<juce::var> items;
    for (auto& s : sounds)
    {
        const auto file = folder.getChildFile (juce::String (s.id) + ".ogg");
        // The first failure ends the run before the catalogue is written; sounds already written
        // stay in the folder. This also catches a folder that could not be created.
        if (! writeOgg (file, synthesise (s)))
        {
            std::cerr << "could not write " << file.getFullPathName() << "\n";
            return 1;
        }
        items.add (obj ({ { "id", s.id }, { "name", juce::String::fromUTF8 (s.name) }, { "group", "sfx" },
                          { "seconds", s.seconds }, { "sha256", juce::SHA256 (file).toHexString() }, { "pack", "" },
                          { "embedded", true } }));
    }

    // The downloadable packs: 21 items each. Their sounds live on the maker's server;
    // the digests of items and packs here name this catalogue's versions of them.
    struct PackInfo
    {
        const char* id;
        // Must equal one of the ids in the groups array below.
        const char* group;
        const char* prefix;
        const char* namePrefix;
        juce::int64 bytes;
    };
    const PackInfo packInfo[] = { { "music-1", "music", "pk-music", "PK MUSIC", 15601173 },
                                  { "meme-1", "meme", "meme", "MEME", 11224655 } };
    juce::Array<juce::var> packs;
    for (auto& p : packInfo)
    {
        juce::Array<juce::var> ids;
        for (int i = 1; i <= 21; ++i)
        {
            // Ids are padded but names are not: item 7 is "pk-music-07" with the name "PK MUSIC
            // 7".
            const auto id = juce::String (p.prefix) + "-" + juce::String (i).paddedLeft ('0', 2);
            ids.add (id);
            // The length comes from a formula that spreads the items over 4.5 to 15 s: for i = 1,
            // 37 % 23 = 14 gives 11 s; for i = 2, 74 % 23 = 5 gives 6.5 s.
            items.add (obj ({ { "id", id }, { "name", juce::String (p.namePrefix) + " " + juce::String (i) }, { "group", p.group },
                              { "seconds", 4.0 + (i * 37 % 23) * 0.5 }, { "sha256", digestOf (id + "/1") }, { "pack", p.id } }));
        }
        packs.add (obj ({ { "id", p.id }, { "group", p.group }, { "key", juce::String ("pk-library/v1/packs/") + p.id + ".zip" },
                          { "sha256", digestOf (juce::String (p.id) + ".zip/1") }, { "bytes", p.bytes }, { "items", ids } }));
    }

    juce::Array<juce::var> groups { obj ({ { "id", "sfx" }, { "name", "Sound effects" }, { "embedded", true } }),
                                    obj ({ { "id", "music" }, { "name", "PK music" }, { "embedded", false } }),
                                    obj ({ { "id", "meme" }, { "name", "Memes & quotes" }, { "embedded", false } }) };
    // items already holds the embedded sounds first and then those of both packs, so it must be
    // complete before this point.
    const auto catalogue = obj ({ { "version", (juce::int64) 1792661305 }, { "baseUrl", "" }, { "groups", groups },
                                  { "packs", packs }, { "items", items } });
    if (! folder.getChildFile ("catalog.json").replaceWithText (juce::JSON::toString (catalogue) + "\n"))
        return 1;
    std::cout << "wrote 21 sounds and catalog.json to " << folder.getFullPathName() << "\n";
    return 0;
}
