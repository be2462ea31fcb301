#include "engine/dsp/LevelRamp.h"
#include "engine/inspector/Inspector.h"
#include "hosting/vst2/Vst2Format.h"
#include "results/BenchSummary.h"
#include "results/MeasurementsJson.h"

#include "ReadoutTestSupport.h"
#include "fixtures/FixtureProcessors.h"
#include "support/InspectorWaits.h"
#include "support/Vst2Plugins.h"

#include <algorithm>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <regex>
#include <vector>

namespace vesperine
{
namespace
{

using namespace fixtures;
using test::utf8;

/** A record as the measuring thread left it once it had nothing more to do
    (the full pass and the sweeps after it), and the summary the editor would
    show of it: the displayed snapshot is the record's own, the EQ fit is made
    of its response, and the harmonics flag is judged afresh.
*/
struct Described
{
    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    EqFit fit;
    juce::String summary;
};

bool settled (const BenchResults& r)
{
    return r.measured == 1 && r.preliminary == 0
        && r.distortionSweep.count > 0 && r.distortionSweep.done == r.distortionSweep.count
        && r.levelMap.count > 0 && r.levelMap.done == r.levelMap.count;
}

juce::String describe (const BenchResults& record, const EqFit& fit)
{
    ReadoutInputs in (record, record.snapshot, fit);
    in.harmonicsBelowFloor = updateHarmonicsBelowFloor (false, record.snapshot);
    return benchSummary (in);
}

/** The summary as it reads between the distortion sweep and the level map:
    the loud-tone test speaks while the map is not complete.
*/
juce::String describeBeforeTheLevelMap (const Described& d)
{
    auto record = std::make_unique<BenchResults> (*d.record);
    record->levelMap = LevelMapResult();
    return describe (*record, d.fit);
}

Described measureAndDescribe (std::unique_ptr<juce::AudioProcessor> plugin)
{
    Described d;
    Inspector inspector;
    inspector.setProcessor (std::move (plugin), 48000.0, 512);

    // The measuring thread settles by itself.
    EXPECT_TRUE (test::waitForResults (inspector, *d.record,
                                       [&] (const BenchResults& r) { return settled (r) && ! inspector.isBusy(); }));

    const auto& s = d.record->snapshot;
    d.fit = fitEq (s.magnitudeDb, s.pointValid, 48000.0);
    d.summary = describe (*d.record, d.fit);
    return d;
}

/** The numbers of the first sentence that matches pattern, or none. */
std::vector<double> numbersOf (const juce::String& summary, const char* pattern)
{
    std::smatch match;
    const auto text = summary.toStdString();

    if (! std::regex_search (text, match, std::regex (pattern)))
        return {};

    std::vector<double> numbers;

    for (size_t i = 1; i < match.size(); ++i)
        numbers.push_back (std::stod (match[i].str()));

    return numbers;
}

/** One of LSP's VST2 plug-ins (Debian's lsp-plugins-vst) by its file name,
    or null when it is not installed.
*/
std::unique_ptr<juce::AudioPluginInstance> loadLspPlugin (const char* fileName)
{
    const auto file = juce::File ("/usr/lib/vst/lsp-plugins").getChildFile (fileName);

    if (! file.existsAsFile())
        return nullptr;

    // The plug-in's shim loads LSP's core library itself and unloads it with
    // its last instance; kept loaded, what that library keeps for good is named
    // by it in a leak check (and suppressed there as the system's), not lost
    // behind an unloaded module.
    for (const auto& core : file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                      "lsp-plugins-vst2-*.so"))
        dlopen (core.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NODELETE);

