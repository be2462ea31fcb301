/*
 * Puts into words what the chain does to the signal, from one snapshot and a set of readings.
 * liveSummary first deals with the states that leave nothing to describe, each with a fixed text
 * and an early return, so the order of those tests decides which message wins. After that it
 * collects sentences from the helpers, where an empty string means "nothing worth saying", and
 * joins them. The number of sentences collected decides whether a closing remark is added.
 */
#include "results/LiveSummary.h"

#include "results/ReadoutWording.h"
#include "engine/record/NumberText.h"

#include <cmath>

namespace vesperine
{

using namespace readout;

namespace
{
constexpr int lastPoint = AnalysisSnapshot::numCurvePoints - 1;

// The points are spaced evenly on a logarithmic scale: point 0 is 20 Hz, the last is 20 * 1000 =
// 20 kHz, and the middle lies near 632 Hz.
float gridFrequency (int point) noexcept
{
    return (float) (20.0 * std::pow (1000.0, point / (double) lastPoint));
}

/** Where the output is mostly new: the longest run of mostly-added points,
    the lowest of equally long ones, when it spans at least 12 points.
*/
juce::String newContentSentence (const AnalysisSnapshot& s)
{
    int bestStart = 0, bestLength = 0;

    // The loop header has no increment because the body moves i itself, by one point or past a
    // whole run.
    for (int i = 0; i <= lastPoint;)
    {
        if (s.lowCoherence[i] == 0)
        {
            ++i;
            continue;
        }

        const auto start = i;

        while (i <= lastPoint && s.lowCoherence[i] != 0)
            ++i;

        if (i - start > bestLength)
        {
            bestStart = start;
            bestLength = i - start;
        }
    }

    if (bestLength < 12)
        return {};

    const auto end = bestStart + bestLength; // the first point after the run
    // An upper limit is named only if some point above the run has a usable level and is not
    // marked as new. If the run ends at point 69 and every point from 70 up has levelOk 0, the
    // sentence says "Above about".
    bool bounded = false;

    for (int i = end; i <= lastPoint && ! bounded; ++i)
        bounded = s.levelOk[i] != 0 && s.lowCoherence[i] == 0;

    const auto from = formatBandFrequency (gridFrequency (bestStart));

    if (! bounded)
        return "Above about " + from + ", most of what comes out is new.";

    return "Between about " + from + " and " + formatBandFrequency (gridFrequency (end - 1))
         + ", most of what comes out is new.";
}

// The ratio is the reciprocal of the slope, rounded to the nearest half: a slope of 0.3 gives 2 /
// 0.3 = 6.67, rounded to 7, halved to 3.5:1. Slopes from 0.93 to 1.07 count as unchanged and give
// no sentence.
juce::String dynamicsSentence (const AnalysisSnapshot& s, float slope)
{
    if (s.levelSlopeValid == 0)
        return {};

    // A slope of zero or below gives no ratio that could be shown.
    if (slope < 0.93f && slope > 0.0f)
        return "Compressing, about " + juce::String (std::round (2.0f / slope) * 0.5f, 1) + ":1 on average.";

    if (slope > 1.07f)
        return "Expanding dynamics.";

    return {};
}

// The level is rounded to steps of 5 dB, so -32 reads as -30; at -45 or below nothing is said. The
// character text is appended without a space and has to bring its own.
juce::String harmonicsSentence (const AnalysisSnapshot& s, float nonlinearDb)
{
    if (nonlinearDb <= -45.0f)
        return {};

    const auto character = s.evenOddValid != 0 ? harmonicCharacter (s.evenDb, s.oddDb) : juce::String();
    return "Adds harmonics or noise around " + formatNumber (std::round (nonlinearDb / 5.0f) * 5.0f, 0, false)
         + " dB" + character + ".";
}
} // namespace

//==============================================================================
juce::String liveSummary (const ReadoutInputs& inputs, const LiveReadings& r)
{
    const auto& s = inputs.displayedSnapshot;

    if (s.probeOn != 0)
        return "Sine test signal running. Alignment is frozen while it plays (a sine repeats every period). "
               "Read the harmonic profile, then switch to pink noise or off to measure the rest.";

    // Asking for audio would send the user looking for a missing input while
    // the file they chose holds nothing but silence.
    if (inputs.showingAudioFile && r.inputLufs <= silenceFloorDb)
        return silentAudioFileText;

    if (s.latencyFound == 0)
        return "Play some audio. Vesperine needs signal to align the chain.";

    // Both sides must be quiet. A chain that mutes a signal of -20 LUFS gets past this test and is
    // described.
    if (r.inputLufs < -70.0f && r.outputLufs < -70.0f)
        return "No signal right now. Play something through the chain.";

    juce::StringArray sentences;
    // Dropping empty strings here keeps sentences.size() equal to the number of things really
    // said, which onlyLevel relies on.
    const auto add = [&sentences] (const juce::String& sentence) {
        if (sentence.isNotEmpty())
            sentences.add (sentence);
    };

    add (levelChangeSentence (r.levelChangeDb));

    // A chain that nulls has nothing more to say about tone, dynamics or harmonics.
    if (r.nullDepthDb < -150.0f)
    {
        sentences.add ("Bit-identical to its input once aligned. It does nothing to this signal.");
        return joinSentences (sentences);
    }

    if (r.nullDepthDb < -80.0f)
    {
        // The text quotes the threshold, not the reading: a null of -95 dB is still reported as
        // "below -80 dB".
        sentences.add ("Nulls below " + formatNumber (-80.0, 0, false)
                       + " dB once aligned and level-matched: a level change, nothing more.");
        return joinSentences (sentences);
    }

    add (newContentSentence (s));
    add (responseSentence (inputs.eqFit, r.deviationDb, { 0.4f, "Tonal change up to ", "A subtle tilt or EQ, under 1 dB." }));
    add (dynamicsSentence (s, r.slope));
    add (harmonicsSentence (s, r.nonlinearDb));

    if (s.polarityInverted != 0)
        sentences.add ("Polarity is flipped.");

    // A single sentence together with a level change of at least 0.25 dB is taken to be the level
    // sentence standing alone. This has to come after the polarity note, which counts as a finding
    // of its own.
    const bool onlyLevel = sentences.size() == 1 && std::abs (r.levelChangeDb) >= 0.25f;

    // Deeper nulls have already returned, so the figure here is -80 dB or higher; -52 reads as
    // -50.
    if (sentences.isEmpty() || onlyLevel)
        sentences.add ("Beyond that, very little: what's left after subtracting the input sits around "
                       + formatNumber (std::round (r.nullDepthDb / 5.0f) * 5.0f, 0, false) + " dB.");

    return joinSentences (sentences);
}

// Picks the third-octave centre nearest in ratio, not in hertz: 1120 Hz becomes 1250 (a factor of
// 1.116) rather than 1000 (a factor of 1.12), though 1000 is fewer hertz away. Frequencies beyond
// the table take its first or last entry.
juce::String formatBandFrequency (float hz)
{
    static constexpr float centres[] { 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f,
                                       250.0f, 315.0f, 400.0f, 500.0f, 630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f,
                                       2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f, 10000.0f,
                                       12500.0f, 16000.0f, 20000.0f };
    auto best = centres[0];

    // Not a number, zero and negative frequencies compare false throughout and keep 25 Hz.
    for (auto c : centres)
        if (std::abs (std::log (c / hz)) < std::abs (std::log (best / hz)))
            best = c;

    return centreFrequencyText (best);
}

} // namespace vesperine
