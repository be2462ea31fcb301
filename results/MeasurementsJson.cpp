/*
 * Builds the JSON text of a set of measurements as a tree of reference-counted objects under one
 * root, then prints that tree once at the end. The frame below adds root members in document
 * order, since a DynamicObject keeps its properties in the order they were set, and hands the
 * bench record to the two group setters at fixed points between its own groups. Small builders in
 * the unnamed namespace each turn one part of the snapshot, fit or curves into a value. Whether a
 * group appears is decided by the frame; the builders decide which values inside it are null. The
 * array helpers at the bottom serve the bench groups too.
 */
#include "results/MeasurementsJson.h"

#include "results/MeasurementsJsonGroups.h"
#include "results/EqWording.h"

#include <algorithm>

namespace vesperine
{

using namespace jsonexport;

namespace
{
// Can be called whatever was found: the group is written even with no latency, and its members
// then carry null, so that 0 samples still means a measured zero. "reported_samples" has three
// states: left out without a record, null with a record that holds no pass, and otherwise an
// integer.
juce::var latencyGroup (const AnalysisSnapshot& snapshot, const BenchResults* record)
{
    auto latency = juce::DynamicObject::Ptr (new juce::DynamicObject());
    const auto found = snapshot.latencyFound != 0;
    latency->setProperty ("measured_samples", numberOrNull (found, snapshot.latencySamples));

    // The plug-in's report is read as a pass processes; a record without one holds none.
    if (record != nullptr)
        latency->setProperty ("reported_samples", record->measured != 0 ? juce::var ((int) record->reportedLatencySamples)
                                                                        : juce::var());

    // The sign comes from the correlation peak that finds the latency.
    latency->setProperty ("polarity_inverted", found ? juce::var (snapshot.polarityInverted != 0) : juce::var());
    // The var takes its own reference to the object, which therefore outlives the local Ptr. The
    // other builders return their objects the same way.
    return juce::var (latency.get());
}

// Does not test harmonicsValid itself; the frame calls it only where that flag is set. Entry 0 of
// the array is h1, the fundamental, so harmonic n stands at index n - 1.
juce::var harmonicsGroup (const AnalysisSnapshot& snapshot)
{
    auto harmonics = juce::DynamicObject::Ptr (new juce::DynamicObject());
    harmonics->setProperty ("fundamental_hz", number (snapshot.fundamentalHz));
    harmonics->setProperty ("h1_to_h10_db", floatsToJsonArray (snapshot.harmonicDb,
                                                               snapshot.harmonicDb + AnalysisSnapshot::numHarmonics));
    harmonics->setProperty ("thd_percent", number (snapshot.thdPercent));
    harmonics->setProperty ("aliasing_db", number (snapshot.aliasingDb));
    harmonics->setProperty ("noise_floor_db", number (snapshot.noiseFloorDb));
    return juce::var (harmonics.get());
}

// Both arrays are cut with the same count and capacity, so entry i of "output_db" belongs to entry
// i of "input_db". Change one bound and the pairs no longer match.
juce::var levelSweepGroup (const AnalysisSnapshot& snapshot)
{
    auto sweep = juce::DynamicObject::Ptr (new juce::DynamicObject());
    sweep->setProperty ("input_db", countedFloats (snapshot.levelInDb, snapshot.levelCount,
                                                   AnalysisSnapshot::numLevelEntries));
    sweep->setProperty ("output_db", countedFloats (snapshot.levelOutDb, snapshot.levelCount,
                                                    AnalysisSnapshot::numLevelEntries));

    // An invalid slope is left out rather than written as null, so a reader has to test for the
    // member.
    if (snapshot.levelSlopeValid != 0)
        sweep->setProperty ("slope", number (snapshot.levelSlope));

    return juce::var (sweep.get());
}

// Expects a fit already found valid. The description and the numbers come from the same fit, so
// text and bands agree. A fit without bands gives an empty array.
juce::var eqFitGroup (const EqFit& fit)
{
    auto group = juce::DynamicObject::Ptr (new juce::DynamicObject());
    group->setProperty ("level_db", number (fit.levelDb));
    group->setProperty ("error_db", number (fit.errorDb));
    group->setProperty ("description", describeEq (fit));

    juce::Array<juce::var> bands;

    for (const auto& band : fit.bands)
    {
        auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
        object->setProperty ("type", eqBandTypeName (band.type));
        object->setProperty ("frequency_hz", number (band.frequencyHz));
        object->setProperty ("gain_db", number (band.gainDb));
        object->setProperty ("q", number (band.q));
        bands.add (juce::var (object.get()));
    }

    // Has to follow the loop: the var copies the array, so bands added later would not reach the
    // document.
    group->setProperty ("bands", bands);
    return juce::var (group.get());
}

// The shared frequency axis: entry i here belongs to entry i of each curve's magnitude and phase,
// and of the bench groups' grid curves.
juce::var gridFrequencies()
{
    juce::Array<juce::var> frequencies;
    frequencies.ensureStorageAllocated (CurveRef::numPoints);

    for (int i = 0; i < CurveRef::numPoints; ++i)
        frequencies.add (gridFrequencyHz (i));

    return frequencies;
}

// Both arrays keep the full grid length whatever is missing, because a dropped point would shift
// the later ones against "frequencies_hz". An invalid point is null in both; a curve without phase
// data gets a phase array made of nulls.
juce::var curveObject (const CurveRef& curve)
{
    juce::Array<juce::var> magnitude, phase;
    magnitude.ensureStorageAllocated (CurveRef::numPoints);
    phase.ensureStorageAllocated (CurveRef::numPoints);

    for (int i = 0; i < CurveRef::numPoints; ++i)
    {
        const auto valid = curve.isValid (i);
        magnitude.add (valid && curve.magnitudeDb != nullptr ? number (curve.magnitudeDb[i]) : juce::var());
        phase.add (valid && curve.phaseDeg != nullptr ? number (curve.phaseDeg[i]) : juce::var());
    }

    auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
    object->setProperty ("name", curve.name);
    object->setProperty ("magnitude_db", magnitude);
    object->setProperty ("phase_deg", phase);
    return juce::var (object.get());
}
} // namespace

//==============================================================================
namespace jsonexport
{
juce::var countedFloats (const float* values, int count, int capacity)
{
    // With a capacity of 240, a count of 300 reads 240 values and a count of -1 reads none.
    const auto n = std::clamp (count, 0, capacity);
    return floatsToJsonArray (values, values + n);
}

// Both arrays must hold CurveRef::numPoints entries: values[j] is read even where its flag is 0,
// and only then replaced by null.
juce::var gridCurveOrNulls (const float* values, const std::uint8_t* valid)
{
    juce::Array<juce::var> points;
    points.ensureStorageAllocated (CurveRef::numPoints);

    for (int j = 0; j < CurveRef::numPoints; ++j)
        points.add (numberOrNull (valid[j] != 0, values[j]));

    return points;
}
} // namespace jsonexport

juce::var floatsToJsonArray (const float* first, const float* end)
{
    juce::Array<juce::var> values;

    // A null, empty or reversed range gives an empty array, not null. The check also lets the loop
    // below stop on !=, which would run past the end if end lay before first.
    if (first != nullptr && end > first)
    {
        values.ensureStorageAllocated ((int) (end - first));

        for (auto* value = first; value != end; ++value)
            values.add (number (*value));
    }

    return values;
}

// Takes no count, so values must point at ReverbResult::numTimePoints readable floats.
juce::var reverbCurveToJsonArray (const float* values)
{
    return floatsToJsonArray (values, values + ReverbResult::numTimePoints);
}

juce::String eqBandTypeName (int type)
{
    // These strings are part of the document's format, so renaming one breaks its readers. A new
    // band type needs a case of its own, or it is written as "low_pass".
    switch (type)
    {
        case EqBand::bell: return "bell";
        case EqBand::lowShelf: return "low_shelf";
        case EqBand::highShelf: return "high_shelf";
        case EqBand::highPass: return "high_pass";
        default: return "low_pass";
    }
}

juce::String measurementsToJson (const juce::String& pluginName,
                                 const juce::String& source,
                                 double sampleRate,
                                 const AnalysisSnapshot& snapshot,
                                 const BenchResults* benchRecord,
                                 const CurveRef* firstCurve,
                                 const CurveRef* endCurve,
                                 const EqFit* eqFit,
                                 const juce::String& problem,
                                 const juce::String& summary)
{
    // The order of the calls from here on is the order of the members in the text. Moving a call
    // moves its group.
    auto root = juce::DynamicObject::Ptr (new juce::DynamicObject());
    root->setProperty ("generator", "Vesperine");
    root->setProperty ("plugin", pluginName);
    root->setProperty ("source", source);
    root->setProperty ("sample_rate", sampleRate);

    if (problem.isNotEmpty())
        root->setProperty ("problem", problem);

    // The editor shows the paragraph cut to its line; the file holds it whole.
    if (summary.isNotEmpty())
        root->setProperty ("summary", summary);

    root->setProperty ("latency", latencyGroup (snapshot, benchRecord));

    // The snapshot goes along because some of the record's readings are taken from it or depend on
    // its flags.
    if (benchRecord != nullptr)
        setBenchGroupsBeforeHarmonics (*root, *benchRecord, snapshot);

    if (snapshot.harmonicsValid != 0)
        root->setProperty ("harmonics", harmonicsGroup (snapshot));

    // One entry is enough for the group, and a count of 0 or below leaves it out. The content is
    // built alike under both names.
    if (snapshot.levelCount >= 1)
        root->setProperty (benchRecord != nullptr ? "level_sweep" : "dynamics", levelSweepGroup (snapshot));

    if (benchRecord != nullptr)
        setBenchGroupsAfterLevelSweep (*root, *benchRecord);

    if (eqFit != nullptr && eqFit->valid)
        root->setProperty ("eq_fit", eqFitGroup (*eqFit));

    root->setProperty ("frequencies_hz", gridFrequencies());

    juce::Array<juce::var> curves;

    // A null start or an end at or before it adds no curve; "curves" is then written as an empty
    // array.
    if (firstCurve != nullptr)
        for (auto* curve = firstCurve; curve < endCurve; ++curve)
            curves.add (curveObject (*curve));

    root->setProperty ("curves", curves);

    // false spreads the text over several lines; 15 is the most decimal places asked for.
    return juce::JSON::toString (juce::var (root.get()), false, 15);
}

} // namespace vesperine
