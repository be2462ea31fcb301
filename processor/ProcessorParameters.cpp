/*
 * Defines the plug-in's automatable parameters and caches direct pointers to their live values.
 * createParameterLayout builds each parameter through the small make functions, and a value tree
 * state made from that layout then owns them. ParameterValues looks the same IDs up in that state,
 * so it has to be constructed after the state and must not outlive it. An ID missing from the
 * layout would leave a null pointer there, which the read functions dereference unchecked.
 */
#include "processor/ProcessorParameters.h"

#include "processor/ParameterRanges.h"

namespace vesperine
{

namespace
{
// A skew of 1 is linear, and one below 1 gives the low end more of the control's travel. With skew
// 0.5, position 0.5 maps to 0.5 ^ (1 / 0.5) = 0.25, a quarter of the way from low to high.
std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id,
                                                               const juce::String& name,
                                                               FloatParameterRange range,
                                                               float interval,
                                                               float skew,
                                                               const juce::String& label)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                        name,
                                                        juce::NormalisableRange<float> { range.low, range.high, interval, skew },
                                                        range.fallback,
                                                        juce::AudioParameterFloatAttributes().withLabel (label));
}

// Every switch built here starts off.
std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false);
}
} // namespace

// The default is a zero-based index into the choices, not the number a label may show.
std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id,
                                                                 const juce::String& name,
                                                                 const juce::StringArray& choices,
                                                                 int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

// The order of the add calls sets the indices, so inserting an entry shifts all later ones.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The order must match the Role enum, because currentRole casts the index straight to it.
    // Index 2 makes Solo the default.
    layout.add (makeChoiceParameter (role, "Role", { "A - Pre (tap)", "B - Post (return)", "Solo" }, 2));
    // The raw value is the index, so link "1" reads as 0.
    layout.add (makeChoiceParameter (link, "Link", { "1", "2", "3", "4", "5", "6", "7", "8" }, 0));
    layout.add (makeChoiceParameter (monitor, "Monitor", { "Processed", "Reference", "Delta" }, 0));
    layout.add (makeChoiceParameter (match, "Gain Match", { "Off", "Loudness (LUFS)", "RMS", "Best Null (LS)" }, 1));
    layout.add (makeFloatParameter (matchTime, "Match Time", matchTimeRange, 0.01f, 0.5f, "s"));
    layout.add (makeFloatParameter (deltaTrim, "Delta Trim", deltaTrimRange, 0.1f, 1.0f, "dB"));
    layout.add (makeBoolParameter (lock, "Lock Alignment"));
    // The order must match ProbeKind.
    layout.add (makeChoiceParameter (probe, "Probe", { "Off", "Sine", "Pink noise" }, 0));
    // The skew is a constant worked out for 20 to 20000 Hz, so changing the ends of the range
    // moves the midpoint away from 632 Hz until it is recalculated.
    layout.add (makeFloatParameter (toneHz, "Test Frequency", toneHzRange, 0.01f, toneHzSkew, "Hz"));
    layout.add (makeBoolParameter (normalise, "Normalise at 1 kHz"));
    // The order must match the Source enum, since currentSource casts the index and clamps it to 0
    // to 2. A fourth choice would read as "Audio file" unless that limit grows too.
    layout.add (makeChoiceParameter (source, "Source", { "Test bench", "Live", "Audio file" }, 0));
    layout.add (makeFloatParameter (probeLevel, "Probe Level", probeLevelRange, 0.1f, 1.0f, "dBFS"));

    return layout;
}

//==============================================================================
ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& parameters)
    : role (parameters.getRawParameterValue (ParameterIds::role)),
      link (parameters.getRawParameterValue (ParameterIds::link)),
      monitor (parameters.getRawParameterValue (ParameterIds::monitor)),
      match (parameters.getRawParameterValue (ParameterIds::match)),
      matchTime (parameters.getRawParameterValue (ParameterIds::matchTime)),
      deltaTrim (parameters.getRawParameterValue (ParameterIds::deltaTrim)),
      lock (parameters.getRawParameterValue (ParameterIds::lock)),
      probe (parameters.getRawParameterValue (ParameterIds::probe)),
      probeLevel (parameters.getRawParameterValue (ParameterIds::probeLevel)),
      toneHz (parameters.getRawParameterValue (ParameterIds::toneHz)),
      source (parameters.getRawParameterValue (ParameterIds::source))
{
}

} // namespace vesperine
