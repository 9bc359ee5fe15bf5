// The take editor's painting: the decisions it takes (number texts, alpha bytes, button
// groups, target names, the size and loudness of the file, lane zoom), then pixels of the
// painted editor where a rule shows: comp labels and the silence word by width, hatching
// kept inside its stretch, the hover bubble at the edge, the zoom-in button at its
// limit, and every theme painting every state.
#include "EditorFixture.h"
#include "takes/MasterColor.h"
#include "takes/editor/TakeEditorPaintRules.h"
#include "ui/DrawingProbe.h"
#include "ui/Theme.h"
#include "takes/AudioExporter.h"

using namespace editortest;
using namespace takeeditorpaint;

TEST (TakeEditorPaintRules, NumberTexts)
{
    i18n::setLanguage (i18n::en, false);
    const std::pair<double, const char*> db[] = { { 3.0, "+3.0 dB" }, { 0.04, "0.0 dB" }, { -6.5, "-6.5 dB" }, { 0.05, "+0.1 dB" },
                                                  { 0.0, "0.0 dB" } };
    for (const auto& [value, text] : db)
        EXPECT_EQ (formatDb (value), text) << value;

    const std::pair<juce::int64, const char*> bytes[] = { { 0, "1 KB" }, { -5, "1 KB" }, { 1048575, "1023 KB" },
                                                          { 1048576, "1.0 MB" }, { 7204096, "6.9 MB" }, { 1073741824, "1.0 GB" } };
    for (const auto& [count, text] : bytes)
        EXPECT_EQ (formatBytes (count), text) << count;

    EXPECT_EQ (volumeText (-40.0f), "off");
    EXPECT_EQ (volumeText (-39.5f), "-39.5 dB");
    EXPECT_EQ (volumeText (0.0f), "0.0 dB");
}

TEST (TakeEditorPaintRules, AlphaBytesGoToTheNearestTiesToEven)
{
    const std::pair<double, int> cases[] = { { 0.35, 89 }, { 0.4, 102 }, { 0.9, 230 }, { 0.94, 240 }, { 0.0, 0 },
                                             { 1.0, 255 }, { -1.0, 0 }, { 2.0, 255 }, { 0.5, 128 } };
    for (const auto& [fraction, byte] : cases)
        EXPECT_EQ (alphaByte (fraction), byte) << fraction;
}

