// The File button's menu: the takes on disk and, in the application, the whole plug-in
// state (save, load, factory reset).
#include "editor/PluginEditor.h"
#include "app/PluginProcessor.h"
#include "app/compat/StandaloneHolder.h"
#include "core/Paths.h"
#include "core/RegularFile.h"
#include "core/linux/Launcher.h"
#include "ui/StudioToast.h"

namespace
{
enum FileItem
{
    openRecordingsFolder = 1,
    recordingsBrowser = 2,
    saveState = 20,
    loadState = 21,
    resetState = 22
};

// Where the framework's own state dialogs remember the last state file.
const char* const lastStateFileKey = "lastStateFile";
}

juce::PopupMenu CalvaneAudioProcessorEditor::fileMenu (bool sessionItems)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (TRANS ("Recordings"));
    menu.addItem (recordingsBrowser, TRANS ("Recordings & Preview..."));
    menu.addItem (openRecordingsFolder, TRANS ("Open WAV Recordings Folder..."));
    if (sessionItems)
    {
        menu.addSeparator();
        menu.addSectionHeader (TRANS ("Session"));
        menu.addItem (saveState, TRANS ("Save current state... [Export every setting to a file]"));
        menu.addItem (loadState, TRANS ("Load a saved state... [Restore settings from a file]"));
        menu.addItem (resetState, TRANS ("Reset to default state [Restore factory settings]"));
    }
    return menu;
}

void CalvaneAudioProcessorEditor::showFileMenu()
{
    showFileMenu (standaloneHolder() != nullptr);
}

void CalvaneAudioProcessorEditor::showFileMenu (bool sessionItems)
{
    auto menu = fileMenu (sessionItems);
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea (localAreaToGlobal (fileButtonArea))
                             .withMinimumWidth (240);
    juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
    menu.showMenuAsync (options, [self] (int id)
    {
        if (self != nullptr)
            self->fileMenuChosen (id);
    });
}

FilePicker::Request CalvaneAudioProcessorEditor::stateFileRequest (bool save, const juce::String& lastFile)
{
    // It starts on the state file used last, else in the documents folder, and lists the
    // saved states only.
    FilePicker::Request request;
    request.mode = save ? FilePicker::Mode::saveFile : FilePicker::Mode::openFile;
    request.title = save ? TRANS ("Save current state") : TRANS ("Load a saved state");
    request.patterns = { juce::String ("*") + stateFileExtension };
    const bool known = juce::File::isAbsolutePath (lastFile);
    request.folder = known ? juce::File (lastFile).getParentDirectory() : paths::documentsFolder();
    if (known)
        request.fileName = juce::File (lastFile).getFileName();
    else if (save)
        request.fileName = juce::String ("Zorva Studio") + stateFileExtension;
    return request;
}

bool CalvaneAudioProcessorEditor::stateFileChooserOpen() const
{
    return stateFileChooser != nullptr && stateFileChooser->isOpen();
}

