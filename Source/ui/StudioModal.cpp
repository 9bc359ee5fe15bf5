// The app dialog: its window, card, title bar, keys and life cycle, and the sizing and
// placing of its window (natural size, user sizes remembered per content, maximised).
// The dropdown functions are in StudioModalDropdown.cpp.
#include "ui/StudioModal.h"
#include "ui/ModernLookAndFeel.h"
#include "core/SharedSettings.h"
#include "ui/DialogSizing.h"
#include "ui/ModalBackdrop.h"
#include "ui/NativeWindowStyle.h"
#include "ui/StudioToast.h"
#include "ui/Theme.h"
#include "ui/WindowChrome.h"
#include <map>

namespace
{
StudioIcons::Id iconShape (StudioModal::Icon icon)
{
    switch ((int) icon)
    {
        case StudioModal::settingsIcon:  return StudioIcons::settings;
        case StudioModal::micIcon:       return StudioIcons::mic;
        case StudioModal::tapeIcon:      return StudioIcons::tape;
        case StudioModal::musicIcon:     return StudioIcons::music;
        case StudioModal::speakerIcon:   return StudioIcons::speaker;
        case StudioModal::broadcastIcon: return StudioIcons::broadcast;
        case StudioModal::slidersIcon:   return StudioIcons::slidersVertical;
        case StudioModal::hashIcon:      return StudioIcons::hash;
        case StudioModal::usersIcon:     return StudioIcons::users;
        case StudioModal::infoIcon:      return StudioIcons::circleInfo;
        default:                         return StudioIcons::list;
    }
}

//==============================================================================
// Remembered window sizes: a process-wide cache in front of the settings file, filled
// per key at its first lookup. Every user resize and every restore overwrites it.

using SavedSize = std::optional<juce::Point<int>>;

std::map<juce::String, SavedSize>& sizeCache()
{
    static std::map<juce::String, SavedSize> cache;
    return cache;
}

// The settings file is opened anew for every read and closed right after.
std::unique_ptr<sharedsettings::SettingsFile> openUiSettings()
{
    return sharedsettings::open();
}

juce::String sizeKey (const juce::String& key) { return "windowSize." + key; }
juce::String maximisedKey (const juce::String& key) { return "maximised." + key; }

// Writes go through sharedsettings::setValue, which also mirrors the value into the
// application's long-lived settings object. A removed size is written as an empty
// text, which reads back as no saved size.
void saveUserSize (const juce::String& key, SavedSize size, bool persist)
{
    sizeCache()[key] = size;
    if (persist)
        sharedsettings::setValue (sizeKey (key), size.has_value() ? dialogsizing::formatSavedSize (*size) : juce::String());
}

// The title bar's own buttons.
constexpr int buttonW = 28, buttonH = 26, buttonY = 6;
} // namespace

//==============================================================================
class StudioModal::Card : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Card (StudioModal& owner) : modal (owner)
    {
        body.setScrollBarsShown (true, false);
        body.setScrollBarThickness (10);
        addAndMakeVisible (body);
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        const auto p = e.getPosition();
        setHover (closeHovered, closeButton.contains (p), closeButton);
        setHover (maximiseHovered, maximiseButton.contains (p), maximiseButton);
        setHover (restoreHovered, restoreButton.contains (p), restoreButton);

        const bool overButton = closeHovered || maximiseHovered || restoreHovered;
        setMouseCursor (overButton ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

        if (maximiseHovered)
            setTooltip (modal.isMaximised() ? TRANS ("Restore size") : TRANS ("Maximise"));
        else if (restoreHovered)
            setTooltip (TRANS ("Back to the window's own size"));
        else
            setTooltip ({});
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        closeHovered = maximiseHovered = restoreHovered = false;
        repaint (closeButton);
        repaint (maximiseButton);
        repaint (restoreButton);
    }

    void mouseDown (const juce::MouseEvent& e) override;

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (dragging)
            dragger.dragComponent (&modal, e, nullptr);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        const auto p = e.getPosition();
        if (! maximiseButton.isEmpty() && p.y <= WindowChrome::headerHeight - 1 && ! closeButton.contains (p)
            && ! maximiseButton.contains (p))
            modal.setMaximised (! modal.isMaximised());
    }

    void paint (juce::Graphics& g) override;

    juce::Viewport body;
    juce::Rectangle<int> area, closeButton, maximiseButton, restoreButton;
    bool closeHovered = false, maximiseHovered = false, restoreHovered = false, dragging = false;
    juce::ComponentDragger dragger;