TEST (TakeEditorPaintRules, ButtonGroups)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> button;
        int labelWidth;
        bool limited;
        juce::Rectangle<int> icon, label;
    };
    const Case cases[] = {
        // 80 px of label and margin centred in 200: icon at 60, label 7 px after it.
        { "roomy", { 0, 0, 200, 30 }, 59, true, { 60, 8, 14, 14 }, { 81, 0, 59, 30 } },
        // Squeezed to the button less 20 px; the label takes what is left.
        { "narrow", { 10, 0, 60, 28 }, 100, true, { 20, 7, 14, 14 }, { 41, 0, 19, 28 } },
        { "no room", { 0, 0, 20, 28 }, 100, true, { 3, 7, 14, 14 }, { 10, 0, 0, 28 } },
        // A tab is not squeezed: the group spills over both edges.
        { "tab", { 100, 52, 60, 30 }, 100, false, { 70, 60, 14, 14 }, { 91, 52, 100, 30 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto group = buttonGroup (c.button, c.labelWidth, c.limited);
        EXPECT_EQ (group.icon, c.icon);
        EXPECT_EQ (group.label, c.label);
    }
}

TEST (TakeEditorPaintRules, TargetsSizesAndLoudness)
{
    i18n::setLanguage (i18n::en, false);
    const std::pair<float, const char*> targets[] = { { -9.0f, "Very loud  (-9 LUFS)" }, { -10.0f, "Loud  (-10 LUFS)" },
                                                      { -11.0f, "Loud  (-11 LUFS)" }, { -13.5f, "Streaming  (-13 LUFS)" },
                                                      { -14.0f, "Streaming  (-14 LUFS)" } };
    for (const auto& [lufs, text] : targets)
        EXPECT_EQ (targetText (lufs), text) << lufs;

    struct Size
    {
        int format;
        double seconds, rate;
        juce::int64 bytes;
        const char* text;
    };
    const Size sizes[] = {
        { AudioExporter::mp3High, 180.0, 48000.0, 7204096, "about 6.9 MB, 03:00" },
        { AudioExporter::mp3Small, 180.0, 48000.0, 4324096, "about 4.1 MB, 03:00" },
        { AudioExporter::m4a, 180.0, 48000.0, 5764096, "about 5.5 MB, 03:00" },
        { AudioExporter::wav24, 180.0, 48000.0, 51840044, "about 49.4 MB, 03:00" },
        { AudioExporter::wav16, 180.0, 44100.0, 31752044, "about 30.3 MB, 03:00" },
        // Before the take is measured: no length.
        { AudioExporter::mp3High, 0.0, 48000.0, 4096, "about 4 KB, 00:00" },
        { AudioExporter::wav24, 0.0, 48000.0, 44, "about 1 KB, 00:00" },
        { 7, 180.0, 48000.0, 4096, "about 4 KB, 03:00" },
    };
    for (const auto& s : sizes)
    {
        SCOPED_TRACE (s.format);
        EXPECT_EQ (estimatedBytes (s.format, s.seconds, s.rate), s.bytes);
        EXPECT_EQ (sizeText (s.format, s.seconds, s.rate), s.text);
    }

    // The file's loudness: the take's loudness with its line gains (here 1 dB more than
    // without them), evened out by what the take needs without them.
    struct Loudness
    {
        const char* what;
        double raw;     // with the line gains at 0 dB and no regions
        float target;
        bool normalize;
        juce::var master;
        double file;
    };
    auto colour = [] (double amount)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("preset", "warm");
        o->setProperty ("amount", amount);
        return juce::var (o);
    };
    const Loudness loudness[] = {
        { "9 dB up", -20.0, -11.0f, true, {}, -10.0 },
        { "at most 24 dB up", -40.0, -9.0f, true, {}, -15.0 },
        { "too quiet to even out", -75.0, -11.0f, true, {}, -74.0 },
        { "evening off", -20.0, -11.0f, false, {}, -19.0 },
        { "a song colour of amount 0 does not pin it", -20.0, -14.0f, true, colour (0.0), -13.0 },
        { "a song colour pins it to the target", -30.0, -11.0f, true, colour (60.0), -11.0 },
        { "a song colour without evening", -30.0, -11.0f, false, colour (60.0), -29.0 },
    };
    for (const auto& l : loudness)
    {
        SCOPED_TRACE (l.what);
        TakeEdit edit;
        edit.normalize = l.normalize;
        edit.targetLufs = l.target;
        edit.master = l.master;
        edit.lineGainDb[0] = 6.0f;
        const auto lufsFor = [&l] (const TakeEdit& e) { return l.raw + (e.lineGainDb[0] == 0.0f ? 0.0 : 1.0); };
        EXPECT_NEAR (fileLoudness (edit, lufsFor), l.file, 1.0e-9);
    }
    EXPECT_DOUBLE_EQ (eveningGainDb (-20.0, -11.0), 9.0);
    EXPECT_DOUBLE_EQ (eveningGainDb (-40.0, -9.0), 24.0);
    EXPECT_DOUBLE_EQ (eveningGainDb (-75.0, -9.0), 0.0);
    EXPECT_EQ (fileLoudnessText (-11.0), "file -11.0 LUFS");
    EXPECT_EQ (fileLoudnessText (-70.0), "file silent");
}

TEST (TakeEditorPaintRules, LaneZoomAndWidths)
{
    const std::tuple<float, bool, float> zooms[] = { { 0.0f, false, 1.0f }, { 12.0f, false, 1.6f }, { -30.0f, false, 0.05f },
                                                     { 0.0f, true, 0.05f }, { -100.0f, false, 0.05f }, { -6.0f, false, 0.501187f } };
    for (const auto& [db, muted, zoom] : zooms)
        EXPECT_NEAR (laneZoom (db, muted), zoom, 1.0e-5f) << db << " muted " << muted;

    EXPECT_FALSE (compLabelShown (42.0f));
    EXPECT_TRUE (compLabelShown (42.5f));
    EXPECT_FALSE (silenceWordShown (70.0f));
    EXPECT_TRUE (silenceWordShown (70.5f));
    EXPECT_EQ (hoverBubbleX (766, 830), 772);
    EXPECT_EQ (hoverBubbleX (767, 830), 703);
    EXPECT_TRUE (hatchStarts (10.0f, 5.0f, 0.0f).empty());
    EXPECT_EQ (hatchStarts (10.0f, 20.0f, 14.0f), (std::vector<float> { -4.0f, 3.0f, 10.0f, 17.0f, 24.0f }));
}

