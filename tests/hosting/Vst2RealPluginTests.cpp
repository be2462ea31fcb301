/*
 * Takes third-party plug-ins through scanning, creation, processing and state saving, then
 * restores that state in a second instance. A table gives each library's path, its expected name
 * and one parameter to change. The test walks the table and looks the parameter up by name in both
 * instances, so the saved block has to carry the new value across after the first instance is
 * gone. Libraries that are absent are passed over, and the test counts as skipped when none is
 * found.
 */
#include <gtest/gtest.h>

#include "Vst2TestSupport.h"

using namespace vesperine;
using namespace vesperine::test;

// Plug-ins that nobody here wrote, from Debian's dpf-plugins-vst and
// lsp-plugins-vst (installed by scripts/setup.sh).

namespace
{

struct RealPlugin
{
    const char* path;
    const char* name;
    const char* parameter; // one to change and see restored
    // Has to differ from the plug-in's default, or the check on the fresh second instance fails.
    float value;
};

const RealPlugin realPlugins[] = {
    { "/usr/lib/vst/3BandEQ-vst.so", "3 Band EQ", "Low", 0.1f },
    { "/usr/lib/vst/MVerb-vst.so", "MVerb", "Decay", 0.8f },
    { "/usr/lib/vst/lsp-plugins/compressor-stereo.so", "Compressor Stereo", "g_in", 0.3f },
};

// Returns the first parameter whose name matches exactly, or null. The instance owns the result,
// so the pointer must not be used after the instance is destroyed.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

juce::AudioBuffer<float> sine (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f));
    return buffer;
}

} // namespace

TEST (Vst2RealPlugins, LoadDescribeProcessAndRestoreState)
{
    int found = 0;

    for (const auto& plugin : realPlugins)
    {
        const juce::File file (plugin.path);

        if (! file.existsAsFile())
            continue;

        ++found;
        Vst2Format format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, file.getFullPathName());
        ASSERT_EQ (types.size(), 1) << plugin.path;
        EXPECT_EQ (types[0]->name, plugin.name);
        EXPECT_EQ (types[0]->pluginFormatName, "VST2");
        EXPECT_TRUE (types[0]->manufacturerName.isNotEmpty()) << plugin.path;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << plugin.path << ": " << error;

        auto* parameter = findParameter (*instance, plugin.parameter);
        ASSERT_NE (parameter, nullptr) << plugin.path;
        parameter->setValue (plugin.value);

        instance->prepareToPlay (48000.0, 512);
        // Keeps the peak over all eight blocks, 8000 samples or about 167 ms, so a plug-in whose
        // first block is silent because of latency still passes.
        float level = 0.0f;

        for (int block = 0; block < 8; ++block)
        {
            auto buffer = sine (1000); // longer than the prepared block: processed in two pieces
            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
            level = juce::jmax (level, buffer.getMagnitude (0, 1000));
        }

        EXPECT_GT (level, 0.0f) << plugin.path;
        EXPECT_FALSE (asVst2 (*instance).hasFaulted()) << plugin.path;

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        instance->releaseResources();
        instance.reset();

        auto restored = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (restored, nullptr) << plugin.path << ": " << error;
        auto* restoredParameter = findParameter (*restored, plugin.parameter);
        ASSERT_NE (restoredParameter, nullptr);
        // Without this check, a restore that does nothing could pass the comparison below.
        EXPECT_NE (restoredParameter->getValue(), plugin.value) << plugin.path << ": starts from its default";

        restored->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (restoredParameter->getValue(), plugin.value, 1.0e-3f) << plugin.path;
    }

    if (found == 0)
        GTEST_SKIP() << "Debian's dpf-plugins-vst and lsp-plugins-vst are not installed";
}
