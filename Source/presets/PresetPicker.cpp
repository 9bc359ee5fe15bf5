/*
 * Lets the user search a grouped list of presets and pick, star, rename or delete one. The entries
 * and the search text are turned into a flat list of rows by refresh(), which also measures each
 * row and gives it a position; painting, hit testing and scrolling all work from those rows. A
 * row's kind is 0 for a heading, 1 for an entry and 2 for a message. The mouse and the keyboard
 * share hotRow and hotPart as the current target, and choices leave through the callbacks. The
 * star drawing at the top also serves the small star button at the end.
 */
#include "presets/PresetPicker.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include "ui/TextFit.h"

namespace
{
constexpr int listTop = 57;       // the list viewport's top edge in the component
constexpr int maxCardWidth = 400;
// Limits for the height of the scrolling list, without the search box and footer; cardHeight()
// applies them.
constexpr int maxView = 460, minView = 80;

juce::Font nameFont() { return juce::Font (13.0f, juce::Font::bold); }
juce::Font detailFont() { return juce::Font (11.5f); }

// Uses the same layout call as drawText(), so the height reserved for a wrapped text is the height
// it takes when painted. The colour has no effect on the size. Changing the layout in one of the
// two needs the same change in the other.
int measuredHeight (const juce::String& text, const juce::Font& font, int width)
{
    if (text.isEmpty())
        return 0;
    const auto layout = textfit::layoutFor (text, font, (float) juce::jmax (1, width), juce::Justification::topLeft, juce::Colours::black);
    return (int) std::ceil (layout.getHeight());
}

void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
               float x, float y, int width)
{
    if (text.isEmpty())
        return;
    const auto layout = textfit::layoutFor (text, font, (float) juce::jmax (1, width), juce::Justification::topLeft, colour);
    layout.draw (g, { x, y, (float) juce::jmax (1, width), layout.getHeight() + 1.0f });
}

bool plainKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown());
}
}

//==============================================================================
void drawPresetStar (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, bool filled, float strokeWidth)
{
    if (filled)
    {
        // The icon path is taken as 24 units wide, so it is scaled first and moved afterwards; the
        // other order would scale the offset too. In a 15 x 15 area the factor is 0.625. The
        // outline below is drawn in both states, which keeps the filled and the empty star the
        // same size.
        auto path = StudioIcons::getPath (StudioIcons::star);
        const float side = juce::jmin (area.getWidth(), area.getHeight());
        const auto square = area.withSizeKeepingCentre (side, side);
        path.applyTransform (juce::AffineTransform::scale (side / 24.0f).translated (square.getX(), square.getY()));
        g.setColour (colour);
        g.fillPath (path);
    }
    StudioIcons::draw (g, StudioIcons::star, area, colour, strokeWidth);
}

juce::Colour PresetPicker::starColour (const StudioThemePalette& palette)
{
    const auto c = palette.popupBg;
    const float r = c.getFloatRed(), gr = c.getFloatGreen(), b = c.getFloatBlue();
    // Perceived brightness with weights for red, green and blue that add up to 1, so a grey of 0.4
    // gives 0.4 and counts as dark. The popup background decides, because that is what the star is
    // drawn on.
    const bool dark = std::sqrt (0.241f * r * r + 0.691f * gr * gr + 0.068f * b * b) < 0.5f;
    return dark ? palette.hue.amber : palette.cautionDeep;
}

//==============================================================================
PresetPicker::SearchField::~SearchField() = default;

bool PresetPicker::SearchField::keyPressed (const juce::KeyPress& key)
{
    // The hook sees the key before the text editor does. When it returns true the editor never
    // gets the key, which is how Return, Escape and the up and down arrows drive the list while
    // the user types.
    if (keyHook != nullptr && keyHook (key))
        return true;
    return TextField::keyPressed (key);
}