//==============================================================================
// Pixels of the painted editor

namespace
{
struct Painted : EditorTest
{
    const juce::Colour background { 0xffff00ff };   // a colour no theme uses

    Painted()
    {
        theme::setTheme (theme::studioLight, false);
        laf.setPalette (theme::presetFor (theme::studioLight).palette);
    }

    drawingprobe::Canvas paintOf (TakeEditor& e, float scale = 2.0f)
    {
        return drawingprobe::paint (e.getWidth(), e.getHeight(), background, [&e] (juce::Graphics& g) { e.paint (g); }, scale);
    }

    // A take whose voice and music are silent, so that no trace covers what is looked at.
    TakeEditor& openQuiet (double seconds = 4.0)
    {
        const auto folder = recordings.getChildFile ("Quiet");
        for (const auto* name : { "Mix.wav", "Vocal (processed).wav", "Backing.wav" })
            EXPECT_TRUE (taketest::writeWav (folder.getChildFile (name), 48000.0, 2, (long long) (seconds * 48000.0),
                                             taketest::silentWave(), 16));
        auto& e = open (folder);
        e.setSize (830, 558);
        return e;
    }

    // Seconds for an x on the unzoomed waveform.
    static double at (const TakeEditor& e, double x) { return (x - e.waveArea.getX()) / e.waveArea.getWidth() * e.length(); }

