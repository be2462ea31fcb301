#pragma once

#include "fixtures/FixtureProcessors.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** What the hosting tests share: a plug-in format that makes the in-process
    fixtures from their descriptions, and a few fixtures of their own.
*/
namespace vesperine::test
{

//==============================================================================
/** A format named "Fixture" that creates fixtures by name: a description whose
    fileOrIdentifier is "fixture:<name>" is made by the maker added under <name>.
*/
class FixtureFormat final : public juce::AudioPluginFormat
{
public:
    using Maker = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

    void add (const juce::String& fixtureName, Maker maker) { makers[fixtureName] = std::move (maker); }
    void remove (const juce::String& fixtureName) { makers.erase (fixtureName); }

    juce::String getName() const override { return "Fixture"; }

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& id) override
    {
        if (auto it = makers.find (nameOf (id)); it != makers.end())
            results.add (new juce::PluginDescription (it->second()->getPluginDescription()));
    }

    bool fileMightContainThisPluginType (const juce::String& id) override { return id.startsWith ("fixture:"); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& id) override { return nameOf (id); }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription& d) override { return makers.count (nameOf (d.fileOrIdentifier)) > 0; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    /** How many instances this format has made. */
    int created = 0;

protected:
    void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
    {
        auto it = makers.find (nameOf (d.fileOrIdentifier));

        if (it == makers.end())
        {
            callback (nullptr, "there is no fixture called " + nameOf (d.fileOrIdentifier));
            return;
        }

        ++created;
        callback (it->second(), {});
    }

private:
    static juce::String nameOf (const juce::String& id) { return id.fromFirstOccurrenceOf ("fixture:", false, false); }

    std::map<juce::String, Maker> makers;
};

//==============================================================================
/** A plain hosted parameter with a value. */
class TestParameter final : public juce::HostedAudioProcessorParameter
{
public:
    explicit TestParameter (juce::String parameterName) : parameterName (std::move (parameterName)) {}

    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName (int maximumLength) const override { return parameterName.substring (0, maximumLength); }
    juce::String getLabel() const override { return "dB"; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    juce::String getParameterID() const override { return parameterName; }

    float value = 0.5f;

private:
    juce::String parameterName;
};

/** A pass-through fixture with a given number of parameters "P0", "P1", ... */
class ParameterFixture final : public fixtures::FixtureInstance
{
public:
    ParameterFixture (const juce::String& fixtureName, int numParameters) : FixtureInstance (fixtureName)
    {
        for (int i = 0; i < numParameters; ++i)
            addHostedParameter (std::make_unique<TestParameter> ("P" + juce::String (i)));
    }
};

/** Passes audio through and keeps a copy of the last block it was given. */
class RecorderFixture final : public fixtures::FixtureInstance
{
public:
    RecorderFixture() : FixtureInstance ("Recorder") {}
    void processFixture (juce::AudioBuffer<float>& buffer, int) override { seen.makeCopyOf (buffer); }

    juce::AudioBuffer<float> seen;
};

/** A plug-in with the buses it is given, accepting the layouts the predicate
    accepts. Its main output's first channel is its main input's first channel,
    and its second (when it has one) the same, inverted.
*/
class LayoutFixture final : public ProcessorDefaults<juce::AudioPluginInstance>
{
public:
    using Accepts = std::function<bool (const BusesLayout&)>;
    using Buses = BusesProperties;

    LayoutFixture (const BusesProperties& buses, Accepts acceptsLayout)
        : ProcessorDefaults (buses), accepts (std::move (acceptsLayout))
    {
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = "Layout";
        d.pluginFormatName = "Fixture";
        d.fileOrIdentifier = "fixture:Layout";
    }

    bool isBusesLayoutSupported (const BusesLayout& l) const override { return accepts (l); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (buffer.getNumChannels() > 1)
        {
            buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
            buffer.applyGain (1, 0, buffer.getNumSamples(), -1.0f);
        }
    }

    const juce::String getName() const override { return "Layout"; }

private:
    Accepts accepts;
};

//==============================================================================
/** A format manager holding a fixture format with the usual fixtures and the
    framework's VST3 format.
*/
struct FixtureHost
{
    FixtureHost()
    {
        fixtures = new FixtureFormat();
        fixtures->add ("Gain", [] { return std::make_unique<fixtures::GainFixture> (2.0f); });
        fixtures->add ("Polarity", [] { return std::make_unique<fixtures::PolarityFixture>(); });
        fixtures->add ("Tanh clipper", [] { return std::make_unique<fixtures::TanhClipperFixture>(); });
        fixtures->add ("Two", [] { return std::make_unique<ParameterFixture> ("Two", 2); });
        fixtures->add ("Three", [] { return std::make_unique<ParameterFixture> ("Three", 3); });
        formats.addFormat (fixtures);
        formats.addFormat (new juce::VST3PluginFormat());
    }

    /** A fixture made through the format manager, as a chain would make it. */
    std::unique_ptr<juce::AudioPluginInstance> make (const juce::String& fixtureName)
    {
        juce::PluginDescription d;
        d.pluginFormatName = "Fixture";
        d.fileOrIdentifier = "fixture:" + fixtureName;
        juce::String error;
        return formats.createPluginInstance (d, 48000.0, 512, error);
    }

    juce::AudioPluginFormatManager formats;
    FixtureFormat* fixtures = nullptr;
};

/** A buffer of seeded noise at about -12 dBFS. */
inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, juce::int64 seed = 42)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);

    return buffer;
}

/** The largest absolute difference between one channel of two buffers. */
inline float maxDifference (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b,
                            int channelB, float gainB = 1.0f)
{
    float worst = 0.0f;

    for (int i = 0; i < a.getNumSamples(); ++i)
        worst = juce::jmax (worst, std::abs (a.getSample (channelA, i) - gainB * b.getSample (channelB, i)));

    return worst;
}

} // namespace vesperine::test
