// The Livestream page: its registration, the order it builds in, its header (tabs, chips,
// the window button), the camera pill and its click, the once-a-second notices, its keys,
// and moving into a window of its own and back.
#include "LivePageRig.h"
#include "camera/CameraEngineImpl.h"
#include "live/kit/PropertyRows.h"
#include "live/views/LiveOnboarding.h"
#include "live/views/StageParts.h"
#include "ui/I18n.h"

using livetest::PageRig;

namespace
{
// TEST_F names a suite after its fixture class, so these empty types split one rig into suites
// that a test filter can pick apart. They add no state: setup and teardown stay in PageRig.
struct PageBuild : PageRig {};
struct PageHeader : PageRig {};
struct PagePill : PageRig {};
struct PageNotices : PageRig {};
struct PageKeys : PageRig {};
struct PageWindow : PageRig {};

// Every text a screen shows in its kit widgets and buttons, in tree order.
juce::StringArray textsOf (juce::Component& c)
{
    juce::StringArray texts;
    // The casts are separate tests, not a chain of else, because they do not exclude one another.
    // A component that matches none of them still has its children searched below.
    if (auto* column = dynamic_cast<zvlive::kit::Column*> (&c))
        texts.add (column->title);
    if (auto* note = dynamic_cast<zvlive::kit::Note*> (&c))
        texts.add (note->text);
    if (auto* row = dynamic_cast<zvlive::kit::ToggleRow*> (&c))
        texts.add (row->label);
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        texts.add (button->getButtonText());
    // Visibility is not looked at, so a hidden screen gives its texts as well. The language test
    // relies on this, as it compares all five screens while one shows.
    for (auto* child : c.getChildren())
        texts.addArray (textsOf (*child));
    // Buttons without a label would add empty strings. They are dropped because callers count the
    // entries and weigh them against each other.
    texts.removeEmptyStrings();
    return texts;
}

// JUCE paints children in index order, so the higher index lies on top. The index of a component
// that is not a child is -1: if upper is missing the answer is false, but a missing lower one
// makes any child count as above, so check first that both are there.
bool childIsAbove (juce::Component& parent, juce::Component& upper, juce::Component& lower)
{
    return parent.getIndexOfChildComponent (&upper) > parent.getIndexOfChildComponent (&lower);
}
}

TEST (PageRegistration, RegisteringSetsTheFactoryAndAnAvailableTab)
{
    auto& factory = zvlive::livePageFactory();
    auto& check = zvlive::liveAvailabilityCheck();
    const auto savedFactory = factory;
    const auto savedCheck = check;
    // Both names are references to process-wide slots, so clearing them here clears what the
    // application reads. A value found after registerLivePage can then only have been put there by
    // that call.
    factory = nullptr;
    check = nullptr;
    zvlive::registerLivePage();
    EXPECT_TRUE (factory != nullptr);
    ASSERT_TRUE (check != nullptr);
    EXPECT_TRUE (check().available);
    EXPECT_TRUE (check().reason.isEmpty());
    EXPECT_TRUE (zvlive::liveAvailability().available);
    // The addresses are compared, not the contents: two calls must hand out the same stored
    // object.
    EXPECT_EQ (&zvlive::liveAvailability(), &zvlive::liveAvailability()) << "one answer, asked once";
    factory = savedFactory;
    check = savedCheck;
}

// No message is pumped between makePage and the first checks, so they see the page before its
// deferred building step has run. The second half starts at waitForScreens, which pumps until the
// first screen exists.
TEST_F (PageBuild, TheLoadingPanelFirstThenTheFiveScreensWithEditShowing)
{
    auto& p = makePage();
    ASSERT_NE (p.loading, nullptr);
    EXPECT_TRUE (p.loading->isVisible());
    EXPECT_EQ (p.screens[0], nullptr) << "the screens come a moment later";
    ASSERT_NE (p.checklist, nullptr);
    EXPECT_TRUE (p.checklist->isVisible()) << "\"onboarded\" is false for a new user";
    EXPECT_TRUE (childIsAbove (p, *p.checklist, *p.loading));
    // The header takes the top 44 px and the checklist's column 392 px of the width, so 1240 x 820
    // leaves 848 x 776 at (0, 44). The screens must later take exactly this place, or the picture
    // would jump when the loading panel goes.
    EXPECT_EQ (p.loading->getBounds(), juce::Rectangle<int> (0, 44, 1240 - 392, 776));
    EXPECT_EQ (p.screen, zvlive::Screen::edit);

    ASSERT_TRUE (waitForScreens());
    EXPECT_EQ (p.loading, nullptr);
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_NE (p.screens[(size_t) i], nullptr);
        EXPECT_EQ (p.screens[(size_t) i]->isVisible(), i == zvlive::Screen::edit) << i;
        EXPECT_EQ (p.screens[(size_t) i]->getBounds(), juce::Rectangle<int> (0, 44, 1240 - 392, 776)) << "beside the checklist";
        EXPECT_TRUE (childIsAbove (p, *p.checklist, *p.screens[(size_t) i]));
    }
    EXPECT_NE (dynamic_cast<zvlive::ScenesView*> (p.screens[0].get()), nullptr);
    EXPECT_EQ (context().toastHost, page.get());
    EXPECT_TRUE (context().openScreen != nullptr);
    // The context's callback is how the code that holds only the context changes the screen. It
    // must do what showScreen does: scenes, index 0, appears and edit, index 1, goes.
    context().openScreen (zvlive::Screen::scenes);
    EXPECT_TRUE (p.screens[0]->isVisible());
    EXPECT_FALSE (p.screens[1]->isVisible());
}

