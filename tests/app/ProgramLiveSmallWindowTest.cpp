// The real program's Livestream tab in a small window, with the first-time checklist
// shown: on a display the size of the window's minimum, and on one of 1039 x 672, each
// screen's main area (the scene grid, the Edit preview, the mask canvas, the stage) keeps
// a good share of the page's height beside the checklist, as the program reports it.
#include "ProgramLiveRig.h"

using namespace zorvatest::live;

namespace
{
// The share of the page's height each main area keeps at least.
constexpr double leastShare = 0.3;

void walkTheScreens (const char* screen, int width, int height, const char* picturePrefix)
{
    Program program (screen);
    SKIP_UNLESS_DRIVABLE (program);
    MakersServer maker;
    ASSERT_EQ (startWithStudio (program, maker, "{\"basicDeclined\": true}"), juce::String());

    Walk walk { program, {} };
    ASSERT_TRUE (walk.open()) << walk.log;
    ASSERT_TRUE (walk.until ([] (const LiveReport& r) { return r.built && ! r.loading && r.checklist; }, 30000));
    // The display holds the window to its size: the tab could not grow past it.
    const auto shown = program.report();
    EXPECT_EQ ((shown.editor.toDouble() * shown.scale).toNearestInt().getWidth(), width);
    EXPECT_EQ ((shown.editor.toDouble() * shown.scale).toNearestInt().getHeight(), height);

    struct Tab
    {
        int index;
        const char* name;
    };
    for (const auto tab : { Tab { 0, "scenes" }, Tab { 1, "edit" }, Tab { 2, "mask" }, Tab { 4, "stage" } })
    {
        SCOPED_TRACE (tab.name);
        ASSERT_TRUE (walk.press ("tab" + juce::String (tab.index), [&] (const LiveReport& r) {
            return r.screen == tab.index && ! r.onDisplay ("main").isEmpty();
        })) << walk.log;
        const auto r = walk.live();
        const auto page = r.onDisplay ("page"), main = r.onDisplay ("main"), card = r.onDisplay ("checklist");
        ASSERT_FALSE (page.isEmpty());
        EXPECT_TRUE (r.checklist) << "the checklist stays shown";
        EXPECT_FALSE (card.isEmpty());
        EXPECT_FALSE (card.intersects (main)) << card.toString() << " over " << main.toString();
        EXPECT_TRUE (page.contains (main)) << main.toString() << " in " << page.toString();
        EXPECT_GE (main.getHeight(), leastShare * page.getHeight()) << main.toString() << " in " << page.toString();
        EXPECT_GE (main.getWidth(), 200) << main.toString();
        screenshot ((juce::String (picturePrefix) + "-" + tab.name + ".png").toRawUTF8());
    }
}
}

TEST (ProgramLive, AtTheWindowsMinimumEveryScreenKeepsItsMainAreaBesideTheChecklist)
{
    walkTheScreens ("760x600x24", 760, 600, "livesmall-minimum");
}

TEST (ProgramLive, At1039x672EveryScreenKeepsItsMainAreaBesideTheChecklist)
{
    walkTheScreens ("1039x672x24", 1039, 672, "livesmall-1039");
}
