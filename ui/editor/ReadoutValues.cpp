/*
 * Turns a measurement record into one readout tile's value, replacement text, validity, warning
 * level and detail sentence. readoutValue() derives the shared Conditions from the sources once
 * per call, then hands the id to a reader for the plug-in, for the input alone or for the tests
 * common to both modes; those pass the longer cases on to helpers. A reader fills value and valid
 * first, because the helpers that add floors, warnings and notes test them. Apart from
 * readingFor(), which collects the editor's state, nothing here keeps or changes state.
 */
#include "ui/editor/ReadoutValues.h"

#include "results/BenchSummary.h"
#include "engine/record/NumberText.h"
#include "ui/editor/VesperineEditor.h"

#include <algorithm>
#include <cmath>

namespace vesperine
{

namespace
{
/** "<−N": the reading sits at a measuring floor of −N dB. The bar still
    stands at the floor and the unit stays.
*/
void showFloor (Reading& r, float floorDb)
{
    // The text stands in for the number, while value is pinned to the floor: a floor of 120 gives
    // "<−120" and a value of -120, whatever was measured below it.
    r.text = "<" + formatNumber (-floorDb, 0, false);
    r.value = -floorDb;
    r.keepUnit = true;
}

/** A level that can sink to a measuring floor of −150 dB and is worth a
    warning above a limit.
*/
void markLevel (Reading& r, float warnAboveDb)
{
    // Needs value and valid set beforehand; an invalid reading gets neither floor text nor
    // warning.
    if (! r.valid)
        return;

    // The floor is tested first, so a reading at it carries no warning. With a limit of -90, -150
    // shows as "<−150", -100 stays plain and -85 gets warning 1.
    if (r.value <= -150.0f)
        showFloor (r, 150.0f);
    else if (r.value > warnAboveDb)
        r.warning = 1;
}

juce::String toneNote (float hz)
{
    return "Measured on the " + readoutFrequencyText (hz) + " tone.";
}

/** The harmonics, the flags and the bench record's context that most
    readings test.
*/
struct Conditions
{
    // Copies the answers out as plain flags, so the object holds no reference to the sources and
    // must be built anew whenever they change.
    explicit Conditions (const ReadoutSources& s)
    {
        const auto measured = s.results.measured != 0;
        const auto& readings = s.readings;

        // Live harmonics need only their own valid flag; on the bench the record must be marked
        // measured as well.
        harmonicsReady = s.snapshot.harmonicsValid != 0 && (! s.fromBench || measured);
        benchData = s.fromBench && s.hasData;
        // A silent output has no level to compare: its loudness is the floor,
        // so a level change or a null depth taken from it would be made up.
        levelPresent = (s.hasData && ! s.fromBench)
                         ? (readings.inputLufs > -70.0f || readings.outputLufs > -70.0f)
                         : benchData && s.results.outputSilent == 0;
        // Stricter in another way than benchData: it asks for the record's measured flag, not for
        // hasData. Readings that come from the bench's finished tests hang on this one.
        benchRecord = s.fromBench && measured;
        stepMeasured = benchRecord && s.results.stepResponse.valid != 0;
        // A single meter, the one at index 2, decides for all the input readings whether there is
        // an input to describe.
        inputPresent = s.inputMeters[2] > -100.0f;
        // Stays false for live data and for an unmeasured record, so the readings that test it are
        // not suppressed there.
        tailOnly = benchRecord && outputIsItsTail (s.results);
    }

