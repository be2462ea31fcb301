/*
 * Drives the editor's timer callback by hand and checks what each tick does to the mode flags,
 * controls, readings, summary, curves and EQ fit. TimerRig stops the real timer and replaces the
 * two hooks through which the editor copies bench records and live snapshots, so a test writes a
 * value into a record, calls tick() and reads the outcome through inside(). Many results depend on
 * tickCount: some work is done every sixth tick, and the live summary is normally computed every
 * thirtieth. The number of ticks between two checks is therefore part of what is tested, and an
 * extra one can change the outcome.
 */
#include "EditorRig.h"

#include "hosting/FakeBenchExecutable.h"
#include "hosting/FixtureFormat.h"
#include "support/MessageLoop.h"
#include "support/ProcessorTestAccess.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace vesperine;
using namespace vesperine::test;

namespace
{

/** An editor whose timer is driven tick by tick, reading known records: the
    main bench's, some chain benches', and the analyser's publication.
*/
struct TimerRig
{
    // The options are given in order: wrapper, no shell, editor opened at once, role. The role is
    // thus set before the editor exists, whereas the tests set the source afterwards.
    explicit TimerRig (Role role = Role::solo, juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
        : rig (EditorRig::Options { wrapper, false, true, role })
    {
        // From here on tickCount moves through tick() alone, even in a test that runs the message
        // loop.
        editor().stopTimer();

        fixtures = new FixtureFormat();
        fixtures->add ("Gain", [] { return std::make_unique<fixtures::GainFixture> (0.5f); });
        processor().getFormatManager().addFormat (fixtures);

        // Replaces the editor's way of reading a bench with a copy of the record the test has
        // prepared, and counts the calls so that a test can show that nothing was read.
        inside (editor()).copyBenchRecord = [this] (const Bench& bench, BenchResults& out) {
            ++benchCopies;
            out = *recordOf (bench);
        };
        inside (editor()).copyLiveSnapshot = [this] (AnalysisSnapshot& out) {
            ++liveCopies;
            out = *live;
        };
    }

    VesperineProcessor& processor() const { return *rig.processor; }
    VesperineEditor& editor() const { return *rig.editor; }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor().timerCallback();
    }

    /** Ticks until the timer's count is a multiple of n (at least one tick). */
    void tickToMultipleOf (int n)
    {
        // Runs at least once, so from a count that is already a multiple it goes on to the next:
        // from 6 with n = 6 it ticks six times, to 12.
        do
            tick();
        while (inside (editor()).tickCount % n != 0);
    }

    void set (const char* id, float value) { rig.setParameter (id, value); }

    void addGain (int chain)
    {
        juce::String error;
        juce::PluginDescription d;
        d.name = "Gain";
        d.pluginFormatName = "Fixture";
        d.fileOrIdentifier = "fixture:Gain";
        // ASSERT_TRUE returns from this helper and not from the calling test, which goes on after
        // the failure is recorded.
        ASSERT_TRUE (processor().addPluginToChain (chain, d, error)) << error;
    }

    /** The record handed out for a chain's bench. */
    BenchResults& chainRecord (int chain)
    {
        // Looking up a new chain inserts a null entry, which is filled just below. The record
        // lives on the heap, so a reference to it stays good when other chains are added.
        auto& record = chainRecords[chain];

        if (record == nullptr)
            record = std::make_unique<BenchResults>();

        return *record;
    }

    // Finds the record by the bench's address. The main bench comes first, then the chains that
    // were given a record, with a check of the index because a record can be prepared for a chain
    // that has no bench. A bench not found gets the empty record, which counts as not measured, so
    // the result is never null.
    const BenchResults* recordOf (const Bench& bench)
    {
        if (&bench == &processor().getBench())
            return main.get();

        for (auto& [chain, record] : chainRecords)
            if ((size_t) chain < inside (processor()).chainBenches().size() && inside (processor()).chainBenches()[(size_t) chain].bench.get() == &bench)
                return record.get();

        return empty.get();
    }

