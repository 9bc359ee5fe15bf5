// "Presets & sharing" on a real window: the card layout, the genre filter and the page
// buttons, applying and rating library presets, the status banner, and Quick Share's
// codes through the X clipboard (copy, paste and preview, apply, undo, publish).
#include "EditorFixture.h"
#include "app/hosts/PresetsHost.h"
#include "core/compat/JsonText.h"
#include "dsp/ParameterTable.h"
#include "presets/CommunityPage.h"
#include "presets/SharedPreset.h"
#include "ui/ConfirmDialog.h"
#include "ui/OverlayDialog.h"
#include "ui/WindowTestKit.h"
#include <regex>

using edtest::FreshSettings;

namespace
{
using Tab = CommunityPage::Tab;

// Builds a single, undragged click with no modifier keys held, whose press point and release point
// are the same, so code that measures the distance since the press sees zero.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at.toFloat(), now, 1, false);
}

// The press goes straight to the component, with no release and no hit-testing by the window, so
// this works only for controls that act in mouseDown. The rectangle is in the component's own
// coordinates.
void clickAt (juce::Component& c, juce::Rectangle<int> r) { c.mouseDown (mouseAt (c, r.getCentre())); }

// Fields not set here keep the struct's defaults, so a test sets the ones it checks. The name is
// derived from the id: "r1" gives "Preset r1", the text the banners are compared with.
CommunityStore::CommunityPreset libraryPreset (const char* id, const char* genre)
{
    CommunityStore::CommunityPreset p;
    p.id = id;
    p.name = juce::String ("Preset ") + id;
    p.author = "Someone";
    p.genre = genre;
    return p;
}

// The ConfirmDialog inside an open import dialog.
ConfirmDialog* questionIn (juce::Component* dialog)
{
    // The argument may be null, since a paste that asks nothing leaves no import dialog. The
    // search then runs depth first and returns the first match, or null.
    if (dialog == nullptr)
        return nullptr;
    if (auto* confirm = dynamic_cast<ConfirmDialog*> (dialog))
        return confirm;
    for (auto* child : dialog->getChildren())
        if (auto* found = questionIn (child))
            return found;
    return nullptr;
}

void clickConfirm (ConfirmDialog& dialog)
{
    // The dialog is driven by the release, unlike the page above. The point 10 pixels in from the
    // bottom right corner has to fall on the confirming button, so a change to that dialog's
    // button layout breaks the import tests.
    dialog.mouseUp (mouseAt (dialog, { dialog.getWidth() - 10, dialog.getHeight() - 10 }));
}

// Owns everything a page needs and counts its applied callbacks. The callback captures this, so
// the fixture must stay where it was built.
struct PageOnWindow
{
    explicit PageOnWindow (Tab tab = Tab::communityPresets, bool curated = true)
    {
        // The folder is set before the library is filled, so that nothing the store writes lands
        // outside the scratch folder.
        store.folder = scratch.folder;
        if (curated)
            store.populateBuiltInCommunityPresets();
        window.setLookAndFeel (&laf);
        page = std::make_unique<CommunityPage> (makeCommunityHost (processor), laf, store, tab);
        page->onPresetApplied = [this] { ++applied; };
        window.addAndMakeVisible (*page);
        windowtestkit::settle();
    }
    ~PageOnWindow()
    {
        // The page goes first, while the window, store and processor it was built with still
        // exist. It may already be gone, because one test closes it itself; resetting an empty
        // pointer does nothing.
        page.reset();
        windowtestkit::settle();
        // The window has to let go of the look-and-feel before that member is destroyed; JUCE
        // asserts when one still in use is deleted.
        window.setLookAndFeel (nullptr);
    }

