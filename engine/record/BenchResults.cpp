/*
 * Turns a measurement record into a flat byte message and back, and copies such records in memory.
 * A single field list, visitFields, is walked by three visitors: WireWriter sends, WireParser
 * fills a record through the bounds-checked WireReader, and SafetyPass clamps counts and replaces
 * non-finite numbers. Reading goes in a fixed order: header, fields into a fresh record, failure
 * check, leftover check, safety pass, and only then assignment to the caller's record. Copying
 * takes another path: raw byte ranges around the strings, then the strings one by one.
 */
#include "engine/record/BenchResults.h"
#include "engine/record/SafeValues.h"
#include "platform/OutsideBytes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <type_traits>

namespace vesperine
{

namespace
{
//==============================================================================
// Byte ranges of the record that hold no string: they are copied and sent raw.
struct RawRange
{
    // Byte offsets from the start of the record; end is one past the last byte, so a range holds
    // end - begin bytes.
    size_t begin, end;
};

// Nested offsets are built by adding: the sweep starts at 62520, so a member 8 bytes into it would
// lie at 62528 of the whole record.
constexpr size_t sweepAt = offsetof (BenchResults, settingSweep);
constexpr size_t fileAt = offsetof (BenchResults, audioFile);

// The gaps between these ranges are exactly the strings: parameterName, valueTexts, and the file's
// texts from fileName up to seconds. A new string member needs a new gap here and its own
// assignment in operator=; left inside a range, its internal pointer would be copied as plain
// bytes.
constexpr RawRange copyRanges[] = {
    { 0, sweepAt + offsetof (SettingSweepResult, parameterName) },
    { sweepAt + offsetof (SettingSweepResult, stepCount), sweepAt + offsetof (SettingSweepResult, valueTexts) },
    { sweepAt + offsetof (SettingSweepResult, valueNormalised), fileAt + offsetof (AudioFileResult, fileName) },
    { fileAt + offsetof (AudioFileResult, seconds), sizeof (BenchResults) },
};

// Any object may be viewed through unsigned char, which is what makes this cast legal for reaching
// the raw bytes.
unsigned char* bytesOf (BenchResults& r) noexcept { return reinterpret_cast<unsigned char*> (&r); }
const unsigned char* bytesOf (const BenchResults& r) noexcept { return reinterpret_cast<const unsigned char*> (&r); }

//==============================================================================
/** Reads the wire form from a byte range, refusing anything that runs past
    its end. Once a read has failed every later read fails too.
*/
class WireReader
{
public:
    // Null data counts as zero bytes, so the first read is refused as cut short instead of
    // touching the pointer.
    WireReader (const void* data, size_t size) noexcept
        : bytes (static_cast<const unsigned char*> (data)), numBytes (data != nullptr ? size : 0)
    {
    }

    bool ok() const noexcept { return refusal == RecordRefusal::none; }
    // Tells only where the position stands; after a failed read it may be false or true, so ok()
    // has to be asked first.
    bool atEnd() const noexcept { return position == numBytes; }

    /** The check that failed first; none while every read succeeded. */
    RecordRefusal firstRefusal() const noexcept { return refusal; }

    // Copies size bytes as they are, with no change of byte order. When the read is refused, dest
    // keeps what it held.
    bool raw (void* dest, size_t size) noexcept
    {
        if (! take (size))
            return false;

        // take has already moved the position past the field, so the field starts size bytes back.
        std::memcpy (dest, bytes + position - size, size);
        return true;
    }

    bool int32 (std::int32_t& value) noexcept
    {
        std::uint32_t bits = 0;
        if (! raw (&bits, sizeof (bits)))
            return false;

        // The wire is little-endian: the bytes 56 58 41 4D give 0x4D415856, which is the magic.
        // Only a big-endian host swaps.
        value = (std::int32_t) juce::ByteOrder::swapIfBigEndian (bits);
        return true;
    }

    bool float32 (float& value) noexcept
    {
        std::int32_t bits = 0;
        if (! int32 (bits))
            return false;

        // Moves the bit pattern without converting the number. NaN and infinity pass through here
        // and are replaced later by the safety pass.
        std::memcpy (&value, &bits, sizeof (value));
        return true;
    }

