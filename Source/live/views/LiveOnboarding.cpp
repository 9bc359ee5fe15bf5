/*
 * Walks a new user through four steps, numbered 0 to 3: camera, scene, background removal and
 * virtual camera. stepDone() judges a step from the engine, the settings and the active scene, and
 * refresh() turns that into texts kept in members, which measuring, layout and painting read. A
 * timer calls followProgress() twice a second, which moves past finished steps until the user
 * picks one by hand. primaryAction() either goes on or does the step's job. A change of height is
 * reported through onHeightChanged, and the page answers with setCompact() when it wants the
 * one-row form.
 */
#include "live/views/LiveOnboarding.h"
#include "camera/linux/VirtualCameraInstaller.h"
#include "core/MakerSettings.h"
#include "live/LiveContext.h"
#include "live/LivePlatform.h"
#include "live/kit/Kit.h"
#include "ui/Guides.h"
#include "ui/ModernLookAndFeel.h"

namespace zvlive
{
LiveOnboarding::Parts::Parts (ModernLookAndFeel& laf)
    : primary (laf, {}, StudioIcons::sparkle, 1), secondary (laf, {}, StudioIcons::monitor, 0),
      hide (laf, {}, StudioIcons::close, 2), previous (laf, {}, StudioIcons::arrowLeft, 2),
      next (laf, {}, StudioIcons::arrowRight, 2), guide (laf, {}, StudioIcons::bookOpen, 2)
{
}

namespace
{
constexpr int hz = 2;

// In these states the AI gives no mask to rely on, so refresh() explains the drawn areas instead.
bool isStopped (zvcam::SegState state)
{
    return state == zvcam::SegState::tooSlow || state == zvcam::SegState::failed || state == zvcam::SegState::unavailable;
}
}

LiveOnboarding::LiveOnboarding (LiveContext& context) : ctx (context), parts (std::make_unique<Parts> (context.lookAndFeel))
{
    auto& p = *parts;
    for (auto* b : { &p.primary, &p.secondary, &p.hide, &p.previous, &p.next, &p.guide })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
    }
    p.hide.setTooltip (TRANS ("Hide the guide (the steps above open it again)"));
    p.previous.setTooltip (TRANS ("Previous step"));
    p.next.setTooltip (TRANS ("Next step"));
    const auto domain = juce::URL (makersettings::webBase()).getDomain();
    p.guide.setTooltip (TRANS ("Step-by-step guide with pictures on %s").replace ("%s", domain));
    // When the address is empty the button stays hidden, and layOutRow() gives its room to the
    // others.
    p.guide.setVisible (guides::url (platform::setupGuideSlug).toString (false).isNotEmpty());

    p.primary.onClick = [this] { primaryAction(); };
    p.secondary.onClick = [this] { secondaryAction(); };
    // Closing the card counts as having been onboarded. The settings are saved just the first
    // time, when the flag really changes.
    p.hide.onClick = [this] {
        setVisible (false);
        if (! ctx.settings.onboarded)
        {
            ctx.settings.onboarded = true;
            ctx.saveSettings();
        }
    };
    p.previous.onClick = [this] {
        if (step > 0)
            showStep (step - 1);
    };
    p.next.onClick = [this] {
        if (step < 3)
            showStep (step + 1);
    };
    p.guide.onClick = [] { guides::open (platform::setupGuideSlug); };

    // Sets the step directly, since showStep() would mark it as picked by hand and stop the card
    // from following the progress.
    step = firstStepNotDone();
    refresh();
    startTimerHz (hz);
}

LiveOnboarding::~LiveOnboarding() { stopTimer(); }

//==============================================================================
bool LiveOnboarding::stepDone (int n) const
{
    // Nothing is remembered between calls, so a finished step can open again, for example step 0
    // when the camera's name becomes empty.
    const auto stats = ctx.engine->stats();
    switch (n)
    {
        case 0: return ctx.cameraPermission() == 0 && stats.cameraName.isNotEmpty();
        case 1: return ctx.settings.sceneChosen;
        case 2:
        {
            if (ctx.settings.maskDone)
                return true;
            // A setup counts only while its id is still in the list; an id left over from a
            // removed setup does not finish the step.
            const auto& id = ctx.activeScene().camera.setup;
            return id.isNotEmpty()
                && std::any_of (ctx.setups.begin(), ctx.setups.end(), [&id] (const auto& s) { return s.id == id; });
        }
        case 3:
            // Two ways lead here: the virtual camera switched on, running and connected to its
            // sink, or the output window switched on, which needs no further check.
            return (ctx.settings.virtualCamera && stats.running && stats.sinkConnected) || ctx.settings.captureWindow;
        default: return false;
    }
}

