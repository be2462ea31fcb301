/*
 * Turns the bench record into the document's bench groups, one builder per group. The two setters
 * at the end decide from a valid flag or a progress count whether a group is written, and the
 * builders rely on that check having been made. Inside a group, a figure that does not hold
 * becomes null, and arrays are cut to the steps done, so that entries with the same index belong
 * together. The setters also ask whether the output is mostly its own tail and pass the answer
 * down as tailOnly, which withholds figures that such a tail would falsify.
 */
#include "results/MeasurementsJsonGroups.h"

#include "results/MeasurementsJson.h"

#include <algorithm>

namespace vesperine::jsonexport
{

namespace
{
using Object = juce::DynamicObject::Ptr;

// Gives an owning pointer, so the object lives while its group is filled. Returning group.get() as
// a var adds the var's own reference before this one is released.
Object makeObject()
{
    return Object (new juce::DynamicObject());
}

/** A time that is negative (or NaN) was not measured: null. 0 stays a number. */
juce::var timeOrNull (float ms)
{
    return numberOrNull (ms >= 0.0f, ms);
}

// Takes the counts as recorded, before any clamping. 12 of 20 steps is not complete, 20 of 20 is,
// and 0 of 0 is not, since nothing was planned.
bool complete (int planned, int done)
{
    return planned > 0 && done == planned;
}

/** One envelope point per 2 ms in both envelope groups. */
constexpr double msPerPoint = 2.0;

/** The sidechain key tone's frequency. */
constexpr double keyHz = 2000.0;

//==============================================================================
juce::var readings (const BenchResults& r, const AnalysisSnapshot& passed)
{
    auto group = makeObject();
    // A record that holds no pass (a copy that faulted, a bench that stopped
    // or never started) holds only its starting values: nothing is a figure.
    const auto measured = r.measured != 0;
    // Taken against an output at the floor, both would read as figures of a plug-in.
    const auto silent = r.outputSilent != 0;
    // With a pass measured but the output silent, these two are null while the loudness figures
    // below stay numbers.
    group->setProperty ("level_change_db", numberOrNull (measured && ! silent, r.levelChangeDb));
    group->setProperty ("null_depth_db", numberOrNull (measured && ! silent, r.nullDepthDb));
    group->setProperty ("input_lufs", numberOrNull (measured, r.inputLufs));
    group->setProperty ("output_lufs", numberOrNull (measured, r.outputLufs));
    group->setProperty ("self_noise_dbfs", numberOrNull (measured, r.selfNoiseDbfs));
    // What sits beside the linear response of an output that is mostly its
    // tail is that tail's modulation, not a non-linear part.
    group->setProperty ("nonlinear_db", numberOrNull (measured && ! outputIsItsTail (r), passed.nonlinearDb));
    // Not tied to the measured flag: the level stays a number even when the record holds no pass.
    group->setProperty ("test_level_dbfs", number (r.testLevelDbfs));

    // Left out, not null, where the snapshot has no valid harmonics. The same flag decides whether
    // the document has its "harmonics" group.
    if (measured && passed.harmonicsValid != 0)
        group->setProperty ("thd_plus_noise_db", number (r.thdPlusNoiseDb));

    return group.get();
}

// The gains at both levels are written as recorded, even for a tail; only the reduction drawn from
// them is withheld. Each time is judged on its own, so a step can have an attack and a null
// release.
juce::var dynamicsStep (const StepResponseResult& s, bool tailOnly)
{
    auto group = makeObject();
    group->setProperty ("low_dbfs", number (s.lowDbfs));
    group->setProperty ("high_dbfs", number (s.highDbfs));
    group->setProperty ("gain_low_db", number (s.gainLowDb));
    group->setProperty ("gain_high_db", number (s.gainHighDb));
    // A tail's level after the step is no gain change.
    group->setProperty ("reduction_db", tailOnly ? juce::var() : number (s.gainLowDb - s.gainHighDb));
    group->setProperty ("attack_ms", timeOrNull (s.attackMs));
    group->setProperty ("attack_90_ms", timeOrNull (s.attack90Ms));
    group->setProperty ("release_ms", timeOrNull (s.releaseMs));
    group->setProperty ("release_90_ms", timeOrNull (s.release90Ms));
    group->setProperty ("release_after_50ms_burst_ms", timeOrNull (s.burstReleaseMs));
    // Gives the time axis of "gain_db": point 25 lies 50 ms after point 0.
    group->setProperty ("ms_per_point", msPerPoint);
    group->setProperty ("gain_db", countedFloats (s.gainDb, s.pointCount, StepResponseResult::maxPoints));
    return group.get();
}

// Written whether or not the plug-in used the key; "used" tells the two apart. "key_dbfs" and
// "main_gain_db" both run over the fixed number of steps, so they pair by index.
juce::var sidechainKey (const SidechainKeyResult& k)
{
    constexpr auto steps = SidechainKeyResult::numSteps;

    auto group = makeObject();
    group->setProperty ("main_dbfs", number (k.mainDbfs));
    group->setProperty ("key_hz", keyHz);
    group->setProperty ("used", k.used != 0);
    group->setProperty ("key_dbfs", countedFloats (k.keyDbfs, steps, steps));
    group->setProperty ("main_gain_db", countedFloats (k.mainGainDb, steps, steps));
    group->setProperty ("threshold_dbfs", numberOrNull (k.thresholdValid != 0, k.thresholdDbfs));
    // There is no separate flag for the ratio: a value above 0 counts as found, while 0, a
    // negative value or NaN gives null.
    group->setProperty ("ratio", numberOrNull (k.ratio > 0.0f, k.ratio));
    group->setProperty ("step_high_dbfs", number (k.stepHighDbfs));
    // Gain before minus gain during the step, so a duck from 0 dB to -4.5 dB reads as 4.5.
    group->setProperty ("step_reduction_db", number (k.stepGainBeforeDb - k.stepGainDuringDb));
    group->setProperty ("attack_ms", timeOrNull (k.attackMs));
    group->setProperty ("release_ms", timeOrNull (k.releaseMs));
    group->setProperty ("ms_per_point", msPerPoint);
    group->setProperty ("step_gain_db", countedFloats (k.stepGainDb, k.pointCount, SidechainKeyResult::maxPoints));
    return group.get();
}

/** The first done values, each where its flag holds, otherwise null. */
template <typename Holds>
juce::var floatsWhereHeld (const float* values, int done, Holds holds)
{
    juce::Array<juce::var> points;

    // Has no bound of its own, so the caller must pass a done already clamped to the capacity. A
    // point that does not hold keeps its place as null, which keeps the array in step with its
    // frequencies.
    for (int i = 0; i < done; ++i)
        points.add (numberOrNull (holds (i), values[i]));

    return points;
}

juce::var levelMap (const LevelMapResult& m)
{
    constexpr auto columns = LevelMapResult::maxColumns;
    // Clamped once here, because the loops and the lambda below index the arrays with it directly.
    const auto done = std::clamp (m.done, 0, columns);
    const auto holds = [&m] (int i) { return levelMapColumnHolds (m, i); };

    juce::Array<juce::var> rows, thresholds;

    // Rows are levels and entries within a row are frequencies: gain_db_by_level[level][column].
    // Each row is cut to the columns done, in a partial map too. These gains are written even for
    // columns that do not hold; only the figures derived from them become null.
    for (int level = 0; level < LevelMapResult::numLevels; ++level)
        rows.add (countedFloats (m.gainDb[level], done, columns));

    // Needs both conditions: a column can hold and still have no threshold, and a threshold from a
    // column that does not hold counts for nothing.
    for (int i = 0; i < done; ++i)
        thresholds.add (numberOrNull (holds (i) && m.thresholdValid[i] != 0, m.thresholdDbfs[i]));

    auto group = makeObject();
    group->setProperty ("complete", complete (m.count, m.done));
    group->setProperty ("frequency_hz", countedFloats (m.frequencyHz, done, columns));
    group->setProperty ("level_dbfs", countedFloats (m.levelDbfs, LevelMapResult::numLevels, LevelMapResult::numLevels));
    group->setProperty ("gain_db_by_level", rows);
    group->setProperty ("threshold_dbfs", thresholds);
    // A column whose sine sank into the floor at some level tells no change.
    group->setProperty ("change_at_0dbfs_db", floatsWhereHeld (m.changeAt0dbfsDb, done, holds));
    return group.get();
}

juce::var intermodulation (const BenchResults& r)
{
    // A figure read against a tone the plug-in removed is no figure: null.
    auto group = makeObject();
    // Each figure is judged by its own check, so one can be null beside a number.
    group->setProperty ("smpte_60hz_7khz_db", smpteImdHolds (r) ? number (r.smpteImdDb) : juce::var());
    group->setProperty ("twin_tone_19khz_20khz_db", twinToneImdHolds (r) ? number (r.twinToneImdDb) : juce::var());
    return group.get();
}

// THD is kept for an output that is mostly tail, but the noise and aliasing figures are withheld.
juce::var distortionSweep (const DistortionSweepResult& d, bool tailOnly)
{
    constexpr auto capacity = DistortionSweepResult::maxPoints;
    const auto done = std::clamp (d.done, 0, capacity);

    // The figures of a sine the plug-in cut into the floor are that floor: null.
    const auto holds = [&d] (int i) { return sweepPointHolds (d, i); };

    auto group = makeObject();
    group->setProperty ("level_dbfs", number (d.levelDbfs));
    group->setProperty ("complete", complete (d.count, d.done));
    // Passes the raw count, which countedFloats clamps to the same length as done, so the
    // frequencies still line up with the arrays below.
    group->setProperty ("frequency_hz", countedFloats (d.frequencyHz, d.done, capacity));
    group->setProperty ("thd_db", floatsWhereHeld (d.thdDb, done, holds));
    // Beside a tone, a tail holds its own modulation: no noise or aliasing of the plug-in's.
    group->setProperty ("thd_plus_noise_db", tailOnly ? juce::var() : floatsWhereHeld (d.thdPlusNoiseDb, done, holds));
    group->setProperty ("aliasing_db", tailOnly ? juce::var() : floatsWhereHeld (d.aliasingDb, done, holds));
    return group.get();
}

juce::var audioFile (const AudioFileResult& a, bool tailOnly)
{
    // The file's own snapshot, not the one the document was given.
    const auto& s = a.snapshot;

    auto group = makeObject();
    group->setProperty ("file", a.fileName);
    group->setProperty ("seconds", a.seconds);
    group->setProperty ("level_change_db", number (a.levelChangeDb));
    group->setProperty ("null_depth_db", number (a.nullDepthDb));
    group->setProperty ("input_lufs", number (a.inputLufs));
    group->setProperty ("output_lufs", number (a.outputLufs));
    group->setProperty ("latency_samples", number (s.latencySamples));
    group->setProperty ("nonlinear_db", tailOnly ? juce::var() : number (s.nonlinearDb));

    // For a tail "nonlinear_db" above is present as null, while the slope is left out altogether.
    if (s.levelSlopeValid != 0 && ! tailOnly)
        group->setProperty ("dynamic_slope", number (s.levelSlope));

    return group.get();
}

// Step i is spread over six arrays, from the value's text to its response, each cut to the same
// done. A sweep that stopped early thus writes its finished steps, with "complete" false.
juce::var settingSweep (const SettingSweepResult& w)
{
    constexpr auto capacity = SettingSweepResult::maxSteps;
    const auto done = std::clamp (w.stepsDone, 0, capacity);

    juce::Array<juce::var> texts, responses;

    for (int i = 0; i < done; ++i)
    {
        texts.add (w.valueTexts[i]);
        // One full grid curve per step, with null at its invalid points, so that it can be read
        // against "frequencies_hz".
        responses.add (gridCurveOrNulls (w.responseDb[i], w.pointValid[i]));
    }

    auto group = makeObject();
    group->setProperty ("parameter", w.parameterName);
    group->setProperty ("complete", complete (w.stepCount, w.stepsDone));
    group->setProperty ("value_text", texts);
    group->setProperty ("value_normalised", countedFloats (w.valueNormalised, done, capacity));
    group->setProperty ("level_change_db", countedFloats (w.levelChangeDb, done, capacity));
    group->setProperty ("thd_db", countedFloats (w.thdDb, done, capacity));
    group->setProperty ("latency_samples", countedFloats (w.latencySamples, done, capacity));
    group->setProperty ("response_db", responses);
    return group.get();
}

juce::var hammerstein (const HammersteinResult& h)
{
    // The clamp keeps the indices below inside the record's arrays. An order of 0 or 1 gives empty
    // arrays, since both loops start at 2.
    const auto order = std::clamp (h.order, 0, HammersteinResult::maxOrder);

    juce::Array<juce::var> harmonics, models;

    // Starts at 2 because the curves are relative to the fundamental. Harmonic n is stored at n -
    // 1 but written at n - 2, so the first curve in the document is the second harmonic.
    for (int harmonic = 2; harmonic <= order; ++harmonic)
        harmonics.add (gridCurveOrNulls (h.curveDb[harmonic - 1], h.curveValid[harmonic - 1]));

    // A model of order m has m kernels. Order 3 therefore writes two models, the first with 2
    // kernels and the second with 3.
    for (int m = 2; m <= order; ++m)
    {
        juce::Array<juce::var> kernels;

        for (int k = 1; k <= m; ++k)
            kernels.add (gridCurveOrNulls (h.kernelDb[m - 1][k - 1], h.kernelValid[m - 1][k - 1]));

        auto model = makeObject();
        // Written out because the position in the array is not the order: entry 0 is order 2.
        model->setProperty ("order", m);
        model->setProperty ("kernels_db", kernels);
        models.add (model.get());
    }

    auto group = makeObject();
    group->setProperty ("sweep_dbfs", number (h.sweepLevelDbfs));
    group->setProperty ("harmonics_vs_fundamental_db", harmonics);
    group->setProperty ("models", models);
    return group.get();
}

// The group can be present with "has_tail" false, since the setter asks only whether the result is
// valid.
juce::var reverb (const ReverbResult& r)
{
    juce::Array<juce::var> octaves;

    // Every band is written, with null for a time that was not found. The two times have separate
    // flags, so one can stand without the other.
    for (int k = 0; k < ReverbResult::numBands; ++k)
    {
        auto octave = makeObject();
        octave->setProperty ("octave_hz", number (r.octaveHz[k]));
        octave->setProperty ("rt60_s", numberOrNull (r.rt60Valid[k] != 0, r.rt60Seconds[k]));
        octave->setProperty ("edt_s", numberOrNull (r.edtValid[k] != 0, r.edtSeconds[k]));
        octaves.add (octave.get());
    }

    auto group = makeObject();
    group->setProperty ("has_tail", r.hasTail != 0);
    group->setProperty ("pre_delay_ms", number (r.preDelayMs));
    group->setProperty ("c80_db", number (r.c80Db));
    // The two mid figures have their own checks and do not follow from the octaves written above.
    group->setProperty ("rt60_mid_s", numberOrNull (r.midValid != 0, r.rt60MidSeconds));
    group->setProperty ("edt_mid_s", numberOrNull (r.edtMidHolds(), r.edtMidSeconds));
    group->setProperty ("octaves", octaves);
    group->setProperty ("span_s", number (r.spanSeconds));
    group->setProperty ("energy_db", reverbCurveToJsonArray (r.energyDb));
    group->setProperty ("decay_db", reverbCurveToJsonArray (r.decayDb));
    return group.get();
}

// Gives a bare array, unlike the other groups, with one object per block size in the order of the
// record. A count of 0 gives an empty array.
juce::var performance (const PerformanceResult& p)
{
    const auto count = std::clamp (p.count, 0, PerformanceResult::maxSizes);
    juce::Array<juce::var> sizes;

    for (int i = 0; i < count; ++i)
    {
        auto entry = makeObject();
        entry->setProperty ("block_size", (int) p.blockSize[i]);
        entry->setProperty ("median_ms", number (p.medianMs[i]));
        entry->setProperty ("slowest_ms", number (p.slowestMs[i]));
        entry->setProperty ("share_of_block", number (p.shareOfBlock[i]));
        sizes.add (entry.get());
    }

    return sizes;
}
} // namespace

//==============================================================================
void setBenchGroupsBeforeHarmonics (juce::DynamicObject& root, const BenchResults& record,
                                    const AnalysisSnapshot& passedSnapshot)
{
    // The one group here without a condition. For a record that holds no pass it is still written,
    // mostly as nulls.
    root.setProperty ("readings", readings (record, passedSnapshot));

    if (record.stepResponse.valid != 0)
        root.setProperty ("dynamics_step", dynamicsStep (record.stepResponse, outputIsItsTail (record)));

    // The key stage's "finished" flag is the block's second byte.
    if (record.sidechainKey.measured != 0)
        root.setProperty ("sidechain_key", sidechainKey (record.sidechainKey));

    // One finished column is enough, so a map that was stopped is exported as far as it got. The
    // distortion and setting sweeps follow the same rule.
    if (record.levelMap.done >= 1)
        root.setProperty ("level_map", levelMap (record.levelMap));

    if (record.twoToneValid != 0)
        root.setProperty ("intermodulation", intermodulation (record));

    if (record.distortionSweep.done >= 1)
        root.setProperty ("distortion_sweep", distortionSweep (record.distortionSweep, outputIsItsTail (record)));

    if (record.audioFile.valid != 0)
        root.setProperty ("audio_file", audioFile (record.audioFile, outputIsItsTail (record)));

    // Needs a chosen parameter as well as a finished step; a negative index stands for no
    // parameter.
    if (record.settingSweep.parameterIndex >= 0 && record.settingSweep.stepsDone >= 1)
        root.setProperty ("setting_sweep", settingSweep (record.settingSweep));
}

// Call it after the harmonics and the level sweep are set: these groups are appended to the root,
// so an earlier call would place them ahead of those.
void setBenchGroupsAfterLevelSweep (juce::DynamicObject& root, const BenchResults& record)
{
    if (record.hammerstein.valid != 0)
        root.setProperty ("hammerstein", hammerstein (record.hammerstein));

    if (record.reverb.valid != 0)
        root.setProperty ("reverb", reverb (record.reverb));

    if (record.performance.valid != 0)
        root.setProperty ("performance", performance (record.performance));
}

} // namespace vesperine::jsonexport
