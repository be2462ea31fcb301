/*
 * Checks the bench's main pass, from single stages up to the passes an Inspector runs by itself.
 * The stage tests hand a StageRig context to a measure function, which renders stimuli through the
 * fixture and writes into a record; the rig keeps the status texts and render lengths, so the
 * order of stages and the length of each stimulus can be compared. A measure function returns
 * false when the pass is overtaken; a reading that makes no sense is shown by a cleared valid flag
 * instead. The Inspector tests wait for a published full pass and compare the statuses gathered by
 * StatusLog.
 */
#include "engine/inspector/Inspector.h"
#include "engine/measurements/MainPass.h"
#include "StageRig.h"

#include <gtest/gtest.h>

#include "support/InspectorWaits.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::StageRig;

std::unique_ptr<BenchResults> freshRecord() { return std::make_unique<BenchResults>(); }

//==============================================================================
TEST (MainPass, QuickPassEndsAfterTheTestSine)
{
    StageRig rig (std::make_unique<GainFixture>());
    auto results = freshRecord();

    // The arguments of at are the latency in samples, the test level in dBFS, the test frequency
    // in Hz and whether the pass is quick.
    ASSERT_TRUE (measureAfterPinkNoise (rig.at (0.0, -12.0f, 1000.0f, true), *results));

    EXPECT_EQ (rig.statuses, juce::StringArray ({ "the test sine" }));
    // A sine of 0.1 s + 2 frames + 64 samples.
    EXPECT_EQ (rig.renderLengths, (std::vector<int> { 37632 }));
    EXPECT_EQ (results->snapshot.levelCount, 0);
    EXPECT_EQ (results->stepResponse.valid, 0);
}

TEST (MainPass, FullPassRunsEveryStageInOrderWithItsStimulus)
{
    StageRig rig (std::make_unique<GainFixture>());
    auto results = freshRecord();

    ASSERT_TRUE (measureAfterPinkNoise (rig.at (0.0, -12.0f, 1000.0f, false), *results));

    // Five statuses stand for six renders, because the two-tone stage plays two signals, each 4800
    // + 32768 = 37568 samples long.
    EXPECT_EQ (rig.statuses, juce::StringArray ({ "the test sine", "the level sweep", "the step response",
                                                  "silence", "two-tone intermodulation" }));
    // No crest test for a gain without dynamics; at 48 kHz the two-tone offset is 4800.
    EXPECT_EQ (rig.renderLengths, (std::vector<int> { 80000, 186880, 312064, 72000, 4800 + 32768, 4800 + 32768 }));
    EXPECT_EQ (results->stepResponse.valid, 1);
    EXPECT_EQ (results->twoToneValid, 1);
    EXPECT_EQ (results->sidechainKey.keyBusReady, 0);
}

TEST (MainPass, FullPassOfAPluginWithAKeyInputMeasuresTheKeyBeforeSilence)
{
    StageRig rig (std::make_unique<KeyedCompressorFixture> (5.0f, 50.0f, -30.0f, 4.0f));
    auto results = freshRecord();

    ASSERT_TRUE (measureAfterPinkNoise (rig.at (0.0, -12.0f, 1000.0f, false), *results));

    EXPECT_EQ (rig.statuses, juce::StringArray ({ "the test sine", "the level sweep", "the step response",
                                                  "the sidechain key", "silence", "two-tone intermodulation" }));
    EXPECT_EQ (results->sidechainKey.measured, 1);
}

TEST (MainPass, OvertakenDuringTheLevelSweepStopsBeforeTheStepResponse)
{
    StageRig rig (std::make_unique<GainFixture>());
    // A status is logged before its stage does the work, so the overtaken stage still appears in
    // the list and the next one does not.
    rig.overtakeAt = "the level sweep";
    auto results = freshRecord();

    EXPECT_FALSE (measureAfterPinkNoise (rig.at (0.0, -12.0f, 1000.0f, false), *results));
    EXPECT_EQ (rig.statuses, juce::StringArray ({ "the test sine", "the level sweep" }));
}

