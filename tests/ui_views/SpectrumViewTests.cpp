/*
 * Checks the spectrum plot in its live forms: the input alone without a plugin, a tone with its
 * harmonics marked, a test sine, and the spectrum under the transfer function. Each test sets
 * flags and a snapshot on a fresh state, renders the card once, and looks in the drawing log for
 * texts, lines and curves. The plot areas that the render leaves in the state show which plots
 * were laid out and serve as the reference for positions.
 */
#include "ViewTestKit.h"

#include "ui/controls/Palette.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// Returns the first stroke drawn in exactly this colour, alpha included, or null. The pointer
// leads into the log, which must stay alive while it is used.
const DrawingLog::Stroke* strokeIn (const DrawingLog& log, juce::Colour colour)
{
    for (const auto& s : log.strokes)
        if (s.colour == colour)
            return &s;
    return nullptr;
}

/** The marker lines: 1 px columns at alpha 0x40. */
int markerLines (const DrawingLog& log)
{
    // The hue is left out on purpose of the count: width and alpha alone identify a marker line.
    int count = 0;
    for (const auto& f : log.fills)
        count += (f.bounds.getWidth() == 1.0f && f.colour.getAlpha() == 0x40) ? 1 : 0;
    return count;
}
} // namespace

// Without a plugin there is no output to compare, so the card has one plot, one curve, and no
// response area.
TEST (SpectrumView, SoloWithoutAPluginShowsTheInputAlone)
{
    auto state = makeViewState();
    state->soloWithoutPlugin = true;
    fillMusic (state->snapshot);

    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;

    EXPECT_NE (log.findText ("Spectrum"), nullptr);
    EXPECT_NE (log.findText ("The incoming signal"), nullptr);
    EXPECT_NE (log.findText ("Input, dBFS"), nullptr);
    EXPECT_EQ (log.findText ("Added"), nullptr);
    EXPECT_TRUE (state->responsePlotArea.isEmpty());
    EXPECT_FALSE (state->spectrumPlotArea.isEmpty());

    const auto labels = labelsJustified (log, juce::Justification::centredRight, 12.0f);
    // The full list is compared in drawing order, from 0 down to -140 in steps of 20. A second
    // plot's labels would make it longer and fail the test.
    juce::StringArray expected { "0" };
    for (auto* step : { "20", "40", "60", "80", "100", "120", "140" })
        expected.add (minus (step));
    EXPECT_EQ (labels, expected);

    // Drawn without the has-data flag, in amber.
    ASSERT_FALSE (state->hasData);
    const auto* curve = strokeIn (log, palette::accent.withAlpha ((juce::uint8) 0xf2));
    ASSERT_NE (curve, nullptr);
    EXPECT_FLOAT_EQ (curve->thickness, 1.2f);
    EXPECT_EQ (curve->joint, juce::PathStrokeType::mitered);
    EXPECT_EQ (curve->end, juce::PathStrokeType::butt);
    // The curve's highest point must lie in the upper half, which a line resting on the floor
    // would not reach.
    EXPECT_LT (curve->path.getBounds().getY(), state->spectrumPlotArea.getCentreY());
}

// Checks the subtitle's wording and number format, how many harmonics are marked, and that their
// labels keep apart.
TEST (SpectrumView, ToneTextsAndHarmonicMarkers)
{
    const struct
    {
        const char* name;
        float f;
        bool probe;
        juce::String subtitle;
        int lines;
        const char* lastLabel;
    } table[] = {
        { "tone 440", 440.0f, false, "Tone at 440.0 Hz, harmonics marked", 10, "H2" },
        { "tone 1234", 1234.4f, false, "Tone at 1234 Hz, harmonics marked", 10, "H2" },
        { "test sine 1000", 1000.0f, true, "Test sine at 1000 Hz, harmonics marked", 10, "H2" },
        { "tone 3000", 3000.0f, false, "Tone at 3000 Hz, harmonics marked", 6, "H2" },
    };

    for (const auto& row : table)
    {
        auto state = makeViewState();
        state->soloWithoutPlugin = true;
        fillTone (state->snapshot, row.f, row.probe);

        const auto rendered = renderCard (*state);
        const auto& log = rendered.log;
        EXPECT_NE (log.findText (row.subtitle), nullptr) << row.name;
        EXPECT_EQ (markerLines (log), row.lines) << row.name;
        EXPECT_NE (log.findText (row.lastLabel), nullptr) << row.name;
        if (row.lines == 6)
        {
            EXPECT_EQ (log.findText ("H7"), nullptr) << row.name;
        }

        // Labels never start within 2 px of the one before.
        float lastRight = -1.0e9f;
        for (const auto& t : log.texts)
            if (t.text.startsWith ("H") && t.box.getWidth() == 24.0f)
            {
                EXPECT_GE (t.box.getX(), lastRight + 2.0f) << row.name << " " << t.text;
                lastRight = t.box.getRight();
            }
    }

    // H1 sits at the fundamental in full text colour, the others at alpha 217.
    auto state = makeViewState();
    state->soloWithoutPlugin = true;
    fillTone (state->snapshot, 1000.0f, false);
    const auto rendered = renderCard (*state);
    const auto* h1 = rendered.log.findText ("H1");
    const auto* h2 = rendered.log.findText ("H2");
    ASSERT_NE (h1, nullptr);
    ASSERT_NE (h2, nullptr);
    EXPECT_EQ (h1->colour, palette::text);
    EXPECT_EQ (h2->colour, palette::violet.withAlpha ((juce::uint8) 217));
    // The axis runs from 20 Hz to 20 kHz, a ratio of 1000, so 1000 Hz sits at log 50 / log 1000 =
    // 0.566 of the width.
    EXPECT_NEAR (h1->box.getCentreX(), state->spectrumPlotArea.getX() + std::log (1000.0 / 20.0) / std::log (1000.0) * state->spectrumPlotArea.getWidth(),
                 0.01);
}

