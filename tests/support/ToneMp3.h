#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace vesperine::test
{

/** How the frames of toneMp3 code their channels: one channel, two, or two
    in joint stereo as mid and side or with intensity stereo (the header's
    mode extension; the data is the same). */
enum class Mp3Channels
{
    mono,
    stereo,
    midSide,
    intensity
};

/** MPEG-1 Layer III frames (48 kHz, 64 kbit/s) whose granules each hold one
    spectral line in every channel, coded as the simplest "count1"
    quadruples: a tone of about 440 Hz, then silentFrames frames that hold
    none: digital silence. Enough of the format to be decoded, with no
    encoder.
*/
inline juce::MemoryBlock toneMp3 (int frames, int silentFrames = 0, Mp3Channels channels = Mp3Channels::mono)
{
    constexpr int frameBytes = 144 * 64000 / 48000; // 192, no padding
    juce::MemoryOutputStream out;

    struct BitWriter
    {
        std::vector<std::uint8_t>& bytes;
        int bit = 0;

        void put (std::uint32_t value, int count)
        {
            for (int i = count - 1; i >= 0; --i, ++bit)
                if ((value >> i) & 1u)
                    bytes[(size_t) (bit / 8)] |= (std::uint8_t) (0x80 >> (bit % 8));
        }
    };

    // Per granule: quadruples 0 and 1 empty (code 1111 each), quadruple 2 with
    // a +1 in its third place (code 1101, sign bit 0): line 10 of 576.
    constexpr int granuleBits = 4 + 4 + 4 + 1;

    for (int f = 0; f < frames + silentFrames; ++f)
    {
        const bool tone = f < frames;
        const int granuleData = tone ? granuleBits : 0;
        std::vector<std::uint8_t> frame ((size_t) frameBytes, 0);
        BitWriter w { frame };

        w.put (0xFFFB, 16); // sync, MPEG-1, Layer III, no CRC
        w.put (0x5, 4);     // 64 kbit/s
        w.put (0x1, 2);     // 48 kHz
        w.put (0, 2);       // no padding, private bit

        switch (channels)
        {
            case Mp3Channels::mono: w.put (0xC, 4); break;      // single channel
            case Mp3Channels::stereo: w.put (0x0, 4); break;    // stereo
            case Mp3Channels::midSide: w.put (0x6, 4); break;   // joint stereo, mid and side
            case Mp3Channels::intensity: w.put (0x5, 4); break; // joint stereo, intensity
        }

        w.put (0, 4); // copyright, original, emphasis

        const int count = channels == Mp3Channels::mono ? 1 : 2;
        w.put (0, 9);                  // main data begins in this frame
        w.put (0, count == 1 ? 5 : 3); // private bits
        w.put (0, 4 * count);          // scale factor selection

        for (int part = 0; part < 2 * count; ++part) // granule by granule, channel by channel
        {
            w.put (granuleData, 12); // part2_3_length
            w.put (0, 9);            // big values
            w.put (200, 8);          // global gain
            w.put (0, 4);            // scale factor compression: no scale factors
            w.put (0, 1);            // long blocks
            w.put (0, 15);           // table selection
            w.put (0, 4);            // region 0 count
            w.put (0, 3);            // region 1 count
            w.put (0, 1);            // preflag
            w.put (0, 1);            // scale factor scale
            w.put (1, 1);            // count1 table B
        }

        for (int part = 0; part < 2 * count && tone; ++part)
        {
            w.put (0xF, 4);
            w.put (0xF, 4);
            w.put (0xD, 4);
            w.put (0, 1);
        }

        out.write (frame.data(), frame.size());
    }

    return out.getMemoryBlock();
}

} // namespace vesperine::test