    EditorRig rig;
    FixtureFormat* fixtures = nullptr; // owned by the format manager
    std::unique_ptr<BenchResults> main = std::make_unique<BenchResults>();
    std::unique_ptr<BenchResults> empty = std::make_unique<BenchResults>();
    std::map<int, std::unique_ptr<BenchResults>> chainRecords;
    std::unique_ptr<AnalysisSnapshot> live = std::make_unique<AnalysisSnapshot>();
    int benchCopies = 0, liveCopies = 0;
};

void fillCurve (AnalysisSnapshot& s, float levelDb)
{
    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        s.magnitudeDb[i] = levelDb;
        s.pointValid[i] = 1;
    }
}

/** A +6 dB bell at 1 kHz, Q 1, on the snapshot's curve. */
void fillBell (AnalysisSnapshot& s)
{
    EqFit truth;
    // The curve comes from a single band, so a fit that works should find exactly one band in it.
    truth.bands = { { EqBand::bell, 1000.0f, 6.0f, 1.0f } };

    for (int i = 0; i < AnalysisSnapshot::numCurvePoints; ++i)
    {
        s.magnitudeDb[i] = eqResponseAt (truth, logGridFrequency (i));
        s.pointValid[i] = 1;
    }
}

} // namespace

//==============================================================================
TEST (EditorTimer, ModeFlagsFollowRoleSourceAndPlugin)
{
    // Source 0 is the test bench, 1 is live and 2 is an audio file. The rows show that the role
    // goes first: in role A none of the flags is set even with a plug-in, and role B leaves the
    // bench flag off at source 0. Solo at source 0 counts as the bench once there is a plug-in to
    // measure.
    const struct
    {
        const char* name;
        Role role;
        int source;
        bool plugin;
        bool shows, solo, inputOnly, bench, file;
    } cases[] = {
        { "A", Role::a, 0, true, false, false, false, false, false },
        { "B", Role::b, 0, true, true, false, false, false, false },
        { "Solo without a plug-in", Role::solo, 0, false, true, true, true, false, false },
        { "Solo on the test bench", Role::solo, 0, true, true, true, false, true, false },
        { "Solo live", Role::solo, 1, true, true, true, false, false, false },
        { "Solo on an audio file", Role::solo, 2, true, true, true, false, false, true },
    };

    for (auto& c : cases)
    {
        TimerRig t (c.role);
        t.set (ParameterIds::source, (float) c.source);

        if (c.plugin)
            t.addGain (0);

        t.tick();
        auto& e = t.editor();
        EXPECT_EQ (inside (e).showsMeasurements, c.shows) << c.name;
        EXPECT_EQ (inside (e).solo, c.solo) << c.name;
        EXPECT_EQ (inside (e).inputOnly, c.inputOnly) << c.name;
        EXPECT_EQ (inside (e).fromBench, c.bench) << c.name;
        EXPECT_EQ (inside (e).fromFile, c.file) << c.name;
    }
}

TEST (EditorTimer, OnlyTheBenchsLongViewsAskForLongMeasurements)
{
    TimerRig t;
    t.set (ParameterIds::source, 0.0f);
    t.addGain (0);

    // Views 6, 7 and 8 have one bit each: 1, 2 and 4. Their neighbours 5 and 9 ask for nothing,
    // which pins down both ends of the range.
    const std::pair<int, int> viewsAndMasks[] = { { 0, 0 }, { 5, 0 }, { 6, 1 }, { 7, 2 }, { 8, 4 }, { 9, 0 } };

    for (auto [view, mask] : viewsAndMasks)
    {
        inside (t.editor()).currentView = (MeasurementView) view;
        t.tick();
        EXPECT_EQ (t.processor().getBenchViews(), mask) << "view " << view;
    }

    // Live, and in role A, nothing is asked for, whatever view is open.
    inside (t.editor()).currentView = MeasurementView::reverb;
    t.set (ParameterIds::source, 1.0f);
    t.tick();
    EXPECT_EQ (t.processor().getBenchViews(), 0);

    t.set (ParameterIds::source, 0.0f);
    t.set (ParameterIds::role, (float) Role::a);
    // A leftover request is planted so that the 0 expected below has to come from the ticks and
    // not from an earlier state.
    t.processor().setBenchViews (2);
    // The earlier ticks have copied records, so the counters start again here. In role A three
    // ticks must read neither the bench nor the analyser.
    t.benchCopies = t.liveCopies = 0;
    t.tick (3);
    EXPECT_EQ (t.processor().getBenchViews(), 0);
    EXPECT_EQ (t.benchCopies + t.liveCopies, 0);
}

