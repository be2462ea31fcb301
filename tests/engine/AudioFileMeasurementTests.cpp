#include "engine/measurements/AudioFileMeasurement.h"
#include "engine/inspector/Inspector.h"
#include "SweepRig.h"

#include <gtest/gtest.h>

#include "support/InspectorWaits.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include "support/TempFolder.h"
#include "support/ToneMp3.h"

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::SweepRig;

//==============================================================================
/** Music-like test audio: pink noise whose level wanders slowly over 24 dB. */
std::vector<float> musicLike (int length, double sampleRate, int seed = 3)
{
    juce::Random random (seed);
    std::vector<float> noise;
    makePinkNoise (random, noise, length, 0.25f);

    for (int i = 0; i < length; ++i)
        noise[(size_t) i] *= (float) std::pow (10.0, (-12.0 + 12.0 * std::sin (2.0 * std::numbers::pi * 0.7 * i / sampleRate)) / 20.0);

    return noise;
}

enum class Format
{
    wav,
    aiff,
    flac,
    ogg
};

/** Writes channels of audio (all of one length) to file in the given format. */
void writeAudio (const juce::File& file, Format format, double sampleRate, const std::vector<std::vector<float>>& channels)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;

    switch (format)
    {
        case Format::wav: audioFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case Format::aiff: audioFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        case Format::flac: audioFormat = std::make_unique<juce::FlacAudioFormat>(); break;
        case Format::ogg: audioFormat = std::make_unique<juce::OggVorbisAudioFormat>(); break;
    }

    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());

    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (stream.get(), sampleRate,
                                                                                   (unsigned int) channels.size(), 16, {},
                                                                                   format == Format::ogg ? 5 : 0));
    ASSERT_NE (writer, nullptr);
    stream.release();

    std::vector<const float*> pointers;

    for (auto& c : channels)
        pointers.push_back (c.data());

    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size()));
}

void writeMono (const juce::File& file, Format format, double sampleRate, const std::vector<float>& samples)
{
    writeAudio (file, format, sampleRate, { samples });
}

//==============================================================================
void writeToneMp3 (const juce::File& file, int frames, int silentFrames = 0)
{
    const auto bytes = test::toneMp3 (frames, silentFrames);
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

//==============================================================================
/** A temporary folder for the files of one test, removed afterwards. */
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder = vesperine::test::uniqueTempFolder ("vesperine-audio-file");
};

/** The audio-file stage around a fixture, with the Inspector's cache and workspace. */
struct FileRig
{
    explicit FileRig (std::unique_ptr<juce::AudioProcessor> plugin, double sampleRate = 48000.0)
        : rig (std::move (plugin), sampleRate)
    {
    }

    bool measure (const juce::String& path)
    {
        auto context = rig.at (0.0);
        context.programFile = path;
        context.fileCache = &cache;
        context.workspace = &workspace;
        return measureAudioFile (context, rig.working->audioFile);
    }

    bool measure (const juce::File& file) { return measure (file.getFullPathName()); }

    const AudioFileResult& block() const { return rig.record->audioFile; }

    SweepRig rig;
    AudioFileCache cache;
    SpectrumWorkspace workspace;
};

//==============================================================================
TEST (AudioFileMeasurement, NeedsTwoSecondsAtTheMeasuringRate)
{
    TempFolder temp;
    FileRig rig (std::make_unique<GainFixture>());

    const auto shortFile = temp.file ("short.wav");
    writeMono (shortFile, Format::wav, 48000.0, musicLike (91200, 48000.0)); // 1.9 s

    EXPECT_TRUE (rig.measure (shortFile));
    EXPECT_EQ (rig.block().valid, 0);
    EXPECT_EQ (rig.block().sequence, 0);
    EXPECT_EQ (rig.block().fileName, "short.wav");
    EXPECT_EQ (rig.block().message, "That file is too short: it needs two seconds or more.");
    EXPECT_TRUE (rig.rig.rig.renderLengths.empty());

    const auto longEnough = temp.file ("two seconds.wav");
    writeMono (longEnough, Format::wav, 48000.0, musicLike (96000, 48000.0));

    EXPECT_TRUE (rig.measure (longEnough));
    EXPECT_EQ (rig.block().valid, 1);
    EXPECT_EQ (rig.block().sequence, 1);
    EXPECT_EQ (rig.block().fileName, "two seconds.wav");
    EXPECT_TRUE (rig.block().message.isEmpty());
    EXPECT_EQ (rig.block().seconds, 2.0);
    EXPECT_EQ (rig.rig.rig.statuses, juce::StringArray ({ "the audio file, two seconds.wav" }));
    EXPECT_EQ (rig.rig.rig.renderLengths, std::vector<int> { 96000 });
}

