#include "engine/inspector/Inspector.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

namespace vesperine
{

namespace
{
/** Milliseconds of the high-resolution counter at the last setter call, for
    the whole process: a setter on one Inspector also delays the full pass of
    every other. 0 lets the next full pass start at once.
*/
std::atomic<double> lastChangeMs { 0.0 };

constexpr int waitMs = 40;

/** Rates and block sizes arrive from the bench link too. A rate that is not a
    number or beyond any audio rate, or a block no host uses, would size the
    stimuli and work buffers past what memory holds.
*/
constexpr double highestSampleRate = 1.0e6;
constexpr int largestBlockSize = 1 << 20;

bool isUsableRate (double rate) noexcept
{
    return rate > 0.0 && rate <= highestSampleRate;
}

int usableBlockSize (int size) noexcept
{
    return juce::jlimit (32, largestBlockSize, size);
}

/** Leaves a critical section entered beforehand, at the end of its scope. */
struct EnteredLock
{
    juce::CriticalSection& section;
    ~EnteredLock() { section.exit(); }
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b) noexcept
{
    // Bitwise, so that a plug-in reporting NaN does not look changed on every mirror.
    return a.size() == b.size()
        && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
}
} // namespace

//==============================================================================
Inspector::Inspector (std::function<double()> clockMs, std::optional<std::int64_t> noiseSeed)
    : platform::CancellableThread ("Vesperine inspector"),
      clock (clockMs != nullptr ? std::move (clockMs) : std::function<double()> (&juce::Time::getMillisecondCounterHiRes))
{
    if (noiseSeed.has_value())
        random.setSeed (*noiseSeed);

    // Not a juce::Thread: a plug-in stuck in a wait must be cancellable
    // without taking the process down (see CancellableThread).
    startThread();
}

Inspector::~Inspector()
{
    // Told to exit before the generation moves: whoever sees it move can count
    // on the thread stopping, in a quick pass too.
    signalThreadShouldExit();
    raiseGeneration();
    stopThread (5000);

    const juce::ScopedLock sl (pluginLock);
    plugin.reset();
}

bool Inspector::endOrLeaveBehind (std::unique_ptr<Inspector> inspector, int timeoutMs)
{
    if (inspector == nullptr)
        return true;

    inspector->signalThreadShouldExit();
    inspector->raiseGeneration();

    if (inspector->stopThread (timeoutMs))
        return true; // the destructor finds the thread ended

    // Still inside the plug-in: freeing what that thread uses would crash the
    // process the moment the plug-in returns, if it ever does. Kept in a list
    // that is never destroyed (not even at exit, where its destructor would
    // wait for the thread), so that it stays reachable rather than leaked.
    static std::mutex leftBehindLock;
    static auto* const leftBehind = new std::vector<Inspector*>();
    const std::lock_guard<std::mutex> guard (leftBehindLock);
    leftBehind->push_back (inspector.release());
    return false;
}

bool Inspector::enterPluginLock()
{
    auto lastBlocks = renderer.getProcessedBlocks();
    auto lastProgressMs = juce::Time::getMillisecondCounterHiRes();

    while (! pluginLock.tryEnter())
    {
        const auto blocks = renderer.getProcessedBlocks();
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (blocks != lastBlocks)
        {
            lastBlocks = blocks;
            lastProgressMs = now;
        }
        else if (now - lastProgressMs > stuckLimitMs)
        {
            return false;
        }

        juce::Thread::sleep (2);
    }

    return true;
}

void Inspector::setFaultTest (FaultTest test)
{
    const juce::ScopedLock sl (pluginLock);
    faultTest = std::move (test);
}

juce::String Inspector::getFaultedPluginName() const
{
    const juce::SpinLock::ScopedLockType fl (faultLock);
    return faultedName;
}

bool Inspector::noticeFault()
{
    if (faulted.load())
        return true;

    if (faultTest == nullptr || plugin == nullptr)
        return false;

    auto name = faultTest (*plugin);

    if (name.isEmpty())
        return false;

    {
        const juce::SpinLock::ScopedLockType fl (faultLock);
        faultedName = std::move (name);
    }

    // Whatever was published may hold blocks rendered after the fault.
    auto fresh = std::make_unique<BenchResults>();
    publishedResults().update ([&fresh] (BenchResults& record) { record = *fresh; });
    faulted = true;
    return true;
}

void Inspector::setStatusCallback (StatusCallback newCallback)
{
    StatusCallback old;

    {
        const juce::ScopedLock sl (statusLock);
        old = std::exchange (statusCallback, std::move (newCallback));
    }

    // The old function (and what it holds) goes away outside the lock.
}

void Inspector::reportStatus (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);