TEST (EditorTimer, TheBenchOpensOnTheFirstTickAndLeavingItClearsItsState)
{
    TimerRig t;
    auto& e = t.editor();
    t.set (ParameterIds::source, 0.0f);
    t.addGain (0);
    // Reading 12 is not offered on the bench. The tick is expected to drop it from the settings
    // and to keep 0 and 9 in their order.
    t.processor().getEditorSettings().readoutsBench = { 0, 12, 9 };
    t.main->measured = 1;
    t.main->levelChangeDb = -6.0f;
    ASSERT_FALSE (inside (e).fromBench);

    // The first tick finds the plug-in on the bench and brings the controls
    // in line: the ten views, the bench's caption, the graph across the whole
    // width, and only readings the bench offers.
    t.tick();
    ASSERT_TRUE (inside (e).fromBench);
    EXPECT_TRUE (inside (e).hasData);
    EXPECT_EQ (inside (e).shownReadings.levelChangeDb, -6.0f);

    for (auto& tab : inside (e).viewTabs)
        EXPECT_TRUE (tab.isVisible()) << tab.getButtonText();

    EXPECT_EQ (inside (e).testSignalRow.caption, "Live test signal");
    EXPECT_TRUE (inside (e).sideCards[0].isEmpty());
    EXPECT_EQ (t.processor().getEditorSettings().readoutsBench, (std::vector<int> { 0, 9 }));
    const auto benchGraphWidth = inside (e).graphArea.getWidth();

    // Leaves something behind for each thing that leaving the bench must reset: a chain curve, an
    // open view that asks for a long measurement, and live values that differ from the bench's.
    inside (e).chainCurves.push_back ({});
    inside (e).currentView = MeasurementView::reverb;
    inside (t.processor()).comparison().loudnessDifferenceDb = 2.0f;
    inside (t.processor()).comparison().referenceLoudness = -20.0f;
    t.set (ParameterIds::source, 1.0f);
    t.tick();

    EXPECT_FALSE (inside (e).fromBench);
    EXPECT_TRUE (inside (e).chainCurves.empty());
    EXPECT_EQ (t.processor().getBenchViews(), 0);
    EXPECT_FALSE (inside (e).viewTabs[0].isVisible());
    EXPECT_LT (inside (e).graphArea.getWidth(), benchGraphWidth);

    // The readings start again from the live values, and the summary is the
    // live one.
    EXPECT_EQ (inside (e).shownReadings.levelChangeDb, 2.0f);
    EXPECT_EQ (inside (e).summaryText, e.liveSummary (inside (e).shownReadings));
}