TEST_F (PageBuild, AnOnboardedUserSeesNoChecklist)
{
    zvlive::LiveSettings s;
    s.onboarded = true;
    // The file has to be written before makePage, which creates the context; settings written
    // later would not shape the page's first layout.
    ASSERT_TRUE (s.write (cameraFolder.getChildFile ("live.json")));
    auto& p = makePage();
    EXPECT_FALSE (p.checklist->isVisible());
}

TEST_F (PageBuild, APageDestroyedAtOnceBuildsNothingLater)
{
    // A user who left the page detached: its first deferred step would open the page's
    // own window on the desktop, and the second would build the screens.
    zvlive::LiveSettings s;
    s.detached = true;
    ASSERT_TRUE (s.write (cameraFolder.getChildFile ("live.json")));
    // The count is taken relative to this moment, so desktop windows that are already open do not
    // disturb the result.
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    makePage();
    page.reset();
    // The page was destroyed before any message could run, so its deferred steps may still be
    // waiting in the queue. Pumping lets them fire, and they must notice that their page is gone.
    zorvatest::pumpMessages (300);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "a window opened for a page that is gone";

    // The same steps for a page that lives do open it, so the check above can fail.
    auto& p = makePage();
    // The settings file still says detached, so this second page takes the same path. Both results
    // are awaited together because the move and the building of the screens are separate steps.
    ASSERT_TRUE (zorvatest::pumpUntil ([&p] { return p.isDetached() && p.screens[0] != nullptr; }, 20000));
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore + 1);
}

TEST_F (PageBuild, ADetachedSettingMovesThePageIntoItsWindowAfterTheFirstShowing)
{
    zvlive::LiveSettings s;
    s.detached = true;
    ASSERT_TRUE (s.write (cameraFolder.getChildFile ("live.json")));
    auto& p = makePage (900, 600);
    // Setting the callback after makePage is early enough, since the move waits for the message
    // loop and nothing has been pumped yet.
    int told = 0;
    // Opening adds 1 and docking adds 100, so the sum tells the two apart: 1 means one move out
    // and no way back, 2 would be a repeated notice and 101 a move out and in.
    p.onDetachedChanged = [&told] (bool on) { told += on ? 1 : 100; };
    ASSERT_TRUE (zorvatest::pumpUntil ([&p] { return p.isDetached(); }, 20000));
    ASSERT_NE (p.window, nullptr);
    EXPECT_EQ (p.getParentComponent(), p.window.get());
    EXPECT_EQ (told, 1);
    ASSERT_TRUE (waitForScreens()) << "the screens are built inside the window too";
    EXPECT_TRUE (p.screens[1]->isVisible());
}

//==============================================================================
TEST_F (PageHeader, TabsAreAsWideAsTheirTranslatedLabelsInEitherLanguage)
{
    const char* labels[] = { "Scenes", "Edit", "Mask", "Go live", "Stage" };
    for (bool vietnamese : { false, true })
    {
        SCOPED_TRACE (vietnamese ? "vi" : "en");
        if (vietnamese)
            useVietnamese();
        auto& p = makePage();
        p.resized();
        // Tabs run from x = 10, each as wide as its bold text plus 44 px, with 2 px between them.
        // A text of 50 px gives a tab 94 px wide, and the next one starts at 10 + 94 + 2 = 106.
        int x = 10;
        for (int i = 0; i < 5; ++i)
        {
            const int w = zvlive::kit::textWidth (juce::Font (12.5f, juce::Font::bold), TRANS (labels[i])) + 44;
            EXPECT_EQ (p.tabRects[(size_t) i], juce::Rectangle<int> (x, 8, w, 28)) << labels[i];
            x += w + 2;
        }
        if (vietnamese)
        {
            // Without this check a translation that failed to load would go unnoticed, as both
            // sides of the width comparison would then use the English text.
            EXPECT_NE (TRANS ("Scenes"), "Scenes");
        }
        // The header's right side is laid out from the page's edge: the button is 30 px wide and
        // ends 10 px before it, so its x is 1240 - 10 - 30 = 1200.
        EXPECT_EQ (p.windowButton, juce::Rectangle<int> (1200, 8, 30, 28));
        // The last chip ends at 1190, 10 px short of the window button, and the others stand to
        // its left with 6 px gaps. Longer labels therefore push the chips towards the tabs, not
        // under the button.
        EXPECT_EQ (p.chipRects[3].getRight(), 1240 - 50);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (p.chipRects[(size_t) i].getRight() + 6, p.chipRects[(size_t) i + 1].getX());
        // The old page goes before the next round makes a new context, so two pages and contexts
        // never exist side by side over the same settings folder.
        page.reset();
    }
}