    bool float64 (double& value) noexcept
    {
        std::uint64_t bits = 0;
        if (! raw (&bits, sizeof (bits)))
            return false;

        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (&value, &bits, sizeof (value));
        return true;
    }

    bool boolean (std::uint8_t& value) noexcept
    {
        std::uint8_t byte = 0;
        if (! raw (&byte, 1))
            return false;

        // Any non-zero byte becomes 1, so a flag read as 0x80 is stored as 1.
        value = byte != 0 ? 1 : 0;
        return true;
    }

    /** A UTF-8 string and its terminating zero, which must lie inside the
        data; text that is not well-formed UTF-8 fails the read (the
        framework counts and decodes such text wrongly downstream).
    */
    bool string (juce::String& value)
    {
        // This read does not go through take, so it must test for an earlier failure itself;
        // otherwise a text could still succeed after a refused field.
        if (! ok())
            return false;

        const auto* start = bytes + position;
        // The search is limited to the bytes that remain, so a text without its zero is refused
        // and not followed past the end.
        const auto* zero = static_cast<const unsigned char*> (std::memchr (start, 0, numBytes - position));

        if (zero == nullptr)
            return fail (RecordRefusal::textUnterminated);

        const auto length = (size_t) (zero - start);

        // Checked before the string is built, so value is unchanged when the text is refused.
        if (! isValidUtf8 (start, length))
            return fail (RecordRefusal::textNotUtf8);

        value = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);
        // The extra one steps over the terminator: "abc" has length 3 and moves the position by 4.
        // An empty text moves it by 1.
        position += length + 1;
        return true;
    }

private:
    // Reserves size bytes by moving the position, or records a refusal and leaves the position
    // where it was.
    bool take (size_t size) noexcept
    {
        if (! ok())
            return false;

        // Compares with what remains instead of adding to the position, which could overflow for a
        // huge size. The subtraction cannot wrap because position never exceeds numBytes. With 10
        // bytes and position 8, a 4-byte read finds 2 left and is refused.
        if (numBytes - position < size)
            return fail (RecordRefusal::cutShort);

        position += size;
        return true;
    }

    // Keeps the first reason and ignores later ones; it returns false so that a caller can refuse
    // and return in one statement.
    bool fail (RecordRefusal why) noexcept
    {
        if (refusal == RecordRefusal::none)
            refusal = why;

        return false;
    }

