// The editor run whole: a real processor hosting the VST3 fixture (a plain
// 0.5 gain), measured by the real bench program as the processor's timer
// drives it, and the editor's timer ticked by hand until the results are on
// screen; then the live source with a signal played through.

#include "EditorRig.h"

#include "support/MessageLoop.h"
#include "ui/controls/Palette.h"
#include "ui/editor/PluginWindows.h"
#include "support/ProcessorTestAccess.h"
#include "support/VesperineEditorTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace vesperine::test
{

namespace
{
constexpr float fixtureGainDb = -6.02f; // the fixture's gain of 0.5
constexpr int blockSize = 512;

/** The editor as the screen shows it, written as a PNG into the build tree. */
juce::Image screenshot (VesperineEditor& editor, const juce::String& name)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }

    const auto file = juce::File (VESPERINE_SCREENSHOT_DIR).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}

/** The share of an area's pixels that are not its most common colour: an
    empty card (its fill, a frame, a title) stays well under a drawn plot.
*/
double drawnShare (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    int most = 0;
    for (const auto& [colour, n] : counts)
        most = juce::jmax (most, n);

    const auto total = area.getWidth() * area.getHeight();
    return total > 0 ? 1.0 - (double) most / (double) total : 0.0;
}

/** A Solo processor hosting the VST3 fixture in its played chain, its bench
    started on the real bench program, and an editor whose timer the test
    ticks itself.
*/
struct MeasuringRig
{
    explicit MeasuringRig (EditorRig::Options options = { .openEditor = false, .role = Role::solo })
        : rig (options)
    {
        auto& p = *rig.processor;
        p.prepareToPlay (48000.0, blockSize);
        p.getBench().setBenchExecutableLocator ([] { return juce::File (VESPERINE_BENCH_EXECUTABLE); });

        juce::String error;
        description = pluginInFile (p.getFormatManager(), juce::File (VESPERINE_FIXTURE_VST3), error);
        loaded = description != nullptr && p.addPluginToChain (0, *description, error);
        loadError = error;

        rig.openEditor();
        rig.editor->stopTimer();
    }

    VesperineEditor& editor() const { return *rig.editor; }
    VesperineProcessor& processor() const { return *rig.processor; }

    /** One editor tick after a tick's time of the message loop (the
        processor's own timer, the bench's link).
    */
    void tick() const
    {
        runMessageLoopFor (33);
        editor().timerCallback();
    }

    /** Ticks until the condition holds or timeoutMs have passed. */
    template <typename Condition>
    bool tickUntil (Condition condition, int timeoutMs) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            tick();

            if (condition())
                return true;
        }

        return false;
    }

    EditorRig rig;
    std::unique_ptr<juce::PluginDescription> description;
    bool loaded = false;
    juce::String loadError;
};

const char* const tabNames[] = { "Magnitude", "Phase", "Harmonics", "Settings", "Dynamics",
                                 "Levels", "Hammerstein", "Reverb", "Performance", "Waveshape" };
} // namespace

