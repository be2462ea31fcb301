#include "results/BenchSummary.h"

#include "results/ReadoutWording.h"
#include "engine/record/NumberText.h"


#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vesperine
{

using namespace readout;

namespace
{
//==============================================================================
// Times of the step response; the key's test is shorter, so it says so differently.
juce::String timeText (float ms, const char* whenNotMeasured)
{
    if (ms < 0.0f)
        return whenNotMeasured;

    if (ms < 1000.0f)
        return whole (ms) + " ms";

    return formatNumber (ms / 1000.0, 1, false) + " s";
}

juce::String stepTime (float ms) { return timeText (ms, "over 2 s"); }
juce::String keyTime (float ms) { return timeText (ms, "over a second"); }

bool complete (int planned, int done) noexcept
{
    return planned > 0 && done == planned;
}

//==============================================================================
juce::String latencySentence (const BenchResults& r)
{
    const auto& s = r.snapshot;

    if (s.latencyFound != 1)
        return {};

    const auto measured = s.latencySamples;
    const auto reported = r.reportedLatencySamples;
    const auto text = formatNumber (measured, std::abs (measured - nearest (measured)) < 0.01 ? 0 : 2, false);

    if (std::abs ((double) measured - reported) >= 0.5)
        return "Reports " + juce::String (reported) + " samples of latency but has " + text + ".";

    if (measured >= 0.5f)
        return text + " samples of latency, reported correctly.";

    return {};
}

juce::String harmonicsSentence (const ReadoutInputs& in)
{
    const auto& s = in.benchResults.snapshot;

    if (s.harmonicsValid != 1 || in.harmonicsBelowFloor)
        return {};

    const auto p = s.thdPercent / 100.0f;

    if (! (p > 0.0f))
        return {};

    const auto t = 20.0f * std::log10 (p);

    if (t <= -100.0f)
        return {};

    return "Harmonics at about " + step5 (t) + " dB THD" + harmonicCharacter (s.evenDb, s.oddDb) + ".";
}

juce::String aliasingSentence (const BenchResults& r)
{
    // Beside a tone, a tail holds what played before and its own modulation:
    // nothing there was folded back off Nyquist.
    if (outputIsItsTail (r))
        return {};

    const auto& sweep = r.distortionSweep;

    if (complete (sweep.count, sweep.done))
    {
        const auto worst = worstAliasingPoint (sweep, sweep.count);

        // A complete sweep is the better witness: below -100 dB nothing is said at all.
        if (worst < 0 || sweep.aliasingDb[worst] <= -100.0f)
            return {};

        const auto aliasing = sweep.aliasingDb[worst];

        return "Aliasing up to about " + step5 (aliasing) + " dB, worst with a "
             + sweepFrequencyText (sweep.frequencyHz[worst]) + " sine.";
    }

    const auto& s = r.snapshot;
    const auto a = s.aliasingDb;

    if (s.harmonicsValid == 1 && a > -100.0f && a > s.noiseFloorDb + 10.0f)
        return "Aliasing at about " + step5 (a) + " dB: products fold back off Nyquist.";

    return {};
}

juce::String intermodulationSentence (const BenchResults& r)
{
    const auto smpte = smpteImdHolds (r), twinTone = twinToneImdHolds (r);

    if (! smpte && ! twinTone)
        return {};

    const auto m = smpte && twinTone ? std::max (r.twinToneImdDb, r.smpteImdDb)
                                     : (smpte ? r.smpteImdDb : r.twinToneImdDb);

    if (m <= -80.0f)
        return {};

    return "Intermodulation at about " + step5 (m) + " dB when two tones play together.";
}

juce::String steadySineSentence (const AnalysisSnapshot& s)
{
    if (s.levelSlopeValid != 1)
        return {};

    const auto slope = s.levelSlope;

    if (slope < 0.93f)
    {
        // A slope of zero or below (output level no longer follows the input
        // at all) flattens every level; 1 / slope would be no ratio to show.
        const auto ratio = slope > 0.0f ? 1.0f / slope : 0.0f;

        if (ratio >= 1.5f)
            return "Compresses a steady sine about " + halfStep (ratio) + ":1.";

        return "Flattens the loudest levels.";
    }

    if (slope > 1.07f)
        return "Expands a steady sine.";

    return {};
}

void addStepResponseSentences (const StepResponseResult& step, juce::StringArray& sentences)
{
    if (step.valid != 1 || step.levelDependent != 1)
        return;

    auto sentence = juce::String (step.gainLowDb > step.gainHighDb ? "Turns a 20 dB step down by about "
                                                                   : "Expands a 20 dB step by about ")
                  + halfStep (std::abs (step.gainLowDb - step.gainHighDb)) + " dB: attack "
                  + stepTime (step.attackMs) + ", release " + stepTime (step.releaseMs);

    if (step.burstReleaseMs > 0.0f && step.releaseMs > 0.0f && step.burstReleaseMs < 0.6f * step.releaseMs)
        sentence << ", " << stepTime (step.burstReleaseMs) << " after a short burst (program-dependent)";

    sentences.add (sentence + ".");

    const auto crest = step.sineGainDb - step.noiseGainDb;

    if (step.crestValid == 1 && crest > 1.5f)
        sentences.add ("Reacts to peaks: noise is turned down " + halfStep (crest)
                       + " dB more than a sine at the same average level.");
}

juce::String sidechainSentence (const SidechainKeyResult& key)
{
    if (key.measured != 1)
        return {};

    if (key.used == 0)
        return "Its sidechain input had no effect: switch on its external sidechain to measure it.";

    juce::String sentence ("Its sidechain key ");
    sentence << (key.mainGainDb[0] > key.mainGainDb[SidechainKeyResult::numSteps - 1] ? "turns the main down"
                                                                                      : "brings the main up");

    if (key.thresholdValid == 1)
        sentence << " from about " << formatNumber (nearest (key.thresholdDbfs), 0, false) << " dBFS";

    if (key.ratio >= 100.0f)
        sentence << ", to a ceiling";
    else if (key.ratio > 1.2f)
        sentence << ", " << halfStep (key.ratio) << ":1";

    if (std::abs (key.stepGainBeforeDb - key.stepGainDuringDb) >= 0.5f)
        sentence << " (attack " << keyTime (key.attackMs) << ", release " << keyTime (key.releaseMs) << ")";

    return sentence + ".";
}

//==============================================================================
/** The level map's verdict when only some bands react to level; nullopt
    when the map is not complete, so that the loud-tone test may speak.
*/
std::optional<juce::String> levelMapSentence (const LevelMapResult& map)
{
    if (! complete (map.count, map.done))
        return std::nullopt;

    const auto planned = std::min (map.count, LevelMapResult::maxColumns);
    const auto reacts = [&] (int band) {
        return levelMapColumnHolds (map, band) && std::abs (map.changeAt0dbfsDb[band]) >= 1.0f;
    };
    int reacting = 0, loudest = -1;

    for (int band = 0; band < planned; ++band)
    {
        if (! reacts (band))
            continue;

        ++reacting;

        if (loudest < 0 || std::abs (map.changeAt0dbfsDb[band]) > std::abs (map.changeAt0dbfsDb[loudest]))
            loudest = band;
    }

    // Nothing reacts, or nearly everything does (a plain compressor): no band story.
    if (reacting == 0 || 0.7 * planned <= reacting)
        return juce::String();

    auto lo = loudest, hi = loudest;

    while (lo > 0 && reacts (lo - 1))
        --lo;

    while (hi < planned - 1 && reacts (hi + 1))
        ++hi;

    const auto range = lo == hi ? "around " + bandFrequencyText (map.frequencyHz[lo])
                                : bandFrequencyText (map.frequencyHz[lo]) + " to " + bandFrequencyText (map.frequencyHz[hi]);
    const auto change = map.changeAt0dbfsDb[loudest];

    juce::String sentence ("Only some bands react to level: " + range);

    if (map.thresholdValid[loudest] != 0)
        sentence << ", from about " << formatNumber (nearest (map.thresholdDbfs[loudest]), 0, false) << " dBFS";

    return sentence + ", " + halfStep (std::abs (change)) + " dB " + (change < 0.0f ? "down" : "up")
         + " at 0 dBFS, like a dynamic EQ, de-esser or multiband.";
}

/** Compares the loud distortion-sweep sines with the response on pink noise. */
juce::String loudToneSentence (const BenchResults& r)
{
    const auto& sweep = r.distortionSweep;

    if (! complete (sweep.count, sweep.done) || r.snapshot.latencyFound != 1)
        return {};

    struct Pair
    {
        float frequencyHz, differenceDb;
    };
    std::vector<Pair> pairs;
    const auto done = std::min (sweep.done, DistortionSweepResult::maxPoints);

    // Each loud sine against the noise's response at its own frequency, and
    // only where that response is smooth enough to stand for it: a linear
    // plug-in with narrow notches (a comb) must never read as level-dependent.
    for (int i = 0; i < done; ++i)
    {
        const auto f = sweep.frequencyHz[i];

        if (f > 0.0f && f < 16000.0f && sweep.noiseGainValid[i] != 0 && sweepPointHolds (sweep, i))
            pairs.push_back ({ f, sweep.gainDb[i] - sweep.noiseGainDb[i] });
    }

    if (pairs.size() < 10)
        return {};

    std::vector<float> differences;

    for (auto& p : pairs)
        differences.push_back (p.differenceDb);

    std::sort (differences.begin(), differences.end());
    const auto median = differences[differences.size() / 2];

    const Pair* odd = nullptr;

    for (auto& p : pairs)
        if (odd == nullptr || std::abs (p.differenceDb - median) > std::abs (odd->differenceDb - median))
            odd = &p;

    const auto e = odd->differenceDb - median;

    if (std::abs (e) <= 2.0f)
        return {};

    return "Loud tones around " + toneFrequencyText (odd->frequencyHz) + " come out " + halfStep (std::abs (e)) + " dB "
         + (e < 0.0f ? "quieter" : "louder")
         + " than the rest: its response depends on level, like a dynamic EQ, de-esser or multiband.";
}

/** What is said of an output at or below the silence floor, in place of every
    figure that would only describe the floor.
*/
juce::String silenceSentence (const ReadoutInputs& in)
{
    const auto floor = formatNumber (silenceFloorDb, 0, false) + " dBFS";

    if (in.comparingChains)
        return "The two chains cancel: their difference is silent, below " + floor + ".";

    return "Its output is silent, below " + floor + ": there is no gain, distortion or dynamics to measure.";
}

juce::String noiseSentence (const BenchResults& r)
{
    if (r.selfNoiseDbfs <= -100.0f)
        return {};

    return "Adds noise at " + step5 (r.selfNoiseDbfs) + " dBFS with silence in.";
}
} // namespace

//==============================================================================
float responseDeviation (const AnalysisSnapshot& snapshot) noexcept
{
    float kept[AnalysisSnapshot::numCurvePoints];
    int n = 0;

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
        if (snapshot.pointValid[i] != 0 && snapshot.coherence[i] >= 0.6f)
            kept[n++] = snapshot.magnitudeDb[i];

    if (n < 24)
        return 0.0f;

    float smoothed[AnalysisSnapshot::numCurvePoints];
    float sum = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        float window[7];
        const auto first = std::max (i - 3, 0), last = std::min (i + 3, n - 1);
        const auto m = last - first + 1;
        std::copy (kept + first, kept + last + 1, window);
        // The element of rank m / 2: the upper middle one of an even window.
        std::nth_element (window, window + m / 2, window + m);
        smoothed[i] = window[m / 2];
        sum += smoothed[i];
    }

    const auto mean = sum / (float) n;
    float largest = 0.0f;

    for (int i = 0; i < n; ++i)
        largest = std::max (largest, std::abs (smoothed[i] - mean));

    return largest;
}

