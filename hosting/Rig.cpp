/*
 * Holds what rigs have in common and the helpers for copying a hosted plug-in. Forwarded
 * parameters let a rig present a hosted plug-in's parameters as its own. For a copy,
 * describeForBench first settles which file or folder names the plug-in, the format manager
 * creates it (unless a factory does), and then its buses are laid out and the original's state is
 * handed over. canCreateElsewhere makes the matching check on a description alone, without loading
 * anything.
 */
#include "hosting/Rig.h"

#include "hosting/HostedLayout.h"

namespace vesperine
{

namespace
{

// Caches no value or text, so a change inside the hosted plug-in shows at the next read. Name, ID,
// category and orientation are the parts not simply passed through.
class ForwardedParameter final : public juce::HostedAudioProcessorParameter
{
public:
    ForwardedParameter (juce::AudioProcessorParameter& innerParameter, juce::String parameterId, juce::String namePrefix)
        : inner (&innerParameter), id (std::move (parameterId)), prefix (std::move (namePrefix))
    {
    }

    float getValue() const override { return inner->getValue(); }
    void setValue (float newValue) override { inner->setValue (newValue); }
    float getDefaultValue() const override { return inner->getDefaultValue(); }

    juce::String getName (int maximumLength) const override
    {
        if (maximumLength <= 0)
            return {};

        // The inner name is fetched with a generous limit and the cut is made after joining, so
        // the prefix counts towards the maximum: "A: " and "Cutoff" with a maximum of 5 give "A:
        // Cu".
        return (prefix + inner->getName (1024)).substring (0, maximumLength);
    }

    juce::String getLabel() const override { return inner->getLabel(); }
    int getNumSteps() const override { return inner->getNumSteps(); }
    bool isDiscrete() const override { return inner->isDiscrete(); }
    bool isBoolean() const override { return inner->isBoolean(); }
    juce::String getText (float value, int maximumLength) const override { return inner->getText (value, maximumLength); }
    float getValueForText (const juce::String& text) const override { return inner->getValueForText (text); }
    bool isOrientationInverted() const override { return false; }
    bool isAutomatable() const override { return inner->isAutomatable(); }
    bool isMetaParameter() const override { return inner->isMetaParameter(); }
    Category getCategory() const override { return genericParameter; }
    juce::StringArray getAllValueStrings() const override { return inner->getAllValueStrings(); }
    juce::String getParameterID() const override { return id; }

private:
    juce::AudioProcessorParameter* inner;
    juce::String id, prefix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ForwardedParameter)
};

// Gives an empty File for an identifier that is not an absolute path, because juce::File must not
// be built from a relative one. Callers compare the result with juce::File() to notice this.
juce::File fileFromIdentifier (const juce::String& fileOrIdentifier)
{
    if (fileOrIdentifier.isEmpty() || ! juce::File::isAbsolutePath (fileOrIdentifier))
        return {};

    return juce::File (fileOrIdentifier);
}

} // namespace

//==============================================================================
Rig::Rig()
    : ProcessorDefaults (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

Rig::~Rig() = default;

bool Rig::isBusesLayoutSupported (const BusesLayout& layout) const
{
    // A layout without an input bus is treated as disabled and so refused. Mono to mono and stereo
    // to stereo pass; mono to stereo does not, since the output must equal the input.
    const auto in = layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.getMainInputChannelSet();
    return (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo())
        && layout.getMainOutputChannelSet() == in;
}

// The channel counts stay at 2 even when the rig runs in mono. With this format name,
// canCreateElsewhere answers false for a rig, so its owner has to ask canRecreate instead.
void Rig::fillInPluginDescription (juce::PluginDescription& d) const
{
    d.name = name;
    d.descriptiveName = name;
    d.pluginFormatName = formatName;
    d.category = "Chain";
    d.manufacturerName = {};
    d.version = "1";
    d.fileOrIdentifier = {};
    d.deprecatedUid = 0;
    d.uniqueId = 0;
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
}

//==============================================================================
std::unique_ptr<juce::HostedAudioProcessorParameter> makeForwardedParameter (juce::AudioProcessorParameter& inner,
                                                                             const juce::String& id,
                                                                             const juce::String& prefix)
{
    return std::make_unique<ForwardedParameter> (inner, id, prefix);
}

juce::PluginDescription describeForBench (const juce::AudioPluginInstance& instance)
{
    juce::PluginDescription d;
    instance.fillInPluginDescription (d);

    // Other formats, and a VST3 already named by its ".vst3" path, need no change.
    if (d.pluginFormatName != "VST3" || d.fileOrIdentifier.endsWithIgnoreCase (".vst3"))
        return d;

    const auto file = fileFromIdentifier (d.fileOrIdentifier);

    if (file == juce::File())
        return d;

    // A VST3 names the module file inside its bundle; a copy is created from
    // the bundle folder.
    for (auto folder = file.getParentDirectory();; folder = folder.getParentDirectory())
    {
        // For "/p/Foo.vst3/Contents/x86_64-linux/Foo.so" the walk passes "x86_64-linux" and
        // "Contents", then stops at "/p/Foo.vst3", which becomes the identifier.
        if (folder.hasFileExtension (".vst3"))
        {
            d.fileOrIdentifier = folder.getFullPathName();
            break;
        }

        // Ends the climb at the top of the file system, where a parent may be the folder itself
        // and the loop would never finish. The identifier then stays as the plug-in gave it.
        if (folder.isRoot() || folder.getParentDirectory() == folder)
            break;
    }

    return d;
}

bool canCreateElsewhere (const juce::PluginDescription& d)
{
    // Accepted without a look at the disk, as an AudioUnit identifier is not a file path.
    if (d.pluginFormatName == "AudioUnit")
        return true;

    if (d.pluginFormatName != "VST3" && d.pluginFormatName != "VST2")
        return false;

    const auto file = fileFromIdentifier (d.fileOrIdentifier);
    // exists() is true for folders too, so the bundle folder that describeForBench puts in passes.
    return file != juce::File() && file.exists();
}

std::unique_ptr<juce::AudioPluginInstance> recreateSlotInstance (juce::AudioPluginInstance& instance,
                                                                 const SlotFactory& factory,
                                                                 juce::AudioPluginFormatManager* formatManager,
                                                                 double sampleRate,
                                                                 int blockSize)
{
    std::unique_ptr<juce::AudioPluginInstance> copy;

    // The factory has the last word: if it returns null, the format manager is not tried. With
    // neither of them the copy stays null and the result is empty.
    if (factory)
    {
        copy = factory();
    }
    else if (formatManager != nullptr)
    {
        // The reason for a failure is dropped; callers learn of it only through the empty result.
        juce::String ignoredError;
        copy = formatManager->createPluginInstance (describeForBench (instance), sampleRate, hostedBlockSize (blockSize),
                                                    ignoredError);
    }

    if (copy == nullptr)
        return {};

    configureHostedLayout (*copy);

    juce::MemoryBlock state;
    // Read from the original at this moment, so the copy carries its current settings, not those
    // it was loaded with.
    instance.getStateInformation (state);

    // A plug-in that saves nothing leaves the copy at its own defaults, rather than being handed
    // an empty block.
    if (! state.isEmpty())
        copy->setStateInformation (state.getData(), (int) state.getSize());

    return copy;
}

} // namespace vesperine