int LiveOnboarding::firstStepNotDone() const
{
    // The last step is not tested: it is the answer both when it is open and when all four are
    // done.
    for (int n = 0; n < 3; ++n)
        if (! stepDone (n))
            return n;
    return 3;
}

void LiveOnboarding::showStep (int n)
{
    // From here on followProgress() leaves the step alone, even a finished one, so the card does
    // not jump away while the user reads it.
    pickedByHand = true;
    step = n;
    refresh();
}

int LiveOnboarding::textHeight (const juce::String& text, float size, int width)
{
    return text.isEmpty() ? 0 : kit::richHeight (text, size, (float) width);
}

int LiveOnboarding::titleHeight() const
{
    // Has to be the text, font and width that paint() uses for the title, or a wrapped title would
    // run into the body.
    juce::AttributedString heading;
    heading.append (juce::String (step + 1) + ". " + title, kit::font (14.5f, true));
    juce::TextLayout layout;
    layout.createLayout (heading, (float) textWidth);
    return juce::jmax (20, (int) std::ceil (layout.getHeight()));
}

int LiveOnboarding::neededHeight() const
{
    return compact ? compactHeight : fullHeight();
}

void LiveOnboarding::setCompact (bool oneRow)
{
    // Recorded before the early return, so that refresh() compares with the height the page last
    // decided on even when the form stays the same.
    fullAtLayout = fullHeight();
    if (compact == oneRow)
        return;
    compact = oneRow;
    resized();
    repaint();
}

int LiveOnboarding::fullHeight() const
{
    // The status text ends 57 px above the card's bottom: 13 px of gap, the 30 px buttons and 14
    // px of margin. The other 83 of the 140 are the space above the title and between the texts.
    // The 312 is the status width in paint().
    return titleHeight() + textHeight (body, 12.0f, textWidth) + juce::jmax (18, textHeight (status, 11.5f, 312)) + 140;
}

void LiveOnboarding::visibilityChanged()
{
    // Showing or hiding the card changes the room the page has to give it.
    if (onHeightChanged)
        onHeightChanged();
}