TEST (MainPass, SilentTestLevelStillRunsEveryStageWithFiniteReadings)
{
    // At -120 dBFS the test signals are silent; the level sweep and the key are not.
    StageRig rig (std::make_unique<PeakHoldCompressorFixture> (5.0f, 50.0f, -30.0f, 4.0f, true));
    auto results = freshRecord();

    ASSERT_TRUE (measureAfterPinkNoise (rig.at (0.0, -120.0f, 1000.0f, false), *results));

    EXPECT_EQ (rig.statuses.size(), 6);
    EXPECT_EQ (results->snapshot.levelSlopeValid, 1);
    EXPECT_EQ (results->sidechainKey.measured, 1);
    EXPECT_EQ (results->twoToneValid, 1);

    // Silence in, silence out: no step, harmonics or intermodulation to read.
    EXPECT_EQ (results->stepResponse.valid, 0);
    EXPECT_EQ (results->snapshot.harmonicsValid, 0);
    // With no tones in the output the two intermodulation figures have nothing to relate to, and
    // these flags say so, while twoToneValid still tells that the stage ran.
    EXPECT_EQ (results->smpteToneRemoved, 1);
    EXPECT_EQ (results->twinToneRemoved, 1);

    const auto& key = results->sidechainKey;

    for (int j = 0; j < key.pointCount; ++j)
        ASSERT_EQ (key.stepGainDb[j], -160.0f) << j;

    // The logarithm or quotient of silence would be infinite or not a number; the figures have to
    // stay finite even where a flag says there is nothing to read.
    for (float v : { results->thdPlusNoiseDb, results->smpteImdDb, results->twinToneImdDb, results->selfNoiseDbfs,
                     results->snapshot.waveScale, results->stepResponse.gainLowDb, results->stepResponse.gainHighDb,
                     key.mainGainDb[10], key.thresholdDbfs, key.ratio, key.stepGainBeforeDb })
        EXPECT_TRUE (std::isfinite (v));
}

//==============================================================================
TEST (MainPass, LevelSweepOfUnityGainFollowsTheInputWithSlopeOne)
{
    StageRig rig (std::make_unique<GainFixture>());
    AnalysisSnapshot snapshot;

    ASSERT_TRUE (measureLevelSweep (rig.at (0.0, -12.0f, 1000.0f), snapshot));

    ASSERT_EQ (snapshot.levelCount, 21);

    for (int m = 0; m < 21; ++m)
    {
        // A sine's RMS lies 3.01 dB below its peak.
        EXPECT_NEAR (snapshot.levelInDb[m], -60.0f + 3.0f * m - 3.0103f, 0.01f) << m;
        // Compares measured output with measured input, not with the nominal level: only the gain
        // is left, which allows a limit 100 times tighter than the one above.
        EXPECT_NEAR (snapshot.levelOutDb[m], snapshot.levelInDb[m], 1.0e-4f) << m;
    }

    EXPECT_EQ (snapshot.levelSlopeValid, 1);
    EXPECT_NEAR (snapshot.levelSlope, 1.0f, 1.0e-5f);
}

TEST (MainPass, LevelSweepReadsALatePluginAtItsLatency)
{
    StageRig rig (std::make_unique<DelayFixture> (2000.0, true));
    AnalysisSnapshot snapshot;

    // The latency goes in here; without it the windows would be read 2000 samples too early.
    ASSERT_TRUE (measureLevelSweep (rig.at (2000.0, -12.0f, 1000.0f), snapshot));

    // The last step's window ends inside the output: nothing reads as silence.
    EXPECT_NEAR (snapshot.levelOutDb[20], snapshot.levelInDb[20], 1.0e-3f);
    EXPECT_NEAR (snapshot.levelSlope, 1.0f, 1.0e-4f);
}

