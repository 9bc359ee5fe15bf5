// A take sung 40 cents sharp throughout (the dry voice of a recorded take moved up by sox,
// its length kept), fixed at Studio on the Pitch tab: the editor renders the voice after
// the pause, and the notes read again from "Vocal (edited).wav" lie within a few cents of
// the grid, where they were about 40 cents off before.
#include "EditorFixture.h"
#include "support/KaraokeSite.h"
#include "support/MakeTake.h"
#include "takes/render/PitchAnalysis.h"

#include <algorithm>
#include <iostream>

using namespace editortest;

namespace
{
// The median distance of the notes of at least 150 ms from the nearest semitone, in cents.
double medianOffGrid (const std::vector<pitchanalysis::Note>& notes)
{
    std::vector<double> cents;
    for (const auto& note : notes)
        if (note.end - note.start >= 0.15)
            cents.push_back (std::abs (100.0 * (note.centerMidi - std::round (note.centerMidi))));
    if (cents.empty())
        return -1.0;
    std::nth_element (cents.begin(), cents.begin() + (long) cents.size() / 2, cents.end());
    return cents[cents.size() / 2];
}

std::vector<float> monoOf (const juce::File& file, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<float> mono ((size_t) buffer.getNumSamples());
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            mono[(size_t) i] += buffer.getSample (c, i) / (float) buffer.getNumChannels();
    return mono;
}
} // namespace

TEST_F (EditorTest, ATakeSungFortyCentsSharpIsFixedAtStudioAndRenderedOnTheGrid)
{
    if (! zorvatest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    maketake::Request request;
    request.song = maketake::festivalMissing().isEmpty() ? maketake::Song::festival : maketake::Song::sungLine;
    request.seconds = request.song == maketake::Song::festival ? 20.0 : 0.0;
    juce::String error;
    const auto take = maketake::makeTake (recordings, request, error);
    ASSERT_NE (take, juce::File()) << error;

    // 40 cents sharp, the same length.
    const auto dry = take.getChildFile ("Vocal (dry).wav");
    const auto sharp = take.getChildFile ("sharp.wav");
    juce::ChildProcess sox;
    ASSERT_TRUE (sox.start (juce::StringArray { "sox", dry.getFullPathName(), sharp.getFullPathName(), "pitch", "40" }));
    ASSERT_TRUE (sox.waitForProcessToFinish (60000));
    ASSERT_EQ (sox.getExitCode(), 0u) << sox.readAllProcessOutput();
    ASSERT_TRUE (sharp.moveFileTo (dry));

    auto& e = open (take);
    e.selectTab (1);
    auto& view = *e.pitchView;
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return view.analysis != nullptr && ! view.notes.empty(); }, 60000));
    const double before = medianOffGrid (view.notes);

    view.setLevel (3);
    view.fixOffPitch();
    ASSERT_FALSE (e.edit.noteEdits.empty());
    ASSERT_TRUE (zorvatest::pumpUntil ([&] { return e.stems.vocalEdited && ! e.proBusy(); }, 240000)) << e.renderError;

    double rate = 0.0;
    const auto rendered = monoOf (e.stems.vocal, rate);
    ASSERT_FALSE (rendered.empty());
    const auto again = pitchanalysis::analyse (rendered.data(), (int) rendered.size(), rate, {});
    const double after = medianOffGrid (again.notes);
    std::cout << "median distance from the grid: " << before << " cents sung, " << after << " cents after Fix at Studio ("
              << again.notes.size() << " notes read again)\n";
    EXPECT_GT (before, 30.0);
    EXPECT_GE (after, 0.0);
    EXPECT_LT (after, 10.0);
}