    Vst2Format format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file.getFullPathName());
    EXPECT_EQ (types.size(), 1);

    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

/** Sets the parameter of that name and checks the text the plug-in shows for it. */
void setParameter (juce::AudioPluginInstance& instance, const char* name, float value, const char* text)
{
    for (auto* p : instance.getParameters())
    {
        if (p->getName (100) == name)
        {
            p->setValue (value);
            EXPECT_EQ (p->getText (p->getValue(), 100), text) << name;
            return;
        }
    }

    ADD_FAILURE() << "no parameter " << name;
}

/** One setting of a plug-in's parameter: its name, the normalised value and
    the text the plug-in then shows for it.
*/
struct Setting
{
    const char* name;
    float value;
    const char* text;
};

/** A plug-in of Debian's lsp-plugins-vst, with its settings made (each checked
    by its text); null when it is not installed.
*/
std::unique_ptr<juce::AudioPluginInstance> lspPlugin (const char* fileName, std::initializer_list<Setting> settings)
{
    auto instance = loadLspPlugin (fileName);

    if (instance != nullptr)
        for (const auto& setting : settings)
            setParameter (*instance, setting.name, setting.value, setting.text);

    return instance;
}

//==============================================================================
TEST (MeasuredSummary, GainsAndDelaysReadExactly)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
        const char* expected;
    };

    const Case rows[] {
        { "+6 dB", [] { return std::make_unique<GainFixture> (2.0f); },
          "Louder by about 6.0 dB. Otherwise untouched on pink noise at the test level." },
        { "-6 dB", [] { return std::make_unique<GainFixture> (0.5f); },
          "Quieter by about 6.0 dB. Otherwise untouched on pink noise at the test level." },
        { "unity", [] { return std::make_unique<GainFixture> (1.0f); },
          "Bit-identical to its input at these settings: it does nothing." },
        { "reported delay", [] { return std::make_unique<DelayFixture> (37.0, true); },
          "37 samples of latency, reported correctly. Bit-identical to its input at these settings: it does nothing." },
        { "unreported delay", [] { return std::make_unique<DelayFixture> (37.0, false); },
          "Reports 0 samples of latency but has 37. Bit-identical to its input at these settings: it does nothing." },
    };

    for (const auto& row : rows)
        EXPECT_EQ (measureAndDescribe (row.make()).summary, utf8 (row.expected)) << row.name;

    // A fractional delay interpolates, so more follows; the latency comes first.
    const auto fractional = measureAndDescribe (std::make_unique<DelayFixture> (10.5, false)).summary;
    EXPECT_TRUE (fractional.startsWith ("Reports 0 samples of latency but has 10.50. ")) << fractional;
}

TEST (MeasuredSummary, HarmonicsSayWhichOrderLeads)
{
    const auto tanh = measureAndDescribe (std::make_unique<TanhClipperFixture> (3.0f)).summary;
    EXPECT_TRUE (tanh.contains (utf8 ("Harmonics at about −30 dB THD, mostly odd."))) << tanh;

    const auto square = measureAndDescribe (std::make_unique<EvenOrderFixture> (0.1f)).summary;
    EXPECT_TRUE (square.contains (utf8 ("Harmonics at about −40 dB THD, mostly even."))) << square;
}

TEST (MeasuredSummary, AClipperWithoutOversamplingStillAliases)
{
    // tanh folds its high sines' harmonics back below Nyquist: real aliasing,
    // read against sines that come out whole, so it is said and exported.
    const auto d = measureAndDescribe (std::make_unique<TanhClipperFixture> (3.0f));
    SCOPED_TRACE (d.summary);

    const auto aliasing = numbersOf (d.summary, "Aliasing up to about \xe2\x88\x92(\\d+) dB");
    ASSERT_EQ (aliasing.size(), 1u);
    EXPECT_LT (aliasing[0], 80.0);

    const auto& sweep = d.record->distortionSweep;
    const auto worst = worstAliasingPoint (sweep, sweep.done);
    ASSERT_GE (worst, 0);
    EXPECT_TRUE (sweepPointHolds (sweep, worst));

    for (int i = 0; i < sweep.done; ++i)
        EXPECT_TRUE (sweepPointHolds (sweep, i)) << sweep.frequencyHz[i] << " Hz";
}

TEST (MeasuredSummary, CompressorGivesItsRatioAndItsAttackAndRelease)
{
    struct Case
    {
        float attackMs, releaseMs;
        double fastestAttack, slowestAttack, fastestRelease, slowestRelease;
    };

    // The attack reads slower than the smoothing's time constant: the peak
    // detector of this compressor rides each cycle of the step's sine.
    for (const auto& c : { Case { 5.0f, 100.0f, 4.0, 15.0, 90.0, 115.0 }, Case { 20.0f, 400.0f, 15.0, 45.0, 360.0, 440.0 } })
    {
        const auto summary = measureAndDescribe (std::make_unique<CompressorFixture> (c.attackMs, c.releaseMs, -30.0f, 4.0f)).summary;
        SCOPED_TRACE (summary);

        // 4:1 above -30 dBFS: the level sweep reaches below the threshold too,
        // and its ratio is read above the knee.
        EXPECT_TRUE (summary.contains ("Compresses a steady sine about 4.0:1."));
        EXPECT_FALSE (summary.contains ("bands react to level"));

        const auto step = numbersOf (summary, R"(Turns a 20 dB step down by about (\d+\.\d) dB: attack (\d+) ms, release (\d+) ms\.)");
        ASSERT_EQ (step.size(), 3u);
        EXPECT_GE (step[0], 10.0);
        EXPECT_LE (step[0], 15.0);
        EXPECT_GE (step[1], c.fastestAttack);
        EXPECT_LE (step[1], c.slowestAttack);
        EXPECT_GE (step[2], c.fastestRelease);
        EXPECT_LE (step[2], c.slowestRelease);
    }
}

