/*
 * Checks which tooltip editorTooltip gives for a pointer position, by placing a pointer on a
 * made-up editor layout and comparing the returned text. TipCase holds the layout and the state
 * that the lookup reads; a test changes that state, asks through at(), and compares either the
 * title line or the whole text. Many points sit inside several rectangles at once, so the expected
 * answers also pin the order in which areas are tried. Each test builds its own TipCase, but
 * within a test changes carry over from one check to the next unless a line sets them back.
 */
#include "ui/editor/EditorTooltips.h"

#include "results/ReadoutTestSupport.h"

#include <functional>

namespace vesperine
{
namespace
{

/** The editor at 1080 wide: the main card at (12, 60, 800, 600) with its
    response plot and spectrum plot recorded inside, and the live cards beside.
*/
struct TipCase
{
    // The plots cover x 30 to 790, the upper one y 130 to 330 and the lower one y 340 to 540. The
    // main card runs on to y 660, so a point such as (400, 620) is on the card but on neither
    // plot. The live cards start at x 1000, which leaves a gap from 812 where no card lies.
    TipCase()
    {
        state->responsePlotArea = { 30.0f, 130.0f, 760.0f, 200.0f };
        state->spectrumPlotArea = { 30.0f, 340.0f, 760.0f, 200.0f };
        in.mainCard = { 12, 60, 800, 600 };
        in.liveCards = { juce::Rectangle<int> { 1000, 60, 201, 200 }, { 1000, 272, 201, 200 }, { 1000, 484, 201, 176 } };
        in.status = "The plugin cuts the highs.";
    }

    // Asks afresh on each call, so a change made to the state or the inputs just before is what
    // the answer reflects.
    juce::String at (int x, int y) const { return editorTooltip (in, { x, y }); }

    /** The bench: no live cards. */
    void bench (MeasurementView view)
    {
        // Sets only the mode, the view and the cards. dynamicsMode, pluginProblem and the plot
        // rectangles keep whatever an earlier step gave them, so a test that cares must set them
        // itself.
        state->onBench = true;
        state->view = view;
        in.liveCards = {};
    }