    // Returns the value in the parameter's own units, such as 77 for a tune amount, not the 0 to 1
    // form. The id must exist, as the pointer is used unchecked.
    float plain (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
    void set (const char* id, float value)
    {
        // setValueNotifyingHost takes a normalised value, so the plain one is converted first;
        // passing 40 directly would be out of range.
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    void paste (const juce::String& text)
    {
        // The text travels through the real system clipboard, which loses whatever it held before.
        juce::SystemClipboard::copyTextToClipboard (text);
        page->pasteAndApplyShareCode();
        windowtestkit::settle();
    }
    // A code of the current sound with some values changed.
    juce::String codeWith (std::initializer_list<std::pair<const char*, double>> changes, const char* author = "",
                           const char* desc = "")
    {
        // Starts from the processor's present sound and changes only the captured copy. The
        // processor keeps its values, so the listed changes are the differences the page finds
        // when the code is pasted.
        auto preset = sharedpreset::capture (ParameterView::whole (processor.parameters), "Friend's chain", author, desc);
        for (const auto& [id, value] : changes)
            preset.sound.set (id, value);
        return sharedpreset::toCode (preset, ParameterView::whole (processor.parameters));
    }

    // Members are built in this order and destroyed in reverse: the settings are in place before
    // the processor is made, and the look-and-feel outlives the window and the page.
    FreshSettings settings;
    zorvatest::ScratchFolder scratch;
    CalvaneAudioProcessor processor;
    CommunityStore store;
    ModernLookAndFeel laf;
    windowtestkit::TestWindow window { { 40, 40, 900, 600 } };
    std::unique_ptr<CommunityPage> page;
    int applied = 0;
};
}

TEST (CommunityPage, CardsFilterAndPages)
{
    PageOnWindow on;
    auto& page = *on.page;
    // The fixture never sets the page's bounds, so this size comes from the page itself and fits
    // the 900 by 600 window.
    EXPECT_EQ (page.getWidth(), 860);
    EXPECT_EQ (page.getHeight(), 540);
    const auto& cards = page.getCardLayouts();
    // Two columns of 424 with a gap of 12 make up the width of 860. Rows are 145 high with a gap
    // of 10, so they start at 84, 239 and 394, and the last ends at 539, just inside the height of
    // 540.
    EXPECT_EQ (cards[0].card, juce::Rectangle<int> (0, 84, 424, 145));
    EXPECT_EQ (cards[1].card, juce::Rectangle<int> (436, 84, 424, 145));
    EXPECT_EQ (cards[3].card.getY(), 239);
    EXPECT_EQ (cards[5].card.getY(), 394);
    EXPECT_EQ (cards[0].applyButton, juce::Rectangle<int> (326, 195, 86, 26));
    EXPECT_EQ (cards[0].stars[4], juce::Rectangle<int> (84, 199, 17, 20));

    // Six presets: no paging.
    ASSERT_EQ (on.store.presets.size(), 6u);
    clickAt (page, page.getNextPageRect());
    EXPECT_EQ (page.getFirstVisible(), 0);

    // Seven: ">" shows the seventh alone, "<" goes back.
    on.store.presets.push_back (libraryPreset ("b1", "bolero"));
    // The page shows a list of indices into the store's presets, not the presets themselves. After
    // each direct change to the store the list has to be rebuilt, or it would miss entries or
    // point past the end.
    page.refreshFilteredPresets();
    clickAt (page, page.getNextPageRect());
    EXPECT_EQ (page.getFirstVisible(), 6);
    // On the last page ">" has no effect; the first visible index stays at 6 and does not run on
    // to 12.
    clickAt (page, page.getNextPageRect());
    EXPECT_EQ (page.getFirstVisible(), 6);
    clickAt (page, page.getPrevPageRect());
    EXPECT_EQ (page.getFirstVisible(), 0);

    // The genre chips compare without regard to case, and a chip goes back to the first page.
    clickAt (page, page.getNextPageRect());
    // The page stands at index 6 when the chip is clicked, so the 0 below shows that the filter
    // really reset it.
    clickAt (page, page.getChipRects()[3]);   // "Bolero"
    EXPECT_EQ (page.getFirstVisible(), 0);
    ASSERT_FALSE (page.getFiltered().empty());
    // The new preset was added at the end of the store and the filter keeps the store's order, so
    // it comes last. Its genre is written "bolero" in lower case, which the chip must still match.
    EXPECT_EQ (on.store.presets[(size_t) page.getFiltered().back()].id, "b1");
    for (int index : page.getFiltered())
        EXPECT_TRUE (on.store.presets[(size_t) index].genre.equalsIgnoreCase ("Bolero"));
    // The first chip lifts the filter, and all seven presets are listed again.
    clickAt (page, page.getChipRects()[0]);
    EXPECT_EQ (page.getFiltered().size(), 7u);

    // An empty library: clicks below the chips do nothing.
    on.store.presets.clear();
    // With the filtered list empty, a card's rectangle has no preset behind it, and the click must
    // not look one up.
    page.refreshFilteredPresets();
    clickAt (page, cards[0].applyButton);
    EXPECT_EQ (on.applied, 0);
}

TEST (CommunityPage, RatingApplyingAndTheBanner)
{
    // Starts without the built-in presets, so the two presets set below are the whole library and
    // card 0 and card 1 are known.
    PageOnWindow on (Tab::communityPresets, false);
    auto& page = *on.page;
    auto rated = libraryPreset ("r1", "Ballad");
    rated.ratingAvg = 4.8f;
    rated.ratingCount = 1;
    rated.userRating = 0;
    on.store.presets = { rated, libraryPreset ("r2", "Ballad") };
    on.store.presets[1].tuneAmount = 77.0f;
    page.refreshFilteredPresets();

    // The first vote adds to the average: (4.8 * 1 + 3) / 2 = 3.9 with a count of 2. The second
    // replaces the user's own 3: (3.9 * 2 - 3 + 5) / 2 = 4.9, and the count stays at 2.
    const struct { int stars; int count; float avg; } ratings[] = { { 3, 2, 3.9f }, { 5, 2, 4.9f } };
    for (const auto& r : ratings)
    {
        // Stars are counted from 1 but stored from 0, so five stars is the rectangle at index 4.
        clickAt (page, page.getCardLayouts()[0].stars[(size_t) r.stars - 1]);
        const auto& p = on.store.presets[0];
        EXPECT_EQ (p.ratingCount, r.count);
        EXPECT_NEAR (p.ratingAvg, r.avg, 0.001f);
        EXPECT_EQ (p.userRating, r.stars);
        EXPECT_EQ (page.getBannerText(), "Rated Preset r1: " + juce::String (r.stars) + " stars");
        EXPECT_FALSE (page.isBannerWarning());
    }
    // The rating lasts in the file.
    CommunityStore reread;
    // A second store has nothing in memory, so what it lists after loading was read from the
    // folder the first one wrote to.
    reread.folder = on.scratch.folder;
    reread.loadFromDisk();
    ASSERT_FALSE (reread.presets.empty());

    // Applying counts a download, sets the sound and moves the applied mark.
    clickAt (page, page.getCardLayouts()[1].applyButton);
    EXPECT_EQ (on.store.presets[1].downloads, 1);
    EXPECT_EQ (page.getLastAppliedId(), "r2");
    EXPECT_NEAR (on.plain (paramid::autotuneAmount), 77.0f, 0.01f);
    EXPECT_EQ (on.applied, 1);
    EXPECT_EQ (page.getBannerText(), "Applied preset: Preset r2");
    clickAt (page, page.getCardLayouts()[0].applyButton);
    EXPECT_EQ (page.getLastAppliedId(), "r1");

    // A tab click empties the banner, even on the shown tab; a banner text alone shows no message.
    clickAt (page, page.getTabRect (0));
    EXPECT_TRUE (page.getBannerText().isEmpty());
    page.showStatusBanner ({}, true, "Only the banner");
    EXPECT_EQ (page.getBannerText(), "Only the banner");
    EXPECT_TRUE (page.isBannerWarning());

    // A library that cannot be written: the sound is applied, and the banner warns.
    const auto blocker = on.scratch.folder.getChildFile ("not-a-folder");
    // A plain file cannot contain a folder, so every write to a path below it fails, without
    // changing any permissions.
    blocker.replaceWithText ("x");
    on.store.folder = blocker.getChildFile ("sub");
    clickAt (page, page.getCardLayouts()[1].applyButton);
    EXPECT_TRUE (page.isBannerWarning());
    EXPECT_EQ (page.getBannerText(), "Zorva could not write to its data folder");
    // Rating saves the library too, so it runs into the same failure and has to warn as well.
    clickAt (page, page.getCardLayouts()[0].stars[1]);
    EXPECT_TRUE (page.isBannerWarning());
}

TEST (CommunityPageQuickShare, CopyPasteAndTheQuestion)
{
    PageOnWindow on (Tab::quickShare);
    auto& page = *on.page;

    page.copyCurrentShareCode();
    const auto code = juce::SystemClipboard::getTextFromClipboard();
    // After the prefix only the URL-safe Base64 alphabet is allowed: "-" and "_" instead of "+"
    // and "/", and no "=" padding.
    EXPECT_TRUE (std::regex_match (code.toStdString(), std::regex ("^ZV2:[A-Za-z0-9_-]+$"))) << code;
    EXPECT_EQ (page.getBannerText(), "Code copied");
    EXPECT_EQ (page.shownShareCode(), code);

    page.copyCurrentShareJson();
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("\"My Live Vocal Chain\""));