TEST (EditorTimer, EachMeasuredChainGivesACurveInChainOrder)
{
    TimerRig t (Role::solo, juce::AudioProcessor::wrapperType_Standalone);
    auto& p = t.processor();
    t.set (ParameterIds::source, 0.0f);

    // Starts at 1 because the processor already has one chain, so four more make five.
    for (int i = 1; i < 5; ++i)
        p.addChain();

    for (int i = 0; i < 5; ++i)
        t.addGain (i);

    p.setPlayedChain (1);
    ASSERT_EQ (p.getChains().size(), 5u);

    // The main bench has a result too, but chain 1, the played one, must not turn up among the
    // chain curves.
    t.main->measured = 1;
    fillCurve (t.chainRecord (0).snapshot, -1.0f);
    fillCurve (t.chainRecord (2).snapshot, -2.0f);
    t.chainRecord (0).measured = 1;
    t.chainRecord (2).measured = 1;
    // Two ways of not being measured: chain 3 has a record that says so, and chain 4 has none and
    // is handed the empty one.
    t.chainRecord (3).measured = 0;
    t.tick();

    // A reference to the editor's own vector, so the size checks further down see later changes.
    auto& curves = inside (t.editor()).chainCurves;
    ASSERT_EQ (curves.size(), 2u);
    const int chainOf[] = { 0, 2 };
    const float levelOf[] = { -1.0f, -2.0f };

    for (size_t k = 0; k < 2; ++k)
    {
        const auto chain = (size_t) chainOf[k];
        EXPECT_EQ (curves[k].name, p.getChains()[chain]->getName());
        EXPECT_EQ (curves[k].colour, p.getChainColours()[chain]);
        EXPECT_TRUE (curves[k].visible);
        EXPECT_EQ (curves[k].opacity, 1.0f);
        EXPECT_EQ (curves[k].magnitudeDb[100], levelOf[k]);
        EXPECT_EQ (curves[k].pointValid[100], 1);
    }

    // A chain measured later joins on the next sixth tick.
    t.chainRecord (3).measured = 1;
    t.tick (4);
    EXPECT_EQ (curves.size(), 2u);
    t.tick();
    // One, four and one ticks make six, and the new curve is still not expected: chain curves are
    // renewed on the first tick and then on the seventh, which starts from a count of 6.
    EXPECT_EQ (inside (t.editor()).tickCount, 6);
    t.tick();
    EXPECT_EQ (curves.size(), 3u);
}

TEST (EditorTimer, SelectorsFollowTheirParametersSilently)
{
    TimerRig t;
    auto& e = t.editor();

    // Counts clicks on the watched buttons. A toggle state set with a notification would arrive
    // here as a click, and a click on a selector could write back to the parameter it is meant to
    // follow.
    struct ClickCounter final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override { ++clicks; }
        int clicks = 0;
    } counter;

    juce::Button* watched[] = { &inside (e).benchButton, &inside (e).liveButton, &inside (e).fileButton, &inside (e).soloButton, &inside (e).preButton,
                                &inside (e).postButton, &inside (e).monitorButtons[0], &inside (e).monitorButtons[1], &inside (e).monitorButtons[2] };

    for (auto* b : watched)
        b->addListener (&counter);

    // Each step moves its parameter to another value and names the one button that must be lit.
    // The monitor buttons are not in the order of the values: value 1 lights the first button and
    // value 0 the second.
    const struct
    {
        const char* id;
        float value;
        juce::Button* on;
        std::vector<juce::Button*> off;
    } cases[] = {
        { ParameterIds::source, 2.0f, &inside (e).fileButton, { &inside (e).benchButton, &inside (e).liveButton } },
        { ParameterIds::source, 1.0f, &inside (e).liveButton, { &inside (e).benchButton, &inside (e).fileButton } },
        { ParameterIds::source, 0.0f, &inside (e).benchButton, { &inside (e).liveButton, &inside (e).fileButton } },
        { ParameterIds::role, 1.0f, &inside (e).postButton, { &inside (e).preButton, &inside (e).soloButton } },
        { ParameterIds::role, 0.0f, &inside (e).preButton, { &inside (e).postButton, &inside (e).soloButton } },
        { ParameterIds::role, 2.0f, &inside (e).soloButton, { &inside (e).preButton, &inside (e).postButton } },
        { ParameterIds::monitor, 1.0f, &inside (e).monitorButtons[0], { &inside (e).monitorButtons[1], &inside (e).monitorButtons[2] } },
        { ParameterIds::monitor, 0.0f, &inside (e).monitorButtons[1], { &inside (e).monitorButtons[0], &inside (e).monitorButtons[2] } },
        { ParameterIds::monitor, 2.0f, &inside (e).monitorButtons[2], { &inside (e).monitorButtons[0], &inside (e).monitorButtons[1] } },
    };

    for (auto& c : cases)
    {
        t.set (c.id, c.value);
        t.tick();
        EXPECT_TRUE (c.on->getToggleState()) << c.id << " " << c.value;

        for (auto* b : c.off)
            EXPECT_FALSE (b->getToggleState()) << c.id << " " << c.value << " " << b->getButtonText();
    }

    EXPECT_EQ (counter.clicks, 0);

    // The counter is destroyed before the rig, so it must be taken off the buttons while both
    // exist.
    for (auto* b : watched)
        b->removeListener (&counter);
}

