#pragma once

#include <juce_core/juce_core.h>

namespace vesperine
{

/**
    Whether the framework's MP3 decoder, reading the stream from its current
    position to its end, would come to a Layer III frame coded with intensity
    stereo (joint stereo with the intensity bit of the mode extension set, in
    MPEG-1, 2 or 2.5). The decoder writes past the end of its own buffers on
    such frames, so they must be refused before it sees them.

    The stream is walked frame by frame exactly as the decoder finds its
    frames: past a leading ID3 tag, scanning for the next header it accepts,
    jumping over a Xing or Info frame as it does, and from each frame to
    where the next one begins, so that a header-like pattern inside a frame's
    audio data (common in any long file) is not mistaken for a frame. Where
    the decoder's step depends on memory it never filled (a Xing check with
    fewer bytes left than it reads), both ways are followed. The decoder is
    assumed to read from the start onwards, never seeking back, as a file
    decoded once from its start is read.

    The stream is left where it was.
*/
bool mp3UsesIntensityStereo (juce::InputStream& stream);

} // namespace vesperine