//==============================================================================
TEST (MainPass, TestSineTellsOddFromEvenHarmonics)
{
    // tanh is an odd function and gives odd harmonics only; the square term of the other fixture
    // gives an even one. harmonicDb[k] holds harmonic k + 1.
    StageRig tanhRig (std::make_unique<TanhClipperFixture> (3.0f));
    StageRig evenRig (std::make_unique<EvenOrderFixture> (0.1f));
    auto tanh = freshRecord();
    auto even = freshRecord();

    ASSERT_TRUE (measureTestSine (tanhRig.at (0.0, -6.0f, 1000.0f, false), *tanh));
    ASSERT_TRUE (measureTestSine (evenRig.at (0.0, -6.0f, 1000.0f, false), *even));

    const auto& t = tanh->snapshot;
    ASSERT_EQ (t.harmonicsValid, 1);
    EXPECT_GT (t.harmonicDb[2], -40.0f);  // H3
    EXPECT_GT (t.harmonicDb[4], -80.0f);  // H5
    EXPECT_LT (t.harmonicDb[1], -120.0f); // H2 at the floor
    EXPECT_LT (t.harmonicDb[3], -120.0f); // H4 at the floor

    const auto& e = even->snapshot;
    ASSERT_EQ (e.harmonicsValid, 1);
    // y = x + 0.1 x^2 at amplitude 0.5: H2 = 0.1 x 0.25 / 2 against 0.5, -32.0 dB.
    EXPECT_NEAR (e.harmonicDb[1], -32.04f, 0.2f);
    EXPECT_LT (e.harmonicDb[2], -120.0f);
    EXPECT_GT (e.evenDb, t.evenDb + 40.0f);
    EXPECT_EQ (e.evenOddValid, e.harmonicsValid);
    EXPECT_EQ (e.probeOn, 0);
    EXPECT_EQ (e.spectrumValid, 1);
    // The second harmonic is the only distortion, so THD plus noise has to land near its -32 dB.
    EXPECT_LT (even->thdPlusNoiseDb, -30.0f);
    EXPECT_GT (even->thdPlusNoiseDb, -34.0f);
}

TEST (MainPass, HarmonicsHoldOnlyWhileTheTestSineComesOut)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        bool holds;
    };

    // A sine at -12 dBFS comes out at -32 when cut by 20 dB and at -52 when cut by 40 dB; the
    // limit lies in between. Mute and the steep low-pass leave no usable fundamental to relate
    // harmonics to.
    const Case rows[] {
        { "unity", [] { return std::make_unique<GainFixture>(); }, true },
        { "20 dB down", [] { return std::make_unique<GainFixture> (0.1f); }, true },
        // At -52 dBFS the sine is too near the floor for harmonics 100 dB under it to be read.
        { "40 dB down", [] { return std::make_unique<GainFixture> (0.01f); }, false },
        { "mute", [] { return std::make_unique<MuteFixture>(); }, false },
        // 48 dB per octave at 200 Hz: the 1 kHz sine comes out 112 dB down.
        { "steep low-pass below the sine", [] { return std::make_unique<LowPassFixture> (200.0, 4); }, false },
    };

    for (const auto& row : rows)
    {
        StageRig rig (row.make());
        auto results = freshRecord();
        // True for the muted row as well: the return value tells that the stage finished, and
        // harmonicsValid whether there was something to read.
        ASSERT_TRUE (measureTestSine (rig.at (0.0, -12.0f, 1000.0f, false), *results)) << row.name;
        EXPECT_EQ (results->snapshot.harmonicsValid, row.holds ? 1 : 0) << row.name;
    }
}

