/*
 * Shows the program's version, publisher, community links, third-party licences and footer links
 * on one custom-painted page. The constructor gathers everything clickable in one list,
 * layoutForWidth() places it and computes the page height, and paint() draws from the stored
 * rectangles. The mouse methods use the same rectangles through hitIndex(), whose result is also
 * the hover state. The order of the list matters: community rows first, then website and e-mail,
 * then the footer, with saved indexes marking the borders. A timer refreshes the page when its
 * status text changes.
 */
#include "pages/AboutPage.h"
#include "pages/PageText.h"
#include "pages/ThirdPartyParts.h"
#include "core/MakerSettings.h"
#include "core/linux/Launcher.h"
#include "ui/ModernLookAndFeel.h"
#include "BinaryData.h"
#include <algorithm>

namespace
{
using pagetext::font;

// Serves both as text inside the version line and as the gap between footer links, so
// layoutForWidth() measures the same string that paint() draws.
const juce::String dotSeparator = juce::String (" ") + juce::String::charToString ((juce::juce_wchar) 0x00B7) + " ";

// An address without its scheme, as the rows show it.
juce::String shortForm (const juce::String& address)
{
    // Empty when there is no "://" in the text, in which case the address is used as it stands.
    auto s = address.fromFirstOccurrenceOf ("://", false, false);
    if (s.isEmpty())
        s = address;
    while (s.endsWithChar ('/'))
        s = s.dropLastCharacters (1);
    return s;
}

// A web page the links may open: an https (or loopback http) address; else empty.
juce::String page (const juce::String& address)
{
    auto a = address.trim();
    // All trailing slashes go, because the callers append their own "/" or "/guides/" and would
    // otherwise produce a double one.
    while (a.endsWithChar ('/'))
        a = a.dropLastCharacters (1);
    // A mailto address is turned down here even if isOpenableUrl would accept it, since this
    // result must be a web page.
    return a.isNotEmpty() && platform::isOpenableUrl (a + "/") && ! a.startsWithIgnoreCase ("mailto:") ? a : juce::String();
}

// A plain e-mail address: one "@", no white space, control or URL-special characters.
juce::String emailAddress (const juce::String& text)
{
    const auto e = text.trim();
    // A position of 0 or less covers both a missing "@" (-1) and a leading one (0). The result is
    // put directly behind "mailto:", so "?" and "&", which would start further fields of such a
    // link, are refused with the other special characters.
    if (e.isEmpty() || e.length() > 254 || e.indexOfChar ('@') <= 0 || e.indexOfChar ('@') != e.lastIndexOfChar ('@')
        || e.indexOfChar ('@') == e.length() - 1 || e.containsAnyOf (" \t\r\n?#&/\\:;,<>\"'%()[]"))
        return {};
    for (auto c : e)
        if (c < 32 || c == 127)
            return {};
    return e;
}

const juce::Image& logo()
{
    // Decoded on the first call and kept for later paints.
    static const juce::Image image = juce::ImageFileFormat::loadFrom (BinaryData::zorva_dial_logo_png,
                                                                      (size_t) BinaryData::zorva_dial_logo_pngSize);
    return image;
}

// Counts wrapped lines with the font that paint() uses for the same text; the two must agree, or
// text would run out of the area reserved for it.
int lines (const juce::String& text, float height, int width, bool bold = false)
{
    return pagetext::lineCount (text, font (height, bold), width);
}
}

AboutPage::Addresses AboutPage::Addresses::fromSettings()
{
    Addresses a;
    a.website = page (makersettings::webBase());
    a.domain = makersettings::webDomain().trim();
    // A domain that is empty or holds a slash or white space is replaced by the website's address
    // without its scheme. Both may end up empty; the constructor then adds no link that shows the
    // domain, because it tests the website first.
    if (a.domain.isEmpty() || a.domain.containsAnyOf (" \t\r\n/"))
        a.domain = shortForm (a.website);
    a.email = emailAddress (makersettings::supportEmail());
    a.fanPage = page (makersettings::fanPage());
    a.userGroup = page (makersettings::userGroup());
    a.chatGroup = page (makersettings::chatGroup());
    return a;
}

AboutPage::AboutPage (ModernLookAndFeel& laf, Info i) : AboutPage (laf, std::move (i), Addresses::fromSettings()) {}