TEST_F (PageHeader, ALanguageChangeReachesEveryScreenAndTheHeaderAtOnce)
{
    i18n::setLanguage (i18n::en, false);
    auto& p = makePage();
    ASSERT_TRUE (waitForScreens());
    // A screen and a step other than the starting ones are chosen, so that a rebuild which falls
    // back to its defaults shows up in the checks below.
    p.showScreen (zvlive::Screen::mask);
    p.checklist->step = 2;
    p.checklist->refresh();
    std::array<juce::StringArray, 5> english;
    for (size_t i = 0; i < 5; ++i)
        english[i] = textsOf (*p.screens[i]);
    const auto checklistTitle = p.checklist->title;

    i18n::setLanguage (i18n::vi, false);
    // Nothing is pumped after the language change, so every screen has to be in place, translated
    // and laid out by the time setLanguage returns.
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_NE (p.screens[i], nullptr);
        const auto vietnamese = textsOf (*p.screens[i]);
        ASSERT_FALSE (vietnamese.isEmpty());
        // Names, numbers and the like can read the same in both languages, so only more than half
        // of the texts must be new. With 10 texts at least 6 have to differ from every English
        // text of that screen; with 9, at least 5.
        int changed = 0;
        for (const auto& text : vietnamese)
            changed += english[i].contains (text) ? 0 : 1;
        EXPECT_GT (changed, vietnamese.size() / 2) << vietnamese.joinIntoString (" | ");
        EXPECT_EQ (p.screens[i]->isVisible(), i == zvlive::Screen::mask) << "the shown screen stays";
        EXPECT_EQ (p.screens[i]->getBounds(), juce::Rectangle<int> (0, 44, 1240 - 392, 776));
    }
    EXPECT_EQ (p.checklist->step, 2) << "the checklist keeps its step";
    EXPECT_NE (p.checklist->title, checklistTitle);
    EXPECT_TRUE (p.checklist->isVisible());
    // The header is measured again: the chips' label fits its translated text.
    EXPECT_EQ (p.firstTimeLabel.getWidth(), zvlive::kit::textWidth (juce::Font (11.5f, juce::Font::plain), TRANS ("First time:")));
    EXPECT_EQ (p.tabRects[0].getWidth(), zvlive::kit::textWidth (juce::Font (12.5f, juce::Font::bold), TRANS ("Scenes")) + 44);
    // The language belongs to the whole process, and other tests compare English titles and
    // labels, so it is put back.
    i18n::setLanguage (i18n::en, false);
}

TEST_F (PageBuild, TheChecklistDocksBesideOrUnderTheScreenAndNeverCoversIt)
{
    struct Case { int width, height; bool column; };
    // Two widths that give the checklist a column beside the screen and two that give it a band
    // below. The column flag is the expected choice, not an input to the page.
    const Case cases[] = { { 1240, 820, true }, { 1400, 900, true }, { 1100, 820, false }, { 760, 600, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto& p = makePage (c.width, c.height);
        ASSERT_TRUE (waitForScreens());
        ASSERT_TRUE (p.checklist->isVisible());
        const auto card = p.checklist->getBounds();
        EXPECT_TRUE (p.getLocalBounds().contains (card));
        EXPECT_EQ (card.getHeight(), p.checklist->neededHeight());
        for (auto& screen : p.screens)
        {
            EXPECT_FALSE (screen->getBounds().intersects (card)) << screen->getBounds().toString() << " under " << card.toString();
            // With a column only the width shrinks, 1240 - 392 = 848, and the screen reaches the
            // page's bottom. With a band the width stays whole and the screen ends 8 px above the
            // card.
            EXPECT_EQ (screen->getWidth(), c.column ? c.width - 392 : c.width);
            EXPECT_EQ (screen->getBottom(), c.column ? c.height : card.getY() - 8);
        }
        // Hidden, the screen takes the whole page again; shown again, it makes room again.
        p.checklist->setVisible (false);
        // The test calls no layout function after hiding the checklist, so the page itself must
        // react to the change of visibility. The same holds when the checklist is shown again.
        EXPECT_EQ (p.screens[0]->getBounds(), juce::Rectangle<int> (0, 44, c.width, c.height - 44));
        p.checklist->setVisible (true);
        EXPECT_FALSE (p.screens[0]->getBounds().intersects (p.checklist->getBounds()));
        page.reset();
    }
}

// The pages the main window gives the tab (its height less the header, tabs and status
// bar): the window's minimum, 1039 x 672, the narrowest with the checklist's column, and
// larger ones.
TEST_F (PageBuild, AtEverySizeEachScreenKeepsItsMainAreaBesideTheChecklist)
{
    struct Case
    {
        int width, height;
        bool column;
    };
    // The pair 1151 and 1152 pins the width at which the band turns into a column. Height plays no
    // part in that choice: 1152 x 494 has the column, while 900 x 1000 does not.
    const Case cases[] = { { 760, 494, false }, { 1039, 566, false }, { 1151, 714, false }, { 1152, 494, true },
                           { 1240, 714, true }, { 900, 1000, false }, { 1400, 900, true } };
    const zvlive::Screen screens[] = { zvlive::Screen::scenes, zvlive::Screen::edit, zvlive::Screen::mask, zvlive::Screen::stage };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto& p = makePage (c.width, c.height);
        ASSERT_TRUE (waitForScreens());
        ASSERT_TRUE (p.checklist->isVisible());
        const auto card = p.checklist->getBounds();
        const auto screen = p.screens[0]->getBounds();
        EXPECT_TRUE (p.getLocalBounds().contains (card));
        EXPECT_FALSE (screen.intersects (card));
        // The layout is read back from the result: only a column makes the screen narrower than
        // its page.
        EXPECT_EQ (screen.getWidth() < c.width, c.column);
        // A band under the screen takes at most a third of the page below the header.
        if (! c.column)
        {
            // The measured band includes the gap above the card. At 760 x 494 the page has 450 px
            // below the header, so the band may take 150 px and the screen must reach down to y =
            // 344 at least.
            EXPECT_LE (c.height - screen.getBottom(), (c.height - 44) / 3);
        }
        // The card's own buttons lie inside it, side by side.
        auto& parts = *p.checklist->parts;
        std::vector<juce::Rectangle<int>> buttons;
        // Which buttons show depends on the step, so hidden and empty ones are passed over. Each
        // button is compared with those collected before it, which covers every pair once.
        for (auto* b : { &parts.primary, &parts.secondary, &parts.hide, &parts.previous, &parts.next, &parts.guide })
            if (b->isVisible() && ! b->getBounds().isEmpty())
            {
                EXPECT_TRUE (p.checklist->getLocalBounds().contains (b->getBounds())) << b->getBounds().toString();
                for (const auto& other : buttons)
                    EXPECT_FALSE (other.intersects (b->getBounds())) << other.toString() << " and " << b->getBounds().toString();
                buttons.push_back (b->getBounds());
            }
        // The loop above would pass with no button at all, so the primary one is required by name.
        EXPECT_FALSE (parts.primary.getBounds().isEmpty());
        EXPECT_TRUE (parts.primary.textFits (parts.primary.getWidth(), parts.primary.getHeight())) << parts.primary.getButtonText();

        for (auto s : screens)
        {
            // The area is asked for without showing that screen first. It is in the page's
            // coordinates, which is why it can be compared with the screen's bounds.
            const auto main = p.mainArea (s);
            SCOPED_TRACE ((int) s);
            EXPECT_TRUE (screen.contains (main)) << main.toString() << " in " << screen.toString();
            // Three tenths of the page's height in whole pixels: 494 gives 148, 1000 gives 300.
            // This floor and the 200 px of width keep a screen usable when the checklist takes its
            // share.
            EXPECT_GE (main.getHeight(), c.height * 3 / 10) << main.toString();
            EXPECT_GE (main.getWidth(), 200) << main.toString();
        }
        page.reset();
    }
}