private:
    void setHover (bool& flag, bool now, juce::Rectangle<int> button)
    {
        if (flag != now)
        {
            flag = now;
            repaint (button);
        }
    }

    static void paintButton (juce::Graphics& g, juce::Rectangle<int> button, bool hovered, StudioIcons::Id icon,
                             const StudioThemePalette& palette)
    {
        const auto r = button.toFloat();
        g.setColour (hovered ? palette.comboBg.interpolatedWith (palette.accentCyan, 0.18f) : palette.comboBg);
        g.fillRoundedRectangle (r, 7.0f);
        g.setColour (hovered ? palette.accentCyan : palette.comboBorder);
        g.drawRoundedRectangle (r.reduced (0.5f), 7.0f, 1.0f);
        StudioIcons::draw (g, icon, juce::Rectangle<float> (12.0f, 12.0f).withCentre (r.getCentre()),
                           hovered ? palette.accentCyan : palette.textSecondary, 1.9f);
    }

    StudioModal& modal;
};

//==============================================================================
// The resize border's limits; it tells the dialog when a drag starts and ends.
class StudioModal::SizeLimits : public juce::ComponentBoundsConstrainer
{
public:
    explicit SizeLimits (StudioModal& owner) : modal (owner) {}

    void resizeStart() override;
    void resizeEnd() override;

private:
    StudioModal& modal;
};

//==============================================================================
struct StudioModal::Impl
{
    Impl (StudioModal& owner, ModernLookAndFeel& laf)
        : modal (owner), lookAndFeel (laf), card (owner), sizeLimits (owner), resizeBorder (&owner, &sizeLimits), backdrop (laf)
    {
    }

    Resizable* resizable() const { return dynamic_cast<Resizable*> (content); }
    Maximisable* maximisableContent() const { return dynamic_cast<Maximisable*> (content); }

    // Stops listening to the content and deletes it (the body viewport owns it).
    void forgetContent()
    {
        if (content != nullptr)
            content->removeComponentListener (&modal);
        content = nullptr;
        card.body.setViewedComponent (nullptr, true);
    }

    // The size limits for a user-sized window on the user area; returns the minimum.
    juce::Point<int> applySizeLimits (juce::Rectangle<int> userArea)
    {
        std::optional<juce::Point<int>> minimumContent;
        if (auto* r = resizable())
            minimumContent = r->minimumContentSize();
        const auto minimum = dialogsizing::minimumWindowSize (minimumContent, userArea);
        sizeLimits.setSizeLimits (minimum.x, minimum.y, juce::jmax (0, userArea.getWidth()), juce::jmax (0, userArea.getHeight()));
        return minimum;
    }

    // The area a recentred window is centred on: the anchor while it is showing, else the user area.
    juce::Rectangle<int> centringTarget (juce::Rectangle<int> userArea) const
    {
        if (auto* a = modal.anchor.getComponent(); a != nullptr && a->isShowing())
            return a->getScreenBounds();
        return userArea;
    }

    // The restore-size button: forget the user's size and go back to the natural one.
    void restoreNaturalWindowSize()
    {
        auto* r = resizable();
        if (r == nullptr || r->sizeSettingKey().isEmpty())
            return;
        saveUserSize (r->sizeSettingKey(), std::nullopt, true);
        {
            const juce::ScopedValueSetter<int> ignore (ignoredContentResizes, ignoredContentResizes + 1);
            r->restoreNaturalSize();
        }
        modal.updateWindowSize (false);
        modal.resized();
        card.repaint();
    }

