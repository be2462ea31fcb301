/*
 * Checks how readoutValue turns measurement data into a displayed reading: its number, validity,
 * replacement text, warning level and explaining sentence. Most tests are tables whose rows pair a
 * setup function with an Rd id and the expected reading. For each row, check builds fresh data,
 * lets the setup fill it, asks for the one reading and compares it field by field. Setups start
 * from a base situation such as live() or bench() and then override single values, so overrides
 * must come after the base call. The last test instead changes one set of data step by step, to
 * show how the mode decides which readings are offered.
 */
#include <gtest/gtest.h>

#include "ui/editor/ReadoutValues.h"

#include <functional>
#include <memory>

using namespace vesperine;

namespace
{

// Given as UTF-8 bytes because juce::String expects plain ASCII when built from an ordinary char
// literal. The expected texts are compared exactly, so a hyphen typed in its place would not
// match.
const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

/** The timer's copies, held on the heap as the editor holds them, with
    setters for the situations the readings tell apart.
*/
struct Copies
{
    std::unique_ptr<AnalysisSnapshot> snapshot = std::make_unique<AnalysisSnapshot>();
    std::unique_ptr<BenchResults> results = std::make_unique<BenchResults>();
    LiveReadings readings;
    // Must stay below the three members it is built from: members are initialised in declaration
    // order, and the two pointers are dereferenced here. The setters change the data after this
    // point, and the cases count on readoutValue seeing those changes through sources.
    ReadoutSources sources { *snapshot, *results, readings };

    Reading operator() (Rd id) const { return readoutValue (id, sources); }

    /** Live analysis of a plug-in with signal flowing. */
    void live()
    {
        sources.hasData = true;
        // Well above the -70 dB that live level readings need; the case for too little signal
        // lowers both values to -75 afterwards.
        readings.inputLufs = readings.outputLufs = -20.0f;
    }

    /** A plug-in on the test bench whose record holds a result. */
    void bench()
    {
        sources.fromBench = sources.hasData = true;
        // Bench readings wait for this flag. Cases about a record still to come call bench() or
        // sidechain() first and then set it back to 0.
        results->measured = 1;
    }

    /** The bench's step test of a plug-in that turns loud signals down. */
    void compressor()
    {
        bench();
        results->stepResponse.valid = 1;
        // Cases of a plug-in with linear gain clear this again: the attack then becomes invalid,
        // while the step gain reduction stays valid and says there is none.
        results->stepResponse.levelDependent = 1;
    }

    // Leaves thdPercent alone, so a case that doesn't set it reads as 0 %. The frequency shows up
    // in the reading's sentence: 1000 gives "1.00 kHz", 440 gives "440 Hz".
    void harmonics (float fundamentalHz = 1000.0f)
    {
        snapshot->harmonicsValid = 1;
        snapshot->fundamentalHz = fundamentalHz;
    }

    void aligned (float latencySamples)
    {
        // Latency and polarity both hang on this flag; without it a latency already in the
        // snapshot is still returned as the value, but marked invalid.
        snapshot->latencyFound = 1;
        snapshot->latencySamples = latencySamples;
    }

    // The flags lead to different wordings: no key input gives "None", measured but not used gives
    // "Unused", and a key input not yet measured gives an invalid reading without text. With all
    // three set, the ratio and threshold decide.
    void sidechain (bool keyInput, bool measured, bool used)
    {
        bench();
        results->sidechainKey.keyBusReady = keyInput ? 1 : 0;
        results->sidechainKey.measured = measured ? 1 : 0;
        results->sidechainKey.used = used ? 1 : 0;
    }