    // Pixels inside the logical area within `tolerance` of the colour.
    static int countNear (const drawingprobe::Canvas& c, juce::Rectangle<float> area, juce::Colour colour, int tolerance)
    {
        const auto pixels = (area * c.scale).getSmallestIntegerContainer().getIntersection (c.image.getBounds());
        int n = 0;
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                n += drawingprobe::near (c.image.getPixelAt (x, y), colour.withAlpha (1.0f), tolerance) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (Painted, CompLabelsAndTheSilenceWordNeedTheirWidth)
{
    auto& e = openQuiet();
    const auto& p = laf.getPalette();
    const float laneBottom = (float) e.waveArea.getY() + (float) (e.waveArea.getHeight() / 2);
    for (const float width : { 42.0f, 80.0f })
    {
        SCOPED_TRACE (width);
        TakeEdit::Comp comp;
        comp.start = at (e, 200.0);
        comp.end = at (e, 200.0 + width);
        comp.source = "Take 2";
        e.edit.comps = { comp };
        e.edit.silences = {};
        const auto c = paintOf (e);
        // The label stands on the box's bottom; the box itself is a faint cyan.
        const juce::Rectangle<float> label (207.0f, laneBottom - 20.0f, width - 14.0f, 14.0f);
        EXPECT_EQ (countNear (c, label, p.accentCyan, 40) > 0, width > 42.0f);
    }

    e.edit.comps = {};
    for (const float width : { 70.0f, 110.0f })
    {
        SCOPED_TRACE (width);
        e.edit.silences = { { at (e, 300.0), at (e, 300.0 + width) } };
        const auto c = paintOf (e);
        const juce::Rectangle<float> word (305.0f, laneBottom - 20.0f, width - 10.0f, 18.0f);
        const auto ink = drawingprobe::over (drawingprobe::over (background, p.windowBgBottom.withAlpha ((juce::uint8) 0xB2)),
                                             p.textPrimary.withAlpha ((juce::uint8) 0xD9));
        EXPECT_EQ (countNear (c, word, ink, 40) > 0, width > 70.0f);
    }
}

TEST_F (Painted, TheInAndOutFlagsShowWholeAtTheTakesEnds)
{
    // The kept range is the whole take: the markers stand on the waveform's edges, and
    // their pills move in so that neither is cut in half.
    auto& e = openQuiet();
    const auto& p = laf.getPalette();
    const auto c = paintOf (e);
    const float bottom = (float) e.waveArea.getBottom() - 2.0f;
    const float left = (float) e.waveArea.getX(), right = (float) e.waveArea.getRight();
    // The pills' top rows (above their words), on the far side of each marker line.
    const juce::Rectangle<float> inFar (left + 19.0f, bottom - 17.0f, 6.0f, 2.0f), outFar (right - 25.0f, bottom - 17.0f, 6.0f, 2.0f);
    const int pixels = (int) (6.0f * 2.0f * c.scale * c.scale);
    EXPECT_GE (countNear (c, inFar, p.accentBlue, 30), pixels * 3 / 4) << "the IN pill reaches 30 px into the waveform";
    EXPECT_GE (countNear (c, outFar, p.accentBlue, 30), pixels * 3 / 4) << "the OUT pill ends at the waveform's right edge";

    // Away from the edges a pill stays centred on its marker.
    e.edit.in = at (e, 300.0);
    const auto moved = paintOf (e);
    EXPECT_GE (countNear (moved, { 286.0f, bottom - 17.0f, 6.0f, 2.0f }, p.accentBlue, 30), pixels * 3 / 4);
    EXPECT_GE (countNear (moved, { 308.0f, bottom - 17.0f, 6.0f, 2.0f }, p.accentBlue, 30), pixels * 3 / 4);
}

TEST_F (Painted, HatchingStaysInItsStretch)
{
    auto& e = openQuiet();
    const auto before = paintOf (e, 1.0f);
    // A stretch that starts and ends between pixels.
    const double x1 = 300.4, x2 = 351.7;
    e.edit.silences = { { at (e, x1), at (e, x2) } };
    const auto after = paintOf (e, 1.0f);
    int changedInside = 0;
    for (int y = e.waveArea.getY() + 2; y < e.waveArea.getY() + e.waveArea.getHeight() / 2 - 2; ++y)
        for (int x = e.waveArea.getX(); x < e.waveArea.getRight(); ++x)
        {
            const bool changed = before.image.getPixelAt (x, y) != after.image.getPixelAt (x, y);
            if (x < (int) x1 - 1 || x > (int) x2 + 1)
                ASSERT_FALSE (changed) << "outside the stretch at " << x << ", " << y;
            else
                changedInside += changed ? 1 : 0;
        }
    EXPECT_GT (changedInside, 1000);
}

TEST_F (Painted, TheHoverBubbleFlipsAtTheRightEdge)
{
    auto& e = openQuiet();
    const int right = e.waveArea.getRight();
    const auto plain = paintOf (e, 1.0f);
    // Pixels of the 58 x 19 bubble's place that differ from the picture without hover.
    auto changedIn = [&] (const drawingprobe::Canvas& c, int left)
    {
        int n = 0;
        for (int y = e.waveArea.getY() + 4; y < e.waveArea.getY() + 23; ++y)
            for (int x = left; x < left + 58; ++x)
                n += c.image.getPixelAt (x, y) != plain.image.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    for (const int fromEdge : { 64, 63 })
    {
        SCOPED_TRACE (fromEdge);
        e.hoverTarget = TakeEditor::Wave;
        e.hoverX = right - fromEdge;
        const auto c = paintOf (e, 1.0f);
        const bool flipped = fromEdge < 64;
        const int shownAt = flipped ? e.hoverX - 64 : e.hoverX + 6, otherSide = flipped ? e.hoverX + 2 : e.hoverX - 60;
        EXPECT_GT (changedIn (c, shownAt), 50);
        EXPECT_EQ (changedIn (c, otherSide), 0);
    }
}

TEST_F (Painted, ZoomInIsOffAtAQuarterSecond)
{
    auto& e = openQuiet();
    const auto& p = laf.getPalette();
    auto inkOf = [&] (const drawingprobe::Canvas& c, juce::Rectangle<int> button)
    {
        return c.strongestInk (button.toFloat().withSizeKeepingCentre (15.0f, 15.0f), drawingprobe::over (background, p.comboBg));
    };
    e.setView (0.0, 1.0);
    auto c = paintOf (e);
    EXPECT_COLOUR_NEAR (inkOf (c, e.zoomInButton), inkOf (c, e.zoomOutButton));
    e.setView (0.0, 0.1);
    EXPECT_DOUBLE_EQ (e.viewSpan, 0.25);
    c = paintOf (e);
    const auto enabled = inkOf (c, e.zoomOutButton), disabled = inkOf (c, e.zoomInButton);
    const auto distance = [&] (juce::Colour x)
    {
        const auto b = drawingprobe::over (background, p.comboBg);
        return std::abs (x.getRed() - b.getRed()) + std::abs (x.getGreen() - b.getGreen()) + std::abs (x.getBlue() - b.getBlue());
    };
    EXPECT_LT (distance (disabled), distance (enabled) / 2) << "the disabled icon is drawn at a third of its strength";
}

TEST_F (Painted, EveryThemePaintsEveryState)
{
    auto& e = open (makeTake (recordings, "Take", twoLines, 4.0));
    e.setSize (830, 558);
    e.edit.silences = { { 0.5, 0.9 }, { 2.0, 2.01 } };
    TakeEdit::Comp comp;
    comp.start = 1.0;
    comp.end = 2.5;
    comp.source = "Take 2";
    e.edit.comps = { comp };
    e.edit.fadeIn = 0.3;
    e.edit.fadeOut = 0.6;
    e.edit.lineMuted[1] = true;
    const int hovers[] = { TakeEditor::None, TakeEditor::Back, TakeEditor::Play, TakeEditor::Wave, TakeEditor::FadeInHandle,
                           TakeEditor::InHandle, TakeEditor::SelEndEdge, TakeEditor::SilenceAction, TakeEditor::CompAction,
                           TakeEditor::Overview, TakeEditor::ZoomIn, TakeEditor::Export, TakeEditor::TabPitch, TakeEditor::Target };
    size_t turn = 0;
    for (auto id : theme::all())
    {
        const auto& palette = theme::presetFor (id).palette;
        laf.setPalette (palette);
        for (const bool exporting : { false, true })
            for (const int t : { 0, 1, 2, 3 })
            {
                SCOPED_TRACE (theme::presetFor (id).key + " tab " + juce::String (t) + (exporting ? " exporting" : ""));
                e.tab = t;
                e.resized();
                e.exporting = exporting;
                e.hoverTarget = hovers[turn++ % std::size (hovers)];
                e.hoverX = e.hoverTarget == TakeEditor::Wave ? 400 : -1;
                e.selStart = (turn % 2) != 0 ? 0.55 : 0.0;
                e.selEnd = (turn % 2) != 0 ? 1.7 : 0.0;
                e.viewSpan = (turn % 3) == 0 ? 1.0 : 0.0;
                const auto c = paintOf (e, 1.0f);
                // The back button is drawn in the theme's own colours.
                const auto b = e.backButton;
                EXPECT_FALSE (drawingprobe::near (c.at ((float) b.getX() + 3.0f, (float) b.getCentreY()), background, 2));
            }
    }
    e.exporting = false;
}

// The export row asks on every paint whether the edit's render failed; the render key it
// compares serialises the whole edit (thousands of note edits in a sung take). It is made
// once per change of the edit and never by a paint.
TEST_F (Painted, APaintMakesNoRenderKey)
{
    const auto folder = recordings.getChildFile ("Dry");
    for (const auto* name : { "Mix.wav", "Vocal (processed).wav", "Backing.wav", "Vocal (dry).wav" })
        ASSERT_TRUE (taketest::writeWav (folder.getChildFile (name), 48000.0, 1, 48000, taketest::silentWave(), 16));
    auto& e = open (folder);
    e.setSize (830, 558);
    // The edit's render failed: the export row shows it, on every paint.
    for (int id = 1; id <= 2000; ++id)
    {
        TakeEdit::NoteEdit note;
        note.id = id;
        note.pitchShiftCents = 10.0f;
        e.edit.setNoteEdit (note);
    }
    e.editChanged();
    const auto failedKey = e.renderKey();
    e.renderFailedKey = failedKey;
    e.renderError = "The render broke";
    ASSERT_TRUE (e.voiceRenderFailed());

    const auto before = TakeEdit::keysMade.load();
    for (int i = 0; i < 3; ++i)
        paintOf (e, 1.0f);
    EXPECT_EQ (TakeEdit::keysMade.load(), before) << "painted without making a key";

    // A change makes the key again, once, and it is the new edit's.
    e.pushUndo();
    auto note = e.edit.noteEdits.front();
    note.pitchShiftCents = 20.0f;
    e.edit.setNoteEdit (note);
    e.editChanged();
    for (int i = 0; i < 3; ++i)
        paintOf (e, 1.0f);
    EXPECT_EQ (TakeEdit::keysMade.load(), before + 1);
    EXPECT_NE (e.renderKey(), failedKey);
    EXPECT_EQ (e.renderKey(), e.edit.proRenderKey());
    EXPECT_FALSE (e.voiceRenderFailed()) << "the failure was the older edit's";
}