TEST (MeasuredSummary, ACompressorsRatioIsReadAboveItsKnee)
{
    struct Case
    {
        float thresholdDb;
        bool stepCrossesIt; // the step test plays -32 and -12 dBFS
    };

    // 4:1 with a hard knee, meeting its static law at a sine's peak.
    for (const auto c : { Case { -24.0f, true }, Case { -6.0f, false } })
    {
        const auto d = measureAndDescribe (std::make_unique<PeakHoldCompressorFixture> (5.0f, 50.0f, c.thresholdDb, 4.0f, false));
        const auto& s = d.record->snapshot;
        SCOPED_TRACE (d.summary);

        ASSERT_EQ (s.levelSlopeValid, 1);
        EXPECT_NEAR (1.0 / s.levelSlope, 4.0, 0.4);
        const auto ramp = rampSlope (s.levelInDb, s.levelOutDb, s.levelCount);
        EXPECT_TRUE (ramp.aboveKnee);
        EXPECT_NEAR (ramp.fromDbfs, c.thresholdDb - 3.01, 1.5); // the ramp's levels are a sine's RMS
        EXPECT_TRUE (d.summary.contains ("Compresses a steady sine about 4.0:1."));

        // Below its threshold the step sees no change, which nothing else denies.
        EXPECT_EQ (d.record->stepResponse.levelDependent, c.stepCrossesIt ? 1 : 0);
        EXPECT_EQ (d.summary.contains ("Turns a 20 dB step down"), c.stepCrossesIt);
        EXPECT_FALSE (d.summary.contains ("Flattens"));
    }
}

TEST (MeasuredSummary, RealLimiterAndCompressorAtTheirDefaults)
{
    // LSP's Limiter looks 5 ms ahead (240 samples at 48 kHz), a delay of the
    // whole signal that it reports; its threshold of 0 dB leaves the test level alone.
    auto limiter = lspPlugin ("limiter-stereo.so", {});
    // LSP's Compressor: 4:1 above -12 dB with a knee of 6 dB, above the step's levels.
    auto compressor = lspPlugin ("compressor-stereo.so", {});

    if (limiter == nullptr || compressor == nullptr)
        GTEST_SKIP() << "LSP's plug-ins are not installed (scripts/setup.sh installs them)";

    const auto limited = measureAndDescribe (std::move (limiter));
    EXPECT_EQ (limited.record->snapshot.latencySamples, 240.0f);
    EXPECT_TRUE (limited.summary.startsWith ("240 samples of latency, reported correctly.")) << limited.summary;

    const auto compressed = measureAndDescribe (std::move (compressor));
    const auto& s = compressed.record->snapshot;
    SCOPED_TRACE (compressed.summary);
    ASSERT_EQ (s.levelSlopeValid, 1);
    EXPECT_TRUE (rampSlope (s.levelInDb, s.levelOutDb, s.levelCount).aboveKnee);
    EXPECT_GE (1.0 / s.levelSlope, 3.0);
    EXPECT_LE (1.0 / s.levelSlope, 4.4);
    EXPECT_FALSE (compressed.summary.contains ("Flattens"));
    EXPECT_FALSE (compressed.summary.contains ("latency"));
}

TEST (MeasuredSummary, KeyedCompressorNamesItsThresholdAndRatio)
{
    const auto summary = measureAndDescribe (std::make_unique<PeakHoldCompressorFixture> (5.0f, 50.0f, -30.0f, 4.0f, true)).summary;
    SCOPED_TRACE (summary);

    const auto key = numbersOf (summary, "Its sidechain key turns the main down from about \xe2\x88\x92"
                                         "30 dBFS, 4\\.0:1 "
                                         "\\(attack (\\d+) ms, release (\\d+) ms\\)\\.");
    ASSERT_EQ (key.size(), 2u);
    EXPECT_LT (key[0], key[1]);
}

