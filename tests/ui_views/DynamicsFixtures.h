#pragma once

// Records of plug-ins whose gain moves with level, for the dynamics, ramp,
// level-map and live-card tests: a 4:1 compressor above −20 dBFS with a fast
// attack and a slower release, a keyed sidechain, a partly measured level map,
// and the live cards' drawing into an image.

#include "ViewTestKit.h"

#include "engine/record/NumberText.h"
#include "ui/views/LiveCards.h"

#include <algorithm>
#include <cmath>

namespace vesperine::view_test
{

/** The texts in order, as one StringArray. */
inline juce::StringArray textList (std::initializer_list<juce::String> items)
{
    juce::StringArray texts;
    for (const auto& item : items)
        texts.add (item);
    return texts;
}

/** The static gain (dB) of a 4:1 compressor above −20 dBFS. */
inline float compressorGain (float levelDbfs)
{
    return levelDbfs > -20.0f ? -(levelDbfs + 20.0f) * 0.75f : 0.0f;
}

/** The step test through the compressor: low −32, high −12 dBFS, attack 5 ms
    and release 150 ms time constants; reacting unless flat.
*/
inline void fillStepResponse (StepResponseResult& step, bool flat = false)
{
    step.valid = 1;
    step.lowDbfs = -32.0f;
    step.highDbfs = -12.0f;
    step.gainLowDb = flat ? 0.1f : 0.0f;
    step.gainHighDb = flat ? -0.1f : compressorGain (-12.0f);
    step.levelDependent = flat ? 0 : 1;
    step.attackMs = flat ? -1.0f : 5.2f;
    step.releaseMs = flat ? -1.0f : 340.0f;
    step.burstReleaseMs = flat ? -1.0f : 290.0f;
    step.pointCount = StepResponseResult::maxPoints;

    auto gain = 0.0f;
    for (int i = 0; i < step.pointCount; ++i)
    {
        const auto t = (float) (2 * i + 1) / 1000.0f;
        const auto high = (t >= 1.0f && t < 2.5f) || (t >= 4.5f && t < 4.55f);
        const auto input = high ? step.highDbfs : step.lowDbfs;
        const auto target = flat ? (high ? -0.1f : 0.1f) : compressorGain (input);
        const auto tau = target < gain ? 0.005f : 0.15f;
        gain += (target - gain) * (1.0f - std::exp (-0.002f / tau));
        step.gainDb[i] = gain;
        step.outputDb[i] = input + gain;
    }
}

/** A key on the sidechain that compresses the main signal 4:1 above −20 dBFS. */
inline void fillSidechain (SidechainKeyResult& key, bool used = true)
{
    key.keyBusReady = 1;
    key.measured = 1;
    key.used = used ? 1 : 0;
    for (int i = 0; i < SidechainKeyResult::numSteps; ++i)
    {
        key.keyDbfs[i] = -60.0f + 3.0f * (float) i;
        key.mainGainDb[i] = used ? compressorGain (key.keyDbfs[i]) : 0.05f * (float) (i % 3);
    }
    key.thresholdValid = used ? 1 : 0;
    key.thresholdDbfs = -20.0f;
    key.ratio = 4.0f;
}

/** The bench's level ramp, −60 to 0 dBFS in 3 dB steps, through gain(level). */
template <typename Gain>
void fillRamp (AnalysisSnapshot& s, Gain gain, float slope)
{
    s.levelCount = 21;
    for (int i = 0; i < 21; ++i)
    {
        s.levelInDb[i] = -60.0f + 3.0f * (float) i;
        s.levelOutDb[i] = s.levelInDb[i] + gain (s.levelInDb[i]);
    }
    s.levelSlope = slope;
    s.levelSlopeValid = 1;
}

/** The third-octave centres the level map holds at 48 kHz. */
inline void fillLevelMapBands (LevelMapResult& map)
{
    static constexpr float centres[] = { 20, 25, 31.5f, 40, 50, 63, 80, 100, 125, 160, 200,
                                         250, 315, 400, 500, 630, 800, 1000, 1250, 1600, 2000, 2500,
                                         3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000 };
    map.count = LevelMapResult::maxColumns;
    for (int j = 0; j < LevelMapResult::maxColumns; ++j)
        map.frequencyHz[j] = centres[j];
    for (int k = 0; k < LevelMapResult::numLevels; ++k)
        map.levelDbfs[k] = -48.0f + 6.0f * (float) k;
}

/** A de-esser-like map: a gentle tilt, and bands above 2 kHz pulled down
    above a threshold that falls with frequency; done bands measured.
*/
inline void fillLevelMap (LevelMapResult& map, int done)
{
    fillLevelMapBands (map);
    map.done = done;
    for (int j = 0; j < LevelMapResult::maxColumns; ++j)
    {
        const auto tilt = 0.8f * std::sin ((float) j * 0.35f);
        const auto threshold = j >= 20 ? -12.0f - (float) (j - 20) * 2.0f : 100.0f;
        for (int k = 0; k < LevelMapResult::numLevels; ++k)
        {
            const auto level = map.levelDbfs[k];
            map.gainDb[k][j] = tilt - std::max (0.0f, level - threshold) * 0.7f;
        }
        map.thresholdValid[j] = threshold < 0.0f ? 1 : 0;
        map.thresholdDbfs[j] = threshold + 1.4f;
        map.changeAt0dbfsDb[j] = map.gainDb[8][j] - map.gainDb[0][j];
    }
}

//==============================================================================
/** A bench state on the dynamics view, with the record taken as the editor takes it. */
inline std::unique_ptr<ViewState> benchState (MeasurementView view, const BenchResults& record, int dynamicsMode = 0)
{
    auto state = makeViewState();
    state->onBench = true;
    state->hasData = true;
    state->view = view;
    state->dynamicsMode = (std::uint8_t) dynamicsMode;
    state->dynamicsModeWidth = 150.0f;
    takeBenchResults (*state, record);
    state->snapshot = state->results->snapshot;
    return state;
}

/** A compressor's record: step response, sidechain, ramp and the main pass done. */
inline std::unique_ptr<BenchResults> compressorRecord()
{
    auto record = measuredRecord();
    fillStepResponse (record->stepResponse);
    fillSidechain (record->sidechainKey);
    fillRamp (record->snapshot, compressorGain, 0.45f);
    return record;
}

//==============================================================================
/** Which live cards a column shows. */
enum class CardColumn
{
    curves,   ///< static curve, dynamic curve, harmonics
    harmonics ///< the harmonics card alone
};

/** The live cards drawn into an image, with what they drew. */
inline RenderedCard renderLiveCards (const ViewState& state, CardColumn column, juce::Rectangle<int> cardSize = { 0, 0, 200, 200 },
                                     float scale = 1.0f)
{
    const auto count = column == CardColumn::curves ? 3 : 1;
    const auto w = cardSize.getWidth(), h = cardSize.getHeight();

    RenderedCard rendered;
    rendered.image = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) (w + 24) * scale),
                                  juce::roundToInt ((float) (count * (h + 12) + 12) * scale), true);
    juce::Graphics g (rendered.image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colour (0xff0e1012));
    g.fillAll();

    ViewCanvas canvas (g, state.fonts, &rendered.log);
    for (int i = 0; i < count; ++i)
    {
        const juce::Rectangle<int> card { 12, 12 + i * (h + 12), w, h };
        if (column == CardColumn::curves && i < 2)
            paintDynamicsCard (canvas, state, card, i);
        else
            paintHarmonicsCard (canvas, state, card);
    }
    return rendered;
}

