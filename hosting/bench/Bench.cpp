/*
 * Routes the measuring of one plug-in to a separate program through a Remote, or to an Inspector
 * in this process, and moves from the first to the second when the program cannot load the
 * plug-in. setPluginUnderTest picks the route, and from then on isMeasuringInBenchExecutable
 * decides in each setter and getter which side is addressed. The setting fields hold what a newly
 * started program must be told, so startRemote can bring it up to date after a Retry. One timer
 * serves both routes: it looks for a failed load or link of the remote, or runs the watchdog over
 * the in-process copy. A stalled Inspector is swapped for a fresh one, so the inspector pointer
 * stays usable between calls.
 */
#include "hosting/bench/Bench.h"

#include "hosting/bench/BenchLink.h"
#include "hosting/bench/BenchRemote.h"
#include "hosting/OutsideText.h"
#include "hosting/PluginFault.h"
#include "hosting/Rig.h"
#include "platform/PlatformInfo.h"
#include "platform/ThreadRules.h"

#include <cmath>
#include <cstring>
#include <unistd.h>

namespace vesperine
{

namespace
{
// The file test is needed besides access: for a folder, X_OK means that it may be entered, so a
// folder of the right name would pass on that check alone.
bool isRunnableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}

const juce::String couldNotStartAgainText { "Vesperine couldn't start the bench again, so nothing is being measured. "
                                            "Retry tries once more." };

// Absolute tolerance for settings: -12.0 and -12.0005 count as equal, -12.0 and -12.01 do not. A
// NaN on either side compares as different.
bool nearlyEqual (float a, float b) noexcept
{
    return std::abs (a - b) < 0.001f;
}

/** Equal lengths and every pair equal; a NaN makes two lists differ. */
bool sameValues (const std::vector<float>& a, const std::vector<float>& b) noexcept
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i]))
            return false;

    return true;
}

/** The framework's own comparison hands memcmp the null data of an empty block. */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) noexcept
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// One value per parameter, in the plug-in's own order. One that cannot be automated still takes
// its place, as 0, so that the index of each later value stays its parameter's index; a change of
// such a parameter therefore makes no difference to sameValues.
std::vector<float> parameterValuesOf (juce::AudioProcessor& plugin)
{
    std::vector<float> values;

    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->isAutomatable() ? parameter->getValue() : 0.0f);

    return values;
}

juce::MemoryBlock stateOf (juce::AudioProcessor& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

// A Rig answers for itself, and the description is not consulted for it; any other plug-in is
// judged by its description.
bool canMeasureElsewhere (juce::AudioPluginInstance& plugin, const juce::PluginDescription& description)
{
    if (auto* rig = dynamic_cast<Rig*> (&plugin))
        return rig->canRecreate();

    return canCreateElsewhere (description);
}
} // namespace

//==============================================================================
juce::File findBenchExecutable (const juce::File& moduleFile)
{
    const auto folder = moduleFile.getParentDirectory();

    // The order matters: the first runnable candidate wins, so a program beside the module hides
    // one in Resources.
    for (const auto& candidate : { folder.getChildFile (benchExecutableName),
                                   folder.getSiblingFile ("Resources").getChildFile (benchExecutableName) })
        if (isRunnableFile (candidate))
            return candidate;

    return {};
}

juce::File findBenchExecutable()
{
    return findBenchExecutable (platform::getOwnModuleFile());
}

//==============================================================================
Bench::Bench()
    : locateBenchExecutable ([] { return findBenchExecutable(); })
{
    inspector = makeInspector();
}

// The timer goes first so that no tick can reach the remote or the Inspector while they are being
// taken down.
Bench::~Bench()
{
    stopTimer();
    remote.reset();

    // At most the give-up in all: a copy that is measuring stops within a block.
    Inspector::endOrLeaveBehind (std::move (inspector), Inspector::stuckLimitMs);
}

// Every Inspector is made here, the first one and each replacement, so that the fault test and the
// current limit hold after a stall as well. The limit is kept in seconds and passed on in
// milliseconds: 45 becomes 45000.
std::unique_ptr<Inspector> Bench::makeInspector()
{
    auto fresh = std::make_unique<Inspector>();
    fresh->setFaultTest (&faultedPluginName);
    fresh->setCallLimit (limitSeconds * 1000.0);
    return fresh;
}

// Reaches the current Inspector at once, but a remote already running keeps the limit it was made
// with; startRemote gives the new one to the next.
void Bench::setWatchdogLimit (double seconds) noexcept
{
    limitSeconds = seconds;
    inspector->setCallLimit (seconds * 1000.0);
}