AboutPage::AboutPage (ModernLookAndFeel& laf, Info i, const Addresses& a) : lookAndFeel (laf), info (std::move (i))
{
    // The target kSupportUrl works as a marker: mouseUp() compares it and calls onOpenSupport
    // instead of opening a link, and paint() picks another arrow for it.
    links.push_back ({ StudioIcons::lifeBuoy, TRANS ("Report a problem to support"), TRANS ("Send your setup to Zorva support"), kSupportUrl, {} });
    const std::tuple<StudioIcons::Id, const char*, juce::String> community[] = {
        { StudioIcons::megaphone, "Official fanpage", a.fanPage },
        { StudioIcons::users, "Zorva user group", a.userGroup },
        { StudioIcons::send, "Zalo group", a.chatGroup },
    };
    // An address that is empty, or that page() refused, simply gets no row, so the number of
    // community rows varies.
    for (const auto& [icon, label, address] : community)
        if (address.isNotEmpty())
            links.push_back ({ icon, TRANS (label), shortForm (address), address, {} });
    if (a.website.isNotEmpty())
        links.push_back ({ StudioIcons::circleHelp, TRANS ("Guides"), a.domain + "/guides", a.website + "/guides/", {} });
    // Taken before the website and e-mail links are added, as those are shown in the publisher
    // block and must not appear as community rows.
    communityCount = (int) links.size();

    if (a.website.isNotEmpty())
    {
        websiteLink = (int) links.size();
        // The icon id is a placeholder: paint() draws icons only for the first communityCount
        // links.
        links.push_back ({ (StudioIcons::Id) 0, a.domain, {}, a.website + "/", {} });
    }
    if (a.email.isNotEmpty())
    {
        emailLink = (int) links.size();
        links.push_back ({ (StudioIcons::Id) 0, a.email, {}, "mailto:" + a.email, {} });
    }
    // Everything from this index to the end of the list belongs to the footer, so later additions
    // to the list land there too.
    footerStart = (int) links.size();
    if (a.website.isNotEmpty())
    {
        links.push_back ({ (StudioIcons::Id) 0, TRANS ("Terms of use"), {}, a.website + "/terms/", {} });
        links.push_back ({ (StudioIcons::Id) 0, TRANS ("Privacy policy"), {}, a.website + "/privacy/", {} });
    }

    // The link list and its indexes must be complete by now, because setSize() calls resized(),
    // which lays the page out from them.
    setSize (700, 10);
    setSize (700, layoutForWidth (700));
    startTimerHz (1);
}

AboutPage::~AboutPage()
{
    stopTimer();
}

juce::String AboutPage::subtitle() const
{
    auto line = TRANS ("Version %version%").replace ("%version%", "v" + info.version) + dotSeparator + info.platform;
    // The callback is optional, and an empty status adds no separator either.
    if (info.updateStatus)
        if (const auto status = info.updateStatus(); status.isNotEmpty())
            line << dotSeparator << status;
    return line;
}

juce::String AboutPage::rightsLine() const
{
    // The bytes are UTF-8 and need the explicit pointer type, since a plain char literal would not
    // be read as such. The placeholders are filled in after translation, so a translation may
    // reorder them.
    return juce::translate (juce::String (juce::CharPointer_UTF8 ("\xc2\xa9 %year% %owner%")))
        .replace ("%year%", juce::String (juce::Time::getCurrentTime().getYear()))
        .replace ("%owner%", info.owner);
}

juce::String AboutPage::partsNoteLine()
{
    // Installed beside the program (<prefix>/bin/zorva-studio, <prefix>/share/doc/zorva-studio);
    // a build run from its own folder names where the package puts it. Looked up once.
    static const juce::String path = []
    {
        // The sibling of the bin folder: a program in <prefix>/bin resolves to <prefix>/share/doc.
        const auto installed = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                   .getParentDirectory().getSiblingFile ("share/doc/zorva-studio/copyright");
        return installed.existsAsFile() ? installed.getFullPathName() : juce::String ("/usr/share/doc/zorva-studio/copyright");
    }();
    return TRANS ("The full licence texts are in %path%.").replace ("%path%", path);
}