//==============================================================================
TEST (EditorWhole, TheBenchProgramsResultsOfTheGainFixtureFillEveryTab)
{
    MeasuringRig m;
    ASSERT_TRUE (m.loaded) << m.loadError;
    auto& e = m.editor();
    auto& p = m.processor();
    m.rig.setParameter (ParameterIds::source, 0.0f);

    ASSERT_TRUE (p.getBench().isMeasuringInBenchExecutable());
    ASSERT_TRUE (m.tickUntil ([&] {
        return inside (e).hasData && inside (e).shownResults.preliminary == 0 && inside (e).shownResults.publication >= 2
            && inside (e).summaryText.isNotEmpty();
    },
                              90000))
        << "no settled bench result reached the editor; problem: " << p.getBench().getProblemText();

    EXPECT_TRUE (inside (e).fromBench);
    EXPECT_FALSE (inside (e).retryShown);

    // What the strip reads for a plain gain: the gain itself and no delay.
    for (int i = 0; i < 12; ++i)
        m.tick();

    const auto level = e.readingFor (Rd::levelChange);
    EXPECT_TRUE (level.valid);
    EXPECT_NEAR (level.value, fixtureGainDb, 0.1f);
    const auto latency = e.readingFor (Rd::latencySamples);
    EXPECT_TRUE (latency.valid);
    EXPECT_EQ (latency.value, 0.0f);
    EXPECT_TRUE (inside (e).summaryText.contains ("6.0 dB")) << inside (e).summaryText;

    // The timer's fit of a flat response reaches the response view: no bands,
    // its level the gain.
    EXPECT_TRUE (inside (e).eqFit.valid);
    EXPECT_TRUE (inside (e).eqFit.bands.empty());
    EXPECT_NEAR (inside (e).eqFit.levelDb, fixtureGainDb, 0.1f);

    // Each tab, once what it shows has been measured: the settings view after
    // a setting is chosen, the long measurements after the tab asked for them.
    const auto& r = inside (e).shownResults;
    const std::map<int, std::function<bool()>> measuredFor {
        { 3, [&] { return r.settingSweep.stepCount > 0 && r.settingSweep.stepsDone == r.settingSweep.stepCount; } },
        { 6, [&] { return r.hammerstein.valid != 0; } },
        { 7, [&] { return r.reverb.valid != 0; } },
        { 8, [&] { return r.performance.valid != 0; } },
    };

    for (int view = 0; view < 10; ++view)
    {
        SCOPED_TRACE (tabNames[view]);
        EXPECT_TRUE (inside (e).viewTabs[(size_t) view].isVisible());
        inside (e).viewTabs[(size_t) view].triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (e).currentView == (MeasurementView) view; }, 3000));

        if (view == 3)
        {
            for (int i = 0; i < inside (e).sweepParameterBox.getNumItems(); ++i)
                if (inside (e).sweepParameterBox.getItemText (i) == "Amount")
                    inside (e).sweepParameterBox.setSelectedItemIndex (i, juce::sendNotificationSync);

            ASSERT_EQ (p.getEditorSettings().sweepParameterName, "Amount");
        }

        if (const auto measured = measuredFor.find (view); measured != measuredFor.end())
            EXPECT_TRUE (m.tickUntil (measured->second, 120000));
        else
            m.tick();

        const auto image = screenshot (e, "editor-whole-tab-" + juce::String (view));
        const auto body = inside (e).graphArea.withTop (inside (e).tabsArea.getBottom() + 40).withBottom (inside (e).toolbarArea.getY());
        EXPECT_GT (drawnShare (image, body), 0.05);

        // What the views drew from is this paint's copy.
        EXPECT_EQ ((int) inside (e).viewState.view, view);
        EXPECT_TRUE (inside (e).viewState.onBench);
        EXPECT_TRUE (inside (e).viewState.hasData);
        EXPECT_EQ (inside (e).viewState.showEqFit, p.getEditorSettings().showEqFit);

        // The harmonics view's hover read-out answers over the plot it drew.
        if (view == 2)
        {
            const auto plot = inside (e).viewState.distortionSweepPlotArea;
            ASSERT_FALSE (plot.isEmpty());
            EXPECT_TRUE (e.tooltipAt (plot.getCentre().roundToInt()).contains ("Hz"));
        }
    }

    // Back on the response: a stored curve reaches the views and the exports,
    // and a zoom stays through ticks and paints.
    inside (e).viewTabs[0].triggerClick();
    inside (e).storeButton.triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (e).currentView == MeasurementView::response && p.getStoredCurves().size() == 1; }, 3000));
    EXPECT_EQ (p.getStoredCurves()[0].name, "Vesperine Fixture 1");

    screenshot (e, "editor-whole-stored");
    const auto plot = inside (e).viewState.responsePlotArea;
    ASSERT_TRUE (PlotNavigation::wheel (inside (e).viewState, plot.getCentre(), 1.0f, false, true));
    const auto zoomed = std::pair (inside (e).viewState.fLow, inside (e).viewState.fHigh);
    m.tick();
    screenshot (e, "editor-whole-zoomed");

    ASSERT_EQ (inside (e).viewState.storedCurves.size(), 1u);
    EXPECT_EQ (inside (e).viewState.storedCurves[0], &p.getStoredCurves()[0]);
    const auto curves = e.collectCurves();
    EXPECT_TRUE (std::any_of (curves.begin(), curves.end(), [] (const CurveRef& c) { return c.name == "Vesperine Fixture 1"; }));
    EXPECT_EQ (std::pair (inside (e).viewState.fLow, inside (e).viewState.fHigh), zoomed);
    EXPECT_GT (inside (e).viewState.fLow, 20.0);
}

