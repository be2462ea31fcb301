#include <gtest/gtest.h>

#include "engine/ExtraMeasurements.h"

#include <string>

using namespace vesperine;

namespace
{
/** Stages that write their initial into a log and succeed unless told otherwise. */
struct StageLog
{
    std::string log;
    bool hammersteinResult = true, impulseResult = true, timingResult = true;
    float lastLevel = 0.0f;

    ExtraMeasurements::Stages stages()
    {
        return { [this] (float level) { log += "H"; lastLevel = level; return hammersteinResult; },
                 [this] { log += "I"; return impulseResult; },
                 [this] { log += "T"; return timingResult; } };
    }

    std::string take() { return std::exchange (log, {}); }
};
} // namespace

TEST (ExtraMeasurements, NothingRunsWhileNoViewAsks)
{
    ExtraMeasurements extras;
    StageLog stages;

    for (int generation = 1; generation <= 3; ++generation)
    {
        EXPECT_FALSE (extras.isDue (generation));
        EXPECT_TRUE (extras.measure (generation, stages.stages()));
    }

    EXPECT_EQ (stages.take(), "");

    // Opening the reverb view wakes the thread and makes only the impulse response due.
    EXPECT_TRUE (extras.setViews (ExtraMeasurements::impulseResponseView, 0.0f));
    EXPECT_TRUE (extras.isDue (3));
    EXPECT_TRUE (extras.measure (3, stages.stages()));
    EXPECT_EQ (stages.take(), "I");
    EXPECT_FALSE (extras.isDue (3));
}

TEST (ExtraMeasurements, EachRunsOncePerGenerationInAFixedOrder)
{
    ExtraMeasurements extras;
    StageLog stages;
    extras.setViews (7, -12.0f);

    EXPECT_TRUE (extras.measure (4, stages.stages()));
    EXPECT_EQ (stages.take(), "HIT");
    EXPECT_FALSE (extras.isDue (4));
    EXPECT_TRUE (extras.measure (4, stages.stages()));
    EXPECT_EQ (stages.take(), "") << "nothing changed: nothing runs";

    EXPECT_TRUE (extras.measure (5, stages.stages()));
    EXPECT_EQ (stages.take(), "HIT") << "a new generation makes every open extra due";
}

TEST (ExtraMeasurements, LevelOnlyChangeRerunsOnlyTheHammersteinModel)
{
    ExtraMeasurements extras;
    StageLog stages;
    extras.setViews (7, -12.0f);
    extras.measure (2, stages.stages());
    stages.take();

    // 0.0005 dB is stored but neither wakes nor marks anything.
    EXPECT_FALSE (extras.setViews (7, -12.0005f));
    EXPECT_FLOAT_EQ (extras.getHammersteinLevelDbfs(), -12.0005f);
    EXPECT_FALSE (extras.isDue (2));

    // 0.01 dB marks the model alone, which then measures at the new level.
    EXPECT_TRUE (extras.setViews (7, -12.01f));
    EXPECT_TRUE (extras.isDue (2));
    EXPECT_TRUE (extras.measure (2, stages.stages()));
    EXPECT_EQ (stages.take(), "H");
    EXPECT_FLOAT_EQ (stages.lastLevel, -12.01f);
    EXPECT_FALSE (extras.isDue (2));

    // Even an interrupted model clears the mark; the next full pass measures it.
    EXPECT_TRUE (extras.setViews (7, -6.0f));
    stages.hammersteinResult = false;
    EXPECT_FALSE (extras.measure (2, stages.stages()));
    EXPECT_EQ (stages.take(), "H");
    EXPECT_FALSE (extras.isDue (2));
    EXPECT_TRUE (extras.isDue (3));
}

TEST (ExtraMeasurements, AnInterruptedExtraStopsTheRestAndRunsAgainAfterTheNextFullPass)
{
    ExtraMeasurements extras;
    StageLog stages;
    extras.setViews (7, 0.0f);

    stages.impulseResult = false;
    EXPECT_FALSE (extras.measure (3, stages.stages()));
    EXPECT_EQ (stages.take(), "HI") << "processing time is not attempted";
    EXPECT_EQ (extras.hammersteinGeneration, 3);
    EXPECT_EQ (extras.impulseGeneration, 0);
    EXPECT_EQ (extras.timingGeneration, 0);

    stages.impulseResult = true;
    EXPECT_TRUE (extras.measure (4, stages.stages()));
    EXPECT_EQ (stages.take(), "HIT");
}

TEST (ExtraMeasurements, QuickPassModelCountsForItsGenerationWhateverItReturns)
{
    ExtraMeasurements extras;
    StageLog stages;

    extras.measureAfterQuickPass (6, [&] (float) { stages.log += "H"; return true; });
    EXPECT_EQ (stages.take(), "") << "view closed";

    extras.setViews (ExtraMeasurements::hammersteinView, 0.0f);
    extras.measureAfterQuickPass (6, [&] (float) { stages.log += "H"; return false; });
    EXPECT_EQ (stages.take(), "H");
    EXPECT_EQ (extras.hammersteinGeneration, 6);

    EXPECT_TRUE (extras.measure (6, stages.stages()));
    EXPECT_EQ (stages.take(), "") << "the full pass of the same generation does not repeat it";
}
