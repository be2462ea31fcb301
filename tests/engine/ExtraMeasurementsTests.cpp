#include <gtest/gtest.h>

#include "support/InspectorWaits.h"

#include "engine/inspector/Inspector.h"
#include "fixtures/FixtureProcessors.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

using namespace vesperine;

namespace
{
// A low rate keeps the long sweeps short: these tests are about when the
// measurements run, not about what they find.
constexpr double rate = 16000.0;

constexpr int hammersteinView = ViewBits::hammersteinModel, impulseResponseView = ViewBits::impulseResponse,
              processingTimeView = ViewBits::processingTime;

/** Every status text of an Inspector, in order, with a hook called on the
    Inspector thread as each arrives.
*/
struct StatusLog
{
    explicit StatusLog (Inspector& inspector)
    {
        inspector.setStatusCallback ([this] (const juce::String& text) {
            std::function<void (const juce::String&)> hook;

            {
                const std::lock_guard<std::mutex> lock (mutex);

                // The per-frequency texts of the sweeps after a full pass (they
                // all hold a comma) are not what these tests are about.
                if (! text.containsChar (','))
                    texts.add (text);

                ++count;
                hook = onText;
            }

            if (hook)
                hook (text);
        });
    }

    /** The texts since the last call, joined by " | ". */
    std::string take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto result = texts.joinIntoString (" | ").toStdString();
        texts.clear();
        return result;
    }

    /** Every text so far, those of the sweeps' frequencies included. */
    int total()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return count;
    }

    std::mutex mutex;
    juce::StringArray texts;
    int count = 0;
    std::function<void (const juce::String&)> onText;
};

using test::resultsOf;

/** Waits (at most the tests' one time-out) until a full pass is the last
    publication and the Inspector has settled: idle, it looked at its schedule
    afresh and nothing followed, no status text and no publication.
*/
bool waitForQuiet (const Inspector& inspector, StatusLog& log, const test::CountingClock& clock)
{
    return test::waitUntil ([&] {
        const auto statuses = log.total();
        const auto r = resultsOf (inspector);

        if (r->measured != 1 || r->preliminary != 0 || inspector.isBusy())
            return false;

        return clock.waitForReads() && log.total() == statuses && resultsOf (inspector)->publication == r->publication;
    });
}

// The status texts of a quick and of a full pass, as one entry each.
constexpr const char* quickPass = "pink noise | the test sine";
constexpr const char* fullPass = "pink noise | the test sine | the level sweep | the step response | silence | "
                                 "two-tone intermodulation";

std::string texts (std::initializer_list<const char*> list)
{
    juce::StringArray result;

    for (auto* t : list)
        result.add (t);

    return result.joinIntoString (" | ").toStdString();
}

/** Hands the Inspector a gain fixture and waits until its first passes are
    over. setProcessor may give the first generation a quick pass of its own,
    so only the absence of any long measurement is checked here.
*/
fixtures::GainFixture* startWithGain (Inspector& inspector, StatusLog& log, const test::CountingClock& clock,
                                      int blockSize = 512)
{
    auto owned = std::make_unique<fixtures::GainFixture> (0.5f);
    auto* plugin = owned.get();
    inspector.setProcessor (std::move (owned), rate, blockSize);

    EXPECT_TRUE (waitForQuiet (inspector, log, clock));
    auto start = log.take();
    for (auto* longMeasurement : { "the Hammerstein sweep", "the impulse response", "processing time" })
        EXPECT_EQ (start.find (longMeasurement), std::string::npos) << start;
    return plugin;
}
} // namespace

TEST (ExtraMeasurements, ClosedViewsMeasureNothingAndOpeningOneMeasuresWithoutANewPass)
{
    test::CountingClock clock;
    Inspector inspector (clock.forInspector());
    StatusLog log (inspector);
    startWithGain (inspector, log, clock);

    const auto before = resultsOf (inspector);
    EXPECT_EQ (before->reverb.valid, 0);

    inspector.setTestSignal (500.0f, -12.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ quickPass, fullPass }));

    inspector.setViews (impulseResponseView, 0.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ "the impulse response" }));

    const auto after = resultsOf (inspector);
    EXPECT_EQ (after->reverb.valid, 1);
    EXPECT_EQ (after->hammerstein.valid, 0);
    EXPECT_EQ (after->performance.valid, 0);
    EXPECT_EQ (after->publication, before->publication + 2) << "no pass but the two for the new signal";
}