// Beside the checklist's column the Stage screen is some 400 px narrower than the page:
// its buttons' texts fit on one line or wrap into their height, and the choices of a
// choice row keep room for their texts, in English and in Vietnamese.
TEST_F (PageBuild, StageTextsFitBesideTheChecklistInBothLanguages)
{
    for (bool vietnamese : { false, true })
        for (const int width : { 1152, 1240, 1400 })
        {
            SCOPED_TRACE (juce::String (vietnamese ? "vi " : "en ") + juce::String (width));
            if (vietnamese)
                useVietnamese();
            auto& p = makePage (width, 714);
            ASSERT_TRUE (waitForScreens());
            p.showScreen (zvlive::Screen::stage);
            // If the column were missing the screen would have the full width, and the narrow case
            // that this test is about would not be tried.
            ASSERT_LT (p.screens[zvlive::Screen::stage]->getWidth(), width) << "the checklist's column is beside the screen";
            int buttons = 0, choices = 0;
            // A std::function is used because the walk calls itself through the captured name. A
            // hidden or empty component ends its branch, so its children are neither measured nor
            // counted.
            std::function<void (juce::Component&)> check = [&] (juce::Component& c) {
                if (! c.isVisible() || c.getBounds().isEmpty())
                    return;
                if (auto* b = dynamic_cast<zvlive::kit::Btn*> (&c); b != nullptr && b->getButtonText().isNotEmpty())
                {
                    ++buttons;
                    EXPECT_TRUE (b->textFits (b->getWidth(), b->getHeight()))
                        << "\"" << b->getButtonText() << "\" in " << b->getWidth() << " x " << b->getHeight();
                }
                if (auto* seg = dynamic_cast<zvlive::kit::Seg*> (&c))
                {
                    // A choice may be squeezed by up to 12 px below the width it asks for: one
                    // that wants 70 px must still get 58.
                    const auto rects = seg->itemRects();
                    for (size_t i = 0; i < rects.size(); ++i, ++choices)
                        EXPECT_GE (rects[i].getWidth(), seg->itemWidth ((int) i) - 12)
                            << "\"" << seg->items[i].text << "\" in " << rects[i].toString();
                }
                for (auto* child : c.getChildren())
                    check (*child);
            };
            check (*p.screens[zvlive::Screen::stage]);
            // These lower limits show that the walk really met the widgets; with an empty tree the
            // checks inside it would never run.
            EXPECT_GE (buttons, 10) << "the camera's shots and moves at least";
            EXPECT_GE (choices, 4);
            page.reset();
            juce::LocalisedStrings::setCurrentMappings (nullptr);
        }
}

TEST_F (PageHeader, ChipsVanishWhenNarrowAndComeBack)
{
    auto& p = makePage (1240, 820);
    // The point is kept from the wide layout and used again at the end, so the last check also
    // shows that the chips return to their old place.
    const auto chipPoint = p.chipRects[1].getCentre();
    EXPECT_EQ (p.itemAt (chipPoint), 11);
    p.setSize (640, 820);
    for (auto& r : p.chipRects)
        EXPECT_TRUE (r.isEmpty());
    // At 640 px this point is in the middle of the header's height, right of the tabs and left of
    // the window button. A chip that was only left unpainted but could still be clicked would be
    // found here.
    EXPECT_EQ (p.itemAt ({ 500, 22 }), -1);
    EXPECT_EQ (p.itemAt (p.windowButton.getCentre()), 20) << "the window button stays";
    p.setSize (1240, 820);
    EXPECT_EQ (p.itemAt (chipPoint), 11);
}