//==============================================================================
PresetPicker::PresetPicker (ModernLookAndFeel& laf) : HeaderPopover (laf)
{
    const auto& p = laf.getPalette();
    searchField.setMultiLine (false);
    searchField.setPasswordCharacter (0);
    searchField.setFont (juce::Font (13.0f));
    // The left indent of 30 keeps the text clear of the search icon, which paintCard() draws from
    // 9 to 23 inside the field.
    searchField.setIndents (30, 7);
    // Background and outlines are transparent because paintCard() draws the rounded box behind the
    // field itself.
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::textColourId, p.textPrimary);
    searchField.setColour (juce::CaretComponent::caretColourId, p.textPrimary);
    searchField.setColour (juce::TextEditor::highlightColourId, p.accentCyan.withAlpha ((juce::uint8) 0x4C));
    searchField.setTextToShowWhenEmpty (TRANS ("Search presets"), p.textMuted);
    searchField.onTextChange = [this]
    {
        // A new filter gives a different list, so the old scroll position has no meaning; it is
        // reset before refresh() lays out the rows.
        scrollOffset = 0;
        refresh();
    };
    searchField.keyHook = [this] (const juce::KeyPress& key) { return handleKey (key); };
    addAndMakeVisible (searchField);

    // Visibility is decided in resized() by comparing the content with the view, so the bar's own
    // hiding is switched off.
    scrollBar.setAutoHide (false);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
}

PresetPicker::~PresetPicker() { scrollBar.removeListener (this); }

void PresetPicker::setConfig (Config newConfig)
{
    // The rows are not rebuilt here. Settings that affect them, such as userGroupEditable, take
    // effect at the next refresh(), for example through setEntries() or shown().
    config = std::move (newConfig);
    searchField.setTextToShowWhenEmpty (config.searchHint.isNotEmpty() ? config.searchHint : TRANS ("Search presets"),
                                        lookAndFeel.getPalette().textMuted);
}

void PresetPicker::setEntries (std::vector<Entry> newEntries, int newCurrentId)
{
    // Rows hold indices into `entries`, so refresh() has to follow the replacement at once; old
    // rows could point past the end of a shorter list.
    entries = std::move (newEntries);
    currentId = newCurrentId;
    refresh();
}

juce::String PresetPicker::emptyText (Group group) const
{
    // The order of the tests matters for refresh(), which passes `studio` when a search finds
    // nothing and so reaches the last case. There "%1" is replaced by the trimmed search text.
    if (group == user && config.userGroupEditable)
        return TRANS ("Nothing saved yet");
    if (group == favourites)
        return config.favouritesEmptyText.isNotEmpty() ? config.favouritesEmptyText
                                                       : TRANS ("Click a star to keep a preset here");
    const auto text = config.noMatchText.isNotEmpty() ? config.noMatchText : TRANS ("No preset matches \"%1\"");
    return text.replace ("%1", searchField.getText().trim());
}

// Makes a search ignore case and Vietnamese marks by mapping each marked letter to the plain
// letter at the same position in the second table. "Đàn" is lowered to "đàn" and comes out as
// "dan". Both the query and the entry text have to go through it to match.
juce::String PresetPicker::foldForSearch (const juce::String& text)
{
    // Two parallel tables: each marked vowel (and "đ") and its plain letter.
    static const juce::String marked = juce::String::fromUTF8 (
        "àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵđ");
    static const juce::String plain ("aaaaaaaaaaaaaaaaaeeeeeeeeeeeiiiiiooooooooooooooooouuuuuuuuuuuyyyyyd");
    jassert (marked.length() == 67 && plain.length() == 67);

    // Lowering comes first because the table holds small letters only. ASCII skips the lookup, and
    // a character that is not in the table is copied unchanged.
    const auto lower = text.toLowerCase();
    juce::String out;
    out.preallocateBytes (lower.getNumBytesAsUTF8());
    for (auto p = lower.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const int at = c < 128 ? -1 : marked.indexOfChar (c);
        out << juce::String::charToString (at >= 0 ? plain[at] : c);
    }
    return out;
}

juce::String PresetPicker::groupTitle (int group) const
{
    // The range test protects the index into the configured titles. An empty configured title
    // falls back to the built-in one.
    if (group >= 0 && group < 5 && config.groupTitles[(size_t) group].isNotEmpty())
        return config.groupTitles[(size_t) group];
    switch (group)
    {
        case favourites: return TRANS ("Favourites");
        case studio: return TRANS ("Zorva presets");
        case folk: return TRANS ("Folk & traditional");
        case online: return TRANS ("New from Zorva");
        case user: return TRANS ("My presets");
        default: return {};
    }
}

int PresetPicker::layoutWidthFor (const Row& row) const
{
    // Editable user rows give up 136 - 84 = 52 more pixels, the room for the rename and delete
    // buttons of 26 each. At the full card width of 400 the text gets 264 there and 316 elsewhere.
    // Measuring and painting both ask here, so their line breaks agree.
    return cardWidth() - ((row.group == user && config.userGroupEditable) ? 136 : 84);
}