TEST (ExtraMeasurements, EachRunsOncePerGenerationAndALevelChangeRerunsOnlyTheModel)
{
    test::CountingClock clock;
    Inspector inspector (clock.forInspector());
    StatusLog log (inspector);
    startWithGain (inspector, log, clock);

    // Opening a view measures once without a new pass.
    inspector.setViews (hammersteinView, -6.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ "the Hammerstein sweep" }));

    // A level move too small to count is stored but starts nothing: the same
    // call opens the other two views, whose measurements are the events to
    // wait for, and the model is not among them.
    const auto generation = inspector.getGeneration();
    inspector.setViews (ViewBits::all, -6.0005f);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ "the impulse response", "processing time" }));
    EXPECT_EQ (inspector.getGeneration(), generation);

    auto r = resultsOf (inspector);
    EXPECT_EQ (r->hammerstein.valid, 1);
    EXPECT_NEAR (r->hammerstein.sweepLevelDbfs, -6.0f, 1.0e-4f);
    EXPECT_NEAR (r->hammerstein.curveDb[0][100], -6.02f, 0.05f) << "gain 0.5";
    EXPECT_EQ (r->reverb.valid, 1);
    EXPECT_EQ (r->performance.valid, 1);
    EXPECT_EQ (r->performance.count, 16);

    inspector.setViews (ViewBits::all, -12.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ "the Hammerstein sweep" }));
    EXPECT_NEAR (resultsOf (inspector)->hammerstein.sweepLevelDbfs, -12.0f, 1.0e-4f);

    // New settings: the model follows the quick pass, and the full pass of the
    // same generation finds it done and measures the other two.
    inspector.setTestSignal (500.0f, -12.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ quickPass, "the Hammerstein sweep", fullPass,
                                    "the impulse response", "processing time" }));
}

TEST (ExtraMeasurements, ASettingChangeDuringTheImpulseResponseSkipsProcessingTimeUntilTheNextFullPass)
{
    test::CountingClock clock;
    Inspector inspector (clock.forInspector());
    StatusLog log (inspector);
    startWithGain (inspector, log, clock);

    juce::WaitableEvent impulseStarted, settingChanged;
    bool first = true;

    // Hold the first impulse response at its start until the test has changed a setting.
    log.onText = [&] (const juce::String& text) {
        if (text == "the impulse response" && std::exchange (first, false))
        {
            impulseStarted.signal();
            settingChanged.wait (test::inspectorTimeoutMs);
        }
    };

    inspector.setViews (impulseResponseView | processingTimeView, 0.0f);
    ASSERT_TRUE (impulseStarted.wait (test::inspectorTimeoutMs));
    inspector.setTestSignal (500.0f, -12.0f);
    settingChanged.signal();

    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ "the impulse response", quickPass, fullPass,
                                    "the impulse response", "processing time" }));

    auto r = resultsOf (inspector);
    EXPECT_EQ (r->reverb.valid, 1);
    EXPECT_EQ (r->performance.valid, 1);
}