TEST (AudioFileMeasurement, AnalysesWhatThePluginDidToTheMusic)
{
    TempFolder temp;
    const auto file = temp.file ("music.flac");
    writeMono (file, Format::flac, 48000.0, musicLike (5 * 48000, 48000.0));

    {
        FileRig rig (std::make_unique<GainFixture> (0.5f));
        ASSERT_TRUE (rig.measure (file));

        const auto& block = rig.block();
        const auto& snapshot = block.snapshot;
        ASSERT_EQ (block.valid, 1);
        EXPECT_NEAR (block.levelChangeDb, -6.02f, 0.01f);
        EXPECT_LT (block.nullDepthDb, -60.0f);
        EXPECT_NEAR (block.outputLufs - block.inputLufs, -6.02f, 0.01f);
        EXPECT_EQ (snapshot.latencyFound, 1);
        EXPECT_NEAR (snapshot.latencySamples, 0.0f, 0.01f);

        EXPECT_EQ (snapshot.waveCount, 2048);
        int validBins = 0;

        for (int b = 0; b < AnalysisSnapshot::numShapeBins; ++b)
        {
            if (snapshot.shapeValid[b] != 0)
            {
                ++validBins;
                EXPECT_NEAR (snapshot.shapeOut[b], 0.5f * snapshot.shapeIn[b], 1.0e-4f);
            }
        }

        EXPECT_GT (validBins, 10);

        // Level history: 10 ms blocks, the output 6 dB below the input, slope 1.
        EXPECT_GT (snapshot.levelCount, 300);
        EXPECT_LE (snapshot.levelCount, 400);
        EXPECT_NEAR (snapshot.levelOutDb[10] - snapshot.levelInDb[10], -6.02f, 0.01f);
        EXPECT_EQ (snapshot.levelSlopeValid, 1);
        EXPECT_NEAR (snapshot.levelSlope, 1.0f, 0.001f);
    }

    {
        // The input is aligned by the latency before the waveshape and the levels.
        FileRig rig (std::make_unique<DelayFixture> (10.0, false));
        ASSERT_TRUE (rig.measure (file));
        EXPECT_NEAR (rig.block().snapshot.latencySamples, 10.0f, 0.05f);
        EXPECT_LT (rig.block().nullDepthDb, -60.0f);

        for (int b = 0; b < AnalysisSnapshot::numShapeBins; ++b)
        {
            if (rig.block().snapshot.shapeValid[b] != 0)
            {
                EXPECT_NEAR (rig.block().snapshot.shapeOut[b], rig.block().snapshot.shapeIn[b], 1.0e-4f);
            }
        }

        EXPECT_NEAR (rig.block().snapshot.levelSlope, 1.0f, 0.001f);
    }

    {
        // A compressor flattens the level history.
        FileRig rig (std::make_unique<StaticCompressorFixture> (-40.0f, 4.0f));
        ASSERT_TRUE (rig.measure (file));
        EXPECT_EQ (rig.block().snapshot.levelSlopeValid, 1);
        EXPECT_LT (rig.block().snapshot.levelSlope, 0.6f);
    }
}

TEST (AudioFileMeasurement, LongFilesArePlayedForTheirFirstThirtySeconds)
{
    TempFolder temp;
    const auto file = temp.file ("five minutes.wav");
    writeMono (file, Format::wav, 8000.0, musicLike (5 * 60 * 8000, 8000.0));

    FileRig rig (std::make_unique<GainFixture>(), 8000.0);
    ASSERT_TRUE (rig.measure (file));

    EXPECT_EQ (rig.block().valid, 1);
    EXPECT_EQ (rig.block().seconds, 30.0);
    EXPECT_EQ (rig.rig.rig.renderLengths, std::vector<int> { 30 * 8000 });
}

TEST (AudioFileMeasurement, FileIsConvertedWhenTheRatesDifferByHalfAHertz)
{
    TempFolder temp;
    const auto file = temp.file ("48k.aiff");
    writeMono (file, Format::aiff, 48000.0, musicLike (120000, 48000.0)); // 2.5 s

    struct Case
    {
        double measuringRate;
        int samples;
    };
    float unconvertedLufs = 0.0f;

    for (auto c : { Case { 48000.0, 120000 }, Case { 48000.4, 120000 }, Case { 44100.0, 110250 },
                    Case { 96000.0, 240000 } })
    {
        SCOPED_TRACE (c.measuringRate);
        FileRig rig (std::make_unique<GainFixture>(), c.measuringRate);
        ASSERT_TRUE (rig.measure (file));

        EXPECT_EQ (rig.rig.rig.renderLengths, std::vector<int> { c.samples });
        EXPECT_EQ (rig.block().valid, 1);
        EXPECT_NEAR (rig.block().seconds, 2.5, 1.0e-4);
        EXPECT_NEAR (rig.block().levelChangeDb, 0.0f, 0.01f);

        // The music survives the conversion: its loudness stays within a fraction of a dB.
        if (c.measuringRate == 48000.0)
            unconvertedLufs = rig.block().inputLufs;
        else
            EXPECT_NEAR (rig.block().inputLufs, unconvertedLufs, 0.3f);
    }
}