    bool harmonicsReady = false, levelPresent = false, benchData = false;
    bool benchRecord = false, stepMeasured = false, inputPresent = false;
    bool tailOnly = false; // the bench found the output to be mostly its tail
};

//==============================================================================
void latencyNote (Reading& r, const ReadoutSources& s)
{
    // Only the bench compares against the reported latency; a live reading leaves here without a
    // note or a warning.
    if (! (s.fromBench && s.hasData && s.snapshot.latencyFound != 0))
        return;

    const auto reported = s.results.reportedLatencySamples;

    // The measured latency may be fractional, so less than half a sample of difference counts as
    // agreement: 64.4 against a reported 64 passes, 64.5 warns.
    if (std::abs ((double) s.snapshot.latencySamples - (double) reported) >= 0.5)
    {
        r.warning = 1;
        r.detail = "It tells the host " + juce::String (reported) + ", so the host compensates wrongly.";
    }
    else
    {
        r.detail = "It reports this to the host correctly.";
    }
}

void slopeNote (Reading& r, const ReadoutSources& s)
{
    if (s.fromBench)
        r.detail = "Measured on a sine rising from " + formatNumber (-60.0, 0, false) + " to 0 dBFS.";

    // Slopes from 0.97 up count as uncompressed and get no ratio.
    if (r.valid && r.value < 0.97f)
    {
        if (r.detail.isNotEmpty())
            r.detail << " ";

        // The ratio is the slope's reciprocal: 0.25 gives "About 4.0:1". Holding the slope at 0.05
        // or above caps the text at 20.0:1 and keeps a zero or negative slope out of the division.
        r.detail << "About " << juce::String (1.0 / std::max ((double) r.value, 0.05), 1) << ":1 here.";
    }
}

Reading worstAliasing (const ReadoutSources& s)
{
    Reading r;
    const auto& sweep = s.results.distortionSweep;
    // Only points already done are searched, and no more than the arrays hold.
    const auto measured = std::min (sweep.done, DistortionSweepResult::maxPoints);

    const auto worst = worstAliasingPoint (sweep, measured);

    // results.measured is not asked for, so a sweep that is only part done can already give its
    // worst point so far. A negative index means no point qualified.
    if (! s.fromBench || worst < 0 || outputIsItsTail (s.results))
        return r;

    r.value = sweep.aliasingDb[worst];
    r.valid = true;
    markLevel (r, -90.0f);

    // With 12 of 20 points done the detail says that the sweep is still running, since a later
    // point may turn out worse.
    const auto complete = sweep.count > 0 && sweep.count == sweep.done;
    r.detail = "With a " + readoutFrequencyText (sweep.frequencyHz[worst]) + " sine"
             + (complete ? "." : ", so far: the sweep is still running.");
    return r;
}

Reading attackOrRelease (Rd id, const ReadoutSources& s, const Conditions& c)
{
    const auto& step = s.results.stepResponse;
    Reading r;
    // A negative time stands for a gain that did not settle before the test ended; the branches
    // below rely on that.
    r.value = id == Rd::attack ? step.attackMs : id == Rd::release ? step.releaseMs
                                                                   : step.burstReleaseMs;

    if (! c.stepMeasured)
        return r;

    const auto movesGain = step.levelDependent != 0;

    if (movesGain && r.value < 0.0f)
    {
        // The test ended before the gain got there.
        r.valid = true;

        // A burst that moved the gain by less than 0.3 dB leaves nothing to recover from, so ">2
        // s" would mislead.
        if (id == Rd::burstRelease && std::abs (step.burstGainChangeDb) < 0.3f)
        {
            r.text = "n/a";
            r.detail = "The 50 ms burst didn't move the gain.";
        }
        else
        {
            r.text = ">2 s";
            r.detail = "Not reached within the test.";
        }

        return r;
    }

    // A gain that does not follow level has no attack or release, so the reading stays invalid
    // even if a time was stored.
    if (! movesGain)
        return r;

    r.valid = true;

    if (id == Rd::attack && step.attack90Ms >= 0.0f)
        r.detail = "90% of the way at " + formatDuration (step.attack90Ms) + ".";
    else if (id == Rd::release && step.release90Ms >= 0.0f)
        r.detail = "90% of the way at " + formatDuration (step.release90Ms) + ".";
    else if (id == Rd::burstRelease && step.releaseMs > 0.0f)
    {
        // Reached only when the long release is above zero, so an unfinished one is not compared.
        // For a long release of 200 ms, a burst release under 120 ms reads as faster, one over 320
        // ms as slower, and anything between as about the same.
        const auto longHit = (double) step.releaseMs;

        if (r.value < 0.6 * longHit)
            r.detail = "Faster than after a long hit (" + formatDuration (longHit) + "): program-dependent.";
        else if (r.value > 1.6 * longHit)
            r.detail = "Slower than after a long hit (" + formatDuration (longHit) + ").";
        else
            r.detail = "About the same as after a long hit.";
    }

    return r;
}

Reading detector (const ReadoutSources& s, const Conditions& c)
{
    const auto& step = s.results.stepResponse;
    Reading r;

    // Without a level-dependent gain there is no detector behaviour to tell.
    if (! c.stepMeasured || step.levelDependent == 0)
        return r;

    r.valid = step.crestValid != 0;

    if (r.valid)
    {
        // Both are gains, so the extra reduction on noise is the sine's gain
        // minus the noise's.
        const auto d = (double) step.sineGainDb - (double) step.noiseGainDb;
        // A sine at -4 dB gain and noise at -6 dB give d = 2: noise is turned down 2 dB more, so
        // "Peaks". From 1.0 to 1.5 inclusive reads "Between"; anything lower, negative included,
        // reads "Average".
        r.text = d > 1.5 ? "Peaks" : d < 1.0 ? "Average"
                                             : "Between";
        r.detail = "Pink noise at the same average level as a sine is turned down "
                 + formatNumber (std::abs (d), 1, false) + " dB " + (d >= 0.0 ? "more." : "less.");
    }

    return r;
}

Reading sidechain (Rd id, const ReadoutSources& s, const Conditions& c)
{
    const auto& key = s.results.sidechainKey;
    const auto hasKeyInput = key.keyBusReady != 0;
    const auto keyMeasured = key.measured != 0;
    const auto keyMoves = key.used != 0;
    // Threshold and ratio both need a measured record in which the key really moved the gain; each
    // adds its own test below.
    const auto ok = c.benchRecord && keyMeasured && keyMoves;

    Reading r;

    if (id == Rd::keyThreshold)
    {
        r.value = key.thresholdDbfs;
        r.valid = ok && key.thresholdValid != 0;
    }
    else
    {
        r.value = key.ratio;
        r.valid = ok && key.ratio > 0.0f;

        // A ratio of 100 or more is shown as infinity, while value keeps the measured number.
        if (r.valid && key.ratio >= 100.0f)
        {
            r.text = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
            r.detail = "The key holds the main at a ceiling: a limiter's slope.";
        }
    }

    if (! c.benchRecord)
        return r;

    // Answers given in words set valid too, though no number backs them. This case is tested
    // before the key bus, so a measured key without effect reads "Unused" rather than "None".
    if (keyMeasured && ! keyMoves)
    {
        r.valid = true;
        r.text = "Unused";
        r.detail = "A sine on the key input didn't move the main's gain. "
                   "The plugin may need its external sidechain switched on.";
    }
    else if (keyMeasured && hasKeyInput)
    {
        // Decided separately for each id: the threshold can hold a number while the ratio reads
        // "n/a".
        if (! r.valid)
        {
            r.valid = true;
            r.text = "n/a";
            r.detail = "The key moves the gain, but not as a compressor's threshold and ratio would.";
        }
    }
    else if (! keyMeasured && hasKeyInput)
    {
        // Still to be measured.
    }
    else
    {
        r.valid = true;
        r.text = "None";
        r.detail = "The plugin has no sidechain input.";
    }

    return r;
}

//==============================================================================
/** The readings of the plug-in under test (live or on the bench). */
Reading pluginReading (Rd id, const ReadoutSources& s, const Conditions& c)
{
    const auto& snap = s.snapshot;
    const auto& readings = s.readings;
    Reading r;

    switch (id)
    {
        case Rd::latencySamples:
        case Rd::latencyMs:
        {
            // An unset rate falls back to 48 kHz, which avoids dividing by zero: 480 samples then
            // read as 10 ms.
            const auto rate = s.sampleRate > 0.0 ? s.sampleRate : 48000.0;
            r.value = id == Rd::latencySamples ? snap.latencySamples
                                               : (float) (snap.latencySamples / rate * 1000.0);
            r.valid = s.hasData && snap.latencyFound != 0;
            latencyNote (r, s);
            break;
        }

        case Rd::polarity:
            // The sign comes from the same correlation peak as the latency:
            // without that peak there is no polarity to tell.
            r.valid = s.hasData && snap.latencyFound != 0;

            if (r.valid)
            {
                const auto inverted = snap.polarityInverted != 0;
                r.text = inverted ? "Inverted" : "Normal";
                r.warning = inverted ? 2 : 0;
            }
            break;

        case Rd::levelChange:
            r.value = readings.levelChangeDb;
            r.valid = c.levelPresent;
            break;

        case Rd::nullDepth:
            r.value = readings.nullDepthDb;
            r.valid = c.levelPresent;

            // The bar's value is pinned at -200 so that it does not depend on how far below -150
            // the measurement fell. Exactly -150 still shows as a number.
            if (r.valid && r.value < -150.0f)
            {
                r.text = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e"));
                r.value = -200.0f;
                r.keepUnit = true;
                r.detail = "Minus infinity: bit-identical.";
            }
            break;

        case Rd::loudnessIn:
        case Rd::loudnessOut:
            r.value = id == Rd::loudnessIn ? readings.inputLufs : readings.outputLufs;
            // Loudness at -100 or lower counts as no reading, not as a very quiet one.
            r.valid = s.hasData && r.value > -100.0f;
            break;

        case Rd::nonlinear:
            r.value = readings.nonlinearDb;
            // The snapshot decides whether the reading holds, while the value shown comes from the
            // readings; the slope below is split the same way.
            r.valid = c.levelPresent && snap.nonlinearDb > -119.0f && ! c.tailOnly;
            break;

        case Rd::dynamicSlope:
            r.value = readings.slope;
            r.valid = c.levelPresent && snap.levelSlopeValid != 0 && ! c.tailOnly;
            slopeNote (r, s);
            break;

        case Rd::selfNoise:
            r.value = s.results.selfNoiseDbfs;
            r.valid = c.benchData;
            markLevel (r, -90.0f);
            break;

        default:
            break;
    }

    return r;
}

/** The readings of the input itself (Solo without a plug-in). */
Reading inputReading (Rd id, const ReadoutSources& s, const Conditions& c)
{
    // Relies on inputMeters following the order of the ids from loudness to dcOffset;
    // readoutValue() admits only that range, so reordering either one breaks the match.
    const auto index = (int) id - (int) Rd::loudness;
    Reading r;
    r.value = s.inputMeters[(size_t) index];
    r.valid = c.inputPresent;

    if (id == Rd::loudness)
        r.valid = r.valid && r.value > -100.0f;
    else if (id == Rd::dcOffset)
        r.valid = r.valid && r.value > -119.0f;
    else if (id == Rd::peak && r.valid && r.value > -0.1f)
    {
        r.warning = 2;
        r.detail = "It's at full scale: it may be clipping.";
    }
    else if (id == Rd::correlation && r.valid && r.value < 0.0f)
    {
        r.warning = 2;
        r.detail = "Below zero: left and right partly cancel in mono.";
    }

    return r;
}

/** The readings offered in every mode: harmonics and the bench's own tests. */
Reading sharedReading (Rd id, const ReadoutSources& s, const Conditions& c)
{
    const auto& snap = s.snapshot;
    const auto& results = s.results;
    Reading r;

    switch (id)
    {
        case Rd::thd:
            // Percent becomes decibels: 1% is -40 dB and 0.1% is -60 dB. Zero or less takes -160
            // directly, as it has no logarithm.
            r.value = snap.thdPercent > 0.0f
                        ? (float) std::max (-160.0, 20.0 * std::log10 ((double) snap.thdPercent / 100.0))
                        : -160.0f;
            r.valid = c.harmonicsReady;

            if (r.valid)
            {
                // A spectrum flagged clean replaces the computed level with the -120 dB floor.
                if (s.harmonicsClean)
                    showFloor (r, 120.0f);

                r.detail = toneNote (snap.fundamentalHz);
            }
            break;

        case Rd::aliasing:
            r.value = snap.aliasingDb;
            r.valid = c.harmonicsReady && ! c.tailOnly;
            markLevel (r, -90.0f);
            break;

        case Rd::fundamental:
            r.value = snap.fundamentalHz;
            r.valid = c.harmonicsReady;
            break;

        case Rd::thdPlusNoise:
            r.value = results.thdPlusNoiseDb;
            r.valid = c.harmonicsReady && s.fromBench && ! c.tailOnly;

            if (r.valid)
                r.detail = toneNote (snap.fundamentalHz);
            break;

        case Rd::worstAliasing:
            return worstAliasing (s);

        case Rd::imdSmpte:
        case Rd::imdTwinTone:
            r.value = id == Rd::imdSmpte ? results.smpteImdDb : results.twinToneImdDb;
            // Each of the two tests has its own check of whether its result holds, so one can show
            // while the other does not.
            r.valid = c.benchRecord && (id == Rd::imdSmpte ? smpteImdHolds (results) : twinToneImdHolds (results));
            markLevel (r, -60.0f);
            break;

        case Rd::stepGainReduction:
            // Gain at the low level minus gain at the high one, so reduction comes out positive: 0
            // dB and -6 dB give 6.
            r.value = results.stepResponse.gainLowDb - results.stepResponse.gainHighDb;
            r.valid = c.stepMeasured;

            // The tail is tested first, because a ringing output would otherwise pass for a gain
            // change. A plug-in that ignores level keeps its number and gains only the note.
            if (r.valid && c.tailOnly)
            {
                r.text = "n/a";
                r.detail = "Its output is mostly its tail: the step shows the tail, not a gain change.";
            }
            else if (r.valid && results.stepResponse.levelDependent == 0)
                r.detail = "None: the plugin doesn't move its gain with level.";
            break;

        case Rd::attack:
        case Rd::release:
        case Rd::burstRelease:
            return attackOrRelease (id, s, c);

        case Rd::detector:
            return detector (s, c);

        case Rd::keyThreshold:
        case Rd::keyRatio:
            return sidechain (id, s, c);

        default:
            break;
    }

    return r;
}
} // namespace

//==============================================================================
juce::String formatDuration (double milliseconds)
{
    // Precision follows size: one decimal below 10 ms, whole milliseconds up to a second, then
    // seconds with two decimals, so 1500 ms reads as 1.50 s.
    if (milliseconds < 1000.0)
        return formatNumber (milliseconds, milliseconds < 10.0 ? 1 : 0, false) + " ms";

    return formatNumber (milliseconds / 1000.0, 2, false) + " s";
}

Reading readoutValue (Rd id, const ReadoutSources& sources)
{
    const auto n = (int) id;

    // An id outside the table gives a default reading instead of reaching the casts and index
    // arithmetic below.
    if (n < 0 || n >= numReadings)
        return {};

    const Conditions conditions (sources);
    // Depends on the enum's order: the first nine ids and selfNoise belong to the plug-in. An id
    // inserted among them changes which reader it reaches.
    const auto pluginId = n <= 8 || id == Rd::selfNoise;
    const auto inputId = id >= Rd::loudness && id <= Rd::dcOffset;

    // Plug-in and input readings exclude each other: inputOnly blanks the first group, and its
    // absence blanks the second. The remaining ids are read in both modes.
    if (pluginId)
        return sources.inputOnly ? Reading() : pluginReading (id, sources, conditions);

    if (inputId)
        return sources.inputOnly ? inputReading (id, sources, conditions) : Reading();

    return sharedReading (id, sources, conditions);
}

//==============================================================================
Reading VesperineEditor::readingFor (Rd id) const
{
    ReadoutSources sources { shownSnapshot, shownResults, shownReadings };
    sources.inputMeters = inputMeters;
    sources.inputOnly = inputOnly;
    sources.fromBench = fromBench;
    sources.hasData = hasData;
    sources.harmonicsClean = harmonicsClean;
    // May be zero or less before a rate is set; the latency reading then uses its own fallback.
    sources.sampleRate = processorRef.getPreparedSampleRate();
    return readoutValue (id, sources);
}

} // namespace vesperine