    if (statusCallback)
        statusCallback (text);
}

//==============================================================================
void Inspector::raiseGeneration() noexcept
{
    ++generation;
}

void Inspector::stampChange()
{
    lastChangeMs.store (clock());
}

double Inspector::msSinceLastChange() const
{
    return clock() - lastChangeMs.load();
}

//==============================================================================
bool Inspector::setProcessor (std::unique_ptr<juce::AudioProcessor> newPlugin, double newSampleRate, int newBlockSize)
{
    raiseGeneration();
    std::unique_ptr<juce::AudioProcessor> old;

    if (! enterPluginLock())
        return false;

    {
        const EnteredLock sl { pluginLock };

        if (plugin != nullptr)
            plugin->removeListener (&latencyWatch);

        old = std::move (plugin);
        plugin = std::move (newPlugin);
        latencyWatch.changed = false;

        juce::MemoryBlock discarded;

        {
            const juce::SpinLock::ScopedLockType pl (pendingLock);
            statePending = false;
            lastState.swapWith (discarded); // the next state is applied even when it equals the last one
        }

        sampleRate = isUsableRate (newSampleRate) ? newSampleRate : 48000.0;
        blockSize = usableBlockSize (newBlockSize);
        extrasLatency = 0.0;
        faulted = false;

        {
            const juce::SpinLock::ScopedLockType fl (faultLock);
            faultedName.clear();
        }

        if (plugin != nullptr)
        {
            plugin->setNonRealtime (true);
            plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);
            plugin->addListener (&latencyWatch);
        }

        // Under the lock, so that no pass of the generation raised above runs
        // between this reset and the generation that measures the new plug-in.
        auto fresh = std::make_unique<BenchResults>();
        publishedResults().update ([&fresh] (BenchResults& record) { record = *fresh; });
        raiseGeneration();
        lastChangeMs.store (0.0);
    }

    notify();
    old.reset();
    return true;
}

bool Inspector::setSampleRate (double newSampleRate, int newBlockSize)
{
    if (! isUsableRate (newSampleRate))
        return true;

    newBlockSize = usableBlockSize (newBlockSize);

    if (newSampleRate == sampleRate.load() && newBlockSize == blockSize.load())
        return true;

    raiseGeneration();

    if (! enterPluginLock())
        return false;

    {
        const EnteredLock sl { pluginLock };
        sampleRate = newSampleRate;
        blockSize = newBlockSize;

        if (plugin != nullptr)
        {
            plugin->releaseResources();
            plugin->setRateAndBufferSizeDetails (sampleRate, blockSize);
            plugin->prepareToPlay (sampleRate, blockSize);
        }

        raiseGeneration(); // under the lock, as in setProcessor
    }

    notify();
    return true;
}

void Inspector::setParameterValues (const std::vector<float>& values)
{
    auto incoming = values; // copied before the lock, swapped in under it

    {
        const juce::SpinLock::ScopedLockType pl (pendingLock);
        if (sameBits (incoming, pendingParameters))
            return;

        pendingParameters.swap (incoming);
        parametersPending = true;
    }

    stampChange();
    raiseGeneration();
    notify();
}

void Inspector::setState (const juce::MemoryBlock& state)
{
    if (state.isEmpty())
        return;

    juce::MemoryBlock last (state), pending (state);

    {
        const juce::SpinLock::ScopedLockType pl (pendingLock);
        if (state == lastState)
            return;

        lastState.swapWith (last);
        pendingState.swapWith (pending);
        statePending = true;
    }

    stampChange();
    raiseGeneration();
    notify();
}

void Inspector::setTestSignal (float frequencyHz, float levelDbfs)
{
    // NaN would never compare equal, so it would feed NaN samples and raise the
    // generation on every repeat.
    if (! std::isfinite (frequencyHz) || ! std::isfinite (levelDbfs))
        return;

    if (std::abs (frequencyHz - testFrequencyHz.load()) < 0.001f
        && std::abs (levelDbfs - testLevelDbfs.load()) < 0.001f)
        return;

    testFrequencyHz = frequencyHz;
    testLevelDbfs = levelDbfs;
    stampChange();
    raiseGeneration();
    notify();
}