TEST (AudioFileMeasurement, StereoFileWithOppositeChannelsMixesToSilence)
{
    TempFolder temp;
    const auto file = temp.file ("opposite.wav");
    auto left = musicLike (3 * 48000, 48000.0), right = left;

    for (auto& s : right)
        s = -s;

    writeAudio (file, Format::wav, 48000.0, { left, right });

    FileRig rig (std::make_unique<GainFixture>());
    ASSERT_TRUE (rig.measure (file));

    const auto& snapshot = rig.block().snapshot;
    EXPECT_EQ (rig.block().valid, 1);
    EXPECT_EQ (snapshot.levelCount, 0);
    EXPECT_EQ (snapshot.levelSlope, 1.0f);
    EXPECT_EQ (snapshot.levelSlopeValid, 0);
    EXPECT_LT (rig.block().inputLufs, -90.0f);
}

TEST (AudioFileMeasurement, FilesNoReaderTakesSayVesperineCannotReadThem)
{
    TempFolder temp;
    FileRig rig (std::make_unique<GainFixture>());

    const auto text = temp.file ("notes.wav");
    ASSERT_TRUE (text.replaceWithText (juce::String::repeatedString ("Not audio at all. ", 20000)));

    const auto empty = temp.file ("empty.flac");
    ASSERT_TRUE (empty.create());

    // Windows Media files have no reader here; WAV data under that name is not looked at.
    const auto wma = temp.file ("song.wma");
    writeMono (wma, Format::wav, 48000.0, musicLike (3 * 48000, 48000.0));

    const auto noExtension = temp.file ("song");
    ASSERT_TRUE (wma.copyFileTo (noExtension));

    for (const auto& file : { text, empty, wma, noExtension })
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_TRUE (rig.measure (file));
        EXPECT_EQ (rig.block().valid, 0);
        EXPECT_EQ (rig.block().sequence, 0);
        EXPECT_EQ (rig.block().fileName, file.getFileName());
        EXPECT_EQ (rig.block().message, "Vesperine can't read that file.");
    }

    EXPECT_TRUE (rig.rig.rig.renderLengths.empty());
}

TEST (AudioFileMeasurement, NoFileClearsTheBlock)
{
    TempFolder temp;
    const auto file = temp.file ("music.ogg");
    writeMono (file, Format::ogg, 48000.0, musicLike (3 * 48000, 48000.0));

    FileRig rig (std::make_unique<GainFixture>());

    for (const auto& path : { temp.file ("missing.wav").getFullPathName(), temp.folder.getFullPathName(),
                              juce::String(), juce::String ("relative/music.wav") })
    {
        SCOPED_TRACE (path);
        ASSERT_TRUE (rig.measure (file));
        ASSERT_EQ (rig.block().valid, 1);
        rig.rig.rig.renderLengths.clear();

        EXPECT_TRUE (rig.measure (path));
        EXPECT_EQ (rig.block().valid, 0);
        EXPECT_EQ (rig.block().sequence, 0);
        EXPECT_TRUE (rig.block().fileName.isEmpty());
        EXPECT_TRUE (rig.block().message.isEmpty());
        EXPECT_EQ (rig.block().seconds, 0.0);
        EXPECT_EQ (rig.block().inputLufs, -120.0f);
        EXPECT_EQ (rig.block().snapshot.levelSlope, 1.0f);
        EXPECT_TRUE (rig.rig.rig.renderLengths.empty());
    }
}

TEST (AudioFileMeasurement, SameFileIsDecodedOnceAndAnalysedEveryTime)
{
    TempFolder temp;
    const auto file = temp.file ("music.wav");
    writeMono (file, Format::wav, 48000.0, musicLike (3 * 48000, 48000.0));

    FileRig rig (std::make_unique<GainFixture>());

    for (int pass = 1; pass <= 3; ++pass)
    {
        ASSERT_TRUE (rig.measure (file));
        EXPECT_EQ (rig.block().sequence, pass);
        EXPECT_EQ (rig.cache.decodes, 1);
    }

    // Another rate or another file is decoded again.
    rig.rig.rig.context.sampleRate = 44100.0;
    ASSERT_TRUE (rig.measure (file));
    EXPECT_EQ (rig.cache.decodes, 2);
    EXPECT_EQ (rig.block().sequence, 4);
}

TEST (AudioFileMeasurement, InterruptedRenderKeepsThePublishedBlock)
{
    TempFolder temp;
    const auto file = temp.file ("music.wav");
    writeMono (file, Format::wav, 48000.0, musicLike (3 * 48000, 48000.0));

    FileRig rig (std::make_unique<GainFixture>());
    ASSERT_TRUE (rig.measure (file));

    rig.rig.restart (1);
    EXPECT_FALSE (rig.measure (file));
    EXPECT_EQ (rig.block().valid, 1);
    EXPECT_EQ (rig.block().sequence, 1);
}