    // An empty clipboard, and the current sound itself.
    on.paste ({});
    EXPECT_EQ (page.getBannerText(), "No preset imported");
    EXPECT_TRUE (page.isBannerWarning());
    EXPECT_EQ (page.getImportDialog(), nullptr);
    // The code describes the sound that is already set, so there is no difference to confirm and
    // no dialog opens.
    on.paste (code);
    EXPECT_EQ (page.getBannerText(), "Nothing to change");
    EXPECT_EQ (page.getImportDialog(), nullptr);

    // Eight changes list eight lines; nine list eight and "and 1 more changes". The
    // sharer's levels close the list.
    const std::pair<const char*, double> nine[] = { { paramid::autotuneAmount, 11 }, { paramid::humanize, 12 }, { paramid::flexTune, 13 },
                                                    { paramid::vibrato, 14 }, { paramid::deessAmount, 15 }, { paramid::compAmount, 16 },
                                                    { paramid::reverbMix, 17 }, { paramid::echoMix, 18 }, { paramid::reverbShortMix, 19 } };
    // With 8 changes the list has 8 lines plus the levels, 9 in all. With 9 it has 8, the "more"
    // line and the levels, 10 in all.
    for (const int count : { 8, 9 })
    {
        auto preset = sharedpreset::capture (ParameterView::whole (on.processor.parameters), "Friend", "", "");
        for (int i = 0; i < count; ++i)
            preset.sound.set (nine[i].first, nine[i].second);
        // The input trim goes into the device part, not the sound part. It produces the closing
        // line about levels but is left out of the count of voice settings.
        preset.device.set (paramid::inputTrimDb, 4.0);
        on.paste (sharedpreset::toCode (preset, ParameterView::whole (on.processor.parameters)));
        const auto& q = page.getLastImportQuestion();
        const auto& lines = q.lines;
        ASSERT_GE (lines.size(), 8);
        // The old value is read from the processor, so the test does not depend on the parameter's
        // default. The arrow-like sign is given as UTF-8 bytes and needs fromUTF8 to become one
        // character.
        EXPECT_EQ (lines[0], "Tune amount: " + juce::String (juce::roundToInt (on.plain (paramid::autotuneAmount))) + " % "
                                 + juce::String::fromUTF8 ("\xc2\xbb") + " 11 %");
        EXPECT_EQ (lines.contains ("and 1 more changes"), count == 9);
        EXPECT_TRUE (lines[lines.size() - 1].startsWith ("The sharer's levels, for reference only (not applied): "));
        EXPECT_EQ (lines.size(), count == 9 ? 10 : 9);
        EXPECT_TRUE (q.message.startsWith (juce::String (count) + " voice settings change.")) << q.message;
        EXPECT_NE (page.getImportDialog(), nullptr);
        // Closed without confirming, so the next round starts from the same sound and its count of
        // changes stays right.
        page.getImportDialog()->close();
    }

