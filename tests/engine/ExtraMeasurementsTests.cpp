#include <gtest/gtest.h>

#include "engine/Inspector.h"
#include "fixtures/FixtureProcessors.h"

#include <functional>
#include <memory>
#include <mutex>

using namespace vesperine;

namespace
{
// A low rate keeps the long sweeps short: these tests are about when the
// measurements run, not about what they find.
constexpr double rate = 16000.0;

// The views' bits of Inspector::setViews.
constexpr int hammersteinView = 1, impulseResponseView = 2, processingTimeView = 4;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Every status text of an Inspector, in order, with a hook called on the
    Inspector thread as each arrives.
*/
struct StatusLog
{
    explicit StatusLog (Inspector& inspector)
    {
        inspector.setStatusCallback ([this] (const juce::String& text)
        {
            std::function<void (const juce::String&)> hook;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                texts.add (text);
                changedAt = nowMs();
                hook = onText;
            }

            if (hook)
                hook (text);
        });
    }

    /** The texts since the last call. */
    juce::StringArray take()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto result = texts;
        texts.clear();
        return result;
    }

    double lastChange()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return changedAt;
    }

    std::mutex mutex;
    juce::StringArray texts;
    double changedAt = 0.0;
    std::function<void (const juce::String&)> onText;
};

std::unique_ptr<BenchResults> resultsOf (const Inspector& inspector)
{
    auto r = std::make_unique<BenchResults>();
    inspector.copyResults (*r);
    return r;
}

/** Waits (at most 30 s) until a full pass is the last publication and the
    Inspector has been idle and silent for 400 ms, longer than the 150 ms it
    waits before a full pass.
*/
bool waitForQuiet (const Inspector& inspector, StatusLog& log)
{
    const auto end = nowMs() + 30000.0;
    auto idleSince = nowMs();

    while (nowMs() < end)
    {
        if (inspector.isBusy())
            idleSince = nowMs();

        if (nowMs() - std::max (idleSince, log.lastChange()) > 400.0)
        {
            auto r = resultsOf (inspector);

            if (r->measured == 1 && r->preliminary == 0)
                return true;
        }

        juce::Thread::sleep (5);
    }

    return false;
}

juce::StringArray texts (std::initializer_list<const char*> list)
{
    juce::StringArray result;

    for (auto* t : list)
        result.add (t);

    return result;
}

std::unique_ptr<juce::AudioProcessor> gainPlugin (float gain = 0.5f)
{
    return std::make_unique<fixtures::GainFixture> (gain);
}
} // namespace

TEST (ExtraMeasurements, ClosedViewsMeasureNothingAndOpeningOneMeasuresWithoutANewPass)
{
    Inspector inspector;
    StatusLog log (inspector);

    inspector.setProcessor (gainPlugin(), rate, 512);
    ASSERT_TRUE (waitForQuiet (inspector, log));
    EXPECT_EQ (log.take(), texts ({ "pink noise", "pink noise" }));

    const auto before = resultsOf (inspector);
    EXPECT_EQ (before->reverb.valid, 0);

    inspector.setViews (impulseResponseView, 0.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log));
    EXPECT_EQ (log.take(), texts ({ "the impulse response" }));

    const auto after = resultsOf (inspector);
    EXPECT_EQ (after->reverb.valid, 1);
    EXPECT_EQ (after->hammerstein.valid, 0);
    EXPECT_EQ (after->performance.valid, 0);
    EXPECT_EQ (after->publication, before->publication) << "no new pass";
}

