#include "processor/VesperineProcessor.h"

// The framework's VST3 and standalone wrappers create the processor here.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new vesperine::VesperineProcessor();
}