TEST (MeasuredSummary, ASilentOutputGivesNoFiguresOnlyThatItIsSilent)
{
    const auto d = measureAndDescribe (std::make_unique<MuteFixture>());
    const auto& r = *d.record;

    EXPECT_EQ (d.summary, utf8 ("Its output is silent, below −120 dBFS: there is no gain, distortion or dynamics to measure."));
    EXPECT_EQ (r.outputSilent, 1);
    EXPECT_EQ (r.stepResponse.valid, 0);
    EXPECT_EQ (r.stepResponse.levelDependent, 0);
    EXPECT_EQ (r.snapshot.harmonicsValid, 0);
    EXPECT_EQ (r.snapshot.levelSlopeValid, 0);
    EXPECT_FALSE (smpteImdHolds (r));
    EXPECT_FALSE (twinToneImdHolds (r));
    EXPECT_EQ (describeBeforeTheLevelMap (d), d.summary);

    // A plain gain far down is quiet, not silent.
    const auto quiet = measureAndDescribe (std::make_unique<GainFixture> (0.001f));
    EXPECT_EQ (quiet.record->outputSilent, 0);
    EXPECT_TRUE (quiet.summary.contains ("Quieter by about 60.0 dB.")) << quiet.summary;
}

TEST (MeasuredSummary, LinearFiltersHaveNoIntermodulationAndNoLevelDependence)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
    };

    // A steep low-pass removes the tones the intermodulation is read
    // against; a comb's notches lie between the points of the pink-noise
    // curve, where the nearest point says nothing of the loud sine's frequency.
    const Case rows[] {
        { "48 dB/oct at 1 kHz", [] { return std::make_unique<LowPassFixture> (1000.0, 4); } },
        { "48 dB/oct at 4 kHz", [] { return std::make_unique<LowPassFixture> (4000.0, 4); } },
        { "comb of 17.4 ms", [] { return std::make_unique<CombFixture> (17.4); } },
        { "comb of 3 ms", [] { return std::make_unique<CombFixture> (3.0); } },
    };

    for (const auto& row : rows)
    {
        const auto d = measureAndDescribe (row.make());
        const auto before = describeBeforeTheLevelMap (d);
        SCOPED_TRACE (row.name + (" | " + d.summary + " | " + before));

        for (const auto& summary : { d.summary, before })
        {
            EXPECT_FALSE (summary.contains ("Intermodulation"));
            EXPECT_FALSE (summary.contains ("Aliasing"));
            EXPECT_FALSE (summary.contains ("Harmonics"));
            EXPECT_FALSE (summary.contains ("Loud tones"));
            EXPECT_FALSE (summary.contains ("react to level"));
            EXPECT_FALSE (summary.contains ("Turns a 20 dB step"));
        }
    }
}

/** What the summary, the readouts' figures and the exported JSON may say of a
    plug-in that only filters or scales: no distortion, no aliasing, no
    intermodulation and no dynamics; and every figure read against a sine it
    cut into the floor is null.
*/
void expectOnlyALinearPlugin (const Described& d, bool checkAliasing = true)
{
    const auto& r = *d.record;
    const auto before = describeBeforeTheLevelMap (d);

    for (const auto& summary : { d.summary, before })
        for (const auto* said : { "Aliasing", "Intermodulation", "Harmonics", "Compresses", "Expands", "Flattens",
                                  "react to level", "Loud tones", "Turns a 20 dB step", "Adds noise" })
            EXPECT_TRUE (! summary.contains (said) || (! checkAliasing && juce::String (said) == "Aliasing")) << said;

    // The readouts take these from the record as the summary does.
    const auto worst = worstAliasingPoint (r.distortionSweep, r.distortionSweep.done);
    EXPECT_TRUE (! checkAliasing || worst < 0 || r.distortionSweep.aliasingDb[worst] <= -100.0f) << worst;
    EXPECT_EQ (r.stepResponse.levelDependent, 0);

    const auto json = juce::JSON::parse (measurementsToJson ("Linear", "test bench", 48000.0, r.snapshot, &r,
                                                             nullptr, nullptr, &d.fit));
    const auto sweep = json["distortion_sweep"];
    ASSERT_TRUE (sweep.isObject());

    for (int i = 0; i < r.distortionSweep.done; ++i)
    {
        SCOPED_TRACE (juce::String (r.distortionSweep.frequencyHz[i]) + " Hz");
        const auto held = sweepPointHolds (r.distortionSweep, i);

        for (const auto* name : { "thd_db", "thd_plus_noise_db", "aliasing_db" })
            EXPECT_EQ (sweep[name][i].isVoid(), ! held) << name;

        if (held)
        {
            if (checkAliasing)
                EXPECT_LE ((double) sweep["aliasing_db"][i], -100.0);

            EXPECT_LE ((double) sweep["thd_db"][i], -100.0);
            EXPECT_LE ((double) sweep["thd_plus_noise_db"][i], -80.0);
        }
    }

    const auto thdPlusNoise = json["readings"]["thd_plus_noise_db"];
    EXPECT_TRUE (thdPlusNoise.isVoid() || (double) thdPlusNoise <= -80.0);

    for (const auto* name : { "smpte_60hz_7khz_db", "twin_tone_19khz_20khz_db" })
    {
        const auto imd = json["intermodulation"][name];
        EXPECT_TRUE (imd.isVoid() || (double) imd <= -80.0) << name;
    }

    const auto slope = json["level_sweep"]["slope"];
    EXPECT_TRUE (slope.isVoid() || std::abs ((double) slope - 1.0) < 0.07) << (double) slope;

    const auto changes = json["level_map"]["change_at_0dbfs_db"];
    for (int i = 0; i < changes.size(); ++i)
        EXPECT_TRUE (changes[i].isVoid() || std::abs ((double) changes[i]) < 1.0) << i;
}