TEST (ExtraMeasurements, EachRunsOncePerGenerationAndALevelChangeRerunsOnlyTheModel)
{
    Inspector inspector;
    StatusLog log (inspector);

    inspector.setViews (7, -6.0f);
    inspector.setProcessor (gainPlugin(), rate, 512);
    ASSERT_TRUE (waitForQuiet (inspector, log));

    // The model follows the quick pass; the full pass of the same generation
    // then finds it done.
    EXPECT_EQ (log.take(), texts ({ "pink noise", "the Hammerstein sweep", "pink noise",
                                    "the impulse response", "processing time" }));

    auto r = resultsOf (inspector);
    EXPECT_EQ (r->hammerstein.valid, 1);
    EXPECT_NEAR (r->hammerstein.sweepLevelDbfs, -6.0f, 1.0e-4f);
    EXPECT_NEAR (r->hammerstein.curveDb[0][100], -6.02f, 0.05f) << "gain 0.5";
    EXPECT_EQ (r->reverb.valid, 1);
    EXPECT_EQ (r->performance.valid, 1);
    EXPECT_EQ (r->performance.count, 16);

    // A level move too small to count is stored but starts nothing.
    inspector.setViews (7, -6.0005f);
    juce::Thread::sleep (300);
    EXPECT_TRUE (log.take().isEmpty());

    inspector.setViews (7, -12.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log));
    EXPECT_EQ (log.take(), texts ({ "the Hammerstein sweep" }));
    EXPECT_NEAR (resultsOf (inspector)->hammerstein.sweepLevelDbfs, -12.0f, 1.0e-4f);

    // New settings make all three due again after the next full pass.
    inspector.setTestSignal (500.0f, -12.0f);
    ASSERT_TRUE (waitForQuiet (inspector, log));
    EXPECT_EQ (log.take(), texts ({ "pink noise", "the Hammerstein sweep", "pink noise",
                                    "the impulse response", "processing time" }));
}

TEST (ExtraMeasurements, ASettingChangeDuringTheImpulseResponseSkipsProcessingTimeUntilTheNextFullPass)
{
    Inspector inspector;
    StatusLog log (inspector);
    juce::WaitableEvent impulseStarted, settingChanged;
    bool first = true;

    // Hold the first impulse response at its start until the test has changed a setting.
    log.onText = [&] (const juce::String& text)
    {
        if (text == "the impulse response" && std::exchange (first, false))
        {
            impulseStarted.signal();
            settingChanged.wait (5000);
        }
    };

    inspector.setViews (impulseResponseView | processingTimeView, 0.0f);
    inspector.setProcessor (gainPlugin(), rate, 512);

    ASSERT_TRUE (impulseStarted.wait (30000));
    inspector.setTestSignal (500.0f, -12.0f);
    settingChanged.signal();

    ASSERT_TRUE (waitForQuiet (inspector, log));
    EXPECT_EQ (log.take(), texts ({ "pink noise", "pink noise", "the impulse response",
                                    "pink noise", "pink noise", "the impulse response", "processing time" }));

    auto r = resultsOf (inspector);
    EXPECT_EQ (r->reverb.valid, 1);
    EXPECT_EQ (r->performance.valid, 1);
}

TEST (ExtraMeasurements, TheModelAfterAQuickPassCompletesWhileSettingsChange)
{
    Inspector inspector;
    StatusLog log (inspector);
    juce::WaitableEvent modelStarted, settingChanged;
    std::atomic<int> modelsStarted { 0 };
    std::atomic<bool> firstModelPublished { false };

    log.onText = [&] (const juce::String& text)
    {
        if (text == "the Hammerstein sweep" && modelsStarted++ == 0)
        {
            modelStarted.signal();
            settingChanged.wait (5000);
        }
        else if (text == "pink noise" && modelsStarted.load() == 1)
        {
            // The quick pass of the new settings: the first model must be published by now.
            firstModelPublished = resultsOf (inspector)->hammerstein.valid == 1;
        }
    };

    inspector.setViews (hammersteinView, -6.0f);
    inspector.setProcessor (gainPlugin(), rate, 512);

    ASSERT_TRUE (modelStarted.wait (30000));
    inspector.setTestSignal (500.0f, -12.0f);
    settingChanged.signal();

    ASSERT_TRUE (waitForQuiet (inspector, log));
    EXPECT_TRUE (firstModelPublished.load());

    // One model after each quick pass; the full pass of the second generation
    // finds its model done.
    EXPECT_EQ (log.take(), texts ({ "pink noise", "the Hammerstein sweep", "pink noise", "the Hammerstein sweep",
                                    "pink noise" }));
}
