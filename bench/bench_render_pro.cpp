// The pro render of a take's voice: the voice extras, the whole voice chain and the
// pro render cache.
#include "BenchRender.h"
#include "takes/render/VoiceExtras.h"
#include "takes/render/NoteModel.h"
#include "takes/render/OfflineTuner.h"
#include "takes/render/PitchCache.h"
#include "takes/render/RenderWorkers.h"
#include "takes/render/Harshness.h"
#include "takes/render/ProRender.h"
#include "takes/render/ProRenderParts.h"
#include "takes/render/TimeStretch.h"
#include "takes/TakeEdit.h"

// ---------------------------------------------------------------------------------------
// Voice extras: the post stage per 480-sample block with the doubler, the exciter and a
// reverb and echo send all on; the harmony voice of a 60 s festival-sung take; and the
// harmony's interval found again: third above and octave below of each bench song,
// analysed with pitchanalysis::analyse, each harmony note's centre against the pitch it
// was meant to have (the harmony target of the sung note it lies in).
namespace voiceextrasbench
{
// Runs the post stage in place on two copies of one mono voice, in blocks of 480 samples, and
// turns the total time into nanoseconds per block.
bench::Result runPost (double rate)
{
    constexpr double seconds = 60.0;
    constexpr int block = 480;
    const auto voice = bench::sungVoice (rate, seconds, 3);
    voiceextras::Settings settings;
    settings.doubler = 50.0f;
    settings.exciter = 40.0f;
    const auto n = (long long) voice.size();
    voiceextras::Post post;
    // The single send spans samples 0 to n, so the reverb and echo are fed for the whole voice.
    // Preparing happens before runBlocks and is not part of the time.
    post.prepare (rate, settings, { { 0, n, 0.5f, 0.3f } }, 0);
    std::vector<float> left = voice, right = voice;
    auto result = bench::runBlocks ((size_t) n, rate, block, [&] (size_t start, int count, size_t)
    {
        post.process (left.data() + start, right.data() + start, count, (long long) start);
    });
    // Rounded up so that a short last block counts as one. Exactly 60 s at 48 kHz is 2,880,000
    // samples, or 6000 blocks, each lasting 10,000,000 ns.
    const double blocks = std::ceil ((double) n / block);
    char note[200];
    std::snprintf (note, sizeof note, "post stage, doubler 50 %%, exciter 40 %%, a reverb 50 %% and echo 30 %% send over "
                   "the whole 60 s: %.0f ns per %d-sample block (a block lasts %.0f ns)",
                   result.wallSeconds / blocks * 1.0e9, block, block / rate * 1.0e9);
    result.note = note;
    return result;
}

// A bench song sung by festival at the rate, repeated to `seconds`; empty when it cannot
// be sung here.
std::vector<float> sungTake (const juce::File& folder, double rate, double seconds, benchsongs::Song& song, int& key)
{
    using namespace benchsongs;
    // Only the first song of the list is used. Its key goes back to the caller, which needs it to
    // build the grid for the harmony.
    const auto& [fileName, songKey] = songList[0];
    key = songKey;
    double fileRate = 0.0;
    const auto once = singAtRate (fileName, folder, rate, song, fileRate);
    if (once.empty() || fileRate != rate)
        return {};
    std::vector<float> take;
    // Whole copies are joined without a pause until the length is reached, then the surplus is cut
    // off. The check for an empty song above is what lets this loop end.
    while ((double) take.size() < seconds * rate)
        take.insert (take.end(), once.begin(), once.end());
    take.resize ((size_t) (seconds * rate));
    return take;
}

// Times two harmony kinds on the same voice and analysis. Only the third above becomes the
// result's time; the octave below appears in the note alone.
bench::Result runHarmony (double rate, int workers)
{
    const benchsongs::TempFolder temp;
    if (! benchsongs::canSing ("harmony voice 60 s", temp.folder))
        return {};
    benchsongs::Song song;
    int key = 0;
    const auto voice = sungTake (temp.folder, rate, 60.0, song, key);
    if (voice.empty())
        return {};
    const auto analysis = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
    const notemodel::Grid grid { benchsongs::majorKeyMask (key), 0.0f };
    std::vector<float> harmony (voice.size(), 0.0f);
    // The override is global to the workers, so it has to be set back to 0 before the function
    // leaves. The early returns all come before this line; a new one added after it would leave
    // the setting behind for later benches.
    renderworkers::setCountOverride (workers);
    bench::Result result;
    result.audioSeconds = 60.0;
    double octaveWall = 0.0;
    result.wallSeconds = bench::timeSeconds ([&]
    {
        voiceextras::renderHarmonyVoice (voice.data(), harmony.data(), (int) voice.size(), rate, analysis, TakeEdit(), grid,
                                         0, {});
    });
    octaveWall = bench::timeSeconds ([&]
    {
        voiceextras::renderHarmonyVoice (voice.data(), harmony.data(), (int) voice.size(), rate, analysis, TakeEdit(), grid,
                                         3, {});
    });
    renderworkers::setCountOverride (0);
    char note[200];
    std::snprintf (note, sizeof note, "third above, %d worker%s, %zu notes: %.0f ms; octave below (two passes with an "
                   "analysis between): %.0f ms, %.1fx real time",
                   workers, workers == 1 ? "" : "s", analysis.notes.size(), result.wallSeconds * 1000.0,
                   octaveWall * 1000.0, 60.0 / octaveWall);
    result.note = note;
    return result;
}

// Checks the harmony by ear, so to speak: the rendered audio is analysed afresh, and each note
// found is compared with the pitch that harmonyTarget gives for the sung note at the same time.
bench::Result quality (double rate)
{
    using namespace benchsongs;
    const TempFolder temp;
    if (! canSing ("harmony interval", temp.folder))
        return {};
    // The same kind number goes to both renderHarmonyVoice and harmonyTarget, so the render and
    // the pitch it is judged by cannot drift apart.
    const struct
    {
        const char* name;
        int kind;
    } kinds[] = { { "third above", 0 }, { "octave below", 3 } };
    bench::Result result;
    std::printf ("  %-18s %-13s %6s %6s %11s %11s %13s\n", "song", "harmony", "sung", "found", "median ct", "90% ct",
                 ">=150ms med");
    for (const auto& [fileName, key] : songList)
    {
        Song song;
        double fileRate = 0.0;
        const auto voice = singAtRate (fileName, temp.folder, rate, song, fileRate);
        if (voice.empty() || fileRate != rate)
            continue;
        const notemodel::Grid grid { majorKeyMask (key), 0.0f };
        const auto sung = pitchanalysis::analyse (voice.data(), (int) voice.size(), rate, {});
        // An edit without changes, so the notes and their harmony targets follow from the singing
        // and the grid alone.
        const TakeEdit edit;
        const auto notes = notemodel::notesFor (sung, edit);
        for (const auto& k : kinds)
        {
            std::vector<float> harmony (voice.size(), 0.0f);
            bool rendered = false;
            result.wallSeconds += bench::timeSeconds ([&]
            {
                rendered = voiceextras::renderHarmonyVoice (voice.data(), harmony.data(), (int) voice.size(), rate, sung,
                                                            edit, grid, k.kind, {});
            });
            result.audioSeconds += (double) voice.size() / rate;
            if (! rendered)
            {
                std::printf ("  %s %s: the render failed\n", fileName, k.name);
                continue;
            }
            const auto found = pitchanalysis::analyse (harmony.data(), (int) harmony.size(), rate, {});
            std::vector<double> errors, longErrors;
            for (const auto& h : found.notes)
            {
                // A harmony note belongs to the first sung note whose span, widened at the front
                // by its lead-in, holds the harmony note's middle. Using the middle tolerates
                // small differences at the edges.
                const double middle = (h.start + h.end) / 2.0;
                const auto o = std::find_if (notes.begin(), notes.end(), [middle] (const pitchanalysis::Note& s)
                                             { return middle >= s.start - s.leadIn && middle <= s.end; });
                // A harmony note outside every sung note has no target and is left out of the
                // errors. Several harmony notes can match one sung note, so found may exceed sung.
                if (o == notes.end())
                    continue;
                const double wanted = voiceextras::harmonyTarget (*o, edit, grid, k.kind) + grid.tuningOffset;
                // Pitches are in semitones, so the factor 100 gives cents: a centre of 63.9
                // against a wanted 64.0 is an error of 10 cents.
                const double cents = std::abs ((double) h.centerMidi - wanted) * 100.0;
                errors.push_back (cents);
                if (h.end - h.start >= 0.15)
                    longErrors.push_back (cents);
            }
            std::printf ("  %-18s %-13s %6zu %6zu %11.1f %11.1f %13.1f\n",
                         juce::String (fileName).upToLastOccurrenceOf (".", false, false).toRawUTF8(), k.name,
                         notes.size(), errors.size(), bench::percentile (errors, 0.5), bench::percentile (errors, 0.9),
                         bench::percentile (longErrors, 0.5));
        }
        std::fflush (stdout);
    }
    result.note = "harmony interval re-analysed: |analysed harmony note centre - the harmony target of the sung note it "
                  "lies in| in cents, median and 90th percentile over every harmony note found, and the median over "
                  "notes of at least 150 ms; sung = notes of the song as analysed, found = harmony notes matched to one.";
    return result;
}
} // namespace voiceextrasbench