// The watch of the thread's end has to be taken before the Inspector is moved away. It is what
// retry later asks whether the stuck copy is gone.
std::function<bool()> Bench::replaceHungInspector()
{
    juce::Logger::outputDebugString ("Vesperine bench: the plugin stopped responding; its measuring thread is left behind.");
    auto ended = inspector->watchThreadEnd();

    // Known to hang by now: not waited for again.
    Inspector::endOrLeaveBehind (std::move (inspector), 0);
    inspector = makeInspector();
    watchedProgress = -1;
    return ended;
}

// Activity and plug-in name are read from the hung Inspector before it is replaced; the fresh one
// knows neither. A non-empty stallProblem is also the flag that isStopped, retry and the watchdog
// go by.
void Bench::stallInProcess()
{
    const auto activity = inspector->getActivity();

    // This thread hands the plug-ins over, so the hung one is still there to
    // ask which of its plug-ins is inside its processing call.
    const auto* hung = inspector->getPluginUnderTest();
    stalledPluginName = hung != nullptr ? pluginInProcessName (*hung) : juce::String();

    stuckCopyEnded = replaceHungInspector();
    stallProblem = pluginStuckText (activity);
}

// Passing null just empties the Inspector. When removing the old copy fails, the Inspector counts
// as hung and is replaced, so the new copy goes to one that responds.
void Bench::handOver (std::unique_ptr<juce::AudioProcessor> copy)
{
    // The old copy goes first, so that a hung one costs no new copy.
    if (! inspector->setProcessor (nullptr, sampleRate, blockSize))
        replaceHungInspector();

    if (copy != nullptr)
        inspector->setProcessor (std::move (copy), sampleRate, blockSize);
}

// A null locator restores the default lookup, so locateBenchExecutable can be called without a
// check.
void Bench::setBenchExecutableLocator (std::function<juce::File()> locator)
{
    locateBenchExecutable = locator != nullptr ? std::move (locator) : std::function<juce::File()> ([] { return findBenchExecutable(); });
}

//==============================================================================
void Bench::setPluginUnderTest (juce::AudioPluginInstance& plugin, SlotFactory newMakeCopy, double newSampleRate, int newBlockSize)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    // These two record what the remote was last sent. Left over from the previous plug-in, they
    // could make mirrorParameters or mirrorState skip a message that the new one needs.
    parameterValues.clear();
    state.reset();
    makeCopy = std::move (newMakeCopy);
    retryProblem.clear();
    remoteFromRetry = false;

    const auto description = describeForBench (plugin);

    if (canMeasureElsewhere (plugin, description) && isRunnableFile (locateBenchExecutable()))
    {
        stallProblem.clear();
        // Takes the old copy out of the in-process Inspector, which stays idle while the program
        // measures.
        handOver (nullptr);

        if (auto xml = description.createXml())
            descriptionXml = writeXmlText (*xml, {});

        // Must be read before startRemote, which puts it into the load message.
        state = stateOf (plugin);
        benchMode = true;

        if (startRemote())
        {
            startTimer (loadCheckIntervalMs);
            return;
        }

        // The kept state serves the remote alone; in-process, mirrorState passes each state
        // straight on.
        state.reset();
    }

    benchMode = false;
    stopTimer();
    remote.reset();
    measureInProcess();
}

// Starts over with a copy from the owner's factory. Without a factory the Inspector is left empty.
// The stall record and the watched progress are cleared so that the new copy is not judged by the
// old one's.
void Bench::measureInProcess()
{
    stallProblem.clear();
    stuckCopyEnded = nullptr;
    handOver (makeCopy != nullptr ? makeCopy() : nullptr);
    watchedProgress = -1;
    startTimer (loadCheckIntervalMs);
}

// Hands the Inspector the settings that, in bench mode, went to the program alone. Parameter
// values and state are not among them; those arrive through mirrorParameters and mirrorState.
void Bench::applySettingsInProcess()
{
    inspector->setViews (viewBits, hammersteinLevelDbfs);
    inspector->setTestSignal (testFrequencyHz, testLevelDbfs);
    inspector->setSettingSweep (sweepParameter, sweepSteps);
    inspector->setProgramFile (programFile);
}

// Dropping the factory and the stall text makes a later retry return false. Test signal, sweep,
// program file and views are kept and apply to the next plug-in.
void Bench::unload()
{
    stopTimer();
    makeCopy = nullptr;
    benchMode = false;
    remote.reset();
    descriptionXml.clear();
    retryProblem.clear();
    stallProblem.clear();
    handOver (nullptr);
}