void LiveOnboarding::refresh()
{
    step = juce::jlimit (0, 3, step);
    const auto stats = ctx.engine->stats();
    // Asked once, so the texts, the icon and the colours of one pass agree even if the engine
    // moves on meanwhile.
    const bool isDone = stepDone (step);
    juce::String t, b, s, first, second;

    if (step == 0)
    {
        t = TRANS ("Choose camera");
        b = TRANS ("Zorva Studio needs the camera. Pick the one you live with in Go live; locking exposure keeps the colours steady.");
        // 0 is granted and 2 can still be asked for; any other value leads to the help.
        // primaryAction() branches on the same values, so a label and what its button does must be
        // changed together.
        const int permission = ctx.cameraPermission();
        if (isDone)
        {
            s = TRANS ("Picture from %s").replace ("%s", stats.cameraName);
            first = TRANS ("Next step");
        }
        else if (permission == 2)
        {
            s = TRANS ("The camera is not allowed yet.");
            first = TRANS ("Allow the camera");
        }
        else if (permission != 0)
        {
            s = TRANS ("Zorva Studio may not open the camera devices on this computer.");
            first = TRANS ("Show how to allow the camera");
        }
        else
        {
            s = TRANS ("No camera picture yet.");
            first = TRANS ("Choose a camera");
        }
    }
    else if (step == 1)
    {
        t = TRANS ("Choose scene");
        b = TRANS ("Pick a scene from the library (it downloads the first time) or add your own video or picture.");
        if (isDone)
        {
            s = TRANS ("In use: %s").replace ("%s", ctx.assetName (ctx.activeScene().background.assetId));
            first = TRANS ("Next step");
        }
        else
        {
            s = TRANS ("No scene picked yet.");
            first = TRANS ("Open the scene library");
        }
    }
    else if (step == 2)
    {
        t = TRANS ("Check the background removal");
        const auto& scene = ctx.activeScene();
        // A green screen replaces the AI, so it switches to the drawn-area wording even with a
        // person mode set.
        const bool usesAi = scene.camera.mask.personMode != zvcam::PersonMode::off && ! scene.camera.chroma.enabled;
        // The AI text needs all three: a state that has not stopped, conditions that allow the AI,
        // and a scene that asks for it.
        const bool aiWording = ! isStopped (stats.person.state) && ctx.conditions().ai && usesAi;
        const bool aiRuns = stats.person.state == zvcam::SegState::running;
        if (aiWording)
        {
            b = TRANS ("The AI finds you in the camera picture and the scene replaces everything else. Open Mask with the camera on and look at the Composite view; choose AI + drawn areas to also keep a desk or microphone.");
            if (isDone)
                s = aiRuns ? TRANS ("The AI is removing your background.") : TRANS ("Background removal is set.");
            else
                s = aiRuns ? TRANS ("The AI is on. Open Mask to check it.") : TRANS ("Not checked yet.");
        }
        else
        {
            b = TRANS ("Drag the points around the desk, the chair and where you sit: inside stays as it is, outside becomes the scene. With a green screen, turn Green screen on. Save it as a camera setup to reuse it with one click.");
            if (isDone)
                s = TRANS ("The area to keep is set.");
            else
                s = usesAi ? TRANS ("The AI is off on this computer: draw the area to keep instead.")
                           : TRANS ("The mask has not been edited yet.");
        }
        first = isDone ? TRANS ("Next step") : TRANS ("Open Mask");
    }
    else
    {
        t = TRANS ("Turn on the virtual camera");
        platform::GuideStep guide;
        if (isDone)
        {
            // If the virtual camera is not the reason the step is done, the output window is.
            s = ctx.settings.virtualCamera && stats.sinkConnected ? TRANS ("Zorva Camera is on air.") : TRANS ("The output window is open.");
            b = TRANS ("In TikTok LIVE Studio or OBS, add **Zorva Camera** as a camera (or the output window with **Window capture**) and **Zorva Mix Out** as the microphone. The steps are in Go live.");
            first = TRANS ("Finish setup");
        }
        else if (platform::virtualCameraGuide ((zvcam::VirtualCameraState) ctx.cameraState, guide))
        {
            // The platform's guide replaces both texts and both labels. An empty secondary label
            // hides that button further down.
            b = guide.text;
            s = guide.status;
            first = guide.primary;
            second = guide.secondary;
        }
        else
        {
            b = TRANS ("Turn Zorva Camera on so TikTok LIVE Studio and OBS can pick it like a webcam. **TikTok** offers virtual cameras to some accounts only: if Zorva Camera does not show up there, turn on the **output window** and add it with **Window capture**.");
            s = ctx.settings.virtualCamera ? TRANS ("Connecting...") : TRANS ("Zorva Camera is off.");
            first = TRANS ("Turn on Zorva Camera");
            second = TRANS ("Use the output window");
        }
    }

    // Compared before the members are overwritten. The done flag is part of it because it alone
    // can change colours and the icon.
    const bool changed = t != title || b != body || s != status || first != primaryText || second != secondaryText || isDone != done;
    title = t;
    body = b;
    status = s;
    primaryText = first;
    secondaryText = second;
    done = isDone;

    auto& p = *parts;
    if (p.primary.getButtonText() != primaryText)
        p.primary.setButtonText (primaryText);
    // The icon is a plain member, so assigning it does not redraw the button; the repaint does. A
    // finished step shows an arrow, the last one a check mark.
    p.primary.icon = ! done ? StudioIcons::sparkle : step == 3 ? StudioIcons::check : StudioIcons::arrowRight;
    p.primary.repaint();
    if (p.secondary.getButtonText() != secondaryText)
        p.secondary.setButtonText (secondaryText);
    p.secondary.setVisible (secondaryText.isNotEmpty());
    p.previous.setEnabled (step > 0);
    p.next.setEnabled (step < 3);

    if (changed)
    {
        // As a row the card keeps its height, but the page chose the row for the whole
        // card's height, which may have changed.
        if ((getHeight() != neededHeight() || (compact && fullHeight() != fullAtLayout)) && onHeightChanged)
            onHeightChanged();
        // New labels change the buttons' preferred widths, so they are placed again even when the
        // card's height stays the same.
        resized();
        repaint();
    }
}

