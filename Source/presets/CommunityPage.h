#pragma once
// "Presets & sharing": the community library's presets as cards to apply and rate
// (Community Presets), and the current sound as a share code to copy, a pasted code to
// preview, apply and undo, and publishing into the library (Quick Share). The page is
// painted by hand over rectangles that resized() computes. Message thread only.
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "presets/CommunityHost.h"
#include "presets/CommunityStore.h"
#include "presets/SharedPreset.h"
#include "ui/TextField.h"

class ModernLookAndFeel;
class OverlayDialog;
struct StudioThemePalette;

class CommunityPage : public juce::Component
{
public:
    enum class Tab
    {
        communityPresets = 0,
        quickShare = 1
    };

    // The genres of the filter chips and of publishing, and the voice types of publishing.
    static const std::array<const char*, 6> kGenres;
    static const std::array<const char*, 6> kVoiceTypes;

    CommunityPage (std::unique_ptr<CommunityHost> host, ModernLookAndFeel& lookAndFeel, CommunityStore& store, Tab startTab);
    ~CommunityPage() override;

    // After a preset of the library or an imported code changed the sound.
    std::function<void()> onPresetApplied;

    // The banner shows bannerText, or the message when it is empty; a message also shows
    // a toast ("Heads up" for a warning, "Done" otherwise).
    void showStatusBanner (const juce::String& message, bool isWarning, const juce::String& bannerText);
    void refreshFilteredPresets();
    void applyPresetAtIndex (int position);
    void ratePresetInPlace (int place, int stars);
    void selectTab (Tab tab);
    void styleEditors();

    // Quick Share.
    sharedpreset::Preset currentSharePreset() const;
    void copyCurrentShareCode();
    void copyCurrentShareJson();
    void pasteAndApplyShareCode();
    void undoImport();
    void publishCurrentPreset();
    void stepGenre (int delta);
    void stepVoiceType (int delta);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    struct CardLayout
    {
        juce::Rectangle<int> card, applyButton;
        std::array<juce::Rectangle<int>, 5> stars;
    };

    // State, for tests and the gallery.
    Tab getCurrentTab() const noexcept { return currentTab; }
    const juce::String& getBannerText() const noexcept { return bannerText; }
    bool isBannerWarning() const noexcept { return bannerIsWarning; }
    const std::vector<int>& getFiltered() const noexcept { return filtered; }
    int getFirstVisible() const noexcept { return firstVisible; }
    const juce::String& getLastAppliedId() const noexcept { return lastAppliedId; }
    const std::array<CardLayout, 6>& getCardLayouts() const noexcept { return cardLayouts; }
    const std::array<juce::Rectangle<int>, 7>& getChipRects() const noexcept { return chipRects; }
    juce::Rectangle<int> getTabRect (int index) const noexcept { return tabRects[(size_t) (index & 1)]; }
    juce::Rectangle<int> getPrevPageRect() const noexcept { return prevPageRect; }
    juce::Rectangle<int> getNextPageRect() const noexcept { return nextPageRect; }
    int getGenreIndex() const noexcept { return genreIndex; }
    int getVoiceTypeIndex() const noexcept { return voiceTypeIndex; }
    bool canUndoImport() const noexcept { return importUndoValues.size() > 0; }
    const juce::String& getImportedPresetName() const noexcept { return importedPresetName; }
    juce::Component::SafePointer<OverlayDialog> getImportDialog() const noexcept { return importDialog; }
    // The import question of the last paste (title, message, lines), for tests.
    struct ImportQuestion
    {
        juce::String title, message;
        juce::StringArray lines;
    };
    const ImportQuestion& getLastImportQuestion() const noexcept { return lastImportQuestion; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getAuthorEditor() noexcept { return authorEditor; }
    juce::TextEditor& getNoteEditor() noexcept { return noteEditor; }
    juce::Rectangle<int> buttonRect (int index) const;   // 0 copy code, 1 JSON, 2 paste, 3 undo, 4 publish
    juce::Rectangle<int> stepperArrow (int index) const; // 0/1 genre prev/next, 2/3 voice type prev/next
    // The code box's code and the two snapshot lines as painted.
    juce::String shownShareCode();
    juce::StringArray shownSnapshotLines();

private:
    void paintCommunityTab (juce::Graphics&, const StudioThemePalette&);
    void paintQuickShareTab (juce::Graphics&);
    void layoutQuickShare();
    void layoutActionButtons();
    void drawStepperBox (juce::Graphics&, juce::Rectangle<int> box, const juce::String& label, const juce::String& value,
                         juce::Rectangle<int> prev, juce::Rectangle<int> next, bool prevHover, bool nextHover) const;
    void clearHover();
    int placesInUse() const;
    void refreshShareCache();
    bool saveLibraryOrWarn();

    std::unique_ptr<CommunityHost> host;
    ModernLookAndFeel& lookAndFeel;
    CommunityStore& store;
    Tab currentTab;

    juce::String bannerText;
    bool bannerIsWarning = false;
    juce::Rectangle<int> bannerRect, tabStripRect;
    std::array<juce::Rectangle<int>, 2> tabRects;
    int hoveredTab = -1;
    int selectedFilter = 0;
    std::array<juce::Rectangle<int>, 7> chipRects;
    int hoveredFilter = -1;
    std::vector<int> filtered;
    int firstVisible = 0;
    std::array<CardLayout, 6> cardLayouts;
    juce::Rectangle<int> prevPageRect, nextPageRect;
    int hoveredApply = -1;
    int hoveredStarCard = -1, hoveredStar = -1;
    juce::String lastAppliedId;
    TextField nameEditor, authorEditor, noteEditor;

    // Quick Share.
    int genreIndex = 0, voiceTypeIndex = 0;
    juce::NamedValueSet importUndoValues;
    juce::String importedPresetName;
    juce::Component::SafePointer<OverlayDialog> importDialog;
    std::array<bool, 9> hover {};   // copy code, JSON, paste, undo, publish, genre -/+, voice type -/+
    juce::Rectangle<int> leftCard, rightCard, snapshotBox, codeBox, actionArea;
    std::array<juce::Rectangle<int>, 5> buttons;   // copy code, JSON, paste, undo, publish
    juce::Rectangle<int> genreBox, voiceTypeBox;
    std::array<juce::Rectangle<int>, 4> arrows;    // genre -, genre +, voice type -, voice type +
    ImportQuestion lastImportQuestion;

    // The code and the snapshot lines, worked out again only when a sound value or a
    // text field changed (the page repaints on every mouse move).
    std::vector<float> cachedValues;
    juce::String cachedTexts;
    bool shareCacheValid = false;
    juce::String cachedCode;
    juce::StringArray cachedSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommunityPage)
};