void PresetPicker::refresh()
{
    // Remembers the exact text the rows were made from, untrimmed, so that handleKey() can tell
    // whether the list is out of date.
    filteredFrom = searchField.getText();
    const auto query = foldForSearch (filteredFrom.trim());
    rows.clear();

    for (int g = favourites; g <= user; ++g)
    {
        // The heading is added before it is known whether the group has entries. If none is taken
        // it is still the last row, so it can either get a message below it or be removed again.
        rows.push_back ({ 0, g });
        const size_t headerAt = rows.size() - 1;
        bool took = false;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& e = entries[i];
            // Favourites are selected by their flag and the other groups by the entry's group, so
            // a starred entry appears twice: under the favourites and in its own group.
            const bool inGroup = g == favourites ? e.favourite : e.group == g;
            if (! inGroup)
                continue;
            if (query.isNotEmpty() && ! foldForSearch (e.name + " " + e.detail).contains (query))
                continue;
            rows.push_back ({ 1, g, (int) i });
            took = true;
        }
        if (! took)
        {
            if (query.isEmpty() && (g == favourites || (g == user && config.userGroupEditable)))
                rows.push_back ({ 2, g });
            else
                rows.erase (rows.begin() + (std::ptrdiff_t) headerAt);
        }
    }
    // Reached only while searching, since with an empty query the favourites group leaves at least
    // a heading and a message.
    if (rows.empty())
        rows.push_back ({ 2, studio });

    // During a search the first match becomes the hot row, so Return picks it at once. Without one
    // it is the first row of the current preset, which may be its copy among the favourites, or -1
    // if it is not listed.
    hotRow = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == 1 && (query.isNotEmpty() || entries[(size_t) rows[i].entryIndex].id == currentId))
        {
            hotRow = (int) i;
            break;
        }
    hotPart = nothing;

    int top = 4;
    for (auto& row : rows)
    {
        row.top = top;
        if (row.kind == 0)
            row.height = 28;
        else if (row.kind == 1)
        {
            const auto& e = entries[(size_t) row.entryIndex];
            const int width = layoutWidthFor (row);
            row.nameHeight = measuredHeight (e.name, nameFont(), width);
            row.detailHeight = measuredHeight (e.detail, detailFont(), width);
            // An entry is at least 28 + 8 = 36 high, which holds the 26 pixel buttons placed 5
            // below its top. With a name of 16 and a detail of 14 the height is 16 + 14 + 2 + 8 +
            // 8 = 48.
            row.height = juce::jmax (28, row.nameHeight + (row.detailHeight > 0 ? row.detailHeight + 2 : 0) + 8) + 8;
        }
        else
        {
            row.detailHeight = measuredHeight (emptyText ((Group) row.group), detailFont(), cardWidth() - 56);
            row.height = row.detailHeight + 14;
        }
        top += row.height;
    }

    relayout();
    // Called directly because JUCE calls it only when the size changes, while the scroll range and
    // the limit on scrollOffset also depend on the new rows.
    resized();
    repaint();
}

int PresetPicker::contentHeight() const
{
    if (rows.empty())
        return 40;
    return rows.back().top + rows.back().height + 4;
}

int PresetPicker::cardWidth() const
{
    if (auto* parent = getParentComponent())
        return juce::jmin (parent->getWidth() - 16, maxCardWidth);
    return maxCardWidth;
}

int PresetPicker::cardHeight (int available) const
{
    // The search area takes 50 pixels and the save footer 40 more. With 300 available and a
    // footer, 210 is left; content of 150 makes the view 150 and the card 240. The minimum is
    // applied before the content height, so a short list can still be lower than 80.
    const int chrome = config.showSaveFooter ? 90 : 50;
    int view = juce::jmax (minView, available - chrome);
    view = juce::jmin (view, contentHeight());
    view = juce::jmin (view, maxView);
    // Stored although the method is const: painting, hit testing and scrolling all read the view
    // height from here.
    viewHeight = view;
    return view + chrome;
}

