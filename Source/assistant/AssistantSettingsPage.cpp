/*
 * Shows and edits the assistant's settings: the provider, its key and model, the user's own
 * providers and the mode. layout() computes each area, label and clickable spot for the current
 * width; paint() only draws from those results, and the mouse handlers search the same list of
 * spots, so a change of content must go through resized() before repaint(). An action stores its
 * fields through AssistantSettings::update(), takes over the returned settings, rebuilds the
 * provider list and then tells the owner. Keys go to the secret store instead, and the network
 * actions share the page's running list and alive flag.
 */
#include "assistant/AssistantSettingsPage.h"
#include "assistant/AssistantController.h"
#include "assistant/Providers.h"
#include "assistant/SecretStore.h"
#include "core/CheckedFetch.h"
#include "core/linux/Launcher.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioIcons.h"
#include <set>

namespace assistant::ui
{
namespace
{

// Measures text exactly as drawText() lays it out, so layout() can reserve the height that paint()
// will need. The width is at least 10, and the huge maximum height keeps long text from being cut;
// the result is rounded up to whole pixels.
int wrappedH (const juce::String& text, const juce::Font& font, int width)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, font);
    juce::TextLayout layout;
    layout.createLayout (s, (float) juce::jmax (width, 10), 10000000.0f);
    return (int) std::ceil (layout.getHeight());
}

// Wraps to the width of the area only. Its height does not shorten the text, so the caller must
// have reserved enough with wrappedH() for the same font and width.
void drawText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour, juce::Rectangle<int> area)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, font, colour);
    juce::TextLayout layout;
    layout.createLayout (s, (float) juce::jmax (area.getWidth(), 10), 10000000.0f);
    layout.draw (g, area.toFloat());
}

int buttonTextWidth (const juce::TextButton& b) { return widthOf (boldFont (13.0f), b.getButtonText()); }

// The order matters: entry i belongs to choice i in layout(), and paint() compares the same index
// with the numeric value of settings.mode.
const char* const modeIds[] = { "suggest", "confirm", "auto" };

juce::String keyErrorText() { return TRANS ("Could not save the key. Check that the desktop keyring is running and unlocked."); }
juce::String deleteErrorText() { return TRANS ("Could not delete the key. Check that the desktop keyring is running and unlocked."); }
juce::String sessionOnlyText() { return TRANS ("No keyring is running: the key is kept until Zorva Studio quits."); }
// Builds the error by hand to get the wording describeError() gives for this problem, so the page
// shows the same text as other callers.
juce::String keyOverHttpText()
{
    ProviderError e;
    e.type = ProviderError::config;
    e.message = "keyOverHttp";
    return AssistantController::describeError (e, {});
}
}

AssistantSettingsPage::AssistantSettingsPage (ModernLookAndFeel& laf)
    : lookAndFeel (laf), running (std::make_shared<Running>())
{
    const auto& p = lookAndFeel.getPalette();
    // Pairs each field with its hint text, so that all six get the same colours, font rules and
    // listener in one loop.
    const std::pair<juce::TextEditor*, juce::String> fields[] = {
        { &keyEditor, TRANS ("Paste the API key") },
        { &modelEditor, TRANS ("Model name") },
        { &customNameEditor, TRANS ("Name, e.g. Groq or LM Studio") },
        { &customUrlEditor, sampleBaseUrl },
        { &customModelEditor, TRANS ("Model name") },
        { &customKeyEditor, TRANS ("API key (leave empty if not needed)") },
    };
    for (const auto& [field, empty] : fields)
    {
        const bool mono = field == &modelEditor || field == &customUrlEditor || field == &customModelEditor;
        field->setTextToShowWhenEmpty (empty, p.textMuted);
        field->setFont (mono ? monoFont (12.0f) : plainFont (13.0f));
        field->setIndents (8, 7);
        field->setColour (juce::TextEditor::backgroundColourId, p.inputBg);
        field->setColour (juce::TextEditor::outlineColourId, p.comboBorder);
        field->setColour (juce::TextEditor::focusedOutlineColourId, p.catViolet.withAlpha ((juce::uint8) 0xB2));
        field->setColour (juce::TextEditor::textColourId, p.textPrimary);
        field->addListener (this);
        // Added hidden. layout() decides which controls the current state shows.
        addChildComponent (*field);
    }
    keyEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    customKeyEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);

    const std::pair<juce::TextButton*, std::function<void()>> buttons[] = {
        { &saveKeyButton, [this] { saveKey(); } },         { &deleteKeyButton, [this] { deleteKey(); } },
        { &modelListButton, [this] { fetchModels(); } },   { &testButton, [this] { testConnection(); } },
        { &formSaveButton, [this] { saveCustom(); } },     { &formCancelButton, [this] { cancelForm(); } },
        { &editButton, [this] { editProvider(); } },       { &removeButton, [this] { removeProvider(); } },
    };
    // Parallel to the buttons table above: text i labels button i, so both must be changed
    // together.
    const char* texts[] = { "Save key", "Delete key", "Model list", "Test connection", "Save", "Cancel", "Edit", "Remove" };
    for (size_t i = 0; i < std::size (buttons); ++i)
    {
        buttons[i].first->setButtonText (juce::translate (texts[i]));
        buttons[i].first->onClick = buttons[i].second;
        addChildComponent (*buttons[i].first);
    }

    settings = AssistantSettings::load();
    rebuildProviders();
    // The stored provider may no longer exist. The page then falls back to the first one without
    // saving it, which is why later saves put settings.provider back after update() has returned
    // the stored copy.
    if (! providerList.empty() && chosen() == nullptr)
        settings.provider = providerList.front().id;   // in memory only
    if (const auto* c = chosen())
        modelEditor.setText (settings.modelFor (*c), false);
    keyEditor.clear();
    // The height is provisional: setting the size runs resized(), which replaces it with the
    // height layout() needs. This comes last because layout() uses the settings and provider list
    // loaded above.
    setSize (600, 600);
}