void LiveOnboarding::finish()
{
    // Hiding the card also reaches onHeightChanged through visibilityChanged(), so the page can
    // close the gap.
    setVisible (false);
    if (! ctx.settings.onboarded)
    {
        ctx.settings.onboarded = true;
        ctx.saveSettings();
    }
    ctx.toast (StudioToast::Type::info, TRANS ("Ready to go live"), TRANS ("Everything is set. The live app steps are in Go live."));
    if (ctx.openScreen)
        ctx.openScreen (Screen::goLive);
}

void LiveOnboarding::primaryAction()
{
    // The callback may be unset, in which case the button does its other work and no screen opens.
    auto open = [this] (Screen s) {
        if (ctx.openScreen)
            ctx.openScreen (s);
    };
    if (stepDone (step))
    {
        if (step == 3)
            return finish();
        // Unlike showStep() this does not mark the step as picked by hand. If the next step is
        // already done as well, the next timer tick goes on to the first open one.
        ++step;
        refresh();
        return;
    }
    if (step == 0)
    {
        const int permission = ctx.cameraPermission();
        if (permission == 2)
            ctx.askCameraPermission();
        else if (permission != 0)
            platform::openCameraPrivacySettings();
        else
            open (Screen::goLive);
    }
    else if (step == 1)
        open (Screen::scenes);
    else if (step == 2)
        open (Screen::mask);
    else
    {
        platform::GuideStep guide;
        const bool hasGuide = platform::virtualCameraGuide ((zvcam::VirtualCameraState) ctx.cameraState, guide);
        // Without a platform guide, or with its action 2, the button switches the camera on and
        // installs it if needed. Action 1 opens the virtual camera's settings, 3 the camera access
        // help, and any other code falls back to the output window.
        if (! hasGuide || guide.action == 2)
        {
            ctx.settings.virtualCamera = true;
            const auto state = (zvcam::VirtualCameraState) ctx.cameraState;
            // A camera that runs, or that waits to be updated, is already installed and needs no
            // new request.
            if (state != zvcam::VirtualCameraState::running && state != zvcam::VirtualCameraState::newBuildWaits)
            {
                if (zvcam::VirtualCameraInstaller::appIsInApplications())
                    ctx.engine->installExtension();
                else
                {
                    // The installer is not started from here. The state is set by hand instead, so
                    // that refresh() and the listeners show what stands in the way.
                    ctx.cameraState = (int) zvcam::VirtualCameraState::notInApplications;
                    ctx.sendChangeMessage();
                }
            }
            ctx.settingsEdited();
            open (Screen::goLive);
        }
        else if (guide.action == 1)
            platform::openVirtualCameraSettings();
        else if (guide.action == 3)
            platform::openCameraPrivacySettings();
        else
            return secondaryAction();
    }
    // Shows the result of the click at once instead of up to half a second later with the timer.
    refresh();
}

void LiveOnboarding::secondaryAction()
{
    // This setting alone makes stepDone (3) true, so the refresh below shows the finished form if
    // the card is on step 3.
    ctx.settings.captureWindow = true;
    ctx.settingsEdited();
    if (ctx.openScreen)
        ctx.openScreen (Screen::goLive);
    refresh();
}

void LiveOnboarding::followProgress()
{
    // The first open step can also lie before the current one, when an earlier one has come
    // undone.
    if (! pickedByHand && stepDone (step))
        step = firstStepNotDone();
    refresh();
}

void LiveOnboarding::timerCallback()
{
    // The timer keeps running while the card or a parent is hidden, but the work is skipped.
    if (isShowing())
        followProgress();
}

