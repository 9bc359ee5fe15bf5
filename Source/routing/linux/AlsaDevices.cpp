/*
 * Finds the ALSA PCMs whose definitions end in the sound server and hides them from JUCE's ALSA
 * device type. Each scan rebuilds the hidden names with serverRoutedNames; the wrapper class then
 * filters the name lists, translates indexes and declines to open hidden names. Until
 * scanForDevices has run, nothing is filtered. alsaPcmLeadsToSoundServer asks the same question
 * about a single PCM, using the system's configuration or one given as text.
 */
#include "routing/linux/AlsaDevices.h"
#include <alsa/asoundlib.h>

namespace soundserver
{
namespace
{
// A missing key and a value that is not a string both give an empty result, so callers can compare
// it directly.
juce::String stringAt (snd_config_t* node, const char* key)
{
    snd_config_t* found = nullptr;
    const char* text = nullptr;
    if (snd_config_search (node, key, &found) < 0 || snd_config_get_type (found) != SND_CONFIG_TYPE_STRING
        || snd_config_get_string (found, &text) < 0 || text == nullptr)
        return {};
    return juce::String::fromUTF8 (text);
}

bool definitionLeadsToServer (snd_config_t* root, snd_config_t* pcm, int depth);

// A slave given by name is looked up again; one given in place is read as it stands.
bool slaveLeadsToServer (snd_config_t* root, snd_config_t* pcm, const char* key, int depth)
{
    snd_config_t* slave = nullptr;
    if (snd_config_search (pcm, key, &slave) < 0)
        return false;
    if (snd_config_get_type (slave) == SND_CONFIG_TYPE_COMPOUND)
        return definitionLeadsToServer (root, slave, depth + 1);
    const char* name = nullptr;
    if (snd_config_get_type (slave) != SND_CONFIG_TYPE_STRING || snd_config_get_string (slave, &name) < 0 || name == nullptr)
        return false;
    snd_config_t* named = nullptr;
    if (snd_config_search_definition (root, "pcm", name, &named) < 0)
        return false;
    const bool leads = definitionLeadsToServer (root, named, depth + 1);
    // The search handed out an expanded copy that belongs to the caller. It is deleted only after
    // the recursion has finished reading it.
    snd_config_delete (named);
    return leads;
}

bool definitionLeadsToServer (snd_config_t* root, snd_config_t* pcm, int depth)
{
    // Definitions can name each other in a circle; a chain this long is one.
    if (depth > 8)
        return false;
    const auto type = stringAt (pcm, "type");
    if (type == "pulse" || type == "pipewire" || type == "jack")
        return true;
    // One slave that reaches the server is enough, also where playback and capture have separate
    // ones. A PCM whose slave.pcm names another of type "pulse" is found at depth 1.
    for (auto* key : { "slave.pcm", "slave", "playback.pcm", "capture.pcm" })
        if (slaveLeadsToServer (root, pcm, key, depth))
            return true;
    return false;
}

bool leadsToServer (snd_config_t* root, const juce::String& pcmName)
{
    snd_config_t* pcm = nullptr;
    if (snd_config_search_definition (root, "pcm", pcmName.toRawUTF8(), &pcm) < 0)
        return false;
    const bool leads = definitionLeadsToServer (root, pcm, 0);
    snd_config_delete (pcm);
    return leads;
}

juce::String hintOf (const void* hint, const char* field)
{
    char* text = snd_device_name_get_hint (hint, field);
    // ALSA allocates the hint text for the caller, so it is copied and then freed; freeing null
    // does nothing.
    auto s = text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
    ::free (text);
    return s;
}

// The names JUCE's ALSA type shows for the PCMs that lead into the server, found the way
// that type lists them: a hint's description (lines joined by "; ") or else its name,
// and its own labels for "default" and "pulse" when no hint names them.
struct HiddenNames
{
    juce::StringArray inputs, outputs;
};

HiddenNames serverRoutedNames()
{
    HiddenNames hidden;
    juce::StringArray listed;
    void** hints = nullptr;
    if (snd_config_update() >= 0 && snd_device_name_hint (-1, "pcm", &hints) == 0)
    {
        for (void** h = hints; *h != nullptr; ++h)
        {
            const auto id = hintOf (*h, "NAME");
            if (id.isEmpty())
                continue;
            // Noted before the server test, so that a hint named "default" or "pulse" rules out
            // the extra labels below even if it leads elsewhere.
            listed.add (id);
            if (! leadsToServer (snd_config, id))
                continue;
            auto name = hintOf (*h, "DESC").replace ("\n", "; ");
            if (name.isEmpty())
                name = id;
            const auto io = hintOf (*h, "IOID");
            // A hint without a direction serves both, so its name goes into both lists.
            if (io != "Output")
                hidden.inputs.addIfNotAlreadyThere (name);
            if (io != "Input")
                hidden.outputs.addIfNotAlreadyThere (name);
        }
        snd_device_name_free_hint (hints);
    }
    // This is reached even when the hints could not be read, so the configuration may still be
    // null.
    if (! listed.contains ("default") && snd_config != nullptr && leadsToServer (snd_config, "default"))
    {
        hidden.outputs.add ("Default ALSA Output");
        hidden.inputs.add ("Default ALSA Input");
    }
    if (! listed.contains ("pulse") && snd_config != nullptr && leadsToServer (snd_config, "pulse"))
    {
        hidden.outputs.add ("Pulseaudio output");
        hidden.inputs.add ("Pulseaudio input");
    }
    return hidden;
}

class AlsaWithoutServerRoutes : public juce::AudioIODeviceType,
                                private juce::AudioIODeviceType::Listener
{
public:
    // The base class is initialised first, so the type name is read before alsa is moved into
    // inner.
    explicit AlsaWithoutServerRoutes (std::unique_ptr<juce::AudioIODeviceType> alsa)
        : juce::AudioIODeviceType (alsa->getTypeName()), inner (std::move (alsa))
    {
        inner->addListener (this);
    }

    ~AlsaWithoutServerRoutes() override { inner->removeListener (this); }

    void scanForDevices() override
    {
        inner->scanForDevices();
        hidden = serverRoutedNames();
    }

    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        juce::StringArray names;
        for (auto& name : inner->getDeviceNames (wantInputNames))
            if (! (wantInputNames ? hidden.inputs : hidden.outputs).contains (name))
                names.add (name);
        return names;
    }

