#pragma once
// The About tab's page: the logo, name, version line with the update status and a
// "Check for updates" button, the publisher block, the community and support links, an
// optional notice, the rights line, the parts made by others with their licences and
// the terms and privacy links. Painted, without child components; its height follows its
// width (the settings panel scrolls it). Every click goes to one of three callbacks of
// the owner. A link whose address is not set (or not a safe address) is not
// shown; the support row always is. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>
#include "ui/StudioIcons.h"

class ModernLookAndFeel;

class AboutPage : public juce::Component, private juce::Timer
{
public:
    struct Info
    {
        juce::String version;                       // "1.13.0", without a leading "v"
        juce::String platform;                      // "Linux"
        juce::String owner;                         // the publisher's business name
        juce::String notice;                        // shown in a box above the rights line; empty: none
        std::function<juce::String()> updateStatus; // asked at every build of the version line
    };

    // The maker's addresses the links open; an empty one hides its link.
    struct Addresses
    {
        juce::String domain;     // "zorva.example", shown for the web site
        juce::String website;    // "https://zorva.example", no trailing "/"
        juce::String email;
        juce::String fanPage, userGroup, chatGroup;
        // From the maker's settings; addresses that are not https pages (or a plain
        // e-mail address) are left out.
        static Addresses fromSettings();
    };

    struct Link
    {
        StudioIcons::Id icon = (StudioIcons::Id) 0;
        juce::String label, detail, target;
        juce::Rectangle<int> bounds;
    };

    // The target of the support row.
    static constexpr const char* kSupportUrl = "zorva-internal:support";

    AboutPage (ModernLookAndFeel& lookAndFeel, Info info);
    AboutPage (ModernLookAndFeel& lookAndFeel, Info info, const Addresses& addresses);
    ~AboutPage() override;

    std::function<void()> onCheckForUpdates;
    std::function<void (const juce::String&)> onOpenLink;
    std::function<void()> onOpenSupport;

    // "Version v1.13.0 · Linux", then " · " and the update status when there is one.
    juce::String subtitle() const;
    // Lays the page out for the width and returns its height.
    int layoutForWidth (int width);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The layout, read by tests and the gallery.
    std::vector<Link> links;
    int websiteLink = -1, emailLink = -1, footerStart = 0, communityCount = 0;
    juce::String versionLine;
    juce::Rectangle<int> logoArea, titleArea, versionArea, updateButton, publisherHeading, communityHeading,
        noticeArea, separator, rightsArea, partsHeading, partsNote;
    struct PublisherRow
    {
        juce::String label, value;
        int link = -1;   // the link shown as the value; -1: plain text
        juce::Rectangle<int> labelArea, valueArea;
    };
    std::vector<PublisherRow> publisherRows;
    int hover = -1;   // -1 nothing, 0 the update button, i + 1 link i

    // The parts made by others that the program carries or links, with their licences,
    // one row each below the rights line (from the built-in copyright file).
    struct PartRow
    {
        juce::String name, licence;
        juce::Rectangle<int> nameArea, licenceArea;
    };
    std::vector<PartRow> partRows;

    // "© <year> <owner>" in the interface language, the year from the local clock.
    juce::String rightsLine() const;
    // Where the full licence texts are, below the parts.
    static juce::String partsNoteLine();

private:
    void timerCallback() override;
    int hitIndex (juce::Point<int>) const;

    ModernLookAndFeel& lookAndFeel;
    Info info;
    bool inLayout = false;
};