AssistantSettingsPage::~AssistantSettingsPage()
{
    // Lowered before the cancelling, so a result already queued for the message thread finds the
    // page closed and is dropped.
    alive->store (false);
    running->cancelAll();
    for (auto* field : { &keyEditor, &modelEditor, &customNameEditor, &customUrlEditor, &customModelEditor, &customKeyEditor })
        field->removeListener (this);
}

// Points into providerList, so the result is valid only until the next rebuildProviders(). Null
// when the list has no provider with the current id, which callers must expect.
const Provider* AssistantSettingsPage::chosen() const
{
    for (const auto& p : providerList)
        if (p.id == settings.provider)
            return &p;
    return nullptr;
}

void AssistantSettingsPage::rebuildProviders()
{
    providerList = providers::all (settings.customProviders);
}

void AssistantSettingsPage::changed()
{
    if (onSettingsChanged)
        onSettingsChanged();
}

// Wrapped status text changes the height of the page, so the layout is redone before repainting.
// Callers that need a layout anyway set the two fields directly.
void AssistantSettingsPage::setStatus (int kind, const juce::String& text)
{
    statusKind = kind;
    statusText = text;
    resized();
    repaint();
}

// Locked because worker threads remove their clients from this list while the message thread reads
// it.
int AssistantSettingsPage::runningClients() const
{
    const std::lock_guard<std::mutex> l (running->mutex);
    return (int) running->clients.size();
}

// Used for both measuring in layout() and drawing in paint(), so the reserved height fits. It
// shows only the masked form of a key, and adds a notice when the key lasts just for this session.
juce::String AssistantSettingsPage::keyStateText() const
{
    const auto* c = chosen();
    if (c == nullptr)
        return {};
    const auto key = secrets::get (c->id);
    if (key.isNotEmpty())
    {
        auto text = TRANS ("Saved: %key%").replace ("%key%", secrets::masked (key));
        if (secrets::sessionOnly())
            text << ". " << sessionOnlyText();
        return text;
    }
    return c->needsKey ? TRANS ("No key yet") : TRANS ("No key needed");
}

