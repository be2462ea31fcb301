/*
 * Brings a hosted plug-in's buses and block size into the form the rigs work with, before the
 * plug-in is prepared.
 */
#include "hosting/HostedLayout.h"

namespace vesperine
{

int hostedBlockSize (int blockSize) noexcept
{
    // A request for 16 samples gives 32.
    return juce::jlimit (32, 1 << 20, blockSize);
}

void configureHostedLayout (juce::AudioPluginInstance& instance)
{
    auto layout = instance.getBusesLayout();

    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) = juce::AudioChannelSet::disabled();

    for (int i = 1; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = juce::AudioChannelSet::disabled();

    // The plug-in may refuse this, so each candidate below starts from the layout it really has.
    instance.setBusesLayout (layout);

    // The candidates write to bus 0 in both directions, which must exist.
    if (instance.getBusCount (true) == 0 || instance.getBusCount (false) == 0)
        return;

    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> candidates[] { { Set::stereo(), Set::stereo() },
                                             { Set::mono(), Set::stereo() },
                                             { Set::mono(), Set::mono() } };

    for (const auto& [in, out] : candidates)
    {
        auto candidate = instance.getBusesLayout();
        candidate.inputBuses.getReference (0) = in;
        candidate.outputBuses.getReference (0) = out;

        // The first layout accepted ends the search; if none is, the main buses stay as they were.
        if (candidate.inputBuses.size() == instance.getBusCount (true)
            && candidate.outputBuses.size() == instance.getBusCount (false)
            && instance.checkBusesLayoutSupported (candidate)
            && instance.setBusesLayout (candidate))
            return;
    }
}

} // namespace vesperine