TEST (EditorTimer, RetryShowsWhileTheBenchProgramHasAProblem)
{
    // A bench program that goes down while measuring: the bench keeps it,
    // stopped, with a problem text until Retry. (A load error is no such
    // state: the bench moves the plug-in into this process at once.)
    FakeBenchExecutable fake ("pid $$\nstatus 'pink noise'\nsleep 0.2\nexit 1\n");
    juce::TemporaryFile bundle ("Lookalike.vst3");
    // The lookalike plug-in is given the path of a real folder, the form a VST3 bundle has on
    // disk.
    ASSERT_TRUE (bundle.getFile().createDirectory());

    TimerRig t;
    auto& p = t.processor();
    // Has to come before the plug-in is hosted, since hosting starts the measurement straight
    // away. The lambda refers to fake, which is declared before the rig and so outlives it.
    p.getBench().setBenchExecutableLocator ([&] { return fake.executable; });
    t.set (ParameterIds::source, 0.0f);

    juce::String error;
    ASSERT_TRUE (p.hostInstance (std::make_unique<Vst3Lookalike> (bundle.getFile().getFullPathName()), error, {})) << error;
    ASSERT_TRUE (p.getBench().isMeasuringInBenchExecutable());
    // Waits for the problem text itself, for at most ten seconds, as the moment at which the
    // program's end is noticed is not fixed. The editor does not tick meanwhile, because its timer
    // is stopped.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return p.getBench().getProblemText().isNotEmpty(); }, 10000));

    // The problem stays the whole time. Retry hides for the live source and has to come back by
    // itself for the file and the bench.
    const std::pair<int, bool> sourcesAndRetry[] = { { 0, true }, { 1, false }, { 2, true }, { 0, true } };

    for (auto [source, shown] : sourcesAndRetry)
    {
        t.set (ParameterIds::source, (float) source);
        t.tick();
        EXPECT_EQ (inside (t.editor()).retryButton.isVisible(), shown) << "source " << source;
        EXPECT_EQ (inside (t.editor()).retryShown, shown) << "source " << source;
    }

    // Without a problem there is nothing to retry.
    TimerRig quiet;
    quiet.set (ParameterIds::source, 0.0f);
    quiet.addGain (0);
    quiet.tick();
    EXPECT_FALSE (inside (quiet.editor()).retryButton.isVisible());
}