//==============================================================================
void LiveOnboarding::resized()
{
    if (compact)
        return layOutRow();
    auto& p = *parts;
    const int w = getWidth(), h = getHeight();
    // The tool buttons are chained from the right edge: in a 380 px card they start at 340, 310,
    // 282 and 248.
    p.hide.setBounds (w - 40, 12, 26, 26);
    p.next.setBounds (p.hide.getX() - 30, 12, 26, 26);
    p.previous.setBounds (p.next.getX() - 28, 12, 26, 26);
    p.guide.setBounds (p.previous.getX() - 34, 12, 26, 26);
    p.primary.setBounds (textX, h - 44, p.primary.preferredWidth(), 30);
    const int x = p.primary.getRight() + 8;
    // The second button takes its preferred width or what is left before the 14 px margin, and 0
    // rather than a negative width when nothing is left.
    p.secondary.setBounds (x, h - 44, juce::jmax (0, juce::jmin (p.secondary.preferredWidth(), w - x - 14)), 30);
}

// The row: the tool buttons at the right as on the card, the step's buttons left of them
// (the second one only where the heading keeps its room), the texts in what is left.
void LiveOnboarding::layOutRow()
{
    auto& p = *parts;
    const int w = getWidth(), h = getHeight();
    const int y = (h - 26) / 2;
    p.hide.setBounds (w - 40, y, 26, 26);
    p.next.setBounds (p.hide.getX() - 30, y, 26, 26);
    p.previous.setBounds (p.next.getX() - 28, y, 26, 26);
    p.guide.setBounds (p.previous.getX() - 34, y, 26, 26);
    // The first free x left of the tool buttons; a hidden guide button gives up its place.
    int right = (p.guide.isVisible() ? p.guide.getX() : p.previous.getX()) - 10;
    // Where the heading ends in paintRow(): it starts at 36, and put() adds 2 px to the text's
    // width and 10 px after it.
    const int textLeft = 36 + kit::textWidth (kit::font (12.5f, true), TRANS ("First-time setup")) + 12;
    const int by = (h - 30) / 2;
    const int firstW = p.primary.preferredWidth(), secondW = p.secondary.preferredWidth();
    // With right at 500 and buttons of 140 and 160 px, the first would start at 500 - 140 - 8 -
    // 160 = 192; the second is kept if the heading ends by then.
    if (secondaryText.isNotEmpty() && right - secondW - 8 - firstW >= textLeft)
    {
        p.secondary.setBounds (right - secondW, by, secondW, 30);
        right -= secondW + 8;
    }
    else
        p.secondary.setBounds ({});
    // The first button shrinks when space is short, so that it does not cover the icon at the
    // left.
    const int primaryW = juce::jmin (firstW, juce::jmax (0, right - 36));
    p.primary.setBounds (right - primaryW, by, primaryW, 30);
}

void LiveOnboarding::paintRow (juce::Graphics& g)
{
    const auto& p = ctx.lookAndFeel.getPalette();
    const float h = (float) getHeight();
    StudioIcons::draw (g, StudioIcons::sparkle, { 14.0f, h / 2.0f - 7.5f, 15.0f, 15.0f }, p.accentCyan, 1.9f);
    int x = 36;
    // Read from the button's bounds, so layOutRow() must have placed it before the row is painted.
    const int right = parts->primary.getX() - 12;
    const auto put = [&] (const juce::String& text, const juce::Font& f, juce::Colour colour) {
        const int room = right - x;
        // A text with less than 40 px is dropped. x stays where it is, so the texts after it find
        // the same room and are dropped too.
        if (room < 40)
            return;
        g.setFont (f);
        g.setColour (colour);
        const int tw = kit::textWidth (f, text) + 2;
        g.drawText (text, x, 0, juce::jmin (tw, room), getHeight(), juce::Justification::centredLeft, true);
        x += tw + 10;
    };
    put (TRANS ("First-time setup"), kit::font (12.5f, true), p.textPrimary);
    put (TRANS ("Step %d of 4").replace ("%d", juce::String (step + 1)), kit::font (11.5f, false), p.textMuted);
    if (title.isNotEmpty())
        put (juce::String (step + 1) + ". " + title, kit::font (12.5f, true), done ? p.okText : p.textSecondary);
}

