#pragma once

#include "hosting/ProcessorDefaults.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vesperine
{

/** Makes a copy of one hosted plug-in, when the code that added it knows how. */
using SlotFactory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

//==============================================================================
/** A plug-in instance of Vesperine's own that hosts plug-ins under test, so that
    a chain of plug-ins, or one chain minus another, can be prepared, processed,
    saved, described and measured exactly like one hosted plug-in.

    Its description carries the format name "Vesperine chain", which is how
    every receiver of a description recognises a rig. Its buses are one main
    input and one main output, mono or stereo, the same on both sides.
*/
class Rig : public ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    Rig();
    ~Rig() override;

    const juce::String getName() const override { return name; }

    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void fillInPluginDescription (juce::PluginDescription&) const override;

    /** True when the rig can be built again in another process from its
        description alone. [owner's thread]
    */
    virtual bool canRecreate() const = 0;

    /** The display name; written by the owner. [owner's thread] */
    juce::String name;

    /** The format name of every rig's description. */
    static inline const juce::String formatName { "Vesperine chain" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rig)
};

//==============================================================================
/** A parameter of a rig that stands for a parameter of a hosted plug-in (or of a
    chain): value, texts and flags are the inner parameter's; the name is the
    prefix followed by the inner name; the ID is the given one. Setting the value
    sets the inner value without notifying a host. The inner parameter is not
    owned and must outlive the forwarded one.
*/
std::unique_ptr<juce::HostedAudioProcessorParameter> makeForwardedParameter (juce::AudioProcessorParameter& inner,
                                                                             const juce::String& id,
                                                                             const juce::String& prefix);

/** The description under which a copy of the instance can be created elsewhere:
    the instance's own description, except that a VST3 whose file lies inside a
    ".vst3" bundle is named by the bundle folder.
*/
juce::PluginDescription describeForBench (const juce::AudioPluginInstance& instance);

/** True when a plug-in of this description can be created in another process:
    an "AudioUnit", or a "VST3" or "VST2" whose file or folder exists.
*/
bool canCreateElsewhere (const juce::PluginDescription& description);

/** A fresh instance carrying the given instance's state, with the hosted bus
    layout: made by the factory when there is one, else through the format
    manager from describeForBench of the instance. Empty when it cannot be made.
    It is not prepared. [owner's thread]
*/
std::unique_ptr<juce::AudioPluginInstance> recreateSlotInstance (juce::AudioPluginInstance& instance,
                                                                 const SlotFactory& factory,
                                                                 juce::AudioPluginFormatManager* formatManager,
                                                                 double sampleRate,
                                                                 int blockSize);

} // namespace vesperine