TEST_F (PageHeader, ItemsAreFoundWindowButtonTabsChipsInThatOrder)
{
    auto& p = makePage();
    // itemAt answers with one number for the whole header: 0 to 4 for the tabs, 10 to 13 for the
    // chips, 20 for the window button and -1 for none. The hover uses the same numbers.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p.itemAt (p.tabRects[(size_t) i].getCentre()), i);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (p.itemAt (p.chipRects[(size_t) i].getCentre()), 10 + i);
    EXPECT_EQ (p.itemAt (p.windowButton.getCentre()), 20);
    EXPECT_EQ (p.itemAt ({ 600, 60 }), -1) << "below the header";
    EXPECT_EQ (p.itemAt (p.tabRects[0].getTopLeft().translated (-1, 0)), -1);
}

TEST_F (PageHeader, AChipClickOpensTheChecklistAtItsStepEvenWhenOnboarded)
{
    zvlive::LiveSettings s;
    s.onboarded = true;
    ASSERT_TRUE (s.write (cameraFolder.getChildFile ("live.json")));
    auto& p = makePage();
    ASSERT_TRUE (waitForScreens());
    showInWindow();
    ASSERT_FALSE (p.checklist->isVisible());
    // A chip's index is also the checklist step it opens, while the screen that goes with the step
    // has its own number: step 2 leads to mask and step 1 to scenes.
    struct Case { int chip; int screen; };
    for (auto c : { Case { 2, zvlive::Screen::mask }, Case { 1, zvlive::Screen::scenes }, Case { 3, zvlive::Screen::goLive } })
    {
        window->click (p.chipRects[(size_t) c.chip].getCentre());
        EXPECT_TRUE (p.checklist->isVisible());
        EXPECT_EQ (p.checklist->step, c.chip);
        EXPECT_EQ (p.screen, c.screen);
        EXPECT_TRUE (p.screens[(size_t) c.screen]->isVisible());
    }
    window->click (p.tabRects[4].getCentre());
    EXPECT_EQ (p.screen, zvlive::Screen::stage);
}

TEST_F (PageHeader, HoverFollowsTheItemUnderTheMouse)
{
    auto& p = makePage();
    // The events go straight to the page's handlers, so no peer is needed and the position of the
    // real mouse has no influence.
    p.mouseMove (kittest::mouseAt (p, p.tabRects[2].getCentre()));
    EXPECT_EQ (p.hovered, 2);
    p.mouseMove (kittest::mouseAt (p, { 600, 300 }));
    EXPECT_EQ (p.hovered, -1);
    p.mouseMove (kittest::mouseAt (p, p.windowButton.getCentre()));
    EXPECT_EQ (p.hovered, 20);
    p.mouseExit (kittest::mouseAt (p, { 0, 0 }));
    EXPECT_EQ (p.hovered, -1);
}

TEST_F (PageHeader, AHoverRepaintsTheHeaderStripOnly)
{
    auto& p = makePage();
    ASSERT_TRUE (waitForScreens());
    // The screens and the checklist repaint themselves while they show (the editor's
    // stage 30 times a second, the checklist as the steps are read again): those paints
    // are not the hover's, so they are hidden here.
    for (auto& screen : p.screens)
        screen->setVisible (false);
    p.checklist->setVisible (false);
    showInWindow();
    ASSERT_FALSE (p.chipRects[1].isEmpty()) << "1240 px leave room for the chips";
    const int strip = zvlive::LivePage::headerHeight;
    // The two probes lie over the page without overlapping, one on the header strip and one on the
    // rest. Repainting an area of the page also paints what lies on top of it, so each probe's
    // count tells whether its part was touched.
    kittest::PaintProbe header, below;
    p.addAndMakeVisible (header);
    header.setBounds (0, 0, p.getWidth(), strip);
    p.addAndMakeVisible (below);
    below.setBounds (0, strip, p.getWidth(), p.getHeight() - strip);
    windowtestkit::settle (100);

    struct Move
    {
        const char* what;
        juce::Point<int> at;
    };
    // The last move leaves the header, because taking a highlight away needs a repaint just as
    // setting one does.
    const Move moves[] = { { "onto a tab", p.tabRects[2].getCentre() },
                           { "to the next tab", p.tabRects[3].getCentre() },
                           { "onto a chip", p.chipRects[1].getCentre() },
                           { "onto the window button", p.windowButton.getCentre() },
                           { "off the header", { 600, 400 } } };
    for (const auto& m : moves)
    {
        // What was pending goes first. A repaint of more than the strip would be painted in
        // the same pass as the strip's.
        windowtestkit::settle (60);
        header.paints = below.paints = 0;
        p.mouseMove (kittest::mouseAt (p, m.at));
        EXPECT_TRUE (windowtestkit::settleUntil ([&] { return header.paints > 0; })) << m.what << ": the strip shows the new hover";
        EXPECT_EQ (below.paints, 0) << m.what << ": the screen below was repainted too";
    }
}