    // Keeps the window floating over other windows exactly while the application is in
    // front. A window on the desktop keeps its id and its keyboard focus: only its
    // stacking state changes (JUCE would make it anew). One not yet on the desktop is
    // made with the state.
    // `again` sets the state even when it did not change: a window manager forgets the
    // state of a window while it is hidden.
    void setFloating (bool shouldFloat, bool again = false)
    {
        auto* peer = modal.getPeer();
        if (peer == nullptr)
        {
            modal.setAlwaysOnTop (shouldFloat);
            floating = shouldFloat;
            return;
        }
        if (floating == shouldFloat && ! again)
            return;
        floating = shouldFloat;
        NativeWindowStyle::keepAbove (peer->getNativeHandle(), shouldFloat);
    }

    StudioModal& modal;
    ModernLookAndFeel& lookAndFeel;
    Card card;
    juce::Component* content = nullptr;   // owned by the body viewport
    juce::String title, subtitle;
    Icon icon = listIcon;
    int width = 480;
    bool sizing = false, maximisable = false, maximised = false, resizing = false, fitting = false;
    bool floating = false;   // the native window's state; JUCE's flag keeps the one it was made with
    int ignoredContentResizes = 0;   // while > 0 the content's resizes are the dialog's own doing
    SizeLimits sizeLimits;
    juce::ResizableBorderComponent resizeBorder;
    bool recentre = false;
    ModalBackdrop backdrop;
};

//==============================================================================
void StudioModal::Card::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;
    const auto p = e.getPosition();

    // A toast shown over the dialog takes the press first.
    if (StudioToast::handleMouseDown (e.getEventRelativeTo (&modal).getPosition(), &modal))
    {
        modal.repaint();
        return;
    }

    if (closeButton.contains (p))
        modal.dismiss();
    else if (maximiseButton.contains (p))
        modal.setMaximised (! modal.isMaximised());
    else if (restoreButton.contains (p))
        modal.impl->restoreNaturalWindowSize();
    else if (p.y < WindowChrome::headerHeight && ! modal.isMaximised())
    {
        dragging = true;
        dragger.startDraggingComponent (&modal, e);
    }
}

void StudioModal::Card::paint (juce::Graphics& g)
{
    const auto& palette = modal.impl->lookAndFeel.getPalette();
    const auto& state = *modal.impl;

    g.setColour (palette.sectionBg);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);

    const int textLimit = ! restoreButton.isEmpty()    ? restoreButton.getX() - 10
                        : ! maximiseButton.isEmpty()   ? maximiseButton.getX() - 10
                                                       : 0;
    WindowChrome::paintHeader (g, area, WindowChrome::fromPalette (palette), iconShape (state.icon), palette.accentCyan,
                               state.title, state.subtitle, closeHovered, 0, textLimit, true);

    if (! restoreButton.isEmpty())
        paintButton (g, restoreButton, restoreHovered, StudioIcons::scaling, palette);
    if (! maximiseButton.isEmpty())
        paintButton (g, maximiseButton, maximiseHovered,
                     modal.isMaximised() ? StudioIcons::minimise : StudioIcons::maximise, palette);

    // Light themes have faint borders; the card's edge needs a little more.
    auto border = palette.sectionBorder;
    if (! palette.dark)
        border = border.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (border.getAlpha() * 1.4)));
    g.setColour (border);
    g.drawRoundedRectangle (area.toFloat().reduced (0.5f), 12.0f, 1.0f);
}

void StudioModal::SizeLimits::resizeStart()
{
    modal.impl->resizing = true;
    modal.impl->applySizeLimits (modal.getUserArea());
}

void StudioModal::SizeLimits::resizeEnd()
{
    modal.impl->resizing = false;
    if (auto* r = modal.impl->resizable(); r != nullptr && r->sizeSettingKey().isNotEmpty())
        saveUserSize (r->sizeSettingKey(), juce::Point<int> { modal.getWidth(), modal.getHeight() }, true);
    modal.impl->card.repaint();
}