ZORVA_BENCH ("Render/voice extras post stage per block", std::vector<double> { 48000.0 }, voiceextrasbench::runPost);
ZORVA_BENCH ("Render/voice extras harmony 60 s, 1 worker", std::vector<double> { 48000.0 },
             [] (double rate) { return voiceextrasbench::runHarmony (rate, 1); });
ZORVA_BENCH ("Render/voice extras harmony 60 s, all workers", std::vector<double> { 48000.0 },
             [] (double rate) { return voiceextrasbench::runHarmony (rate, bench::allWorkers()); });
ZORVA_BENCH ("Render/voice extras harmony interval quality, bench songs", std::vector<double> { 48000.0 },
             voiceextrasbench::quality);

// The pro render's voice: renderVoice of a 5-minute festival-sung take at 48 kHz (the bench
// songs sung by festival, resampled by sox, one after the other with a second of rest
// between them until 5 minutes are filled) with every kind of edit: five notes moved in
// pitch, one note moved in time, harshness 60, doubler, exciter, the harmony a third above
// and a region send to the reverb and echo. Once on one worker and once on all of the
// machine's; each stage also timed alone on one worker. The quality figure is the largest
// difference between the all-cores render and the one-worker render (at most 1e-4 when
// the stretches were kept; 0 when they ran as one).
namespace prochainbench
{
// Everything a render needs as input. It is filled once by makeTake and then only read, so that
// the serial and the parallel render work on the same data.
struct Take
{
    std::vector<float> voice;
    pitchanalysis::Result analysis;
    TakeEdit edit;
    prorender::Settings settings;
};

// Fills the take, or returns false if any song fails to come out at the exact rate or the analysis
// finds too few notes.
bool makeTake (double rate, const juce::File& folder, Take& take)
{
    using namespace benchsongs;
    std::vector<float> songs;
    for (const auto& [fileName, key] : songList)
    {
        juce::ignoreUnused (key);
        Song song;
        double fileRate = 0.0;
        const auto sung = singAtRate (fileName, folder, rate, song, fileRate);
        if (sung.empty() || fileRate != rate)
            return false;
        songs.insert (songs.end(), sung.begin(), sung.end());
        songs.resize (songs.size() + (size_t) rate, 0.0f);
    }
    const auto total = (size_t) (300.0 * rate);
    take.voice.clear();
    // Repeats the joined songs and cuts the last copy to what is still missing, so the voice ends
    // at exactly 300 s: 14,400,000 samples at 48 kHz.
    while (take.voice.size() < total)
        take.voice.insert (take.voice.end(), songs.begin(), songs.begin() + (long) std::min (songs.size(), total - take.voice.size()));
    take.analysis = pitchanalysis::analyse (take.voice.data(), (int) take.voice.size(), rate, {});
    const auto& notes = take.analysis.notes;
    // With at least ten notes the five indices computed below are all different; with ten they are
    // 1, 3, 5, 6 and 8.
    if (notes.size() < 10)
        return false;

    // Spreads the edits evenly over the take. With 60 notes they fall on 10, 20, 30, 40 and 50;
    // the odd steps go down 70 cents and the even ones up 100.
    for (int k = 1; k <= 5; ++k)
    {
        TakeEdit::NoteEdit e;
        e.id = notes[notes.size() * (size_t) k / 6].id;
        e.pitchShiftCents = k % 2 == 0 ? 100.0f : -70.0f;
        take.edit.setNoteEdit (e);
    }
    TakeEdit::NoteTime t;
    t.id = notes[notes.size() / 3 + 1].id;
    t.shiftMs = 60.0f;
    take.edit.setNoteTime (t);
    TakeEdit::Region r;
    r.start = 120.0;
    r.end = 150.0;
    r.reverbSend = 0.5f;
    r.echoSend = 0.3f;
    take.edit.setRegion (r);

    juce::DynamicObject::Ptr chain (new juce::DynamicObject());
    // The first pair spells out its type because bare braces alone give the loop nothing to deduce
    // an element type from.
    for (const auto& [id, value] : { std::pair<const char*, double> { "HARSH_REDUCE", 60 }, { "X_DOUBLER", 40 },
                                     { "X_EXCITER", 30 }, { "X_HARMONY", 1 }, { "X_HARMONY_MIX", 50 },
                                     { "SCALE", 0 }, { "KEY", 0 }, { "REVERB_MODE", 1 }, { "REVERB_MIX", 30 } })
        chain->setProperty (id, value);
    take.edit.chain = juce::var (chain.get());
    // The settings are derived from the edit, so this has to come after the chain and the other
    // edits are in place.
    take.settings = prorender::settingsFor (folder, take.edit);
    return true;
}

struct Output
{
    std::vector<float> left, right;
};

// Renders the whole take with the given number of workers and returns the seconds it took, or -1
// if the render failed. The output buffers are allocated before the clock starts.
double renderAll (double rate, const Take& take, int workers, Output& out)
{
    renderworkers::setCountOverride (workers);
    out.left.assign (take.voice.size(), 0.0f);
    out.right.assign (take.voice.size(), 0.0f);
    bool ok = false;
    const double wall = bench::timeSeconds ([&]
    {
        ok = prorender::renderVoice (take.voice.data(), (int) take.voice.size(), rate, take.analysis, take.edit,
                                     take.settings, out.left.data(), out.right.data(), {}, {}, workers);
    });
    // Back to the default count, on failure too, so that the next caller does not inherit this
    // run's setting.
    renderworkers::setCountOverride (0);
    return ok ? wall : -1.0;
}

bench::Result run (double rate)
{
    const benchsongs::TempFolder temp;
    if (! benchsongs::canSing ("pro render voice", temp.folder))
        return {};
    Take take;
    if (! makeTake (rate, temp.folder, take))
    {
        std::printf ("  festival or sox failed, or too few notes\n");
        return {};
    }
    const int n = (int) take.voice.size();
    const double seconds = n / rate;
    // Without an override, count() reports the number used for the parallel run, so any earlier
    // setting is cleared first.
    renderworkers::setCountOverride (0);
    const int all = renderworkers::count();

    Output serial, parallel;
    const double serialWall = renderAll (rate, take, 1, serial);
    const double parallelWall = renderAll (rate, take, all, parallel);
    float largest = 0.0f;
    // The largest difference over both channels. It shows whether splitting the work among workers
    // changes the sound.
    for (size_t i = 0; i < serial.left.size(); ++i)
        largest = std::max ({ largest, std::abs (serial.left[i] - parallel.left[i]),
                              std::abs (serial.right[i] - parallel.right[i]) });

    // Each stage alone on one worker, on the stage before's output as renderVoice runs it.
    renderworkers::setCountOverride (1);
    // The stages are chained through these buffers: the tuner writes tuned, the stretch turns it
    // into moved, and harshness then works on moved in place. The order matters, because the final
    // chain reads moved.
    std::vector<float> tuned ((size_t) n), moved ((size_t) n), second ((size_t) n);
    const auto& s = take.settings;
    const double tunerWall = bench::timeSeconds ([&]
    {
        offlinetuner::render (take.voice.data(), tuned.data(), n, rate, take.analysis, take.edit, {}, s.grid, {});
    });
    const double stretchWall = bench::timeSeconds ([&]
    {
        // The time map is built inside the timed call, so its cost counts towards the stretch.
        timestretch::apply (tuned.data(), moved.data(), n, rate, prorender::timeMap (take.analysis, take.edit, n, rate),
                            {}, {});
    });
    const double harshWall = bench::timeSeconds ([&]
    {
        // The setting is a percentage and process takes a fraction, so 60 becomes 0.6.
        harshness::process (moved.data(), moved.data(), n, rate, s.harshReduce / 100.0f, {});
    });
    std::vector<float> hl ((size_t) n), hr ((size_t) n), l ((size_t) n), r ((size_t) n);
    const double harmonyWall = bench::timeSeconds ([&]
    {
        // The harmony is made from the untuned voice, not from tuned. The setting counts from 1
        // while the kind counts from 0: setting 1 gives kind 0, the third above.
        voiceextras::renderHarmonyVoice (take.voice.data(), second.data(), n, rate, take.analysis, take.edit, s.grid,
                                         s.extras.harmony - 1, {});
        harshness::process (second.data(), second.data(), n, rate, s.harshReduce / 100.0f, {});
    });
    const double harmonyChainWall = bench::timeSeconds ([&]
    {
        // The harmony voice goes through a copy of the settings with tuning and harmony switched
        // off, so the chain does not apply either to it a second time.
        auto plain = s;
        plain.params.tuneOn = false;
        plain.params.harmonyOn = false;
        prorender::detail::runChain (second.data(), 0, n, rate, plain, hl.data(), hr.data(), {}, {}, n, nullptr,
                                     nullptr, nullptr);
    });
    const double chainWall = bench::timeSeconds ([&]
    {
        voiceextras::Post post;
        // Unlike in runPost, preparing the post stage is inside the timed part here, as is working
        // out the sends.
        post.prepare (rate, s.extras, prorender::detail::sendsAt (s, take.edit, rate), 0);
        // Mixes in hl and hr, so the harmony voice's own chain above must have filled them first.
        prorender::detail::runChain (moved.data(), 0, n, rate, s, l.data(), r.data(), {}, {}, n, hl.data(), hr.data(),
                                     &post);
    });
    renderworkers::setCountOverride (0);

    bench::Result result;
    result.audioSeconds = seconds;
    // The bench's main figure is the serial render; the parallel time and the single stages are
    // given only in the note, as seconds of audio per second of work.
    result.wallSeconds = serialWall;
    char note[700];
    std::snprintf (note, sizeof note,
                   "1 worker %.1fx real time (%.2f s); all %d workers %.1fx real time (%.2f s). Stages alone on 1 worker, "
                   "x real time: tuner %.0fx, time stretch %.0fx, harshness %.0fx, harmony voice %.0fx (with its harshness), "
                   "harmony voice's chain %.0fx, chain with extras %.0fx. %zu notes, %zu edited. Quality, parallel vs "
                   "serial: max abs difference %.3g",
                   seconds / serialWall, serialWall, all, seconds / parallelWall, parallelWall, seconds / tunerWall,
                   seconds / stretchWall, seconds / harshWall, seconds / harmonyWall, seconds / harmonyChainWall,
                   seconds / chainWall,
                   take.analysis.notes.size(), take.edit.noteEdits.size(), (double) largest);
    result.note = note;
    return result;
}
} // namespace prochainbench