TEST (EditorTimer, InputMetersAndTheSignalLamp)
{
    // Solo without a plug-in: the input meters, copied every sixth tick.
    TimerRig t;
    auto& e = t.editor();
    auto& meters = inside (t.processor()).meters();
    meters.inputRmsDb = -50.0f;
    meters.inputPeakDb = -0.05f;
    t.tick();
    EXPECT_EQ (inside (e).inputMeters[2], -50.0f);
    EXPECT_TRUE (inside (e).readoutStrip.signalPresent);
    EXPECT_TRUE (e.readingFor (Rd::peak).valid);
    // A peak of -0.05 dB is just short of full scale and is expected to give warning level 2.
    EXPECT_EQ (e.readingFor (Rd::peak).warning, 2);
    // Nothing is hosted, so there is no latency to report.
    EXPECT_FALSE (e.readingFor (Rd::latencySamples).valid);

    meters.inputRmsDb = -110.0f;
    // Ticks two to six keep the old meters. The seventh, run next, copies the new ones and puts
    // the lamp out.
    t.tick (5);
    EXPECT_EQ (inside (e).inputMeters[2], -50.0f);
    EXPECT_TRUE (inside (e).readoutStrip.signalPresent);
    t.tick();
    EXPECT_EQ (inside (e).inputMeters[2], -110.0f);
    EXPECT_FALSE (inside (e).readoutStrip.signalPresent);

    // Role B: lit while A's signal arrives with some level in it.
    TimerRig b (Role::b);
    auto& link = inside (b.processor()).linkEndpoint();
    // The level would be enough to light the lamp, so what keeps it dark at first is the link not
    // being fresh.
    inside (b.processor()).comparison().referenceLoudness = -60.0f;
    link.linkFresh = false;
    b.tick();
    EXPECT_FALSE (inside (b.editor()).hasData);
    EXPECT_FALSE (inside (b.editor()).readoutStrip.signalPresent);

    link.linkFresh = true;
    b.tick();
    EXPECT_TRUE (inside (b.editor()).hasData);
    EXPECT_TRUE (inside (b.editor()).readoutStrip.signalPresent);

    inside (b.processor()).comparison().referenceLoudness = -75.0f;
    // Moved along with the target. Otherwise four ticks of smoothing from -60 towards -75 would
    // get to about -64.3 only, and the check would depend on the smoothing.
    inside (b.editor()).smoothedReadings.inputLufs = -75.0f;
    b.tickToMultipleOf (6);
    EXPECT_FALSE (inside (b.editor()).readoutStrip.signalPresent);
}

TEST (EditorTimer, ReadingsAreSmoothedAndShownEverySixthTick)
{
    TimerRig t;
    t.set (ParameterIds::source, 1.0f);
    t.addGain (0);
    auto& e = t.editor();
    auto& comparison = inside (t.processor()).comparison();
    comparison.referenceLoudness = -20.0f;
    // The first reading is taken as it is, with no run-up from a default value.
    t.tick();
    EXPECT_EQ (inside (e).shownReadings.inputLufs, -20.0f);

    comparison.referenceLoudness = -10.0f;
    t.tick();
    // Each tick covers 8 percent of the remaining distance, so one tick takes -20 to -19.2. The
    // shown value waits for the sixth tick.
    EXPECT_FLOAT_EQ (inside (e).smoothedReadings.inputLufs, -20.0f + 10.0f * 0.08f);
    EXPECT_EQ (inside (e).shownReadings.inputLufs, -20.0f);

    t.tickToMultipleOf (6);
    EXPECT_EQ (inside (e).shownReadings.inputLufs, inside (e).smoothedReadings.inputLufs);
    // After five steps the smoothed value is -10 - 10 x 0.92^5, about -16.6. The shown readings
    // change on the tick that brings the count to 6, unlike the meters and chain curves, which
    // wait for the next one.
    EXPECT_GT (inside (e).shownReadings.inputLufs, -19.0f);
}