TEST (MainPass, LevelRampHoldsOnlyWhileItsSineStandsClearOfTheFloorAtEveryStep)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        bool holds;
        // Read only when holds is true. A fixed gain gives slope 1 whatever its size; the
        // compressor follows 1 below -30 dBFS and 1 / 4 above, so a fit starting at -39 lands
        // between them.
        float slopeFrom, slopeTo;
    };

    // The ramp plays a 1 kHz sine from -60 to 0 dBFS; the fit reads it from -39 dBFS up.
    const Case rows[] {
        { "+6.02 dB", [] { return std::make_unique<GainFixture> (2.0f); }, true, 0.999f, 1.001f },
        { "12 dB/oct low-pass at 1 kHz", [] { return std::make_unique<LowPassFixture> (1000.0, 1); }, true, 0.999f, 1.001f },
        { "static compressor", [] { return std::make_unique<StaticCompressorFixture> (-30.0f, 4.0f); }, true, 0.2f, 0.7f },
        { "mute", [] { return std::make_unique<MuteFixture>(); }, false, 0.0f, 0.0f },
        // The sine comes out about 76 dB down, under the floor at the ramp's low steps.
        { "48 dB/oct high-pass at 3 kHz", [] { return std::make_unique<HighPassFixture> (3000.0, 4); }, false, 0.0f, 0.0f },
        { "24 dB/oct low-pass at 100 Hz", [] { return std::make_unique<LowPassFixture> (100.0, 2); }, false, 0.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        StageRig rig (row.make());
        AnalysisSnapshot snapshot;
        ASSERT_TRUE (measureLevelSweep (rig.at (0.0, -12.0f, 1000.0f), snapshot));

        // The low-pass at 100 Hz is about 80 dB down at 1 kHz and brings the lowest step from -60
        // to -140 dBFS. The slope is then refused as a whole, although the loudest steps come out
        // 60 dB higher.
        EXPECT_EQ (snapshot.levelSlopeValid, row.holds ? 1 : 0) << snapshot.levelSlope;

        if (row.holds)
        {
            EXPECT_GE (snapshot.levelSlope, row.slopeFrom);
            EXPECT_LE (snapshot.levelSlope, row.slopeTo);
        }
    }
}

TEST (MainPass, TestSineFillsTheFineSpectrum)
{
    StageRig rig (std::make_unique<GainFixture> (0.5f));
    auto results = freshRecord();

    ASSERT_TRUE (measureTestSine (rig.at (0.0, -12.0f, 1000.0f, true), *results));

    const auto& fine = results->fineSpectrum;
    // A frame of 16384 samples gives 16384 / 2 + 1 bins, each 48000 / 16384 = 2.93 Hz wide, so 1
    // kHz falls at 1000 / 2.93 = 341.3.
    EXPECT_EQ (fine.binCount, 8193);
    EXPECT_FLOAT_EQ (fine.binWidthHz, 2.9296875f);

    // 1 kHz lies between bins 341 and 342; the window's lobe reads the sum of
    // its bins as the tone, so the larger bin is a little below -18 dB.
    const float nearest = std::max (fine.powerDb[341], fine.powerDb[342]);
    // -12 dBFS less 6.02 dB is -18.02 dB, the most a single bin can hold.
    EXPECT_LT (nearest, -18.0f + 0.01f);
    EXPECT_GT (nearest, -22.0f);
    // Bin 3000 lies at 8789 Hz, far from the tone, so next to nothing may leak into it; the lower
    // limit of -200 rules out minus infinity for an empty bin.
    EXPECT_LT (fine.powerDb[3000], -150.0f);
    EXPECT_GE (fine.powerDb[3000], -200.0f);
}

struct WaveshapeCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and has
    // to differ from row to row.
    const char* name;
    double delay;
};

class WaveshapeOfUnityGain : public ::testing::TestWithParam<WaveshapeCase>
{};