// Works from top to bottom with y as the running lower edge, stores the rectangles that paint()
// and hitIndex() read, and returns the height the page needs. It has to run again whenever the
// width or a wrapped text changes. Lines of the 13.5 font count 18 pixels, those of the 12.5 font
// 17.
int AboutPage::layoutForWidth (int W)
{
    // Header: the update button at the right, logo, title and version line at the left.
    const int b = pagetext::width (font (13.5f, true), TRANS ("Check for updates")) + 56;
    updateButton = { W - b, 16, b, 34 };
    logoArea = { 0, 4, 52, 52 };
    versionLine = subtitle();
    // The text starts at 66 and stops 16 pixels short of the button, which makes 82 together.
    const int t = W - b - 82;
    const int n = juce::jmax (1, lines (versionLine, 13.5f, t));
    titleArea = { 66, 6, t, 24 };
    versionArea = { 66, 32, t, 18 * n };
    // At least the logo's 4 + 52 pixels. One version line gives 50 and so 56; two lines give 68
    // and push everything below down by 12.
    const int h = juce::jmax (18 * n + 32, 56);

    // Publisher.
    publisherHeading = { 0, h + 18, W, 16 };
    publisherRows.clear();
    publisherRows.push_back ({ TRANS ("Business"), info.owner, -1, {}, {} });
    if (emailLink >= 0)
        publisherRows.push_back ({ TRANS ("Email"), links[(size_t) emailLink].label, emailLink, {}, {} });
    if (websiteLink >= 0)
        publisherRows.push_back ({ TRANS ("Website"), links[(size_t) websiteLink].label, websiteLink, {}, {} });
    int y = h + 42;
    for (auto& row : publisherRows)
    {
        const int rowH = 18 * juce::jmax (lines (row.value, 13.5f, W - 150), 1);
        row.labelArea = { 0, y, 150, 18 };
        row.valueArea = { 150, y, W - 150, rowH };
        // The clickable area hugs the text, with 4 pixels to spare, instead of filling the column,
        // so empty space beside a short address does not react.
        if (row.link >= 0)
            links[(size_t) row.link].bounds = { 150, y, juce::jmin (pagetext::width (font (13.5f), row.value) + 4, W - 150), rowH };
        y = row.valueArea.getBottom() + 7;
    }

    // Community and support.
    const int P = y;
    communityHeading = { 0, P + 11, W, 16 };
    y = P + 31;
    for (int i = 0; i < communityCount; ++i)
    {
        auto& link = links[(size_t) i];
        // A one-line label gives 20 pixels, and with 18 of padding a row of 38; a label of two
        // lines gives 36 + 18 = 54. The detail text at the right narrows the space in which the
        // label wraps.
        const int textH = juce::jmax (18 * juce::jmax (lines (link.label, 13.5f, W - 74 - pagetext::width (font (12.5f), link.detail)), 1), 20);
        link.bounds = { 0, y, W, textH + 18 };
        y = link.bounds.getBottom();
    }

    // Reset first, because paint() takes an empty area to mean that there is no notice.
    noticeArea = {};
    if (info.notice.isNotEmpty())
    {
        // The 50 matches the insets in paint(): 12 at each side, 16 for the icon and 10 after it.
        // Two lines make a box of 17 * 2 + 18 = 52 pixels.
        const int m = lines (info.notice, 12.5f, W - 50);
        noticeArea = { 0, y + 14, W, 17 * m + 18 };
        y += 14 + 17 * m + 18;
    }

    separator = { 0, y + 22, W, 1 };
    const int c = juce::jmax (1, lines (rightsLine(), 12.5f, W));
    rightsArea = { 0, y + 30, W, 17 * c };
    // The parts made by others: the name at the left, its licence in a second column.
    partsHeading = { 0, rightsArea.getBottom() + 18, W, 16 };
    partRows.clear();
    // Two fifths of the width, but at most 240: a width of 700 gives 240, one of 500 gives 200.
    const int nameW = juce::jmin (240, W * 2 / 5);
    y = partsHeading.getBottom() + 8;
    for (const auto& part : thirdparty::shipped())
    {
        // The row is as tall as the longer of its two columns, and at least one line even if both
        // texts are empty.
        const int rowH = 17 * std::max ({ 1, lines (part.name, 12.5f, nameW - 12), lines (part.licence, 12.5f, W - nameW) });
        partRows.push_back ({ part.name, part.licence, { 0, y, nameW - 12, rowH }, { nameW, y, W - nameW, rowH } });
        y += rowH + 3;
    }
    const auto note = partsNoteLine();
    partsNote = { 0, y + 6, W, 17 * juce::jmax (1, lines (note, 12.5f, W)) };

    // Footer links, wrapping to a new line when the next one does not fit.
    int footerY = partsNote.getBottom() + 10, x = 0;
    const int gap = pagetext::width (font (12.5f), dotSeparator);
    for (size_t i = (size_t) footerStart; i < links.size(); ++i)
    {
        const int w = pagetext::width (font (12.5f), links[i].label) + 2;
        // The x > 0 test leaves a link that is wider than the page at the start of its line,
        // instead of moving it down and leaving an empty line.
        if (x > 0 && x + w > W)
        {
            x = 0;
            footerY += 17;
        }
        links[i].bounds = { x, footerY, w, 17 };
        x += w + gap;
    }
    // The last footer line is 17 pixels high and gets 6 below it. With no footer links the page
    // ends 10 pixels under the parts note.
    return (size_t) footerStart < links.size() ? footerY + 23 : partsNote.getBottom() + 10;
}

