#include "engine/inspector/InspectorSchedule.h"

#include <gtest/gtest.h>

#include "engine/inspector/Inspector.h"
#include "fixtures/FixtureProcessors.h"
#include "support/InspectorWaits.h"

#include <atomic>
#include <cstring>

namespace vesperine
{
namespace
{
using Step = InspectorSchedule::Step;
constexpr double quiet = InspectorSchedule::quietMs;
} // namespace

//==============================================================================
TEST (InspectorSchedule, QuickPassAtOnceFullPassAfterQuietThenWaiting)
{
    InspectorSchedule schedule;

    // A new generation gets its quick pass at once, however recent the change.
    EXPECT_EQ (schedule.next (1, 0.0, 0, false), Step::quickPass);
    schedule.quickPassRan (1);

    // The full pass waits for quiet.
    EXPECT_EQ (schedule.next (1, quiet - 1.0, 0, false), Step::wait);
    EXPECT_EQ (schedule.next (1, quiet, 0, false), Step::fullPass);

    // Overtaken before it was published: the next generation starts over with a quick pass.
    EXPECT_EQ (schedule.next (2, quiet + 1000.0, 0, false), Step::quickPass);
    schedule.quickPassRan (2);
    EXPECT_EQ (schedule.next (2, quiet + 1000.0, 0, false), Step::fullPass);
    schedule.fullPassPublished (2);
    EXPECT_EQ (schedule.publishedFullPass(), 2);

    // Published, no view open: nothing until the settings change.
    EXPECT_EQ (schedule.next (2, 1.0e6, 0, false), Step::wait);
    EXPECT_EQ (schedule.next (3, 0.0, 0, false), Step::quickPass);

    // Nothing to measure counts as measured.
    schedule.noPlugin (3);
    EXPECT_EQ (schedule.next (3, 1.0e6, 0, false), Step::wait);
}

TEST (InspectorSchedule, ExtrasRunOncePerPublishedFullPassWhileTheirViewIsOpen)
{
    InspectorSchedule schedule;
    schedule.quickPassRan (1);
    schedule.fullPassPublished (1);

    struct Case
    {
        const char* name;
        int bits;
        bool levelChanged;
        bool hammerstein, impulse, timing;
    };

    const Case cases[] = {
        { "no view", 0, false, false, false, false },
        { "a level change without its view", 0, true, false, false, false },
        { "the Hammerstein view", ViewBits::hammersteinModel, false, true, false, false },
        { "the impulse response view", ViewBits::impulseResponse, false, false, true, false },
        { "the processing time view", ViewBits::processingTime, false, false, false, true },
        { "every view", ViewBits::all, false, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (schedule.hammersteinDue (c.bits, c.levelChanged), c.hammerstein);
        EXPECT_EQ (schedule.impulseResponseDue (c.bits), c.impulse);
        EXPECT_EQ (schedule.processingTimeDue (c.bits), c.timing);
        EXPECT_EQ (schedule.next (1, 0.0, c.bits, c.levelChanged),
                   c.hammerstein || c.impulse || c.timing ? Step::extras : Step::wait);
    }

    // Measured for this full pass: due again only after the next one, or for
    // the Hammerstein model after its level moved.
    schedule.hammersteinMeasured (1);
    schedule.impulseResponseMeasured (1);
    schedule.processingTimeMeasured (1);
    EXPECT_EQ (schedule.next (1, 0.0, ViewBits::all, false), Step::wait);
    EXPECT_TRUE (schedule.hammersteinDue (ViewBits::all, true));

    schedule.quickPassRan (2);
    schedule.fullPassPublished (2);
    EXPECT_TRUE (schedule.extrasDue (ViewBits::impulseResponse, false));
    EXPECT_TRUE (InspectorSchedule::hammersteinFollowsQuickPass (ViewBits::hammersteinModel));
    EXPECT_FALSE (InspectorSchedule::hammersteinFollowsQuickPass (ViewBits::impulseResponse));
}

//==============================================================================
TEST (InspectorSchedule, TheInspectorWaitsForQuietByItsOwnClock)
{
    // A clock that moves only when the test moves it: after a change the full
    // pass waits however long the test takes, until the clock passes the quiet.
    std::atomic<double> nowMs { 1.0e9 };
    test::CountingClock clock;
    clock.source = [&] { return nowMs.load(); };
    Inspector inspector (clock.forInspector(), 42);
    inspector.setProcessor (std::make_unique<fixtures::GainFixture> (0.5f), 16000.0, 512);
    ASSERT_TRUE (test::waitUntil ([&] { return test::fullPassPublished (inspector); }));

    inspector.setTestSignal (500.0f, -12.0f);
    ASSERT_TRUE (test::waitUntil ([&] { return test::resultsOf (inspector)->publication == 3 && ! inspector.isBusy(); }));

    // With the clock standing still, every look decides alike: nothing renders.
    const auto blocks = inspector.getProcessedBlocks();
    ASSERT_TRUE (clock.waitForReads());
    EXPECT_EQ (inspector.getProcessedBlocks(), blocks);
    EXPECT_EQ (test::resultsOf (inspector)->publication, 3);
    EXPECT_EQ (test::resultsOf (inspector)->preliminary, 1);

    nowMs = nowMs.load() + InspectorSchedule::quietMs;
    ASSERT_TRUE (test::waitUntil ([&] { return test::fullPassPublished (inspector, 4); }));
    EXPECT_EQ (test::resultsOf (inspector)->testFrequencyHz, 500.0f);
}

TEST (InspectorSchedule, TheSameNoiseSeedMeasuresTheSameNumbers)
{
    const auto measureWith = [] (std::int64_t seed) {
        Inspector inspector ({}, seed);
        inspector.setProcessor (std::make_unique<fixtures::TanhClipperFixture>(), 16000.0, 512);
        EXPECT_TRUE (test::waitUntil ([&] { return test::fullPassPublished (inspector); }));
        return test::resultsOf (inspector);
    };

    const auto first = measureWith (7), again = measureWith (7), other = measureWith (8);
    const auto sameSnapshot = [] (const BenchResults& a, const BenchResults& b) {
        return std::memcmp (&a.snapshot, &b.snapshot, sizeof (AnalysisSnapshot)) == 0;
    };

    EXPECT_TRUE (sameSnapshot (*first, *again));
    EXPECT_EQ (first->nullDepthDb, again->nullDepthDb);
    EXPECT_FALSE (sameSnapshot (*first, *other));
}

} // namespace vesperine