//==============================================================================
int AssistantSettingsPage::layout (int d)
{
    hots.clear();
    labels.clear();
    keyState = addressArea = statusArea = formErrorArea = formCardArea = {};
    // Collects the controls that get a position in this pass. Whatever is missing from it at the
    // end is hidden, so each state only has to place what it shows.
    std::set<juce::Component*> placed;
    auto place = [&placed] (juce::Component& c, juce::Rectangle<int> r)
    {
        c.setBounds (r);
        placed.insert (&c);
    };
    // The width is the text plus 28 pixels of padding. Sums with 36 elsewhere are that padding
    // plus a gap of 8 to the neighbour.
    auto button = [&] (juce::TextButton& b, int x, int y) { place (b, { x, y, buttonTextWidth (b) + 28, 30 }); };

    // From 620 pixels on, labels stand in a column of 200 with the content beside them: a width of
    // 800 gives x0 = 216 and W = 584. Below that, labels go above content that takes the full
    // width.
    const bool narrow = d < 620;
    const int x0 = narrow ? 0 : 216, W = d - x0, LW = narrow ? d : 200;
    int y = 4;

    struct Placed
    {
        int cy, bottom;
    };
    // Records the label and returns where the content starts and where the section ends. Narrow,
    // with y = 100, a title 16 high, no hint and content of 30, it gives cy = 122 and bottom =
    // 152. Wide, both start at y and the taller one sets the bottom.
    auto section = [&] (const juce::String& title, const juce::String& hint, int contentHeight) -> Placed
    {
        const int tH = wrappedH (title, boldFont (13.0f), LW);
        const int hH = hint.isEmpty() ? 0 : wrappedH (hint, plainFont (12.0f), LW) + 2;
        labels.push_back ({ { 0, y, LW, tH + hH }, title, hint });
        const int cy = narrow ? y + tH + hH + 6 : y;
        const int bottom = narrow ? cy + contentHeight : juce::jmax (y + contentHeight, y + tH + hH);
        return { cy, bottom };
    };

    // 1. Provider chips.
    {
        std::vector<Hot> chips;
        int x = 0, row = 1;
        auto addChip = [&] (const juce::String& text, int kind, const juce::String& id)
        {
            const int cw = juce::jmin (widthOf (boldFont (12.5f), text) + 24, W);
            // The test for x > 0 keeps a chip as wide as the row from leaving an empty row before
            // it. With W = 300 and chips of 140, the third would start at 292 and end at 432, so
            // it moves to row 2.
            if (x > 0 && x + cw > W)
            {
                x = 0;
                ++row;
            }
            chips.push_back ({ { x, (row - 1) * 34, cw, 28 }, id, kind });
            x += cw + 6;
        };
        for (const auto& p : providerList)
            addChip (p.shownName(), 0, p.id);
        addChip ("+ " + TRANS ("Add a provider"), 1, {});
        // The number of rows must be known before the section can be placed, so the chips are
        // collected from the origin and moved afterwards. A row is 28 plus a gap of 6: two rows
        // need 2 * 34 - 6 = 62.
        const auto s = section (TRANS ("Provider"), TRANS ("Built in, or any OpenAI-compatible server you add."), row * 34 - 6);
        for (auto& c : chips)
        {
            c.area.translate (x0, s.cy);
            hots.push_back (c);
        }
        y = s.bottom + 14;
    }

    const auto* P = chosen();
    // An open form takes the place of the address, key, model and connection sections. The
    // provider chips and the mode choices stay in both cases.
    if (formMode != 0)
    {
        const int cardTop = y;
        y += 12;
        const std::tuple<juce::String, juce::String, juce::TextEditor*> fields[] = {
            { TRANS ("Name"), {}, &customNameEditor },
            { TRANS ("Base URL"), TRANS ("The address before /chat/completions, e.g. ") + "http://localhost:1234/v1" + TRANS (" for LM Studio."), &customUrlEditor },
            { TRANS ("Model"), {}, &customModelEditor },
            { TRANS ("API key"), TRANS ("Optional. Stored only on this computer."), &customKeyEditor },
        };
        for (const auto& [title, hint, field] : fields)
        {
            const auto s = section (title, hint, 30);
            place (*field, { x0, s.cy, W - 12, 30 });
            y = s.bottom + 10;
        }
        if (formError.isNotEmpty())
        {
            formErrorArea = { x0, y, W - 12, wrappedH (formError, plainFont (12.0f), W - 12) };
            y = formErrorArea.getBottom() + 8;
        }
        button (formSaveButton, x0, y);
        button (formCancelButton, x0 + buttonTextWidth (formSaveButton) + 36, y);
        // The card ends 42 below the top of the buttons: their height of 30 plus 12 of padding.
        // The step of 56 that follows adds 14 before the next section.
        formCardArea = { 0, cardTop, d, y - cardTop + 42 };
        y += 56;
    }
    else if (P != nullptr)
    {
        // Address.
        {
            // Space kept free for Edit and Remove beside the address: 72 is twice the padding of
            // 28 plus two gaps of 8. Built-in providers have neither button, so their address gets
            // the full width.
            const int N = P->custom ? buttonTextWidth (editButton) + buttonTextWidth (removeButton) + 72 : 0;
            const int aH = juce::jmax (wrappedH (P->baseUrl, monoFont (12.0f), W - N), 24);
            const auto s = section (TRANS ("Address"), P->custom ? TRANS ("Your own provider") : juce::String(), aH);
            addressArea = { x0, s.cy + 4, W - N, aH };
            if (P->custom)
            {
                button (editButton, x0 + W - N + 8, s.cy);
                button (removeButton, editButton.getRight() + 8, s.cy);
            }
            y = s.bottom + 14;
        }
        // API key.
        {
            const bool hasKey = secrets::get (P->id).isNotEmpty();
            // Measured 160 pixels narrower than the row because the link shares this line at its
            // right end. paint() subtracts the same 160, and the two must agree.
            const int lineH = juce::jmax (20, wrappedH (keyStateText(), boldFont (12.0f), W - 160));
            const auto s = section (TRANS ("API key"),
                                    P->needsKey ? TRANS ("Get it from the provider's website. It never goes to Zorva's server.")
                                                : TRANS ("Optional for this provider."),
                                    34 + lineH);
            // The field gets what the buttons leave over, so it becomes shorter when a saved key
            // brings up the Delete button.
            const int fieldW = W - (buttonTextWidth (saveKeyButton) + 36) - (hasKey ? buttonTextWidth (deleteKeyButton) + 36 : 0);
            place (keyEditor, { x0, s.cy, fieldW, 30 });
            button (saveKeyButton, keyEditor.getRight() + 8, s.cy);
            if (hasKey)
                button (deleteKeyButton, saveKeyButton.getRight() + 8, s.cy);
            keyState = { x0, s.cy + 34, W, lineH };
            if (P->keyUrl.isNotEmpty())
            {
                const auto link = P->needsKey ? TRANS ("Where do I get a key?") : TRANS ("How do I set it up?");
                const int lw = widthOf (boldFont (12.0f), link);
                // For kind 3 the id holds the web address to open, not a provider id.
                hots.push_back ({ { x0 + W - lw - 4, s.cy + 34, lw + 4, 20 }, P->keyUrl, 3 });
            }
            y = s.bottom + 14;
        }
        // Model.
        {
            const auto s = section (TRANS ("Model"), TRANS ("A small, low-cost model is enough."), 30);
            place (modelEditor, { x0, s.cy, W - buttonTextWidth (modelListButton) - 36, 30 });
            button (modelListButton, modelEditor.getRight() + 8, s.cy);
            y = s.bottom + 14;
        }
        // Connection.
        {
            // The 22 pixels are the icon column that paint() also leaves out, and the 8 is the gap
            // under the button. Text 16 high gives sH = 24 and a section of 54: the button's 30,
            // the gap and the text.
            const int sH = statusText.isEmpty() ? 0 : wrappedH (statusText, plainFont (12.0f), W - 22) + 8;
            const auto s = section (TRANS ("Connection"), {}, sH + 30);
            button (testButton, x0, s.cy);
            if (sH > 0)
                statusArea = { x0, s.cy + 38, W, sH - 8 };
            y = s.bottom + 14;
        }
    }

    // How automatic.
    {
        const std::pair<juce::String, juce::String> choices[] = {
            { TRANS ("Suggest only"), TRANS ("The assistant explains, nothing changes.") },
            { TRANS ("Suggest, I press Apply"), TRANS ("Recommended. You see the list of changes first and can listen A/B.") },
            { TRANS ("Apply by itself when not live"), TRANS ("While live or recording it still asks first. Volume changes always ask.") },
        };
        int h[3];
        for (int i = 0; i < 3; ++i)
            h[i] = wrappedH (choices[i].first, boldFont (13.0f), W - 28) + wrappedH (choices[i].second, plainFont (12.0f), W - 28) + 10;
        const auto s = section (TRANS ("How automatic"),
                                TRANS ("For sound changes. The look (theme, text size) always changes at once and can be undone."),
                                h[0] + h[1] + h[2]);
        int top = s.cy;
        for (int i = 0; i < 3; ++i)
        {
            hots.push_back ({ { x0, top, W, h[i] }, modeIds[i], 2 });
            top += h[i];
        }
        y = s.bottom + 4;
    }

    // Runs after everything has been placed, so controls left over from another state, such as the
    // form fields after Cancel, disappear here.
    for (auto* child : getChildren())
        child->setVisible (placed.count (child) > 0);
    return y + 8;
}