TEST (EditorWhole, LiveSignalThroughTheFixtureReachesTheViewsAndTheStrip)
{
    MeasuringRig m;
    ASSERT_TRUE (m.loaded) << m.loadError;
    auto& e = m.editor();
    auto& p = m.processor();
    m.rig.setParameter (ParameterIds::source, 1.0f);
    p.getAnalyzer().startThread();

    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()),
                                     blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);

    // About real time: a block of noise at -20 dBFS RMS every tick's worth of
    // message loop, so that the analyser keeps up.
    const auto played = m.tickUntil ([&] {
        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            for (int ch = 0; ch < juce::jmin (2, buffer.getNumChannels()); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.17f);

            p.processBlock (buffer, midi);
        }

        const auto level = e.readingFor (Rd::levelChange);
        const auto& valid = inside (e).shownSnapshot.pointValid;
        return inside (e).hasData && inside (e).shownSnapshot.latencyFound != 0 && level.valid
            && std::abs (level.value - fixtureGainDb) < 0.2f
            && std::count_if (std::begin (valid), std::end (valid), [] (auto v) { return v != 0; }) > 100 && ! inside (e).summaryText.startsWith ("Play some");
    },
                                     30000);

    ASSERT_TRUE (played) << "level change " << e.readingFor (Rd::levelChange).value << ", summary " << inside (e).summaryText;
    EXPECT_TRUE (inside (e).summaryText.contains ("6.0 dB")) << inside (e).summaryText;
    EXPECT_FALSE (inside (e).fromBench);
    EXPECT_EQ (e.readingFor (Rd::latencySamples).value, 0.0f);
    EXPECT_TRUE (inside (e).summaryText.isNotEmpty());
    EXPECT_TRUE (inside (e).readoutStrip.signalPresent);

    const auto image = screenshot (e, "editor-whole-live");
    EXPECT_GT (drawnShare (image, inside (e).graphArea), 0.02);
    for (const auto& card : inside (e).sideCards)
        EXPECT_GT (drawnShare (image, card), 0.01) << card.toString();

    p.getAnalyzer().stopThread (3000);
}

//==============================================================================
TEST (EditorWhole, TwoIdenticalChainsCancelAndAreSaidTo)
{
    // The standalone program's two chains, each the VST3 fixture, one
    // subtracted from the other: their difference is silence, which is the
    // news, not a plug-in to describe.
    MeasuringRig m ({ .wrapper = juce::AudioProcessor::wrapperType_Standalone, .openEditor = false, .role = Role::solo });
    ASSERT_TRUE (m.loaded) << m.loadError;
    auto& e = m.editor();
    auto& p = m.processor();
    m.rig.setParameter (ParameterIds::source, 0.0f);

    juce::String error;
    p.addChain();
    ASSERT_TRUE (p.addPluginToChain (1, *m.description, error)) << error;
    p.setChainMode (ChainMode::difference);
    ASSERT_NE (inside (p).difference(), nullptr);

    const auto cancelled = juce::String::fromUTF8 ("The two chains cancel: their difference is silent, below −120 dBFS.");
    ASSERT_TRUE (m.tickUntil ([&] {
        return inside (e).hasData && inside (e).shownResults.preliminary == 0 && inside (e).shownResults.publication >= 2 && inside (e).summaryText == cancelled;
    },
                              90000))
        << "summary: " << inside (e).summaryText << "; problem: " << p.getBench().getProblemText();

    const auto& r = inside (e).shownResults;
    EXPECT_EQ (r.outputSilent, 1);
    EXPECT_EQ (r.stepResponse.valid, 0);

    // No figure of the floor on the strip.
    for (auto id : { Rd::imdSmpte, Rd::imdTwinTone, Rd::stepGainReduction, Rd::attack, Rd::release, Rd::thd,
                     Rd::levelChange, Rd::nullDepth, Rd::polarity })
        EXPECT_FALSE (e.readingFor (id).valid) << (int) id;

    screenshot (e, "editor-difference-cancelled");
    inside (e).viewTabs[4].triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return inside (e).currentView == MeasurementView::dynamics; }, 3000));
    m.tick();
    screenshot (e, "editor-difference-cancelled-dynamics");
}

} // namespace vesperine::test