//==============================================================================
StudioModal::StudioModal (ModernLookAndFeel& laf) : impl (std::make_unique<Impl> (*this, laf))
{
    addAndMakeVisible (impl->card);

    impl->backdrop.setOpaque (false);
    impl->backdrop.setAlwaysOnTop (true);
    impl->backdrop.onClick = [this] { dismiss(); };

    setLookAndFeel (&laf);
    setOpaque (false);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (false, true);

    impl->resizeBorder.setBorderThickness (juce::BorderSize<int> (6));
    addChildComponent (impl->resizeBorder);

    setVisible (false);
    setSize (480, 240);
}

StudioModal::~StudioModal()
{
    stopTimer();
    impl->backdrop.detach();
    impl->forgetContent();
    removeFromDesktop();
    setLookAndFeel (nullptr);
}

juce::Component* StudioModal::getContent() const noexcept { return impl->content; }

void StudioModal::setSubtitle (const juce::String& subtitle)
{
    impl->subtitle = subtitle;
    impl->card.repaint();
}
const juce::String& StudioModal::getSubtitle() const noexcept { return impl->subtitle; }
bool StudioModal::isMaximised() const noexcept { return impl->maximised; }

void StudioModal::begin (const juce::String& title, const juce::String& subtitle, Icon icon, int width)
{
    impl->forgetContent();

    impl->title = title;
    impl->subtitle = subtitle;
    impl->icon = icon;
    impl->width = width;
    dimBehind = false;
    onDismiss = nullptr;

    if (impl->maximised)
        impl->recentre = true;
    impl->maximisable = impl->maximised = false;

    setName (title);
}

void StudioModal::attachContent (std::unique_ptr<juce::Component> newContent)
{
    if (newContent == nullptr)
        return;
    if (impl->content != nullptr)   // attached twice without begin: the newer content wins
        impl->forgetContent();

    auto* content = newContent.get();
    impl->content = content;

    auto* maximisable = dynamic_cast<Maximisable*> (content);
    impl->maximisable = maximisable != nullptr;
    if (maximisable != nullptr)
    {
        const auto key = maximisable->maximiseSettingKey();
        if (key.isNotEmpty())
            if (auto settings = openUiSettings(); settings != nullptr && settings->getBoolValue (maximisedKey (key), false))
            {
                impl->maximised = true;
                impl->recentre = false;
            }
    }

    impl->card.body.setViewedComponent (newContent.release(), true);

    auto* behind = anchor.getComponent();
    if (dimBehind && behind != nullptr && behind->isShowing() && behind->getWidth() > 0 && behind->getHeight() > 0)
        impl->backdrop.showOver (*behind);
    else
        impl->backdrop.detach();

    const bool wasHidden = ! isVisible();
    if (! isOnDesktop())
    {
        // Made with the floating state it needs; later changes keep the window.
        impl->setFloating (juce::Process::isForegroundProcess());
        addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    }

    updateWindowSize (wasHidden || impl->recentre);
    impl->recentre = false;

    content->addComponentListener (this);
    setVisible (true);
    impl->setFloating (juce::Process::isForegroundProcess(), wasHidden);
    toFront (true);
    startTimerHz (4);
    impl->card.repaint();
    grabKeyboardFocus();
}

void StudioModal::dismiss()
{
    if (onDismiss != nullptr)
    {
        auto handler = std::move (onDismiss);   // runs once; the dialog stays open
        onDismiss = nullptr;
        handler();
        return;
    }
    close();
}

void StudioModal::close()
{
    onDismiss = nullptr;
    if (! isVisible())
        return;

    stopTimer();
    setVisible (false);
    impl->backdrop.detach();

    // The content may be the caller of close(): it is deleted once its handler has returned,
    // unless the dialog has been opened again in the meantime.
    juce::Component::SafePointer<StudioModal> self (this);
    juce::MessageManager::callAsync ([self] {
        if (auto* modal = self.getComponent(); modal != nullptr && ! modal->isVisible())
            modal->impl->forgetContent();
    });

    if (onClose != nullptr)
    {
        auto handler = onClose;   // a copy: the handler may install another
        handler();
    }
}

//==============================================================================
void StudioModal::paint (juce::Graphics&)
{
    // The window is transparent; the card paints itself.
}

