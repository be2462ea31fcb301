#include "engine/record/BenchResults.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace vesperine
{

namespace
{
    //==============================================================================
    // Byte ranges of the record that hold no string: they are copied and sent raw.
    struct RawRange
    {
        size_t begin, end;
    };

    constexpr size_t sweepAt = offsetof (BenchResults, settingSweep);
    constexpr size_t fileAt = offsetof (BenchResults, audioFile);

    constexpr RawRange copyRanges[] = {
        { 0, sweepAt + offsetof (SettingSweepResult, parameterName) },
        { sweepAt + offsetof (SettingSweepResult, stepCount), sweepAt + offsetof (SettingSweepResult, valueTexts) },
        { sweepAt + offsetof (SettingSweepResult, valueNormalised), fileAt + offsetof (AudioFileResult, fileName) },
        { fileAt + offsetof (AudioFileResult, seconds), sizeof (BenchResults) },
    };

    unsigned char* bytesOf (BenchResults& r) noexcept { return reinterpret_cast<unsigned char*> (&r); }
    const unsigned char* bytesOf (const BenchResults& r) noexcept { return reinterpret_cast<const unsigned char*> (&r); }

    //==============================================================================
    // The raw blocks of the wire form, by their place in it. Each lies inside a
    // trivially copyable part of the record.
    struct RawBlock
    {
        size_t offset, size;
    };

    constexpr RawBlock measurementBlocks[] = {
        { offsetof (BenchResults, stepResponse), sizeof (StepResponseResult) },
        { offsetof (BenchResults, sidechainKey), sizeof (SidechainKeyResult) },
        { offsetof (BenchResults, distortionSweep), sizeof (DistortionSweepResult) },
        { offsetof (BenchResults, levelMap), sizeof (LevelMapResult) },
        { offsetof (BenchResults, fineSpectrum), sizeof (FineSpectrum) },
        { offsetof (BenchResults, hammerstein), sizeof (HammersteinResult) },
        { offsetof (BenchResults, reverb), sizeof (ReverbResult) },
        { offsetof (BenchResults, performance), sizeof (PerformanceResult) },
    };

    constexpr RawBlock sweepBlocks[] = {
        { sweepAt + offsetof (SettingSweepResult, valueNormalised), sizeof (SettingSweepResult::valueNormalised) },
        { sweepAt + offsetof (SettingSweepResult, levelChangeDb), sizeof (SettingSweepResult::levelChangeDb) },
        { sweepAt + offsetof (SettingSweepResult, thdDb), sizeof (SettingSweepResult::thdDb) },
        { sweepAt + offsetof (SettingSweepResult, latencySamples), sizeof (SettingSweepResult::latencySamples) },
        { sweepAt + offsetof (SettingSweepResult, responseDb), sizeof (SettingSweepResult::responseDb) },
        { sweepAt + offsetof (SettingSweepResult, pointValid), sizeof (SettingSweepResult::pointValid) },
    };

    //==============================================================================
    /** Reads the wire form from a byte range, refusing anything that runs past
        its end. Once a read has failed every later read fails too.
    */
    class WireReader
    {
    public:
        WireReader (const void* data, size_t size) noexcept
            : bytes (static_cast<const unsigned char*> (data)), numBytes (data != nullptr ? size : 0)
        {
        }

        bool ok() const noexcept { return good; }
        bool atEnd() const noexcept { return position == numBytes; }

        bool raw (void* dest, size_t size) noexcept
        {
            if (! take (size))
                return false;

            std::memcpy (dest, bytes + position - size, size);
            return true;
        }

        bool int32 (std::int32_t& value) noexcept
        {
            std::uint32_t bits = 0;
            if (! raw (&bits, sizeof (bits)))
                return false;

            value = (std::int32_t) juce::ByteOrder::swapIfBigEndian (bits);
            return true;
        }

        bool float32 (float& value) noexcept
        {
            std::int32_t bits = 0;
            if (! int32 (bits))
                return false;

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

            value = byte != 0 ? 1 : 0;
            return true;
        }

        /** A UTF-8 string and its terminating zero, which must lie inside the data. */
        bool string (juce::String& value)
        {
            if (! good)
                return false;

            const auto* start = bytes + position;
            const auto* zero = static_cast<const unsigned char*> (std::memchr (start, 0, numBytes - position));

            if (zero == nullptr)
                return fail();

            const auto length = (size_t) (zero - start);
            value = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);
            position += length + 1;
            return true;
        }

    private:
        bool take (size_t size) noexcept
        {
            if (! good || numBytes - position < size)
                return fail();

            position += size;
            return true;
        }

        bool fail() noexcept
        {
            good = false;
            return false;
        }

        const unsigned char* bytes;
        size_t numBytes;
        size_t position = 0;
        bool good = true;
    };

    //==============================================================================
    void writeRaw (juce::MemoryOutputStream& out, const BenchResults& r, size_t offset, size_t size)
    {
        out.write (bytesOf (r) + offset, size);
    }

    bool readRaw (WireReader& in, BenchResults& r, size_t offset, size_t size)
    {
        return in.raw (bytesOf (r) + offset, size);
    }

    void writeUtf8 (juce::MemoryOutputStream& out, const juce::String& text)
    {
        // writeString writes the UTF-8 bytes and the terminating zero.
        out.writeString (text);
    }

    //==============================================================================
    template <typename Number>
    void makeFinite (Number& value, Number replacement) noexcept
    {
        if (! std::isfinite (value))
            value = replacement;
    }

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
        count = juce::jlimit (lowest, juce::jmax (lowest, highest), count);
    }

    /** A scale that readers divide by must be finite and positive. */
    void makePositive (float& value, float replacement) noexcept
    {
        if (! (std::isfinite (value) && value > 0.0f))
            value = replacement;
    }

    void makeSnapshotSafe (AnalysisSnapshot& s) noexcept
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
} // namespace

