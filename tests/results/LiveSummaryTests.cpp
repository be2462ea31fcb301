/*
 * Checks the text that liveSummary gives for hand-made readings, and the frequency names from
 * formatBandFrequency. Nothing is measured: a LiveCase starts as an aligned chain with signal and
 * a null of -60 dB, a row's change alters it, and expectRows compares summary() with the exact
 * expected text. The tests go from the states that give one sentence alone, through each kind of
 * sentence and its limits, to all of them joined in their order. The limits are pinned from both
 * sides, so a changed threshold, rounding step or word shows up as a named row.
 */
#include "results/LiveSummary.h"

#include "ReadoutTestSupport.h"
#include "results/EqWording.h"

#include <limits>
#include <vector>

namespace vesperine
{
namespace
{

using test::utf8;

/** The editor's copies in live use: an aligned snapshot, no fit, and readings
    of a chain that changes nothing worth a sentence but nulls only at -60 dB.
*/
struct LiveCase
{
    // These defaults get past the early answers: without latencyFound the summary asks for audio,
    // and with both loudness figures at -75 it says there is no signal. Rows rely on this when
    // they change just one thing.
    LiveCase()
    {
        snapshot->latencyFound = 1;
        // Rounds to the −60 dB of littleElse, and is far enough from a deep null that the
        // sentences on tone, dynamics and harmonics can still appear.
        readings.nullDepthDb = -60.0f;
        readings.inputLufs = readings.outputLufs = -20.0f;
    }

    juce::String summary() const
    {
        // Built at each call, so whatever a row changed after construction is what gets described.
        ReadoutInputs inputs { *record, *snapshot, fit };
        inputs.showingAudioFile = audioFile;
        return liveSummary (inputs, readings);
    }