void CalvaneAudioProcessorEditor::fileMenuChosen (int itemId, std::function<void()> onFileChosen)
{
    auto* holder = standaloneHolder();
    switch (itemId)
    {
        case openRecordingsFolder:
        {
            // The last take is a copy made under the recorder's lock. Folders and files
            // go to the file manager as one argument each, never through a shell: take
            // folders may be named after songs.
            const auto take = audioProcessor.getSessionRecorder().getLastTake();
            bool opened = false;
            auto shown = take.mix;
            if (take.mix.getFullPathName().isNotEmpty() && take.mix.existsAsFile())
            {
                opened = platform::revealFile (take.mix);
            }
            else
            {
                shown = SessionRecorder::getDefaultRecordingsFolder();
                shown.createDirectory();
                opened = shown.isDirectory() && platform::openFolder (shown);
            }
            if (! opened)
                StudioToast::show (StudioToast::Type::error, TRANS ("The recordings folder could not be opened"),
                                   shown.getFullPathName(), 5000);
            break;
        }
        case recordingsBrowser:
            showRecordingsBrowser ({}, false);
            break;
        case saveState:
        {
            if (holder == nullptr)
                break;
            // The same chooser as every other place; the bytes are the ones the holder
            // itself would write.
            const auto last = holder->settings != nullptr ? holder->settings->getValue (lastStateFileKey) : juce::String();
            juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
            stateFileChooser = std::make_unique<FilePicker>();
            stateFileChooser->launch (stateFileRequest (true, last), [self, onFileChosen] (const juce::Array<juce::File>& chosen)
            {
                if (self == nullptr || chosen.isEmpty())
                    return;
                if (onFileChosen)
                    onFileChosen();
                // Saved states carry their ending, so that the load chooser lists them.
                auto file = chosen.getFirst();
                if (! file.hasFileExtension (stateFileExtension))
                    file = file.getSiblingFile (file.getFileName() + stateFileExtension);
                self->saveStateFile (file);
            });
            break;
        }
        case loadState:
        {
            if (holder == nullptr)
                break;
            juce::Component::SafePointer<CalvaneAudioProcessorEditor> self (this);
            auto load = [self, onFileChosen] (const juce::File& file)
            {
                if (self == nullptr || file == juce::File())
                    return;
                if (onFileChosen)
                    onFileChosen();
                self->loadStateFile (file);
            };
            if (chooseStateFile != nullptr)
            {
                chooseStateFile (load);
                break;
            }
            const auto last = holder->settings != nullptr ? holder->settings->getValue (lastStateFileKey) : juce::String();
            stateFileChooser = std::make_unique<FilePicker>();
            stateFileChooser->launch (stateFileRequest (false, last), [load] (const juce::Array<juce::File>& chosen)
                                      { load (chosen.isEmpty() ? juce::File() : chosen.getFirst()); });
            break;
        }
        case resetState:
            confirmFactoryReset();
            break;
        default:
            break;
    }
}

juce::String CalvaneAudioProcessorEditor::saveStateFile (const juce::File& file)
{
    juce::MemoryBlock data;
    audioProcessor.getStateInformation (data);
    // Written beside the file and renamed onto it only once every byte is on the disk, so
    // a full disk or a failing write leaves the file that was there as it was.
    const bool existed = file.existsAsFile();
    paths::ReplaceFailure failure;
    if (! paths::replaceFileAtomically (file, data.getData(), data.getSize(), failure))
    {
        auto message = TRANS ("Couldn't write to the specified file!");
        if (existed)
            message << "\n" << TRANS ("The file that was there is unchanged.");
        message << "\n" << file.getFullPathName();
        StudioToast::show (StudioToast::Type::error, TRANS ("Error whilst saving"), message, 6000);
        return message;
    }
    if (auto* standalone = standaloneHolder(); standalone != nullptr && standalone->settings != nullptr)
        standalone->settings->setValue (lastStateFileKey, file.getFullPathName());
    return {};
}

juce::String CalvaneAudioProcessorEditor::loadStateFile (const juce::File& file)
{
    // The processor's loader tells a file that is not a state of this program apart and
    // leaves the current state as it was; the framework's own loader cannot say so.
    // Only a regular file is read (a FIFO would block the read for good), and none larger
    // than a state can be.
    juce::String error;
    juce::MemoryBlock data;
    if (file.getSize() > CalvaneAudioProcessor::maxStateBytes)
        error = TRANS ("This file is not a saved state of Zorva Studio.");
    else if (! regularfile::read (file, CalvaneAudioProcessor::maxStateBytes, data))
        error = TRANS ("The file could not be read.");
    else if (! audioProcessor.loadState (data.getData(), (int) data.getSize(), error) && error.isEmpty())
        error = TRANS ("This file is not a saved state of Zorva Studio.");

    if (error.isNotEmpty())
    {
        StudioToast::show (StudioToast::Type::error, TRANS ("The saved state was not loaded"), error, 6000);
        return error;
    }

    if (auto* holder = standaloneHolder(); holder != nullptr && holder->settings != nullptr)
        holder->settings->setValue (lastStateFileKey, file.getFullPathName());
    return {};
}
