#include "engine/measurements/AudioFileMeasurement.h"
#include "engine/measurements/MainPass.h"

#include "engine/dsp/FractionalDelay.h"
#include "engine/dsp/HarmonicAnalysis.h"
#include "engine/dsp/LevelHistory.h"
#include "engine/dsp/TransferAnalysis.h"
#include "engine/measurements/Mp3FrameWalk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace vesperine
{

namespace
{
constexpr int tailGuard = 64; // the last samples, never analysed
constexpr int maxLevelPairs = AnalysisSnapshot::numLevelEntries;

/** Decoding reads in pieces of at most this many samples over all channels,
    so that a file claiming absurdly many channels cannot exhaust memory.
*/
constexpr int chunkSamples = 1 << 20;

/** Passes a reader's reads through and notes when the reader wanted more of
    the file than the file holds: a read that found nothing left, or the
    question whether anything is left answered no (FLAC's and MP3's decoders
    ask before they read).

    Running out is told by what the reader asks, not by the stream's
    position: the decoders of compressed formats read ahead, so a whole
    file's last bytes are often in hand before its last samples (silence,
    often) are decoded.
*/
class RunOutWatch final : public juce::InputStream
{
public:
    explicit RunOutWatch (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

    int read (void* destination, int bytes) override
    {
        const int got = source->read (destination, bytes);
        ranOut = ranOut || (emptyReadsCount && bytes > 0 && got <= 0);
        return got;
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override
    {
        const bool exhausted = source->isExhausted();
        ranOut = ranOut || exhausted;
        return exhausted;
    }

    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    bool ranOut = false;

    // The MP3 reader tops up a buffer of its own before it needs the bytes,
    // so an empty read there comes well before the end of what it decodes;
    // it asks whether the file is exhausted once it does need them.
    bool emptyReadsCount = true;

private:
    std::unique_ptr<juce::InputStream> source;
};

/** A reader and the watch on what it reads, which the reader owns. */
struct OpenedFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    RunOutWatch* watch = nullptr;

    // The Ogg Vorbis reader takes its length from the file's last whole page,
    // so it never fills a cut file with silence; and its decoder reads past
    // the end of whole files too.
    bool fillsWhatIsMissing = true;

    // Why no reader was made, when there is more to say than that.
    const char* refusal = nullptr;
};

OpenedFile openReader (const juce::File& file, const AudioFileOpener& open)
{
    // The framework's basic formats: WAV, AIFF, FLAC, Ogg Vorbis and MP3.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        std::unique_ptr<juce::InputStream> stream;

        if (open)
        {
            stream = open (file);
        }
        else
        {
            auto fromDisk = std::make_unique<juce::FileInputStream> (file);

            if (fromDisk->openedOk())
                stream = std::move (fromDisk);
        }

        if (stream == nullptr)
            continue;

        const bool mp3 = dynamic_cast<juce::MP3AudioFormat*> (format) != nullptr;

        if (mp3 && mp3UsesIntensityStereo (*stream))
        {
            OpenedFile refused;
            refused.refusal = audioFileMessages::intensityStereo;
            return refused;
        }

        auto* watch = new RunOutWatch (std::move (stream));
        watch->emptyReadsCount = ! mp3;

        if (auto* reader = format->createReaderFor (watch, true))
        {
            // Readers look for the end of the file while they open it: only
            // what happens while the samples are read counts.
            watch->ranOut = false;
            return { std::unique_ptr<juce::AudioFormatReader> (reader), watch,
                     dynamic_cast<juce::OggVorbisAudioFormat*> (format) == nullptr };
        }
    }

    return {};
}

/** Mixes up to maxSamples samples of every channel to mono. */
std::vector<float> readMono (const OpenedFile& opened, juce::int64 maxSamples)
{
    auto& reader = *opened.reader;
    const juce::int64 length = std::min (reader.lengthInSamples, maxSamples);

    if (length <= 0)
        return {};

    const int channels = std::max (1, (int) reader.numChannels);
    const int piece = std::max (1, std::min (1024, chunkSamples / channels));

    juce::AudioBuffer<float> buffer (channels, piece);
    std::vector<float> mono ((size_t) length, 0.0f);

    // A file cut short (an interrupted download or copy) may still announce
    // its whole length, and the framework's readers then give silence for
    // what is missing. That silence begins at the cut, in the piece during
    // which the reader ran out of file or in the one before; silence before
    // that is the file's own. Short pieces keep that bound close. The last
    // sample is read on its own: a file of samples stored as they are, cut
    // in its last piece, is then still seen to run out by a read that finds
    // nothing.
    juce::int64 fillFrom = length, previousStart = 0;
    int count = 0;

    for (juce::int64 start = 0; start < length; start += count)
    {
        count = (int) (start < length - 1 ? std::min ((juce::int64) piece, length - 1 - start) : 1);
        buffer.clear();

        if (! reader.read (buffer.getArrayOfWritePointers(), channels, start, count))
            break;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* source = buffer.getReadPointer (ch);

            for (int j = 0; j < count; ++j)
                mono[(size_t) (start + j)] += source[j] / (float) channels;
        }

        if (fillFrom == length && opened.watch->ranOut)
        {
            fillFrom = previousStart;

            // The rest would be the reader's silence, which the zeros already
            // in place stand for: a damaged header announcing a long run of
            // many channels is not read out to its end.
            if (opened.fillsWhatIsMissing)
                break;
        }

        previousStart = start;
    }

    // Only what the file holds is measured (or found too short).
    if (opened.fillsWhatIsMissing)
    {
        while ((juce::int64) mono.size() > fillFrom && mono.back() == 0.0f)
            mono.pop_back();
    }

    return mono;
}

std::vector<float> convertRate (const std::vector<float>& input, double fileRate, double sampleRate)
{
    const double ratio = fileRate / sampleRate;

    // floor (n / ratio), without the ratio's rounding: 2.5 s at 48 kHz are 110250 samples at 44.1 kHz.
    const auto outputLength = (size_t) std::floor ((double) input.size() * sampleRate / fileRate);

    // Past the end of the file the interpolator reads silence.
    std::vector<float> padded (input);
    padded.resize ((size_t) std::ceil ((double) outputLength * ratio) + 256, 0.0f);

    std::vector<float> output (outputLength);
    juce::WindowedSincInterpolator interpolator;
    interpolator.process (ratio, padded.data(), output.data(), (int) outputLength);
    return output;
}

//==============================================================================
/** The input as the plug-in's output saw it: delayed by latencySamples through
    the fractional delay of the transfer analysis, for i = first .. end - 1.
    Samples from before the input's start read as silence.
*/
std::vector<float> alignToOutput (const std::vector<float>& input, double latencySamples, int first, int end)
{
    FractionalDelay design;
    designFractionalDelay (design, std::max (0.0, latencySamples) + tailGuard);

    std::vector<float> aligned ((size_t) std::max (0, end), 0.0f);
    const auto size = (std::int64_t) input.size();

    for (int i = std::max (0, first); i < end; ++i)
    {
        const std::int64_t centre = i + tailGuard - design.integerDelay;

        if (design.isInteger)
        {
            aligned[(size_t) i] = centre >= 0 && centre < size ? input[(size_t) centre] : 0.0f;
            continue;
        }

        double sum = 0.0;

        for (int k = 0; k < FractionalDelay::numTaps; ++k)
        {
            const auto j = centre - FractionalDelay::tapsBefore + k;

            if (j >= 0 && j < size)
                sum += (double) design.taps[k] * input[(size_t) j];
        }

        aligned[(size_t) i] = (float) sum;
    }

    return aligned;
}

void measureWaveshape (const std::vector<float>& x, const std::vector<float>& y, int first, int last,
                       AnalysisSnapshot& snapshot)
{
    const int range = std::max (0, last - first);
    float peak = 1.0e-6f;
    int peakIndex = first;

    for (int i = first; i < last; ++i)
    {
        const float m = std::max (std::abs (x[(size_t) i]), std::abs (y[(size_t) i]));

        if (m > peak)
        {
            peak = m;
            peakIndex = i;
        }
    }

    snapshot.waveScale = 1.15f * peak;
    snapshot.waveCount = std::min (range, AnalysisSnapshot::numWaveSamples);

    const int start = juce::jlimit (first, std::max (first, last - snapshot.waveCount),
                                    peakIndex - snapshot.waveCount / 2);

    for (int j = 0; j < snapshot.waveCount; ++j)
    {
        snapshot.waveIn[j] = x[(size_t) (start + j)];
        snapshot.waveOut[j] = y[(size_t) (start + j)];
    }

    const auto bins = binAmplitudes (x.data(), y.data(), first, last, snapshot.waveScale);
    writeWaveshape (bins, std::max (8.0, 0.002 * range), snapshot);
    levelHistogramStats (bins.count, bins.sumIn, bins.sumOut, 2000.0, snapshot);
}

double sumOfSquares (const float* x, int count) noexcept
{
    double sum = 0.0;

    for (int i = 0; i < count; ++i)
        sum += (double) x[i] * x[i];

    return sum;
}

/** Output level against input level, block by block, as the live analyser
    draws the level history of music.
*/
void measureLevelHistory (const std::vector<float>& x, const std::vector<float>& y, int first, int last,
                          double sampleRate, AnalysisSnapshot& snapshot)
{
    const int blockLength = levelHistory::blockLength (sampleRate);
    const int blocks = std::max (0, last - first) / blockLength;

    snapshot.levelCount = 0;
    snapshot.levelSlopeValid = 0;
    snapshot.levelSlope = 1.0f;

    if (blocks < 1)
        return;

    const int stride = std::max (1, blocks / maxLevelPairs);
    double points = 0.0, sumIn = 0.0, sumOut = 0.0, sumInIn = 0.0, sumInOut = 0.0;

    for (int m = 0;; m += stride)
    {
        const int start = first + m * blockLength;
        const auto levels = levelHistory::levelsOfBlock (sumOfSquares (x.data() + start, blockLength),
                                                         sumOfSquares (y.data() + start, blockLength), blockLength);
        const double inDb = levels.inDb, outDb = levels.outDb;

        if (levels.kept())
        {
            snapshot.levelInDb[snapshot.levelCount] = (float) inDb;
            snapshot.levelOutDb[snapshot.levelCount] = (float) outDb;
            ++snapshot.levelCount;

            if (levels.countsForSlope())
            {
                points += 1.0;
                sumIn += inDb;
                sumOut += outDb;
                sumInIn += inDb * inDb;
                sumInOut += inDb * outDb;
            }
        }

        if (m + stride >= blocks || snapshot.levelCount > maxLevelPairs - 1)
            break;
    }

    if (points <= 0.0)
        return;

    const double meanIn = sumIn / points;
    const double variance = sumInIn / points - meanIn * meanIn;

    if (variance > 4.0 && points >= 20.0)
    {
        snapshot.levelSlopeValid = 1;
        snapshot.levelSlope = (float) ((sumInOut / points - meanIn * (sumOut / points)) / variance);
    }
}
} // namespace