TEST (MeasuredSummary, LinearFiltersAreNeitherDynamicsProcessorsNorAliasing)
{
    struct Case
    {
        bool highPass;
        double cutoffHz;
        int sections;                     // 12 dB per octave each
        float removedFromHz, removedToHz; // sweep sines that must come out null
    };

    // The test sine is 1 kHz at -12 dBFS; the sweep runs 25 Hz to 20.2 kHz.
    const Case rows[] {
        { false, 100.0, 2, 2000.0f, 30000.0f },
        { false, 100.0, 4, 600.0f, 30000.0f },
        { false, 400.0, 2, 8000.0f, 30000.0f },
        { false, 400.0, 4, 2000.0f, 30000.0f },
        { false, 1000.0, 1, 30000.0f, 0.0f },
        { false, 1000.0, 4, 4000.0f, 30000.0f },
        { false, 8000.0, 3, 17000.0f, 30000.0f },
        { false, 8000.0, 4, 17000.0f, 30000.0f },
        { false, 10000.0, 3, 30000.0f, 0.0f },
        { false, 10000.0, 4, 19000.0f, 30000.0f },
        { true, 100.0, 1, 30000.0f, 0.0f },
        { true, 100.0, 4, 0.0f, 40.0f },
        { true, 3000.0, 2, 0.0f, 400.0f },
        { true, 3000.0, 4, 0.0f, 1200.0f },
        { true, 10000.0, 2, 0.0f, 1500.0f },
        { true, 10000.0, 4, 0.0f, 4000.0f },
    };

    for (const auto& row : rows)
    {
        const auto name = juce::String (row.highPass ? "high-pass " : "low-pass ") + juce::String (row.sections * 12)
                        + " dB/oct at " + juce::String (row.cutoffHz) + " Hz";
        std::unique_ptr<juce::AudioProcessor> filter;

        if (row.highPass)
            filter = std::make_unique<HighPassFixture> (row.cutoffHz, row.sections);
        else
            filter = std::make_unique<LowPassFixture> (row.cutoffHz, row.sections);

        const auto d = measureAndDescribe (std::move (filter));
        SCOPED_TRACE (name + " | " + d.summary);
        expectOnlyALinearPlugin (d);

        const auto& sweep = d.record->distortionSweep;

        for (int i = 0; i < sweep.done; ++i)
            if (sweep.frequencyHz[i] >= row.removedFromHz && sweep.frequencyHz[i] <= row.removedToHz)
                EXPECT_FALSE (sweepPointHolds (sweep, i)) << sweep.frequencyHz[i] << " Hz";
    }
}

TEST (MeasuredSummary, AMuteAndAPlainGainAreDescribedByWhatTheirTonesHold)
{
    // A gain keeps every figure, and they say it adds nothing.
    const auto gain = measureAndDescribe (std::make_unique<GainFixture> (2.0f));
    {
        SCOPED_TRACE (gain.summary);
        EXPECT_EQ (gain.summary, utf8 ("Louder by about 6.0 dB. Otherwise untouched on pink noise at the test level."));
        expectOnlyALinearPlugin (gain);

        const auto& r = *gain.record;
        EXPECT_EQ (r.snapshot.harmonicsValid, 1);
        EXPECT_EQ (r.snapshot.levelSlopeValid, 1);
        EXPECT_TRUE (smpteImdHolds (r));
        EXPECT_TRUE (twinToneImdHolds (r));

        for (int i = 0; i < r.distortionSweep.done; ++i)
            EXPECT_TRUE (sweepPointHolds (r.distortionSweep, i)) << i;

        for (int i = 0; i < r.levelMap.done; ++i)
            EXPECT_TRUE (levelMapColumnHolds (r.levelMap, i)) << i;
    }

    // A mute keeps none: nothing of it is drawn, summed up or exported as a figure.
    const auto mute = measureAndDescribe (std::make_unique<MuteFixture>());
    {
        SCOPED_TRACE (mute.summary);
        expectOnlyALinearPlugin (mute);

        const auto& r = *mute.record;
        EXPECT_EQ (r.snapshot.harmonicsValid, 0);
        EXPECT_EQ (r.snapshot.levelSlopeValid, 0);

        for (int i = 0; i < r.distortionSweep.done; ++i)
            EXPECT_FALSE (sweepPointHolds (r.distortionSweep, i)) << i;

        for (int i = 0; i < r.levelMap.done; ++i)
            EXPECT_FALSE (levelMapColumnHolds (r.levelMap, i)) << i;
    }
}