TEST (EditorTimer, LiveSummaryChangesOnlyOnASecondAppearance)
{
    TimerRig t;
    t.set (ParameterIds::source, 1.0f);
    t.addGain (0);
    auto& e = t.editor();
    auto& comparison = inside (t.processor()).comparison();
    t.live->latencyFound = 1;
    comparison.referenceLoudness = comparison.processedLoudness = -20.0f;

    // Readings that hold still, so each 30-tick computation sees exactly them.
    auto hold = [&] (float levelChangeDb, float levelDb) {
        comparison.loudnessDifferenceDb = levelChangeDb;
        comparison.referenceLoudness = comparison.processedLoudness = levelDb;
        // Target and smoothed value are set alike, so the smoothing has no distance left to cover
        // and the text cannot drift between two computations.
        inside (e).smoothedReadings.levelChangeDb = levelChangeDb;
        inside (e).smoothedReadings.inputLufs = inside (e).smoothedReadings.outputLufs = levelDb;
    };
    // Builds the expected wording from the readings shown now with just the level change replaced,
    // so the test does not depend on the exact text.
    auto textFor = [&] (float levelChangeDb) {
        auto r = inside (e).shownReadings;
        r.levelChangeDb = levelChangeDb;
        return e.liveSummary (r);
    };

    hold (0.0f, -20.0f);
    t.tick();
    const auto flat = inside (e).summaryText;
    ASSERT_TRUE (flat.isNotEmpty());
    ASSERT_EQ (flat, textFor (0.0f));
    const auto louder = textFor (6.0f), quieter = textFor (-6.0f);
    // The three texts must differ from one another, or the checks below would hold without showing
    // anything.
    ASSERT_NE (louder, flat);
    ASSERT_NE (quieter, flat);
    ASSERT_NE (louder, quieter);

    // Two new texts in turn never replace the shown one.
    for (auto change : { 6.0f, -6.0f, 6.0f, -6.0f })
    {
        hold (change, -20.0f);
        // One computation per round. Each brings a text other than the one before it, so no
        // candidate comes up twice running and the flat text stays.
        t.tickToMultipleOf (30);
        EXPECT_EQ (inside (e).summaryText, flat) << change;
    }

    // A new text that comes out twice in a row does.
    hold (6.0f, -20.0f);
    // The last candidate was the quieter text, so this counts as the first appearance of the
    // louder one. The next computation, 30 ticks on, is its second and makes the change.
    t.tickToMultipleOf (30);
    EXPECT_EQ (inside (e).summaryText, flat);
    t.tickToMultipleOf (30);
    EXPECT_EQ (inside (e).summaryText, louder);

    // Below -70 dB the summary follows every computation.
    hold (-6.0f, -80.0f);
    // Six ticks are enough here, with neither the wait for the thirtieth nor a second appearance.
    t.tickToMultipleOf (6);
    EXPECT_EQ (inside (e).summaryText, e.liveSummary (inside (e).shownReadings));
    EXPECT_NE (inside (e).summaryText, louder);
}

TEST (EditorTimer, HarmonicsCleanHasHysteresis)
{
    TimerRig t;
    t.set (ParameterIds::source, 1.0f);
    t.addGain (0);
    t.live->harmonicsValid = 1;
    // The noise floor and the other harmonics are put far below the values tried, so the one
    // harmonic changed in the loop decides the result.
    t.live->noiseFloorDb = -200.0f;
    std::fill (std::begin (t.live->harmonicDb), std::end (t.live->harmonicDb), -250.0f);
    t.live->harmonicDb[0] = 0.0f; // the fundamental

    // The order matters, as the answer depends on the one before. -121 turns the flag on, -115
    // keeps it on and -113 turns it off. -119 then does not bring it back, although the higher
    // -115 was still clean a moment earlier.
    const std::pair<float, bool> steps[] = { { -110.0f, false }, { -121.0f, true }, { -115.0f, true }, { -113.0f, false }, { -119.0f, false } };

    for (auto [harmonicDb, clean] : steps)
    {
        t.live->harmonicDb[2] = harmonicDb;
        t.tick();
        EXPECT_EQ (inside (t.editor()).harmonicsClean, clean) << harmonicDb;
    }
}