    const unsigned char* bytes;
    size_t numBytes;
    size_t position = 0;
    RecordRefusal refusal = RecordRefusal::none;
};

//==============================================================================
template <typename Number>
void makeFinite (Number& value, Number replacement) noexcept
{
    // False for NaN and for both infinities; every finite value is kept, however large.
    if (! std::isfinite (value))
        value = replacement;
}

// The array overloads peel off one dimension per call until the scalar one is reached. Each must
// stay declared below the one it calls, because for float and double no later overload would be
// found. Number is deduced from both arguments, so a double array needs a double replacement.
template <typename Number, size_t count>
void makeFinite (Number (&values)[count], Number replacement) noexcept
{
    for (auto& v : values)
        makeFinite (v, replacement);
}

template <typename Number, size_t rows, size_t count>
void makeFinite (Number (&values)[rows][count], Number replacement) noexcept
{
    for (auto& row : values)
        makeFinite (row, replacement);
}

template <typename Number, size_t planes, size_t rows, size_t count>
void makeFinite (Number (&values)[planes][rows][count], Number replacement) noexcept
{
    for (auto& plane : values)
        makeFinite (plane, replacement);
}

void clampCount (std::int32_t& count, std::int32_t lowest, std::int32_t highest) noexcept
{
    // An upper bound below the lower one is raised to it, so the range is never inverted. For the
    // range 0 to 4, -3 becomes 0 and 7 becomes 4; for 0 to -1 the result is 0.
    count = juce::jlimit (lowest, juce::jmax (lowest, highest), count);
}

/** A scale that readers divide by must be finite and positive. */
void makePositive (float& value, float replacement) noexcept
{
    // Zero, negative values, NaN and infinity all fail the test inside the negation and take the
    // replacement.
    if (! (std::isfinite (value) && value > 0.0f))
        value = replacement;
}

//==============================================================================
// The safety rules of the blocks that travel raw: their counts held to their
// capacities, their numbers made finite.

void makeSafe (AnalysisSnapshot& s) noexcept
{
    clampCount (s.waveCount, 0, AnalysisSnapshot::numWaveSamples);
    clampCount (s.levelCount, 0, AnalysisSnapshot::numLevelEntries);

    makeFinite (s.latencySamples, 0.0f);
    makeFinite (s.latencyConfidence, 0.0f);
    makeFinite (s.magnitudeDb, 0.0f);
    makeFinite (s.phaseDeg, 0.0f);
    makeFinite (s.residualDb, -160.0f);
    makeFinite (s.outputDb, -160.0f);
    makeFinite (s.coherence, 0.0f);
    makeFinite (s.nonlinearDb, -120.0f);
    makeFinite (s.waveIn, 0.0f);
    makeFinite (s.waveOut, 0.0f);
    makePositive (s.waveScale, 1.0f);
    makeFinite (s.shapeIn, 0.0f);
    makeFinite (s.shapeOut, 0.0f);
    makeFinite (s.levelInDb, -160.0f);
    makeFinite (s.levelOutDb, -160.0f);
    makeFinite (s.levelSlope, 1.0f);
    makeFinite (s.evenDb, -120.0f);
    makeFinite (s.oddDb, -120.0f);
    makeFinite (s.probeHz, 0.0f);
    makeFinite (s.fundamentalHz, 0.0f);
    makeFinite (s.harmonicDb, -160.0f);
    makeFinite (s.noiseFloorDb, -160.0f);
    makeFinite (s.thdPercent, 0.0f);
    makeFinite (s.aliasingDb, -160.0f);
    makeFinite (s.spectrumDb, -160.0f);
}

void makeSafe (StepResponseResult& step) noexcept
{
    clampCount (step.pointCount, 0, StepResponseResult::maxPoints);
    for (auto* value : { &step.lowDbfs, &step.highDbfs, &step.gainLowDb, &step.gainHighDb,
                         &step.burstGainChangeDb, &step.sineGainDb, &step.noiseGainDb })
        makeFinite (*value, 0.0f);
    // Times fall back to -1 and not 0, so a broken value does not pass for an instantaneous attack
    // or release.
    for (auto* value : { &step.attackMs, &step.attack90Ms, &step.releaseMs, &step.release90Ms, &step.burstReleaseMs })
        makeFinite (*value, -1.0f);
    makeFinite (step.gainDb, 0.0f);
    makeFinite (step.outputDb, -160.0f);
}

void makeSafe (SidechainKeyResult& key) noexcept
{
    clampCount (key.pointCount, 0, SidechainKeyResult::maxPoints);
    for (auto* value : { &key.mainDbfs, &key.stepHighDbfs, &key.thresholdDbfs, &key.ratio,
                         &key.stepGainBeforeDb, &key.stepGainDuringDb })
        makeFinite (*value, 0.0f);
    makeFinite (key.attackMs, -1.0f);
    makeFinite (key.releaseMs, -1.0f);
    makeFinite (key.keyDbfs, 0.0f);
    makeFinite (key.mainGainDb, 0.0f);
    makeFinite (key.stepGainDb, 0.0f);
}

void makeSafe (DistortionSweepResult& distortion) noexcept
{
    clampCount (distortion.count, 0, DistortionSweepResult::maxPoints);
    // Must follow the clamp of count, which serves as the bound here: a count of -5 with done at 3
    // becomes 0 and 0. In the other order, done could stay above the final count.
    clampCount (distortion.done, 0, distortion.count);
    makeFinite (distortion.levelDbfs, -12.0f);
    makeFinite (distortion.frequencyHz, 0.0f);
    makeFinite (distortion.thdDb, -160.0f);
    makeFinite (distortion.thdPlusNoiseDb, 0.0f);
    makeFinite (distortion.aliasingDb, -160.0f);
    makeFinite (distortion.noiseFloorDb, -160.0f);
    makeFinite (distortion.gainDb, -160.0f);
    makeFinite (distortion.noiseGainDb, -160.0f);
}

void makeSafe (LevelMapResult& map) noexcept
{
    clampCount (map.count, 0, LevelMapResult::maxColumns);
    // Bounded by the count already clamped above, so done never exceeds the columns in use.
    clampCount (map.done, 0, map.count);
    makeFinite (map.frequencyHz, 0.0f);
    makeFinite (map.levelDbfs, 0.0f);
    makeFinite (map.gainDb, -160.0f);
    makeFinite (map.thresholdDbfs, 0.0f);
    makeFinite (map.changeAt0dbfsDb, 0.0f);
}

void makeSafe (FineSpectrum& fine) noexcept
{
    clampCount (fine.binCount, 0, FineSpectrum::maxBins);
    makeFinite (fine.binWidthHz, 0.0f);
    makeFinite (fine.powerDb, -200.0f);
}

void makeSafe (HammersteinResult& model) noexcept
{
    clampCount (model.order, 0, HammersteinResult::maxOrder);
    makeFinite (model.sweepLevelDbfs, -12.0f);
    makeFinite (model.curveDb, -160.0f);
    makeFinite (model.kernelDb, -160.0f);
}

void makeSafe (ReverbResult& reverb) noexcept
{
    // The block travels raw, so this flag has not passed through the reader's boolean and is
    // brought to 0 or 1 here.
    reverb.measured = reverb.measured != 0 ? 1 : 0;
    // A NaN would slip through the limit, since its comparisons are all false, so finiteness is
    // tested first. 50 becomes 20 and 0 becomes 0.1, but infinity becomes 1 and not 20.
    reverb.spanSeconds = std::isfinite (reverb.spanSeconds) ? juce::jlimit (0.1f, 20.0f, reverb.spanSeconds) : 1.0f;
    makeFinite (reverb.energyDb, -150.0f);
    makeFinite (reverb.decayDb, -200.0f);
    makeFinite (reverb.octaveHz, 0.0f);
    makeFinite (reverb.rt60Seconds, 0.0f);
    makeFinite (reverb.edtSeconds, 0.0f);
    for (auto* value : { &reverb.rt60MidSeconds, &reverb.edtMidSeconds, &reverb.preDelayMs, &reverb.c80Db })
        makeFinite (*value, 0.0f);
}

void makeSafe (PerformanceResult& timing) noexcept
{
    clampCount (timing.count, 0, PerformanceResult::maxSizes);
    makeFinite (timing.medianMs, 0.0f);
    makeFinite (timing.slowestMs, 0.0f);
    makeFinite (timing.shareOfBlock, 0.0f);
}

//==============================================================================
/** Every field of the record, in the order of its wire form, with what the
    safety pass needs of it: the value that replaces a number that is not
    finite, or the range a count is held to. The wire writer, the reader and
    the safety pass are visitors of this one list, so a field listed here is
    sent, read and made safe alike.

    A visitor has block (a trivially copyable block, sent raw and made safe
    by its makeSafe), bytes (raw, with nothing to make safe), numbers (a raw
    array of numbers), flag (one byte, 0 or 1 on the wire), integer, count
    (an int32 held to a range), number (a float or double) and text (UTF-8
    with its terminating zero). Record is BenchResults, const for the writer.
*/
template <typename Record, typename Visitor>
void visitFields (Record& r, Visitor& v)
{
    // The order of these calls is the wire order, which differs from the memory order: the setting
    // sweep, for example, comes after the performance block. Moving, adding or removing a call
    // changes the format for both writer and reader. A field left out is not sent, and the reader
    // leaves it at its default.
    v.block (r.snapshot);
    v.flag (r.measured);
    v.flag (r.outputSilent);
    v.number (r.levelChangeDb, 0.0f);
    v.number (r.nullDepthDb, 0.0f);
    v.number (r.inputLufs, -120.0f);
    v.number (r.outputLufs, -120.0f);
    v.number (r.selfNoiseDbfs, -160.0f);
    v.number (r.thdPlusNoiseDb, 0.0f);
    v.number (r.smpteImdDb, -160.0f);
    v.number (r.twinToneImdDb, -160.0f);
    v.flag (r.twoToneValid);
    v.flag (r.smpteToneRemoved);
    v.flag (r.twinToneRemoved);

    v.block (r.stepResponse);
    v.block (r.sidechainKey);
    v.block (r.distortionSweep);
    v.block (r.levelMap);
    v.block (r.fineSpectrum);
    v.block (r.hammerstein);
    v.block (r.reverb);
    v.block (r.performance);

    // Visited member by member and not as a block, because its strings cannot be sent as raw
    // memory.
    auto& sweep = r.settingSweep;
    // -1 is the lowest index kept, so -7 becomes -1; there is no upper limit beyond that of the
    // type.
    v.count (sweep.parameterIndex, -1, std::numeric_limits<std::int32_t>::max());
    v.text (sweep.parameterName);
    v.count (sweep.stepCount, 0, SettingSweepResult::maxSteps);
    v.count (sweep.stepsDone, 0, sweep.stepCount); // after stepCount, so against the held count

    // Every slot is sent, whatever stepCount says, so the number of texts on the wire is fixed. An
    // empty one costs a single zero byte.
    for (auto& text : sweep.valueTexts)
        v.text (text);

    v.numbers (sweep.valueNormalised, 0.0f);
    v.numbers (sweep.levelChangeDb, 0.0f);
    v.numbers (sweep.thdDb, -160.0f);
    v.numbers (sweep.latencySamples, 0.0f);
    v.numbers (sweep.responseDb, 0.0f);
    v.bytes (sweep.pointValid);

    auto& file = r.audioFile;
    v.flag (file.valid);
    v.integer (file.sequence);
    v.text (file.fileName);
    v.text (file.message);
    // The replacement has to be a double literal: with 0.0f, each of the writer's two number
    // overloads would match one argument better and the call would be ambiguous.
    v.number (file.seconds, 0.0);
    v.block (file.snapshot);
    v.number (file.levelChangeDb, 0.0f);
    v.number (file.nullDepthDb, 0.0f);
    v.number (file.inputLufs, -120.0f);
    v.number (file.outputLufs, -120.0f);

    v.integer (r.reportedLatencySamples);
    v.number (r.testFrequencyHz, 1000.0f);
    v.number (r.testLevelDbfs, -12.0f);
    v.number (r.ringOutSeconds, 0.0f);
    v.number (r.fullPassMs, 0.0);
    v.integer (r.publication);
    v.flag (r.passStarted);
    v.flag (r.preliminary);
}

//==============================================================================
struct WireWriter
{
    juce::MemoryOutputStream& out;