TEST (MeasuredSummary, RealSlapbackDelayMixedWithTheDryIsACombNotADynamicEq)
{
    // LSP's Slap-back Delay (Debian's lsp-plugins-vst) with its first line at
    // 17.4 ms beside the dry signal, both at 0 dB: notches every 57.5 Hz.
    auto instance = loadLspPlugin ("slap-delay-mono.so");

    if (instance == nullptr)
        GTEST_SKIP() << "LSP's slap-delay-mono.so is not installed (scripts/setup.sh installs it)";

    const auto set = [&] (const char* name, float value, const char* text) { setParameter (*instance, name, value, text); };

    set ("dm0", 0.4f, "Time");    // line 0 delays by a time
    set ("dt0", 0.0174f, "17.4"); // of 17.4 ms (0 .. 1000 ms)

    const auto d = measureAndDescribe (std::move (instance));
    const auto before = describeBeforeTheLevelMap (d);
    SCOPED_TRACE (d.summary + " | " + before);

    for (const auto& summary : { d.summary, before })
    {
        EXPECT_FALSE (summary.contains ("Loud tones"));
        EXPECT_FALSE (summary.contains ("react to level"));
        EXPECT_FALSE (summary.contains ("Intermodulation"));
        EXPECT_FALSE (summary.contains ("Turns a 20 dB step"));
    }

    // It was a comb: most loud sines fall where its response is too steep to compare.
    const auto& sweep = d.record->distortionSweep;
    EXPECT_LT (std::count (sweep.noiseGainValid, sweep.noiseGainValid + sweep.done, 1), sweep.done / 2);
}

TEST (MeasuredSummary, RealEqualizerBandsAreNeitherDynamicsProcessorsNorAliasing)
{
    // LSP's Parametric Equalizer x16 Stereo with band 0 alone: a low-pass and
    // a high-pass of slope x4, and a bell.
    struct Band
    {
        const char* name;
        float type;
        const char* typeText;
        float frequency;
        const char* frequencyText;
        float removedFromHz, removedToHz; // sweep sines that must come out null
    };

    const Band bands[] {
        { "low-pass x4 at 200 Hz", 0.55f, "Lo-pass", 0.38490f, "200", 1200.0f, 30000.0f },
        { "high-pass x4 at 3 kHz", 0.3f, "Hi-pass", 0.73283f, "3000", 0.0f, 600.0f },
        { "bell +6 dB at 1 kHz", 0.175f, "Bell", 0.59168f, "1000", 1.0f, 0.0f },
    };

    for (const auto& band : bands)
    {
        SCOPED_TRACE (band.name);
        auto instance = loadLspPlugin ("para-equalizer-x16-stereo.so");

        if (instance == nullptr)
            GTEST_SKIP() << "LSP's para-equalizer-x16-stereo.so is not installed (scripts/setup.sh installs it)";

        setParameter (*instance, "ft_0", band.type, band.typeText);
        setParameter (*instance, "s_0", 1.0f, "x4");
        setParameter (*instance, "f_0", band.frequency, band.frequencyText);

        if (juce::String (band.typeText) == "Bell")
            setParameter (*instance, "g_0", 0.5f + 6.0f / 72.0f, "6.00");

        const auto d = measureAndDescribe (std::move (instance));
        SCOPED_TRACE (d.summary);

        // Left open: this low-pass adds non-harmonic spurs of its own about
        // 110 dB under full scale (its single-precision filter at a low
        // cut-off), which read as aliasing near -85 dB against the sines it
        // passes 15 dB down. Every sine it cuts into the floor is null.
        expectOnlyALinearPlugin (d, juce::String (band.typeText) != "Lo-pass");

        const auto& sweep = d.record->distortionSweep;
        int held = 0;

        for (int i = 0; i < sweep.done; ++i)
        {
            held += sweepPointHolds (sweep, i) ? 1 : 0;

            if (sweep.frequencyHz[i] >= band.removedFromHz && sweep.frequencyHz[i] <= band.removedToHz)
                EXPECT_FALSE (sweepPointHolds (sweep, i)) << sweep.frequencyHz[i] << " Hz";
        }

        // A bell removes nothing: every figure of it holds, and says it is clean.
        if (juce::String (band.typeText) == "Bell")
        {
            EXPECT_EQ (held, sweep.done);
            EXPECT_EQ (d.record->snapshot.harmonicsValid, 1);
            EXPECT_EQ (d.record->snapshot.levelSlopeValid, 1);
        }
    }
}

