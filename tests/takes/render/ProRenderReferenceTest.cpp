// The pro render of a short take (phrased singing, every kind of voice edit, the chain
// with its effects and the extras) against its stored reference: the edited voice must
// stay the same bytes on every vector path.
#include "../TakeFixtures.h"
#include "support/References.h"
#include "support/TestHome.h"
#include "support/VoiceTakes.h"
#include "takes/render/PitchCache.h"
#include "takes/render/ProRender.h"
#include "takes/render/ProRenderParts.h"

using namespace taketest;

namespace
{
// Builds a chain as an object var from id and value pairs. Each value is stored as a double,
// switches and modes included, and an id given twice would keep its later value.
juce::var chainOf (std::initializer_list<std::pair<const char*, double>> values)
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    for (const auto& [id, value] : values)
        o->setProperty (id, value);
    // The var takes its own reference to the object, so the object lives on after the local
    // pointer is gone.
    return juce::var (o.get());
}
}

TEST (ProRenderReference, AnEditedTakeRendersTheStoredBytes)
{
    ZORVA_SKIP_MISSING_VECTOR_PATH();
    zorvatest::ScratchFolder scratch;
    const double rate = 48000.0;
    const auto dry = zorvatest::phrasedVoice (3.6, rate);
    const auto recorded = chainOf ({ { "TUNE_ON", 1.0 }, { "REVERB_MIX", 30.0 } });
    const auto take = zorvatest::voiceTake (scratch.folder, "Song 1", dry, rate, recorded, 480);
    juce::String error;
    const auto analysis = pitchanalysis::loadOrAnalyse (take, take.getChildFile ("Vocal (dry).wav"), error, {});
    // A sample rate of zero is how a failed analysis shows here; the error text is printed with
    // it.
    ASSERT_GT (analysis.sampleRate, 0.0) << error;
    // The edits below index notes 0 to 2, so too short a list must stop the test before those
    // reads.
    ASSERT_GE (analysis.notes.size(), 4u);

    TakeEdit edit;
    // Differs from the recorded chain on both of its ids: TUNE_ON goes from 1 to 0 and REVERB_MIX
    // from 30 to 35.
    edit.chain = chainOf ({ { "TUNE_ON", 0.0 }, { "COMP_AMOUNT", 50.0 }, { "DEESS_AMOUNT", 50.0 }, { "REVERB_MIX", 35.0 },
                            { "REVERB_SHORT_MIX", 15.0 }, { "ECHO_MIX", 20.0 }, { "REVERB_MODE", 2.0 },
                            { "VOICE_FX_MODE", 4.0 }, { "HARSH_REDUCE", 40.0 }, { "X_DOUBLER", 50.0 },
                            { "X_EXCITER", 40.0 }, { "X_HARMONY", 1.0 }, { "X_HARMONY_MIX", 60.0 } });
    // One note moved up with its formant kept lower, one corrected and quieter, one late.
    const auto& notes = analysis.notes;
    // Edits find their note by the id from the analysis, not by list position. 200 cents is two
    // semitones.
    TakeEdit::NoteEdit up;
    up.id = notes[0].id;
    up.pitchShiftCents = 200.0f;
    up.formantCents = -100.0f;
    TakeEdit::NoteEdit settle;
    settle.id = notes[2].id;
    settle.centerCorrection = 100.0f;
    settle.driftCorrection = 60.0f;
    settle.vibratoScale = 0.5f;
    settle.gainDb = -3.0f;
    edit.noteEdits = { up, settle };
    // Note 1 lies between the two notes edited above, so its time change meets a pitch edit on
    // either side. At 48 kHz, 40 ms is 1920 samples.
    TakeEdit::NoteTime late;
    late.id = notes[1].id;
    late.shiftMs = 40.0f;
    late.stretch = 1.2f;
    edit.noteTimes = { late };
    TakeEdit::Region send;
    send.start = 1.0;
    send.end = 2.0;
    send.reverbSend = 40.0f;
    send.echoSend = 30.0f;
    edit.regions = { send };

    ASSERT_TRUE (prorender::renderToCache (take, edit, error, {}, {})) << error;
    // The render leaves its result in the take's cache, so the file can only be read after
    // renderToCache has succeeded.
    const auto rendered = readWav (prorender::detail::cacheWav (take));
    ASSERT_EQ (rendered.size(), 2u);
    // The late, stretched note and the effect tails must not change the length: the render has as
    // many samples as the dry voice.
    ASSERT_EQ (rendered[0].size(), dry.size());
    // One sum covers both channels, channel 0 first, so a change in either one fails the match.
    zorvatest::reference::Sum sum;
    sum.add (rendered[0]);
    sum.add (rendered[1]);
    EXPECT_TRUE (zorvatest::reference::matches ("pro-render-edited-take", sum,
                                                "the pro render of 3.6 s of phrased singing with note, time, region and chain edits"));
}
