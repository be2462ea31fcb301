#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "ProcessorTestRig.h"
#include "support/MessageLoop.h"

using namespace vesperine::test;

namespace
{
/** The built Vesperine.vst3, loaded through the framework's VST3 host. */
std::unique_ptr<juce::AudioPluginInstance> loadVesperineVst3 (juce::PluginDescription& description)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, VESPERINE_VST3);

    if (types.isEmpty())
        return {};

    description = *types[0];
    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}
} // namespace

TEST (Vst3Plugin, LoadsReportsItsParametersAndProcessesAudio)
{
    juce::PluginDescription description;
    auto plugin = loadVesperineVst3 (description);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Vesperine");
    EXPECT_TRUE (description.category.contains ("Analyzer")) << description.category;

    const juce::StringArray names { "Role", "Link", "Monitor", "Gain Match", "Match Time", "Delta Trim", "Lock Alignment",
                                    "Probe", "Test Frequency", "Normalise at 1 kHz", "Source", "Probe Level" };
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (64), names[i]) << "parameter " << i;

    EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "Solo");
    EXPECT_EQ (parameters[8]->getCurrentValueAsText().upToFirstOccurrenceOf (".", false, false), "1000");

    plugin->prepareToPlay (48000.0, 256);
    // The plug-in reports its latency as it prepares; the host hears of it through the message loop.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return plugin->getLatencySamples() == 64; }, 5000))
        << "Solo with nothing to run still adds its 64-sample delay";

    // Solo without a plug-in plays its input 64 samples late.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::vector<float> output;
    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, noiseSample (ch, block * 256 + i));
        plugin->processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
            output.push_back (buffer.getSample (0, i));
    }

    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_NEAR (output[i], delayedNoise (0, (std::int64_t) i - 64), 1e-6f) << i;

    plugin->releaseResources();
}

TEST (Vst3Plugin, MarksTheHostsSessionDirtyWhenTheUserResizesItsEditor)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    juce::PluginDescription description;
    auto plugin = loadVesperineVst3 (description);
    ASSERT_NE (plugin, nullptr);

    // The framework's VST3 host turns the plug-in's setDirty on the component
    // handler into a change of non-parameter state.
    struct Ear final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++dirty;
        }
        std::atomic<int> dirty { 0 };
    } ear;
    plugin->addListener (&ear);
    plugin->prepareToPlay (48000.0, 256);

    // A size the user drags the editor's window to is saved with the session,
    // so the host must hear that the session changed.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor->getWidth() > 100; }, 5000));
    editor->setSize (editor->getWidth() + 120, editor->getHeight() + 60);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ear.dirty.load() > 0; }, 10000));

    editor.reset();
    plugin->removeListener (&ear);
    plugin->releaseResources();
}