//==============================================================================
BenchResults::BenchResults (const BenchResults& other)
{
    *this = other;
}

BenchResults& BenchResults::operator= (const BenchResults& other)
{
    if (this == &other)
        return *this;

    for (const auto& range : copyRanges)
        std::memcpy (bytesOf (*this) + range.begin, bytesOf (other) + range.begin, range.end - range.begin);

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
        juce::MemoryOutputStream out (block, false);
        out.preallocate (216 * 1024);

        out.writeInt (BenchResults::magic);
        out.writeInt (BenchResults::version);
        out.writeInt (BenchResults::layout);

        writeRaw (out, r, offsetof (BenchResults, snapshot), sizeof (AnalysisSnapshot));
        out.writeBool (r.measured != 0);

        for (auto value : { r.levelChangeDb, r.nullDepthDb, r.inputLufs, r.outputLufs,
                            r.selfNoiseDbfs, r.thdPlusNoiseDb, r.smpteImdDb, r.twinToneImdDb })
            out.writeFloat (value);

        out.writeBool (r.twoToneValid != 0);

        for (const auto& b : measurementBlocks)
            writeRaw (out, r, b.offset, b.size);

        const auto& sweep = r.settingSweep;
        out.writeInt (sweep.parameterIndex);
        writeUtf8 (out, sweep.parameterName);
        out.writeInt (sweep.stepCount);
        out.writeInt (sweep.stepsDone);

        for (const auto& text : sweep.valueTexts)
            writeUtf8 (out, text);

        for (const auto& b : sweepBlocks)
            writeRaw (out, r, b.offset, b.size);

        const auto& file = r.audioFile;
        out.writeBool (file.valid != 0);
        out.writeInt (file.sequence);
        writeUtf8 (out, file.fileName);
        writeUtf8 (out, file.message);
        out.writeDouble (file.seconds);
        writeRaw (out, r, fileAt + offsetof (AudioFileResult, snapshot), sizeof (AnalysisSnapshot));

        for (auto value : { file.levelChangeDb, file.nullDepthDb, file.inputLufs, file.outputLufs })
            out.writeFloat (value);

        out.writeInt (r.reportedLatencySamples);
        out.writeFloat (r.testFrequencyHz);
        out.writeFloat (r.testLevelDbfs);
        out.writeDouble (r.fullPassMs);
        out.writeInt (r.publication);
        out.writeBool (r.passStarted != 0);
        out.writeBool (r.preliminary != 0);
        out.flush();
    }

    return block;
}