ZORVA_BENCH ("Render/pro render voice 5 min every edit", { 48000.0 }, prochainbench::run);

// ---------------------------------------------------------------------------------------
// The pro render cache: a full renderToCache of a 5-minute 48 kHz take sung by festival
// (the bench songs one after another, BenchSongs.h) with every kind of edit (pitch,
// formant and gain of notes, moved and stretched notes, clean-up, harshness, doubler,
// exciter, harmony third, a region send, the chain's reverb), with one worker and with
// all cores (× real time; peak memory of the child process that renders). The pitch
// analysis is cached before the timing, as the take editor has it when it renders; the
// clean-up cache is removed before each run, so the clean-up is paid every time. Then a
// one-note renderPatchToCache (seconds, the re-rendered span) and its QUALITY: the
// patched file against a full render with one worker (largest sample difference).
namespace procachebench
{
// A take on disk with its edit. A text in missing means the take cannot be used and says why;
// callers check it before touching anything else.
struct Take
{
    juce::File folder;
    TakeEdit edit;
    double seconds = 0.0;
    juce::String missing;
};

// Builds a new object on each call. A juce::var shares the object it holds, so a caller that
// changes a parameter needs one of its own, as patchOneNote does.
juce::var chainWithEverything()
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("TUNE_ON", 0.0);
    o->setProperty ("REVERB_MIX", 35.0);
    o->setProperty ("HARSH_REDUCE", 50.0);
    o->setProperty ("X_DOUBLER", 40.0);
    o->setProperty ("X_EXCITER", 30.0);
    o->setProperty ("X_HARMONY", 1.0);
    o->setProperty ("X_HARMONY_MIX", 40.0);
    return juce::var (o.get());
}