void PresetPicker::resized()
{
    const int W = getWidth();
    searchField.setBounds (24, 17, juce::jmax (0, W - 48), 30);
    const int content = contentHeight();
    // A shorter list can leave the offset past its end, so it is limited again. With content of
    // 600 and a view of 460 the largest offset is 140.
    scrollOffset = juce::jlimit (0, juce::jmax (0, content - viewHeight), scrollOffset);
    scrollBar.setBounds (W - 24, 59, 8, juce::jmax (viewHeight, 4) - 4);
    // The bar is updated without notifications, since scrollBarMoved() is meant for real scrolling
    // and would clear hotPart.
    scrollBar.setRangeLimits (0.0, (double) content, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scrollOffset, (double) viewHeight, juce::dontSendNotification);
    scrollBar.setVisible (viewHeight < content);
}

juce::Rectangle<int> PresetPicker::rowBounds (const Row& row) const
{
    return { 20, listTop + row.top - scrollOffset, getWidth() - 48, row.height };
}

void PresetPicker::track (juce::Point<int> pos)
{
    const int W = getWidth(), V = viewHeight;
    int row = -1, part = nothing;
    // Rows also have bounds while they are scrolled out of the view, so the position is checked
    // against the view first. Otherwise a row hidden behind the search box or the footer could be
    // hit.
    if (pos.x > 13 && pos.x < W - 14 && pos.y >= listTop && pos.y < V + listTop && pos.x >= 20)
    {
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& r = rows[i];
            const auto bounds = rowBounds (r);
            if (r.kind != 1 || ! bounds.contains (pos))
                continue;
            row = (int) i;
            // These squares have to match the ones in paintCard(): rename starts at W - 110,
            // delete at W - 84 and the star at W - 58, each 26 wide and 5 below the row's top.
            // Whatever else lies in the row is its body.
            const int y = bounds.getY() + 5;
            if (juce::Rectangle<int> (W - 58, y, 26, 26).contains (pos))
                part = star;
            else if (r.group == user && config.userGroupEditable && juce::Rectangle<int> (W - 110, y, 26, 26).contains (pos))
                part = renameButton;
            else if (r.group == user && config.userGroupEditable && juce::Rectangle<int> (W - 84, y, 26, 26).contains (pos))
                part = deleteButton;
            else
                part = body;
            break;
        }
    }
    if (row < 0)
        part = (config.showSaveFooter && pos.x >= 20 && pos.x < W - 20 && pos.y >= V + 62 && pos.y < V + 92) ? footer : nothing;

    setMouseCursor (part != nothing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // Away from the rows the previous hot row is kept, so a row chosen with the arrow keys is
    // still there for Return after the mouse leaves the list.
    const int newRow = (part >= body && part <= deleteButton) ? row : hotRow;
    if (newRow != hotRow || part != hotPart)
    {
        hotRow = newRow;
        hotPart = part;
        repaint();
    }
}

void PresetPicker::mouseMove (const juce::MouseEvent& e) { track (e.getPosition()); }

void PresetPicker::mouseExit (const juce::MouseEvent&)
{
    // hotRow stays as it is; clearing the part is enough to remove the hover, and the arrow keys
    // can go on from that row.
    if (hotPart != nothing)
    {
        hotPart = nothing;
        repaint();
    }
}

void PresetPicker::mouseDown (const juce::MouseEvent& e)
{
    // Works out the target again at the press, because the rows may have changed or scrolled since
    // the last mouse move.
    track (e.getPosition());
    const bool onRow = hotRow >= 0 && hotRow < (int) rows.size() && rows[(size_t) hotRow].kind == 1;
    switch (hotPart)
    {
        case footer:
        {
            // The callback is copied before dismiss(), and so is the preset name in the case
            // below, so nothing is read from this object once it has been closed.
            auto run = onSaveCurrent;
            dismiss();
            if (run != nullptr)
                run();
            break;
        }
        case renameButton:
        case deleteButton:
        {
            if (! onRow)
                break;
            auto run = hotPart == renameButton ? onRename : onDelete;
            const auto name = entries[(size_t) rows[(size_t) hotRow].entryIndex].name;
            dismiss();
            if (run != nullptr)
                run (name);
            break;
        }
        case star:
            // The list stays open here, so several stars can be set in a row. The callback gets
            // the entry's favouriteKey, not its id.
            if (onRow && onToggleFavourite != nullptr)
                onToggleFavourite (entries[(size_t) rows[(size_t) hotRow].entryIndex].favouriteKey);
            break;
        case body:
            pickRow (hotRow);
            break;
        default:
            break;
    }
}