    // Lays out a sweep of which only the first measured steps count. Step i gets 100 * (i + 1) Hz,
    // so the second level in the list belongs to 200 Hz. The list must not hold more than
    // maxPoints levels, since it is copied without a check.
    void sweep (int planned, int measured, std::initializer_list<float> aliasingDb)
    {
        bench();
        auto& s = results->distortionSweep;
        s.count = planned;
        s.done = measured;

        for (int i = 0; i < DistortionSweepResult::maxPoints; ++i)
        {
            s.frequencyHz[i] = 100.0f * (float) (i + 1);
            // A filler quieter than the levels the cases list, so a step left out of the list
            // can't become the worst one.
            s.aliasingDb[i] = -130.0f;
        }

        int i = 0;

        for (auto level : aliasingDb)
            s.aliasingDb[i++] = level;
    }
};

// The defaults let a row name only what is special about it. Since check compares each field,
// leaving one out still asserts something: no text, no unit kept, no warning, no detail.
struct Expected
{
    // Compared even when the reading is invalid, so rows with valid = false must give the number
    // that comes back with it, such as 5 for a latency before alignment.
    float value;
    bool valid;
    juce::String text {};
    // True where the text still stands for a quantity in the reading's unit, such as "<" with a
    // floor. False for words such as "Peaks" and for ">2 s", which brings its own unit.
    bool keepUnit = false;
    int warning = 0;
    juce::String detail {};
};

struct Case
{
    const char* name;
    // A std::function, not a plain function pointer, because some setups are lambdas that carry
    // captured values.
    std::function<void (Copies&)> setup;
    Rd id;
    Expected expected;
};

void check (const Case& c)
{
    // New for each row, so nothing one setup writes can reach the next and rows can be reordered
    // freely.
    Copies copies;
    c.setup (copies);
    const auto r = copies (c.id);

    // The tolerance absorbs float rounding in derived values such as logarithms. EXPECT rather
    // than ASSERT lets the remaining fields and rows still report, each under its row's name.
    EXPECT_NEAR (r.value, c.expected.value, 1.0e-3) << c.name;
    EXPECT_EQ (r.valid, c.expected.valid) << c.name;
    EXPECT_EQ (r.text, c.expected.text) << c.name;
    EXPECT_EQ (r.keepUnit, c.expected.keepUnit) << c.name;
    EXPECT_EQ (r.warning, c.expected.warning) << c.name;
    EXPECT_EQ (r.detail, c.expected.detail) << c.name;
}

} // namespace

