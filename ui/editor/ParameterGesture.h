#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

/** Sets a choice parameter to choice `choice` as one complete host gesture:
    begin, the normalised value with the host told, end. A parameter that the
    tree does not hold is left alone. Message thread.
*/
inline void setChoiceAsGesture (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId,
                                int choice)
{
    auto* parameter = parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) choice));
    parameter->endChangeGesture();
}

} // namespace vesperine