TEST_P (WaveshapeOfUnityGain, LiesOnTheDiagonal)
{
    const auto delay = GetParam().delay;
    // The plug-in keeps its delay to itself; the stage is told it through at and has to line the
    // output up before pairing it with the input.
    StageRig rig (std::make_unique<DelayFixture> (delay, false));
    auto results = freshRecord();

    ASSERT_TRUE (measureTestSine (rig.at (delay, -12.0f, 1000.0f, false), *results));

    const auto& s = results->snapshot;
    const float amplitude = std::pow (10.0f, -12.0f / 20.0f);
    EXPECT_NEAR (s.waveScale, 1.15f * amplitude, 0.01f * amplitude);
    EXPECT_EQ (s.waveCount, 2048);

    // The fixture interpolates a fractional delay linearly, which loses 0.2 %
    // at 1 kHz; the alignment's sinc does not.
    const float tolerance = (std::floor (delay) == delay ? 1.0e-4f : 3.0e-3f) * amplitude;
    int valid = 0;

    for (int b = 0; b < 64; ++b)
    {
        if (s.shapeValid[b] == 0)
            continue;

        ++valid;
        // Half a sample of linear interpolation averages two neighbours: the gain is cos (pi x
        // 1000 / 48000) = 0.9979, a loss of 0.0021 and within the 0.003 allowed.
        EXPECT_NEAR (s.shapeOut[b], s.shapeIn[b], tolerance) << b;
    }

    // 1 kHz at 48 kHz repeats every 48 samples, so only so many bins fill.
    EXPECT_GT (valid, 16);

    for (int j = 0; j < 2048; j += 97)
        EXPECT_NEAR (s.waveOut[j], s.waveIn[j], tolerance) << j;
}

INSTANTIATE_TEST_SUITE_P (Delays, WaveshapeOfUnityGain,
                          ::testing::Values (WaveshapeCase { "none", 0.0 },
                                             WaveshapeCase { "whole", 37.0 },
                                             WaveshapeCase { "fractional", 10.5 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (MainPass, SilenceReadsTheSelfNoise)
{
    StageRig hissRig (std::make_unique<HissFixture>());
    StageRig muteRig (std::make_unique<MuteFixture>());
    auto hiss = freshRecord();
    auto mute = freshRecord();

    // Takes the plain context: with silence as the input there is no test level or frequency to
    // set.
    ASSERT_TRUE (measureSilence (hissRig.context, *hiss));
    ASSERT_TRUE (measureSilence (muteRig.context, *mute));

    EXPECT_NEAR (hiss->selfNoiseDbfs, -90.0f, 0.2f);
    EXPECT_EQ (mute->selfNoiseDbfs, -160.0f);
    EXPECT_EQ (hissRig.renderLengths, (std::vector<int> { 72000 }));
}

//==============================================================================
/** The status texts of the main passes an Inspector reports, split into passes
    at "pink noise". The texts of the stages that follow a full pass (audio
    file, setting sweep, distortion sweep, level map) are left out.
*/
class StatusLog
{
public:
    void attach (Inspector& inspector)
    {
        inspector.setStatusCallback ([this] (const juce::String& text) {
            // Texts of the later stages name a detail after a comma, as in "the level map, 20 Hz";
            // main-pass texts have none.
            if (! text.containsChar (','))
            {
                const std::lock_guard<std::mutex> lock (mutex);

                // Has to be the first main-pass text received, because passes.back() below needs
                // an entry; the tests therefore attach the log before they set the processor.
                if (text == "pink noise")
                    passes.emplace_back();

                passes.back().add (text);
            }

            // Called after the lock is released, so that a handler that waits does not block
            // getPasses.
            if (onStatus)
                onStatus (text);
        });
    }

    std::vector<juce::StringArray> getPasses()
    {
        // Returns a copy made under the lock, because the Inspector may go on reporting while the
        // test compares.
        const std::lock_guard<std::mutex> lock (mutex);
        return passes;
    }

    std::function<void (const juce::String&)> onStatus; // set before attach

private:
    std::mutex mutex;
    std::vector<juce::StringArray> passes;
};

using test::fullPassPublished;
using test::waitUntil;

std::unique_ptr<BenchResults> publishedBy (const Inspector& inspector) { return test::resultsOf (inspector); }

// Unlike the lists of the stage tests these begin with pink noise, which measureAfterPinkNoise
// leaves out.
const juce::StringArray quickStages { "pink noise", "the test sine" };
const juce::StringArray fullStages { "pink noise", "the test sine", "the level sweep", "the step response",
                                     "silence", "two-tone intermodulation" };

TEST (InspectorMainPass, QuickThenFullPassRunEveryStageInOrder)
{
    Inspector inspector;
    StatusLog log;
    log.attach (inspector);
    inspector.setProcessor (std::make_unique<StaticCompressorFixture>(), 48000.0, 512);

    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector); }));

    EXPECT_EQ (log.getPasses(), (std::vector<juce::StringArray> { quickStages, fullStages }));

    // One copy serves all checks, so the readings belong to the same publication.
    const auto r = publishedBy (inspector);
    EXPECT_EQ (r->snapshot.levelCount, 21);
    EXPECT_EQ (r->snapshot.harmonicsValid, 1);
    EXPECT_EQ (r->stepResponse.valid, 1);
    EXPECT_EQ (r->stepResponse.levelDependent, 1);
    // The step stage adds its crest test for this compressor; a plain gain has no dynamics and
    // skips it.
    EXPECT_EQ (r->stepResponse.crestValid, 1);
    EXPECT_EQ (r->fineSpectrum.binCount, 8193);
    EXPECT_EQ (r->twoToneValid, 1);
    EXPECT_EQ (r->selfNoiseDbfs, -160.0f);
    EXPECT_EQ (r->sidechainKey.keyBusReady, 0);
}