//==============================================================================
DecodedAudioFile decodeAudioFile (const juce::File& file, double sampleRate, const AudioFileOpener& open)
{
    const auto opened = openReader (file, open);

    if (opened.refusal != nullptr)
        return { {}, opened.refusal };

    const auto& reader = opened.reader;

    // A header with a rate no audio file has is as unreadable as no header;
    // so is one announcing frames (every channel's sample at one instant)
    // wider than the framework's readers take in one step (1024 channels of
    // 32-bit samples): they would go on reading no frame at all, for ever.
    constexpr juce::int64 widestFrameBytes = 4096;

    if (reader == nullptr || ! (reader->sampleRate >= 1.0 && reader->sampleRate <= 1.0e6)
        || (juce::int64) reader->numChannels * (((juce::int64) reader->bitsPerSample + 7) / 8) > widestFrameBytes)
        return {};

    auto samples = readMono (opened, (juce::int64) (audioFileLongestSeconds * reader->sampleRate));

    // Mixed to mono, a NaN or an infinity in any channel stays one.
    if (! std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); }))
        return { {}, audioFileMessages::notANumber };

    if (! std::all_of (samples.begin(), samples.end(), [] (float s) { return std::abs (s) <= audioFileLargestSample; }))
        return { {}, audioFileMessages::beyondFullScale };

    if (samples.empty() || std::abs (reader->sampleRate - sampleRate) < 0.5)
        return { std::move (samples), {} };

    return { convertRate (samples, reader->sampleRate, sampleRate), {} };
}