    template <typename Raw>
    void rawBytes (const Raw& value)
    {
        // Stops a type that owns memory, such as juce::String, from being sent as raw bytes, which
        // would put a pointer on the wire.
        static_assert (std::is_trivially_copyable_v<Raw>);
        // Raw data keeps the host's byte order and struct layout, unlike the scalars below, which
        // the stream writes little-endian.
        out.write (&value, sizeof (Raw));
    }

    template <typename Block>
    void block (const Block& b)
    {
        rawBytes (b);
    }
    template <typename Array>
    void bytes (const Array& a)
    {
        rawBytes (a);
    }
    template <typename Array, typename N>
    void numbers (const Array& a, N)
    {
        rawBytes (a);
    }
    void flag (const std::uint8_t& value) { out.writeBool (value != 0); }
    void integer (const std::int32_t& value) { out.writeInt (value); }
    // The bounds are ignored on sending: the count goes out as the record holds it, and clamping
    // is left to the receiving side.
    void count (const std::int32_t& value, std::int32_t, std::int32_t) { out.writeInt (value); }
    void number (const float& value, float) { out.writeFloat (value); }
    void number (const double& value, double) { out.writeDouble (value); }

    /** UTF-8 and its zero. A string holds whatever bytes it was made from
        (a file name, a plug-in's parameter name), and the framework's own
        byte count stops early at some malformed ones: the bytes up to the
        terminator are written, and each byte that begins no well-formed
        character as U+FFFD, so that the reader takes what is written.
    */
    void text (const juce::String& value)
    {
        const auto* bytes = value.toRawUTF8();
        const auto size = countRawBytes (value);

        if (isValidUtf8 (bytes, size))
        {
            out.write (bytes, size);
        }
        else
        {
            // There is no step in the loop header because each branch advances i itself, by a
            // whole character or by one byte.
            for (size_t i = 0; i < size;)
            {
                const auto lead = (unsigned char) bytes[i];
                // Reads the expected length from the lead byte: 0xC3 gives 2 and 0xE2 gives 3.
                // Everything else gives 4, a stray continuation byte such as 0x82 included, and
                // the validity check below then rejects it.
                const size_t length = lead < 0x80 ? 1 : (lead & 0xe0) == 0xc0 ? 2
                                                  : (lead & 0xf0) == 0xe0     ? 3
                                                                              : 4;

                // The length is compared with the bytes left before the check reads them, so a
                // character cut off at the end is not read past the string.
                if (length <= size - i && isValidUtf8 (bytes + i, length))
                {
                    out.write (bytes + i, length);
                    i += length;
                }
                else
                {
                    // Only one byte is skipped, so a good character right after a bad byte
                    // survives. The bytes 41 E2 82 42 come out as A, two replacement characters
                    // and B.
                    out.write ("\xef\xbf\xbd", 3);
                    ++i;
                }
            }
        }

        out.writeByte (0);
    }
};

struct WireParser
{
    WireReader& in;