    int getDefaultDeviceIndex (bool forInput) const override
    {
        const auto all = inner->getDeviceNames (forInput);
        const auto shown = getDeviceNames (forInput);
        // The inner index does not fit the filtered list, so it is translated through the name.
        // With A, B, C inside, A hidden and C the default, 2 becomes 1. A hidden default gives -1,
        // which is raised to 0.
        return juce::jmax (0, shown.indexOf (all[inner->getDefaultDeviceIndex (forInput)]));
    }

    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        const auto index = inner->getIndexOfDevice (device, asInput);
        // A device whose name is hidden also gives -1, like one the inner type does not know.
        return index < 0 ? -1 : getDeviceNames (asInput).indexOf (inner->getDeviceNames (asInput)[index]);
    }

    bool hasSeparateInputsAndOutputs() const override { return inner->hasSeparateInputsAndOutputs(); }

    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override
    {
        // A hidden name counts as no device for its direction, so the other direction can still
        // open alone.
        const auto output = hidden.outputs.contains (outputDeviceName) ? juce::String() : outputDeviceName;
        const auto input = hidden.inputs.contains (inputDeviceName) ? juce::String() : inputDeviceName;
        if (output.isEmpty() && input.isEmpty())
            return nullptr;
        return inner->createDevice (output, input);
    }

private:
    // Listeners register with this wrapper, so changes reported by the inner type must be passed
    // on.
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner;
    HiddenNames hidden;
};
}

bool alsaPcmLeadsToSoundServer (const juce::String& pcmName, const juce::String& configText)
{
    if (configText.isEmpty())
        return snd_config_update() >= 0 && snd_config != nullptr && leadsToServer (snd_config, pcmName);

    // The text is loaded into a tree of its own, leaving the global configuration untouched. If
    // loading fails, the answer stays false and the tree is still deleted.
    snd_config_t* root = nullptr;
    snd_input_t* input = nullptr;
    const std::string text = configText.toStdString();
    if (snd_config_top (&root) < 0)
        return false;
    bool leads = false;
    if (snd_input_buffer_open (&input, text.data(), (ssize_t) text.size()) >= 0)
    {
        if (snd_config_load (root, input) >= 0)
            leads = leadsToServer (root, pcmName);
        snd_input_close (input);
    }
    snd_config_delete (root);
    return leads;
}

std::unique_ptr<juce::AudioIODeviceType> makeAlsaTypeWithoutServerRoutes()
{
    std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    // JUCE returns null when built without ALSA, and the wrapper's constructor uses the pointer at
    // once.
    if (alsa == nullptr)
        return {};
    return std::make_unique<AlsaWithoutServerRoutes> (std::move (alsa));
}
}