bool measureAudioFile (const StageContext& context, AudioFileResult& result)
{
    jassert (context.fileCache != nullptr && context.workspace != nullptr);
    auto& cache = *context.fileCache;
    auto& workspace = *context.workspace;
    const auto& path = context.programFile;
    const double fs = context.sampleRate;
    result = AudioFileResult();
    const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String());

    // No file at all (a folder counts as none): the block says nothing and names nothing.
    if (path.isEmpty() || ! file.existsAsFile())
    {
        context.publish ([&result] (BenchResults& record) { record.audioFile = result; });
        return true;
    }

    result.fileName = file.getFileName();

    if (path != cache.loadedFile || fs != cache.loadedRate)
    {
        cache.loadedFile = path;
        cache.loadedRate = fs;
        auto decoded = decodeAudioFile (file, fs, cache.open);
        cache.samples = std::move (decoded.samples);
        cache.refusal = decoded.refusal;
        ++cache.decodes;
    }

    const auto& input = cache.samples;

    if ((double) input.size() < 2.0 * fs)
    {
        result.message = ! input.empty()            ? juce::String (audioFileMessages::tooShort)
                       : cache.refusal.isNotEmpty() ? cache.refusal
                                                    : juce::String (audioFileMessages::cannotRead);
        context.publish ([&result] (BenchResults& record) { record.audioFile = result; });
        return true;
    }

    result.seconds = (double) input.size() / fs;
    context.announce ("the audio file, " + result.fileName);

    std::vector<float> output;

    if (! context.renderFromReset (input, output))
        return false;

    const int leadIn = (int) (0.2 * fs);
    TransferReadings readings;
    auto& snapshot = result.snapshot;
    analyseTransfer (workspace, fs, input, output, leadIn, snapshot, readings);

    result.levelChangeDb = readings.levelChangeDb;
    result.nullDepthDb = readings.nullDepthDb;
    result.inputLufs = readings.inputLufs;
    result.outputLufs = readings.outputLufs;

    // A plug-in with a memory: what it adds is read against its linear
    // response, with its ring-out after the file.
    if (const auto memory = context.ringOutSamples(); memory > 0)
    {
        const auto latency = wholeLatency (readings.latencySamples);
        std::vector<float> tail;

        if (! renderRingOut (context, output, latency, tail))
            return false;

        auto whole = output;
        whole.insert (whole.end(), tail.begin(), tail.end());
        measureAgainstLinearResponse (fs, input, whole, leadIn, latency, memory, snapshot);
    }

    const int last = (int) input.size() - tailGuard;
    const auto aligned = alignToOutput (input, readings.latencySamples, leadIn, last);

    measureWaveshape (aligned, output, leadIn, last, snapshot);
    measureLevelHistory (aligned, output, leadIn, last, fs, snapshot);

    // An output that is mostly its tail follows what played long before: its
    // level against the input's at each moment is no dynamics, and what lies
    // beside its linear response is the tail's modulation.
    if (context.ringOutSeconds >= (double) longTailSeconds)
    {
        snapshot.levelSlopeValid = 0;
        snapshot.levelSlope = 1.0f;
        snapshot.nonlinearDb = -120.0f;
        snapshot.evenOddValid = 0;
    }

    result.valid = 1;
    result.sequence = ++cache.analyses;
    context.publish ([&result] (BenchResults& record) { record.audioFile = result; });

    context.plugin->reset();
    return context.holds();
}

} // namespace vesperine