void LiveOnboarding::paint (juce::Graphics& g)
{
    const auto& p = ctx.lookAndFeel.getPalette();
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (p.accentCyan.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 14.0f);
    g.setColour (p.cardBgTop);
    g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f), 12.0f);
    // The half pixel puts the 1 px line on whole pixels. The outline is drawn twice: the card's
    // border first, then a translucent accent over it.
    const juce::Rectangle<float> outline (2.5f, 2.5f, juce::jmax (0.0f, w - 5.0f), juce::jmax (0.0f, h - 5.0f));
    g.setColour (p.cardBorder);
    g.drawRoundedRectangle (outline, 12.0f, 1.0f);
    g.setColour (p.accentCyan.withAlpha ((juce::uint8) 0x59));
    g.drawRoundedRectangle (outline, 12.0f, 1.0f);
    if (compact)
        return paintRow (g);

    StudioIcons::draw (g, StudioIcons::sparkle, { 14.0f, 18.0f, 15.0f, 15.0f }, p.accentCyan, 1.9f);
    const auto heading = TRANS ("First-time setup");
    const auto headingFont = kit::font (12.5f, true);
    const int headingWidth = kit::textWidth (headingFont, heading);
    g.setFont (headingFont);
    g.setColour (p.textPrimary);
    g.drawText (heading, 36, 14, headingWidth + 2, 24, juce::Justification::centredLeft, false);
    const auto counter = TRANS ("Step %d of 4").replace ("%d", juce::String (step + 1));
    const auto counterFont = kit::font (11.5f, false);
    g.setFont (counterFont);
    g.setColour (p.textMuted);
    // The counter starts at 156 or further right: a heading of 120 px moves it to 170, so a longer
    // translation does not run into it.
    g.drawText (counter, juce::jmax (headingWidth, 106) + 50, 14, kit::textWidth (counterFont, counter) + 2, 24,
                juce::Justification::centredLeft, false);

    for (int i = 0; i < 4; ++i)
    {
        // Each bar is 78.5 wide with a 6 px gap, so they start at 14, 98.5, 183 and 267.5, and the
        // last ends at 346, like the status text.
        const float x = 14.0f + 84.5f * (float) i;
        // Each bar asks for its own step, so a later step can be green while an earlier one is
        // still open.
        g.setColour (stepDone (i) ? p.accentGreen : p.insetBg);
        g.fillRoundedRectangle (x, 48.0f, 78.5f, 6.0f, 3.0f);
        if (i == step)
        {
            g.setColour (p.accentCyan);
            // The ring lies 1 px outside the bar on all sides and marks the current step whether
            // it is done or not.
            g.drawRoundedRectangle (13.0f + 84.5f * (float) i, 47.0f, 80.5f, 8.0f, 4.0f, 1.2f);
        }
    }

    const int th = titleHeight();
    if (title.isNotEmpty())
    {
        juce::AttributedString text;
        text.append (juce::String (step + 1) + ". " + title, kit::font (14.5f, true), p.textPrimary);
        juce::TextLayout layout;
        layout.createLayout (text, (float) textWidth);
        const float lh = std::ceil (layout.getHeight());
        // Centres the title in a band of th pixels from y = 66, so a one-line title sits in the
        // middle of the 20 px minimum.
        layout.draw (g, { (float) textX, 66.0f + (float) th / 2.0f - lh / 2.0f, (float) textWidth, lh });
    }

    const int bodyHeight = textHeight (body, 12.0f, textWidth);
    if (bodyHeight > 0)
    {
        juce::TextLayout layout;
        layout.createLayout (kit::rich (body, p.textSecondary, 12.0f), (float) textWidth);
        layout.draw (g, { (float) textX, (float) (th + 72), (float) textWidth, (float) bodyHeight });
    }

    // The body starts at th + 72, which leaves 10 px between its end and the status line.
    const int b = th + bodyHeight + 82;
    StudioIcons::draw (g, done ? StudioIcons::circleCheck : StudioIcons::circleInfo, { 14.0f, (float) b + 2.0f, 14.0f, 14.0f },
                       done ? p.okText : p.warnText, 1.9f);
    // The same minimum, size and width as in fullHeight(); a difference would push the status into
    // the buttons or leave a gap above them.
    const int statusHeight = juce::jmax (18, textHeight (status, 11.5f, 312));
    juce::TextLayout layout;
    layout.createLayout (kit::rich (status, done ? p.okText : p.textSecondary, 11.5f), 312.0f);
    layout.draw (g, { 34.0f, (float) b + 1.0f, 312.0f, (float) statusHeight });
}
}