//==============================================================================
TEST (ReadoutValues, LevelsAndHarmonicsMarkTheirFloorsAndWarnings)
{
    const juce::String toneNote ("Measured on the 1.00 kHz tone.");

    // THD in dB is 20 * log10 (percent / 100): 1 % gives -40, and 0 %, which has no logarithm,
    // gives -160. 0.00001 % would be -140 but is held at -120 when the harmonics are clean. The
    // limits differ at their edge: a null of exactly -150 is still a number, while self-noise of
    // exactly -150 already shows as the floor. In inputMeters, the peak is the second entry and
    // the correlation the fifth.
    const Case cases[] = {
        { "THD of 0 % sits at -160", [] (Copies& c) { c.live(); c.harmonics(); }, Rd::thd, { -160.0f, true, {}, false, 0, toneNote } },
        { "THD of 1 % is -40 dB", [] (Copies& c) { c.live(); c.harmonics (440.0f); c.snapshot->thdPercent = 1.0f; }, Rd::thd, { -40.0f, true, {}, false, 0, "Measured on the 440 Hz tone." } },
        { "clean harmonics show the floor of 120 with unit and bar",
          [] (Copies& c) { c.live(); c.harmonics(); c.sources.harmonicsClean = true; c.snapshot->thdPercent = 0.00001f; },
          Rd::thd,
          { -120.0f, true, "<" + minus + "120", true, 0, toneNote } },
        { "THD waits for the bench record on the bench", [] (Copies& c) { c.bench(); c.results->measured = 0; c.harmonics(); }, Rd::thd, { -160.0f, false } },
        { "a null below -150 is bit-identical",
          [] (Copies& c) { c.live(); c.readings.nullDepthDb = -150.5f; },
          Rd::nullDepth,
          { -200.0f, true, minus + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")), true, 0, "Minus infinity: bit-identical." } },
        { "a null of exactly -150 is a number", [] (Copies& c) { c.live(); c.readings.nullDepthDb = -150.0f; }, Rd::nullDepth, { -150.0f, true } },
        { "live levels need signal above -70 dB",
          [] (Copies& c) { c.live(); c.readings.inputLufs = c.readings.outputLufs = -75.0f; c.readings.levelChangeDb = 1.0f; },
          Rd::levelChange,
          { 1.0f, false } },
        { "self-noise at its floor", [] (Copies& c) { c.bench(); c.results->selfNoiseDbfs = -150.0f; }, Rd::selfNoise, { -150.0f, true, "<" + minus + "150", true } },
        { "loud self-noise warns", [] (Copies& c) { c.bench(); c.results->selfNoiseDbfs = -80.0f; }, Rd::selfNoise, { -80.0f, true, {}, false, 1 } },
        { "SMPTE intermodulation warns above -60",
          [] (Copies& c) { c.bench(); c.results->twoToneValid = 1; c.results->smpteImdDb = -55.0f; },
          Rd::imdSmpte,
          { -55.0f, true, {}, false, 1 } },
        { "a peak at full scale may clip",
          [] (Copies& c) { c.sources.inputOnly = true; c.sources.inputMeters = { -14.0f, -0.05f, -18.0f, 18.0f, 1.0f, -120.0f }; },
          Rd::peak,
          { -0.05f, true, {}, false, 2, "It's at full scale: it may be clipping." } },
        { "negative correlation cancels in mono",
          [] (Copies& c) { c.sources.inputOnly = true; c.sources.inputMeters = { -14.0f, -6.0f, -18.0f, 12.0f, -0.3f, -120.0f }; },
          Rd::correlation,
          { -0.3f, true, {}, false, 2, "Below zero: left and right partly cancel in mono." } },
        { "polarity inverted is bad", [] (Copies& c) { c.live(); c.aligned (3.0f); c.snapshot->polarityInverted = 1; }, Rd::polarity, { 0.0f, true, "Inverted", false, 2 } },
        { "polarity aligned and normal", [] (Copies& c) { c.live(); c.aligned (3.0f); }, Rd::polarity, { 0.0f, true, "Normal" } },
        { "no polarity without the alignment it comes from", [] (Copies& c) { c.live(); }, Rd::polarity, { 0.0f, false } },
    };

    for (auto& c : cases)
        check (c);
}

TEST (ReadoutValues, LatencyIsCheckedAgainstWhatThePluginReports)
{
    // A measured 12.3 agrees with a reported 12 but not with 11, and being off by one whole
    // sample, 96 against 95, is already wrong. The milliseconds row compares in samples although
    // it shows 96 / 96000 s = 1 ms. Live rows expect no sentence about the host.
    const Case cases[] = {
        { "12.3 against a reported 12 is right",
          [] (Copies& c) { c.bench(); c.aligned (12.3f); c.results->reportedLatencySamples = 12; },
          Rd::latencySamples,
          { 12.3f, true, {}, false, 0, "It reports this to the host correctly." } },
        { "12.3 against a reported 11 is wrong",
          [] (Copies& c) { c.bench(); c.aligned (12.3f); c.results->reportedLatencySamples = 11; },
          Rd::latencySamples,
          { 12.3f, true, {}, false, 1, "It tells the host 11, so the host compensates wrongly." } },
        { "the time compares in samples too",
          [] (Copies& c) { c.bench(); c.aligned (96.0f); c.sources.sampleRate = 96000.0; c.results->reportedLatencySamples = 95; },
          Rd::latencyMs,
          { 1.0f, true, {}, false, 1, "It tells the host 95, so the host compensates wrongly." } },
        { "a rate of 0 divides by 48000", [] (Copies& c) { c.live(); c.aligned (48.0f); }, Rd::latencyMs, { 1.0f, true } },
        { "no latency before alignment", [] (Copies& c) { c.live(); c.snapshot->latencySamples = 5.0f; }, Rd::latencySamples, { 5.0f, false } },
    };

    for (auto& c : cases)
        check (c);
}

TEST (ReadoutValues, DynamicsReadingsExplainThemselves)
{
    const juce::String slopeSentence ("Measured on a sine rising from " + minus + "60 to 0 dBFS.");
    auto slope = [] (float value, bool onBench) {
        // Captures by copy because the returned lambda runs in check, long after this call's
        // parameters are gone. The same holds for the two factories below.
        return [=] (Copies& c) {
            onBench ? c.bench() : c.live();
            c.snapshot->levelSlopeValid = 1;
            c.readings.slope = value;
        };
    };
    auto detector = [] (float d) {
        return [=] (Copies& c) {
            c.compressor();
            c.results->stepResponse.crestValid = 1;
            // With the noise gain at 0, d is exactly how many dB further the noise is turned down
            // than the sine; a negative d means it is turned down less.
            c.results->stepResponse.noiseGainDb = 0.0f;
            c.results->stepResponse.sineGainDb = d;
        };
    };
    auto burst = [] (float releaseMs, float burstMs) {
        return [=] (Copies& c) {
            c.compressor();
            c.results->stepResponse.releaseMs = releaseMs;
            c.results->stepResponse.burstReleaseMs = burstMs;
            // Large enough to count as a burst that moved the gain. The row for a burst that did
            // nothing runs this setup first and then replaces the value with -0.2.
            c.results->stepResponse.burstGainChangeDb = 3.0f;
        };
    };
    const juce::String noiseNote ("Pink noise at the same average level as a sine is turned down ");

    // The ratio is 1 / slope, so 0.5 reads 2.0:1. The detector is "Peaks" from 2.0 dB, "Between"
    // from 1.0 and "Average" below, judged before rounding: 0.99 prints as 1.0 yet is "Average". A
    // burst release counts as the same from 0.6 to 1.6 times the long one, both ends included: 59
    // against 100 ms is faster, 2100 against 1250 ms (1.68 times) is slower.
    const Case cases[] = {
        { "slope 0.5 on the bench: two sentences", slope (0.5f, true), Rd::dynamicSlope, { 0.5f, true, {}, false, 0, slopeSentence + " About 2.0:1 here." } },
        { "slope 0.5 live: the ratio alone", slope (0.5f, false), Rd::dynamicSlope, { 0.5f, true, {}, false, 0, "About 2.0:1 here." } },
        { "a near-linear slope needs no ratio", slope (0.98f, false), Rd::dynamicSlope, { 0.98f, true } },
        { "detector 2.0: peaks", detector (2.0f), Rd::detector, { 0.0f, true, "Peaks", false, 0, noiseNote + "2.0 dB more." } },
        { "detector 1.5: between", detector (1.5f), Rd::detector, { 0.0f, true, "Between", false, 0, noiseNote + "1.5 dB more." } },
        { "detector 1.0: between", detector (1.0f), Rd::detector, { 0.0f, true, "Between", false, 0, noiseNote + "1.0 dB more." } },
        { "detector 0.99: average", detector (0.99f), Rd::detector, { 0.0f, true, "Average", false, 0, noiseNote + "1.0 dB more." } },
        { "detector -0.2: average, less", detector (-0.2f), Rd::detector, { 0.0f, true, "Average", false, 0, noiseNote + "0.2 dB less." } },
        { "burst release at 0.6 R", burst (100.0f, 60.0f), Rd::burstRelease, { 60.0f, true, {}, false, 0, "About the same as after a long hit." } },
        { "burst release at 1.6 R", burst (100.0f, 160.0f), Rd::burstRelease, { 160.0f, true, {}, false, 0, "About the same as after a long hit." } },
        { "burst release faster", burst (100.0f, 59.0f), Rd::burstRelease, { 59.0f, true, {}, false, 0, "Faster than after a long hit (100 ms): program-dependent." } },
        { "burst release slower", burst (1250.0f, 2100.0f), Rd::burstRelease, { 2100.0f, true, {}, false, 0, "Slower than after a long hit (1.25 s)." } },
        { "a burst that moved nothing", [burst] (Copies& c) { burst (100.0f, -1.0f) (c); c.results->stepResponse.burstGainChangeDb = -0.2f; }, Rd::burstRelease, { -1.0f, true, "n/a", false, 0, "The 50 ms burst didn't move the gain." } },
        { "an attack the test did not reach", [] (Copies& c) { c.compressor(); c.results->stepResponse.attackMs = -1.0f; }, Rd::attack, { -1.0f, true, ">2 s", false, 0, "Not reached within the test." } },
        { "an attack with its 90 % time", [] (Copies& c) { c.compressor(); c.results->stepResponse.attackMs = 12.0f; c.results->stepResponse.attack90Ms = 4.2f; }, Rd::attack, { 12.0f, true, {}, false, 0, "90% of the way at 4.2 ms." } },
        { "no attack when the gain does not move", [] (Copies& c) { c.compressor(); c.results->stepResponse.levelDependent = 0; c.results->stepResponse.attackMs = 12.0f; }, Rd::attack, { 12.0f, false } },
        { "a step reduction of a linear plug-in", [] (Copies& c) { c.compressor(); c.results->stepResponse.levelDependent = 0; }, Rd::stepGainReduction, { 0.0f, true, {}, false, 0, "None: the plugin doesn't move its gain with level." } },
    };

    for (auto& c : cases)
        check (c);
}

TEST (ReadoutValues, BenchSweepsAndSidechainNameWhatTheyFound)
{
    // The worst step is the highest level among those measured, the earliest winning a tie: -95
    // occurs at 200 and 500 Hz, and 200 is named. The warning follows the level, not the progress:
    // both unfinished sweeps say so, but only the one at -80 warns.
    const Case cases[] = {
        { "a tie names the first step", [] (Copies& c) { c.sweep (30, 30, { -120.0f, -95.0f, -110.0f, -100.0f, -95.0f }); }, Rd::worstAliasing, { -95.0f, true, {}, false, 0, "With a 200 Hz sine." } },
        { "20 of 30 steps: still running", [] (Copies& c) { c.sweep (30, 20, { -120.0f, -80.0f }); }, Rd::worstAliasing, { -80.0f, true, {}, false, 1, "With a 200 Hz sine, so far: the sweep is still running." } },
        { "steps beyond those measured do not count", [] (Copies& c) { c.sweep (30, 2, { -120.0f, -125.0f, -20.0f }); }, Rd::worstAliasing, { -120.0f, true, {}, false, 0, "With a 100 Hz sine, so far: the sweep is still running." } },
        { "no step yet", [] (Copies& c) { c.sweep (30, 0, {}); }, Rd::worstAliasing, { 0.0f, false } },
        { "a ratio of 100 is a limiter",
          [] (Copies& c) { c.sidechain (true, true, true); c.results->sidechainKey.ratio = 100.0f; },
          Rd::keyRatio,
          { 100.0f, true, juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")), false, 0, "The key holds the main at a ceiling: a limiter's slope." } },
        { "a plain ratio", [] (Copies& c) { c.sidechain (true, true, true); c.results->sidechainKey.ratio = 4.0f; }, Rd::keyRatio, { 4.0f, true } },
        { "no key input", [] (Copies& c) { c.sidechain (false, false, false); }, Rd::keyThreshold, { 0.0f, true, "None", false, 0, "The plugin has no sidechain input." } },
        { "a key that moves nothing",
          [] (Copies& c) { c.sidechain (true, true, false); },
          Rd::keyRatio,
          { 0.0f, true, "Unused", false, 0, "A sine on the key input didn't move the main's gain. The plugin may need its external sidechain switched on." } },
        { "a key that moves the gain without a threshold",
          [] (Copies& c) { c.sidechain (true, true, true); c.results->sidechainKey.thresholdDbfs = -30.0f; },
          Rd::keyThreshold,
          { -30.0f, true, "n/a", false, 0, "The key moves the gain, but not as a compressor's threshold and ratio would." } },
        { "a key still to be measured", [] (Copies& c) { c.sidechain (true, false, false); }, Rd::keyThreshold, { 0.0f, false } },
        { "no sidechain wording before the record",
          [] (Copies& c) { c.sidechain (false, false, false); c.results->measured = 0; },
          Rd::keyThreshold,
          { 0.0f, false } },
    };

    for (auto& c : cases)
        check (c);
}

TEST (ReadoutValues, EachModeOffersOnlyItsOwnReadings)
{
    Copies copies;
    copies.live();
    // Gives the latency a valid value, so inputOnly alone decides whether it is offered below.
    copies.aligned (10.0f);
    copies.sources.inputMeters = { -14.0f, -6.0f, -18.0f, 12.0f, 1.0f, -60.0f };

    // Solo without a plug-in: the input's readings, never the plug-in's.
    copies.sources.inputOnly = true;
    EXPECT_FALSE (copies (Rd::latencySamples).valid);
    EXPECT_FALSE (copies (Rd::selfNoise).valid);
    EXPECT_TRUE (copies (Rd::peak).valid);
    EXPECT_TRUE (copies (Rd::dcOffset).valid);

    // With a plug-in, the reverse.
    copies.sources.inputOnly = false;
    EXPECT_TRUE (copies (Rd::latencySamples).valid);
    EXPECT_FALSE (copies (Rd::peak).valid);
    EXPECT_FALSE (copies (Rd::dcOffset).valid);

    // Silence at the input: nothing to read there.
    copies.sources.inputOnly = true;
    // Only this entry changes; the peak stays at -6. That shows silence is judged by the third
    // meter and not by the peak itself.
    copies.sources.inputMeters[2] = -110.0f;
    EXPECT_FALSE (copies (Rd::peak).valid);

    // Ids without a reading must come back invalid and without text, whether they are negative or
    // too large.
    for (int id : { 30, 31, 1000, -1 })
    {
        auto r = copies ((Rd) id);
        EXPECT_FALSE (r.valid) << id;
        EXPECT_TRUE (r.text.isEmpty()) << id;
    }
}