void AssistantSettingsPage::resized()
{
    // The page sets its own height from its width. setBounds() brings a nested call, but that one
    // has the same width, gets the same height and stops there.
    const int h = layout (getWidth());
    if (h != getHeight())
        setBounds (getX(), getY(), getWidth(), h);
}

//==============================================================================
void AssistantSettingsPage::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    const auto* P = chosen();

    if (! formCardArea.isEmpty())
    {
        g.setColour (p.cardBgTop);
        g.fillRoundedRectangle (formCardArea.toFloat(), 10.0f);
        g.setColour (p.catViolet.withAlpha ((juce::uint8) 0x73));
        g.drawRoundedRectangle (formCardArea.toFloat().reduced (0.5f), 10.0f, 1.0f);
    }

    for (const auto& label : labels)
    {
        const int tH = wrappedH (label.title, boldFont (13.0f), label.area.getWidth());
        // Labels inside the form card are moved in by 12 to clear its border. Their areas were
        // recorded without that, since section() does not know about the card.
        const int indent = ! formCardArea.isEmpty() && formCardArea.contains (label.area.getTopLeft()) ? 12 : 0;
        drawText (g, label.title, boldFont (13.0f), p.textPrimary, { label.area.getX() + indent, label.area.getY(), label.area.getWidth() - 12, tH });
        if (label.hint.isNotEmpty())
            drawText (g, label.hint, plainFont (12.0f), p.textMuted,
                      { label.area.getX() + indent, label.area.getY() + tH + 2, label.area.getWidth() - 12, label.area.getHeight() - tH });
    }

    for (int i = 0; i < (int) hots.size(); ++i)
    {
        const auto& hot = hots[(size_t) i];
        const bool over = i == hotIndex;
        const auto r = hot.area.toFloat();
        if (hot.kind == 0 || hot.kind == 1)
        {
            // While a new provider is being added no chip is shown as selected, as the form does
            // not belong to the current one. While editing, the chip of the edited provider stays
            // marked.
            const bool selected = hot.kind == 0 && P != nullptr && hot.id == P->id && formMode != 1;
            g.setColour (selected ? p.cardBgTop.interpolatedWith (p.catViolet, 0.18f) : over ? p.controlHover : p.inputBg);
            g.fillRoundedRectangle (r, 14.0f);
            g.setColour (selected ? p.catViolet : p.comboBorder);
            g.drawRoundedRectangle (r.reduced (0.5f), 14.0f, 1.0f);
            juce::String text = "+ " + TRANS ("Add a provider");
            if (hot.kind == 0)
                for (const auto& pr : providerList)
                    if (pr.id == hot.id)
                        text = pr.shownName();
            g.setColour (selected || over ? p.textPrimary : p.textSecondary);
            g.setFont (boldFont (12.5f));
            g.drawText (text, hot.area, juce::Justification::centred, false);
        }
        else if (hot.kind == 2)
        {
            // Turns the id back into its position: 0 for "suggest", 2 for "auto" and 1 for the
            // rest. The result has to match the numeric values of Mode, because the next line
            // compares them.
            const int index = hot.id == "suggest" ? 0 : hot.id == "auto" ? 2 : 1;
            const bool selected = index == (int) settings.mode;
            const juce::Rectangle<float> ring (r.getX() + 1.0f, r.getY() + 2.0f, 14.0f, 14.0f);
            g.setColour (selected ? p.catViolet : p.comboBorder);
            g.drawEllipse (ring, selected ? 4.0f : 1.5f);
            static const char* titles[] = { "Suggest only", "Suggest, I press Apply", "Apply by itself when not live" };
            static const char* texts[] = { "The assistant explains, nothing changes.",
                                           "Recommended. You see the list of changes first and can listen A/B.",
                                           "While live or recording it still asks first. Volume changes always ask." };
            const auto titleFont = selected ? boldFont (13.0f) : plainFont (13.0f);
            const auto title = juce::translate (titles[index]);
            const int th = wrappedH (title, titleFont, hot.area.getWidth() - 28);
            drawText (g, title, titleFont, selected || over ? p.textPrimary : p.textSecondary,
                      { hot.area.getX() + 26, hot.area.getY(), hot.area.getWidth() - 28, th });
            drawText (g, juce::translate (texts[index]), plainFont (12.0f), p.textMuted,
                      { hot.area.getX() + 26, hot.area.getY() + th, hot.area.getWidth() - 28, hot.area.getHeight() - th });
        }
        else if (hot.kind == 3)
        {
            const auto link = P == nullptr || P->needsKey ? TRANS ("Where do I get a key?") : TRANS ("How do I set it up?");
            g.setColour (over ? p.accentText.brighter (0.2f) : p.accentText);
            g.setFont (boldFont (12.0f));
            g.drawText (link, hot.area, juce::Justification::centredRight, false);
        }
    }

    if (! addressArea.isEmpty() && P != nullptr)
        drawText (g, P->baseUrl, monoFont (12.0f), p.textSecondary, addressArea);

    if (! keyState.isEmpty() && P != nullptr)
    {
        const bool hasKey = secrets::get (P->id).isNotEmpty();
        // A saved key is shown as fine, or as a warning if it lasts only for the session. Without
        // a key it is a warning where one is needed and muted where it is optional.
        const auto colour = hasKey ? (secrets::sessionOnly() ? p.warnText : p.okText) : P->needsKey ? p.warnText : p.textMuted;
        // Leaves the right 160 pixels to the link. A row of 384 gives the text 224; a row of 160
        // or less gives 0, and the text is then not drawn.
        const int w = keyState.getWidth() > 160 ? keyState.getWidth() - 160 : 0;
        const auto text = keyStateText();
        const int th = wrappedH (text, boldFont (12.0f), w);
        if (w > 0)
            drawText (g, text, boldFont (12.0f), colour, { keyState.getX(), keyState.getY() + juce::jmax (0, (keyState.getHeight() - th) / 2), w, th });
    }

    if (! statusArea.isEmpty())
    {
        const auto colour = statusKind == busy ? p.textSecondary : statusKind == success ? p.okText
                          : statusKind == warning ? p.warnText : statusKind == error ? p.errorText : p.textSecondary;
        const auto icon = statusKind == busy ? StudioIcons::loader : statusKind == success ? StudioIcons::circleCheck
                        : statusKind == error ? StudioIcons::circleX : StudioIcons::triangleAlert;
        StudioIcons::draw (g, icon, { (float) statusArea.getX(), (float) statusArea.getY() + 1.0f, 14.0f, 14.0f }, colour, 1.8f);
        drawText (g, statusText, plainFont (12.0f), colour,
                  { statusArea.getX() + 22, statusArea.getY(), juce::jmax (statusArea.getWidth() - 22, 0), statusArea.getHeight() });
    }

    if (! formErrorArea.isEmpty())
        drawText (g, formError, plainFont (12.0f), p.errorText, formErrorArea);
}

