#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace vesperine
{

/** The IDs of the processor's twelve host-automatable parameters. */
namespace ParameterIds
{
inline constexpr const char* role = "role";
inline constexpr const char* link = "link";
inline constexpr const char* monitor = "monitor";
inline constexpr const char* match = "match";
inline constexpr const char* matchTime = "matchTime";
inline constexpr const char* deltaTrim = "deltaTrim";
inline constexpr const char* lock = "lock";
inline constexpr const char* probe = "probe";
inline constexpr const char* toneHz = "toneHz";
inline constexpr const char* normalise = "normalise";
inline constexpr const char* source = "source";
inline constexpr const char* probeLevel = "probeLevel";
} // namespace ParameterIds

/** Values of the `role` parameter. */
enum class Role
{
    a = 0,   // "A - Pre (tap)": in front of the chain under test
    b = 1,   // "B - Post (return)": behind it
    solo = 2 // runs the chain itself
};

/** A and B meet over a link; Solo stands alone. */
constexpr bool usesLink (Role role) noexcept
{
    return role == Role::a || role == Role::b;
}

/** Values of the `source` parameter: what Solo measures a plug-in with. */
enum class Source
{
    testBench = 0, // "Test bench": a copy measured in the background
    live = 1,      // "Live": the audio passing through
    audioFile = 2  // "Audio file": a file played through a copy
};

/** Values of the `probe` parameter and of a link slot's probe kind. */
enum ProbeKind
{
    probeOff = 0,
    probeSine = 1,
    probePink = 2
};

/** The skew that puts 632 Hz at the middle of the test frequency's range:
    log (0.5) / log ((632 - 20) / (20000 - 20)), kept as a constant.
*/
inline constexpr float toneHzSkew = 0.19885139f;

/** Builds a choice parameter with version hint 1 and the default attributes. */
std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id,
                                                                 const juce::String& name,
                                                                 const juce::StringArray& choices,
                                                                 int defaultIndex);

/** The twelve parameters, in the host's index order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

//==============================================================================
/** The raw values of the parameters the audio path reads, cached once so that
    the audio thread never looks a parameter up by name. `normalise` is only
    the editor's business and is not cached.
*/
struct ParameterValues
{
    explicit ParameterValues (juce::AudioProcessorValueTreeState& parameters);

    std::atomic<float>* role;
    std::atomic<float>* link;
    std::atomic<float>* monitor;
    std::atomic<float>* match;
    std::atomic<float>* matchTime;
    std::atomic<float>* deltaTrim;
    std::atomic<float>* lock;
    std::atomic<float>* probe;
    std::atomic<float>* probeLevel;
    std::atomic<float>* toneHz;
    std::atomic<float>* source;

    /** A choice or float read as the nearest integer (the audio path's rule). */
    static int nearest (const std::atomic<float>* value) noexcept
    {
        return juce::roundToInt (value->load (std::memory_order_relaxed));
    }

    static float read (const std::atomic<float>* value) noexcept
    {
        return value->load (std::memory_order_relaxed);
    }

    /** The role and the source held to their choices, as the audio path reads them. */
    Role currentRole() const noexcept { return (Role) juce::jlimit (0, 2, nearest (role)); }
    Source currentSource() const noexcept { return (Source) juce::jlimit (0, 2, nearest (source)); }
};

} // namespace vesperine