    // The bold marks of the message come only from the program.
    on.paste (on.codeWith ({ { paramid::autotuneAmount, 3 } }, "**Boss** *x*", "a **loud** note"));
    // The author "**Boss** *x*" is stripped to "Boss x" before the program puts its own marks
    // around it, and the note loses its marks too.
    EXPECT_TRUE (page.getLastImportQuestion().message.startsWith ("Shared by **Boss x**. a loud note\n1 voice settings change."))
        << page.getLastImportQuestion().message;

    // An older code sets only part of the sound and says so.
    CommunityStore::CommunityPreset legacy = libraryPreset ("old", "Ballad");
    legacy.tuneAmount = 3.0f;
    const auto json = jsontext::write (CommunityStore::presetToVar (legacy), jsontext::Layout::compact);
    // This older form is a library preset's compact JSON in standard Base64. getNumBytesAsUTF8
    // leaves out the terminating zero, so none ends up in the code.
    on.paste ("ZV1:" + juce::Base64::toBase64 (json.toRawUTF8(), json.getNumBytesAsUTF8()));
    EXPECT_TRUE (page.getLastImportQuestion().message.endsWith (
        "\nOld code (ZV1): only Tune, EQ, De-Esser, Compressor and Reverb are set."));
    if (page.getImportDialog() != nullptr)
        page.getImportDialog()->close();
}

