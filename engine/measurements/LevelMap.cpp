#include "engine/measurements/LevelMap.h"

#include "engine/dsp/SpectralMaths.h"
#include "engine/dsp/ToneStanding.h"
#include "engine/record/NumberText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesperine
{

namespace
{
constexpr int numLevels = LevelMapResult::numLevels;

constexpr float levelOfRow (int row) noexcept { return (float) (6 * row - 48); }

bool isProgressive (const LevelMapResult& shown) noexcept
{
    return shown.count == 0 || shown.done < shown.count;
}
} // namespace

//==============================================================================
std::vector<double> levelMapFrequencies (double sampleRate)
{
    static constexpr double thirdOctaves[] { 20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400,
                                             500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000,
                                             6300, 8000, 10000, 12500, 16000, 20000 };
    static_assert (std::size (thirdOctaves) == LevelMapResult::maxColumns);

    std::vector<double> list;

    for (auto f : thirdOctaves)
        if (f <= 0.45 * sampleRate)
            list.push_back (f);

    return list;
}

juce::String levelMapStatus (double frequencyHz)
{
    return "the level map, " + readoutFrequencyText (frequencyHz);
}

bool levelMapThreshold (const float (&gainsDb)[LevelMapResult::numLevels], float& thresholdDbfs) noexcept
{
    const float g0 = gainsDb[0];

    for (int r1 = 1; r1 < numLevels; ++r1)
    {
        const float k = std::abs (gainsDb[r1] - g0);

        if (k >= 1.0f)
        {
            const int r0 = r1 - 1;
            const float u = r0 == 0 ? 0.0f : std::abs (gainsDb[r0] - g0);
            thresholdDbfs = levelOfRow (r0) + (1.0f - u) * 6.0f / std::max (k - u, 0.001f);
            return true;
        }
    }

    return false;
}

//==============================================================================
bool measureLevelMap (const StageContext& context, LevelMapResult& block)
{
    const double latencySamples = context.latencySamples;
    const double fs = context.sampleRate;
    const auto frequencies = levelMapFrequencies (fs);
    const int count = (int) frequencies.size();

    block = LevelMapResult();
    block.count = count;

    for (int r = 0; r < numLevels; ++r)
        block.levelDbfs[r] = levelOfRow (r);

    bool progressive = false;

    context.publish ([&] (BenchResults& record) {
        progressive = isProgressive (record.levelMap);

        if (progressive)
            record.levelMap = block;
    });

    const int latency = wholeLatency (latencySamples);
    const int settle = (int) (0.1 * fs);

    std::vector<double> window;
    std::vector<float> stimulus, output;

    for (int m = 0; m < count; ++m)
    {
        const double v = frequencies[(size_t) m];
        context.announce (levelMapStatus (v));

        // At least five periods of the tone in every window.
        const int n = std::max (1024, (int) std::ceil (5.0 * fs / v));
        window.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
            window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / (n - 1));

        // Nine levels of one sine, its phase running on from level to level.
        const int segment = n + settle;
        const double omega = 2.0 * std::numbers::pi * v / fs;
        stimulus.assign ((size_t) (numLevels * segment + latency + 64), 0.0f);

        double amplitudes[numLevels];

        for (int r = 0; r < numLevels; ++r)
            amplitudes[r] = std::pow (10.0, levelOfRow (r) / 20.0);

        // The loudest level runs on to the end: a window read after the
        // measured latency never reaches an abrupt stop, where a filter whose
        // delay at this frequency is shorter would ring louder than a sine it cuts.
        for (int j = 0; j < (int) stimulus.size(); ++j)
            stimulus[(size_t) j] = (float) (amplitudes[std::min (j / segment, numLevels - 1)] * std::sin (omega * j));

        if (! context.renderFromReset (stimulus, output))
            return false;

        // Each window is read a latency late in the output, and so starts
        // that much sooner in its level (up to the whole settling time): a
        // filter's delay at this frequency can be far shorter than the latency
        // the pink noise measured, and a window running on into the next,
        // louder level would read its onset as a change with level.
        const int sooner = std::min (latency, settle);
        float gains[numLevels];
        bool standsAtEveryLevel = true;

        for (int r = 0; r < numLevels; ++r)
        {
            const int start = settle + r * segment - sooner;
            const double in = windowedToneMagnitude (stimulus.data() + start, window, omega);
            const double out = windowedToneMagnitude (output.data() + latency + start, window, omega);
            gains[r] = amplitudeDb (out / std::max (in, 1.0e-12), -160.0f);
            block.gainDb[r][m] = gains[r];
            standsAtEveryLevel = standsAtEveryLevel
                              && toneStands (levelOfRow (r) + gains[r], analysisFloorDbfs, ToneFigure::level);
        }

        // A tone the plug-in cut into the floor at some level (a band a
        // filter cuts, a mute) leaves there only the floor, whose level
        // against the tone's means nothing: the column tells no change.
        float threshold = 0.0f;
        block.toneRemoved[m] = standsAtEveryLevel ? 0 : 1;
        block.thresholdValid[m] = standsAtEveryLevel && levelMapThreshold (gains, threshold) ? 1 : 0;
        block.thresholdDbfs[m] = block.thresholdValid[m] != 0 ? threshold : 0.0f;
        block.changeAt0dbfsDb[m] = standsAtEveryLevel ? gains[numLevels - 1] - gains[0] : 0.0f;
        block.frequencyHz[m] = (float) v;
        block.done = m + 1;

        if (progressive || m + 1 == count)
            context.publish ([&block] (BenchResults& record) { record.levelMap = block; });
    }

    context.plugin->reset();
    return true;
}

} // namespace vesperine