bool writeMonoWav (const juce::File& file, const std::vector<float>& x, double rate)
{
    // A JUCE output stream on an existing file starts at its end, so an old file is deleted first
    // to keep the new WAV from being appended to it.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer takes over the released stream, and its destructor completes the file when the
    // function returns.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 32, {}, 0));
    const float* channels[] = { x.data() };
    return writer != nullptr && writer->writeFromFloatArrays (channels, 1, (int) x.size());
}

// The take in `folder`: the festival songs over 5 minutes as its dry voice, its recording
// with the chain, the pitch analysis cached, and an edit that uses every stage.
Take makeTake (const juce::File& folder, double rate)
{
    Take t;
    t.folder = folder.getChildFile ("Festival take");
    if (! t.folder.createDirectory().wasOk())
    {
        t.missing = "the take folder could not be made";
        return t;
    }
    if (const auto missing = benchsongs::renderersMissing(); missing.isNotEmpty())
    {
        t.missing = missing;
        return t;
    }
    std::vector<float> songs;
    for (const auto& [fileName, key] : benchsongs::songList)
    {
        benchsongs::Song song;
        double fileRate = 0.0;
        const auto sung = benchsongs::singAtRate (fileName, folder, rate, song, fileRate);
        // A song that did not come out at this rate is passed over, and the take is made from the
        // others. Only when none is left does the take fail.
        if (fileRate == rate)
            songs.insert (songs.end(), sung.begin(), sung.end());
    }
    if (songs.empty())
    {
        t.missing = "festival or sox failed";
        return t;
    }
    t.seconds = 300.0;
    std::vector<float> voice ((size_t) (t.seconds * rate));
    // Fills the 300 s by starting over at the first song whenever the joined songs run out, with
    // no pause between them.
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = songs[i % songs.size()];
    if (! writeMonoWav (t.folder.getChildFile ("Vocal (dry).wav"), voice, rate)
        || ! writeMonoWav (t.folder.getChildFile ("Vocal (processed).wav"), voice, rate))
    {
        t.missing = "the take could not be written";
        return t;
    }
    const auto chain = chainWithEverything();
    // Builds the nested form of recording.json: start holds params, the chain, and latency with
    // its blockSamples.
    juce::DynamicObject::Ptr block (new juce::DynamicObject()), latency (new juce::DynamicObject()), root (new juce::DynamicObject());
    block->setProperty ("params", chain);
    latency->setProperty ("blockSamples", 480);
    block->setProperty ("latency", juce::var (latency.get()));
    root->setProperty ("start", juce::var (block.get()));
    t.folder.getChildFile ("recording.json").replaceWithText (juce::JSON::toString (juce::var (root.get())));

    juce::String error;
    // This call leaves the pitch analysis in the take's cache, so the timed renders later can load
    // it. removeCaches does not delete it.
    const auto analysis = pitchanalysis::loadOrAnalyse (t.folder, t.folder.getChildFile ("Vocal (dry).wav"), error, {});
    // Written as a negation so that a rate that is not a number counts as a failure as well as 0.
    if (! (analysis.sampleRate > 0.0))
    {
        t.missing = "pitch analysis failed: " + error;
        return t;
    }
    auto& e = t.edit;
    e.chain = chain;
    e.cleanup = juce::JSON::parse (R"({"denoise": 40, "clicks": true, "plosives": true})");
    const auto& notes = analysis.notes;
    // Every fourth note gets an edit. The shift runs through seven steps from -90 to 90 cents:
    // note 0 gets -90, note 4 gets 30, note 8 gets -60. Every eighth note also has its formants
    // moved, and every twelfth its gain.
    for (size_t i = 0; i < notes.size(); i += 4)
    {
        TakeEdit::NoteEdit n;
        n.id = notes[i].id;
        n.pitchShiftCents = (float) ((int) (i % 7) * 30 - 90);
        n.formantCents = i % 8 == 0 ? 150.0f : 0.0f;
        n.gainDb = i % 12 == 0 ? 3.0f : 0.0f;
        e.setNoteEdit (n);
    }
    // Starting at note 2, every tenth note is changed in time, in turn: notes 2 and 22 are moved
    // by 40 ms at their own length, while notes 12 and 32 stay in place and are stretched by 1.2.
    for (size_t i = 2; i < notes.size(); i += 10)
        e.setNoteTime ({ notes[i].id, i % 20 == 2 ? 40.0f : 0.0f, i % 20 == 2 ? 1.0f : 1.2f });
    e.setRegion ({ 60.0, 90.0, 0.0f, 0.0f, 40.0f, 20.0f });
    return t;
}