/** A compressor at work on music: a soft-knee waveshape, its static curve and
    400 level pairs above the threshold bending over.
*/
inline void fillLiveDynamics (AnalysisSnapshot& s)
{
    s.waveScale = 0.6f;
    s.waveCount = AnalysisSnapshot::numWaveSamples;
    for (int i = 0; i < s.waveCount; ++i)
    {
        const auto x = 0.5f * std::sin ((float) i * 0.05f) * (0.6f + 0.4f * std::sin ((float) i * 0.0031f));
        s.waveIn[i] = x;
        s.waveOut[i] = std::tanh (1.6f * x) / 1.6f;
    }
    for (int b = 0; b < AnalysisSnapshot::numShapeBins; ++b)
    {
        const auto x = (-1.0f + (2.0f * (float) b + 1.0f) / 64.0f) * 0.6f;
        s.shapeIn[b] = x;
        s.shapeOut[b] = std::tanh (1.6f * x) / 1.6f;
        s.shapeValid[b] = std::abs (x) < 0.5f ? 1 : 0;
    }
    s.levelCount = AnalysisSnapshot::numLevelEntries;
    for (int j = 0; j < s.levelCount; ++j)
    {
        const auto in = -42.0f + 30.0f * (0.5f + 0.5f * std::sin ((float) j * 0.37f)) * (0.7f + 0.3f * std::sin ((float) j * 0.011f));
        s.levelInDb[j] = in;
        s.levelOutDb[j] = in + compressorGain (in) + 0.8f * std::sin ((float) j * 1.7f);
    }
    s.levelSlope = 0.62f;
    s.levelSlopeValid = 1;
}

/** The harmonics of a tone: THD 1 %, harmonics falling from −46 dB on a −110 dB floor. */
inline void fillLiveTone (AnalysisSnapshot& s)
{
    s.harmonicsValid = 1;
    s.fundamentalHz = 1000.0f;
    s.noiseFloorDb = -110.0f;
    s.thdPercent = 1.0f;
    s.harmonicDb[0] = 0.0f;
    for (int i = 2; i <= 10; ++i)
        s.harmonicDb[i - 1] = (i % 2 != 0 ? -40.0f : -52.0f) - 6.0f * (float) (i - 2);
}

} // namespace vesperine::view_test