//==============================================================================
bool readBenchResults (const void* data, size_t numBytes, BenchResults& out)
{
    WireReader in (data, numBytes);

    std::int32_t magic = 0, version = 0, layout = 0;

    if (! (in.int32 (magic) && magic == BenchResults::magic
           && in.int32 (version) && version == BenchResults::version
           && in.int32 (layout) && layout == BenchResults::layout))
        return false;

    auto fresh = std::make_unique<BenchResults>();
    auto& r = *fresh;

    readRaw (in, r, offsetof (BenchResults, snapshot), sizeof (AnalysisSnapshot));
    in.boolean (r.measured);

    for (auto* value : { &r.levelChangeDb, &r.nullDepthDb, &r.inputLufs, &r.outputLufs,
                         &r.selfNoiseDbfs, &r.thdPlusNoiseDb, &r.smpteImdDb, &r.twinToneImdDb })
        in.float32 (*value);

    in.boolean (r.twoToneValid);

    for (const auto& b : measurementBlocks)
        readRaw (in, r, b.offset, b.size);

    auto& sweep = r.settingSweep;
    in.int32 (sweep.parameterIndex);
    in.string (sweep.parameterName);
    in.int32 (sweep.stepCount);
    in.int32 (sweep.stepsDone);

    for (auto& text : sweep.valueTexts)
        in.string (text);

    for (const auto& b : sweepBlocks)
        readRaw (in, r, b.offset, b.size);

    auto& file = r.audioFile;
    in.boolean (file.valid);
    in.int32 (file.sequence);
    in.string (file.fileName);
    in.string (file.message);
    in.float64 (file.seconds);
    readRaw (in, r, fileAt + offsetof (AudioFileResult, snapshot), sizeof (AnalysisSnapshot));

    for (auto* value : { &file.levelChangeDb, &file.nullDepthDb, &file.inputLufs, &file.outputLufs })
        in.float32 (*value);

    in.int32 (r.reportedLatencySamples);
    in.float32 (r.testFrequencyHz);
    in.float32 (r.testLevelDbfs);
    in.float64 (r.fullPassMs);
    in.int32 (r.publication);
    in.boolean (r.passStarted);
    in.boolean (r.preliminary);

    // Every read after a failed one fails too, so one check covers them all.
    if (! in.ok() || ! in.atEnd())
        return false;

    makeBenchResultsSafe (r);
    out = r;
    return true;
}