struct Wav
{
    std::vector<float> left, right;
};

// Deletes the edited and the clean voice together with their JSON files, so that the next render
// has to do all of that work again. The cached pitch analysis is kept.
void removeCaches (const juce::File& take)
{
    const auto analysis = take.getChildFile ("analysis");
    for (const char* name : { "Vocal (edited).wav", "render.json", "Vocal (clean).wav", "clean.json" })
        analysis.getChildFile (name).deleteFile();
}

// Plain numbers only, because the report is handed back from a child process. A negative wall time
// means that the render failed.
struct Report
{
    double wall = -1.0, peakMb = 0.0;
};

// Makes the take for a rate once and shares it among the benches, since singing and analysing it
// is slow. A failed take is kept too, so it is not tried again. References stay valid because a
// std::map does not move its elements.
const Take& benchTake (double rate)
{
    static benchsongs::TempFolder temp;
    static std::map<double, Take> made;
    if (const auto found = made.find (rate); found != made.end())
        return found->second;
    auto& t = made[rate];
    t = temp.folder == juce::File() ? Take { {}, {}, 0.0, "no private temporary folder" } : makeTake (temp.folder.getChildFile (juce::String (rate)), rate);
    return t;
}

bench::Result fullRender (double rate, bool allCores)
{
    const auto& t = benchTake (rate);
    if (t.missing.isNotEmpty())
    {
        std::printf ("  pro render: skipped, %s\n", t.missing.toRawUTF8());
        return {};
    }
    // Set before the child process starts, so that the render in the child runs with it; 0 means
    // all cores. The parent sets it back once the child is done.
    renderworkers::setCountOverride (allCores ? 0 : 1);
    const int workers = renderworkers::count();
    removeCaches (t.folder);
    const auto got = bench::inChildProcess<Report> ([&]
    {
        // ru_maxrss is a high-water mark that never falls, so the value at the start is subtracted
        // and the child reports only the growth. On Linux it is in kilobytes, hence the division
        // by 1024.
        rusage before {};
        getrusage (RUSAGE_SELF, &before);
        juce::String error;
        bool ok = false;
        const double wall = bench::timeSeconds ([&] { ok = prorender::renderToCache (t.folder, t.edit, error, {}, {}); });
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return Report { ok ? wall : -1.0, (double) (usage.ru_maxrss - before.ru_maxrss) / 1024.0 };
    });
    renderworkers::setCountOverride (0);
    if (! got)
        return {};
    bench::Result r;
    r.audioSeconds = t.seconds;
    r.wallSeconds = got->wall;
    char note[200];
    std::snprintf (note, sizeof note, "full renderToCache, %d worker%s: %.1f s%s; peak memory +%.0f MB", workers,
                   workers == 1 ? "" : "s", got->wall, got->wall < 0.0 ? " (FAILED)" : "", got->peakMb);
    r.note = note;
    return r;
}

