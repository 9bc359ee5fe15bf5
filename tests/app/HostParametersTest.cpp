// The parameters the hosts give their areas: a view holds exactly the parameters of its
// ids, and each host's view is built from ids the parameter table has.
#include <gtest/gtest.h>
#include "app/HostParameters.h"
#include "app/PluginProcessor.h"
#include "app/hosts/KaraokeHost.h"
#include "app/hosts/PadsHost.h"
#include "app/hosts/PagesHost.h"
#include "app/hosts/PresetsHost.h"
#include "app/hosts/RoutingHosts.h"
#include "app/hosts/TakesHost.h"
#include "dsp/ParameterTable.h"
#include "presets/CommunityStore.h"

#include <functional>
#include <set>

using hostparameters::Area;

TEST (ParameterView, GivesTheParametersOfItsIdsAndNoOther)
{
    CalvaneAudioProcessor p;
    auto& tree = p.parameters;

    // An id the tree lacks is left out; the others keep the order they were given in.
    const ParameterView view (tree, { paramid::speakerMode, "NO_SUCH", paramid::micVolume });
    EXPECT_EQ (view.ids(), (juce::StringArray { paramid::speakerMode, paramid::micVolume }));
    EXPECT_EQ (view.getParameter (paramid::micVolume), tree.getParameter (paramid::micVolume));
    EXPECT_EQ (view.getRawParameterValue (paramid::speakerMode), tree.getRawParameterValue (paramid::speakerMode));

    // The tree has these, the view does not: nothing, never a neighbour's parameter.
    const ParameterView empty;
    for (const auto* viewed : { &view, &empty })
        for (const char* outside : { paramid::monitorLevel, paramid::theme, "MIC_VOLUMEX", "NO_SUCH", "" })
        {
            EXPECT_FALSE (viewed->contains (outside)) << outside;
            EXPECT_EQ (viewed->getParameter (outside), nullptr) << outside;
            EXPECT_EQ (viewed->getRawParameterValue (outside), nullptr) << outside;
        }

    // Over the whole table every id finds its own parameter.
    const auto whole = ParameterView::whole (tree);
    ASSERT_EQ (whole.ids().size(), (int) paramtable::rows().size());
    for (const auto& row : paramtable::rows())
    {
        EXPECT_EQ (whole.getParameter (row.id), tree.getParameter (row.id)) << row.id;
        EXPECT_EQ (whole.getRawParameterValue (row.id), tree.getRawParameterValue (row.id)) << row.id;
    }
}

// Every host gives its area the view over that area's ids, each a row of the table, and
// leaves out what the area has no use for.
TEST (HostParameters, EachHostGivesItsAreasTableIdsAndNoOthers)
{
    CalvaneAudioProcessor p;
    struct Case
    {
        Area area;
        std::function<juce::StringArray()> hostIds;   // the ids of the view the real host gives
        juce::StringArray inside, outside;
    };
    const Case cases[] = {
        { Area::takes, [&p] { return makeTakesHost (p)->parameters().ids(); },
          { paramid::tuneOn, "EQ6_Q", "MEQ8_GAIN", paramid::musicLevelTarget, paramid::afsSens }, { paramid::theme, paramid::bypass } },
        { Area::micSetup, [&p] { return makeMicSetupHost (p)->parameters().ids(); },
          { paramid::inputTrimDb, paramid::compAmount, paramid::speakerMode }, { "EQ1_GAIN", paramid::theme } },
        { Area::routingPanel, [&p] { return makeRoutingPanelHost (p)->parameters().ids(); },
          { paramid::micVolume, paramid::musicVolume, paramid::monitorLevel }, { paramid::inputTrimDb, paramid::speakerMode } },
        { Area::community, [&p] { return makeCommunityHost (p)->parameters().ids(); },
          { "EQ3_FREQ", paramid::voiceFxMode, paramid::afsSens }, { paramid::musicTranspose, paramid::theme, "MEQ1_ON" } },
        { Area::karaoke, [&p] { return makeKaraokeHost (p)->parameters().ids(); },
          { paramid::aiKey, paramid::musicTranspose, paramid::echoMix }, { "EQ1_GAIN", paramid::micVolume } },
        { Area::pages, [&p] { return makePagesHost (p)->parameters().ids(); },
          { "EQ1_ON", "MEQ8_Q", paramid::musicSpkWidth, paramid::tuningOffset }, { paramid::micVolume, paramid::theme } },
        { Area::pads, [&p] { return makePadsHost (p)->parameters().ids(); },
          { paramid::echoOn, paramid::harmonyMix, paramid::harmonyVoice, paramid::sfxVolume }, { "EQ1_GAIN", paramid::theme } },
    };
    ASSERT_EQ (std::size (cases), std::size (hostparameters::allAreas));

    for (const auto& c : cases)
    {
        const auto* name = hostparameters::nameOf (c.area);
        const auto ids = hostparameters::idsOf (c.area);
        EXPECT_FALSE (ids.isEmpty()) << name;
        std::set<juce::String> seen;
        for (const auto& id : ids)
        {
            EXPECT_NE (paramtable::find (id), nullptr) << name << ": " << id << " is no parameter";
            EXPECT_TRUE (seen.insert (id).second) << name << ": " << id << " twice";
        }
        EXPECT_EQ (c.hostIds(), ids) << name;
        for (const auto& id : c.inside)
            EXPECT_TRUE (ids.contains (id)) << name << " lacks " << id;
        for (const auto& id : c.outside)
            EXPECT_FALSE (ids.contains (id)) << name << " has " << id;
    }
}

// A community preset sets its whole sound through the community host's view.
TEST (HostParameters, TheCommunityViewHoldsEveryValueAPresetSets)
{
    CalvaneAudioProcessor p;
    const auto host = makeCommunityHost (p);
    for (const auto& [id, value] : CommunityStore::soundValues (CommunityStore::CommunityPreset {}))
        EXPECT_TRUE (host->parameters().contains (id)) << id;
}