//==============================================================================
void makeBenchResultsSafe (BenchResults& r) noexcept
{
    makeSnapshotSafe (r.snapshot);
    makeSnapshotSafe (r.audioFile.snapshot);

    for (auto* value : { &r.levelChangeDb, &r.nullDepthDb, &r.thdPlusNoiseDb })
        makeFinite (*value, 0.0f);

    for (auto* value : { &r.inputLufs, &r.outputLufs, &r.audioFile.inputLufs, &r.audioFile.outputLufs })
        makeFinite (*value, -120.0f);

    for (auto* value : { &r.selfNoiseDbfs, &r.smpteImdDb, &r.twinToneImdDb })
        makeFinite (*value, -160.0f);

    makeFinite (r.audioFile.levelChangeDb, 0.0f);
    makeFinite (r.audioFile.nullDepthDb, 0.0f);
    makeFinite (r.audioFile.seconds, 0.0);
    makeFinite (r.testFrequencyHz, 1000.0f);
    makeFinite (r.testLevelDbfs, -12.0f);
    makeFinite (r.fullPassMs, 0.0);

    auto& step = r.stepResponse;
    clampCount (step.pointCount, 0, StepResponseResult::maxPoints);
    for (auto* value : { &step.lowDbfs, &step.highDbfs, &step.gainLowDb, &step.gainHighDb,
                         &step.burstGainChangeDb, &step.sineGainDb, &step.noiseGainDb })
        makeFinite (*value, 0.0f);
    for (auto* value : { &step.attackMs, &step.attack90Ms, &step.releaseMs, &step.release90Ms, &step.burstReleaseMs })
        makeFinite (*value, -1.0f);
    makeFinite (step.gainDb, 0.0f);
    makeFinite (step.outputDb, -160.0f);

    auto& key = r.sidechainKey;
    clampCount (key.pointCount, 0, SidechainKeyResult::maxPoints);
    for (auto* value : { &key.mainDbfs, &key.stepHighDbfs, &key.thresholdDbfs, &key.ratio,
                         &key.stepGainBeforeDb, &key.stepGainDuringDb })
        makeFinite (*value, 0.0f);
    makeFinite (key.attackMs, -1.0f);
    makeFinite (key.releaseMs, -1.0f);
    makeFinite (key.keyDbfs, 0.0f);
    makeFinite (key.mainGainDb, 0.0f);
    makeFinite (key.stepGainDb, 0.0f);

    auto& distortion = r.distortionSweep;
    clampCount (distortion.count, 0, DistortionSweepResult::maxPoints);
    clampCount (distortion.done, 0, distortion.count);
    makeFinite (distortion.levelDbfs, -12.0f);
    makeFinite (distortion.frequencyHz, 0.0f);
    makeFinite (distortion.thdDb, -160.0f);
    makeFinite (distortion.thdPlusNoiseDb, 0.0f);
    makeFinite (distortion.aliasingDb, -160.0f);
    makeFinite (distortion.noiseFloorDb, -160.0f);
    makeFinite (distortion.gainDb, -160.0f);

    auto& map = r.levelMap;
    clampCount (map.count, 0, LevelMapResult::maxColumns);
    clampCount (map.done, 0, map.count);
    makeFinite (map.frequencyHz, 0.0f);
    makeFinite (map.levelDbfs, 0.0f);
    makeFinite (map.gainDb, -160.0f);
    makeFinite (map.thresholdDbfs, 0.0f);
    makeFinite (map.changeAt0dbfsDb, 0.0f);

    auto& sweep = r.settingSweep;
    clampCount (sweep.parameterIndex, -1, std::numeric_limits<std::int32_t>::max());
    clampCount (sweep.stepCount, 0, SettingSweepResult::maxSteps);
    clampCount (sweep.stepsDone, 0, sweep.stepCount);
    makeFinite (sweep.valueNormalised, 0.0f);
    makeFinite (sweep.levelChangeDb, 0.0f);
    makeFinite (sweep.thdDb, -160.0f);
    makeFinite (sweep.latencySamples, 0.0f);
    makeFinite (sweep.responseDb, 0.0f);

    auto& fine = r.fineSpectrum;
    clampCount (fine.binCount, 0, FineSpectrum::maxBins);
    makeFinite (fine.binWidthHz, 0.0f);
    makeFinite (fine.powerDb, -200.0f);

    auto& model = r.hammerstein;
    clampCount (model.order, 0, HammersteinResult::maxOrder);
    makeFinite (model.sweepLevelDbfs, -12.0f);
    makeFinite (model.curveDb, -160.0f);
    makeFinite (model.kernelDb, -160.0f);

    auto& reverb = r.reverb;
    reverb.spanSeconds = std::isfinite (reverb.spanSeconds) ? juce::jlimit (0.1f, 20.0f, reverb.spanSeconds) : 1.0f;
    makeFinite (reverb.energyDb, -150.0f);
    makeFinite (reverb.decayDb, -200.0f);
    makeFinite (reverb.octaveHz, 0.0f);
    makeFinite (reverb.rt60Seconds, 0.0f);
    makeFinite (reverb.edtSeconds, 0.0f);
    for (auto* value : { &reverb.rt60MidSeconds, &reverb.edtMidSeconds, &reverb.preDelayMs, &reverb.c80Db })
        makeFinite (*value, 0.0f);

    auto& timing = r.performance;
    clampCount (timing.count, 0, PerformanceResult::maxSizes);
    makeFinite (timing.medianMs, 0.0f);
    makeFinite (timing.slowestMs, 0.0f);
    makeFinite (timing.shareOfBlock, 0.0f);
}

} // namespace vesperine