TEST (AudioFileMeasurement, Mp3FileIsAnalysed)
{
    TempFolder temp;
    const auto file = temp.file ("tone.mp3");
    writeToneMp3 (file, 150); // 3.6 s

    FileRig rig (std::make_unique<GainFixture> (2.0f));
    ASSERT_TRUE (rig.measure (file));

    EXPECT_EQ (rig.block().valid, 1);
    EXPECT_NEAR (rig.block().seconds, 3.6, 1.0e-9);
    EXPECT_NEAR (rig.block().levelChangeDb, 6.02f, 0.05f);
    EXPECT_GT (rig.block().inputLufs, -40.0f);
}

/** Decodes the bytes saved as a file of the given name: refused with the given
    reason, or (reason null) read whole as the given number of samples.
*/
void expectDecoded (const TempFolder& temp, const char* name, const juce::MemoryBlock& bytes, const char* refusal, size_t samples)
{
    const auto file = temp.file (name);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto decoded = decodeAudioFile (file, 48000.0);

    if (refusal != nullptr)
    {
        EXPECT_TRUE (decoded.samples.empty());
        EXPECT_EQ (decoded.refusal, juce::String (refusal));
    }
    else
    {
        EXPECT_EQ (decoded.samples.size(), samples);
        EXPECT_TRUE (decoded.refusal.isEmpty());
    }
}

/** The reason a file is refused reaches the audio-file block, in place of an analysis. */
void expectBlockSays (const TempFolder& temp, const char* name, const juce::MemoryBlock& bytes, const char* message)
{
    const auto file = temp.file (name);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    FileRig rig (std::make_unique<GainFixture>());
    ASSERT_TRUE (rig.measure (file));
    EXPECT_EQ (rig.block().valid, 0);
    EXPECT_EQ (rig.block().fileName, name);
    EXPECT_EQ (rig.block().message, message);
}

TEST (AudioFileMeasurement, Mp3WithIntensityStereoIsRefusedBeforeTheDecoderSeesIt)
{
    // The framework's decoder writes past its buffers on a Layer III frame
    // coded with intensity stereo. Every frame the decoder would come to is
    // looked at, wherever it syncs; a header-like pattern inside a frame's
    // data, which the decoder steps over, refuses nothing.
    using test::Mp3Channels;
    constexpr int frameBytes = 192;

    const auto frames = [] (Mp3Channels channels, int count = 100) { return test::toneMp3 (count, 0, channels); };
    const auto join = [] (std::initializer_list<juce::MemoryBlock> parts) {
        juce::MemoryBlock all;

        for (auto& part : parts)
            all.append (part.getData(), part.getSize());

        return all;
    };
    const auto withByte = [] (juce::MemoryBlock bytes, size_t at, std::uint8_t value) {
        bytes[at] = (char) value;
        return bytes;
    };

    // An intensity-stereo header in the unused end of every frame's data.
    auto hidden = frames (Mp3Channels::mono);

    for (size_t frame = 0; frame < hidden.getSize(); frame += frameBytes)
        hidden.copyFrom ("\xff\xfb\x54\x74", (int) (frame + 120), 4);

    const juce::MemoryBlock junk (37, true), id3 ("ID3\x03\x00\x00\x00\x00\x00\x20", 10), id3Body (32, true);
    // A fuzzed file of 19 bytes, on which the decoder wrote past a buffer.
    const juce::MemoryBlock fuzzed ("\xff\xfb\x54\x74\x00\x03\xff\x01\x00\x7f\xa1\x26\xbf\xef\xe4\x00\x00\x34\xfb", 19);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool refused;
    };

    const Case cases[] = {
        { "mono", frames (Mp3Channels::mono), false },
        { "stereo", frames (Mp3Channels::stereo), false },
        { "joint stereo, mid and side", frames (Mp3Channels::midSide), false },
        { "an intensity-stereo pattern inside every frame's data", hidden, false },
        { "joint stereo, intensity", frames (Mp3Channels::intensity), true },
        { "one intensity frame among mid and side ones",
          join ({ frames (Mp3Channels::midSide), frames (Mp3Channels::intensity, 1), frames (Mp3Channels::midSide) }), true },
        { "an intensity frame behind bytes the decoder skips",
          join ({ frames (Mp3Channels::mono), junk, frames (Mp3Channels::intensity, 1), frames (Mp3Channels::mono) }), true },
        { "intensity frames behind an ID3 tag", join ({ id3, id3Body, frames (Mp3Channels::intensity) }), true },
        { "MPEG-2 intensity frames", withByte (frames (Mp3Channels::intensity), 1, 0xf3), true },
        { "MPEG-2.5 intensity frames", withByte (frames (Mp3Channels::intensity), 1, 0xe3), true },
        { "the fuzzed file", fuzzed, true },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectDecoded (temp, "case.mp3", c.bytes, c.refused ? audioFileMessages::intensityStereo : nullptr, (size_t) 100 * 1152);
    }

    expectBlockSays (temp, "intensity.mp3", frames (Mp3Channels::intensity), audioFileMessages::intensityStereo);
}

