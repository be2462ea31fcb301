#include "engine/measurements/Mp3FrameWalk.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

namespace vesperine
{

namespace
{
/** The decoder reads through a buffer of this size; the walk reads the same
    way, so that where the stream counts as exhausted matches. */
constexpr int decoderBufferBytes = 8192;

/** How far past its starting point the decoder looks for a frame header
    before it gives up for good. */
constexpr juce::int64 decoderScanBytes = 32768;

/** How many bytes the decoder reads to look for a Xing or Info frame. */
constexpr int vbrTagBytes = 194;

/** A frame header as the decoder's scan accepts it: sync bits, a layer, a
    bit rate and a sampling rate it knows, and an emphasis that exists. Once
    a frame was decoded, only headers of the same layer. */
bool decoderAcceptsHeader (juce::uint32 header, int layer) noexcept
{
    const auto headerLayer = (int) (4 - ((header >> 17) & 3));

    return (header & 0xffe00000) == 0xffe00000 && headerLayer != 4 && (layer <= 0 || headerLayer == layer)
        && ((header >> 12) & 15) != 15 && ((header >> 10) & 3) != 3 && (header & 3) != 2;
}

bool usesIntensityStereo (juce::uint32 header) noexcept
{
    const auto layer = (int) (4 - ((header >> 17) & 3));
    const auto mode = (header >> 6) & 3;
    const auto modeExtension = (header >> 4) & 3;
    return layer == 3 && mode == 1 && (modeExtension & 1) != 0;
}

/** The bytes that follow the header, as the decoder counts them; 0 for a
    header without a bit rate ("free format"), which the decoder cannot
    decode and stops at. */
int frameBytesAfterHeader (juce::uint32 header) noexcept
{
    static constexpr int kilobits[2][3][16] = {
        { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
          { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
          { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
        { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
          { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
    };
    static constexpr int frequencies[] = { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };

    const bool mpeg25 = (header & (1u << 20)) == 0;
    const int lsf = mpeg25 ? 1 : ((header & (1u << 19)) != 0 ? 0 : 1);
    const auto layer = (int) (4 - ((header >> 17) & 3));
    const auto frequency = frequencies[(int) ((header >> 10) & 3) + (mpeg25 ? 6 : lsf * 3)];
    const auto bitrateIndex = (int) ((header >> 12) & 15);
    const auto padding = (int) ((header >> 9) & 1);

    if (bitrateIndex == 0)
        return 0;

    switch (layer)
    {
        case 1: return (((kilobits[lsf][0][bitrateIndex] * 12000) / frequency + padding) * 4) - 4;
        case 2: return (kilobits[lsf][1][bitrateIndex] * 144000) / frequency + (padding - 4);
        default: return (kilobits[lsf][2][bitrateIndex] * 144000) / (frequency << lsf) + (padding - 4);
    }
}

/** Where the decoder's scan from the stream's position finds a header it
    accepts, as an offset from that position; -1 when it finds none. The
    stream is left where it was. */
int scanForHeader (juce::InputStream& in, int layer)
{
    const auto start = in.getPosition();
    int offset = -3;
    juce::uint32 header = 0;

    for (;;)
    {
        if (in.isExhausted() || in.getPosition() > start + decoderScanBytes)
        {
            offset = -1;
            break;
        }

        header = (header << 8) | (juce::uint8) in.readByte();

        if (offset >= 0 && decoderAcceptsHeader (header, layer))
            break;

        ++offset;
    }

    in.setPosition (start);
    return offset;
}

/** What the decoder's check for a Xing or Info frame at the stream's
    position does: jump bytes ahead, never, or perhaps (when fewer bytes are
    left than it reads, it looks at memory it never filled). */
struct VbrTagCheck
{
    int jump = 0;        // 0: no jump
    bool certain = true; // false: the decoder may jump or not
};

VbrTagCheck checkVbrTag (juce::InputStream& in)
{
    static constexpr short kilobits[2][16] = {
        { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1 },
        { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1 },
    };
    static constexpr int rates[3][4] = { { 22050, 24000, 16000, -1 },
                                         { 44100, 48000, 32000, -1 },
                                         { 11025, 12000, 8000, -1 } };

    const auto start = in.getPosition();
    juce::uint8 data[vbrTagBytes] = {};
    const int got = in.read (data, vbrTagBytes);
    in.setPosition (start);

    // With fewer than a header's bytes left, no frame can follow wherever
    // the decoder goes.
    if (got < 4 || ((data[1] >> 1) & 3) != 1)
        return {};

    const int type = (data[1] >> 3) & 1;
    const int mode = (data[3] >> 6) & 3;
    const int rate = (data[1] >> 4) == 0xe ? rates[2][(data[2] >> 2) & 3] : rates[type][(data[2] >> 2) & 3];
    const int tagAt = type != 0 ? (mode != 3 ? 36 : 21) : (mode != 3 ? 21 : 13);
    const int jump = std::max (((type + 1) * 72000 * kilobits[type][(data[2] >> 4) & 15]) / rate, 1);

    if (tagAt + 4 > got)
        return { jump, false };

    const auto* tag = data + tagAt;
    const bool found = (tag[0] == 'X' && tag[1] == 'i' && tag[2] == 'n' && tag[3] == 'g')
                    || (tag[0] == 'I' && tag[1] == 'n' && tag[2] == 'f' && tag[3] == 'o');
    return { found ? jump : 0, true };
}

/** Where the decoder starts: past an ID3v2 tag at the stream's position,
    skipped as the decoder skips it. */
juce::int64 skipId3 (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const auto firstWord = (juce::uint32) in.readInt();

    if ((firstWord & 0xffffff) == 0x334449) // "ID3"
    {
        juce::uint8 size[6];

        if (in.read (size, 6) == 6 && size[0] != 0xff && ((size[2] | size[3] | size[4] | size[5]) & 0x80) == 0)
        {
            in.skipNextBytes ((juce::int64) (((juce::uint32) size[2] << 21) | ((juce::uint32) size[3] << 14)
                                             | ((juce::uint32) size[4] << 7) | (juce::uint32) size[5]));
            return in.getPosition();
        }
    }

    return start;
}

/** The decoder between two frames: where its next scan starts, the layer of
    the frames decoded so far (0 before the first), whether it has yet to
    finish a frame or skip anything (it then checks for a Xing frame at every
    step), and whether it skipped bytes before the last frame (it then checks
    once more). */
struct DecoderPlace
{
    juce::int64 position;
    int layer;
    bool fresh;
    bool checksTag;

    auto key() const { return std::tuple (position, layer, fresh, checksTag); }
};
} // namespace

bool mp3UsesIntensityStereo (juce::InputStream& stream)
{
    const auto original = stream.getPosition();
    bool found = false;

    {
        juce::BufferedInputStream in (stream, decoderBufferBytes);
        const auto end = stream.getTotalLength(); // -1 when unknown
        std::vector<DecoderPlace> pending { { skipId3 (in), 0, true, true } };
        std::set<decltype (pending.front().key())> seen;

        while (! pending.empty() && ! found)
        {
            auto place = pending.back();
            pending.pop_back();

            // Every step moves forward: a place met twice leads where it led
            // before, and no frame begins past the end.
            if ((end >= 0 && place.position >= end) || ! seen.insert (place.key()).second)
                continue;

            in.setPosition (place.position);
            const int offset = scanForHeader (in, place.layer);

            if (place.fresh || place.checksTag)
            {
                place.checksTag = false;
                const auto tag = checkVbrTag (in);

                if (tag.jump > 0)
                    pending.push_back ({ place.position + tag.jump, place.layer, place.fresh, false });

                if (tag.jump > 0 && tag.certain)
                    continue;
            }

            if (offset < 0)
                continue;

            if (offset > 0)
            {
                place.checksTag = true;
                place.fresh = false;
            }

            const auto headerAt = place.position + offset;
            in.setPosition (headerAt);
            const auto header = (juce::uint32) in.readIntBigEndian();
            const auto layer = (int) (4 - ((header >> 17) & 3));

            if (usesIntensityStereo (header))
            {
                found = true;
                break;
            }

            // A frame the decoder cannot size ends its reading; the next
            // header is looked at all the same, which only errs on the safe side.
            const int bytes = frameBytesAfterHeader (header);

            if (bytes == 0)
                pending.push_back ({ headerAt + 4, layer, place.fresh, place.checksTag });
            else
                pending.push_back ({ headerAt + 4 + bytes, layer, false, place.checksTag });
        }
    }

    stream.setPosition (original);
    return found;
}

} // namespace vesperine
