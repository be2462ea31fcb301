#include "engine/measurements/TwoToneImd.h"

#include "engine/dsp/HarmonicAnalysis.h"
#include "engine/dsp/SpectralMaths.h"
#include "engine/dsp/ToneStanding.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vesperine
{

namespace
{
constexpr int fftOrder = 15;
constexpr int frameSize = 1 << fftOrder;

/** What both two-tone signals share in one stage: the window, the FFT and
    its buffer, made once.
*/
class TwoToneRenderer final
{
public:
    TwoToneRenderer (const StageContext& contextToUse, int analysisOffset, float amplitudeToUse)
        : context (contextToUse), offset (analysisOffset), amplitude (amplitudeToUse)
    {
        norm = powerNormalisation (blackmanHarris7Window (window, frameSize));
    }

    /** The level of a tone in a spectrum of this renderer, dB re a full-scale sine. */
    float levelOf (const std::vector<double>& spectrum, double frequencyHz) const noexcept
    {
        return toneLevelDb (spectrum, frequencyHz, context.sampleRate / frameSize, norm);
    }

    /** Renders a1 sin (f1) + a2 sin (f2) at the test amplitude and fills output
        with the raw power of every bin of what came out; false (spectrum
        untouched) on a stop.
    */
    bool render (double f1, double f2, double a1, double a2, std::vector<double>& output)
    {
        const double fs = context.sampleRate;
        const int length = offset + frameSize;
        std::vector<float> signal ((size_t) length);

        for (int i = 0; i < length; ++i)
            signal[(size_t) i] = (float) (amplitude * (a1 * std::sin (2.0 * std::numbers::pi * f1 * i / fs) + a2 * std::sin (2.0 * std::numbers::pi * f2 * i / fs)));

        std::vector<float> rendered;

        if (! context.renderFromReset (signal, rendered))
            return false;

        transform (rendered.data() + offset, output);
        return true;
    }

private:
    void transform (const float* samples, std::vector<double>& spectrum)
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);

        for (int i = 0; i < frameSize; ++i)
            buffer[(size_t) i] = samples[i] * window[(size_t) i];

        fft.performRealOnlyForwardTransform (buffer.data(), true);
        spectrum.assign (frameSize / 2 + 1, 0.0);

        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = (double) buffer[2 * k] * buffer[2 * k] + (double) buffer[2 * k + 1] * buffer[2 * k + 1];
    }

    const StageContext& context;
    const int offset;
    const double amplitude;
    WindowVector window;
    double norm = 1.0;
    juce::dsp::FFT fft { fftOrder };
    std::vector<float> buffer = std::vector<float> ((size_t) frameSize * 2, 0.0f);
};
} // namespace

bool measureTwoToneImd (const StageContext& context, BenchResults& results)
{
    const double latencySamples = context.latencySamples;
    const float testLevelDbfs = context.testLevelDbfs;
    const double fs = context.sampleRate;
    const double binWidth = fs / frameSize;
    const int offset = wholeLatency (latencySamples) + (int) (0.1 * fs) + context.ringOutSamples();

    TwoToneRenderer twoTone (context, offset, amplitudeOfLevel (testLevelDbfs));
    std::vector<double> output;

    // A figure read against a tone the plug-in cut into the floor is that
    // floor over nothing: it holds only while both of its tones stand clear.
    const auto bothStand = [&] (double f1, double f2) {
        return toneStands (twoTone.levelOf (output, f1), analysisFloorDbfs, ToneFigure::products)
            && toneStands (twoTone.levelOf (output, f2), analysisFloorDbfs, ToneFigure::products);
    };

    if (! twoTone.render (60.0, 7000.0, 0.8, 0.2, output))
        return false;

    results.smpteImdDb = smpteImdFromSpectrum (output, binWidth);
    results.smpteToneRemoved = bothStand (60.0, 7000.0) ? 0 : 1;

    // The twin tone needs its upper products below 0.48 x fs.
    if (0.48 * fs > 20000.0)
    {
        if (! twoTone.render (19000.0, 20000.0, 0.5, 0.5, output))
            return false;

        results.twinToneImdDb = twinToneImdFromSpectrum (output, binWidth);
        results.twinToneRemoved = bothStand (19000.0, 20000.0) ? 0 : 1;
    }

    results.twoToneValid = 1;
    return true;
}

} // namespace vesperine