//==============================================================================
/** A WAV file of 32-bit float samples, interleaved, written byte by byte so
    that a NaN or an infinity reaches the file as it is.
*/
juce::MemoryBlock floatWav (int channels, const std::vector<float>& interleaved, double sampleRate = 48000.0)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (int) (interleaved.size() * sizeof (float));
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort ((short) channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * channels * 4);
    out.writeShort ((short) (channels * 4));
    out.writeShort (32);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.write (interleaved.data(), (size_t) dataBytes);
    return out.getMemoryBlock();
}

TEST (AudioFileMeasurement, FloatFileHoldingSamplesThatAreNoNumbersOrFarBeyondFullScaleIsRefused)
{
    // A float file can hold NaN and infinity. Measured, one such sample made
    // a valid-looking result of 0 dB level change and -120 LUFS, and the
    // waveshape analysis turned the NaN into an int. Huge finite samples did
    // the same through squares that overflow: one sample at the largest
    // float gave -120 LUFS and a null of -1070 dB, one at 1e30 +552 LUFS.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto largest = std::numeric_limits<float>::max();
    const auto music = musicLike (3 * 48000, 48000.0);
    const auto plus24Dbfs = (float) std::pow (10.0, 24.0 / 20.0);

    const auto stereoWith = [&music] (size_t at, float bad) {
        std::vector<float> interleaved;

        for (auto s : music)
            interleaved.insert (interleaved.end(), { s, -0.5f * s });

        interleaved[at] = bad;
        return floatWav (2, interleaved);
    };

    // Every sample of both channels scaled so that the mono mix peaks at the value.
    const auto peakingAt = [&music] (float peak) {
        float musicPeak = 0.0f;

        for (auto s : music)
            musicPeak = std::max (musicPeak, std::abs (s));

        std::vector<float> interleaved;

        for (auto s : music)
            interleaved.insert (interleaved.end(), 2, s / musicPeak * peak);

        return floatWav (2, interleaved);
    };

    const auto alternating = [&music] (float value) {
        std::vector<float> interleaved;

        for (size_t i = 0; i < music.size(); ++i)
            interleaved.insert (interleaved.end(), 2, i % 2 == 0 ? value : -value);

        return floatWav (2, interleaved);
    };

    juce::MemoryBlock kept;
    ASSERT_TRUE (juce::File (VESPERINE_TEST_DATA_DIR).getSiblingFile ("engine/regressions/float-wav-nan-sample.wav").loadFileAsData (kept));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* refusal; // null: measured
    };

    const Case cases[] = {
        { "the kept file: four samples, one NaN", kept, audioFileMessages::notANumber },
        { "a NaN in the left channel", stereoWith (2 * 48000, nan), audioFileMessages::notANumber },
        { "an infinity in the right channel", stereoWith (2 * 48000 + 1, inf), audioFileMessages::notANumber },
        { "minus infinity as the last sample", stereoWith (2 * music.size() - 1, -inf), audioFileMessages::notANumber },
        { "the largest finite sample", stereoWith (2 * 48000, largest), audioFileMessages::beyondFullScale },
        { "one sample at 1e30", stereoWith (2 * 48000, 1.0e30f), audioFileMessages::beyondFullScale },
        { "every sample at plus or minus the largest", alternating (largest), audioFileMessages::beyondFullScale },
        { "a mono mix just above +120 dBFS", stereoWith (2 * 48000, -2.0f * 1.0001e6f), audioFileMessages::beyondFullScale },
        { "a peak of +120 dBFS", peakingAt (1.0e6f), nullptr },
        { "a peak of +24 dBFS, the loudest of real float recordings", peakingAt (plus24Dbfs), nullptr },
    };

    TempFolder temp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectDecoded (temp, "case.wav", c.bytes, c.refusal, music.size());
    }

    expectBlockSays (temp, "nan.wav", stereoWith (48000, nan), audioFileMessages::notANumber);
    expectBlockSays (temp, "huge.wav", stereoWith (48000, largest), audioFileMessages::beyondFullScale);

    // The loudest real files are measured as they are: 24 dB louder than the
    // same music at full scale, and passed through unchanged; so is a file
    // at the limit, which the analysis still holds.
    const auto measuredAt = [&temp, &peakingAt] (const char* name, float peak) {
        const auto file = temp.file (name);
        const auto bytes = peakingAt (peak);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        FileRig rig (std::make_unique<GainFixture>());
        EXPECT_TRUE (rig.measure (file));
        EXPECT_EQ (rig.block().valid, 1) << name;
        EXPECT_NEAR (rig.block().levelChangeDb, 0.0f, 0.01f) << name;
        EXPECT_LT (rig.block().nullDepthDb, -60.0f) << name;
        return rig.block().inputLufs;
    };

    const auto fullScale = measuredAt ("full scale.wav", 1.0f);
    EXPECT_NEAR (measuredAt ("plus 24.wav", plus24Dbfs) - fullScale, 24.0f, 0.01f);
    EXPECT_NEAR (measuredAt ("plus 120.wav", 1.0e6f) - fullScale, 120.0f, 0.01f);
}

