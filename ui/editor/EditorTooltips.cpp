/*
 * Picks one text for the spot under the pointer by testing rectangles in a fixed order, the first
 * hit winning. editorTooltip() drops the cases without a tooltip, then hands the pointer to the
 * input-only or the measuring lookup. The measuring lookup tries the verdict, the mostly-added
 * areas and a bench read-out from hoverReadout() before it falls back to the general help of a
 * card. Areas lie inside one another, so a new one has to be tested before whatever encloses it.
 * An empty string means no tooltip, and nothing here changes state.
 */
#include "ui/editor/EditorTooltips.h"

#include "ui/editor/HoverReadouts.h"
#include "ui/views/MeasurementCard.h"

namespace vesperine
{

namespace
{
// Joins title and body with a line feed, the same form as the verdict texts put together by hand
// below. Both parts are read as UTF-8, so a literal may hold characters outside ASCII.
juce::String help (const char* title, const char* body)
{
    return juce::String::fromUTF8 (title) + "\n" + juce::String::fromUTF8 (body);
}

/** The plot without its top 18 px caption line. */
juce::Rectangle<float> plotBody (juce::Rectangle<float> plot)
{
    // A plot lower than 18 px gets height 0 instead of a negative one, and a rectangle without
    // height contains no point.
    return { plot.getX(), plot.getY() + 18.0f, plot.getWidth(), juce::jmax (plot.getHeight() - 18.0f, 0.0f) };
}

// The top 36 px of a card, where the verdict answers. An empty card gives a band of zero width,
// which contains nothing.
juce::Rectangle<int> headerBand (juce::Rectangle<int> card)
{
    return card.withHeight (36);
}

// The tabs reach from 10 to 38 px below the card's top, so they overlap the header band from 10 px
// down; measuringTooltip() has to take them out of it on the bench.
juce::Rectangle<int> viewTabStrip (juce::Rectangle<int> card)
{
    return { card.getX() + 10, card.getY() + 10, card.getWidth() - 20, 28 };
}

/** The right half of the first card's title row, where its range reads. */
juce::Rectangle<int> rangeZone (juce::Rectangle<int> firstCard)
{
    // With an odd width the right part takes the spare pixel: 301 px splits at 150 and leaves 151,
    // so no column is lost at the card's right edge.
    const auto half = firstCard.getWidth() / 2;
    return { firstCard.getX() + half, firstCard.getY(), juce::jmax (firstCard.getWidth() - half, 0), 36 };
}

// Help for the input-only mode. The live cards are told apart by index alone, so liveCards has to
// arrive in the order stereo field, loudness, harmonics.
juce::String inputOnlyTooltip (const TooltipInputs& in, juce::Point<int> p)
{
    const auto& cards = in.liveCards;

    if (in.mainCard.contains (p))
        return help ("Spectrum", "The incoming signal's spectrum. With a steady tone coming in, its harmonics are marked.");

    // Tested before the whole first card, which contains this zone and would otherwise answer for
    // it.
    if (rangeZone (cards[0]).contains (p))
        return help ("Range", "The level at the scope's edge. It zooms in as the signal gets quieter, so a quiet signal "
                              "still fills it.");

    if (cards[0].contains (p))
        return help ("Stereo field", "Left against right, mid pointing up. A vertical line is mono; a horizontal one is "
                                     "out of phase.");

    if (cards[1].contains (p))
        return help ("Loudness", "Momentary loudness (LUFS) and peak over the last 12 seconds.");

    if (cards[2].contains (p))
        return help ("Harmonics", "With a steady tone coming in: each harmonic in dB below it, and the total (THD).");

    return {};
}

// Help while measurements are shown. The live cards carry other meanings here than in the
// input-only mode: static curve, dynamic curve, harmonics. On the bench they are empty and match
// no point, so the main card is the last one that can answer there.
juce::String measuringTooltip (const TooltipInputs& in, juce::Point<int> p)
{
    const auto& state = in.view;
    const auto bench = state.onBench;
    // Taken from the displayed snapshot, so the texts describe the data on screen.
    const auto probe = state.snapshot.probeOn != 0;
    // The recorded plot areas are float rectangles and the cards whole-pixel ones, so both forms
    // of the point are needed.
    const auto pf = p.toFloat();

    // On the bench a pointer 5 px below the card's top reads the verdict, while one at 20 px over
    // the tabs falls through to the later tests.
    if (headerBand (in.mainCard).contains (p) && ! (bench && viewTabStrip (in.mainCard).contains (p)))
        return "Verdict\n" + in.status;

    // On the bench the summary stands under the tabs, cut to the card's width:
    // hovering it reads it whole.
    if (bench && cardTitleRow (in.mainCard, true).contains (p) && subtitleShowsStatus (state))
        return "Verdict\n" + in.status;

    // Comes before the bench read-out and the card's help, so that the reason for a missing curve
    // wins over both.
    for (const auto& area : state.mostlyAddedAreas)
        if (area.contains (pf))
            return help ("Mostly added",
                         "What comes out here is mostly new: harmonics and noise the plugin made, not your input. With "
                         "so little of the input left, there's no response to read, so none is drawn. The rose area "
                         "below shows what was added.");

    // An empty read-out is a pass, not an answer: the lookup goes on to the view's general help.
    if (bench)
        if (auto readout = hoverReadout (state, p); readout.isNotEmpty())
            return readout;

    const auto& card = in.mainCard;
    if (card.contains (p))
    {
        // Mode 1 is the ramp form of the dynamics view; the flag has no effect on the text of the
        // other views.
        if (bench)
            return benchViewHelp (state.view, state.dynamicsMode == 1);

        if (probe)
            return help ("Output spectrum", "The probe's sine after your chain. H1 is the sine itself; every other "
                                            "peak is something the chain created.");

        return help ("Transfer function", "Top: how much the chain raises or cuts each frequency of your audio. Bottom: "
                                          "everything it outputs, and in rose what it added: harmonics, distortion, "
                                          "noise.");
    }

    if (in.liveCards[0].contains (p))
        return help ("Static curve", "Output sample against input sample. A straight diagonal is clean; ends bending "
                                     "flat are saturation or clipping.");

    if (in.liveCards[1].contains (p))
        return help ("Dynamic curve", "Output level against input level, every 10 ms. On the diagonal, dynamics are "
                                      "untouched; flatter means compression.");

    if (in.liveCards[2].contains (p))
    {
        if (probe)
            return help ("Harmonics", "Each harmonic of the probe in dB below the sine. Even ones (2nd, 4th) tend to "
                                      "sound warm, odd ones (3rd, 5th) edgier.");

        return help ("Harmonics", "New harmonics in dB below your music: -40 dB is 1% of the level. Even tends to sound "
                                  "warm, odd edgier. A sine test signal gives exact numbers.");
    }

    return {};
}
} // namespace

//==============================================================================
juce::String benchViewHelp (MeasurementView view, bool rampShown)
{
    switch (view)
    {
        case MeasurementView::phase:
            return help ("Phase response", "The phase shift at each frequency, with the plugin's measured latency "
                                           "taken out.");
        case MeasurementView::harmonics:
            return help ("Harmonics", "Top: the test sine stepped from 25 Hz to 20 kHz. THD: its harmonics. THD+N: "
                                      "everything but the sine. Aliasing: products folded back off Nyquist, the thing "
                                      "oversampling is meant to stop.");
        case MeasurementView::settingSweep:
            return help ("Settings", "Pick one of the plugin's settings above: the bench copy steps it across its range "
                                     "and measures the response, THD and level at each step. The plugin you hear "
                                     "doesn't move.");
        case MeasurementView::dynamics:
            if (rampShown)
                return help ("Ramp", "Left: the output level against the input, -60 to 0 dBFS. On the diagonal nothing "
                                     "changes; where it bends, the plugin starts acting. Right: the gain at each input "
                                     "level.");
            return help ("Dynamics", "The test sine steps up 20 dB, back down, then up for just 50 ms. Top: levels in "
                                     "and out. Below: the plugin's gain over time, with attack and release marked.");
        case MeasurementView::levels:
            return help ("Levels", "Top: the response to a sine at each level from -48 to 0 dBFS, quiet to loud, dim to "
                                   "bright. Below: each band's gain change from its quietest, cut in blue and raised in "
                                   "amber, with the threshold marked where it starts.");
        case MeasurementView::hammerstein:
            return help ("Hammerstein", "Top: each harmonic in dB against the fundamental, at the frequency going in. "
                                        "Below: the model's filters, one per power of the input, at the frequency "
                                        "coming out.");
        case MeasurementView::reverb:
            return help ("Reverb", "Top: the impulse response's energy over time, and its Schroeder decay (the energy "
                                   "still to come). Below: RT60, the time to fall 60 dB, in each octave, and EDT, from "
                                   "the first 10 dB.");
        case MeasurementView::performance:
            return help ("Performance", "Top: how long the plugin takes to process one block, the median of many in "
                                        "amber and the slowest in grey. Below: that time as a share of the block's own "
                                        "duration: past 100% it can't keep up.");
        case MeasurementView::waveshape:
            return help ("Waveshape", "Left: the output against the input, sample by sample: a straight diagonal is "
                                      "clean, a bend is compression or clipping, a lopsided one adds even harmonics. "
                                      "Right: a few cycles of the sine going in and coming out.");
        case MeasurementView::response:
        default:
            return help ("Frequency response", "How much the plugin raises or cuts each frequency, on pink noise. "
                                               "Below: everything it outputs, and in rose what it added.");
    }
}

juce::String editorTooltip (const TooltipInputs& in, juce::Point<int> pointer)
{
    if (! in.notRoleA)
        return {};

    const auto& state = in.view;
    // The plot test below compares views by their order in MeasurementView, so moving a view
    // across settingSweep in the enum changes whether it answers over a plot. plotBody() leaves
    // out the caption line, so hovering that strip can still bring up a text.
    const auto pf = pointer.toFloat();

    // Over a plot the views draw their own read-out at the pointer; only the
    // bench views from the setting sweep on answer there with a tooltip.
    if (! (state.onBench && state.view >= MeasurementView::settingSweep)
        && (plotBody (state.responsePlotArea).contains (pf) || plotBody (state.spectrumPlotArea).contains (pf)))
        return {};

    // Placed after the plot test, so the input-only mode also stays silent over the plot bodies.
    if (state.soloWithoutPlugin)
        return inputOnlyTooltip (in, pointer);

    return measuringTooltip (in, pointer);
}

} // namespace vesperine