// A failed launch returns before the held remote is touched, which retry relies on to keep the
// stopped one. After a launch the new process knows nothing, so the load is followed by every
// setting.
bool Bench::startRemote()
{
    auto fresh = std::make_unique<Remote> (limitSeconds);

    if (! fresh->launch (locateBenchExecutable()))
        return false;

    remote = std::move (fresh);
    retryProblem.clear();

    send (encodeBenchLoad ({ descriptionXml, state, sampleRate, blockSize }));

    // Empty just after setPluginUnderTest; on a Retry it holds the values mirrored last.
    if (! parameterValues.empty())
        send (encodeBenchParameterValues (parameterValues));

    send (encodeBenchViews ({ viewBits, hammersteinLevelDbfs }));
    send (encodeBenchTestSignal ({ testFrequencyHz, testLevelDbfs }));
    send (encodeBenchSettingSweep ({ sweepParameter, sweepSteps }));
    send (encodeBenchProgramFile (programFile.getFullPathName()));
    return true;
}

// In this process a copy is restarted only after a stall, and only once the stuck thread has
// ended. In bench mode a new program replaces the held remote.
bool Bench::retry()
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! isMeasuringInBenchExecutable())
    {
        if (stallProblem.isEmpty() || makeCopy == nullptr)
            return false;

        // A thread stuck in this process cannot be ended: every copy started
        // beside it would most likely stay stuck too, one more busy thread
        // for the life of the host.
        if (stuckCopyEnded != nullptr && ! stuckCopyEnded())
        {
            stallProblem = pluginStillStuckText();
            return false;
        }

        // The hung copy has ended after all: a fresh copy is measured.
        measureInProcess();
        applySettingsInProcess();
        return true;
    }

    if (startRemote())
    {
        // Tells timerCallback to report a failed link instead of moving the plug-in into this
        // process. The timer is started again because that same report stops it.
        remoteFromRetry = true;
        startTimer (loadCheckIntervalMs);
        return true;
    }

    // The plug-in has just crashed or hung the bench, so it is not moved into
    // this process: the stopped remote keeps its record, and the user is told.
    retryProblem = couldNotStartAgainText;
    return false;
}

// Messages to a stopped remote are dropped without loss: the setters store their values, and
// startRemote sends them to the next program. onSend sees just the messages that are passed on.
void Bench::send (const juce::MemoryBlock& message)
{
    if (remote == nullptr || remote->isStopped())
        return;

    if (onSend != nullptr)
        onSend (message);

    remote->send (message);
}

//==============================================================================
void Bench::setSampleRate (double newSampleRate, int newBlockSize)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    sampleRate = newSampleRate;
    blockSize = newBlockSize;

    if (isMeasuringInBenchExecutable())
        send (encodeBenchSampleRate ({ newSampleRate, newBlockSize }));
    else if (newSampleRate > 0.0)
        inspector->setSampleRate (newSampleRate, newBlockSize);
}

void Bench::mirrorParameters (juce::AudioProcessor& plugin)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto values = parameterValuesOf (plugin);

    if (! isMeasuringInBenchExecutable())
    {
        inspector->setParameterValues (values);
        return;
    }

    if (sameValues (values, parameterValues))
        return;

    // Stored before sending, so that a Retry restores these values even if the remote has stopped
    // and the message is dropped.
    parameterValues = std::move (values);
    send (encodeBenchParameterValues (parameterValues));
}

// Fetches the whole state from the plug-in on each call, but sends it to the program only when its
// bytes differ from those sent last.
void Bench::mirrorState (juce::AudioProcessor& plugin)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    auto bytes = stateOf (plugin);

    if (! isMeasuringInBenchExecutable())
    {
        inspector->setState (bytes);
        return;
    }

    if (sameBytes (bytes, state))
        return;

    state = std::move (bytes);
    send (encodeBenchState (state));
}

void Bench::setTestSignal (float frequencyHz, float levelDbfs)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    if (! isMeasuringInBenchExecutable())
    {
        testFrequencyHz = frequencyHz;
        testLevelDbfs = levelDbfs;
        inspector->setTestSignal (frequencyHz, levelDbfs);
        return;
    }

    // The fields keep the values last sent when a change is skipped, so small steps add up: three
    // moves of 0.0005 in one direction are sent once their sum passes the tolerance.
    if (nearlyEqual (frequencyHz, testFrequencyHz) && nearlyEqual (levelDbfs, testLevelDbfs))
        return;

    testFrequencyHz = frequencyHz;
    testLevelDbfs = levelDbfs;
    send (encodeBenchTestSignal ({ frequencyHz, levelDbfs }));
}

void Bench::setSettingSweep (int parameterIndex, int steps)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // Compared before the fields are overwritten. The fields are stored in both modes, so that a
    // later change of mode starts with the current sweep.
    const auto changed = parameterIndex != sweepParameter || steps != sweepSteps;
    sweepParameter = parameterIndex;
    sweepSteps = steps;

    if (! isMeasuringInBenchExecutable())
        inspector->setSettingSweep (parameterIndex, steps);
    else if (changed)
        send (encodeBenchSettingSweep ({ parameterIndex, steps }));
}