int worstAliasingPoint (const DistortionSweepResult& sweep, int measured) noexcept
{
    int worst = -1;

    for (int i = 0; i < std::clamp (measured, 0, DistortionSweepResult::maxPoints); ++i)
        if (sweepPointHolds (sweep, i) && (worst < 0 || sweep.aliasingDb[i] > sweep.aliasingDb[worst]))
            worst = i;

    return worst;
}

juce::String benchSummary (const ReadoutInputs& in)
{
    const auto& r = in.benchResults;

    if (r.measured == 0)
        return measuringPlugin();

    juce::StringArray sentences;
    const auto add = [&sentences] (const juce::String& sentence) {
        if (sentence.isNotEmpty())
            sentences.add (sentence);
    };

    if (r.outputSilent != 0)
        return silenceSentence (in);

    add (latencySentence (r));
    const auto afterLatency = sentences.size();

    add (levelChangeSentence (r.levelChangeDb));
    const auto afterLevel = sentences.size();
    add (responseSentence (in.eqFit, responseDeviation (in.displayedSnapshot),
                           { 0.3f, "Response moves up to ", "A subtle tilt, under 1 dB." }));
    add (harmonicsSentence (in));
    add (aliasingSentence (r));
    add (intermodulationSentence (r));

    // The level of an output that is mostly its tail tells of what played
    // before and of the tail's modulation, not of a reaction to level: no
    // dynamics are read from it.
    const auto tailOnly = outputIsItsTail (r);

    if (! tailOnly)
        add (steadySineSentence (r.snapshot));

    addStepResponseSentences (r.stepResponse, sentences);
    add (sidechainSentence (r.sidechainKey));

    if (! tailOnly)
    {
        if (auto bands = levelMapSentence (r.levelMap))
            add (*bands);
        else
            add (loudToneSentence (r));
    }

    add (noiseSentence (r));

    // The null is taken after matching the level: a plain gain nulls as
    // deeply as a wire, so what it leaves untouched is all but its level.
    if (r.nullDepthDb < -150.0f)
    {
        if (sentences.size() == afterLatency)
            sentences.add (in.measuredBypassed ? "Bypassed: its output is bit-identical to its input."
                                               : "Bit-identical to its input at these settings: it does nothing.");
        else if (afterLevel > afterLatency)
            sentences.insert (afterLevel, "Otherwise untouched on pink noise at the test level.");
        else
            sentences.insert (afterLatency, "Untouched on pink noise at the test level.");
    }
    else if (sentences.isEmpty())
    {
        sentences.add ("Clean and flat at these settings.");
    }

    return joinSentences (sentences);
}

} // namespace vesperine