void StudioModal::paintOverChildren (juce::Graphics& g)
{
    if (impl->resizeBorder.isVisible())
    {
        // The resize grip: six dots in the bottom-right corner.
        const float w = (float) getWidth(), h = (float) getHeight();
        g.setColour (impl->lookAndFeel.getPalette().textSecondary.withAlpha ((juce::uint8) 0x8c));
        const juce::Point<float> centres[] = { { w - 9, h - 9 },  { w - 14, h - 9 },  { w - 19, h - 9 },
                                               { w - 9, h - 14 }, { w - 14, h - 14 }, { w - 9, h - 19 } };
        for (auto c : centres)
            g.fillEllipse (c.x - 1.1f, c.y - 1.1f, 2.2f, 2.2f);
    }

    // Toasts aimed at this dialog, over everything, unless the content places them itself.
    if (dynamic_cast<ShowsToasts*> (impl->content) == nullptr)
        StudioToast::paint (g, getLocalBounds(), this);
}

bool StudioModal::keyPressed (const juce::KeyPress& key)
{
    // The dialog takes the focus when it opens, so a content that reads keys (Space to
    // play, F2 to rename) would get none until it is clicked: while nothing inside it
    // has the focus, it is offered each key first.
    if (auto* content = impl->content; content != nullptr && content->getWantsKeyboardFocus()
                                       && ! content->hasKeyboardFocus (true) && content->keyPressed (key))
        return true;
    if (key.isKeyCode (juce::KeyPress::escapeKey) && ! key.getModifiers().isAnyModifierKeyDown())
        dismiss();
    return true;   // no key reaches the windows behind the dialog
}

void StudioModal::resized()
{
    const int w = getWidth(), h = getHeight();
    auto& card = impl->card;

    card.setBounds (getLocalBounds());
    card.area = { 0, 0, w, h };
    card.closeButton = WindowChrome::closeButtonArea (card.area);
    card.maximiseButton = impl->maximisable ? juce::Rectangle<int> (w - 70, buttonY, buttonW, buttonH) : juce::Rectangle<int>();
    card.body.setBounds (20, 54, juce::jmax (0, w - dialogsizing::sideMargins),
                         h < 75 ? 0 : h - dialogsizing::titleAndBottom);

    auto* resizable = impl->resizable();
    const bool userResizable = resizable != nullptr && ! impl->maximised;
    impl->resizeBorder.setBounds (getLocalBounds());
    impl->resizeBorder.setVisible (userResizable);
    if (userResizable)
        impl->resizeBorder.toFront (false);

    if (impl->resizing && resizable != nullptr && resizable->sizeSettingKey().isNotEmpty())
        saveUserSize (resizable->sizeSettingKey(), juce::Point<int> { w, h }, false);

    if (userResizable && userSize().has_value())
    {
        const auto leftmost = ! card.maximiseButton.isEmpty() ? card.maximiseButton : card.closeButton;
        card.restoreButton = { leftmost.getX() - 6 - buttonW, buttonY, buttonW, buttonH };
        fitContentToBody();
    }
    else
    {
        card.restoreButton = {};
        card.restoreHovered = false;
    }
    card.repaint();
}

void StudioModal::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == impl->content && wasResized && isVisible() && impl->ignoredContentResizes == 0)
        updateWindowSize (false);
}

void StudioModal::timerCallback()
{
    impl->setFloating (juce::Process::isForegroundProcess());
}

//==============================================================================
// Sizing

juce::Rectangle<int> StudioModal::getUserArea() const
{
    const auto screen = dialogsizing::displays();
    juce::Point<int> reference;
    if (auto* a = anchor.getComponent(); a != nullptr && a->isShowing())
        reference = a->getScreenBounds().getCentre();
    else if (isOnDesktop())
        reference = getScreenBounds().getCentre();
    else
        reference = dialogsizing::mainUserArea (screen).getCentre();
    return dialogsizing::userAreaAt (screen, reference);
}