TEST (MeasuredSummary, LoudSinesAreComparedWithThePinkNoiseAtTheirOwnFrequency)
{
    // A plain gain: every sweep frequency below 16 kHz is comparable, and
    // reads the same on both signals.
    const auto gain = measureAndDescribe (std::make_unique<GainFixture> (0.5f));
    const auto& sweep = gain.record->distortionSweep;
    ASSERT_GT (sweep.done, 10);

    for (int i = 0; i < sweep.done; ++i)
    {
        if (sweep.frequencyHz[i] >= 16000.0f)
            continue;

        SCOPED_TRACE (sweep.frequencyHz[i]);
        ASSERT_EQ (sweep.noiseGainValid[i], 1);
        EXPECT_NEAR (sweep.noiseGainDb[i], -6.02f, 0.05f);
        EXPECT_NEAR (sweep.gainDb[i], sweep.noiseGainDb[i], 0.05f);
    }

    // A dynamic EQ is still found, by the loud sines and by the level map.
    const auto band = measureAndDescribe (std::make_unique<DynamicBandFixture> (2000.0, -24.0f, 4.0f));
    const auto before = describeBeforeTheLevelMap (band);
    EXPECT_TRUE (before.contains ("Loud tones around 2.0 kHz come out")) << before;
    EXPECT_TRUE (before.contains ("quieter than the rest: its response depends on level")) << before;
    EXPECT_TRUE (band.summary.contains ("Only some bands react to level")) << band.summary;
}


//==============================================================================
/** The exported JSON of a measured record (the test bench, no curves). */
juce::var exported (const BenchResults& record)
{
    return juce::JSON::parse (measurementsToJson ("Plug-in", "test bench", 48000.0, record.snapshot, &record,
                                                  nullptr, nullptr, nullptr));
}

/** Sentences that describe a non-linearity or dynamics; never of a linear plug-in. */
constexpr const char* nonLinearWords[] { "Aliasing", "Intermodulation", "Harmonics", "Turns a 20 dB step",
                                         "Expands a 20 dB step", "Reacts to peaks", "react to level",
                                         "Loud tones", "Adds noise" };

TEST (MeasuredSummary, AnEchoMixedWithTheDryIsLinearMemoryNotAliasingOrAnAddedPart)
{
    // y = x + g x[n - d]: each sine of the distortion sweep still rings in the
    // window of the next through the echo, and the transfer's frames see the
    // echo of the frame before as unrelated to their own input.
    for (const auto gain : { 1.0f, 0.5f, -1.0f })
    {
        for (const auto ms : { 0.5, 17.4, 80.0, 100.0, 150.0 })
        {
            const auto d = measureAndDescribe (std::make_unique<CombFixture> (ms, gain));
            const auto& r = *d.record;
            SCOPED_TRACE (juce::String (ms) + " ms at " + juce::String (gain) + ": " + d.summary);

            for (const auto* word : nonLinearWords)
                EXPECT_FALSE (d.summary.contains (word)) << word;

            // Its memory is the echo's delay, and what it adds is nothing.
            EXPECT_NEAR (r.ringOutSeconds, ms / 1000.0, 0.0015);
            EXPECT_FALSE (outputIsItsTail (r));
            EXPECT_LT (r.snapshot.nonlinearDb, -100.0f);
            EXPECT_EQ (std::count (r.snapshot.lowCoherence, r.snapshot.lowCoherence + AnalysisSnapshot::numCurvePoints, 1), 0);

            const auto& sweep = r.distortionSweep;

            for (int k = 0; k < sweep.done; ++k)
                EXPECT_LT (sweep.aliasingDb[k], -100.0f) << sweep.frequencyHz[k];

            EXPECT_EQ (r.stepResponse.levelDependent, 0);

            // Its figures are exported as the numbers they are.
            const auto json = exported (r);
            EXPECT_LT ((double) json["readings"]["nonlinear_db"], -100.0);
            EXPECT_TRUE (json["distortion_sweep"]["aliasing_db"].isArray());
        }
    }
}