//==============================================================================
TEST (PillTable, EngineStateAndCameraStateGiveStateAndTexts)
{
    struct Case
    {
        bool running, sink;
        int cameraState;
        int state;
        const char *text, *label;
    };
    // In these rows on air needs both the running engine and the sink. Otherwise the camera state
    // decides: 2, 5, 6 and 8 give state 2, each with a text that names the trouble, and 0, 3, 4
    // and 7 read as plain off.
    const Case cases[] = {
        { true, true, 2, 1, "Zorva Camera: on air", "On air" },
        { true, false, 3, 0, "Zorva Camera: off", "Off" },
        { false, true, 0, 0, "Zorva Camera: off", "Off" },
        { false, false, 2, 2, "Zorva Camera: load the camera module", "Set up" },
        { true, false, 5, 2, "Zorva Camera: restart needed", "Restart" },
        { false, false, 8, 2, "Zorva Camera: restart needed", "Restart" },
        { false, false, 6, 2, "Zorva Camera: error", "Error" },
        { false, false, 4, 0, "Zorva Camera: off", "Off" },
        { false, false, 7, 0, "Zorva Camera: off", "Off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cameraState) + (c.running ? " running" : "") + (c.sink ? " sink" : ""));
        const auto pill = zvlive::pillFor (c.running, c.sink, c.cameraState);
        EXPECT_EQ (pill.state, c.state);
        EXPECT_EQ (pill.text, c.text);
        EXPECT_EQ (pill.label, c.label);
    }
}

TEST_F (PagePill, AClickTurnsTheCameraOnThenAsksBeforeTurningItOff)
{
    auto& p = makePage();
    // The camera state is set by hand to one in which the camera can be switched on; in the failed
    // state the same click is refused with 2.
    context().cameraState = (int) zvcam::VirtualCameraState::running;
    EXPECT_EQ (p.pillClick(), 0);
    EXPECT_TRUE (context().settings.virtualCamera);
    EXPECT_TRUE ((bool) liveJson()["virtualCamera"]);
    EXPECT_EQ (noticesTitled ("Zorva Camera on"), 1);
    // The answer 1 asks the caller to confirm first. The switching off is a step of its own,
    // turnOutputsOff, which the test calls in place of the user's yes.
    EXPECT_EQ (p.pillClick(), 1) << "an output is on";
    p.turnOutputsOff();
    EXPECT_FALSE (context().settings.virtualCamera);
    EXPECT_FALSE ((bool) liveJson()["virtualCamera"]);
    EXPECT_EQ (noticesTitled ("Zorva Camera off"), 1);
    // The camera setting is off by now, so the window alone must bring up the question.
    context().settings.captureWindow = true;
    EXPECT_EQ (p.pillClick(), 1) << "the output window counts as an output";
}

TEST_F (PagePill, AClickInStateTwoChangesNothing)
{
    auto& p = makePage();
    context().cameraState = (int) zvcam::VirtualCameraState::failed;
    // Writing the context's field does not update the pill. It is worked out again in refreshPill,
    // so the call has to come before the state is read.
    p.refreshPill();
    ASSERT_EQ (p.cameraPill().state, 2);
    EXPECT_EQ (p.pillClick(), 2);
    EXPECT_FALSE (context().settings.virtualCamera);
    EXPECT_TRUE (notices.empty());
}

TEST_F (PagePill, OutsideTheInstallPlaceTheSettingIsSavedAndTheStateIsFour)
{
    inApplications = false;
    auto& p = makePage();
    context().cameraState = (int) zvcam::VirtualCameraState::notInstalled;
    int changed = 0;
    p.onLayoutChanged = [&changed] { ++changed; };
    // The answer is 2 as for a failed camera, yet here the click does have an effect: the user's
    // wish is saved and the camera state moves on to notInApplications. A caller must not read 2
    // as nothing changed.
    EXPECT_EQ (p.pillClick(), 2);
    EXPECT_EQ (context().cameraState, (int) zvcam::VirtualCameraState::notInApplications);
    EXPECT_TRUE (context().settings.virtualCamera);
    EXPECT_TRUE ((bool) liveJson()["virtualCamera"]);
    EXPECT_TRUE (notices.empty());
}

TEST_F (PagePill, APillChangeTellsTheMainWindowOnce)
{
    auto& p = makePage();
    int told = 0;
    p.onLayoutChanged = [&told] { ++told; };
    p.refreshPill();
    // The callback follows a difference in the pill, not the call: the first refresh finds the
    // same pill and stays silent, and of the two after the change only the first one tells.
    EXPECT_EQ (told, 0) << "unchanged";
    context().cameraState = (int) 5;
    p.refreshPill();
    p.refreshPill();
    EXPECT_EQ (told, 1);
    EXPECT_EQ (p.cameraPill().label, "Restart");
}

//==============================================================================
TEST_F (PageNotices, OneNoticePerChangedFigure)
{
    auto& p = makePage();
    using C = zvlive::NoticeCounters;
    // Each row changes the figures as one tick might find them. The type in a row without a title
    // is only a filler, since the loop moves on before comparing it.
    struct Case
    {
        const char* what;
        std::function<void (C&)> change;
        const char* title;   // nullptr: no notice
        StudioToast::Type type;
    };
    const std::vector<Case> cases = {
        { "AI lighter", [] (C& c) { c.segEvents++; c.segKind = 1; }, "AI background removal uses a lighter quality", StudioToast::Type::info },
        { "AI off for speed", [] (C& c) { c.segEvents++; c.segKind = 2; }, "AI background removal turned off", StudioToast::Type::warning },
        { "AI error", [] (C& c) { c.segEvents++; c.segKind = 3; }, "AI background removal stopped", StudioToast::Type::warning },
        { "AI not answering", [] (C& c) { c.segEvents++; c.segKind = 4; }, "AI background removal stopped", StudioToast::Type::warning },
        { "AI other kind", [] (C& c) { c.segEvents++; c.segKind = 0; }, nullptr, StudioToast::Type::info },
        { "ambient lighter", [] (C& c) { c.ambientEvents++; c.ambientLevel = 1; }, "Ambient effects made lighter", StudioToast::Type::info },
        { "ambient off", [] (C& c) { c.ambientEvents++; c.ambientLevel = 2; }, "Ambient effects turned off", StudioToast::Type::warning },
        { "stage lighter", [] (C& c) { c.stageEvents++; }, "Lighter stage effects", StudioToast::Type::info },
        { "resolution", [] (C& c) { c.scaleEvents++; c.scaleStep = 1; }, "Lighter picture for this computer", StudioToast::Type::info },
        { "tier back to full", [] (C& c) { c.scaleEvents++; c.scaleStep = 0; }, nullptr, StudioToast::Type::info },
        { "GPU reset", [] (C& c) { c.gpuResets++; }, "Picture back", StudioToast::Type::info },
        { "nothing changed", [] (C&) {}, nullptr, StudioToast::Type::info },
    };
    // One set of figures runs through all rows, as the page compares each call with the one
    // before, so the order matters. A level left by an earlier row must stay quiet: ambientLevel
    // is still 2 in the stage row, but ambientEvents has not moved and no ambient notice may come.
    C counters;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        notices.clear();
        c.change (counters);
        p.noticeChanges (counters);
        if (c.title == nullptr)
        {
            EXPECT_TRUE (notices.empty());
            continue;
        }
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, c.title);
        EXPECT_EQ (notices[0].type, c.type);
        EXPECT_FALSE (notices[0].body.isEmpty());
        notices.clear();
        p.noticeChanges (counters);
        EXPECT_TRUE (notices.empty()) << "the same figures again say nothing";
    }
}