void PresetPicker::pickRow (int index)
{
    // Headings, messages and a hotRow of -1 are ignored, so callers may pass hotRow without
    // testing it.
    if (index < 0 || index >= (int) rows.size() || rows[(size_t) index].kind != 1)
        return;
    auto run = onPick;
    const int id = entries[(size_t) rows[(size_t) index].entryIndex].id;
    dismiss();
    if (run != nullptr)
        run (id);
}

void PresetPicker::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (viewHeight >= contentHeight())
        return;
    // A mostly sideways movement does not scroll. A wheel step of 0.25 upwards on a device without
    // smooth scrolling moves the list by 0.25 * 160 = 40 pixels towards the top.
    const float dy = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? 0.0f : wheel.deltaY;
    const double start = scrollOffset - dy * (wheel.isSmooth ? 260.0 : 160.0);
    // scrollOffset is not set here. The bar limits the position to its range and reports it
    // through scrollBarMoved(), which keeps the bar and the list together.
    scrollBar.setCurrentRangeStart (start, juce::sendNotificationSync);
}

void PresetPicker::scrollBarMoved (juce::ScrollBar*, double newStart)
{
    const int offset = juce::roundToInt (newStart);
    if (offset != scrollOffset)
    {
        scrollOffset = offset;
        // The rows have moved under a resting mouse, so the old target no longer fits; the next
        // mouse move finds the new one.
        hotPart = nothing;
        repaint();
    }
}

void PresetPicker::scrollRowIntoView (int index)
{
    const auto& row = rows[(size_t) index];
    // The first entry of a group brings its heading into view too when the list scrolls up to it.
    const int top = (index > 0 && rows[(size_t) index - 1].kind == 0) ? rows[(size_t) index - 1].top : row.top;
    int start = top < scrollOffset ? top - 4 : scrollOffset;
    // The lower edge is tested last and therefore wins. For a row from 500 to 548 in a view of 460
    // at offset 0, the new start is 548 - 460 + 4 = 92, which leaves 4 pixels below the row.
    if (start + viewHeight < row.top + row.height)
        start = row.top + row.height - viewHeight + 4;
    if (start != scrollOffset)
        scrollBar.setCurrentRangeStart ((double) start, juce::sendNotificationSync);
}

void PresetPicker::moveHot (int delta)
{
    const int n = (int) rows.size();
    if (n == 0)
        return;
    int index = hotRow;
    for (int i = 0; i < n; ++i)
    {
        // The second + n is needed because % keeps the sign in C++: from row 0 of 6 upwards, -1 %
        // 6 is -1, and adding 6 gives the last row, 5. Headings and messages are stepped over, and
        // n steps at most end the loop when there is no entry.
        index = ((index + delta) % n + n) % n;
        if (rows[(size_t) index].kind == 1)
        {
            hotRow = index;
            // Without a part set, paintCard() would not highlight the row outside a search.
            hotPart = body;
            scrollRowIntoView (index);
            break;
        }
    }
    repaint();
}

bool PresetPicker::handleKey (const juce::KeyPress& key)
{
    // Keys with a modifier go back to the text field, so Shift with an arrow can still select
    // text.
    if (! plainKey (key))
        return false;
    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // The field tells of its changes through a posted message, and an input method
        // may commit its word just before the Return that ends it: the list shown can
        // still be the one of the shorter text. A changed text is filtered first; an
        // unchanged one keeps the row the arrow keys chose.
        if (searchField.getText() != filteredFrom)
        {
            scrollOffset = 0;
            refresh();
        }
        // Return counts as handled even when there is no row to pick, so it goes no further.
        pickRow (hotRow);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        dismiss();
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
    {
        moveHot (key.getKeyCode() == juce::KeyPress::upKey ? -1 : 1);
        return true;
    }
    return false;
}

bool PresetPicker::keyPressed (const juce::KeyPress& key)
{
    // Serves keys that arrive while the search field does not have the focus. Escape is left to
    // the base class here.
    if (plainKey (key) && key.getKeyCode() != juce::KeyPress::escapeKey && handleKey (key))
        return true;
    return HeaderPopover::keyPressed (key);
}

void PresetPicker::shown()
{
    scrollOffset = 0;
    // Has to run before the search below, which needs the new rows and their heights.
    refresh();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        // Skips the copy among the favourites, so the list opens at the preset in its own group.
        // It scrolls only if the row ends below the view.
        if (row.kind == 1 && row.group != favourites && entries[(size_t) row.entryIndex].id == currentId)
        {
            if (row.top + row.height > viewHeight)
                scrollRowIntoView ((int) i);
            break;
        }
    }
    if (isShowing())
        searchField.grabKeyboardFocus();
}