void AboutPage::resized()
{
    // setBounds() below calls resized() again when the height changes; the flag stops that inner
    // call from laying out a second time.
    if (inLayout)
        return;
    inLayout = true;
    const int h = layoutForWidth (getWidth());
    if (h != getHeight())
        setBounds (getX(), getY(), getWidth(), h);
    inLayout = false;
}

void AboutPage::timerCallback()
{
    // versionLine holds the text of the last layout. A new status may wrap to another number of
    // lines, so the whole page is laid out again, not just redrawn.
    if (subtitle() != versionLine)
        resized();
    repaint();
}

// Returns 0 for the update button, the link's index plus 1 for a link and -1 for nothing. paint()
// and mouseUp() rely on this offset when they turn hover or a hit back into a link.
int AboutPage::hitIndex (juce::Point<int> p) const
{
    if (updateButton.contains (p))
        return 0;
    for (size_t i = 0; i < links.size(); ++i)
        if (links[i].bounds.contains (p))
            return (int) i + 1;
    return -1;
}

void AboutPage::mouseMove (const juce::MouseEvent& e)
{
    const int now = hitIndex (e.getPosition());
    setMouseCursor (now >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the pointer crosses into another item, not on each movement.
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void AboutPage::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void AboutPage::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not a click, even if it ends on a link.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const int index = hitIndex (e.getPosition());
    if (index == 0)
    {
        if (onCheckForUpdates)
            onCheckForUpdates();
    }
    else if (index > 0)
    {
        const auto target = links[(size_t) index - 1].target;
        if (target == kSupportUrl)
        {
            if (onOpenSupport)
                onOpenSupport();
        }
        else if (onOpenLink)
            onOpenLink (target);
    }
}

void AboutPage::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();

    if (const auto& image = logo(); image.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageWithin (image, logoArea.getX(), logoArea.getY(), logoArea.getWidth(), logoArea.getHeight(),
                           juce::RectanglePlacement::centred, false);
    }

    // Title: "Zorva " and "Studio" in the accent.
    {
        const auto f = font (18.0f, true);
        g.setFont (f);
        g.setColour (p.textPrimary);
        const juce::String first ("Zorva ");
        g.drawText (first, titleArea, juce::Justification::centredLeft, false);
        g.setColour (p.accentCyan);
        // Starts where the first word ends; its trailing space is part of the measured width and
        // gives the gap between the two.
        g.drawText ("Studio", titleArea.withTrimmedLeft (pagetext::width (f, first)), juce::Justification::centredLeft, false);
    }
    pagetext::drawWrapped (g, versionLine, font (13.5f), p.textSecondary, versionArea);

    // The update button.
    {
        const bool hot = hover == 0;
        const auto box = updateButton.toFloat();
        g.setColour (hot ? p.controlHover : p.comboBg);
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (hot ? p.accentBlue.withAlpha ((juce::uint8) 0x99) : p.comboBorder);
        g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);
        StudioIcons::draw (g, StudioIcons::refresh,
                           juce::Rectangle<float> (box.getX() + 16.0f, box.getY(), 16.0f, box.getHeight()).withSizeKeepingCentre (15.0f, 15.0f),
                           hot ? p.accentBlue : p.textSecondary, 1.9f);
        g.setColour (p.textPrimary);
        g.setFont (font (13.5f, true));
        g.drawText (TRANS ("Check for updates"), updateButton.withTrimmedLeft (40), juce::Justification::centredLeft, false);
    }

    auto heading = [&] (const juce::String& text, juce::Rectangle<int> area)
    {
        g.setColour (p.textMuted);
        g.setFont (font (11.5f, true).withExtraKerningFactor (0.06f));
        g.drawText (text, area, juce::Justification::centredLeft, false);
    };
    heading (TRANS ("PUBLISHER"), publisherHeading);
    heading (TRANS ("COMMUNITY & SUPPORT"), communityHeading);

    for (const auto& row : publisherRows)
    {
        pagetext::drawWrapped (g, row.label, font (13.5f), p.textSecondary, row.labelArea);
        if (row.link < 0)
        {
            pagetext::drawWrapped (g, row.value, font (13.5f), p.textPrimary, row.valueArea);
            continue;
        }
        const auto& link = links[(size_t) row.link];
        const bool hot = hover == row.link + 1;
        // Drawn into the link's bounds, not the row's value area, so the text sits exactly where
        // hitIndex() looks for it.
        pagetext::drawWrapped (g, link.label, font (13.5f), hot ? p.accentText : p.textPrimary, link.bounds);
        if (hot)
        {
            g.setColour (p.accentText);
            // The 4 pixels that the layout added to the width are taken off again, so the line
            // ends with the text.
            g.fillRect (link.bounds.getX(), link.bounds.getY() + 16, link.bounds.getWidth() - 4, 1);
        }
    }

    // Community rows.
    for (int i = 0; i < communityCount; ++i)
    {
        const auto& link = links[(size_t) i];
        const bool hot = hover == i + 1;
        auto row = link.bounds;
        // The divider lies inside the row's last pixel line, and the last row has none.
        if (i < communityCount - 1)
        {
            g.setColour (p.cardBorder);
            g.fillRect (row.getX(), row.getBottom() - 1, row.getWidth(), 1);
        }
        // The row is used up from both sides: icon and gap from the left, then arrow and detail
        // from the right. The label gets whatever remains in the middle.
        auto rest = row;
        rest.removeFromLeft (2);
        const auto iconSlot = rest.removeFromLeft (juce::jmin (18, rest.getWidth()));
        StudioIcons::draw (g, link.icon, iconSlot.toFloat().withSizeKeepingCentre (16.0f, 16.0f), hot ? p.accentBlue : p.textSecondary, 1.8f);
        rest.removeFromLeft (juce::jmin (12, rest.getWidth()));

        const auto accent = hot ? p.accentText : p.textMuted;
        auto right = rest.removeFromRight (juce::jmin (pagetext::width (font (12.5f), link.detail) + 28, rest.getWidth()));
        const auto arrowSlot = right.removeFromRight (juce::jmin (14, right.getWidth()));
        StudioIcons::draw (g, link.target == kSupportUrl ? StudioIcons::chevronRight : StudioIcons::externalLink,
                           arrowSlot.toFloat().withSizeKeepingCentre (12.0f, 12.0f), accent, 1.8f);
        right.removeFromRight (juce::jmin (6, right.getWidth()));
        g.setColour (accent);
        g.setFont (font (12.5f));
        g.drawText (link.detail, right, juce::Justification::centredRight, true);

        rest.removeFromRight (juce::jmin (16, rest.getWidth()));
        pagetext::drawWrappedCentred (g, link.label, font (13.5f), p.textPrimary, rest);
    }

    if (! noticeArea.isEmpty())
    {
        g.setColour (p.comboBg);
        g.fillRoundedRectangle (noticeArea.toFloat(), 8.0f);
        auto inner = noticeArea.reduced (12, 9);
        // Only as high as one text line, so the icon stays beside the first line of a longer
        // notice.
        const auto cell = inner.removeFromLeft (16).withHeight (17);
        StudioIcons::draw (g, StudioIcons::circleInfo, cell.toFloat().withSizeKeepingCentre (15.0f, 15.0f), p.textSecondary, 1.8f);
        inner.removeFromLeft (juce::jmin (10, inner.getWidth()));
        pagetext::drawWrapped (g, info.notice, font (12.5f), p.textSecondary, inner);
    }

    g.setColour (p.cardBorder);
    g.fillRect (separator);
    pagetext::drawWrapped (g, rightsLine(), font (12.5f), p.textMuted, rightsArea);
    heading (TRANS ("THIRD-PARTY COMPONENTS"), partsHeading);
    for (const auto& row : partRows)
    {
        pagetext::drawWrapped (g, row.name, font (12.5f), p.textSecondary, row.nameArea);
        pagetext::drawWrapped (g, row.licence, font (12.5f), p.textMuted, row.licenceArea);
    }
    pagetext::drawWrapped (g, partsNoteLine(), font (12.5f), p.textMuted, partsNote);

    for (size_t i = (size_t) footerStart; i < links.size(); ++i)
    {
        const auto& link = links[i];
        const bool hot = hover == (int) i + 1;
        g.setFont (font (12.5f));
        g.setColour (hot ? p.accentText : p.textSecondary);
        g.drawText (link.label, link.bounds, juce::Justification::centredLeft, false);
        if (hot)
        {
            g.setColour (p.accentText);
            g.fillRect (link.bounds.getX(), link.bounds.getBottom() - 1, link.bounds.getWidth() - 2, 1);
        }
        // A dot follows only if the next link is on the same line; where the footer wraps, the
        // line ends without one.
        if (i + 1 < links.size() && links[i + 1].bounds.getY() == link.bounds.getY())
        {
            g.setColour (p.textMuted);
            g.drawText (dotSeparator, link.bounds.getRight(), link.bounds.getY(), 30, 17, juce::Justification::centredLeft, false);
        }
    }
}
