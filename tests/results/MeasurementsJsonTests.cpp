// The measurements document: its root keys and their order in each mode, the
// presence rules of every group, nulls for what was not measured, counts held
// to their arrays, and the exact text of two whole documents.

#include "ExportTestSupport.h"

#include "results/MeasurementsJson.h"
#include "results/EqWording.h"

#include <cmath>
#include <limits>

namespace vesperine::test
{
namespace
{

// Returns the member names in the order the object stores them, so comparing the result with
// keys() checks both presence and order. A value that is not an object gives an empty list, which
// makes the comparison fail with a readable difference instead of dereferencing null.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;

    if (auto* o = object.getDynamicObject())
        for (const auto& member : o->getProperties())
            keys.add (member.name.toString());

    return keys;
}

// Builds the expected side of a key comparison. StringArray equality is ordered and
// case-sensitive, so the names must be listed exactly as the document writes them.
juce::StringArray keys (std::initializer_list<const char*> names)
{
    juce::StringArray result;

    for (auto* name : names)
        result.add (name);

    return result;
}

// Keeps a missing or null member apart from an empty array: the first gives -1, the second 0. An
// expectation of 0 therefore also proves that the member is there and is an array.
int sizeOf (const juce::var& array)
{
    return array.isArray() ? array.size() : -1;
}

//==============================================================================
/** A record in which every block holds a result, with small counts, and a
    snapshot with harmonics and a level sweep.
*/
struct FullRecord
{
    // The member initialisers further down have run before this body starts, so snapshot and
    // record already point at objects. Many tests check these exact numbers and the golden texts
    // are built from them, so a changed value here has to be followed through the whole file.
    FullRecord()
    {
        auto& s = *snapshot;
        s.latencyFound = 1;
        s.latencySamples = 12.5f;
        s.nonlinearDb = -64.25f;
        s.harmonicsValid = 1;
        s.fundamentalHz = 1000.0f;

        // Gives 0, -10, -20 and so on down to the tenth harmonic. The tenth is then overwritten
        // with minus infinity, so that assignment has to stay after the loop.
        for (int h = 0; h < AnalysisSnapshot::numHarmonics; ++h)
            s.harmonicDb[h] = -10.0f * (float) h;

        s.harmonicDb[9] = -std::numeric_limits<float>::infinity();
        s.thdPercent = 0.1f;
        s.levelCount = 3;
        s.levelInDb[0] = -30.0f;
        s.levelInDb[1] = -20.0f;
        s.levelInDb[2] = -10.0f;
        s.levelOutDb[0] = -29.0f;
        s.levelOutDb[1] = -19.5f;
        s.levelOutDb[2] = -12.0f;
        s.levelSlope = 0.85f;
        s.levelSlopeValid = 1;
        // Only point 0 of the response is marked valid. The curve tests rely on this: point 0 must
        // come out as -3.5 and point 1 as null.
        s.magnitudeDb[0] = -3.5f;
        s.pointValid[0] = 1;

        auto& r = *record;
        r.measured = 1;
        r.levelChangeDb = 1.5f;
        r.nullDepthDb = -42.0f;
        r.thdPlusNoiseDb = -70.0f;
        r.reportedLatencySamples = 64;
        r.twoToneValid = 1;
        r.smpteImdDb = -80.5f;
        r.twinToneImdDb = -90.25f;

        auto& step = r.stepResponse;
        step.valid = 1;
        step.gainLowDb = 0.1f;
        step.gainHighDb = -6.2f;
        // The four times cover the cases the writer must tell apart: 0 is a real measurement, NaN
        // and a negative number both mean not measured, and 120 is an ordinary value.
        step.attackMs = 0.0f;
        step.attack90Ms = std::numeric_limits<float>::quiet_NaN();
        step.releaseMs = 120.0f;
        step.burstReleaseMs = -1.0f;
        step.pointCount = 4;

        for (int i = 0; i < 4; ++i)
            step.gainDb[i] = 0.0f - 0.5f * (float) i;

        auto& key = r.sidechainKey;
        key.measured = 1;
        key.used = 1;
        // A ratio of 0 stands for no ratio and is expected as null, although the block itself is
        // measured and its threshold holds.
        key.ratio = 0.0f;
        key.thresholdValid = 1;
        key.thresholdDbfs = -24.0f;
        key.stepGainBeforeDb = 0.0f;
        key.stepGainDuringDb = -8.0f;
        key.attackMs = 5.0f;
        key.pointCount = 3;

        // Fills the whole key axis, not just the three step points counted above. With the 21
        // steps the test expects, it runs from -60 to -60 + 3 * 20 = 0 dBFS.
        for (int i = 0; i < SidechainKeyResult::numSteps; ++i)
            key.keyDbfs[i] = -60.0f + 3.0f * (float) i;

        auto& map = r.levelMap;
        // An unfinished map: 12 of 31 columns done. The document must say it is not complete and
        // write 12 columns, although the loop below fills every column of the arrays.
        map.count = 31;
        map.done = 12;

        for (int i = 0; i < LevelMapResult::maxColumns; ++i)
        {
            map.frequencyHz[i] = 20.0f * (float) (i + 1);
            // Odd columns have a threshold and even ones have none, so column 0 is null and column
            // 1 is -20. Column 3 would hold one too, were its tone not marked as removed below.
            map.thresholdValid[i] = i % 2;
            map.thresholdDbfs[i] = -20.0f;
        }

        // With nine levels the axis runs from -48 to -48 + 6 * 8 = 0 dBFS.
        for (int l = 0; l < LevelMapResult::numLevels; ++l)
            map.levelDbfs[l] = -48.0f + 6.0f * (float) l;

        // A column and a point whose sine sank into the floor.
        map.toneRemoved[3] = 1;

        auto& sweep = r.distortionSweep;
        // Count and done are equal, so this sweep is complete, in contrast to the level map and
        // the setting sweep.
        sweep.count = 4;
        sweep.done = 4;
        sweep.toneRemoved[2] = 1;

        auto& file = r.audioFile;
        file.valid = 1;
        file.fileName = juce::String::fromUTF8 ("Caf\xc3\xa9 mix.wav");
        file.seconds = 12.75;
        // The latency is filled in while its found flag stays 0. The bench test still expects 3.0
        // in the audio file group.
        file.snapshot.latencySamples = 3.0f;
        file.snapshot.latencyFound = 0;

        auto& setting = r.settingSweep;
        setting.parameterIndex = 2;
        setting.parameterName = "Drive";
        setting.stepCount = 17;
        setting.stepsDone = 5;

        // Every step is filled, though only five are done, so the length of the written arrays can
        // only come from stepsDone. The value at point 0 equals the step index, which lets a test
        // tell the rows apart: step 4 reads "40 %" and 4.0.
        for (int i = 0; i < SettingSweepResult::maxSteps; ++i)
        {
            setting.valueTexts[i] = juce::String (i * 10) + " %";
            setting.pointValid[i][0] = 1;
            setting.responseDb[i][0] = (float) i;
        }

        auto& h = r.hammerstein;
        h.valid = 1;
        h.order = 3;
        // Array indices are zero-based from the fundamental, while the document starts at the
        // second harmonic. Curve index 1 is thus row 0 of harmonics_vs_fundamental_db, and the
        // kernels at index 2 belong to models[1], the model of order 3.
        h.curveValid[1][0] = 1;
        h.kernelValid[2][2][239] = 1;
        h.kernelDb[2][2][239] = -40.0f;

        auto& reverb = r.reverb;
        reverb.valid = 1;
        // The two decay figures of an octave carry separate flags. Here RT60 is invalid and EDT
        // valid in the same octave, so one must be null while the other is a number.
        reverb.rt60Valid[0] = 0;
        reverb.edtValid[0] = 1;
        reverb.edtSeconds[0] = 0.25f;

        auto& p = r.performance;
        p.valid = 1;
        p.count = 2;
        p.blockSize[0] = 64;
        p.blockSize[1] = 512;
        p.shareOfBlock[1] = 0.1f;

        fit.valid = true;
        fit.levelDb = 1.0f;
        // The second band has type 7, which is not one of the named types. The test expects it to
        // be written as "low_pass", like other values outside the known range.
        fit.bands = { { EqBand::bell, 1000.0f, 3.0f, 1.0f }, { 7, 5000.0f, 0.0f, 0.7f } };
    }

