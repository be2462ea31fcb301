#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesperine
{

/** Gives a hosted plug-in the one bus layout that measuring uses.

    Every bus but the first input and the first output is switched off; the main
    buses then get the first of stereo in / stereo out, mono in / stereo out and
    mono in / mono out that the plug-in accepts. A plug-in without an input or an
    output bus only has its other buses switched off. The instance is not
    prepared: prepare it afterwards.

    Call it on the thread that owns the instance, before the instance is used.
*/
void configureHostedLayout (juce::AudioPluginInstance& instance);

/** The block size a hosted plug-in is prepared with: the one asked for, held to
    32 .. 1048576 as the Inspector holds it. A block size comes from the host or
    from the bench link; one of a billion would have every plug-in and rig
    allocate gigabytes of working buffers.
*/
int hostedBlockSize (int blockSize) noexcept;

} // namespace vesperine