//==============================================================================
void PresetPicker::paintCard (juce::Graphics& g, juce::Rectangle<int>)
{
    const auto& p = lookAndFeel.getPalette();
    const int W = getWidth(), V = viewHeight;
    const auto starTint = starColour (p);

    // Search box.
    const auto field = searchField.getBounds().toFloat();
    g.setColour (p.inputBg);
    g.fillRoundedRectangle (field, 8.0f);
    g.setColour (searchField.hasKeyboardFocus (true) ? p.accentCyan.withAlpha ((juce::uint8) 0xB2) : p.comboBorder);
    g.drawRoundedRectangle (field.reduced (0.5f), 8.0f, 1.0f);
    StudioIcons::draw (g, StudioIcons::search, { field.getX() + 9.0f, field.getCentreY() - 7.0f, 14.0f, 14.0f }, p.textMuted, 2.0f);

    g.setColour (p.sectionBorder);
    g.fillRect (14, 56, W - 28, 1);

    {
        // Rows that are partly scrolled out must not paint over the search box or the footer. The
        // saved state ends with this block, so the footer is drawn without the clip.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (14, listTop, juce::jmax (0, W - 28), V);
        const bool searching = searchField.getText().isNotEmpty();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = rows[i];
            const int rowY = listTop + row.top - scrollOffset;
            if (rowY + row.height < listTop || rowY > listTop + V)
                continue;

            if (row.kind == 0)
            {
                int x = 28;
                if (row.group == online && config.onlineGroupIcon)
                {
                    StudioIcons::draw (g, StudioIcons::cloud, { 28.0f, (float) rowY + 11.0f, 12.0f, 12.0f }, p.textMuted, 1.85f);
                    x = 45;
                }
                else if (row.group == favourites)
                {
                    drawPresetStar (g, { 28.0f, (float) rowY + 11.0f, 11.0f, 11.0f }, starTint, true, 1.8f);
                    x = 44;
                }
                g.setColour (p.textMuted);
                g.setFont (juce::Font (11.5f, juce::Font::bold));
                // The width is reckoned back from x, so the title ends at the same right edge with
                // or without an icon: for W = 428 and x = 28 it is 380 + 20 - 28 = 372, which ends
                // at 400.
                g.drawText (groupTitle (row.group), x, rowY + 10, juce::jmax (8, W - 48) + 20 - x, 14,
                            juce::Justification::centredLeft, false);
                continue;
            }
            if (row.kind == 2)
            {
                drawText (g, emptyText ((Group) row.group), detailFont(), p.textMuted, 48.0f, (float) rowY + 7.0f, W - 84);
                continue;
            }

            const auto& e = entries[(size_t) row.entryIndex];
            const auto r = juce::Rectangle<int> (20, rowY, W - 48, row.height).toFloat();
            const bool current = e.id == currentId;
            const bool hot = (int) i == hotRow;
            if (current)
            {
                g.setColour (p.accentCyan.withAlpha ((juce::uint8) 0x21));
                g.fillRoundedRectangle (r, 8.0f);
            }
            // While searching, the hot row is shown even without the mouse on it, because it is
            // the one Return will pick. On the current preset the hover colour is translucent, so
            // the accent below it still shows.
            if (hot && (hotPart != nothing || searching))
            {
                g.setColour (current ? p.controlHover.withAlpha ((juce::uint8) 0x99) : p.controlHover);
                g.fillRoundedRectangle (r, 8.0f);
            }
            if (current)
                StudioIcons::draw (g, StudioIcons::check, { 28.0f, (float) rowY + 9.0f, 14.0f, 14.0f }, p.accentCyan, 2.2f);

            const int width = layoutWidthFor (row);
            drawText (g, e.name, nameFont(), p.textPrimary, 48.0f, (float) rowY + 8.0f, width);
            // The offset of 10 is the 8 above the name plus the gap of 2 that refresh() counted in
            // the row height.
            if (row.detailHeight > 0)
                drawText (g, e.detail, detailFont(), p.textSecondary, 48.0f, (float) (rowY + row.nameHeight + 10), width);

            const auto hoverFill = [&] (juce::Rectangle<float> square)
            {
                g.setColour (p.controlHover.brighter (0.08f));
                g.fillRoundedRectangle (square, 6.0f);
            };
            const auto starBox = juce::Rectangle<float> ((float) W - 58.0f, (float) rowY + 5.0f, 26.0f, 26.0f);
            if (hot && hotPart == star)
                hoverFill (starBox);
            const auto starTintNow = e.favourite ? starTint
                                                 : (hot && hotPart != nothing ? p.textSecondary : p.textMuted.withAlpha ((juce::uint8) 0x8C));
            drawPresetStar (g, starBox.reduced (6.0f), starTintNow, e.favourite, 1.8f);

            // The buttons appear only on the row that is pointed at or chosen by key; the text
            // width leaves room for them in every editable user row, so the text does not wrap
            // anew on hover.
            if (row.group == user && config.userGroupEditable && hot && hotPart != nothing)
            {
                const auto pencilBox = juce::Rectangle<float> ((float) W - 110.0f, (float) rowY + 5.0f, 26.0f, 26.0f);
                const auto binBox = juce::Rectangle<float> ((float) W - 84.0f, (float) rowY + 5.0f, 26.0f, 26.0f);
                if (hotPart == renameButton)
                    hoverFill (pencilBox);
                if (hotPart == deleteButton)
                    hoverFill (binBox);
                StudioIcons::draw (g, StudioIcons::pencil, pencilBox.reduced (6.5f),
                                   hotPart == renameButton ? p.textPrimary : p.textSecondary, 2.0f);
                StudioIcons::draw (g, StudioIcons::trash, binBox.reduced (6.5f),
                                   hotPart == deleteButton ? p.errorText : p.textSecondary, 2.0f);
            }
        }
    }

    if (config.showSaveFooter)
    {
        g.setColour (p.sectionBorder);
        g.fillRect (14, V + listTop, W - 28, 1);
        if (hotPart == footer)
        {
            g.setColour (p.controlHover);
            // The same area that track() tests for the footer, from V + 62 to V + 92. The label
            // below is centred on its middle, V + 77.
            g.fillRoundedRectangle (juce::Rectangle<int> (20, V + 62, W - 40, 30).toFloat(), 8.0f);
        }
        StudioIcons::draw (g, StudioIcons::save, { 29.0f, (float) V + 70.0f, 14.0f, 14.0f }, p.textSecondary, 2.0f);
        if (W - 40 > 40)
        {
            const auto text = TRANS ("Save current sound as a preset...");
            const auto layout = textfit::layoutFor (text, juce::Font (12.5f, juce::Font::bold), (float) (W - 80),
                                                    juce::Justification::topLeft, p.textPrimary);
            layout.draw (g, { 52.0f, (float) V + 77.0f - layout.getHeight() / 2.0f, (float) (W - 80), layout.getHeight() + 1.0f });
        }
    }
}

