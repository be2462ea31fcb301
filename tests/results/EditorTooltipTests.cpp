/*
 * Places the pointer on a mock editor layout and compares the tooltip that editorTooltip returns,
 * with an empty string meaning no tooltip. TipCase holds the view state, and its inputs refer to
 * that state, so a test changes either one and asks again through at() without rebuilding
 * anything. Switching to the bench also removes the live cards, and this lasts until the end of
 * the test. Most checks compare only the first line of the tip, its title, and search the longer
 * text for a phrase where the mode changes the wording.
 */
#include "results/EditorTooltips.h"

#include "ReadoutTestSupport.h"

namespace vesperine
{
namespace
{

/** The editor at 1080 wide: the main card at (12, 60, 800, 600) with its
    response plot and spectrum plot recorded inside, and the live cards beside.
*/
struct TipCase
{
    // The main card ends at x 812 and y 660. The plots cover y 130 to 330 and 340 to 540, which
    // leaves a header band above them and a strip of bare card below. The live cards start at x
    // 1000, with 12 pixels between one and the next.
    TipCase()
    {
        state->responsePlotArea = { 30.0f, 130.0f, 760.0f, 200.0f };
        state->spectrumPlotArea = { 30.0f, 340.0f, 760.0f, 200.0f };
        in.mainCard = { 12, 60, 800, 600 };
        in.liveCards = { juce::Rectangle<int> { 1000, 60, 201, 200 }, { 1000, 272, 201, 200 }, { 1000, 484, 201, 176 } };
        in.status = "The plugin cuts the highs.";
    }

    juce::String at (int x, int y) const { return editorTooltip (in, { x, y }); }

    /** The bench: no live cards. */
    void bench (MeasurementView view)
    {
        // The plot rectangles stay as the constructor set them, so a test that needs another
        // layout on the bench must change them itself.
        state->onBench = true;
        state->view = view;
        in.liveCards = {};
    }

    // Must be declared before the inputs, whose initialiser dereferences this pointer; members are
    // initialised in declaration order.
    std::unique_ptr<ViewState> state = std::make_unique<ViewState>();
    TooltipInputs in { *state };
};

juce::String title (const juce::String& tip)
{
    // Without a line break the whole string comes back, so an empty tip stays empty and can be
    // compared like any title.
    return tip.upToFirstOccurrenceOf ("\n", false, false);
}

TEST (EditorTooltips, TapInstanceShowsNone)
{
    TipCase c;
    // The next test gets titles at these same four points without touching this flag, so the flag
    // alone silences them here.
    c.in.notRoleA = false;

    for (const auto p : { juce::Point<int> { 20, 70 }, { 400, 135 }, { 1050, 100 }, { 400, 620 } })
        EXPECT_EQ (c.at (p.x, p.y), "") << p.toString();
}

TEST (EditorTooltips, LiveSurfaceAnswersByArea)
{
    TipCase c;

    struct Row
    {
        const char* name;
        juce::Point<int> pointer;
        bool probe;
        const char* expectedTitle;
    };

    // The plot starts at y 130, so y 135 is still its caption line while y 148 is already its
    // body. The point at y 620 lies below both plots but inside the card, and x 900 falls between
    // the main card and the live cards.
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
        // Set for every row, so that no row inherits the probe from the one before it.
        c.state->snapshot.probeOn = row.probe ? 1 : 0;
        EXPECT_EQ (title (c.at (row.pointer.x, row.pointer.y)), row.expectedTitle) << row.name;
    }

    EXPECT_EQ (c.at (20, 70), "Verdict\nThe plugin cuts the highs.");
    c.in.status = {};
    // The line break stays when there is no status text, so the tip is still not empty.
    EXPECT_EQ (c.at (20, 70), "Verdict\n");

    c.state->snapshot.probeOn = 1;
    EXPECT_TRUE (c.at (1050, 500).contains ("of the probe"));
    c.state->snapshot.probeOn = 0;
    EXPECT_TRUE (c.at (1050, 500).contains ("below your music"));
}

TEST (EditorTooltips, MostlyAddedAreasComeBeforeReadoutsAndCardHelp)
{
    TipCase c;
    // The area covers x 300 to 350 and y 130 to 530, so it crosses both plots, captions included.
    c.state->mostlyAddedAreas = { { 300.0f, 130.0f, 50.0f, 400.0f } };

    EXPECT_EQ (title (c.at (310, 135)), "Mostly added"); // caption line: rule 2 leaves it
    EXPECT_EQ (c.at (310, 200), "");                     // inside the plot's body rule 2 answers first

    // On a bench view from 3 on the area is tested before the view's read-out.
    c.bench (MeasurementView::levels);
    c.state->levelMapResponseArea = { 30.0f, 130.0f, 760.0f, 200.0f };
    // One point requested and one finished is enough for the level map to have a read-out.
    c.state->results->levelMap.count = c.state->results->levelMap.done = 1;
    c.state->results->levelMap.frequencyHz[0] = 20.0f;
    EXPECT_EQ (title (c.at (310, 200)), "Mostly added");
    // x 400 is past the area's right edge at 350, so the read-out of the single measured point
    // answers.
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
        c.bench (row.view);
        c.state->dynamicsMode = row.dynamicsMode;
        // The point is 12 pixels below the card's top edge and hits the strip; the check at y 65
        // below is only 5 pixels down and still gets the verdict.
        EXPECT_EQ (title (c.at (25, 72)), row.expectedTitle) << (int) row.view;
    }

    c.bench (MeasurementView::settingSweep);
    EXPECT_EQ (c.at (25, 65), "Verdict\nThe plugin cuts the highs."); // above the strip, inside the band
    EXPECT_EQ (c.at (900, 100), "");                                  // right of the main card
    EXPECT_EQ (c.at (400, 700), "");                                  // below it

    // Views 0 to 2 leave the plot bodies to the views' own read-outs; from 3
    // on, a plot without a read-out gives the view's help.
    c.bench (MeasurementView::phase);
    EXPECT_EQ (c.at (400, 200), "");
    c.bench (MeasurementView::reverb);
    EXPECT_EQ (title (c.at (400, 200)), "Reverb");
}

TEST (EditorTooltips, BenchReadoutOrViewHelpOverTheDistortionSweep)
{
    TipCase c;
    c.bench (MeasurementView::harmonics);
    // The sweep plot takes over this very rectangle, so the response plot is emptied to keep the
    // two from overlapping.
    c.state->responsePlotArea = {};
    c.state->distortionSweepPlotArea = { 30.0f, 130.0f, 760.0f, 200.0f };

    EXPECT_EQ (title (c.at (400, 200)), "Harmonics");
    EXPECT_TRUE (c.at (400, 200).contains ("Aliasing:"));

    auto& sweep = c.state->results->distortionSweep;
    // With no finished point the plot gave the view's help; one finished point turns the same
    // position into a read-out.
    sweep.count = sweep.done = 1;
    sweep.frequencyHz[0] = 1000.0f;
    EXPECT_EQ (title (c.at (400, 200)), "1.00 kHz");

    // Outside the bench the same rectangle reads nothing of the record.
    c.state->onBench = false;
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

    // The Range rows mark the corners of a zone at the first card's upper right: x 1100 to 1200,
    // the card's last column, and y 60 to 95. One pixel further left, at 1099, or further down, at
    // 96, the card's own title returns.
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

    EXPECT_TRUE (c.at (1050, 500).contains ("(THD)"));
}

} // namespace
} // namespace vesperine