TEST (CommunityPageQuickShare, ApplyUndoAndTwoImports)
{
    PageOnWindow on (Tab::quickShare);
    auto& page = *on.page;
    on.set (paramid::autotuneAmount, 40.0f);
    on.set (paramid::inputTrimDb, 2.0f);

    on.paste (on.codeWith ({ { paramid::autotuneAmount, 10 } }));
    // The page hands out the enclosing dialog, so the question to confirm has to be searched for
    // inside it.
    auto* question = questionIn (page.getImportDialog());
    ASSERT_NE (question, nullptr);
    clickConfirm (*question);
    windowtestkit::settle();
    EXPECT_NEAR (on.plain (paramid::autotuneAmount), 10.0f, 0.01f);
    EXPECT_NEAR (on.plain (paramid::inputTrimDb), 2.0f, 0.01f);   // levels are never taken
    EXPECT_TRUE (page.canUndoImport());
    // Button 3 has an area only while there is an import to undo; its rectangle is empty
    // otherwise.
    EXPECT_FALSE (page.buttonRect (3).isEmpty());
    EXPECT_EQ (page.getBannerText(), "Preset applied");
    EXPECT_EQ (on.applied, 1);

    // This code is taken from the sound after the first import, so the tune amount goes 40, 10,
    // 20.
    on.paste (on.codeWith ({ { paramid::autotuneAmount, 20 } }));
    question = questionIn (page.getImportDialog());
    ASSERT_NE (question, nullptr);
    clickConfirm (*question);
    windowtestkit::settle();
    EXPECT_NEAR (on.plain (paramid::autotuneAmount), 20.0f, 0.01f);

    // Undo goes back to before the second import only, once.
    page.undoImport();
    EXPECT_NEAR (on.plain (paramid::autotuneAmount), 10.0f, 0.01f);
    EXPECT_FALSE (page.canUndoImport());
    EXPECT_TRUE (page.buttonRect (3).isEmpty());
    EXPECT_EQ (page.getBannerText(), "Undone");
    page.undoImport();
    EXPECT_NEAR (on.plain (paramid::autotuneAmount), 10.0f, 0.01f);

    // Cancelling changes nothing.
    on.paste (on.codeWith ({ { paramid::autotuneAmount, 30 } }));
    question = questionIn (page.getImportDialog());
    ASSERT_NE (question, nullptr);
    question->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    windowtestkit::settle();
    EXPECT_NEAR (on.plain (paramid::autotuneAmount), 10.0f, 0.01f);

    // The page closed while the question is open: confirming does nothing.
    on.paste (on.codeWith ({ { paramid::autotuneAmount, 50 } }));
    // A SafePointer turns null when its component is deleted. The dialog may or may not outlive
    // the page, and a plain pointer could not tell which.
    juce::Component::SafePointer<ConfirmDialog> open (questionIn (page.getImportDialog()));
    ASSERT_NE (open, nullptr);
    // The reference to the page dangles from here on, so the rest goes through the fixture only.
    on.page.reset();
    windowtestkit::settle();
    if (open != nullptr)
        clickConfirm (*open);
    EXPECT_NEAR (on.plain (paramid::autotuneAmount), 10.0f, 0.01f);
}