void Inspector::setSettingSweep (int parameterIndex, int steps)
{
    steps = juce::jlimit (2, 17, steps);

    if (parameterIndex == sweepParameter.load() && steps == sweepSteps.load())
        return;

    sweepParameter = parameterIndex;
    sweepSteps = steps;
    stampChange();
    raiseGeneration();
    notify();
}

void Inspector::setProgramFile (const juce::String& fullPath)
{
    {
        const juce::SpinLock::ScopedLockType fl (programFileLock);
        if (fullPath == programFile)
            return;

        programFile = fullPath;
    }

    extrasLatency = 0.0;
    lastChangeMs.store (0.0);
    raiseGeneration();
    notify();
}

void Inspector::setViews (int newViewBits, float newHammersteinLevelDbfs)
{
    const auto oldBits = viewBits.exchange (newViewBits);
    const auto oldLevel = hammersteinLevelDbfs.exchange (newHammersteinLevelDbfs);

    if (std::abs (newHammersteinLevelDbfs - oldLevel) > 0.001f)
        hammersteinLevelChanged = true;
    else if (newViewBits == oldBits)
        return;

    notify();
}

void Inspector::copyResults (BenchResults& result) const
{
    const juce::SpinLock::ScopedLockType rl (resultLock);
    result = *published;
}

//==============================================================================
bool Inspector::shouldStop() const noexcept
{
    return threadShouldExit() || (! quickPass && generation.load() != passGeneration.load());
}

bool Inspector::generationHolds() const noexcept
{
    return quickPass || generation.load() == passGeneration.load();
}

bool Inspector::render (const std::vector<float>& main, std::vector<float>& output, const std::vector<float>* key)
{
    jassert (plugin != nullptr);

    if (faulted.load())
        return false;

    // A plug-in silenced by a fault renders silence, which is no measurement of it.
    const auto rendered = renderer.render (*plugin, blockSize, main, output, key, stopTest);
    return ! noticeFault() && rendered;
}

//==============================================================================
void Inspector::applyPendingSettings()
{
    juce::MemoryBlock state;
    bool haveState = false, haveParameters = false;

    // Only copies under the spin lock: the plug-in is called after it is released.
    {
        const juce::SpinLock::ScopedLockType pl (pendingLock);

        if (statePending)
        {
            state.swapWith (pendingState);
            statePending = false;
            haveState = true;
        }

        if (parametersPending)
        {
            appliedParameters = pendingParameters;
            parametersPending = false;
            haveParameters = true;
        }
    }

    if (haveState)
        plugin->setStateInformation (state.getData(), (int) state.getSize());

    if (haveParameters)
    {
        const auto& parameters = plugin->getParameters();
        const auto count = std::min (appliedParameters.size(), (size_t) parameters.size());

        for (size_t i = 0; i < count; ++i)
        {
            auto* parameter = parameters[(int) i];
            const auto value = appliedParameters[i];

            if (parameter != nullptr && parameter->isAutomatable()
                && std::abs (parameter->getValue() - value) > 1e-7f)
                parameter->setValue (value);
        }
    }
}

void Inspector::followReportedLatency()
{
    if (! latencyWatch.changed.exchange (false))
        return;

    const auto latency = plugin->getLatencySamples();

    publishedResults().update ([latency] (BenchResults& record) {
        if (record.measured == 0 || record.reportedLatencySamples == latency)
            return;

        record.reportedLatencySamples = latency;
        record.publication += 1;
    });
}