TEST (InspectorMainPass, KeyInputIsMeasuredAndSwitchedOffAgain)
{
    Inspector inspector;
    StatusLog log;
    log.attach (inspector);
    auto owned = std::make_unique<PeakHoldCompressorFixture> (5.0f, 50.0f, -30.0f, 4.0f, true);
    auto& plugin = *owned;
    inspector.setProcessor (std::move (owned), 48000.0, 512);

    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector); }));

    auto keyed = fullStages;
    // Index 4 falls after the step response and before silence.
    keyed.insert (4, "the sidechain key");
    EXPECT_EQ (log.getPasses(), (std::vector<juce::StringArray> { quickStages, keyed }));

    const auto r = publishedBy (inspector);
    EXPECT_EQ (r->sidechainKey.used, 1);
    EXPECT_NEAR (r->sidechainKey.thresholdDbfs, -30.0f, 0.3f);
    // The pass is over: the Inspector no longer touches the plug-in.
    EXPECT_FALSE (plugin.getBus (true, 1)->isEnabled());
}

TEST (InspectorMainPass, NewSettingsDuringTheLevelSweepEndThePassBeforeTheStepResponse)
{
    Inspector inspector;
    StatusLog log;
    // Set by the callback and read by the test. exchange lets only the first level sweep wait; the
    // sweeps of later passes run through.
    std::atomic<bool> sweepSeen { false };
    juce::WaitableEvent settingsMoved;

    // Hold the first level sweep until the settings have moved, so that the
    // render's next block sees the change.
    log.onStatus = [&] (const juce::String& text) {
        if (text == "the level sweep" && ! sweepSeen.exchange (true))
            settingsMoved.wait (test::inspectorTimeoutMs);
    };
    log.attach (inspector);
    inspector.setProcessor (std::make_unique<GainFixture>(), 48000.0, 512);

    // The sweep has to be under way before the settings change, and the change has to be made
    // before the signal lets the render go on.
    ASSERT_TRUE (waitUntil ([&] { return sweepSeen.load(); }));
    inspector.setTestSignal (2000.0f, -12.0f);
    settingsMoved.signal();

    // A published full pass could still belong to the old settings, so the test frequency is
    // checked too.
    ASSERT_TRUE (waitUntil ([&] { return fullPassPublished (inspector) && publishedBy (inspector)->testFrequencyHz == 2000.0f; }));

    const juce::StringArray overtaken { "pink noise", "the test sine", "the level sweep" };
    EXPECT_EQ (log.getPasses(), (std::vector<juce::StringArray> { quickStages, overtaken, quickStages, fullStages }));
    EXPECT_EQ (publishedBy (inspector)->stepResponse.valid, 1);
}

} // namespace
} // namespace vesperine
