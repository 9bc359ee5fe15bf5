#include "takes/RecordingsBrowserServices.h"
#include "ui/ModernLookAndFeel.h"
#include "ui/StudioModal.h"
#include "ui/StudioToast.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

juce::Time takefiles::birthTime (const juce::File& file)
{
    struct statx info {};
    if (statx (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &info) != 0
        || (info.stx_mask & STATX_BTIME) == 0)
        return {};
    return juce::Time ((juce::int64) info.stx_btime.tv_sec * 1000 + (juce::int64) info.stx_btime.tv_nsec / 1000000);
}

bool takefiles::copyReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().equalsIgnoreCase (target.getFullPathName()) || ! source.existsAsFile()
        || target.isDirectory())
        return false;
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;
    // A hidden sibling, so the file manager does not show the half-written copy.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".part", {}, false);
    if (! source.copyFileTo (temporary) || temporary.getSize() != source.getSize())
    {
        temporary.deleteFile();
        return false;
    }
    // rename() replaces the target in one step; JUCE's move deletes the target first.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}

//==============================================================================
TakeEditor::TakeEditor (CalvaneAudioProcessor&, ModernLookAndFeel& laf, const juce::File& takeFolder)
    : folder (takeFolder), lookAndFeel (laf)
{
    setSize (860, 420);
}

TakeEditor::~TakeEditor() = default;

void TakeEditor::open (juce::Component* inside, CalvaneAudioProcessor& processor, ModernLookAndFeel& laf,
                       const juce::File& takeFolder)
{
    auto* frame = inside != nullptr ? inside->findParentComponentOfClass<StudioModal>() : nullptr;
    if (frame == nullptr)
        return;
    juce::Component::SafePointer<StudioModal> modal (frame);
    auto* processorPtr = &processor;
    auto* lafPtr = &laf;
    // Replacing the content deletes the component that asked; that happens after its handler.
    juce::MessageManager::callAsync ([modal, processorPtr, lafPtr, takeFolder]
    {
        if (modal == nullptr)
            return;
        modal->begin (TRANS ("Edit & export"), TRANS ("Trim the take, balance voice and music, then save an MP3 / M4A to share"),
                      StudioModal::micIcon, 860);
        modal->attachContent (std::make_unique<TakeEditor> (*processorPtr, *lafPtr, takeFolder));
    });
}

void TakeEditor::paint (juce::Graphics& g)
{
    const auto& p = lookAndFeel.getPalette();
    g.setColour (p.textSecondary);
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (folder.getFileName() + "\n" + TRANS ("The take editor is not available in this version."),
                      getLocalBounds().reduced (24), juce::Justification::centred, 3);
}

void VideoMakerWindow::openForTake (CalvaneAudioProcessor&, ModernLookAndFeel&, const juce::File&, juce::Component* caller,
                                    std::function<void (const juce::File&)>, bool)
{
    StudioToast::show (StudioToast::Type::info, TRANS ("Make a video"),
                       TRANS ("The video maker is not available in this version."), 3600, caller);
}