//==============================================================================
TEST (AudioFileMeasurement, TruncatedFilesAreMeasuredForWhatTheyHold)
{
    // Four seconds of music, cut to a number of bytes. The readers announce
    // the whole length and fill what is missing with silence; only what the
    // file holds may be measured.
    TempFolder temp;
    const auto music = musicLike (4 * 48000, 48000.0);
    const juce::String cannotRead (audioFileMessages::cannotRead), tooShort (audioFileMessages::tooShort);

    enum Cut
    {
        twelveBytes, // not even a header
        sixtyBytes,  // a header and a few samples at most
        aThird,      // about 1.3 s
        twoThirds,   // about 2.7 s, a little less where compressed
        lastStretch, // about 3.75 s: in the last stretch the reader reads
        allButOne
    };

    struct Case
    {
        Format format;
        const char* name;
        Cut cut;
        juce::String message; // empty: analysed
        double seconds = 0.0; // analysed: what the file still holds, in whole frames where compressed
    };

    // The files are made the same way every time, so each cut falls in the
    // same place and keeps the same audio (FLAC whole frames of 4096 samples).
    const Case cases[] = {
        { Format::wav, "cut.wav", twelveBytes, cannotRead },
        { Format::wav, "cut.wav", sixtyBytes, cannotRead },
        { Format::wav, "cut.wav", aThird, tooShort },
        { Format::wav, "cut.wav", twoThirds, {}, 2.6663 },
        { Format::wav, "cut.wav", lastStretch, {}, 3.7499 },
        { Format::wav, "cut.wav", allButOne, {}, 4.0 },
        { Format::aiff, "cut.aiff", twelveBytes, cannotRead },
        { Format::aiff, "cut.aiff", sixtyBytes, tooShort },
        { Format::aiff, "cut.aiff", aThird, tooShort },
        { Format::aiff, "cut.aiff", twoThirds, {}, 2.6665 },
        { Format::aiff, "cut.aiff", lastStretch, {}, 3.75 },
        { Format::aiff, "cut.aiff", allButOne, {}, 4.0 },
        { Format::flac, "cut.flac", twelveBytes, cannotRead },
        { Format::flac, "cut.flac", sixtyBytes, cannotRead },
        { Format::flac, "cut.flac", aThird, tooShort },
        { Format::flac, "cut.flac", twoThirds, {}, 31 * 4096 / 48000.0 },
        { Format::flac, "cut.flac", lastStretch, {}, 43 * 4096 / 48000.0 },
        { Format::flac, "cut.flac", allButOne, {}, 46 * 4096 / 48000.0 },
        { Format::ogg, "cut.ogg", twelveBytes, cannotRead },
        { Format::ogg, "cut.ogg", sixtyBytes, cannotRead },
        { Format::ogg, "cut.ogg", aThird, tooShort },
        { Format::ogg, "cut.ogg", twoThirds, {}, 2.1267 },
        { Format::ogg, "cut.ogg", lastStretch, {}, 3.4067 },
        { Format::ogg, "cut.ogg", allButOne, {}, 3.8333 },
    };

    for (const auto& c : cases)
    {
        const auto whole = temp.file (juce::String ("whole-") + c.name);

        if (! whole.existsAsFile())
            writeMono (whole, c.format, 48000.0, music);

        const auto size = whole.getSize();
        const juce::int64 keep[] = { 12, 60, size / 3, size * 2 / 3, size * 15 / 16, size - 1 };
        SCOPED_TRACE (juce::String (c.name) + " cut to " + juce::String (keep[c.cut]) + " of " + juce::String (size) + " bytes");

        const auto cut = temp.file (c.name);
        ASSERT_TRUE (whole.copyFileTo (cut));
        std::filesystem::resize_file (cut.getFullPathName().toStdString(), (std::uintmax_t) keep[c.cut]);

        FileRig rig (std::make_unique<GainFixture>());
        EXPECT_TRUE (rig.measure (cut));
        EXPECT_EQ (rig.block().message, c.message);
        EXPECT_EQ (rig.block().valid, c.message.isEmpty() ? 1 : 0);

        if (c.message.isEmpty())
        {
            EXPECT_NEAR (rig.block().seconds, c.seconds, 1.0e-3);
            EXPECT_NEAR (rig.block().levelChangeDb, 0.0f, 0.01f) << "unity gain";
        }
    }
}