TEST (EditorTimer, TheEqFitFollowsEachNewResult)
{
    // Live: the first tick with data fits at once.
    TimerRig live;
    live.set (ParameterIds::source, 1.0f);
    live.addGain (0);
    fillBell (*live.live);
    live.tick();
    // The generation follows bench publications and file steps. A live fit leaves it at 0.
    EXPECT_EQ (inside (live.editor()).fitGeneration, 0);
    EXPECT_TRUE (inside (live.editor()).eqFit.valid);
    EXPECT_EQ (inside (live.editor()).eqFit.bands.size(), 1u);

    // Bench: a new fit with each new publication of the record, not before.
    TimerRig t;
    t.set (ParameterIds::source, 0.0f);
    t.addGain (0);
    auto& e = t.editor();
    t.main->measured = 1;
    t.main->publication = 5;
    fillCurve (t.main->snapshot, -3.0f);
    t.tick();
    EXPECT_EQ (inside (e).fitGeneration, 5);
    EXPECT_TRUE (inside (e).eqFit.valid);
    // A flat curve needs no bands: the fit puts the whole -3 dB into its level.
    EXPECT_TRUE (inside (e).eqFit.bands.empty());
    EXPECT_FLOAT_EQ (inside (e).eqFit.levelDb, -3.0f);

    // The curve changes but the publication number stays at 5, so the editor must keep the old
    // fit. Raising the number to 6 below is what sets off the new one.
    fillBell (t.main->snapshot);
    t.tick();
    EXPECT_TRUE (inside (e).eqFit.bands.empty());

    t.main->publication = 6;
    t.tick();
    EXPECT_EQ (inside (e).fitGeneration, 6);
    EXPECT_EQ (inside (e).eqFit.bands.size(), 1u);
    EXPECT_EQ (inside (e).summaryText, e.benchSummary());
}

TEST (EditorTimer, AnAudioFileIsShownFromItsOwnBlock)
{
    TimerRig t;
    auto& e = t.editor();
    t.set (ParameterIds::source, 2.0f);
    t.addGain (0);
    // A complete bench result is put in place as a decoy. With the file as source and no valid
    // file block, neither its curve nor a summary may appear.
    t.main->measured = 1;
    fillCurve (t.main->snapshot, -1.0f);

    // The bench's own result is not the file's.
    t.tick();
    ASSERT_TRUE (inside (e).fromFile);
    EXPECT_FALSE (inside (e).hasData);
    EXPECT_TRUE (inside (e).summaryText.isEmpty());
    EXPECT_EQ (inside (e).shownSnapshot.pointValid[10], 0);

    auto& file = t.main->audioFile;
    file.valid = 1;
    // The file block has its own counter, and the fit generation takes its value, 3, in place of
    // the bench's publication.
    file.sequence = 3;
    file.levelChangeDb = 2.0f;
    file.inputLufs = file.outputLufs = -18.0f;
    fillCurve (file.snapshot, -5.0f);
    t.tick();
    EXPECT_TRUE (inside (e).hasData);
    EXPECT_EQ (inside (e).shownSnapshot.magnitudeDb[10], -5.0f);
    EXPECT_EQ (inside (e).shownReadings.levelChangeDb, 2.0f);
    EXPECT_EQ (inside (e).fitGeneration, 3);
    EXPECT_FLOAT_EQ (inside (e).eqFit.levelDb, -5.0f);
    const auto firstSummary = inside (e).summaryText;
    EXPECT_EQ (firstSummary, e.liveSummary (inside (e).shownReadings));

    // The summary and readings wait for the file's next step, then take its readings whole.
    file.levelChangeDb = -4.0f;
    // The level in the block has changed while sequence is still 3, so two more ticks must alter
    // nothing.
    t.tick (2);
    EXPECT_EQ (inside (e).summaryText, firstSummary);
    EXPECT_EQ (inside (e).shownReadings.levelChangeDb, 2.0f);

    file.sequence = 4;
    t.tick();
    // -4.0 arrives in one tick. Smoothed like a live reading, it would have moved from 2.0 to
    // 1.52.
    EXPECT_EQ (inside (e).shownReadings.levelChangeDb, -4.0f);
    EXPECT_EQ (inside (e).summaryText, e.liveSummary (inside (e).shownReadings));
}