TEST_F (PageNotices, SeveralChangesBetweenTicksGiveOneNoticeAndTheStageWarningComesOnce)
{
    auto& p = makePage();
    zvlive::NoticeCounters c;
    // The count jumps from 0 to 5 in one call. The page must react to the difference as such and
    // not give one notice per event.
    c.ambientEvents = 5;
    c.ambientLevel = 1;
    p.noticeChanges (c);
    EXPECT_EQ (noticesTitled ("Ambient effects made lighter"), 1);

    // Unlike the counters, a stage that cannot be drawn is a lasting condition that holds on every
    // tick. The page has to remember that it has warned, or the notice would return with each of
    // the three calls.
    context().activeScene().mode = zvcam::SceneMode::stage;
    c.stageDrawable = false;
    for (int i = 0; i < 3; ++i)
        p.noticeChanges (c);
    const auto title = context().conditions().stageTitle;
    // An empty title would mean that the context sees no problem with the stage, and the count
    // below would then be about nothing.
    ASSERT_FALSE (title.isEmpty());
    EXPECT_EQ (noticesTitled (title), 1);
}

TEST (NoticeFigures, TheEngineFiguresMapOntoTheNotices)
{
    zvcam::EngineStats s;
    // The event counts 3, 2, 1, 4 and 6 all differ, so a figure copied into the wrong counter is
    // caught.
    s.person.events = 3;
    s.person.reason = zvcam::SegReason::stoppedAnswering;
    s.ambientLowerings = 2;
    s.ambientQuality = 2;
    s.stageLowerings = 1;
    s.stageAvailable = false;
    s.benchmarkRuns = 4;
    s.tier = 1;
    s.gpuRecoveries = 6;
    const auto c = zvlive::NoticeCounters::of (s);
    EXPECT_EQ (c.segEvents, 3);
    EXPECT_EQ (c.segKind, 4);
    EXPECT_EQ (c.ambientEvents, 2);
    EXPECT_EQ (c.ambientLevel, 2);
    EXPECT_EQ (c.stageEvents, 1);
    EXPECT_FALSE (c.stageDrawable);
    EXPECT_EQ (c.scaleEvents, 4);
    EXPECT_EQ (c.scaleStep, 1);
    EXPECT_EQ (c.gpuResets, 6);
    // The tier is -1 while no measurement is there. Passed on unchanged it would be a step below
    // full resolution, so it has to become 0.
    s.tier = -1;
    EXPECT_EQ (zvlive::NoticeCounters::of (s).scaleStep, 0) << "a pending measurement is full resolution";
    // The tier is still -1 here, so the guard must win over the pending measurement.
    s.gpuSafe = true;
    EXPECT_GT (zvlive::NoticeCounters::of (s).scaleStep, 0) << "the crash guard composes smaller";
}