TEST (AudioFileMeasurement, WholeFileEndingInSilenceKeepsItsSilence)
{
    // About 1.5 s of music and 1 s of digital silence: read whole, long
    // enough. Decoders read ahead: having the file's end in hand before its
    // silence is decoded is no sign of a file cut short.
    TempFolder temp;
    auto music = musicLike (72000, 48000.0);
    music.resize (120000, 0.0f);

    for (auto [format, name] : { std::pair { Format::wav, "quiet end.wav" }, { Format::aiff, "quiet end.aiff" }, { Format::flac, "quiet end.flac" }, { Format::ogg, "quiet end.ogg" } })
        writeMono (temp.file (name), format, 48000.0, music);

    writeToneMp3 (temp.file ("quiet end.mp3"), 63, 42); // frames of 1152 samples: 1.512 s and 1.008 s

    for (auto [name, seconds] : { std::pair { "quiet end.wav", 2.5 }, { "quiet end.aiff", 2.5 }, { "quiet end.flac", 2.5 }, { "quiet end.ogg", 2.5 }, { "quiet end.mp3", 2.52 } })
    {
        SCOPED_TRACE (name);
        FileRig rig (std::make_unique<GainFixture>());
        ASSERT_TRUE (rig.measure (temp.file (name)));
        EXPECT_TRUE (rig.block().message.isEmpty()) << rig.block().message;
        EXPECT_NEAR (rig.block().seconds, seconds, 1.0e-9);
    }
}

/** Reads a file from disk and, when the read reaches byte cutAt, cuts the
    file on disk to keep bytes, as a copy or download being replaced would;
    what the reader asks for next comes from the file as it is then.
*/
class CuttingStream final : public juce::InputStream
{
public:
    CuttingStream (const juce::File& f, juce::int64 cutAtByte, juce::int64 keepBytes)
        : file (f), cutAt (cutAtByte), keep (keepBytes)
    {
    }

    bool openedOk() const { return stream.openedOk(); }

    int read (void* destination, int bytes) override
    {
        const auto position = stream.getPosition();

        if (cut || position + bytes <= cutAt)
            return stream.read (destination, bytes);

        // Whatever lies before the cut is read as it was, the rest after it.
        const auto before = (int) juce::jlimit ((juce::int64) 0, (juce::int64) bytes, cutAt - position);
        const auto got = stream.read (destination, before);
        cutNow();

        if (got < before)
            return got;

        return got + stream.read (static_cast<char*> (destination) + got, bytes - got);
    }

    juce::int64 getTotalLength() override { return stream.getTotalLength(); }
    bool isExhausted() override { return stream.isExhausted(); }
    juce::int64 getPosition() override { return stream.getPosition(); }

    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }

private:
    void cutNow()
    {
        cut = true;
        std::error_code error;
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) keep, error);
        EXPECT_FALSE (error) << error.message();
    }

    juce::File file;
    juce::FileInputStream stream { file };
    juce::int64 cutAt, keep;
    bool cut = false;
};

/** Where a WAV or FLAC file's audio data begins: after the header chunks, or after the metadata blocks. */
juce::int64 audioDataStart (const juce::File& file, Format format, juce::int64 samples)
{
    if (format == Format::wav)
        return file.getSize() - 2 * samples; // 16-bit mono, nothing after the data

    juce::FileInputStream in (file);
    in.setPosition (4); // "fLaC"

    while (! in.isExhausted())
    {
        std::uint8_t header[4] {};
        in.read (header, 4);
        in.skipNextBytes ((header[1] << 16) | (header[2] << 8) | header[3]);

        if ((header[0] & 0x80) != 0) // the last metadata block
            return in.getPosition();
    }

    ADD_FAILURE() << "no audio data in " << file.getFileName();
    return 0;
}

