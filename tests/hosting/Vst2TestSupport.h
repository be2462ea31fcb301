#pragma once

#include "fixtures/vst2/FixtureCommon.h"
#include "hosting/vst2/Vst2Format.h"
#include "hosting/vst2/Vst2Instance.h"

#include <iostream>
#include <sstream>

namespace vesperine::test
{

/** A test plug-in's library, e.g. fixtureFile ("gain"). */
inline juce::File vst2Fixture (const juce::String& kind)
{
    return juce::File (VESPERINE_FIXTURE_VST2_DIR).getChildFile ("fixture_" + kind + ".so");
}

/** A fresh folder, deleted with everything in it when the test ends. */
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("vesperine-test");
};

inline juce::PluginDescription describeFile (const juce::File& file)
{
    juce::PluginDescription description;
    description.fileOrIdentifier = file.getFullPathName();
    description.pluginFormatName = "VST2";
    return description;
}

/** Creates a VST2 instance of a library's first (or given) plug-in. */
inline std::unique_ptr<juce::AudioPluginInstance> createVst2 (const juce::File& file, juce::String& error,
                                                              double rate = 48000.0, int block = 512, int index = 0)
{
    Vst2Format format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());
    const auto description = index < types.size() ? *types[index] : describeFile (file);
    return format.createInstanceFromDescription (description, rate, block, error);
}

inline Vst2Instance& asVst2 (juce::AudioPluginInstance& instance)
{
    return dynamic_cast<Vst2Instance&> (instance);
}

/** What the test plug-in behind an instance has seen (asked of it directly). */
inline fixture::Log& fixtureLog (juce::AudioPluginInstance& instance)
{
    auto* effect = asVst2 (instance).getEffect();
    return *reinterpret_cast<fixture::Log*> (effect->dispatcher (effect, vst2::effVendorSpecific, fixture::logRequest, 0, nullptr, 0.0f));
}

/** Makes the test plug-in behind an instance call the host callback. */
inline std::intptr_t callHost (juce::AudioPluginInstance& instance, std::int32_t opcode, std::int32_t index = 0,
                               std::intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    auto* effect = asVst2 (instance).getEffect();
    fixture::HostCall call { opcode, index, value, ptr, opt, 0 };
    effect->dispatcher (effect, vst2::effVendorSpecific, fixture::hostRequest, 0, &call, 0.0f);
    return call.result;
}

/** Collects what the framework's debug output writes (standard error on Linux). */
struct CapturedDebugOutput
{
    CapturedDebugOutput() : previous (std::cerr.rdbuf (text.rdbuf())) {}
    ~CapturedDebugOutput() { std::cerr.rdbuf (previous); }

    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (juce::String (text.str()));
        result.removeEmptyStrings();
        return result;
    }

    std::stringstream text;
    std::streambuf* previous;
};

inline juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);

    return buffer;
}

} // namespace vesperine::test