    // A null record selects the live form of the document. The fit is passed in both forms, so
    // whether eq_fit appears depends on fit.valid. The curves are given as a begin and end pointer
    // into the local vector, with the snapshot's own curve first and the stored "Kept" second.
    juce::String json (bool withRecord, const juce::String& source = "test bench") const
    {
        const auto curves = collectCurves (*snapshot, stored, {});
        return measurementsToJson ("Drive", source, 48000.0, *snapshot, withRecord ? record.get() : nullptr,
                                   curves.data(), curves.data() + curves.size(), &fit);
    }

    // Builds and parses a new document on each call. A test may change the fields and call again,
    // while a document parsed earlier keeps its old values.
    juce::var parsed (bool withRecord) const { return juce::JSON::parse (json (withRecord)); }

    std::unique_ptr<AnalysisSnapshot> snapshot = std::make_unique<AnalysisSnapshot>();
    std::unique_ptr<BenchResults> record = std::make_unique<BenchResults>();
    std::vector<StoredCurve> stored { rampCurve ("Kept", 120) };
    EqFit fit;
};

//==============================================================================
TEST (MeasurementsJson, RootKeysInOrderForEachMode)
{
    FullRecord full;

    EXPECT_EQ (keysOf (full.parsed (true)),
               keys ({ "generator", "plugin", "source", "sample_rate", "latency", "readings", "dynamics_step",
                       "sidechain_key", "level_map", "intermodulation", "distortion_sweep", "audio_file",
                       "setting_sweep", "harmonics", "level_sweep", "hammerstein", "reverb", "performance",
                       "eq_fit", "frequencies_hz", "curves" }));

    // Without a record the level sweep appears under the name "dynamics", the bench groups are
    // gone, and latency loses reported_samples because there is no record to take it from.
    const auto live = full.parsed (false);
    EXPECT_EQ (keysOf (live), keys ({ "generator", "plugin", "source", "sample_rate", "latency", "harmonics",
                                      "dynamics", "eq_fit", "frequencies_hz", "curves" }));
    EXPECT_EQ (keysOf (live["latency"]), keys ({ "measured_samples", "polarity_inverted" }));

    // Every block invalid: the readings and the reported latency remain.
    auto empty = std::make_unique<BenchResults>();
    auto none = std::make_unique<AnalysisSnapshot>();
    // Two null curve pointers form an empty range, so "curves" is still written, as an empty
    // array. A null fit leaves eq_fit out altogether.
    const auto bare = juce::JSON::parse (measurementsToJson ("Vesperine", "audio file", 44100.0, *none, empty.get(),
                                                             nullptr, nullptr, nullptr));
    EXPECT_EQ (keysOf (bare), keys ({ "generator", "plugin", "source", "sample_rate", "latency", "readings",
                                      "frequencies_hz", "curves" }));
    EXPECT_EQ (keysOf (bare["latency"]), keys ({ "measured_samples", "reported_samples", "polarity_inverted" }));
    EXPECT_TRUE (bare["latency"]["measured_samples"].isVoid());
    EXPECT_EQ (keysOf (bare["readings"]), keys ({ "level_change_db", "null_depth_db", "input_lufs", "output_lufs",
                                                  "self_noise_dbfs", "nonlinear_db", "test_level_dbfs" }));
    EXPECT_EQ (sizeOf (bare["curves"]), 0);

    const auto frequencies = bare["frequencies_hz"];
    ASSERT_EQ (sizeOf (frequencies), 240);
    EXPECT_EQ ((double) frequencies[0], 20.0);
    // The upper end is compared with a small tolerance, which leaves room for rounding in a
    // computed frequency; the lower end must be exactly 20.
    EXPECT_NEAR ((double) frequencies[239], 20000.0, 1e-9);

    // The editor's paragraph, whole however long, after the sample rate.
    juce::StringArray sentences;
    for (int k = 0; k < 30; ++k)
        sentences.add ("Sentence " + juce::String (k) + " of a summary no line holds, \"quoted\" and "
                       + juce::String::fromUTF8 ("\xe2\x88\x92") + "3 dB.");
    const auto paragraph = sentences.joinIntoString (" ");
    // The empty argument before the paragraph is the problem text. Left empty it adds no "problem"
    // key, so the summary directly follows the sample rate.
    const auto withSummary = juce::JSON::parse (measurementsToJson ("Vesperine", "test bench", 44100.0, *none, empty.get(),
                                                                    nullptr, nullptr, nullptr, {}, paragraph));
    EXPECT_EQ (keysOf (withSummary), keys ({ "generator", "plugin", "source", "sample_rate", "summary", "latency",
                                             "readings", "frequencies_hz", "curves" }));
    EXPECT_EQ (withSummary["summary"].toString(), paragraph);
}

TEST (MeasurementsJson, ARecordHoldingNoPassGivesNoFigureAndTheProblemFollowsTheSampleRate)
{
    // What a faulted copy or a stopped bench leaves: a record that no pass
    // reached, whatever its fields hold, and a snapshot without a latency.
    FullRecord full;
    // Only this flag is cleared. The loudness, null depth and latency fields keep their values, so
    // the nulls below prove that the writer looks at the flag first.
    full.record->measured = 0;
    *full.snapshot = AnalysisSnapshot();
    // Sets a polarity while no latency is found. The sign must then be null rather than true.
    full.snapshot->polarityInverted = 1;
    // Valid harmonics would otherwise let thd_plus_noise_db into the readings. Its absence below
    // shows that the unmeasured record holds it back as well.
    full.snapshot->harmonicsValid = 1;
    const juce::String problem ("Fixture Effect crashed inside Vesperine and was silenced. Remove it and load it again.");

    const auto curves = collectCurves (*full.snapshot, {}, {});
    const auto doc = juce::JSON::parse (measurementsToJson ("Drive", "test bench", 48000.0, *full.snapshot, full.record.get(),
                                                            curves.data(), curves.data() + curves.size(), nullptr, problem));

    const auto rootKeys = keysOf (doc);
    // An assertion that stops the test, since the next lines index positions 4 and 5. The first
    // four keys are generator, plugin, source and sample_rate, which puts the problem at 4.
    ASSERT_GE (rootKeys.size(), 6);
    EXPECT_EQ (rootKeys[4], "problem");
    EXPECT_EQ (rootKeys[5], "latency");
    EXPECT_EQ (doc["problem"].toString(), problem);

    const auto readings = doc["readings"];
    EXPECT_EQ (keysOf (readings), keys ({ "level_change_db", "null_depth_db", "input_lufs", "output_lufs",
                                          "self_noise_dbfs", "nonlinear_db", "test_level_dbfs" }));

    // One expectation covers both directions: each reading must be null except test_level_dbfs,
    // which must not be null.
    for (const auto& key : keysOf (readings))
        EXPECT_EQ (readings[key.toRawUTF8()].isVoid(), key != "test_level_dbfs") << key;

    EXPECT_TRUE (doc["latency"]["reported_samples"].isVoid());
    EXPECT_TRUE (doc["latency"]["polarity_inverted"].isVoid()) << "no latency found, no sign";

    // All is well: no problem member.
    EXPECT_FALSE (full.parsed (true).getDynamicObject()->hasProperty ("problem"));
}

TEST (MeasurementsJson, BenchGroupsFromAFullRecord)
{
    FullRecord full;
    const auto doc = full.parsed (true);

    EXPECT_EQ ((int) doc["latency"]["reported_samples"], 64);
    EXPECT_EQ ((double) doc["latency"]["measured_samples"], 12.5);
    EXPECT_EQ ((double) doc["readings"]["thd_plus_noise_db"], -70.0);
    EXPECT_EQ ((double) doc["readings"]["nonlinear_db"], -64.25);

    const auto step = doc["dynamics_step"];
    // The value was widened from float to double when written, so it is narrowed again and
    // compared with the same subtraction done in float. The reduction is the low-level gain minus
    // the high-level gain, 0.1 - (-6.2) = 6.3 dB, positive when the output is turned down.
    EXPECT_EQ ((float) (double) step["reduction_db"], 0.1f - -6.2f);
    EXPECT_EQ ((double) step["attack_ms"], 0.0);
    EXPECT_TRUE (step["attack_90_ms"].isVoid());
    EXPECT_TRUE (step["release_after_50ms_burst_ms"].isVoid());
    EXPECT_EQ ((double) step["ms_per_point"], 2.0);
    EXPECT_EQ (sizeOf (step["gain_db"]), 4);

    const auto key = doc["sidechain_key"];
    EXPECT_TRUE (key["ratio"].isVoid());
    EXPECT_EQ ((double) key["threshold_dbfs"], -24.0);
    // Gain before the key minus gain during it: 0 - (-8) = 8 dB.
    EXPECT_EQ ((double) key["step_reduction_db"], 8.0);
    EXPECT_TRUE (key["release_ms"].isVoid());
    EXPECT_EQ (sizeOf (key["key_dbfs"]), 21);
    EXPECT_EQ (sizeOf (key["step_gain_db"]), 3);

    const auto map = doc["level_map"];
    EXPECT_FALSE ((bool) map["complete"]);
    EXPECT_EQ (sizeOf (map["frequency_hz"]), 12);
    EXPECT_EQ (sizeOf (map["level_dbfs"]), 9);
    ASSERT_EQ (sizeOf (map["gain_db_by_level"]), 9);

    // The outer index is the level and the inner one the frequency column, so each of the nine
    // rows has one entry per finished column.
    for (int l = 0; l < 9; ++l)
        EXPECT_EQ (sizeOf (map["gain_db_by_level"][l]), 12);

    EXPECT_EQ (sizeOf (map["threshold_dbfs"]), 12);
    EXPECT_TRUE (map["threshold_dbfs"][0].isVoid());
    EXPECT_EQ ((double) map["threshold_dbfs"][1], -20.0);
    EXPECT_EQ (sizeOf (map["change_at_0dbfs_db"]), 12);
    EXPECT_EQ ((double) map["change_at_0dbfs_db"][1], 0.0);

    // What was read against a sine cut into the floor is null, like every figure that does not hold.
    EXPECT_TRUE (map["threshold_dbfs"][3].isVoid());
    EXPECT_TRUE (map["change_at_0dbfs_db"][3].isVoid());
    // Removing the tone cancels the figures derived from the column, but the gain itself is still
    // written.
    EXPECT_FALSE (map["gain_db_by_level"][0][3].isVoid());

    const auto sweep = doc["distortion_sweep"];
    EXPECT_TRUE ((bool) sweep["complete"]);

    // Point 2 has its tone removed and must be null in all three figures, while its neighbours 1
    // and 3 hold numbers. The frequency of point 2 stays, so the axis has no gap.
    for (const auto* name : { "thd_db", "thd_plus_noise_db", "aliasing_db" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (sizeOf (sweep[name]), 4);
        EXPECT_TRUE (sweep[name][2].isVoid());
        EXPECT_FALSE (sweep[name][1].isVoid());
        EXPECT_FALSE (sweep[name][3].isVoid());
    }

    EXPECT_FALSE (sweep["frequency_hz"][2].isVoid());

    const auto file = doc["audio_file"];
    EXPECT_EQ (file["file"].toString(), juce::String::fromUTF8 ("Caf\xc3\xa9 mix.wav"));
    EXPECT_EQ ((double) file["seconds"], 12.75);
    EXPECT_EQ ((double) file["latency_samples"], 3.0);
    EXPECT_FALSE (file.getDynamicObject()->hasProperty ("dynamic_slope"));

    const auto setting = doc["setting_sweep"];
    EXPECT_FALSE ((bool) setting["complete"]);
    EXPECT_EQ (sizeOf (setting["value_text"]), 5);
    EXPECT_EQ (setting["value_text"][4].toString(), "40 %");
    ASSERT_EQ (sizeOf (setting["response_db"]), 5);
    EXPECT_EQ (sizeOf (setting["response_db"][4]), 240);
    EXPECT_EQ ((double) setting["response_db"][4][0], 4.0);
    // Point 1 of the step was never marked valid, so it is null while point 0 beside it holds 4.0.
    EXPECT_TRUE (setting["response_db"][4][1].isVoid());

    const auto h = doc["hammerstein"];
    // Order 3 gives two rows, for harmonics 2 and 3, and two models, of orders 2 and 3. A model
    // holds as many kernels as its order, hence 2 and then 3.
    ASSERT_EQ (sizeOf (h["harmonics_vs_fundamental_db"]), 2);
    EXPECT_FALSE (h["harmonics_vs_fundamental_db"][0][0].isVoid());
    EXPECT_TRUE (h["harmonics_vs_fundamental_db"][1][0].isVoid());
    ASSERT_EQ (sizeOf (h["models"]), 2);
    EXPECT_EQ (keysOf (h["models"][0]), keys ({ "order", "kernels_db" }));
    EXPECT_EQ ((int) h["models"][0]["order"], 2);
    EXPECT_EQ (sizeOf (h["models"][0]["kernels_db"]), 2);
    EXPECT_EQ (sizeOf (h["models"][1]["kernels_db"]), 3);
    EXPECT_EQ ((double) h["models"][1]["kernels_db"][2][239], -40.0);

    const auto reverb = doc["reverb"];
    // The mid-band figures have their own validity flag, which the full record does not set, so
    // both are null although octave 0 has an EDT.
    EXPECT_TRUE (reverb["rt60_mid_s"].isVoid() && reverb["edt_mid_s"].isVoid());
    EXPECT_TRUE (reverb["octaves"][0]["rt60_s"].isVoid());
    EXPECT_EQ ((double) reverb["octaves"][0]["edt_s"], 0.25);
    EXPECT_EQ (sizeOf (reverb["octaves"]), 10);
    EXPECT_EQ (sizeOf (reverb["energy_db"]), 600);
    EXPECT_EQ (sizeOf (reverb["decay_db"]), 600);

    const auto performance = doc["performance"];
    ASSERT_EQ (sizeOf (performance), 2);
    EXPECT_EQ (keysOf (performance[1]), keys ({ "block_size", "median_ms", "slowest_ms", "share_of_block" }));
    EXPECT_EQ ((int) performance[1]["block_size"], 512);
    // The float is widened, not rounded to its decimal look: 0.1f prints as
    // 0.1000000014901161, which reads back as 0.1f and not as 0.1.
    EXPECT_EQ ((float) (double) performance[1]["share_of_block"], 0.1f);
    EXPECT_NE ((double) performance[1]["share_of_block"], 0.1);
}

TEST (MeasurementsJson, SnapshotGroupsEqFitAndCurves)
{
    FullRecord full;
    const auto doc = full.parsed (true);

    const auto harmonics = doc["harmonics"];
    ASSERT_EQ (sizeOf (harmonics["h1_to_h10_db"]), 10);
    EXPECT_TRUE (harmonics["h1_to_h10_db"][9].isVoid()) << "minus infinity is null";
    EXPECT_EQ ((float) (double) harmonics["thd_percent"], 0.1f);

    const auto sweep = doc["level_sweep"];
    EXPECT_EQ (sizeOf (sweep["input_db"]), 3);
    EXPECT_EQ ((float) (double) sweep["slope"], 0.85f);

    const auto fit = doc["eq_fit"];
    EXPECT_EQ (keysOf (fit), keys ({ "level_db", "error_db", "description", "bands" }));
    EXPECT_EQ (fit["description"].toString(), describeEq (full.fit));
    EXPECT_EQ (fit["bands"][0]["type"].toString(), "bell");
    EXPECT_EQ (fit["bands"][1]["type"].toString(), "low_pass");
    EXPECT_EQ (keysOf (fit["bands"][0]), keys ({ "type", "frequency_hz", "gain_db", "q" }));

    const char* names[] = { "bell", "low_shelf", "high_shelf", "high_pass", "low_pass", "low_pass", "low_pass" };

    // Types 0 to 4 give their own names. Type 5 lies above the range, and the last round passes 6
    // - 7 = -1, below it; both must fall back to "low_pass".
    for (int type = 0; type < 7; ++type)
        EXPECT_EQ (eqBandTypeName (type - (type == 6 ? 7 : 0)), names[type]) << type;

    // Has to come after the description check, which compares the earlier document with this same
    // fit. A valid fit without bands keeps its group with an empty array, while an invalid fit
    // drops the group.
    full.fit.bands.clear();
    EXPECT_EQ (sizeOf (full.parsed (true)["eq_fit"]["bands"]), 0);
    full.fit.valid = false;
    EXPECT_FALSE (full.parsed (true).getDynamicObject()->hasProperty ("eq_fit"));

    const auto curves = doc["curves"];
    ASSERT_EQ (sizeOf (curves), 2);
    EXPECT_EQ (keysOf (curves[0]), keys ({ "name", "magnitude_db", "phase_deg" }));
    EXPECT_EQ (curves[1]["name"].toString(), "Kept");
    EXPECT_EQ ((double) curves[0]["magnitude_db"][0], -3.5);
    EXPECT_TRUE (curves[0]["magnitude_db"][1].isVoid());
    // The expected phase works out as 120 * 7 = 840, 840 % 360 = 120, and 120 - 180 = -60 degrees.
    EXPECT_EQ ((double) curves[1]["phase_deg"][120], (double) ((120 * 7) % 360 - 180));

    // Without flags no point counts as valid, so even point 0, which the snapshot marks valid,
    // must be null in magnitude and phase. Without a phase array only the phase is null and the
    // magnitude is still written.
    const CurveRef flagless { "No flags", full.snapshot->magnitudeDb, full.snapshot->phaseDeg, nullptr };
    const CurveRef noPhase { "No phase", full.snapshot->magnitudeDb, nullptr, full.snapshot->pointValid };
    const CurveRef both[] = { flagless, noPhase };
    // Plain auto copies the var, and its reference count keeps the curves alive after the parsed
    // root, a temporary, is gone. A reference here would dangle.
    const auto parsed = juce::JSON::parse (measurementsToJson ("x", "live", 1.0, *full.snapshot, nullptr,
                                                               both, both + 2, nullptr))["curves"];
    int nulls = 0;

    for (int i = 0; i < 240; ++i)
        nulls += parsed[0]["magnitude_db"][i].isVoid() && parsed[0]["phase_deg"][i].isVoid() ? 1 : 0;

    EXPECT_EQ (nulls, 240);
    EXPECT_EQ ((double) parsed[1]["magnitude_db"][0], -3.5);
    EXPECT_TRUE (parsed[1]["phase_deg"][0].isVoid());
}

TEST (MeasurementsJson, PresenceRulesOfTheGatedMembers)
{
    FullRecord full;
    full.snapshot->harmonicsValid = 0;
    full.snapshot->levelSlopeValid = 0;
    // The count stays at 31, so it is the number of finished columns that decides whether the
    // group appears.
    full.record->levelMap.done = 0;
    // A negative index means no parameter was swept. The group goes even though five steps are
    // recorded as done.
    full.record->settingSweep.parameterIndex = -1;
    // The counterpart of the -1 in the full record: exactly 0 is a measured time and must be
    // written as a number.
    full.record->stepResponse.burstReleaseMs = 0.0f;
    full.record->reverb.midValid = 1;
    // Order 1 has no harmonic above the fundamental. The group stays because it is valid, but its
    // curves and models are empty arrays; a performance block with a count of 0 behaves the same
    // way.
    full.record->hammerstein.order = 1;
    full.record->performance.count = 0;

    auto doc = full.parsed (true);
    auto* root = doc.getDynamicObject();
    EXPECT_FALSE (root->hasProperty ("harmonics"));
    EXPECT_FALSE (root->hasProperty ("level_map"));
    EXPECT_FALSE (root->hasProperty ("setting_sweep"));
    EXPECT_FALSE (doc["readings"].getDynamicObject()->hasProperty ("thd_plus_noise_db"));
    EXPECT_FALSE (doc["level_sweep"].getDynamicObject()->hasProperty ("slope"));
    EXPECT_EQ ((double) doc["dynamics_step"]["release_after_50ms_burst_ms"], 0.0);
    EXPECT_FALSE (doc["reverb"]["rt60_mid_s"].isVoid());
    // The RT60 of the mid bands holds, but neither gave an EDT: that is no decay of 0 s.
    EXPECT_TRUE (doc["reverb"]["edt_mid_s"].isVoid());
    // Octave 5 counts as a mid band, so one valid EDT there is enough for the mid figure. Until
    // now only octave 0 had one, which does not count. The change shows only in a newly parsed
    // document.
    full.record->reverb.edtValid[5] = 1;
    full.record->reverb.edtMidSeconds = 0.5f;
    EXPECT_EQ ((double) full.parsed (true)["reverb"]["edt_mid_s"], 0.5);
    EXPECT_EQ (sizeOf (doc["hammerstein"]["harmonics_vs_fundamental_db"]), 0);
    EXPECT_EQ (sizeOf (doc["hammerstein"]["models"]), 0);
    EXPECT_EQ (sizeOf (doc["performance"]), 0);

    // No levels removes the group under both of its names, "level_sweep" in the bench form and
    // "dynamics" in the live form.
    full.snapshot->levelCount = 0;
    EXPECT_FALSE (full.parsed (true).getDynamicObject()->hasProperty ("level_sweep"));
    EXPECT_FALSE (full.parsed (false).getDynamicObject()->hasProperty ("dynamics"));

    // A silent output has no level change and no null depth, only its loudness at the floor.
    full.record->outputSilent = 1;
    const auto silent = full.parsed (true)["readings"];
    EXPECT_TRUE (silent["level_change_db"].isVoid());
    EXPECT_TRUE (silent["null_depth_db"].isVoid());
    EXPECT_FALSE (silent["output_lufs"].isVoid());
}

TEST (MeasurementsJson, CountsBeyondCapacityAreHeldToTheArrays)
{
    FullRecord full;
    auto& r = *full.record;
    // Each count below lies outside its array on purpose. The expected sizes further down are the
    // array capacities, so they change together with those constants.
    r.levelMap.done = 99;
    r.levelMap.count = 99;
    r.distortionSweep.done = 1000;
    r.settingSweep.stepsDone = 40;
    r.hammerstein.order = 12;
    r.performance.count = 40;
    r.stepResponse.pointCount = 1 << 30;
    // A negative count must give an empty array, not a missing member; sizeOf would report the
    // latter as -1.
    r.sidechainKey.pointCount = -5;
    full.snapshot->levelCount = 100000;

    const auto doc = full.parsed (true);
    EXPECT_EQ (sizeOf (doc["level_map"]["frequency_hz"]), 31);
    EXPECT_EQ (sizeOf (doc["level_map"]["gain_db_by_level"][8]), 31);
    EXPECT_EQ (sizeOf (doc["level_map"]["threshold_dbfs"]), 31);
    EXPECT_EQ (sizeOf (doc["distortion_sweep"]["thd_db"]), 48);
    EXPECT_EQ (sizeOf (doc["setting_sweep"]["response_db"]), 17);
    // Models start at order 2, so six of them mean that the order of 12 was held to 7.
    EXPECT_EQ (sizeOf (doc["hammerstein"]["models"]), 6);
    EXPECT_EQ (sizeOf (doc["performance"]), 16);
    EXPECT_EQ (sizeOf (doc["dynamics_step"]["gain_db"]), 3300);
    EXPECT_EQ (sizeOf (doc["sidechain_key"]["step_gain_db"]), 0);
    EXPECT_EQ (sizeOf (doc["level_sweep"]["output_db"]), 400);
}

TEST (MeasurementsJson, TextFormAsWritten)
{
    FullRecord full;
    const auto text = full.json (true);

    EXPECT_TRUE (text.startsWith ("{\r\n  \"generator\": \"Vesperine\",\r\n"));
    // A double keeps its decimal part even when it is whole, while integers such as
    // reported_samples are written without one.
    EXPECT_TRUE (text.contains ("\"sample_rate\": 48000.0,\r\n"));
    EXPECT_TRUE (text.contains ("\"reported_samples\": 64,\r\n"));
    EXPECT_TRUE (text.contains ("\"performance\": [\r\n    {\r\n      \"block_size\": 64,"));
    EXPECT_FALSE (text.contains ("\"models\": []"));
    EXPECT_TRUE (text.contains ("Caf\\u00e9 mix.wav"));
    // With every CRLF pair taken out, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    // These two comparisons hold the full text, so any change to key order, number format or the
    // values in FullRecord shows up here and needs the stored files to match.
    expectGolden ("measurements bench.json", written (text));
    expectGolden ("measurements live.json", written (full.json (false, "live")));
}

} // namespace
} // namespace vesperine::test