std::optional<juce::Point<int>> StudioModal::userSize() const
{
    auto* r = impl->resizable();
    if (r == nullptr)
        return std::nullopt;
    const auto key = r->sizeSettingKey();
    if (key.isEmpty())
        return std::nullopt;

    auto& cache = sizeCache();
    if (auto found = cache.find (key); found != cache.end())
        return found->second;

    SavedSize loaded;
    if (auto settings = openUiSettings())
        loaded = dialogsizing::parseSavedSize (settings->getValue (sizeKey (key)));
    cache[key] = loaded;
    return loaded;
}

void StudioModal::fitContentToBody()
{
    auto* r = impl->resizable();
    if (r == nullptr || impl->fitting)
        return;
    const juce::ScopedValueSetter<bool> fitting (impl->fitting, true);
    const juce::ScopedValueSetter<int> ignore (impl->ignoredContentResizes, impl->ignoredContentResizes + 1);

    const auto minimum = r->minimumContentSize();
    const auto body = impl->card.body.getBounds();
    // Room for the scroll bar (10 px) and 4 px when the content will scroll.
    const int contentWidth = juce::jmax (1, body.getWidth() - (minimum.y > body.getHeight() ? 14 : 0));
    impl->content->setSize (contentWidth, juce::jmax (minimum.y, body.getHeight()));
}

void StudioModal::updateWindowSize (bool recentre)
{
    if (impl->sizing)
        return;
    const juce::ScopedValueSetter<bool> sizing (impl->sizing, true);
    const juce::ScopedValueSetter<int> ignore (impl->ignoredContentResizes, impl->ignoredContentResizes + 1);

    const auto a = getUserArea();
    auto* content = impl->content;
    juce::Rectangle<int> bounds;

    if (impl->maximised)
    {
        if (content != nullptr)
        {
            const auto size = dialogsizing::maximisedContentSize (a);
            content->setSize (size.x, size.y);
        }
        bounds = dialogsizing::maximisedBounds (a);
    }
    else
    {
        if (const auto saved = userSize())
        {
            const auto minimum = impl->applySizeLimits (a);
            const juce::Point<int> size { juce::jlimit (minimum.x, juce::jmax (minimum.x, a.getWidth()), saved->x),
                                          juce::jlimit (minimum.y, juce::jmax (minimum.y, a.getHeight()), saved->y) };
            bounds = recentre ? dialogsizing::centredOn (impl->centringTarget (a), size)
                              : juce::Rectangle<int> (getX(), getY(), size.x, size.y);
        }
        else
        {
            const int w = juce::jmax (0, juce::jmin (impl->width, a.getWidth() - dialogsizing::sideMargins));
            const int cap = dialogsizing::bodyCap (a);
            int contentHeight = 0;
            if (content != nullptr)
            {
                content->setSize (juce::jmax (1, w - dialogsizing::sideMargins), juce::jmax (1, content->getHeight()));
                // A content taller than the body scrolls: leave room for the scroll bar.
                if (content->getHeight() > cap)
                    content->setSize (juce::jmax (1, w - dialogsizing::sideMargins - 14), content->getHeight());
                contentHeight = content->getHeight();
            }
            const juce::Point<int> size { w, juce::jmin (contentHeight, cap) + dialogsizing::titleAndBottom };
            bounds = recentre ? dialogsizing::centredOn (impl->centringTarget (a), size)
                              : juce::Rectangle<int> (getX() + getWidth() / 2 - size.x / 2, getY(), size.x, size.y);
        }
        bounds = dialogsizing::fitInto (bounds, a);
    }

    if (bounds == getBounds())
        resized();
    else
        setBounds (bounds);
}

void StudioModal::setMaximised (bool shouldBeMaximised)
{
    const bool next = impl->maximisable && shouldBeMaximised;
    if (next == impl->maximised)
        return;
    impl->maximised = next;

    auto* maximisable = impl->maximisableContent();
    if (maximisable != nullptr)
        if (const auto key = maximisable->maximiseSettingKey(); key.isNotEmpty())
            sharedsettings::setValue (maximisedKey (key), next);

    if (! next && maximisable != nullptr)
    {
        const juce::ScopedValueSetter<int> ignore (impl->ignoredContentResizes, impl->ignoredContentResizes + 1);
        maximisable->restoreNaturalSize();
    }

    updateWindowSize (! next);
    impl->card.repaint();
}
