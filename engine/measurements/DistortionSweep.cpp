#include "engine/measurements/DistortionSweep.h"

#include "engine/dsp/ToneSpectrum.h"
#include "engine/record/NumberText.h"
#include "engine/dsp/TransferAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesperine
{

namespace
{
constexpr double highestFrequencyHz = 20200.0;

/** Which analyser a list frequency is measured with: 65536 points below
    63 Hz, 32768 below 250 Hz, else 16384, so that every frame holds enough
    periods of its tone.
*/
size_t analyserFor (double listFrequencyHz) noexcept
{
    return listFrequencyHz < 63.0 ? 0 : (listFrequencyHz < 250.0 ? 1 : 2);
}

bool isProgressive (const DistortionSweepResult& shown) noexcept
{
    return shown.count == 0 || shown.done < shown.count;
}
} // namespace

//==============================================================================
std::vector<double> distortionSweepFrequencies (double sampleRate)
{
    static constexpr double thirdOctaves[] { 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200,
                                             250, 315, 400, 500, 630, 800 };

    std::vector<double> list (std::begin (thirdOctaves), std::end (thirdOctaves));
    const double limit = std::min (highestFrequencyHz, 0.45 * sampleRate);

    for (int j = 0; j <= 26; ++j)
    {
        const double f = 1000.0 * std::pow (2.0, j / 6.0);

        if (f > limit)
            break;

        list.push_back (f);
    }

    // At a rate too low for even the third octaves, those above the limit go too.
    list.erase (std::remove_if (list.begin(), list.end(), [limit] (double f) { return f > limit; }), list.end());

    if (list.size() > (size_t) DistortionSweepResult::maxPoints)
        list.resize ((size_t) DistortionSweepResult::maxPoints);

    return list;
}

juce::String distortionSweepStatus (double frequencyHz)
{
    return "the distortion sweep, " + testSineFrequencyText (frequencyHz);
}

//==============================================================================
bool measureDistortionSweep (const StageContext& context, DistortionSweepResult& block)
{
    const double latencySamples = context.latencySamples;
    const float levelDbfs = context.testLevelDbfs;
    const double fs = context.sampleRate;
    const auto frequencies = distortionSweepFrequencies (fs);
    const int count = (int) frequencies.size();

    block = DistortionSweepResult();
    block.count = count;
    block.levelDbfs = levelDbfs;

    bool progressive = false;

    context.publish ([&] (BenchResults& record) {
        progressive = isProgressive (record.distortionSweep);

        if (progressive)
            record.distortionSweep = block;
    });

    // One analyser per frame size, made once for the whole sweep.
    ToneSpectrum spectra[] { ToneSpectrum (16), ToneSpectrum (15), ToneSpectrum (14) };

    const double amplitude = amplitudeOfLevel (levelDbfs);
    const double referenceRms = amplitude / std::sqrt (2.0);
    // Each sine plays on until the one before it has rung out of the plug-in
    // (an echo, a tail): heard in the window, that one would read as a
    // tone the plug-in made up.
    const int skip = wholeLatency (latencySamples) + (int) (0.05 * fs) + context.ringOutSamples();

    context.plugin->reset();

    // One sine whose phase runs on from one frequency to the next.
    double phase = 0.0;
    std::vector<float> stimulus, output;

    for (int k = 0; k < count; ++k)
    {
        auto& spectrum = spectra[analyserFor (frequencies[(size_t) k])];
        const int size = spectrum.getFrameSize();
        const double f = snapToBin (frequencies[(size_t) k], size, fs);

        context.announce (distortionSweepStatus (f));

        const double step = 2.0 * std::numbers::pi * f / fs;
        stimulus.resize ((size_t) (skip + size));

        for (auto& s : stimulus)
        {
            s = (float) (amplitude * std::sin (phase));
            phase = std::fmod (phase + step, 2.0 * std::numbers::pi);
        }

        if (! context.render (stimulus, output, nullptr))
            return false;

        const auto reading = spectrum.analyse (output.data() + skip, fs, f);

        double sumSquares = 0.0;

        for (int i = skip; i < skip + size; ++i)
            sumSquares += (double) output[(size_t) i] * output[(size_t) i];

        const double rms = std::sqrt (sumSquares / size);

        block.frequencyHz[k] = (float) f;
        block.noiseFloorDb[k] = reading.noiseFloorDb;
        block.thdDb[k] = reading.thdDb;
        block.thdPlusNoiseDb[k] = reading.thdPlusNoiseDb;
        block.aliasingDb[k] = reading.aliasingDb;
        block.toneRemoved[k] = reading.stands ? 0 : 1;
        block.gainDb[k] = rms > 0.0 ? amplitudeDb (rms / referenceRms, -160.0f) : -160.0f;

        if (context.noiseTransfer != nullptr)
        {
            const auto noiseGain = smoothGainAt (*context.noiseTransfer, f);
            block.noiseGainDb[k] = noiseGain.value_or (0.0f);
            block.noiseGainValid[k] = noiseGain.has_value() ? 1 : 0;
        }

        block.done = k + 1;

        if (progressive || k + 1 == count)
            context.publish ([&block] (BenchResults& record) { record.distortionSweep = block; });
    }

    context.plugin->reset();
    return true;
}

} // namespace vesperine
