#include "ui/editor/VesperineEditor.h"

#include "engine/record/SafeValues.h"

#include "hosting/PluginFault.h"
#include "results/BenchSummary.h"
#include "results/LiveSummary.h"
#include "results/ReadoutInputs.h"
#include "ui/settings/EditorOverlays.h"
#include "ui/editor/EqFitSearch.h"

#include <algorithm>

namespace vesperine
{

namespace
{
LiveReadings readingsOf (float levelChangeDb, float nullDepthDb, float inputLufs, float outputLufs)
{
    LiveReadings r;
    r.levelChangeDb = levelChangeDb;
    r.nullDepthDb = nullDepthDb;
    r.inputLufs = inputLufs;
    r.outputLufs = outputLufs;
    return r;
}

void moveToward (LiveReadings& smoothed, const LiveReadings& raw) noexcept
{
    auto move = [] (float& s, float target) { s += (target - s) * 0.08f; };
    move (smoothed.levelChangeDb, raw.levelChangeDb);
    move (smoothed.nullDepthDb, raw.nullDepthDb);
    move (smoothed.inputLufs, raw.inputLufs);
    move (smoothed.outputLufs, raw.outputLufs);
    move (smoothed.nonlinearDb, raw.nonlinearDb);
    move (smoothed.slope, raw.slope);
    move (smoothed.deviationDb, raw.deviationDb);
}

bool hasLevel (const LiveReadings& r, float thresholdDb) noexcept
{
    return r.inputLufs > thresholdDb || r.outputLufs > thresholdDb;
}

} // namespace

//==============================================================================
ReadoutInputs VesperineEditor::readoutInputs() const
{
    ReadoutInputs in { shownResults, shownSnapshot, eqFit };
    in.harmonicsBelowFloor = harmonicsClean;
    in.showingBench = fromBench;
    in.showingAudioFile = fromFile;
    in.hasResult = hasData;
    in.comparingChains = processorRef.measuresDifference();
    in.measuredBypassed = processorRef.measuredIsBypassed();
    in.benchProblemShown = retryShown;

    if (retryShown)
        in.benchProblem = processorRef.getBench().getProblemText();

    in.pluginProblem = pluginProblem;
    in.programFile = processorRef.getProgramFile();
    in.summaryText = summaryText;

    if (shell != nullptr)
        in.startupNotice = shell->startupNotice;

    return in;
}

float VesperineEditor::responseDeviation() const
{
    return vesperine::responseDeviation (shownSnapshot);
}

juce::String VesperineEditor::benchSummary() const
{
    return vesperine::benchSummary (readoutInputs());
}

juce::String VesperineEditor::liveSummary (const LiveReadings& readings) const
{
    return vesperine::liveSummary (readoutInputs(), readings);
}

//==============================================================================
void VesperineEditor::timerCallback()
{
    auto& p = processorRef;
    const auto role = p.getRole();
    const auto source = p.getValues().currentSource();
    const auto pluginLoaded = p.getMeasured() != nullptr;

    // Mode flags: a change of role, source or plug-in presence restarts the
    // readings and the summary and brings the controls in line.
    {
        const bool shows = role != Role::a, isSolo = role == Role::solo;
        const bool onInput = isSolo && ! pluginLoaded;
        const bool onBench = isSolo && pluginLoaded && source == Source::testBench;
        const bool onFile = isSolo && pluginLoaded && source == Source::audioFile;

        if (shows != showsMeasurements || isSolo != solo || onInput != inputOnly || onBench != fromBench
            || onFile != fromFile)
        {
            showsMeasurements = shows;
            solo = isSolo;
            inputOnly = onInput;
            fromBench = onBench;
            fromFile = onFile;
            readingsReady = false;
            summaryText.clear();

            // Role A paints no card, so the plots it recorded are gone: the
            // mouse must not zoom them from behind the setup panel.
            if (! showsMeasurements)
                viewState.clearPaintAreas();

            refreshControls();
        }
    }

    // The settings button shows whether an update waits to be installed.
    showUpdateReady (settingsButton, settingsTooltip, *updater);

    // Written every tick, so that leaving the bench or its long views stops
    // the long measurements at once.
    p.setBenchViews (fromBench ? viewBit (currentView) : 0);

    // The selectors follow their parameters silently.
    {
        const auto monitor = ParameterValues::nearest (p.getValues().monitor);
        const auto quiet = juce::dontSendNotification;
        benchButton.setToggleState (source == Source::testBench, quiet);
        liveButton.setToggleState (source == Source::live, quiet);
        fileButton.setToggleState (source == Source::audioFile, quiet);
        soloButton.setToggleState (role == Role::solo, quiet);
        preButton.setToggleState (role == Role::a, quiet);
        postButton.setToggleState (role == Role::b, quiet);
        monitorButtons[0].setToggleState (monitor == 1, quiet);
        monitorButtons[1].setToggleState (monitor == 0, quiet);
        monitorButtons[2].setToggleState (monitor == 2, quiet);
    }

    // A plug-in that faulted, played or in the bench's copy, says so in the
    // status line, and the rack marks its slot.
    {
        const auto* faulted = pluginLoaded ? findFaultedPlugin (*p.getMeasured()) : nullptr;
        const auto copyFaulted = pluginLoaded ? p.getBench().getFaultedPluginName() : juce::String();
        const auto problem = faulted != nullptr       ? pluginFaultText (faulted->getName())
                           : copyFaulted.isNotEmpty() ? pluginFaultText (copyFaulted)
                                                      : juce::String();
        auto slots = 0;

        for (int c = 0; c < (int) p.getChains().size(); ++c)
            for (int s = 0; s < (int) p.getChains()[(size_t) c]->slots.size(); ++s)
                if (p.isSlotFaulted (c, s) || p.slotStallText (c, s).isNotEmpty())
                    ++slots;

        if (problem != pluginProblem || slots != faultedSlots)
        {
            pluginProblem = problem;
            faultedSlots = slots;

            if (chainRack != nullptr)
                chainRack->repaint();
        }
    }

    // Retry is offered only when the bench itself went wrong: the program
    // crashed or hung, or the copy measured in this process hung.
    {
        const auto showRetry = (fromBench || fromFile) && p.getBench().getProblemText().isNotEmpty();

        if (showRetry != retryShown)
        {
            retryShown = showRetry;
            retryButton.setVisible (showRetry);
            repaint();
        }
    }

    if (inputOnly && tickCount % 6 == 0)
    {
        const auto& m = p.getInputMeter();
        inputMeters = { p.getComparison().referenceLoudness.load(), m.inputPeakDb.load(), m.inputRmsDb.load(),
                        m.inputCrestDb.load(), m.inputCorrelation.load(), m.inputDcDb.load() };
    }

    if (showsMeasurements)
        followResults (role);

    readoutStrip.signalPresent = inputOnly ? inputMeters[2] > -100.0f
                                           : hasData && hasLevel (shownReadings, -70.0f);

    // Drawn again once at least as long has passed since the last drawing as
    // that drawing took: where drawing the surface takes longer than a tick
    // (a slow or busy machine, an instrumented build), the message thread
    // keeps half its time for input, the window manager and a quit, which
    // would otherwise wait behind the drawing for good.
    if (juce::Time::getMillisecondCounterHiRes() - lastPaintEndMs >= lastPaintMs)
        repaint();
}

//==============================================================================
void VesperineEditor::followResults (Role role)
{
    auto& p = processorRef;

    // What to draw.
    if (fromBench || fromFile)
    {
        copyBenchRecord (p.getBench(), shownResults);
        makeBenchResultsSafe (shownResults);

        if (fromBench)
            shownSnapshot = shownResults.measured != 0 ? shownResults.snapshot : AnalysisSnapshot();
        else
            shownSnapshot = shownResults.audioFile.valid != 0 ? shownResults.audioFile.snapshot : AnalysisSnapshot();
    }
    else
    {
        copyLiveSnapshot (shownSnapshot);
        makeSnapshotSafe (shownSnapshot);
    }

    // One comparison curve per chain that the bench has measured, refreshed
    // every sixth tick.
    if (tickCount % 6 == 0 || ! fromBench)
    {
        chainCurves.clear();

        if (fromBench)
        {
            for (size_t i = 0; i < p.getChains().size(); ++i)
            {
                auto* chainBench = p.getChainBench ((int) i);

                if (chainBench == nullptr)
                    continue;

                copyBenchRecord (*chainBench, chainScratch);
                makeBenchResultsSafe (chainScratch);

                if (chainScratch.measured == 0)
                    continue;

                const auto colour = i < p.getChainColours().size() ? p.getChainColours()[i]
                                                                   : VesperineProcessor::chainPaletteColour ((int) i);
                chainCurves.push_back (curveOfSnapshot (chainScratch.snapshot, p.getChains()[i]->getName(), colour));
            }
        }
    }

    harmonicsClean = updateHarmonicsBelowFloor (harmonicsClean, shownSnapshot);

    // A live B instance has data only while A's signal arrives over the link.
    const auto referenceArriving = role == Role::solo || p.getLinkEndpoint().linkFresh.load();
    hasData = fromBench ? shownResults.measured != 0
            : fromFile  ? shownResults.audioFile.valid != 0
                        : referenceArriving;

    if (! hasData)
    {
        readingsReady = false;
        summaryText.clear();

        // Nor is a fit of an earlier record kept: the exports would carry it.
        eqFit = EqFit();
        fitGeneration = -1;
        return;
    }

    // Readings.
    const auto& file = shownResults.audioFile;
    auto raw = fromBench ? readingsOf (shownResults.levelChangeDb, shownResults.nullDepthDb, shownResults.inputLufs, shownResults.outputLufs)
             : fromFile  ? readingsOf (file.levelChangeDb, file.nullDepthDb, file.inputLufs, file.outputLufs)
                         : readingsOf (p.getComparison().loudnessDifferenceDb.load(), p.getComparison().nullDepthDb.load(),
                                       p.getComparison().referenceLoudness.load(), p.getComparison().processedLoudness.load());
    raw.nonlinearDb = shownSnapshot.nonlinearDb;
    raw.slope = shownSnapshot.levelSlopeValid != 0 ? shownSnapshot.levelSlope : 1.0f;
    raw.deviationDb = responseDeviation();

    if (! readingsReady)
    {
        smoothedReadings = shownReadings = raw;
        readingsReady = true;
    }

    moveToward (smoothedReadings, raw);

    // The EQ fit follows each new result.
    const auto generation = fromBench ? shownResults.publication : fromFile ? file.sequence
                                                                            : tickCount / 30;

    if (generation != fitGeneration)
    {
        fitGeneration = generation;
        eqFit = fitEqBands (shownSnapshot, p.getPreparedSampleRate());
    }

    ++tickCount;

    if (tickCount % 6 == 0)
        shownReadings = smoothedReadings;

    // The summary.
    if (fromBench)
    {
        const auto& sweep = shownResults.distortionSweep;
        const auto complete = sweep.done > 0 && sweep.done == sweep.count;

        if (generation != lastBenchGeneration || summaryText.isEmpty() || complete != sweepComplete)
        {
            lastBenchGeneration = generation;
            sweepComplete = complete;
            smoothedReadings = shownReadings = raw;
            summaryText = benchSummary();
        }
    }
    else if (fromFile)
    {
        if (generation != lastFileGeneration || summaryText.isEmpty())
        {
            lastFileGeneration = generation;
            smoothedReadings = shownReadings = raw;
            summaryText = liveSummary (shownReadings);
        }
    }
    else
    {
        followLiveSummary();
    }
}

void VesperineEditor::followLiveSummary()
{
    // Once the text is steady, a new one has to come out twice in a row before
    // it replaces the shown one, so that a reading hovering at an edge does
    // not make the paragraph flicker between two wordings.
    const auto steady = shownSnapshot.probeOn == 0 && shownSnapshot.latencyFound != 0
                     && (shownReadings.inputLufs >= -70.0f || shownReadings.outputLufs >= -70.0f)
                     && summaryText.isNotEmpty();

    if (! steady)
    {
        summaryText = liveSummary (shownReadings);
        pendingRepeats = 0;
        return;
    }

    if (tickCount % 30 != 0)
        return;

    const auto candidate = liveSummary (shownReadings);

    if (candidate == summaryText)
    {
        pendingRepeats = 0;
    }
    else if (candidate != pendingSummary)
    {
        pendingSummary = candidate;
        pendingRepeats = 1;
    }
    else if (pendingRepeats++ >= 1)
    {
        summaryText = candidate;
        pendingRepeats = 0;
    }
}

} // namespace vesperine
