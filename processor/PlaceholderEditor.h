#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

/** A plain window that stands in for the processor's editor: it names the
    product and its version and nothing more.
*/
class PlaceholderEditor final : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& processor);

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};

} // namespace vesperine