void Inspector::run()
{
    using Step = InspectorSchedule::Step;

    while (! threadShouldExit())
    {
        wait (waitMs);

        if (threadShouldExit())
            return;

        if (latencyWatch.changed.load())
        {
            const juce::ScopedLock sl (pluginLock);

            if (plugin != nullptr)
                followReportedLatency();
        }

        const auto g = generation.load();
        const auto step = schedule.next (g, msSinceLastChange(), viewBits.load(), hammersteinLevelChanged.load());

        if (step == Step::wait)
            continue;

        const juce::ScopedLock sl (pluginLock);

        // A setter changed things while this thread waited for the plug-in:
        // the step was chosen for what is gone.
        if (generation.load() != g)
            continue;

        // A plug-in that faulted is measured no more: its output is silence.
        if (plugin == nullptr || noticeFault())
        {
            if (step != Step::extras)
                schedule.noPlugin (g);

            continue;
        }

        passGeneration = g;

        if (step == Step::extras)
        {
            busy = true;
            measureExtras();
            busy = false;
            continue;
        }

        applyPendingSettings();
        busy = true;

        if (step == Step::quickPass)
            runQuickPass (g);
        else
            runFullPass();
    }
}

void Inspector::runQuickPass (int passGen)
{
    quickPass = true;
    auto record = std::make_unique<BenchResults>();
    const bool ok = measure (*record, true);
    quickPass = false;
    busy = false;
    schedule.quickPassRan (passGen);

    if (ok && ! threadShouldExit())
        publishedResults().update ([&record] (BenchResults& published) { mergeQuickPass (published, *record); });

    // A Hammerstein model follows every quick pass while its view is open, to its
    // end whatever changes meanwhile.
    if (InspectorSchedule::hammersteinFollowsQuickPass (viewBits.load()))
    {
        busy = true;
        quickPass = true;
        measureHammerstein();
        quickPass = false;
        busy = false;
        schedule.hammersteinMeasured (passGen);
    }
}

void Inspector::runFullPass()
{
    const auto startMs = clock();
    auto record = std::make_unique<BenchResults>();
    const bool ok = measure (*record, false);
    busy = false;

    if (! ok)
        return;

    record->fullPassMs = clock() - startMs;
    record->measured = 1;

    publishedResults().update ([&record, sweep = sweepParameter.load()] (BenchResults& published) {
        mergeFullPass (*record, published, sweep);
        published = *record;
    });

    schedule.fullPassPublished (passGeneration.load());
    busy = true;
    measureAfterFullPass (*record);
    busy = false;
}

//==============================================================================
void Inspector::mergeQuickPass (BenchResults& published, const BenchResults& quick)
{
    auto& target = published.snapshot;
    const auto& source = quick.snapshot;

    // The level history comes from the level sweep, which only a full pass runs.
    float levelIn[AnalysisSnapshot::numLevelEntries], levelOut[AnalysisSnapshot::numLevelEntries];
    std::memcpy (levelIn, target.levelInDb, sizeof (levelIn));
    std::memcpy (levelOut, target.levelOutDb, sizeof (levelOut));
    const auto levelCount = target.levelCount;
    const auto levelSlope = target.levelSlope;
    const auto levelSlopeValid = target.levelSlopeValid;

    target = source;

    std::memcpy (target.levelInDb, levelIn, sizeof (levelIn));
    std::memcpy (target.levelOutDb, levelOut, sizeof (levelOut));
    target.levelCount = levelCount;
    target.levelSlope = levelSlope;
    target.levelSlopeValid = levelSlopeValid;

    published.levelChangeDb = quick.levelChangeDb;
    published.nullDepthDb = quick.nullDepthDb;
    published.inputLufs = quick.inputLufs;
    published.outputLufs = quick.outputLufs;
    published.outputSilent = quick.outputSilent;
    published.thdPlusNoiseDb = quick.thdPlusNoiseDb;
    published.fineSpectrum = quick.fineSpectrum;
    published.reportedLatencySamples = quick.reportedLatencySamples;
    published.testFrequencyHz = quick.testFrequencyHz;
    published.testLevelDbfs = quick.testLevelDbfs;
    published.passStarted = quick.passStarted;
    published.measured = 1;
    published.preliminary = 1;
    published.publication += 1;
}

void Inspector::mergeFullPass (BenchResults& full, const BenchResults& published, int sweepParameter)
{
    full.publication = published.publication + 1;
    full.audioFile = published.audioFile;
    full.distortionSweep = published.distortionSweep;
    full.levelMap = published.levelMap;
    full.hammerstein = published.hammerstein;
    full.reverb = published.reverb;
    full.performance = published.performance;

    if (published.settingSweep.parameterIndex == sweepParameter)
        full.settingSweep = published.settingSweep;

    full.preliminary = 0;
}

} // namespace vesperine