void Bench::setProgramFile (const juce::File& file)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    // Only the path is compared: new contents under the same path send nothing to the program.
    const auto changed = file.getFullPathName() != programFile.getFullPathName();
    programFile = file;

    if (! isMeasuringInBenchExecutable())
        inspector->setProgramFile (file);
    else if (changed)
        send (encodeBenchProgramFile (file.getFullPathName()));
}

void Bench::setViews (int newViewBits, float newLevelDbfs)
{
    VESPERINE_ASSERT_MESSAGE_THREAD;

    const auto changed = newViewBits != viewBits || ! nearlyEqual (newLevelDbfs, hammersteinLevelDbfs);
    viewBits = newViewBits;
    hammersteinLevelDbfs = newLevelDbfs;

    // Unlike the other settings, the views reach the Inspector in both modes.
    inspector->setViews (newViewBits, newLevelDbfs);

    if (isMeasuringInBenchExecutable() && changed)
        send (encodeBenchViews ({ newViewBits, newLevelDbfs }));
}

//==============================================================================
void Bench::copyResults (BenchResults& destination) const
{
    if (isMeasuringInBenchExecutable())
        remote->copyResults (destination);
    else
        inspector->copyResults (destination);
}

// A failed Retry is reported ahead of the remote's own text, which still describes the earlier
// stop.
juce::String Bench::getProblemText() const
{
    if (! isMeasuringInBenchExecutable())
        return stallProblem;

    if (retryProblem.isNotEmpty())
        return retryProblem;

    return remote != nullptr ? remote->getProblemText() : juce::String();
}

juce::String Bench::getStatusText() const
{
    return isMeasuringInBenchExecutable() ? remote->getStatusText() : juce::String();
}

bool Bench::isMeasuring() const
{
    if (isMeasuringInBenchExecutable())
        return remote->isBusy() && ! remote->isStopped();

    return inspector->isBusy();
}

bool Bench::isStopped() const
{
    if (! isMeasuringInBenchExecutable())
        return stallProblem.isNotEmpty();

    return remote->isStopped();
}

// The stored name outlives the stall, so it is shown only while stallProblem is set.
juce::String Bench::getStalledPluginName() const
{
    if (isMeasuringInBenchExecutable())
        return remote->getStalledPluginName();

    return stallProblem.isNotEmpty() ? stalledPluginName : juce::String();
}

juce::String Bench::getFaultedPluginName() const
{
    if (isMeasuringInBenchExecutable())
        return remote->getFaultedPluginName();

    return inspector->getFaultedPluginName();
}

//==============================================================================
void Bench::checkInProcessWatchdog()
{
    Inspector::freeEndedLeftBehind();

    if (stallProblem.isNotEmpty() || ! (inspector->isBusy() || inspector->isInsidePluginCall()))
    {
        // Idle time must not count towards the limit, so the next busy tick starts a new period.
        watchedProgress = -1;
        return;
    }

    // Measuring, or inside the plug-in, and not a block or call further for
    // the limit: the copy hangs, as the program's watchdog would find.
    const auto progress = inspector->getProgress();
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (progress != watchedProgress)
    {
        watchedProgress = progress;
        watchedSinceMs = now;
        return;
    }

    if (now - watchedSinceMs > limitSeconds * 1000.0)
        stallInProcess();
}

void Bench::timerCallback()
{
    if (! isMeasuringInBenchExecutable())
    {
        checkInProcessWatchdog();
        return;
    }

    // A program started by Retry that never linked leaves the plug-in out of
    // this process, as a Retry that cannot start it does.
    if (remote->hasLinkFailed() && remoteFromRetry)
    {
        stopTimer();
        retryProblem = couldNotStartAgainText;
        return;
    }

    // A program that was stopped after loading is left as it is and waits for Retry; only a failed
    // load or link leads to the move below.
    if (! remote->hasLoadFailed() && ! remote->hasLinkFailed())
        return;

    juce::Logger::outputDebugString ("Vesperine bench: " + remote->getProblemText()
                                     + " Measuring in Vesperine's own process instead.");

    // The problem text was read above, before the remote goes. The caches describe what that
    // remote was sent and mean nothing in-process. The settings follow the new copy, as they had
    // been sent to the program alone.
    stopTimer();
    benchMode = false;
    remote.reset();
    state.reset();
    parameterValues.clear();

    measureInProcess();
    applySettingsInProcess();
}

} // namespace vesperine
