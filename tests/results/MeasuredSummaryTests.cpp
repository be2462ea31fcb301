#include "engine/dsp/LevelRamp.h"
#include "engine/inspector/Inspector.h"
#include "hosting/vst2/Vst2Format.h"
#include "results/BenchSummary.h"

#include "ReadoutTestSupport.h"
#include "fixtures/FixtureProcessors.h"
#include "support/InspectorWaits.h"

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

    if (types.isEmpty())
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;

    for (const auto& setting : settings)
    {
        auto* parameter = instance == nullptr ? nullptr : [&]() -> juce::AudioProcessorParameter* {
            for (auto* p : instance->getParameters())
                if (p->getName (100) == setting.name)
                    return p;

            return nullptr;
        }();

        if (parameter == nullptr)
        {
            ADD_FAILURE() << "no parameter " << setting.name;
            continue;
        }

        parameter->setValue (setting.value);
        EXPECT_EQ (parameter->getText (parameter->getValue(), 100), setting.text) << setting.name;
    }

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

TEST (MeasuredSummary, RealSlapbackDelayMixedWithTheDryIsACombNotADynamicEq)
{
    // LSP's Slap-back Delay (Debian's lsp-plugins-vst) with its first line at
    // 17.4 ms beside the dry signal, both at 0 dB: notches every 57.5 Hz.
    auto instance = lspPlugin ("slap-delay-mono.so", { { "dm0", 0.4f, "Time" },       // line 0 delays by a time
                                                       { "dt0", 0.0174f, "17.4" } }); // of 17.4 ms (0 .. 1000 ms)

    if (instance == nullptr)
        GTEST_SKIP() << "LSP's plug-ins are not installed (scripts/setup.sh installs them)";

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

} // namespace
} // namespace vesperine