    template <typename Raw>
    void rawBytes (Raw& value)
    {
        // The result can be dropped because a refusal stays in the reader; readBenchResultsChecked
        // asks for it once, after the last field.
        in.raw (&value, sizeof (Raw));
    }

    template <typename Block>
    void block (Block& b)
    {
        rawBytes (b);
    }
    template <typename Array>
    void bytes (Array& a)
    {
        rawBytes (a);
    }
    template <typename Array, typename N>
    void numbers (Array& a, N)
    {
        rawBytes (a);
    }
    void flag (std::uint8_t& value) { in.boolean (value); }
    void integer (std::int32_t& value) { in.int32 (value); }
    // The count is stored unchecked, so nothing may index with it until the safety pass has run.
    void count (std::int32_t& value, std::int32_t, std::int32_t) { in.int32 (value); }
    void number (float& value, float) { in.float32 (value); }
    void number (double& value, double) { in.float64 (value); }
    void text (juce::String& value) { in.string (value); }
};

struct SafetyPass
{
    template <typename Block>
    void block (Block& b) noexcept
    {
        // Picks the makeSafe overload for the block's type; a block type without one does not
        // compile, so its rules cannot be forgotten.
        makeSafe (b);
    }
    template <typename Array>
    void bytes (Array&) noexcept
    {}
    template <typename Array, typename N>
    void numbers (Array& a, N safe) noexcept
    {
        makeFinite (a, safe);
    }
    // Nothing to do here, since any byte is a valid flag value and the reader has already reduced
    // it to 0 or 1.
    void flag (std::uint8_t&) noexcept {}
    void integer (std::int32_t&) noexcept {}
    void count (std::int32_t& value, std::int32_t lowest, std::int32_t highest) noexcept { clampCount (value, lowest, highest); }
    void number (float& value, float safe) noexcept { makeFinite (value, safe); }
    void number (double& value, double safe) noexcept { makeFinite (value, safe); }
    void text (juce::String&) noexcept {}
};
} // namespace

