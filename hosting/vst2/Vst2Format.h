#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

/** Vesperine's own VST2 host, as one more plug-in format of the framework ("VST2").

    Recognises VST2 shared libraries (".so" files not inside a ".vst3" bundle),
    lists the standard VST2 folders, describes the plug-ins of a library (each
    plug-in of a shell library separately) and creates Vst2Instance objects.
    Every call into a plug-in runs under the fault guard: a plug-in that crashes
    while it is described or opened is left out or reported as an error.
    Instances are created synchronously on the calling thread.
*/
class Vst2Format final : public juce::AudioPluginFormat
{
public:
    Vst2Format() = default;
    ~Vst2Format() override = default;

    juce::String getName() const override { return "VST2"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& path) override;
    bool fileMightContainThisPluginType (const juce::String& path) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& path) override;
    bool pluginNeedsRescanning (const juce::PluginDescription&) override;
    bool doesPluginStillExist (const juce::PluginDescription&) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& folders, bool recursive,
                                             bool allowAsync = false) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription&, double sampleRate, int blockSize,
                               PluginCreationCallback) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2Format)
};

} // namespace vesperine