Wav readStereo (const juce::File& file)
{
    Wav w;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    // The Wav stays empty if the file cannot be read or is not stereo; patchOneNote takes an empty
    // full render as nothing to compare.
    if (reader == nullptr || reader->numChannels != 2)
        return w;
    w.left.resize ((size_t) reader->lengthInSamples);
    w.right.resize ((size_t) reader->lengthInSamples);
    float* channels[] = { w.left.data(), w.right.data() };
    reader->read (channels, 2, 0, (int) reader->lengthInSamples);
    return w;
}

bench::Result patchOneNote (double rate)
{
    const auto& t = benchTake (rate);
    if (t.missing.isNotEmpty())
    {
        std::printf ("  pro render patch: skipped, %s\n", t.missing.toRawUTF8());
        return {};
    }
    // A patchable edit: no harmony voice (it is never patched).
    auto base = t.edit;
    auto chain = chainWithEverything();
    chain.getDynamicObject()->setProperty ("X_HARMONY", 0.0);
    base.chain = chain;
    juce::String error;
    removeCaches (t.folder);
    // The patch builds on a finished render of the base edit, so the cache is first filled with
    // one. This render is not timed.
    if (! prorender::renderToCache (t.folder, base, error, {}, {}))
    {
        std::printf ("  pro render patch: the full render failed: %s\n", error.toRawUTF8());
        return {};
    }
    juce::String analysisError;
    const auto analysis = pitchanalysis::loadOrAnalyse (t.folder, t.folder.getChildFile ("Vocal (dry).wav"), analysisError, {});
    // Differs from base in the edit of a single note just past the middle, number 51 of 100. Both
    // versions go to the patch call, which gets the old and the new edit.
    auto edit = base;
    const auto& note = analysis.notes[analysis.notes.size() / 2 + 1];
    edit.setNoteEdit ({ note.id, 120.0f, 0, 0, 1, -1, -1, 0, 0 });

    prorender::PatchStats stats;
    bool ok = false;
    const double wall = bench::timeSeconds ([&] { ok = prorender::renderPatchToCache (t.folder, base, edit, error, {}, {}, &stats); });
    // Has to be read now: the full render below writes to the same path, and removeCaches deletes
    // the file before that.
    const auto patched = readStereo (t.folder.getChildFile ("analysis/Vocal (edited).wav"));

    // The oracle: the same edit rendered in full with one worker.
    removeCaches (t.folder);
    renderworkers::setCountOverride (1);
    const bool fullOk = prorender::renderToCache (t.folder, edit, error, {}, {});
    renderworkers::setCountOverride (0);
    const auto full = readStereo (t.folder.getChildFile ("analysis/Vocal (edited).wav"));
    // Stays at -1 when there is nothing to compare, because the full render failed or the lengths
    // differ; 0 would look like a perfect match.
    double worst = -1.0;
    if (fullOk && patched.left.size() == full.left.size() && ! full.left.empty())
    {
        worst = 0.0;
        for (size_t i = 0; i < full.left.size(); ++i)
            worst = std::max ({ worst, (double) std::abs (patched.left[i] - full.left[i]), (double) std::abs (patched.right[i] - full.right[i]) });
    }
    bench::Result r;
    // Counts only the span that was rendered again, so the speed shown is that of the patch and
    // not of the whole take.
    r.audioSeconds = stats.endSeconds - stats.startSeconds;
    r.wallSeconds = wall;
    char line[320];
    // The difference is an amplitude, hence the factor 20: 0.0001 prints as -80 dB. Values up to
    // 1e-10 are shown as -200 dB, which avoids the logarithm of 0.
    std::snprintf (line, sizeof line, "one-note renderPatchToCache: %.2f s%s, %s, re-rendered %.2f … %.2f s (%.2f s); entry %.0f dB, "
                   "exit %.0f dB\n  QUALITY patch against a full serial render: largest difference %.2g (%.0f dB)",
                   wall, ok ? "" : " (FAILED)", stats.patched ? "patched" : "NOT patched", stats.startSeconds, stats.endSeconds,
                   stats.endSeconds - stats.startSeconds, stats.seamDb, stats.exitDb, worst,
                   worst > 1.0e-10 ? 20.0 * std::log10 (worst) : -200.0);
    r.note = line;
    return r;
}
} // namespace procachebench

// Both full renders use the same take from benchTake and differ only in the number of workers, so
// their times can be compared directly.
ZORVA_BENCH ("Render/pro render cache 5 min, one worker", { 48000.0 }, [] (double rate) { return procachebench::fullRender (rate, false); });
ZORVA_BENCH ("Render/pro render cache 5 min, all cores", { 48000.0 }, [] (double rate) { return procachebench::fullRender (rate, true); });
ZORVA_BENCH ("Render/pro render cache, one-note patch", { 48000.0 }, procachebench::patchOneNote);