TEST (AudioFileMeasurement, FileCutWhileItIsReadIsMeasuredForWhatTheReaderGot)
{
    // Eight seconds of music; the file is cut while the stage reads it, at a
    // known point of the read. What was read before the cut stays read; what
    // the reader asks for after it comes from the shortened file.
    constexpr double fileSeconds = 8.0;
    const auto music = musicLike ((int) (fileSeconds * 48000), 48000.0);
    const juce::String cannotRead (audioFileMessages::cannotRead), tooShort (audioFileMessages::tooShort);
    constexpr double inHeader = -1.0, lastByte = -2.0;

    struct Case
    {
        const char* name;
        double cutAtSeconds, keepSeconds;           // in the audio data
        juce::String message;                       // empty: analysed
        double wavSeconds = 0.0, flacSeconds = 0.0; // analysed
    };

    // WAV ends where its bytes end. FLAC loses the frame (4096 samples) the
    // cut falls in, and its bytes only roughly follow the seconds; the file is
    // made the same way every time, so each cut keeps the same frames.
    constexpr double flacFrame = 4096 / 48000.0;
    const Case cases[] = {
        { "cut to 12 bytes while its header is read", inHeader, inHeader, cannotRead },
        { "cut to its header as the audio is read", 0.0, 0.0, cannotRead },
        { "cut ahead of the reader to 1.5 s", 1.0, 1.5, tooShort },
        { "cut ahead of the reader to 5 s", 1.0, 5.0, {}, 5.0, 58 * flacFrame },
        { "cut ahead of the reader to 7.5 s, in the last stretch read", 1.0, 7.5, {}, 7.5, 88 * flacFrame },
        { "cut behind the reader at 3 s to 1 s", 3.0, 1.0, {}, 3.0, 35 * flacFrame },
        { "its last byte cut as it is read", lastByte, lastByte, {}, 8.0, 93 * flacFrame },
    };

    struct Kind
    {
        Format format;
        const char* name;
    };

    for (const auto& f : { Kind { Format::wav, "music.wav" }, Kind { Format::flac, "music.flac" } })
    {
        TempFolder temp;
        const auto whole = temp.file (juce::String ("whole-") + f.name);
        writeMono (whole, f.format, 48000.0, music);
        const auto size = whole.getSize();
        const auto dataStart = audioDataStart (whole, f.format, (juce::int64) music.size());

        const auto byteAt = [&] (double seconds) -> juce::int64 {
            if (seconds == inHeader)
                return 12;

            if (seconds == lastByte)
                return size - 1;

            return dataStart + (juce::int64) std::llround ((double) (size - dataStart) * seconds / fileSeconds);
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (f.name) + ": " + c.name);
            const auto file = temp.file (f.name);
            file.deleteFile();
            ASSERT_TRUE (whole.copyFileTo (file));

            FileRig rig (std::make_unique<GainFixture>());
            rig.cache.open = [&] (const juce::File& opened) -> std::unique_ptr<juce::InputStream> {
                auto stream = std::make_unique<CuttingStream> (opened, byteAt (c.cutAtSeconds), byteAt (c.keepSeconds));
                return stream->openedOk() ? std::move (stream) : nullptr;
            };

            EXPECT_TRUE (rig.measure (file));
            EXPECT_EQ (file.getSize(), byteAt (c.keepSeconds)) << "the cut was made";
            EXPECT_EQ (rig.block().message, c.message);
            EXPECT_EQ (rig.block().valid, c.message.isEmpty() ? 1 : 0);

            if (c.message.isEmpty())
            {
                EXPECT_NEAR (rig.block().seconds, f.format == Format::wav ? c.wavSeconds : c.flacSeconds, 1.0e-3);
                EXPECT_NEAR (rig.block().levelChangeDb, 0.0f, 0.01f) << "unity gain";
            }
        }
    }
}

//==============================================================================
TEST (AudioFileMeasurement, InspectorAnalysesTheFileAfterEveryFullPass)
{
    TempFolder temp;
    const auto file = temp.file ("music.wav");
    writeMono (file, Format::wav, 48000.0, musicLike (2 * 48000 + 100, 48000.0));

    Inspector inspector;
    inspector.setProcessor (std::make_unique<GainFixture> (0.5f), 48000.0, 512);
    inspector.setProgramFile (file);

    auto results = std::make_unique<BenchResults>();
    const auto waitFor = [&] (auto done) { return test::waitForResults (inspector, *results, done); };

    ASSERT_TRUE (waitFor ([] (const BenchResults& r) { return r.audioFile.sequence >= 1; }));
    EXPECT_EQ (results->audioFile.valid, 1);
    EXPECT_EQ (results->audioFile.fileName, "music.wav");
    EXPECT_NEAR (results->audioFile.levelChangeDb, -6.02f, 0.01f);

    // A new full pass analyses the file again; the record carries the block meanwhile.
    const auto first = results->audioFile.sequence;
    inspector.setTestSignal (500.0f, -12.0f);
    ASSERT_TRUE (waitFor ([first] (const BenchResults& r) { return r.audioFile.sequence > first; }));
    EXPECT_EQ (results->audioFile.valid, 1);

    // Clearing the file clears the block.
    inspector.setProgramFile (juce::String());
    ASSERT_TRUE (waitFor ([] (const BenchResults& r) { return r.audioFile.sequence == 0; }));
    EXPECT_TRUE (results->audioFile.fileName.isEmpty());
    EXPECT_EQ (results->audioFile.valid, 0);
}

} // namespace
} // namespace vesperine