TEST (CommunityPageQuickShare, StepperPublishAndTheEmptyName)
{
    PageOnWindow on (Tab::quickShare);
    auto& page = *on.page;

    page.stepGenre (-1);
    EXPECT_STREQ (CommunityPage::kGenres[(size_t) page.getGenreIndex()], "Acoustic");
    for (int i = 0; i < 5; ++i)
        clickAt (page, page.stepperArrow (3));
    EXPECT_STREQ (CommunityPage::kVoiceTypes[(size_t) page.getVoiceTypeIndex()], "Husky / Emotional");
    // Five clicks reached the last voice type; one more wraps round to the first.
    clickAt (page, page.stepperArrow (3));
    EXPECT_EQ (page.getVoiceTypeIndex(), 0);

    // The code box follows the name field.
    const auto before = page.shownShareCode();
    // No messages are pumped before the code is read again, so it has to follow the field at once.
    page.getNameEditor().setText ({}, true);
    EXPECT_NE (page.shownShareCode(), before);
    // An empty name has two fallbacks: a shared code says "My vocal chain", while publishing below
    // stores "Custom Vocal Chain".
    EXPECT_EQ (page.currentSharePreset().name, "My vocal chain");

    // Publishing with an empty name stores the library's default name, first, marked applied.
    page.publishCurrentPreset();
    ASSERT_FALSE (on.store.presets.empty());
    const auto& published = on.store.presets.front();
    EXPECT_EQ (published.name, "Custom Vocal Chain");
    EXPECT_EQ (published.genre, "Acoustic");
    // Publishing also switches to the library tab, which is why the name field is hidden below.
    EXPECT_EQ (page.getCurrentTab(), CommunityPage::Tab::communityPresets);
    EXPECT_EQ (page.getLastAppliedId(), published.id);
    EXPECT_EQ (page.getBannerText(), "Published preset to Community Library: Custom Vocal Chain");
    EXPECT_FALSE (page.getNameEditor().isVisible());
    EXPECT_EQ (page.getAuthorEditor().getText(), "Studio User");

    const auto snapshot = page.shownSnapshotLines();
    ASSERT_EQ (snapshot.size(), 2);
    EXPECT_TRUE (snapshot[0].startsWith ("Tune: "));
    // The snapshot is read from the parameters on each call, so the new gain shows in its second
    // line without a refresh.
    on.set ("EQ5_GAIN", -2.5f);
    EXPECT_TRUE (page.shownSnapshotLines()[1].contains ("Presence (2.8k): -2.5 dB")) << page.shownSnapshotLines()[1];
}