//==============================================================================
void PresetStarButton::setOn (bool on)
{
    // Changes the look only and does not call onClick. A click in turn does not change isOn, so
    // whoever handles onClick has to call setOn() with the new state.
    if (on != isOn)
    {
        isOn = on;
        repaint();
    }
}

void PresetStarButton::mouseEnter (const juce::MouseEvent&) { repaint(); }
void PresetStarButton::mouseExit (const juce::MouseEvent&) { repaint(); }

void PresetStarButton::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag, or that ends outside the button, does not count as a click.
    if (! e.mouseWasDraggedSinceMouseDown() && getLocalBounds().contains (e.getPosition()) && onClick != nullptr)
        onClick();
}

void PresetStarButton::paint (juce::Graphics& g)
{
    // A look and feel that was set explicitly comes first; otherwise the inherited one is used if
    // it is of the right kind. With neither there is no palette, and nothing is drawn.
    auto* modern = laf != nullptr ? laf : dynamic_cast<ModernLookAndFeel*> (&getLookAndFeel());
    if (modern == nullptr)
        return;
    const auto& p = modern->getPalette();
    const bool hovered = isMouseOver();
    if (hovered)
    {
        g.setColour (p.controlHover);
        g.fillRoundedRectangle (getLocalBounds().reduced (1).toFloat(), 6.0f);
    }
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre (15.0f, 15.0f);
    drawPresetStar (g, area, isOn ? PresetPicker::starColour (p) : (hovered ? p.textPrimary : p.textMuted), isOn, 1.8f);
}