void makeSnapshotSafe (AnalysisSnapshot& snapshot) noexcept
{
    // Gives code outside this file the same rules for a lone snapshot, as makeSafe itself is
    // visible only here.
    makeSafe (snapshot);
}

//==============================================================================
BenchResults::BenchResults (const BenchResults& other)
{
    *this = other;
}

BenchResults& BenchResults::operator= (const BenchResults& other)
{
    // Copying a record onto itself would hand memcpy overlapping ranges, which is undefined.
    if (this == &other)
        return *this;

    for (const auto& range : copyRanges)
        std::memcpy (bytesOf (*this) + range.begin, bytesOf (other) + range.begin, range.end - range.begin);

    // The strings go through their own assignment, which keeps their shared storage correctly
    // counted.
    settingSweep.parameterName = other.settingSweep.parameterName;

    for (int i = 0; i < SettingSweepResult::maxSteps; ++i)
        settingSweep.valueTexts[i] = other.settingSweep.valueTexts[i];

    audioFile.fileName = other.audioFile.fileName;
    audioFile.message = other.audioFile.message;
    return *this;
}

//==============================================================================
juce::MemoryBlock writeBenchResults (const BenchResults& r)
{
    juce::MemoryBlock block;

    {
        // The stream writes into block from its start, and false means that nothing already there
        // is kept. The inner scope ends the stream before block is returned.
        juce::MemoryOutputStream out (block, false);
        // 221184 bytes, a little more than the 215424 of the record in memory, so the buffer
        // seldom has to grow; long texts can still make it do so.
        out.preallocate (216 * 1024);

        // These three values form a 12-byte header, in the order in which the reader checks them.
        out.writeInt (BenchResults::magic);
        out.writeInt (BenchResults::version);
        out.writeInt (BenchResults::layout);

        WireWriter writer { out };
        visitFields (r, writer);
        // Trims the block to the bytes written, as the preallocated size is larger.
        out.flush();
    }

    return block;
}