//==============================================================================
TEST_F (PageKeys, DigitsPickScenesAndModifiedDigitsPass)
{
    // The files are there before the page is made, so its context starts with three scenes. Digit
    // n picks index n - 1: the key 2 makes scene 1 active.
    addSceneFile ("One", 1);
    addSceneFile ("Two", 2);
    addSceneFile ("Three", 3);
    auto& p = makePage();
    ASSERT_EQ (context().scenes.size(), 3u);
    ASSERT_TRUE (waitForScreens());
    showInWindow();
    EXPECT_TRUE (window->key (juce::KeyPress ('2', {}, '2'), &p));
    EXPECT_EQ (context().active, 1);
    EXPECT_TRUE (window->key (juce::KeyPress ('7', {}, '7'), &p)) << "consumed without a seventh scene";
    EXPECT_EQ (context().active, 1);
    // The key code is still the digit 2, so the page has to look at the modifiers as well.
    // Returning false leaves the combination to other handlers.
    EXPECT_FALSE (window->key (juce::KeyPress ('2', juce::ModifierKeys::shiftModifier, '@'), &p));
    EXPECT_FALSE (window->key (juce::KeyPress ('3', juce::ModifierKeys::ctrlModifier, 0), &p));
    EXPECT_EQ (context().active, 1);
    EXPECT_TRUE (window->key (juce::KeyPress ('1', {}, '1'), &p));
    EXPECT_EQ (context().active, 0);
}

TEST_F (PageKeys, TheMaskScreenTakesTheFocusAndTheStageScreenItsKeys)
{
    auto& p = makePage();
    ASSERT_TRUE (waitForScreens());
    showInWindow();
    p.showScreen (zvlive::Screen::mask);
    // The argument false leaves out focus held by a child, so the mask screen itself must have it.
    EXPECT_TRUE (p.screens[zvlive::Screen::mask]->hasKeyboardFocus (false));
    p.showScreen (zvlive::Screen::stage);
    // On the stage screen the focus comes back to the page, whose key handler offers the key to
    // the stage. A key the stage has no use for must come out as not consumed.
    EXPECT_TRUE (p.hasKeyboardFocus (false));
    EXPECT_FALSE (window->key (juce::KeyPress ('q', {}, 'q'), &p)) << "the stage did not take it";
}

//==============================================================================
TEST_F (PageWindow, DetachAndDockReuseOneWindowAndSaveAtOnce)
{
    auto& p = makePage (900, 600);
    ASSERT_TRUE (waitForScreens());
    showInWindow();
    std::vector<bool> told;
    p.onDetachedChanged = [&told] (bool on) { told.push_back (on); };

    window->click (p.windowButton.getCentre());
    ASSERT_TRUE (p.isDetached());
    ASSERT_NE (p.window, nullptr);
    // The plain pointer stays valid because docking hides the window and does not destroy it. The
    // page owns the window, so the pointer must not be used after the page is gone.
    auto* first = p.window.get();
    EXPECT_EQ (p.getParentComponent(), first);
    EXPECT_TRUE ((bool) liveJson()["detached"]) << "saved at once";
    EXPECT_EQ (told, std::vector<bool> { true });
    // The tooltip depends on where the real mouse is, which the test does not control. It
    // therefore checks the rule, a text exactly while the mouse is over the window button, and not
    // a fixed result.
    EXPECT_EQ (p.getTooltip().isEmpty(), ! p.windowButton.contains (p.getMouseXYRelative()));

    first->setBounds (120, 90, 800, 560);
    const auto text = context().settings.windowBounds;
    EXPECT_EQ (text, first->getScreenBounds().toString());
    EXPECT_EQ (juce::Rectangle<int>::fromString (text), first->getScreenBounds());
    // Moving the window changes the setting in memory at once but only marks it for saving. The
    // next tick writes the file, so a drag with many moves does not write for each of them.
    EXPECT_TRUE (p.boundsDirty);
    p.tick();
    EXPECT_FALSE (p.boundsDirty);
    EXPECT_EQ (liveJson()["windowBounds"].toString(), text) << "saved on the next tick";

    p.dock();
    EXPECT_FALSE (p.isDetached());
    // Docking leaves the page without a parent. Whoever listens to onDetachedChanged has to put it
    // back into its place when false arrives.
    EXPECT_EQ (p.getParentComponent(), nullptr);
    EXPECT_FALSE (first->isVisible());
    EXPECT_FALSE ((bool) liveJson()["detached"]);
    EXPECT_EQ ((std::vector<bool> { true, false }), told);

    p.detach();
    EXPECT_EQ (p.window.get(), first) << "the same window serves again";
    EXPECT_EQ (first->getScreenBounds(), juce::Rectangle<int>::fromString (text)) << "at its saved place";
    p.detach();
    // The three calls so far are true, false and true; the second detach must not add a fourth, or
    // a listener would handle the same move twice.
    EXPECT_EQ (told.size(), 3u) << "a second detach only brings the window forward";
    // This is the window's own request to dock, and it must end in the same state as calling dock
    // on the page.
    first->onDock();
    EXPECT_FALSE (p.isDetached());
}

TEST_F (PageWindow, TheWindowShowsThePillsLongText)
{
    auto& p = makePage (900, 600);
    p.detach();
    ASSERT_NE (p.window, nullptr);
    // The window gets its subtitle when it opens, before any refresh, and again from refreshPill
    // when the pill changes.
    EXPECT_EQ (p.window->subtitle, "Zorva Camera: off");
    context().cameraState = (int) zvcam::VirtualCameraState::failed;
    p.refreshPill();
    EXPECT_EQ (p.window->subtitle, "Zorva Camera: error");
    p.dock();
}