    /** Marks points first .. last (inclusive) mostly added, over signal everywhere. */
    void added (int first, int last)
    {
        // Sets the flag on every point, undoing earlier changes to it. A row that wants points
        // without signal must clear them after its last call of added().
        std::fill (std::begin (snapshot->levelOk), std::end (snapshot->levelOk), 1);

        // Marks from earlier calls stay, so two calls with separate ranges leave two runs to
        // choose between.
        for (int i = first; i <= last; ++i)
            snapshot->lowCoherence[i] = 1;
    }

    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    std::unique_ptr<AnalysisSnapshot> snapshot = std::make_unique<AnalysisSnapshot>();
    EqFit fit;
    LiveReadings readings;
    bool audioFile = false; // the readings are an audio file's, played through the plug-in
};

using LiveRow = test::Row<LiveCase>;

void expectRows (const std::vector<LiveRow>& rows)
{
    for (const auto& row : rows)
    {
        // A new case for each row, so no change carries over to the next and the rows can stand in
        // any order.
        LiveCase c;
        row.change (c);
        // The expected texts hold a true minus sign, hence utf8(). A mismatch is reported with the
        // row's name and the remaining rows still run.
        EXPECT_EQ (c.summary(), utf8 (row.expected)) << row.name;
    }
}

// The closing sentence when nothing but a level change was worth saying. It may follow the louder
// or quieter sentence, but gives way to any sentence on new content, tone, dynamics, harmonics or
// polarity.
const char* const littleElse = "Beyond that, very little: what's left after subtracting the input sits around −60 dB.";

//==============================================================================
TEST (LiveSummary, SingleSentenceStates)
{
    const char* const probe = "Sine test signal running. Alignment is frozen while it plays (a sine repeats every period). "
                              "Read the harmonic profile, then switch to pink noise or off to measure the rest.";

    // The order of precedence is the test signal, then missing alignment, then missing signal. The
    // rows with a level change of 6 dB show that these answers drop the level sentence as well.
    // Signal on one side is enough: -75 in with -60 out is described as usual.
    expectRows ({
        { "probe wins over everything", [] (auto& c) {
             // The next two settings would each lead to another answer if the test signal were not
             // asked about first.
             c.snapshot->probeOn = 1;
             c.snapshot->latencyFound = 0;
             c.readings.inputLufs = c.readings.outputLufs = -100.0f;
         },
          probe },
        { "not aligned", [] (auto& c) { c.snapshot->latencyFound = 0; c.readings.levelChangeDb = 6.0f; }, "Play some audio. Vesperine needs signal to align the chain." },
        { "a silent audio file is said to be silent", [] (auto& c) {
             c.audioFile = true;
             c.snapshot->latencyFound = 0;
             c.readings.inputLufs = c.readings.outputLufs = -120.0f;
         },
          silentAudioFileText },
        { "an audio file just above the floor is not", [] (auto& c) {
             c.audioFile = true;
             c.snapshot->latencyFound = 0;
             c.readings.inputLufs = -119.0f;
         },
          "Play some audio. Vesperine needs signal to align the chain." },
        { "silence in live use asks for audio", [] (auto& c) {
             // The same levels as the silent file above, with audioFile left false: that flag
             // alone decides between the two texts.
             c.snapshot->latencyFound = 0;
             c.readings.inputLufs = c.readings.outputLufs = -120.0f;
         },
          "Play some audio. Vesperine needs signal to align the chain." },
        { "no signal", [] (auto& c) { c.readings.inputLufs = c.readings.outputLufs = -75.0f; c.readings.levelChangeDb = 6.0f; }, "No signal right now. Play something through the chain." },
        { "output alone has signal", [] (auto& c) { c.readings.inputLufs = -75.0f; c.readings.outputLufs = -60.0f; }, littleElse },
    });
}

TEST (LiveSummary, LevelAndNull)
{
    // The level is rounded to half a dB and left out when that gives zero: 0.24 is silent, 0.25
    // reads 0.5, -0.8 reads 1.0. The null goes in steps of 5 dB: -62.4 reads −60 and -63 reads
    // −65. At exactly -80 it is still quoted as a figure, and at exactly -150 it is not yet called
    // bit-identical.
    expectRows ({
        { "0.24", [] (auto& c) { c.readings.levelChangeDb = 0.24f; }, littleElse },
        { "0.25", [] (auto& c) { c.readings.levelChangeDb = 0.25f; },
          "Louder by about 0.5 dB. Beyond that, very little: what's left after subtracting the input sits around −60 dB." },
        { "-0.8", [] (auto& c) { c.readings.levelChangeDb = -0.8f; },
          "Quieter by about 1.0 dB. Beyond that, very little: what's left after subtracting the input sits around −60 dB." },
        { "0.74", [] (auto& c) { c.readings.levelChangeDb = 0.74f; },
          "Louder by about 0.5 dB. Beyond that, very little: what's left after subtracting the input sits around −60 dB." },
        { "0.75 and a null of -63", [] (auto& c) { c.readings.levelChangeDb = 0.75f; c.readings.nullDepthDb = -63.0f; },
          "Louder by about 1.0 dB. Beyond that, very little: what's left after subtracting the input sits around −65 dB." },
        { "null of -62.4", [] (auto& c) { c.readings.nullDepthDb = -62.4f; }, littleElse },
        { "null at -150", [] (auto& c) { c.readings.nullDepthDb = -150.0f; },
          "Nulls below −80 dB once aligned and level-matched: a level change, nothing more." },
        { "null below -150", [] (auto& c) { c.readings.nullDepthDb = -150.5f; c.snapshot->polarityInverted = 1; },
          "Bit-identical to its input once aligned. It does nothing to this signal." },
        { "null at -80", [] (auto& c) { c.readings.nullDepthDb = -80.0f; },
          "Beyond that, very little: what's left after subtracting the input sits around −80 dB." },
        { "level with a null says nothing more", [] (auto& c) {
             // Each setting below but the null would earn a sentence at the default null of -60
             // dB. At -100 dB the level sentence alone survives, since a chain that nulls this
             // deeply changes nothing else.
             c.readings.levelChangeDb = 2.0f;
             c.readings.nullDepthDb = -100.0f;
             c.readings.deviationDb = 3.0f;
             c.readings.nonlinearDb = -30.0f;
             c.snapshot->polarityInverted = 1;
             c.snapshot->levelSlopeValid = 1;
             c.readings.slope = 0.5f;
             c.added (100, 130);
         },
          "Louder by about 2.0 dB. Nulls below −80 dB once aligned and level-matched: a level change, nothing more." },
        { "level only", [] (auto& c) { c.readings.levelChangeDb = 3.0f; }, "Louder by about 3.0 dB. Beyond that, very little: what's left after subtracting the input sits around −60 dB." },
    });
}

TEST (LiveSummary, NewContentNamesTheLongestRun)
{
    // A run needs 12 points: 100 to 111 counts, 100 to 110 does not. Of two equal runs the lower
    // in frequency wins, whichever was marked first, while 21 points beat 20. A run that ends at
    // the last point, 239, has no upper bound to name and reads "Above".
    expectRows ({
        { "12 points, bounded", [] (auto& c) { c.added (100, 111); },
          "Between about 400 Hz and 500 Hz, most of what comes out is new." },
        { "11 points", [] (auto& c) { c.added (100, 110); }, littleElse },
        { "two of 20: the lower", [] (auto& c) { c.added (150, 169); c.added (20, 39); },
          "Between about 40 Hz and 63 Hz, most of what comes out is new." },
        { "the longer one wins", [] (auto& c) { c.added (20, 39); c.added (150, 170); },
          "Between about 1.6 kHz and 2.5 kHz, most of what comes out is new." },
        { "reaches the top", [] (auto& c) { c.added (220, 239); },
          "Above about 12.5 kHz, most of what comes out is new." },
        { "no signal after it", [] (auto& c) {
             c.added (100, 119);
             // With no signal from point 120 up, the run ending at 119 reaches the top of what can
             // be judged, so it reads as open-ended too. This has to follow added(), which sets
             // levelOk everywhere.
             std::fill (std::begin (c.snapshot->levelOk) + 120, std::end (c.snapshot->levelOk), 0);
         },
          "Above about 400 Hz, most of what comes out is new." },
    });
}

TEST (LiveSummary, ToneDynamicsHarmonicsAndPolarity)
{
    // The deviation decides whether tone is mentioned at all, even with a perfect fit at 0.3 dB.
    // The fit's error then counts, but not by itself: 0.4 dB is too much at a deviation of 2.6 and
    // accepted at 3.0.
    const auto fitted = [] (LiveCase& c, float deviationDb, float errorDb) {
        c.readings.deviationDb = deviationDb;
        c.fit.valid = true;
        c.fit.bands = { EqBand { EqBand::highShelf, 8000.0f, -4.0f, 0.7f } };
        c.fit.errorDb = errorDb;
    };
    // The ratio is one over the slope: 0.5 gives 2.0:1, while 0.9 gives 1.11, shown coarsely as
    // 1.0:1. Slopes of 0.93 and 1.07 are near enough to one to go unsaid, and zero, which has no
    // ratio, is left out.
    const auto slope = [] (LiveCase& c, float value) {
        c.snapshot->levelSlopeValid = 1;
        c.readings.slope = value;
    };
    // -44 is just loud enough for the harmonics sentence, which -45 is not. A lead of 7 dB names
    // even or odd; a lead of 6 dB names both.
    const auto evenOdd = [] (LiveCase& c, float evenDb, float oddDb) {
        c.readings.nonlinearDb = -44.0f;
        c.snapshot->evenOddValid = 1;
        c.snapshot->evenDb = evenDb;
        c.snapshot->oddDb = oddDb;
    };

    // Tonal figures are whole dB with halves going to the even number, so 2.5 reads 2 and 3.5
    // reads 4.
    expectRows ({
        { "2.5 without a fit", [] (auto& c) { c.readings.deviationDb = 2.5f; }, "Tonal change up to 2 dB." },
        { "3.5", [] (auto& c) { c.readings.deviationDb = 3.5f; }, "Tonal change up to 4 dB." },
        { "1.0", [] (auto& c) { c.readings.deviationDb = 1.0f; }, "A subtle tilt or EQ, under 1 dB." },
        { "0.3", [] (auto& c) { c.readings.deviationDb = 0.3f; }, littleElse },
        { "fit error 0.4 at 2.6", [&] (auto& c) { fitted (c, 2.6f, 0.4f); }, "Tonal change up to 3 dB." },
        { "fit of a deviation at 0.3", [&] (auto& c) { fitted (c, 0.3f, 0.0f); }, littleElse },
        { "slope 0.5", [&] (auto& c) { slope (c, 0.5f); }, "Compressing, about 2.0:1 on average." },
        { "slope 0.9", [&] (auto& c) { slope (c, 0.9f); }, "Compressing, about 1.0:1 on average." },
        { "slope 0.93", [&] (auto& c) { slope (c, 0.93f); }, littleElse },
        { "slope 1.07", [&] (auto& c) { slope (c, 1.07f); }, littleElse },
        { "slope 1.2", [&] (auto& c) { slope (c, 1.2f); }, "Expanding dynamics." },
        { "slope of zero", [&] (auto& c) { slope (c, 0.0f); }, littleElse },
        { "slope not valid", [&] (auto& c) { slope (c, 0.5f); c.snapshot->levelSlopeValid = 0; }, littleElse },
        { "nonlinear -45", [] (auto& c) { c.readings.nonlinearDb = -45.0f; }, littleElse },
        { "nonlinear -44", [] (auto& c) { c.readings.nonlinearDb = -44.0f; }, "Adds harmonics or noise around −45 dB." },
        { "mostly even", [&] (auto& c) { evenOdd (c, -50.0f, -57.0f); }, "Adds harmonics or noise around −45 dB, mostly even." },
        { "mostly odd", [&] (auto& c) { evenOdd (c, -57.0f, -50.0f); }, "Adds harmonics or noise around −45 dB, mostly odd." },
        { "even and odd", [&] (auto& c) { evenOdd (c, -50.0f, -56.0f); }, "Adds harmonics or noise around −45 dB, even and odd." },
        { "polarity alone", [] (auto& c) { c.snapshot->polarityInverted = 1; }, "Polarity is flipped." },
    });

    LiveCase c;
    fitted (c, 3.0f, 0.4f);
    // Compared with describeEq itself, so this checks that the fit is used, not how an EQ is
    // worded.
    EXPECT_EQ (c.summary(), describeEq (c.fit));
}

TEST (LiveSummary, EverySentenceInOrder)
{
    // One value for each sentence, and the null left at -60 dB so that none is suppressed. By the
    // roundings above, -1.3 reads 1.5, a slope of 0.25 reads 4.0:1 and -37.4 reads −35.
    LiveCase c;
    c.readings.levelChangeDb = -1.3f;
    c.added (200, 239);
    c.readings.deviationDb = 1.6f;
    c.snapshot->levelSlopeValid = 1;
    c.readings.slope = 0.25f;
    c.readings.nonlinearDb = -37.4f;
    c.snapshot->polarityInverted = 1;

    EXPECT_EQ (c.summary(), utf8 ("Quieter by about 1.5 dB. Above about 6.3 kHz, most of what comes out is new. "
                                  "Tonal change up to 2 dB. Compressing, about 4.0:1 on average. "
                                  "Adds harmonics or noise around −35 dB. Polarity is flipped."));
}

//==============================================================================
TEST (FormatBandFrequency, NearestThirdOctaveCentreByRatio)
{
    // Each centre must give its own name first; the rows after them probe the borders. Between 25
    // and 31.5 the border is their geometric mean, about 28.06, so 28 falls below it and 28.2
    // above; between 1000 and 1250 it is about 1118. Values beyond the ends take the nearest end,
    // and zero, negative and NaN input, which have no usable ratio, give 25 Hz.
    const std::vector<std::pair<float, const char*>> rows {
        { 25.0f, "25 Hz" },
        { 31.5f, "31.5 Hz" },
        { 40.0f, "40 Hz" },
        { 50.0f, "50 Hz" },
        { 63.0f, "63 Hz" },
        { 80.0f, "80 Hz" },
        { 100.0f, "100 Hz" },
        { 125.0f, "125 Hz" },
        { 160.0f, "160 Hz" },
        { 200.0f, "200 Hz" },
        { 250.0f, "250 Hz" },
        { 315.0f, "315 Hz" },
        { 400.0f, "400 Hz" },
        { 500.0f, "500 Hz" },
        { 630.0f, "630 Hz" },
        { 800.0f, "800 Hz" },
        { 1000.0f, "1 kHz" },
        { 1250.0f, "1.25 kHz" },
        { 1600.0f, "1.6 kHz" },
        { 2000.0f, "2 kHz" },
        { 2500.0f, "2.5 kHz" },
        { 3150.0f, "3.15 kHz" },
        { 4000.0f, "4 kHz" },
        { 5000.0f, "5 kHz" },
        { 6300.0f, "6.3 kHz" },
        { 8000.0f, "8 kHz" },
        { 10000.0f, "10 kHz" },
        { 12500.0f, "12.5 kHz" },
        { 16000.0f, "16 kHz" },
        { 20000.0f, "20 kHz" },
        // Nearest in ratio, not in hertz: 28 is nearer 31.5 by subtraction.
        { 28.0f, "25 Hz" },
        { 28.2f, "31.5 Hz" },
        { 1100.0f, "1 kHz" },
        { 1130.0f, "1.25 kHz" },
        { 50000.0f, "20 kHz" },
        { 10.0f, "25 Hz" },
        { 0.0f, "25 Hz" },
        { -1000.0f, "25 Hz" },
        { std::numeric_limits<float>::quiet_NaN(), "25 Hz" },
    };

    for (auto [hz, expected] : rows)
        EXPECT_EQ (formatBandFrequency (hz), juce::String (expected)) << hz;
}

} // namespace
} // namespace vesperine