//==============================================================================
void AssistantSettingsPage::mouseMove (const juce::MouseEvent& e)
{
    int now = -1;
    for (int i = 0; i < (int) hots.size(); ++i)
        if (hots[(size_t) i].area.contains (e.getPosition()))
            now = i;
    // Repaints only when the pointer moves onto another spot or off them all, not on each
    // movement.
    if (now != hotIndex)
    {
        hotIndex = now;
        repaint();
    }
    setMouseCursor (now >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void AssistantSettingsPage::mouseExit (const juce::MouseEvent&)
{
    if (hotIndex >= 0)
    {
        hotIndex = -1;
        repaint();
    }
}

void AssistantSettingsPage::mouseUp (const juce::MouseEvent& e)
{
    for (const auto& hot : hots)
    {
        if (! hot.area.contains (e.getPosition()))
            continue;
        const auto hit = hot;   // the actions rebuild `hots`
        switch (hit.kind)
        {
            case 0: selectProvider (hit.id); break;
            case 1: addProvider(); break;
            case 2: chooseMode (hit.id); break;
            case 3: platform::openUrl (hit.id); break;
            default: break;
        }
        // Leaving here is required, not just quicker: the action may have rebuilt the list this
        // loop walks over, so its iterator must not be used again.
        return;
    }
}

// Return confirms the field it was pressed in. The remaining four fields belong to the form, so
// there it submits the whole form.
void AssistantSettingsPage::textEditorReturnKeyPressed (juce::TextEditor& field)
{
    if (&field == &keyEditor)
        saveKey();
    else if (&field == &modelEditor)
        saveModel();
    else
        saveCustom();
}

void AssistantSettingsPage::textEditorFocusLost (juce::TextEditor& field)
{
    // Only the model is stored on leaving its field. A typed key needs Return or its button, so
    // that moving away never stores a secret by accident.
    if (&field == &modelEditor)
        saveModel();
}

//==============================================================================
// The saves. Each writes its own field of the stored settings (a copy read earlier never
// puts back what another writer stored since) and says so only when it succeeded.

void AssistantSettingsPage::selectProvider (const juce::String& id)
{
    // Pressing the current provider does nothing, unless a form is open: then the press closes the
    // form and returns to that provider's sections.
    if (id == settings.provider && formMode == 0)
        return;
    formMode = 0;
    formError.clear();
    settings = AssistantSettings::update ([&id] (AssistantSettings& s) { s.provider = id; });
    settings.provider = id;
    rebuildProviders();
    if (const auto* c = chosen())
        modelEditor.setText (settings.modelFor (*c), false);
    // A key typed but not saved was meant for the previous provider. Left in the field, the next
    // save would store it under the new one.
    keyEditor.clear();
    statusKind = none;
    statusText.clear();
    resized();
    repaint();
    changed();
}

void AssistantSettingsPage::saveKey()
{
    const auto key = keyEditor.getText().trim();
    const auto* c = chosen();
    if (key.isEmpty() || c == nullptr)
        return;
    // Checked before storing, so a key that may not be sent to this address never reaches the
    // secret store.
    if (! providers::keyMayGoTo (c->baseUrl))
    {
        setStatus (error, keyOverHttpText());
        return;
    }
    if (! secrets::set (c->id, key))
    {
        setStatus (error, keyErrorText());   // the typed key stays in the field
        return;
    }
    keyEditor.clear();
    if (secrets::sessionOnly())
        setStatus (warning, sessionOnlyText());
    else
        setStatus (success, TRANS ("Key saved on this computer."));
    changed();
}

void AssistantSettingsPage::deleteKey()
{
    const auto* c = chosen();
    if (c == nullptr)
        return;
    // Storing an empty value is how a key is deleted. On failure the status says so and the owner
    // is not told of a change.
    if (! secrets::set (c->id, {}))
    {
        setStatus (error, deleteErrorText());
        return;
    }
    setStatus (none, {});
    changed();
}

void AssistantSettingsPage::saveModel()
{
    const auto* c = chosen();
    if (c == nullptr)
        return;
    const auto model = providers::cleanModelId (modelEditor.getText());
    // This also runs each time the field loses focus, so an unchanged name must not write the file
    // or notify the owner.
    if (model == settings.modelFor (*c))
        return;
    // Copied first, because assigning the result of update() replaces settings.provider, and
    // rebuildProviders() replaces the list that c points into.
    const auto id = c->id, provider = settings.provider;
    settings = AssistantSettings::update ([&] (AssistantSettings& s) { s.models[id] = model; });
    settings.provider = provider;
    rebuildProviders();
    changed();
}

void AssistantSettingsPage::chooseMode (const juce::String& id)
{
    // "confirm" is not matched by name: it becomes Confirm as the default, like any other text
    // that is neither "suggest" nor "auto".
    const auto mode = modeFromString (id);
    const auto provider = settings.provider;
    settings = AssistantSettings::update ([mode] (AssistantSettings& s) { s.mode = mode; });
    settings.provider = provider;
    rebuildProviders();
    changed();
    repaint();
}

void AssistantSettingsPage::addProvider()
{
    // formMode is 0 with no form, 1 while adding and 2 while editing. saveCustom() uses it to
    // choose between a new entry and changing the current one.
    formMode = 1;
    formError.clear();
    for (auto* field : { &customNameEditor, &customUrlEditor, &customModelEditor, &customKeyEditor })
        field->clear();
    resized();
    repaint();
    // A component that is not on screen cannot take the keyboard focus, so this is skipped while
    // the page is hidden.
    if (isShowing())
        customNameEditor.grabKeyboardFocus();
}

void AssistantSettingsPage::editProvider()
{
    const auto* c = chosen();
    if (c == nullptr || ! c->custom)
        return;
    formMode = 2;
    formError.clear();
    customNameEditor.setText (c->name, false);
    customUrlEditor.setText (c->baseUrl, false);
    customModelEditor.setText (settings.modelFor (*c), false);
    // The saved key is not put into the form. Left blank, it means keep the key, unless the
    // address moves to another origin; saveCustom() decides that.
    customKeyEditor.clear();
    resized();
    repaint();
}

void AssistantSettingsPage::cancelForm()
{
    formMode = 0;
    formError.clear();
    // A key typed into the abandoned form must not stay behind in the hidden field.
    customKeyEditor.clear();
    resized();
    repaint();
}

void AssistantSettingsPage::saveCustom()
{
    // Checks everything first, then handles the key, and writes the settings last, so a refusal at
    // any step leaves the stored provider as it was and the form open with its text.
    if (formMode == 0)
        return;
    auto refuse = [this] (const juce::String& why)
    {
        formError = why;
        resized();
        repaint();
    };

    const auto url = providers::normaliseBaseUrl (customUrlEditor.getText(), ApiStyle::openai);
    // Results below 2 are accepted, with 1 leading to the notice about an unencrypted connection
    // at the end. 2 means no address, 4 means https is required, and the others are shown as not
    // valid.
    const int c = providers::checkBaseUrl (url);
    if (c >= 2)
    {
        refuse (c == 2 ? TRANS ("Enter the Base URL.")
              : c == 4 ? TRANS ("Use https:// for a server on the internet. http:// is only for this computer or the local network.")
                       : TRANS ("The Base URL is not valid. Example: ") + sampleBaseUrl);
        return;
    }
    const auto model = customModelEditor.getText().trim();
    if (model.isEmpty())
    {
        refuse (TRANS ("Enter the model name."));
        return;
    }

    const auto key = customKeyEditor.getText().trim();
    const bool adding = formMode == 1;
    const auto editedId = settings.provider;
    // A new provider is built before anything is stored, because its key has to be saved under its
    // id. When editing, the id is that of the current provider and this object stays unused.
    const auto provider = adding ? providers::makeCustom (customNameEditor.getText(), url, customModelEditor.getText()) : Provider();
    const auto id = adding ? provider.id : editedId;

    // A saved key was given for one server: when the edited address leads to another
    // origin (scheme, host or port) and no new key was typed, the key is removed rather
    // than sent there (also when the keyring could not say whether it holds one), and
    // the user is asked for it again.
    bool originChanged = false;
    // Compares origins, not whole addresses: changing the path from /v1 to /v2 keeps the key,
    // while changing the port from 1234 to 8080 counts as another server.
    if (! adding)
        for (const auto& p : settings.customProviders)
            if (p.id == editedId && checkedfetch::originOf (p.baseUrl) != checkedfetch::originOf (url))
                originChanged = true;
    const bool dropKey = originChanged && key.isEmpty();
    // Lets the next check cover a saved key that would stay in use, not only a newly typed one. A
    // key about to be dropped does not block the save.
    const bool hadKey = ! adding && secrets::get (id).isNotEmpty();

    // A key goes only over https or to this computer: a local-network server over plain
    // http is kept without one.
    if ((key.isNotEmpty() || (hadKey && ! dropKey)) && ! providers::keyMayGoTo (url))
    {
        refuse (keyOverHttpText());
        return;
    }
    // The key first: when the keyring refuses it nothing is saved and the form stays.
    if (key.isNotEmpty() && ! secrets::set (id, key))
    {
        refuse (keyErrorText());
        return;
    }
    // Done before the new address is stored. If the deletion fails, the provider keeps its old
    // address, so the old key is never paired with the new server.
    if (dropKey && ! secrets::set (id, {}))
    {
        refuse (deleteErrorText());
        return;
    }

    juce::String name = customNameEditor.getText().trim();
    // An edited provider without a name gets its host: localhost:1234/v1 after the scheme is cut
    // at the slash, then at the colon, leaving localhost. When adding, the name comes from
    // makeCustom() instead.
    if (name.isEmpty())
        name = url.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf (":", false, false);
    settings = AssistantSettings::update ([&] (AssistantSettings& s)
    {
        if (adding)
        {
            s.customProviders.push_back (provider);
            s.provider = provider.id;
            return;
        }
        s.provider = editedId;
        // Searches the freshly loaded list, not the page's copy, so changes other writers made to
        // other providers are kept.
        for (auto& p : s.customProviders)
            if (p.id == editedId)
            {
                p.name = name;
                p.baseUrl = url;
                p.defaultModel = model;
            }
        // A model chosen earlier takes precedence over defaultModel, so without this line the
        // model typed in the form could have no effect.
        s.models[editedId] = model;
    });
    settings.provider = id;

    formMode = 0;
    formError.clear();
    customKeyEditor.clear();
    rebuildProviders();
    changed();
    if (const auto* p = chosen())
        modelEditor.setText (settings.modelFor (*p), false);

    // Only one notice fits, so the order is by weight: a removed key, which the user must replace,
    // comes before a key that lasts for the session, and that before the unencrypted connection.
    if (dropKey && hadKey)
        statusKind = warning, statusText = TRANS ("The Base URL now leads to another server, so the saved API key was removed. Enter the key for this server.");
    else if (key.isNotEmpty() && secrets::sessionOnly())
        statusKind = warning, statusText = sessionOnlyText();
    else if (c == 1)
        statusKind = warning, statusText = TRANS ("Unencrypted connection: fine on this computer or a trusted local network.");
    else
        statusKind = none, statusText.clear();
    resized();
    repaint();
}

void AssistantSettingsPage::removeProvider()
{
    const auto* c = chosen();
    if (c == nullptr || ! c->custom)
        return;
    // A copy, because rebuildProviders() further down replaces the list that c points into.
    const auto rid = c->id;
    // A provider whose key could not be deleted stays, so that no key is left behind
    // without a way to delete it.
    if (! secrets::set (rid, {}))
    {
        setStatus (error, deleteErrorText());
        return;
    }
    const auto& builtIn = providers::builtIn();
    // The selection moves to the first built-in provider. Were there none, the id would be empty
    // and chosen() would give null, which the rest of the page handles.
    const auto first = builtIn.empty() ? juce::String() : builtIn.front().id;
    settings = AssistantSettings::update ([&] (AssistantSettings& s)
    {
        s.customProviders.erase (std::remove_if (s.customProviders.begin(), s.customProviders.end(), [&] (const Provider& p) { return p.id == rid; }),
                                 s.customProviders.end());
        // Removes the model remembered for this id as well, so no entry stays behind for a
        // provider that is gone.
        s.models.erase (rid);
        s.provider = first;
    });
    settings.provider = first;
    rebuildProviders();
    changed();
    if (const auto* p = chosen())
        modelEditor.setText (settings.modelFor (*p), false);
    resized();
    repaint();
}
}
