/*
 * Reads the distortion of one test tone from a single windowed frame: the frame becomes a power
 * spectrum, and the harmonic analysis and level reading both work from it. The window and its
 * normalisation are fixed at construction, while the working buffers and the snapshot are
 * overwritten by each analysis. One object therefore serves one analysis at a time.
 */
#include "engine/dsp/ToneSpectrum.h"

#include "engine/dsp/HarmonicAnalysis.h"
#include "engine/dsp/ToneStanding.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

ToneSpectrum::ToneSpectrum (int fftOrder)
    : frameSize (1 << fftOrder),
      fft (fftOrder),
      buffer ((size_t) frameSize * 2),
      power ((size_t) frameSize / 2 + 1),
      snapshot (std::make_unique<AnalysisSnapshot>())
{
    norm = powerNormalisation (blackmanHarris7Window (window, frameSize));
}

ToneReading ToneSpectrum::analyse (const float* frame, double sampleRate, double fundamentalHz)
{
    // The transform works in place, so the previous tone's bins are still here.
    std::fill (buffer.begin(), buffer.end(), 0.0f);

    for (size_t i = 0; i < (size_t) frameSize; ++i)
        buffer[i] = frame[i] * window[i];

    fft.performRealOnlyForwardTransform (buffer.data(), true);

    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) buffer[2 * k] * buffer[2 * k] + (double) buffer[2 * k + 1] * buffer[2 * k + 1];

    const double binWidth = sampleRate / frameSize;
    *snapshot = AnalysisSnapshot();

    ToneReading reading;
    reading.found = measureHarmonics (power, binWidth, sampleRate, (float) fundamentalHz, norm, *snapshot, nullptr);
    reading.toneDbfs = toneLevelDb (power, fundamentalHz, binWidth, norm);

    if (! reading.found)
        return reading;

    // The noise floor is relative to the fundamental, so adding the tone's level makes it
    // absolute: a tone at -20 dB with a floor of -90 gives -110.
    reading.stands = toneStands (reading.toneDbfs, reading.toneDbfs + snapshot->noiseFloorDb, ToneFigure::products);

    reading.noiseFloorDb = snapshot->noiseFloorDb;
    reading.aliasingDb = snapshot->aliasingDb;

    const float thd = snapshot->thdPercent > 0.0f
                        ? std::max (-160.0f, (float) (20.0 * std::log10 (snapshot->thdPercent / 100.0)))
                        : -160.0f;
    reading.thdDb = std::max (thd, reading.noiseFloorDb);
    reading.thdPlusNoiseDb = thdPlusNoiseFromSpectrum (power, binWidth, sampleRate, (float) fundamentalHz);
    return reading;
}

double snapToBin (double frequencyHz, int frameSize, double sampleRate) noexcept
{
    // At 48 kHz and 65536 points, 1000 Hz falls on bin 1365.33 and moves to bin 1365, 999.76 Hz.
    const double bin = std::max (std::round (frequencyHz * frameSize / sampleRate), 1.0);
    return bin * sampleRate / frameSize;
}

} // namespace vesperine