    // Must stay declared above the inputs: members are initialised in declaration order, and the
    // inputs are built from the object this points to.
    std::unique_ptr<ViewState> state = std::make_unique<ViewState>();
    TooltipInputs in { *state };
};

juce::String title (const juce::String& tip)
{
    // Without a newline the whole string comes back, so an empty tooltip gives an empty title.
    // That is why rows expecting "" can be compared through title() as well.
    return tip.upToFirstOccurrenceOf ("\n", false, false);
}

TEST (EditorTooltips, TapInstanceShowsNone)
{
    TipCase c;
    // The other tests leave this flag as TipCase builds it and do get tooltips; clearing it has to
    // silence all of them.
    c.in.notRoleA = false;

    // One point each for the header band, the upper plot's caption line, the first live card and
    // the card frame. With the flag left alone, each of these has a text on the live surface.
    for (const auto p : { juce::Point<int> { 20, 70 }, { 400, 135 }, { 1050, 100 }, { 400, 620 } })
        EXPECT_EQ (c.at (p.x, p.y), "") << p.toString();
}

TEST (EditorTooltips, LiveSurfaceAnswersByArea)
{
    TipCase c;

    // An empty expectedTitle means that no tooltip may appear at that point.
    struct Row
    {
        const char* name;
        juce::Point<int> pointer;
        bool probe;
        const char* expectedTitle;
    };

    // The upper plot starts at y 130. At y 135 the pointer is on its caption line and gets the
    // card's help; at y 148 it is in the body and gets nothing, so the border between the two lies
    // somewhere in those 13 pixels.
    for (const auto& row : {
             Row { "header band", { 20, 70 }, false, "Verdict" },
             Row { "main plot's caption line", { 400, 135 }, false, "Transfer function" },
             Row { "caption line with a probe sine", { 400, 135 }, true, "Output spectrum" },
             Row { "main plot's body", { 400, 148 }, false, "" },
             Row { "lower plot's body", { 400, 400 }, true, "" },
             Row { "card frame below the plots", { 400, 620 }, false, "Transfer function" },
             Row { "first live card", { 1050, 100 }, false, "Static curve" },
             Row { "second live card", { 1050, 300 }, false, "Dynamic curve" },
             Row { "third live card", { 1050, 500 }, false, "Harmonics" },
             Row { "gap between the cards", { 900, 300 }, false, "" },
         })
    {
        // Set on every row, so that a probe row can't leak into the next one.
        c.state->snapshot.probeOn = row.probe ? 1 : 0;
        EXPECT_EQ (title (c.at (row.pointer.x, row.pointer.y)), row.expectedTitle) << row.name;
    }

    // The body under the title is the status line as given. With an empty status the title and its
    // newline still stand.
    EXPECT_EQ (c.at (20, 70), "Verdict\nThe plugin cuts the highs.");
    c.in.status = {};
    EXPECT_EQ (c.at (20, 70), "Verdict\n");

    // The third card's title is "Harmonics" with and without the probe, so the table above can't
    // tell the two texts apart. These checks look into the body instead.
    c.state->snapshot.probeOn = 1;
    EXPECT_TRUE (c.at (1050, 500).contains ("of the probe"));
    c.state->snapshot.probeOn = 0;
    EXPECT_TRUE (c.at (1050, 500).contains ("below your music"));
}

TEST (EditorTooltips, MostlyAddedAreasComeBeforeReadoutsAndCardHelp)
{
    TipCase c;
    // Spans x 300 to 350 and y 130 to 530, so it overlaps both plots. x 310 is inside it and x 400
    // is outside, which the checks below use to switch between the area and what lies under it.
    c.state->mostlyAddedAreas = { { 300.0f, 130.0f, 50.0f, 400.0f } };

    EXPECT_EQ (title (c.at (310, 135)), "Mostly added"); // caption line: rule 2 leaves it
    EXPECT_EQ (c.at (310, 200), "");                     // inside the plot's body rule 2 answers first

    // On a bench view from 3 on the area is tested before the view's read-out.
    c.bench (MeasurementView::levels);
    c.state->levelMapResponseArea = { 30.0f, 130.0f, 760.0f, 200.0f };
    // One recorded point, marked as done, is enough for a read-out: with nothing else to choose
    // from, the pointer in the middle of the plot reads that point's 20 Hz.
    c.state->results->levelMap.count = c.state->results->levelMap.done = 1;
    c.state->results->levelMap.frequencyHz[0] = 20.0f;
    // Both rectangles contain (310, 200), so the order decides and the area wins. At x 400 only
    // the level map's plot is left, and its read-out answers.
    EXPECT_EQ (title (c.at (310, 200)), "Mostly added");
    EXPECT_EQ (title (c.at (400, 200)), "20.0 Hz");
}

TEST (EditorTooltips, BenchHeaderTabStripAndViewHelp)
{
    TipCase c;

    struct Row
    {
        MeasurementView view;
        std::uint8_t dynamicsMode;
        const char* expectedTitle;
    };

    // The tab strip's margin, where no tab button takes the pointer.
    for (const auto& row : { Row { MeasurementView::response, 0, "Frequency response" },
                             Row { MeasurementView::settingSweep, 0, "Settings" },
                             Row { MeasurementView::dynamics, 1, "Ramp" },
                             Row { MeasurementView::dynamics, 0, "Dynamics" },
                             Row { MeasurementView::waveshape, 0, "Waveshape" } })
    {
        // y 72 is on the tab strip and gives the view's help, while y 65, checked further down, is
        // still the band above it and gives the verdict.
        c.bench (row.view);
        c.state->dynamicsMode = row.dynamicsMode;
        EXPECT_EQ (title (c.at (25, 72)), row.expectedTitle) << (int) row.view;
    }

    // The title row under the tabs holds the summary, cut to the card: its
    // tooltip is the whole text. Views with a line of their own keep their help.
    struct TitleRow
    {
        // pluginProblem is a column because it overrides the exception: Reverb keeps its own help
        // in the title row until there is a problem, and then shows the verdict like the others.
        MeasurementView view;
        std::uint8_t dynamicsMode;
        bool pluginProblem;
        const char* expectedTitle;
    };

    for (const auto& row : { TitleRow { MeasurementView::response, 0, false, "Verdict" },
                             TitleRow { MeasurementView::harmonics, 0, false, "Verdict" },
                             TitleRow { MeasurementView::dynamics, 0, false, "Verdict" },
                             TitleRow { MeasurementView::dynamics, 1, false, "Ramp" },
                             TitleRow { MeasurementView::reverb, 0, false, "Reverb" },
                             TitleRow { MeasurementView::reverb, 0, true, "Verdict" } })
    {
        c.bench (row.view);
        c.state->dynamicsMode = row.dynamicsMode;
        c.state->pluginProblem = row.pluginProblem;

        // Two far corners of the title row. Both also stay clear of the response plot, which
        // starts at x 30 and ends just before x 790, so no plot can answer in the row's place.
        for (const auto p : { juce::Point<int> { 20, 107 }, { 790, 140 } })
            EXPECT_EQ (title (c.at (p.x, p.y)), row.expectedTitle) << (int) row.view << " at " << p.toString();
    }

    // The last row above left this set. It is cleared so that the checks below see the views
    // without a problem.
    c.state->pluginProblem = false;
    c.bench (MeasurementView::response);
    EXPECT_EQ (c.at (400, 120), "Verdict\nThe plugin cuts the highs.");

    c.bench (MeasurementView::settingSweep);
    EXPECT_EQ (c.at (25, 65), "Verdict\nThe plugin cuts the highs."); // above the strip, inside the band
    EXPECT_EQ (c.at (900, 100), "");                                  // right of the main card
    EXPECT_EQ (c.at (400, 700), "");                                  // below it

    // Views 0 to 2 leave the plot bodies to the views' own read-outs; from 3
    // on, a plot without a read-out gives the view's help.
    c.bench (MeasurementView::phase);
    // The same point gives nothing on view 1 and the view's help on view 7, although neither has a
    // record to read here.
    EXPECT_EQ (c.at (400, 200), "");
    c.bench (MeasurementView::reverb);
    EXPECT_EQ (title (c.at (400, 200)), "Reverb");
}

TEST (EditorTooltips, BenchReadoutOrViewHelpOverTheDistortionSweep)
{
    TipCase c;
    c.bench (MeasurementView::harmonics);
    // The response plot is emptied because the sweep's plot takes over the very same rectangle.
    // Left in place, its body would also claim (400, 200).
    c.state->responsePlotArea = {};
    c.state->distortionSweepPlotArea = { 30.0f, 130.0f, 760.0f, 200.0f };

    // Nothing has been recorded yet, so the sweep's plot falls back to the view's help. After one
    // point is filled in below, the same position reads that point's frequency instead.
    EXPECT_EQ (title (c.at (400, 200)), "Harmonics");
    EXPECT_TRUE (c.at (400, 200).contains ("Aliasing:"));

    auto& sweep = c.state->results->distortionSweep;
    sweep.count = sweep.done = 1;
    sweep.frequencyHz[0] = 1000.0f;
    EXPECT_EQ (title (c.at (400, 200)), "1.00 kHz");

    // Outside the bench the same rectangle reads nothing of the record.
    c.state->onBench = false;
    // The record and its rectangle are still there, so only the mode has changed. The response
    // plot is still empty, which is why the card's help answers here and not the silence of a plot
    // body.
    EXPECT_EQ (title (c.at (400, 200)), "Transfer function");
}

TEST (EditorTooltips, InputOnlyCardsAndRangeZone)
{
    TipCase c;
    c.state->soloWithoutPlugin = true;

    struct Row
    {
        juce::Point<int> pointer;
        const char* expectedTitle;
    };

    // The range zone is pinned to the pixel. The first card covers x 1000 to 1200, and 201 / 2 =
    // 100 puts the zone's left edge at x 1100; its last row is y 95. (1099, 60) and (1150, 96) are
    // each one pixel outside and fall back to the card's own help.
    for (const auto& row : { Row { { 20, 70 }, "Spectrum" }, // the header band lies in the main card
                             Row { { 400, 620 }, "Spectrum" },
                             Row { { 1100, 60 }, "Range" },
                             Row { { 1200, 95 }, "Range" },
                             Row { { 1099, 60 }, "Stereo field" },
                             Row { { 1150, 96 }, "Stereo field" },
                             Row { { 1050, 300 }, "Loudness" },
                             Row { { 1050, 500 }, "Harmonics" },
                             Row { { 900, 300 }, "" },
                             Row { { 400, 148 }, "" } })
        EXPECT_EQ (title (c.at (row.pointer.x, row.pointer.y)), row.expectedTitle) << row.pointer.toString();

    // The live card's texts carry the same title but don't mention THD, so this shows that the
    // input-only text was chosen.
    EXPECT_TRUE (c.at (1050, 500).contains ("(THD)"));
}

TEST (EditorTooltips, EveryHelpTextInFull)
{
    // Each help text as the user reads it, title and body, reached through
    // the area and mode that shows it.
    struct Row
    {
        const char* name;
        // Held as std::function because each lambda has a type of its own, and some carry captured
        // values; this lets them share one array.
        std::function<void (TipCase&)> setUp;
        juce::Point<int> pointer;
        const char* expected;
    };

    const auto inputOnly = [] (TipCase& c) { c.state->soloWithoutPlugin = true; };
    const auto probe = [] (TipCase& c) { c.state->snapshot.probeOn = 1; };
    // Builds a setup step for a given view. The values are captured by copy, since the returned
    // lambda runs long after these parameters are gone.
    const auto onBench = [] (MeasurementView view, std::uint8_t dynamicsMode = 0) {
        return [view, dynamicsMode] (TipCase& c) {
            c.bench (view);
            c.state->dynamicsMode = dynamicsMode;
        };
    };
    // A step that does nothing, for rows that want the plain live surface. An empty std::function
    // would throw when called in the loop.
    const auto none = [] (TipCase&) {};
    // Below both plots and inside the main card, so no read-out or caption gets in before the
    // card's or the view's help.
    const juce::Point<int> cardFrame { 400, 620 };

    // Covers the input-only surface, the live surface with and without the probe, and each bench
    // view from 0 to 9, with view 4 in both of its modes. A change of wording in a help text has
    // to be made here too, since the comparison is exact.
    const Row rows[] = {
        { "input-only main card", inputOnly, cardFrame,
          "Spectrum\nThe incoming signal's spectrum. With a steady tone coming in, its harmonics are marked." },
        { "input-only range zone", inputOnly, { 1150, 70 }, "Range\nThe level at the scope's edge. It zooms in as the signal gets quieter, so a quiet signal still "
                                                            "fills it." },
        { "input-only first card", inputOnly, { 1050, 150 }, "Stereo field\nLeft against right, mid pointing up. A vertical line is mono; a horizontal one is out of "
                                                             "phase." },
        { "input-only second card", inputOnly, { 1050, 300 }, "Loudness\nMomentary loudness (LUFS) and peak over the last 12 seconds." },
        { "input-only third card", inputOnly, { 1050, 500 }, "Harmonics\nWith a steady tone coming in: each harmonic in dB below it, and the total (THD)." },
        { "mostly-added area",
          [] (TipCase& c) { c.state->mostlyAddedAreas = { { 300.0f, 130.0f, 50.0f, 400.0f } }; },
          { 310, 135 },
          "Mostly added\nWhat comes out here is mostly new: harmonics and noise the plugin made, not your input. "
          "With so little of the input left, there's no response to read, so none is drawn. The rose area below "
          "shows what was added." },
        { "live main card, probe sine", probe, cardFrame,
          "Output spectrum\nThe probe's sine after your chain. H1 is the sine itself; every other peak is something "
          "the chain created." },
        { "live main card", none, cardFrame,
          "Transfer function\nTop: how much the chain raises or cuts each frequency of your audio. Bottom: "
          "everything it outputs, and in rose what it added: harmonics, distortion, noise." },
        { "live first card", none, { 1050, 100 }, "Static curve\nOutput sample against input sample. A straight diagonal is clean; ends bending flat are "
                                                  "saturation or clipping." },
        { "live second card", none, { 1050, 300 }, "Dynamic curve\nOutput level against input level, every 10 ms. On the diagonal, dynamics are untouched; "
                                                   "flatter means compression." },
        { "live third card, probe sine", probe, { 1050, 500 }, "Harmonics\nEach harmonic of the probe in dB below the sine. Even ones (2nd, 4th) tend to sound warm, odd "
                                                               "ones (3rd, 5th) edgier." },
        { "live third card", none, { 1050, 500 }, "Harmonics\nNew harmonics in dB below your music: -40 dB is 1% of the level. Even tends to sound warm, odd "
                                                  "edgier. A sine test signal gives exact numbers." },
        { "bench view 0", onBench (MeasurementView::response), cardFrame,
          "Frequency response\nHow much the plugin raises or cuts each frequency, on pink noise. Below: everything "
          "it outputs, and in rose what it added." },
        { "bench view 1", onBench (MeasurementView::phase), cardFrame,
          "Phase response\nThe phase shift at each frequency, with the plugin's measured latency taken out." },
        { "bench view 2", onBench (MeasurementView::harmonics), cardFrame,
          "Harmonics\nTop: the test sine stepped from 25 Hz to 20 kHz. THD: its harmonics. THD+N: everything but "
          "the sine. Aliasing: products folded back off Nyquist, the thing oversampling is meant to stop." },
        { "bench view 3", onBench (MeasurementView::settingSweep), cardFrame,
          "Settings\nPick one of the plugin's settings above: the bench copy steps it across its range and measures "
          "the response, THD and level at each step. The plugin you hear doesn't move." },
        { "bench view 4, ramp", onBench (MeasurementView::dynamics, 1), cardFrame,
          "Ramp\nLeft: the output level against the input, -60 to 0 dBFS. On the diagonal nothing changes; where it "
          "bends, the plugin starts acting. Right: the gain at each input level." },
        { "bench view 4, attack and release", onBench (MeasurementView::dynamics, 0), cardFrame,
          "Dynamics\nThe test sine steps up 20 dB, back down, then up for just 50 ms. Top: levels in and out. "
          "Below: the plugin's gain over time, with attack and release marked." },
        { "bench view 5", onBench (MeasurementView::levels), cardFrame,
          "Levels\nTop: the response to a sine at each level from -48 to 0 dBFS, quiet to loud, dim to bright. "
          "Below: each band's gain change from its quietest, cut in blue and raised in amber, with the threshold "
          "marked where it starts." },
        { "bench view 6", onBench (MeasurementView::hammerstein), cardFrame,
          "Hammerstein\nTop: each harmonic in dB against the fundamental, at the frequency going in. Below: the "
          "model's filters, one per power of the input, at the frequency coming out." },
        { "bench view 7", onBench (MeasurementView::reverb), cardFrame,
          "Reverb\nTop: the impulse response's energy over time, and its Schroeder decay (the energy still to "
          "come). Below: RT60, the time to fall 60 dB, in each octave, and EDT, from the first 10 dB." },
        { "bench view 8", onBench (MeasurementView::performance), cardFrame,
          "Performance\nTop: how long the plugin takes to process one block, the median of many in amber and the "
          "slowest in grey. Below: that time as a share of the block's own duration: past 100% it can't keep up." },
        { "bench view 9", onBench (MeasurementView::waveshape), cardFrame,
          "Waveshape\nLeft: the output against the input, sample by sample: a straight diagonal is clean, a bend is "
          "compression or clipping, a lopsided one adds even harmonics. Right: a few cycles of the sine going in "
          "and coming out." },
    };

    for (const auto& row : rows)
    {
        // A new case for each row, so the mode, areas and probe set by one row can't alter the
        // next.
        TipCase c;
        row.setUp (c);
        // The literal is decoded as UTF-8, so a text with characters beyond ASCII would compare
        // correctly too.
        EXPECT_EQ (c.at (row.pointer.x, row.pointer.y), juce::String::fromUTF8 (row.expected)) << row.name;
    }

    // A view number past the last falls back to the frequency response's help.
    EXPECT_EQ (benchViewHelp ((MeasurementView) 42, false), benchViewHelp (MeasurementView::response, false));
}

} // namespace
} // namespace vesperine