//==============================================================================
RecordRefusal readBenchResultsChecked (const void* data, size_t numBytes, BenchResults& out)
{
    WireReader in (data, numBytes);

    std::int32_t magic = 0, version = 0, layout = 0;

    // Each value is judged as soon as it is read, so the first mismatch decides the answer. Six
    // bytes that start with the right magic are refused as cut short, because the version finds
    // only two left; with a wrong magic they are refused for the magic.
    for (const auto& [value, expected, refusal] :
         { std::tuple { &magic, BenchResults::magic, RecordRefusal::wrongMagic },
           std::tuple { &version, BenchResults::version, RecordRefusal::wrongVersion },
           std::tuple { &layout, BenchResults::layout, RecordRefusal::wrongLayout } })
    {
        if (! in.int32 (*value))
            return in.firstRefusal();

        if (*value != expected)
            return refusal;
    }

    // Fields are parsed into a separate record, so a failure halfway leaves the caller's
    // untouched. It lives on the heap because of its size.
    auto fresh = std::make_unique<BenchResults>();
    WireParser parser { in };
    visitFields (*fresh, parser);

    // Every read after a failed one fails too, so one check covers them all.
    if (! in.ok())
        return in.firstRefusal();

    // Asked only after every read has succeeded, so that a truncated message is reported as such
    // and not as one with leftover bytes.
    if (! in.atEnd())
        return RecordRefusal::bytesLeftOver;

    // Runs before the assignment, so out never holds an unclamped count.
    makeBenchResultsSafe (*fresh);
    out = *fresh;
    return RecordRefusal::none;
}

bool readBenchResults (const void* data, size_t numBytes, BenchResults& out)
{
    return readBenchResultsChecked (data, numBytes, out) == RecordRefusal::none;
}

const char* describeRecordRefusal (RecordRefusal refusal) noexcept
{
    // Each enumerator has its own case and there is no default, so compilers can warn when a new
    // one is missing. The return below the switch covers a value outside the enum.
    switch (refusal)
    {
        case RecordRefusal::none: return "accepted";
        case RecordRefusal::wrongMagic: return "not a record (wrong magic)";
        case RecordRefusal::wrongVersion: return "another version";
        case RecordRefusal::wrongLayout: return "another layout value";
        case RecordRefusal::cutShort: return "the data ends inside a field";
        case RecordRefusal::textUnterminated: return "a text without its terminating zero";
        case RecordRefusal::textNotUtf8: return "a text that is not UTF-8";
        case RecordRefusal::bytesLeftOver: return "bytes left after the last field";
    }

    return "unknown";
}

//==============================================================================
void makeBenchResultsSafe (BenchResults& r) noexcept
{
    SafetyPass pass;
    // Follows the order of the field list, which puts stepCount ahead of the stepsDone it bounds.
    // A second run changes nothing, as every replacement and clamped value already meets the
    // rules.
    visitFields (r, pass);
}

} // namespace vesperine