TEST (ExtraMeasurements, TheModelAfterAQuickPassCompletesWhileSettingsChange)
{
    test::CountingClock clock;
    Inspector inspector (clock.forInspector());
    StatusLog log (inspector);
    auto* plugin = startWithGain (inspector, log, clock);

    inspector.setViews (hammersteinView, -6.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_EQ (log.take(), texts ({ "the Hammerstein sweep" }));

    juce::WaitableEvent modelStarted, settingChanged;
    std::atomic<int> modelsStarted { 0 };
    std::atomic<float> publishedLevelDb { 0.0f };

    log.onText = [&] (const juce::String& text) {
        if (text == "the Hammerstein sweep" && modelsStarted++ == 0)
        {
            modelStarted.signal();
            settingChanged.wait (test::inspectorTimeoutMs);
        }
        else if (text == "pink noise" && modelsStarted.load() == 1)
        {
            // The quick pass of the newest settings: the held model is published by now.
            publishedLevelDb = resultsOf (inspector)->hammerstein.curveDb[0][100];
        }
    };

    inspector.setTestSignal (500.0f, -12.0f);
    ASSERT_TRUE (modelStarted.wait (test::inspectorTimeoutMs));

    // While the model after the quick pass is held at its start (so nothing
    // renders), the plug-in's gain drops to 0.25 and the settings move on.
    plugin->gain = 0.25f;
    inspector.setTestSignal (700.0f, -12.0f);
    settingChanged.signal();

    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_NEAR (publishedLevelDb.load(), -12.04f, 0.05f) << "the held model ran to its end and was published";
    EXPECT_EQ (log.take(), texts ({ quickPass, "the Hammerstein sweep", quickPass, "the Hammerstein sweep",
                                    fullPass }));
}

TEST (ExtraMeasurements, AnInterruptedProcessingTimePublishesNothingAndPutsThePluginBack)
{
    test::CountingClock clock;
    Inspector inspector (clock.forInspector());
    StatusLog log (inspector);
    auto* plugin = startWithGain (inspector, log, clock, 256);

    juce::WaitableEvent timingStarted, settingChanged;
    std::atomic<int> timings { 0 };
    std::atomic<bool> nothingPublished { false };
    std::atomic<int> blockSizeAfter { 0 };

    log.onText = [&] (const juce::String& text) {
        if (text == "processing time" && timings++ == 0)
        {
            timingStarted.signal();
            settingChanged.wait (test::inspectorTimeoutMs);
        }
        else if (text == "pink noise" && timings.load() == 1)
        {
            nothingPublished = resultsOf (inspector)->performance.valid == 0;
            blockSizeAfter = plugin->getBlockSize();
        }
    };

    inspector.setViews (processingTimeView, 0.0f);
    ASSERT_TRUE (timingStarted.wait (test::inspectorTimeoutMs));
    inspector.setTestSignal (500.0f, -12.0f);
    settingChanged.signal();

    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    EXPECT_TRUE (nothingPublished.load());
    EXPECT_EQ (blockSizeAfter.load(), 256);
    EXPECT_EQ (log.take(), texts ({ "processing time", quickPass, fullPass, "processing time" }));
    EXPECT_EQ (resultsOf (inspector)->performance.valid, 1);
}

TEST (ExtraMeasurements, TheModelUsesTheLatencyOfThePluginItMeasures)
{
    // 6000 samples lie beyond the part of the response that the model keeps
    // before its peak at 16 kHz, so a model measured with another plug-in's
    // latency misses the fundamental altogether.
    constexpr double delay = 6000.0;
    test::CountingClock clock;
    Inspector inspector (clock.forInspector());
    StatusLog log (inspector);
    inspector.setViews (hammersteinView, -6.0f);

    // A new plug-in starts from no latency; the full pass finds the delay and
    // measures the model again with it.
    // (setProcessor may give the first generation a quick pass of its own.)
    inspector.setProcessor (std::make_unique<fixtures::DelayFixture> (delay, false), rate, 512);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    auto started = log.take();
    EXPECT_TRUE (started.ends_with (texts ({ quickPass, "the Hammerstein sweep", fullPass, "the Hammerstein sweep" })))
        << started;
    auto r = resultsOf (inspector);
    ASSERT_EQ (r->snapshot.latencyFound, 1);
    EXPECT_NEAR (r->snapshot.latencySamples, delay, 0.01);
    EXPECT_NEAR (r->hammerstein.curveDb[0][100], 0.0f, 0.05f);

    // The next plug-in has no latency: its model after the quick pass must not
    // use the delay's, and the full pass finds nothing to measure again.
    inspector.setProcessor (std::make_unique<fixtures::GainFixture> (0.5f), rate, 512);
    ASSERT_TRUE (waitForQuiet (inspector, log, clock));
    started = log.take();
    EXPECT_TRUE (started.ends_with (texts ({ quickPass, "the Hammerstein sweep", fullPass }))) << started;
    EXPECT_NEAR (resultsOf (inspector)->hammerstein.curveDb[0][100], -6.02f, 0.05f);
}
