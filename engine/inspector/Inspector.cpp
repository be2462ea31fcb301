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

namespace
{
/** The Inspectors left behind with their threads still running. Never
    destroyed (not even at exit, where destroying one would wait for its
    thread), so that they stay reachable rather than leaked; an Inspector whose
    thread has ended since is taken out and deleted.
*/
struct LeftBehind
{
    std::mutex lock;
    std::vector<std::unique_ptr<Inspector>> inspectors;

    static LeftBehind& get()
    {
        static auto* const list = new LeftBehind();
        return *list;
    }
};
} // namespace

bool Inspector::endOrLeaveBehind (std::unique_ptr<Inspector> inspector, int timeoutMs)
{
    if (inspector == nullptr)
    {
        freeEndedLeftBehind();
        return true;
    }

    inspector->signalThreadShouldExit();
    inspector->raiseGeneration();

    if (inspector->waitForEnd (timeoutMs))
    {
        inspector.reset(); // the destructor finds the thread ended
        freeEndedLeftBehind();
        return true;
    }

    // Still inside the plug-in: freeing what that thread uses would crash the
    // process the moment the plug-in returns. A slow call it is inside is
    // left to finish; a thread stuck elsewhere is cancelled (which ends one
    // stuck in a wait) without waiting for it again.
    const auto slowCall = inspector->isInsidePluginCall()
                       && juce::Time::getMillisecondCounterHiRes() - inspector->callStartedMs.load() <= inspector->callLimitMs.load();
    inspector->letGo (! slowCall);

    {
        auto& list = LeftBehind::get();
        const std::lock_guard<std::mutex> guard (list.lock);
        list.inspectors.push_back (std::move (inspector));
    }

    freeEndedLeftBehind();
    return false;
}

int Inspector::freeEndedLeftBehind()
{
    std::vector<std::unique_ptr<Inspector>> ended;
    int running = 0;

    {
        auto& list = LeftBehind::get();
        const std::lock_guard<std::mutex> guard (list.lock);
        auto& all = list.inspectors;

        for (auto it = all.begin(); it != all.end();)
        {
            if ((*it)->hasEnded())
            {
                ended.push_back (std::move (*it));
                it = all.erase (it);
            }
            else
            {
                ++it;
                ++running;
            }
        }
    }

    ended.clear(); // their plug-ins are deleted outside the list's lock
    return running;
}

std::function<bool()> Inspector::watchThreadEnd() const
{
    return endWatch();
}

Inspector::InsideCall::InsideCall (Inspector& owner, PluginCall call)
    : inspector (owner)
{
    inspector.callStartedMs = juce::Time::getMillisecondCounterHiRes();
    inspector.pluginCall = call;
}

Inspector::InsideCall::~InsideCall()
{
    inspector.pluginCall = PluginCall::none;
    ++inspector.finishedCalls;
}

juce::String Inspector::getActivity() const
{
    switch (pluginCall.load())
    {
        case PluginCall::loadingState:
            return "loading its state";
        case PluginCall::takingParameters:
            return "taking its parameter values";
        case PluginCall::preparing:
            return "getting ready to play";
        case PluginCall::none:
            break;
    }

    juce::String text;

    {
        const juce::SpinLock::ScopedLockType sl (stageLock);
        text = stage;
    }

    if (text.isEmpty())
        return {};

    return text == "processing time" ? juce::String ("having its processing time measured") : "processing " + text;
}

bool Inspector::enterPluginLock()
{
    auto lastProgress = getProgress();
    auto lastProgressMs = juce::Time::getMillisecondCounterHiRes();

    while (! pluginLock.tryEnter())
    {
        const auto progress = getProgress();
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (isInsidePluginCall())
        {
            // A slow plug-in, not a hung one, until the call outlasts its limit.
            if (now - callStartedMs.load() > callLimitMs.load())
                return false;

            lastProgressMs = now;
        }
        else if (progress != lastProgress)
        {
            lastProgress = progress;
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
    {
        const juce::SpinLock::ScopedLockType stl (stageLock);
        stage = text;
    }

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
            ratePending = false;            // the rate given here replaces it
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

void Inspector::setSampleRate (double newSampleRate, int newBlockSize)
{
    if (! isUsableRate (newSampleRate))
        return;

    newBlockSize = usableBlockSize (newBlockSize);

    {
        const juce::SpinLock::ScopedLockType pl (pendingLock);
        const auto rate = ratePending ? pendingRate : sampleRate.load();
        const auto size = ratePending ? pendingBlockSize : blockSize.load();

        if (newSampleRate == rate && newBlockSize == size)
            return;

        pendingRate = newSampleRate;
        pendingBlockSize = newBlockSize;
        ratePending = true;
    }

    raiseGeneration();

    // The caller never waits for the plug-in: while the thread holds it (a
    // pass, or a state that takes seconds to load) the thread re-prepares it
    // before its next pass.
    if (pluginLock.tryEnter())
    {
        const EnteredLock sl { pluginLock };
        applyPendingRate();
        raiseGeneration(); // under the lock, as in setProcessor
    }

    notify();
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
    {
        const InsideCall call (*this, PluginCall::loadingState);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    }

    if (haveParameters)
    {
        const InsideCall call (*this, PluginCall::takingParameters);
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

void Inspector::applyPendingRate()
{
    double rate = 0.0;
    int size = 0;

    {
        const juce::SpinLock::ScopedLockType pl (pendingLock);

        if (! ratePending)
            return;

        rate = pendingRate;
        size = pendingBlockSize;
        ratePending = false;
    }

    if (rate == sampleRate.load() && size == blockSize.load())
        return;

    sampleRate = rate;
    blockSize = size;

    if (plugin != nullptr)
    {
        const InsideCall call (*this, PluginCall::preparing);
        plugin->releaseResources();
        plugin->setRateAndBufferSizeDetails (rate, size);
        plugin->prepareToPlay (rate, size);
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

        if (ratePending.load())
        {
            const juce::ScopedLock sl (pluginLock);
            applyPendingRate();
        }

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