/** A Dragonfly reverb from Debian's dragonfly-reverb-vst at its defaults, or
    null when it is not installed.
*/
std::unique_ptr<juce::AudioPluginInstance> dragonfly (const char* fileName)
{
    return test::loadInstalledVst2 (juce::File ("/usr/lib/lxvst/").getChildFile (fileName));
}

TEST (MeasuredSummary, AReverbIsItsTailNotADynamicsProcessorThatAliases)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
    };

    const Case rows[] {
        { "convolution, 1.3 s", [] { return std::make_unique<ConvolutionReverbFixture> (1.3, 2.0); } },
        { "Dragonfly Hall", [] { return dragonfly ("DragonflyHallReverb-vst.so"); } },
        { "Dragonfly Plate", [] { return dragonfly ("DragonflyPlateReverb-vst.so"); } },
    };

    for (const auto& row : rows)
    {
        auto plugin = row.make();

        if (plugin == nullptr)
        {
            ADD_FAILURE() << row.name << " is not installed (scripts/setup.sh installs dragonfly-reverb-vst)";
            continue;
        }

        const auto d = measureAndDescribe (std::move (plugin));
        const auto& r = *d.record;
        const auto before = describeBeforeTheLevelMap (d);
        SCOPED_TRACE (row.name + (" | " + d.summary + " | " + before));

        for (const auto& summary : { d.summary, before })
            for (const auto* word : nonLinearWords)
                EXPECT_FALSE (summary.contains (word)) << word;

        EXPECT_TRUE (outputIsItsTail (r)) << r.ringOutSeconds;

        // No attack, release or level change of a step.
        const auto& step = r.stepResponse;
        EXPECT_EQ (step.valid, 1);
        EXPECT_EQ (step.levelDependent, 0);
        EXPECT_EQ (step.attackMs, -1.0f);
        EXPECT_EQ (step.releaseMs, -1.0f);
        EXPECT_EQ (step.crestValid, 0);

        EXPECT_FALSE (smpteImdHolds (r));
        EXPECT_FALSE (twinToneImdHolds (r));
        EXPECT_LT (r.selfNoiseDbfs, -100.0f);

        // None of it exported as a figure.
        const auto json = exported (r);
        EXPECT_TRUE (json["readings"]["nonlinear_db"].isVoid());
        EXPECT_TRUE (json["dynamics_step"]["reduction_db"].isVoid());
        EXPECT_TRUE (json["dynamics_step"]["attack_ms"].isVoid());
        EXPECT_TRUE (json["dynamics_step"]["release_ms"].isVoid());
        EXPECT_TRUE (json["intermodulation"]["smpte_60hz_7khz_db"].isVoid());
        EXPECT_TRUE (json["distortion_sweep"]["aliasing_db"].isVoid());
        EXPECT_TRUE (json["distortion_sweep"]["thd_plus_noise_db"].isVoid());
        EXPECT_TRUE (json["distortion_sweep"]["thd_db"].isArray());
    }
}

TEST (MeasuredSummary, RealNonLinearityIsStillFoundBesideTheMemoryTest)
{
    // A clipper at the sample rate folds its upper harmonics back: real aliasing.
    const auto clipper = measureAndDescribe (std::make_unique<TanhClipperFixture> (3.0f));
    const auto& r = *clipper.record;
    SCOPED_TRACE (clipper.summary);

    EXPECT_EQ (r.ringOutSeconds, 0.0f);
    EXPECT_TRUE (clipper.summary.contains ("Aliasing up to about")) << clipper.summary;
    EXPECT_TRUE (clipper.summary.contains ("Harmonics at about")) << clipper.summary;
    EXPECT_GT (r.snapshot.nonlinearDb, -60.0f);
    EXPECT_TRUE (exported (r)["distortion_sweep"]["aliasing_db"].isArray());
    EXPECT_GT ((double) exported (r)["readings"]["nonlinear_db"], -60.0);

    // A compressor's output stops with its input: no memory, and still a compressor.
    const auto compressor = measureAndDescribe (std::make_unique<CompressorFixture> (5.0f, 100.0f, -30.0f, 4.0f));
    EXPECT_EQ (compressor.record->ringOutSeconds, 0.0f);
    EXPECT_EQ (compressor.record->stepResponse.levelDependent, 1);
    EXPECT_TRUE (compressor.summary.contains ("Turns a 20 dB step down by about")) << compressor.summary;
}

} // namespace
} // namespace vesperine
