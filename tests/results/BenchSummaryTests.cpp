/*
 * Checks the text that benchSummary builds from a bench's results, sentence by sentence, by
 * comparing whole strings in the table rows. A row therefore shows both that its own sentence
 * appears and that nothing else does. Rows start from a fresh BenchCase, change a few fields
 * through a lambda and hand c.inputs() to benchSummary. The shared helpers put down a complete
 * sweep, a set of loud tones or a level map, and a row then overrides single entries, so the
 * helper has to run before the override. The last two tests call responseDeviation directly on a
 * snapshot.
 */
#include "results/BenchSummary.h"

#include "ReadoutTestSupport.h"
#include "results/EqWording.h"

#include <vector>

namespace vesperine
{
namespace
{

using test::BenchCase;
using test::utf8;
using BenchRow = test::Row<BenchCase>;

// Builds a new BenchCase for each row, so that no field set by one row can leak into the next and
// rows can be reordered or removed freely. EXPECT_EQ rather than ASSERT_EQ lets the remaining rows
// run after a failure, and the row's name in the message tells which one it was.
void expectRows (const std::vector<BenchRow>& rows)
{
    for (const auto& row : rows)
    {
        BenchCase c;
        row.change (c);
        EXPECT_EQ (benchSummary (c.inputs()), utf8 (row.expected)) << row.name;
    }
}

// The whole summary when no sentence applies. A row that expects it proves that a value just short
// of its limit, or one whose valid flag is cleared, adds nothing at all.
const char* const clean = "Clean and flat at these settings.";

// Sets the found flag along with the two figures, so a row that wants latency not found has to
// clear the flag after this call.
void latency (BenchCase& c, float measured, int reported)
{
    c.snapshot().latencyFound = 1;
    c.snapshot().latencySamples = measured;
    c.record->reportedLatencySamples = reported;
}

/** A sweep of the given frequencies with nothing to say: no aliasing, the loud
    sines as loud as the response on pink noise.
*/
void completeSweep (BenchCase& c, std::vector<float> frequencies)
{
    auto& sweep = c.record->distortionSweep;
    // Equal count and done are what make the sweep finished. The row with an unfinished sweep
    // lowers done to 1 afterwards, and the summary then turns to the test sine instead.
    sweep.count = sweep.done = (int) frequencies.size();

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        sweep.frequencyHz[i] = frequencies[i];
        // Far below the −100 dB that still counts as no aliasing, so an entry the caller leaves
        // alone can't become the worst one.
        sweep.aliasingDb[i] = -160.0f;
    }
}

/** Twelve sweep frequencies below 16 kHz, each with a comparable response on
    pink noise at 0 dB, all loud sines at 0 dB but the one at index odd, which
    is off by offsetDb.
*/
void loudTones (BenchCase& c, int count, int odd, float offsetDb)
{
    std::vector<float> frequencies;

    // With count 12 and odd 3 the list is 100, 200, 300, 447, 500 and so on up to 1200 Hz. The
    // uneven 447 makes the rounding visible: the expected sentence says 450 Hz. A count of 9 is
    // used to fall short of the number of frequencies the comparison needs.
    for (int i = 0; i < count; ++i)
        frequencies.push_back (i == odd ? 447.0f : 100.0f * (float) (i + 1));

    completeSweep (c, frequencies);
    // The comparison of loud tones with pink noise is made only when a latency was found; the row
    // that clears this flag gets no sentence.
    c.snapshot().latencyFound = 1;

    for (int i = 0; i < count; ++i)
        c.record->distortionSweep.noiseGainValid[i] = 1;

    // Written after completeSweep and for one index alone. The other gains keep the value a fresh
    // record has, which is the level the odd tone stands out from.
    c.record->distortionSweep.gainDb[odd] = offsetDb;
}

/** A complete level map of the 31 third-octave bands with the given changes at 0 dBFS. */
void levelMap (BenchCase& c, std::vector<std::pair<int, float>> changes)
{
    // The loop below reads one centre for each of LevelMapResult::maxColumns, so that constant
    // must not grow past the 31 values listed here. The rows address bands by index into this
    // list: 6 is 80 Hz, 17 is 1 kHz, 21 is 2.5 kHz and 25 is 6.3 kHz.
    static constexpr float centres[] { 20, 25, 31.5f, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                                       800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500,
                                       16000, 20000 };
    auto& map = c.record->levelMap;
    // A map counts as complete when done reaches count; the row with done at 30 of 31 gets no
    // sentence from it.
    map.count = map.done = LevelMapResult::maxColumns;

    for (int band = 0; band < LevelMapResult::maxColumns; ++band)
        map.frequencyHz[band] = centres[band];

    for (auto [band, change] : changes)
        map.changeAt0dbfsDb[band] = change;
}

//==============================================================================
TEST (BenchSummary, NoResultYetSaysItIsMeasuringWhateverTheRecordHolds)
{
    // The level change, the noise and the unreported latency would each give a sentence of their
    // own in a measured record. The exact match shows that measured = 0 is decided before any of
    // them.
    BenchCase c;
    c.record->measured = 0;
    c.record->levelChangeDb = 6.0f;
    c.record->selfNoiseDbfs = -40.0f;
    latency (c, 12.0f, 0);

    EXPECT_EQ (benchSummary (c.inputs()), utf8 ("Measuring the plugin…"));
}

TEST (BenchSummary, Latency)
{
    // A reported figure is correct when it is close to the measured one, not only when equal:
    // 12.004 against 12 passes and is written as 12, while 0.4 against 1 is 0.6 off and is written
    // with two decimals. With nothing reported, 0.3 samples stay unmentioned. A cleared found flag
    // silences even 64 samples.
    expectRows ({
        { "measured whole", [] (auto& c) { latency (c, 12.004f, 12); }, "12 samples of latency, reported correctly." },
        { "measured fraction", [] (auto& c) { latency (c, 10.5f, 10); }, "Reports 10 samples of latency but has 10.50." },
        { "one sample", [] (auto& c) { latency (c, 0.4f, 1); }, "Reports 1 samples of latency but has 0.40." },
        { "none to speak of", [] (auto& c) { latency (c, 0.3f, 0); }, clean },
        { "not found", [] (auto& c) { latency (c, 64.0f, 0); c.snapshot().latencyFound = 0; }, clean },
    });
}

TEST (BenchSummary, LevelChangeInHalfDecibels)
{
    expectRows ({
        { "0.24", [] (auto& c) { c.record->levelChangeDb = 0.24f; }, clean },
        { "0.25", [] (auto& c) { c.record->levelChangeDb = 0.25f; }, "Louder by about 0.5 dB." },
        { "-0.3", [] (auto& c) { c.record->levelChangeDb = -0.3f; }, "Quieter by about 0.5 dB." },
        { "1.26", [] (auto& c) { c.record->levelChangeDb = 1.26f; }, "Louder by about 1.5 dB." },
        { "-12.75", [] (auto& c) { c.record->levelChangeDb = -12.75f; }, "Quieter by about 13.0 dB." },
    });
}

TEST (BenchSummary, ResponseDeviationOrItsEqFit)
{
    // Supplies a valid fit with one bell and an error to choose. It assigns the bands afresh,
    // which is why the row without bands clears them after this call.
    const auto fitted = [] (BenchCase& c, float errorDb) {
        c.fit.valid = true;
        c.fit.bands = { EqBand { EqBand::bell, 1000.0f, 3.0f, 1.4f } };
        c.fit.errorDb = errorDb;
    };

    // The fit replaces the plain sentence only when its error is small against the deviation: for
    // 2.5 dB, 15 % is 0.375 dB, and an error of exactly that is already too rough. A large
    // response has a tighter limit, as 15 % of 60 dB would be 9 dB but 2.5 dB is refused and 1.5
    // dB accepted. Whole decibels are rounded with ties to the even number, so 2.5 reads as 2 and
    // 3.5 as 4.
    expectRows ({
        { "0.3", [] (auto& c) { test::shapeDeviation (c.snapshot(), 0.3f); }, clean },
        { "1.0", [] (auto& c) { test::shapeDeviation (c.snapshot(), 1.0f); }, "A subtle tilt, under 1 dB." },
        { "2.5", [] (auto& c) { test::shapeDeviation (c.snapshot(), 2.5f); }, "Response moves up to 2 dB." },
        { "3.5", [] (auto& c) { test::shapeDeviation (c.snapshot(), 3.5f); }, "Response moves up to 4 dB." },
        { "fit too rough for 2.5", [&] (auto& c) { test::shapeDeviation (c.snapshot(), 2.5f); fitted (c, 0.375f); },
          "Response moves up to 2 dB." },
        { "fit too rough for 1.0", [&] (auto& c) { test::shapeDeviation (c.snapshot(), 1.0f); fitted (c, 0.3f); },
          "A subtle tilt, under 1 dB." },
        { "fit without bands", [&] (auto& c) { test::shapeDeviation (c.snapshot(), 2.5f); fitted (c, 0.1f); c.fit.bands.clear(); },
          "Response moves up to 2 dB." },
        { "fit of a flat response", [&] (auto& c) { test::shapeDeviation (c.snapshot(), 0.3f); fitted (c, 0.0f); }, clean },
        // Within 15 % of a steep filter's 60 dB, yet its bands are shapes the response does not have.
        { "fit far from a large response", [&] (auto& c) { test::shapeDeviation (c.snapshot(), 60.0f); fitted (c, 2.5f); },
          "Response moves up to 60 dB, in a shape no simple EQ fits." },
        { "fit close to a large response", [&] (auto& c) { test::shapeDeviation (c.snapshot(), 60.0f); fitted (c, 1.5f); },
          "Like a +3.0 dB bell at 1.0 kHz (Q 1.4)." },
    });

    // The accepting side of the same limit: 0.37 is just under 0.375. The expected text comes from
    // describeEq itself, so its wording can change without touching this check, and the test for
    // "Like " makes sure that the shared text really is a description.
    BenchCase c;
    test::shapeDeviation (c.snapshot(), 2.5f);
    fitted (c, 0.37f);
    EXPECT_EQ (benchSummary (c.inputs()), describeEq (c.fit));
    EXPECT_TRUE (describeEq (c.fit).startsWith ("Like "));
}

TEST (BenchSummary, Harmonics)
{
    // The total is given in percent but reported in decibels, 20·log10(percent / 100): 1 % is −40
    // dB. The even and odd levels only choose the ending of the sentence.
    const auto thd = [] (BenchCase& c, float percent, float evenDb, float oddDb) {
        c.snapshot().harmonicsValid = 1;
        c.snapshot().thdPercent = percent;
        c.snapshot().evenDb = evenDb;
        c.snapshot().oddDb = oddDb;
    };

    // One side is named when it leads by more than 6 dB: gaps of 10 and 7 dB do, a gap of exactly
    // 6 does not. The level is rounded to 5 dB, so 0.0427 % is −67.4 dB and reads as −65. 0.0005 %
    // is −106 dB and too low to mention, and 0 % has no logarithm, so it must end in silence too.
    // The last two rows repeat the figures of the first and differ from it in one flag each.
    expectRows ({
        { "mostly odd", [&] (auto& c) { thd (c, 1.0f, -60.0f, -50.0f); }, "Harmonics at about −40 dB THD, mostly odd." },
        { "mostly even", [&] (auto& c) { thd (c, 1.0f, -50.0f, -57.0f); }, "Harmonics at about −40 dB THD, mostly even." },
        { "within 6 dB", [&] (auto& c) { thd (c, 1.0f, -50.0f, -56.0f); }, "Harmonics at about −40 dB THD, even and odd." },
        { "rounded to 5 dB", [&] (auto& c) { thd (c, 0.0427f, -90.0f, -67.4f); }, "Harmonics at about −65 dB THD, mostly odd." },
        { "below -100 dB", [&] (auto& c) { thd (c, 0.0005f, -120.0f, -106.0f); }, clean },
        { "no THD", [&] (auto& c) { thd (c, 0.0f, -120.0f, -120.0f); }, clean },
        { "below the floor", [&] (auto& c) { thd (c, 1.0f, -60.0f, -50.0f); c.harmonicsBelowFloor = true; }, clean },
        { "not valid", [&] (auto& c) { thd (c, 1.0f, -60.0f, -50.0f); c.snapshot().harmonicsValid = 0; }, clean },
    });
}

TEST (BenchSummary, AliasingFromTheSweepOrElseTheTestSine)
{
    // harmonicsValid covers the aliasing of the test sine as well as its harmonics. The THD keeps
    // its fresh value here, which gives no harmonics sentence beside the aliasing one.
    const auto testSine = [] (BenchCase& c, float aliasingDb, float floorDb) {
        c.snapshot().harmonicsValid = 1;
        c.snapshot().aliasingDb = aliasingDb;
        c.snapshot().noiseFloorDb = floorDb;
    };
    // completeSweep sets every aliasing entry to −160 dB, so the given values go in after it. A
    // shorter list, as in the unfinished row, leaves the remaining entries there.
    const auto sweep = [] (BenchCase& c, std::vector<float> aliasing) {
        completeSweep (c, { 500.0f, 8000.0f, 12000.0f });

        for (size_t i = 0; i < aliasing.size(); ++i)
            c.record->distortionSweep.aliasingDb[i] = aliasing[i];
    };

    // The test sine has to stand clear of its own noise floor: −67.4 dB over a floor of −77 is a
    // lead of 9.6 dB and not enough. In the sweep the highest entry wins, and of two equal ones
    // the first, so −42.6 at both 8 and 12 kHz names 8.0 kHz. A finished sweep has the last word
    // even when it finds nothing, which is why −50 dB from the test sine stays unsaid there.
    expectRows ({
        { "test sine", [&] (auto& c) { testSine (c, -67.4f, -100.0f); }, "Aliasing at about −65 dB: products fold back off Nyquist." },
        { "test sine near its floor", [&] (auto& c) { testSine (c, -67.4f, -77.0f); }, clean },
        { "test sine at -100", [&] (auto& c) { testSine (c, -100.0f, -160.0f); }, clean },
        { "sweep under 10 kHz", [&] (auto& c) { sweep (c, { -120.0f, -42.6f, -42.6f }); },
          "Aliasing up to about −45 dB, worst with a 8.0 kHz sine." },
        { "sweep above 10 kHz", [&] (auto& c) { sweep (c, { -120.0f, -60.0f, -50.0f }); },
          "Aliasing up to about −50 dB, worst with a 12 kHz sine." },
        { "sweep under 1 kHz", [&] (auto& c) { sweep (c, { -30.0f, -60.0f, -50.0f }); },
          "Aliasing up to about −30 dB, worst with a 500 Hz sine." },
        { "clean sweep silences the test sine", [&] (auto& c) { sweep (c, { -100.0f, -120.0f, -130.0f }); testSine (c, -50.0f, -100.0f); },
          clean },
        { "unfinished sweep falls back", [&] (auto& c) { sweep (c, { -20.0f }); c.record->distortionSweep.done = 1; testSine (c, -50.0f, -100.0f); },
          "Aliasing at about −50 dB: products fold back off Nyquist." },
        // What a low-pass leaves of a sine above it is the floor: its
        // aliasing, read against that, is no aliasing.
        { "sines a low-pass removed", [&] (auto& c) {
             // 30 and 60 dB would be by far the worst entries. With both marked as removed, the
             // −120 dB at 500 Hz is what remains, and that is too low to report.
             sweep (c, { -120.0f, 30.0f, 60.0f });
             c.record->distortionSweep.toneRemoved[1] = 1;
             c.record->distortionSweep.toneRemoved[2] = 1;
         },
          clean },
        { "a sine that still came out", [&] (auto& c) {
             // The flag takes out one frequency, not the sweep: without the 60 dB at 12 kHz the
             // worst is −42.6 dB at 8 kHz, which rounds to −45.
             sweep (c, { -120.0f, -42.6f, 60.0f });
             c.record->distortionSweep.toneRemoved[2] = 1;
         },
          "Aliasing up to about −45 dB, worst with a 8.0 kHz sine." },
    });
}

TEST (BenchSummary, IntermodulationTakesTheWorseOfTheTwoTests)
{
    // Fills both figures under their single valid flag. The removed flags belong to one figure
    // each and are set by the rows themselves.
    const auto imd = [] (BenchCase& c, float smpte, float twin) {
        c.record->twoToneValid = 1;
        c.record->smpteImdDb = smpte;
        c.record->twinToneImdDb = twin;
    };

    // The worse test is the one with the higher level, rounded to 5 dB: −71 gives −70 and −52.6
    // gives −55. Exactly −80 dB is not reported. With a removed tone the other figure is judged
    // alone, so −52.6 still speaks beside a discarded 89.5, while −90 beside a discarded −7.4 is
    // too low to mention.
    expectRows ({
        { "twin tone", [&] (auto& c) { imd (c, -90.0f, -71.0f); }, "Intermodulation at about −70 dB when two tones play together." },
        { "smpte", [&] (auto& c) { imd (c, -52.6f, -90.0f); }, "Intermodulation at about −55 dB when two tones play together." },
        { "at -80", [&] (auto& c) { imd (c, -80.0f, -80.0f); }, clean },
        { "not run", [&] (auto& c) { imd (c, -20.0f, -20.0f); c.record->twoToneValid = 0; }, clean },
        // A figure read against a tone the plug-in removed (a steep low-pass)
        // is no intermodulation; the other one still speaks.
        { "twin tones removed", [&] (auto& c) { imd (c, -52.6f, 89.5f); c.record->twinToneRemoved = 1; },
          "Intermodulation at about −55 dB when two tones play together." },
        { "SMPTE carrier removed", [&] (auto& c) { imd (c, -7.4f, -90.0f); c.record->smpteToneRemoved = 1; }, clean },
        { "both removed", [&] (auto& c) {
             imd (c, -7.4f, 89.5f);
             c.record->smpteToneRemoved = c.record->twinToneRemoved = 1;
         },
          clean },
    });
}

TEST (BenchSummary, SteadySineDynamics)
{
    // The slope is the output's change in decibels per decibel of input, so 1 means that the level
    // passes through unchanged.
    const auto slope = [] (BenchCase& c, float value) {
        c.snapshot().levelSlopeValid = 1;
        c.snapshot().levelSlope = value;
    };

    // A ratio is 1 / slope, written in steps coarser than its one decimal suggests: 1 / 0.26 is
    // 3.85 and reads as 4.0:1. A slope of 0.8 would be only 1.25:1 and gets the milder wording. A
    // slope of 0 has no ratio to compute, so it takes that wording as well instead of dividing by
    // zero. 0.93 and 1.07 are close enough to 1 to say nothing.
    expectRows ({
        { "2:1", [&] (auto& c) { slope (c, 0.5f); }, "Compresses a steady sine about 2.0:1." },
        { "4:1", [&] (auto& c) { slope (c, 0.26f); }, "Compresses a steady sine about 4.0:1." },
        { "gentle", [&] (auto& c) { slope (c, 0.8f); }, "Flattens the loudest levels." },
        { "level no longer follows", [&] (auto& c) { slope (c, 0.0f); }, "Flattens the loudest levels." },
        { "0.93", [&] (auto& c) { slope (c, 0.93f); }, clean },
        { "1.07", [&] (auto& c) { slope (c, 1.07f); }, clean },
        { "expands", [&] (auto& c) { slope (c, 1.2f); }, "Expands a steady sine." },
        { "not valid", [&] (auto& c) { slope (c, 0.5f); c.snapshot().levelSlopeValid = 0; }, clean },
    });
}

TEST (BenchSummary, StepResponseWithItsTimes)
{
    // The summary works from the difference between the two gains, high minus low: 0 and −6.2 are
    // a step turned down, −3.1 and 0 are one that is expanded. A time of −1 stands for one that
    // was not measured.
    const auto step = [] (BenchCase& c, float low, float high, float attack, float release, float burst) {
        auto& s = c.record->stepResponse;
        s.valid = s.levelDependent = 1;
        s.gainLowDb = low;
        s.gainHighDb = high;
        s.attackMs = attack;
        s.releaseMs = release;
        s.burstReleaseMs = burst;
    };

    // The gain change is rounded to half decibels, so 6.2 reads as 6.0. The release after a burst
    // is mentioned when it is under 0.6 of the normal release: 300 ms is under 900, but 1000 is
    // not, and 310 is just over the 300 that 0.6 of 500 ms allows. A time that was not measured is
    // written as over 2 s. The last row clears levelDependent after the helper and loses the whole
    // sentence, times included.
    expectRows ({
        { "compressor", [&] (auto& c) { step (c, 0.0f, -6.2f, 5.4f, 1500.0f, 1000.0f); },
          "Turns a 20 dB step down by about 6.0 dB: attack 5 ms, release 1.5 s." },
        { "program-dependent", [&] (auto& c) { step (c, 0.0f, -6.2f, 5.4f, 1500.0f, 300.0f); },
          "Turns a 20 dB step down by about 6.0 dB: attack 5 ms, release 1.5 s, 300 ms after a short burst (program-dependent)." },
        { "burst over 0.6 of release", [&] (auto& c) { step (c, 0.0f, -6.2f, 5.4f, 500.0f, 310.0f); },
          "Turns a 20 dB step down by about 6.0 dB: attack 5 ms, release 500 ms." },
        { "not measured", [&] (auto& c) { step (c, 0.0f, -6.2f, -1.0f, -1.0f, -1.0f); },
          "Turns a 20 dB step down by about 6.0 dB: attack over 2 s, release over 2 s." },
        { "expander", [&] (auto& c) { step (c, -3.1f, 0.0f, 12.5f, 80.0f, -1.0f); },
          "Expands a 20 dB step by about 3.0 dB: attack 12 ms, release 80 ms." },
        { "reacts to peaks", [&] (auto& c) {
             step (c, 0.0f, -6.2f, 5.4f, 1500.0f, -1.0f);
             // Adds the noise figure to a step that already has a sentence. 2.3 dB rounds to 2.5
             // and is worth a second sentence; the row below has exactly 1.5 dB, which is not.
             c.record->stepResponse.crestValid = 1;
             c.record->stepResponse.noiseGainDb = -2.3f;
         },
          "Turns a 20 dB step down by about 6.0 dB: attack 5 ms, release 1.5 s. "
          "Reacts to peaks: noise is turned down 2.5 dB more than a sine at the same average level." },
        { "peaks within 1.5 dB", [&] (auto& c) {
             step (c, 0.0f, -6.2f, 5.4f, 1500.0f, -1.0f);
             c.record->stepResponse.crestValid = 1;
             c.record->stepResponse.noiseGainDb = -1.5f;
         },
          "Turns a 20 dB step down by about 6.0 dB: attack 5 ms, release 1.5 s." },
        { "gain does not move", [&] (auto& c) { step (c, 0.0f, -6.2f, 5.4f, 1500.0f, -1.0f); c.record->stepResponse.levelDependent = 0; }, clean },
    });
}

TEST (BenchSummary, SidechainKey)
{
    // The direction is not stored anywhere: it follows from the first and last entries of
    // mainGainDb. From 0 to −10 dB the key turns the main down, the other way round it brings it
    // up.
    const auto key = [] (BenchCase& c, bool down, float ratio) {
        auto& k = c.record->sidechainKey;
        k.measured = k.used = 1;
        k.mainGainDb[0] = down ? 0.0f : -10.0f;
        k.mainGainDb[SidechainKeyResult::numSteps - 1] = down ? -10.0f : 0.0f;
        k.ratio = ratio;
    };
    const auto threshold = [] (BenchCase& c, float dbfs) {
        c.record->sidechainKey.thresholdValid = 1;
        c.record->sidechainKey.thresholdDbfs = dbfs;
    };
    // The times are mentioned only if the gain moves by enough between before and during. Here
    // that is 6 dB; a later row cuts it to 0.49 and the whole bracket with attack and release
    // disappears.
    const auto stepped = [] (BenchCase& c, float attack, float release) {
        auto& k = c.record->sidechainKey;
        k.stepGainBeforeDb = 0.0f;
        k.stepGainDuringDb = -6.0f;
        k.attackMs = attack;
        k.releaseMs = release;
    };

    // Each part of the sentence is optional. The threshold needs its own flag and is rounded to
    // whole decibels, −20.6 to −21. A ratio of 1.2 is left out, 2.0 is written, and 100 is called
    // a ceiling. A release of −1 reads as over a second. A key that was measured but not used
    // gives a hint to switch the sidechain on, whereas one that was not measured gives nothing.
    expectRows ({
        { "everything", [&] (auto& c) { key (c, true, 4.0f); threshold (c, -30.4f); stepped (c, 12.4f, -1.0f); },
          "Its sidechain key turns the main down from about −30 dBFS, 4.0:1 (attack 12 ms, release over a second)." },
        { "ceiling", [&] (auto& c) { key (c, true, 100.0f); threshold (c, -20.6f); },
          "Its sidechain key turns the main down from about −21 dBFS, to a ceiling." },
        { "ratio 1.2", [&] (auto& c) { key (c, true, 1.2f); stepped (c, 2.0f, 1260.0f); },
          "Its sidechain key turns the main down (attack 2 ms, release 1.3 s)." },
        { "brings up", [&] (auto& c) { key (c, false, 0.0f); }, "Its sidechain key brings the main up." },
        { "step under 0.5 dB", [&] (auto& c) { key (c, true, 2.0f); stepped (c, 2.0f, 5.0f); c.record->sidechainKey.stepGainDuringDb = -0.49f; },
          "Its sidechain key turns the main down, 2.0:1." },
        { "no effect", [&] (auto& c) { key (c, true, 4.0f); c.record->sidechainKey.used = 0; },
          "Its sidechain input had no effect: switch on its external sidechain to measure it." },
        { "not measured", [&] (auto& c) { key (c, true, 4.0f); c.record->sidechainKey.measured = 0; }, clean },
    });
}

TEST (BenchSummary, LevelDependenceFromTheLevelMap)
{
    // Gives the first count bands the same change of −4 dB, for the limit between some bands and
    // nearly all of them.
    const auto allBands = [] (BenchCase& c, int count) {
        std::vector<std::pair<int, float>> changes;

        for (int band = 0; band < count; ++band)
            changes.push_back ({ band, -4.0f });

        levelMap (c, changes);
    };

    // A band reacts from 1 dB up or down. The sentence quotes the largest change, and of equal
    // ones the first: −3 at 80 Hz comes before +3 at 1 kHz. 21 of 31 bands are still some, from 20
    // Hz to 2 kHz, but 22 are too many and nothing is said. A complete map without a reacting band
    // also settles the matter, so the −3.3 dB loud tone that would speak by itself stays silent.
    expectRows ({
        { "a run of bands", [] (auto& c) {
             // Bands 23 to 26 form the run from 4 to 8 kHz. Both ends change by exactly 1 dB, one
             // down and one up, so the limit is inclusive and a run may mix directions. Band 25
             // has the largest change, 6.4 dB, and gives the 6.5 dB as well as the threshold,
             // −24.6 rounded to −25.
             levelMap (c, { { 23, -1.0f }, { 24, -3.2f }, { 25, -6.4f }, { 26, 1.0f }, { 28, -9.0f } });
             c.record->levelMap.thresholdValid[25] = 1;
             c.record->levelMap.thresholdDbfs[25] = -24.6f;
             // Overwrites the −9 dB that levelMap put there. At −0.99 dB the band falls just short
             // of the limit; had it kept −9, it would have been the largest change.
             c.record->levelMap.changeAt0dbfsDb[28] = -0.99f;
         },
          "Only some bands react to level: 4 kHz to 8 kHz, from about −25 dBFS, 6.5 dB down at 0 dBFS, "
          "like a dynamic EQ, de-esser or multiband." },
        { "one band", [] (auto& c) { levelMap (c, { { 21, 2.2f } }); }, "Only some bands react to level: around 2.5 kHz, 2.0 dB up at 0 dBFS, like a dynamic EQ, de-esser or multiband." },
        { "first of the largest", [] (auto& c) { levelMap (c, { { 6, -3.0f }, { 17, 3.0f } }); }, "Only some bands react to level: around 80 Hz, 3.0 dB down at 0 dBFS, like a dynamic EQ, de-esser or multiband." },
        { "21 of 31 bands", [&] (auto& c) { allBands (c, 21); }, "Only some bands react to level: 20 Hz to 2 kHz, 4.0 dB down at 0 dBFS, like a dynamic EQ, de-esser or multiband." },
        { "22 of 31 bands", [&] (auto& c) { allBands (c, 22); }, clean },
        { "no band, and no loud-tone test", [] (auto& c) { loudTones (c, 12, 3, -3.3f); levelMap (c, {}); }, clean },
        { "unfinished map", [] (auto& c) { levelMap (c, { { 21, 2.2f } }); c.record->levelMap.done = 30; }, clean },
        // A band whose sine sank into the floor at some level (a filter's
        // stop band) has no change to tell, whatever its numbers say.
        { "bands a low-pass removed", [] (auto& c) {
             // All three changes are over 1 dB and would be reported but for the flags, which
             // cover everything from 200 Hz up.
             levelMap (c, { { 10, -1.5f }, { 11, 2.0f }, { 12, 3.0f } });
             for (int band = 10; band < 31; ++band)
                 c.record->levelMap.toneRemoved[band] = 1;
         },
          clean },
        { "a band that still came out", [] (auto& c) {
             // Band 12 has the largest change, yet its flag excludes it. What is left is 160 and
             // 200 Hz at −1.5 dB.
             levelMap (c, { { 9, -1.5f }, { 10, -1.5f }, { 12, 3.0f } });
             c.record->levelMap.toneRemoved[12] = 1;
         },
          "Only some bands react to level: 160 Hz to 200 Hz, 1.5 dB down at 0 dBFS, like a dynamic EQ, de-esser or multiband." },
    });
}

TEST (BenchSummary, LoudTonesAgainstTheResponseOnPinkNoise)
{
    // The offset is measured from the level of the other tones, in half decibels: −3.3 gives 3.5
    // dB. A plain mean of all twelve would be pulled down by the odd tone and give 3.0 instead.
    // The sentence needs more than 2 dB, so exactly 2 is silent, and nine frequencies are too few
    // to compare.
    expectRows ({
        { "quieter", [] (auto& c) { loudTones (c, 12, 3, -3.3f); },
          "Loud tones around 450 Hz come out 3.5 dB quieter than the rest: its response depends on level, "
          "like a dynamic EQ, de-esser or multiband." },
        { "louder, in kHz", [] (auto& c) { loudTones (c, 12, 3, 2.6f); c.record->distortionSweep.frequencyHz[3] = 2540.0f; },
          "Loud tones around 2.5 kHz come out 2.5 dB louder than the rest: its response depends on level, "
          "like a dynamic EQ, de-esser or multiband." },
        { "exactly 2 dB", [] (auto& c) { loudTones (c, 12, 3, -2.0f); }, clean },
        { "nine usable frequencies", [] (auto& c) { loudTones (c, 9, 3, -6.0f); }, clean },
        { "16 kHz and up do not count", [] (auto& c) {
             // Moving three of the twelve to 16 kHz and above leaves nine that count, the same
             // number as in the row before.
             loudTones (c, 12, 3, -6.0f);
             c.record->distortionSweep.frequencyHz[11] = 16000.0f;
             c.record->distortionSweep.frequencyHz[10] = 17000.0f;
             c.record->distortionSweep.frequencyHz[9] = 19000.0f;
         },
          clean },
        { "no latency found", [] (auto& c) { loudTones (c, 12, 3, -6.0f); c.snapshot().latencyFound = 0; }, clean },
        // Each loud sine is held against the noise's response at its own
        // frequency, not at the nearest point of the curve: a comb's notch
        // there is the same notch in both.
        { "the same notch on pink noise", [] (auto& c) {
             // Against the noise at its own frequency the tone is only −26 − (−25.5) = −0.5 dB
             // off. The curve is filled with 6 dB so that reading it instead would show a gap of
             // 32 dB and fail the row.
             loudTones (c, 12, 3, -26.0f);
             c.record->distortionSweep.noiseGainDb[3] = -25.5f;
             std::fill (std::begin (c.snapshot().magnitudeDb), std::end (c.snapshot().magnitudeDb), 6.0f);
         },
          clean },
        { "a loud sine cut into the floor", [] (auto& c) {
             loudTones (c, 12, 3, -60.0f);
             c.record->distortionSweep.toneRemoved[3] = 1;
         },
          clean },
        { "pink-noise response too steep to compare", [] (auto& c) {
             // Takes the comparison away from the odd tone itself. The other eleven agree with
             // each other, so nothing stands out.
             loudTones (c, 12, 3, -6.0f);
             c.record->distortionSweep.noiseGainValid[3] = 0;
         },
          clean },
        { "too few comparable frequencies", [] (auto& c) {
             // Here the odd tone stays comparable but three others do not, which leaves nine and
             // again too few.
             loudTones (c, 12, 3, -6.0f);
             c.record->distortionSweep.noiseGainValid[0] = c.record->distortionSweep.noiseGainValid[1] = 0;
             c.record->distortionSweep.noiseGainValid[2] = 0;
         },
          clean },
    });
}

TEST (BenchSummary, ASilentOutputIsSaidToBeSilentAndNothingElse)
{
    // What stages before the silence test left of a mute: floors read as a
    // compressor, intermodulation at 0 dB, the level unchanged.
    BenchCase c;
    // A reference into the record, not a copy: the changes below reach what c.inputs() hands over.
    auto& r = *c.record;
    r.outputSilent = 1;
    r.outputLufs = -120.0f;
    r.nullDepthDb = 0.0f;
    r.twoToneValid = 1;
    r.smpteImdDb = r.twinToneImdDb = 0.0f;
    r.stepResponse.valid = r.stepResponse.levelDependent = 1;
    // The difference is −20 dB, which would read as a strong compressor. The third check relies on
    // it to show that this sentence returns once the flag is cleared.
    r.stepResponse.gainLowDb = -165.0f;
    r.stepResponse.gainHighDb = -185.0f;
    r.stepResponse.attackMs = r.stepResponse.releaseMs = 1.0f;
    latency (c, 0.0f, 0);

    // Taken once and used for all three checks. It sees outputSilent change later through r, so it
    // refers to the record rather than holding a copy of it.
    auto in = c.inputs();
    EXPECT_EQ (benchSummary (in), utf8 ("Its output is silent, below −120 dBFS: there is no gain, distortion or dynamics to measure."));

    // One chain minus another: silence is the answer the user came for.
    in.comparingChains = true;
    EXPECT_EQ (benchSummary (in), utf8 ("The two chains cancel: their difference is silent, below −120 dBFS."));

    // The flag alone decides: a quiet but measured output is described as usual.
    r.outputSilent = 0;
    // Looks for a part of the text, since the other figures set above may add sentences of their
    // own. comparingChains is still set here, which shows that it does not bring up the silence
    // wording without the flag.
    EXPECT_TRUE (benchSummary (in).contains ("Turns a 20 dB step down")) << benchSummary (in);
}

TEST (BenchSummary, AnOutputThatIsItsTailGetsNoDynamicsAliasingOrIntermodulation)
{
    // What a modulated reverb leaves beside its tones and in its level, read
    // as a non-linearity: aliasing, intermodulation, a steady sine's slope, a
    // band that reacts to level.
    BenchCase c;
    auto& r = *c.record;
    // The first sweep frequency gets −5 dB of aliasing below. The test sine has −40 dB over a low
    // floor as well, so that dropping the sweep's figure alone would let the fallback speak and
    // fail the test.
    completeSweep (c, { 401.0f, 8000.0f, 12000.0f });
    r.distortionSweep.aliasingDb[0] = -5.0f;
    r.twoToneValid = 1;
    r.smpteImdDb = r.twinToneImdDb = -50.0f;
    r.snapshot.levelSlopeValid = 1;
    r.snapshot.levelSlope = 1.2f;
    r.snapshot.harmonicsValid = 1;
    r.snapshot.aliasingDb = -40.0f;
    r.snapshot.noiseFloorDb = -100.0f;

    // Changes nothing but the ring-out time and builds the summary again, so both results differ
    // by that one figure. The value stays in r after the call.
    const auto withTail = [&] (float seconds) {
        r.ringOutSeconds = seconds;
        return benchSummary (c.inputs());
    };

    // A short memory (an echo) is no tail: the figures speak as they are.
    const auto echo = withTail (0.15f);
    // These three checks prove that the figures are loud enough to be reported. Without them the
    // silence expected below could come from figures that were never worth a sentence.
    EXPECT_TRUE (echo.contains ("Aliasing up to about")) << echo;
    EXPECT_TRUE (echo.contains ("Intermodulation")) << echo;
    EXPECT_TRUE (echo.contains ("Expands a steady sine.")) << echo;

    // The limit itself already counts as a long tail. The two checks after this one read r with
    // the ring-out time that this call left in it, so they have to stay behind it.
    EXPECT_EQ (withTail (longTailSeconds), utf8 ("Clean and flat at these settings."));
    EXPECT_FALSE (smpteImdHolds (r));
    EXPECT_FALSE (twinToneImdHolds (r));
}

TEST (BenchSummary, NoiseWithSilenceIn)
{
    // The level is rounded to 5 dB, −87.4 to −85, and exactly −100 dBFS is not mentioned.
    expectRows ({
        { "hiss", [] (auto& c) { c.record->selfNoiseDbfs = -87.4f; }, "Adds noise at −85 dBFS with silence in." },
        { "at -100", [] (auto& c) { c.record->selfNoiseDbfs = -100.0f; }, clean },
    });
}

TEST (BenchSummary, NothingDoneAndTheOrderOfSentences)
{
    // −160 dB is deep enough to count as identical. A later row shows that −150 is not.
    const auto bitIdentical = [] (BenchCase& c) { c.record->nullDepthDb = -160.0f; };

    // The wording depends on what else was said. Alone or after a latency, an identical output
    // means that the plugin does nothing. Next to any other finding that would be a contradiction,
    // so it becomes untouched on pink noise, and otherwise untouched after a change of level.
    expectRows ({
        { "nothing at all", [&] (auto& c) { bitIdentical (c); }, "Bit-identical to its input at these settings: it does nothing." },
        { "only latency", [&] (auto& c) { bitIdentical (c); latency (c, 12.0f, 12); },
          "12 samples of latency, reported correctly. Bit-identical to its input at these settings: it does nothing." },
        { "latency and more", [&] (auto& c) { bitIdentical (c); latency (c, 12.0f, 12); c.record->selfNoiseDbfs = -90.0f; },
          "12 samples of latency, reported correctly. Untouched on pink noise at the test level. "
          "Adds noise at −90 dBFS with silence in." },
        // The null is deep after matching the level: a plain gain is untouched but for its level.
        { "a gain with latency and more", [&] (auto& c) { bitIdentical (c); latency (c, 12.0f, 12); c.record->levelChangeDb = 1.0f; c.record->selfNoiseDbfs = -90.0f; },
          "12 samples of latency, reported correctly. Louder by about 1.0 dB. "
          "Otherwise untouched on pink noise at the test level. Adds noise at −90 dBFS with silence in." },
        { "a gain", [&] (auto& c) { bitIdentical (c); c.record->levelChangeDb = 6.02f; },
          "Louder by about 6.0 dB. Otherwise untouched on pink noise at the test level." },
        // Bypassed, it does nothing whatever its settings.
        { "bypassed", [&] (auto& c) { bitIdentical (c); c.measuredBypassed = true; }, "Bypassed: its output is bit-identical to its input." },
        { "null at -150", [] (auto& c) { c.record->nullDepthDb = -150.0f; }, clean },
        { "latency alone stays alone", [] (auto& c) { latency (c, 12.0f, 12); }, "12 samples of latency, reported correctly." },
        { "every step in order", [] (auto& c) {
             // Gives one finding to each step so that the expected text fixes their order; a new
             // sentence in the summary should get its place here too. Fields left alone show what
             // a fresh record means: the attack and release read as not measured, and the
             // sidechain key as not used.
             latency (c, 3.0f, 0);
             c.record->levelChangeDb = -2.0f;
             test::shapeDeviation (c.snapshot(), 2.5f);
             c.snapshot().harmonicsValid = 1;
             c.snapshot().thdPercent = 1.0f;
             c.snapshot().aliasingDb = -60.0f;
             c.record->twoToneValid = 1;
             c.record->smpteImdDb = c.record->twinToneImdDb = -60.0f;
             c.snapshot().levelSlopeValid = 1;
             c.snapshot().levelSlope = 0.5f;
             c.record->stepResponse.valid = c.record->stepResponse.levelDependent = 1;
             c.record->stepResponse.gainHighDb = -4.0f;
             c.record->sidechainKey.measured = 1;
             levelMap (c, { { 21, 2.2f } });
             c.record->selfNoiseDbfs = -80.0f;
         },
          "Reports 0 samples of latency but has 3. Quieter by about 2.0 dB. Response moves up to 2 dB. "
          "Harmonics at about −40 dB THD, even and odd. Aliasing at about −60 dB: products fold back off Nyquist. "
          "Intermodulation at about −60 dB when two tones play together. Compresses a steady sine about 2.0:1. "
          "Turns a 20 dB step down by about 4.0 dB: attack over 2 s, release over 2 s. "
          "Its sidechain input had no effect: switch on its external sidechain to measure it. "
          "Only some bands react to level: around 2.5 kHz, 2.0 dB up at 0 dBFS, like a dynamic EQ, de-esser or multiband. "
          "Adds noise at −80 dBFS with silence in." },
    });
}

//==============================================================================
TEST (ResponseDeviation, NeedsTwentyFourValidCoherentPoints)
{
    // Used again by each call of shape, which clears it first so that no points of the previous
    // count remain.
    AnalysisSnapshot s;

    // A step of 4 dB over the points that count: they deviate 2 dB from their mean.
    const auto shape = [&s] (int counted) {
        s = {};

        for (int i = 0; i < counted; ++i)
        {
            // 0.6 is the lowest coherence that counts; the points below with 0.59 are left out.
            s.pointValid[i] = 1;
            s.coherence[i] = 0.6f;
            s.magnitudeDb[i] = i < counted / 2 ? 0.0f : 4.0f;
        }

        // Points that must not count: not valid, or not coherent enough.
        for (int i = counted; i < AnalysisSnapshot::numCurvePoints; ++i)
        {
            // Each of these points fails exactly one condition: even ones are valid but not
            // coherent enough, odd ones coherent but not valid. At 40 dB, any that slipped in
            // would raise the result visibly.
            s.pointValid[i] = (i % 2) == 0 ? 1 : 0;
            s.coherence[i] = (i % 2) == 0 ? 0.59f : 1.0f;
            s.magnitudeDb[i] = 40.0f;
        }
    };

    // One point short of the minimum. The answer is 0 rather than a deviation from too little
    // data, although the 4 dB step is there.
    shape (23);
    EXPECT_EQ (responseDeviation (s), 0.0f);

    // Twelve points at 0 and twelve at 4 dB have a mean of 2, from which each is 2 dB away.
    shape (24);
    EXPECT_EQ (responseDeviation (s), 2.0f);
}

TEST (ResponseDeviation, SmoothsAwayRipplesShorterThanFourPoints)
{
    AnalysisSnapshot s;

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        s.pointValid[i] = 1;
        s.coherence[i] = 1.0f;
        // Three-point bumps of 12 dB every 20 points, on a flat line.
        s.magnitudeDb[i] = (i % 20) >= 10 && (i % 20) < 13 ? 12.0f : 0.0f;
    }

    // Exactly 0 means that the bumps leave no trace, neither as peaks nor in the mean that the
    // deviation is taken from.
    EXPECT_EQ (responseDeviation (s), 0.0f);

    // Four points in a row are a feature: it stands, and the mean is all but 0.
    for (int i = 100; i < 104; ++i)
        s.magnitudeDb[i] = 12.0f;

    // Four points of 12 dB among 240 lift the mean by 0.2 dB, so the result is about 11.8; the
    // tolerance allows for that.
    EXPECT_NEAR (responseDeviation (s), 12.0f, 0.25f);
}

} // namespace
} // namespace vesperine