// A test sine replaces the transfer function by the output spectrum alone, even while data is
// coming in.
TEST (SpectrumView, TestSineWhileMeasuringLive)
{
    auto state = makeViewState();
    state->hasData = true;
    fillTone (state->snapshot, 1000.0f, true);

    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;
    EXPECT_NE (log.findText ("Output spectrum"), nullptr);
    EXPECT_NE (log.findText ("Output, dBFS"), nullptr);
    EXPECT_EQ (log.findText ("Added"), nullptr);
    // Looks for the legend entry by its whole text; the title and the axis caption also begin with
    // this word and are expected to be there.
    EXPECT_EQ (log.findText ("Output"), nullptr);
    EXPECT_TRUE (state->responsePlotArea.isEmpty());
    EXPECT_EQ (markerLines (log), 10);
}

// Both plots are laid out, but the curves must ignore the snapshot and lie flat on the bottom
// edge.
TEST (SpectrumView, TransferFunctionWithoutDataLiesOnTheFloor)
{
    auto state = makeViewState();
    fillMusic (state->snapshot); // present, but not to be shown without the has-data flag

    const auto rendered = renderCard (*state);
    const auto& log = rendered.log;
    const auto plot = state->spectrumPlotArea;

    EXPECT_NE (log.findText ("Transfer function"), nullptr);
    EXPECT_NE (log.findText ("Spectrum, dBFS"), nullptr);
    EXPECT_FALSE (state->responsePlotArea.isEmpty());
    EXPECT_LT (state->responsePlotArea.getBottom(), plot.getY());

    const auto labels = labelsJustified (log, juce::Justification::centredRight, 12.0f);
    EXPECT_TRUE (labels.contains (minus ("120")));
    EXPECT_TRUE (labels.contains (minus ("90")));

    const auto* output = strokeIn (log, palette::textSubtle.withAlpha ((juce::uint8) 0xb2));
    ASSERT_NE (output, nullptr);
    EXPECT_FLOAT_EQ (output->path.getBounds().getY(), plot.getBottom());
    // No height means that no level from the filled snapshot got into the path.
    EXPECT_FLOAT_EQ (output->path.getBounds().getHeight(), 0.0f);
    // The two curves lie on the same edge and differ only in their clip. Half of a 1.2 px stroke
    // is 0.6: the output's clip reaches into that half, while the clip of the added curve below
    // ends above it.
    EXPECT_GT (output->clip.getBottom(), plot.getBottom() - 0.6f) << "half the stroke shows";

    const auto* added = strokeIn (log, palette::pink);
    ASSERT_NE (added, nullptr);
    EXPECT_FLOAT_EQ (added->path.getBounds().getY(), plot.getBottom());
    EXPECT_LE (added->clip.getBottom() + 0.6f, added->path.getBounds().getY()) << "the stroke is hidden";

    const auto* addedName = log.findText ("Added");
    const auto* outputName = log.findText ("Output");
    ASSERT_NE (addedName, nullptr);
    ASSERT_NE (outputName, nullptr);
    EXPECT_GT (addedName->box.getX(), outputName->box.getX());
    // The name in the legend is in muted text, not in the pink of its curve.
    EXPECT_EQ (addedName->colour, palette::textMuted);
}

// Checks the frequency labels for a zoomed range of one decade, where steps such as 1.5k appear
// that need the extra room.
TEST (SpectrumView, LabelRowUnderTheLowestPlot)
{
    auto state = makeViewState();
    state->fLow = 200.0;
    state->fHigh = 2000.0;
    const auto rendered = renderCard (*state);

    juce::StringArray labels;
    for (const auto& t : rendered.log.texts)
        if (t.box.getWidth() == 40.0f && t.box.getHeight() == 12.0f)
            labels.add (t.text);

    for (auto* expected : { "200", "500", "1k", "1.5k", "2k" })
        EXPECT_TRUE (labels.contains (expected)) << expected;
    // Below the left edge of 200 Hz, so it must not be drawn.
    EXPECT_FALSE (labels.contains ("100"));
}
