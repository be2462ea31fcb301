// Once nothing more will be measured until the user acts (a measured plug-in
// faulted, or the bench stopped and offers Retry), no view says it is still
// measuring, and the card's subtitle says what went wrong instead.

#include "DynamicsFixtures.h"

#include "ui/controls/Palette.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{

/** The texts of a card that promise a measurement to come. */
juce::StringArray waitingTexts (const DrawingLog& log)
{
    juce::StringArray found;

    for (const auto& t : log.texts)
        if (t.text.containsIgnoreCase ("measuring") || t.text.startsWith ("Timing the plugin")
            || t.text.contains ("after the distortion sweep"))
            found.add (t.text);

    return found;
}

} // namespace

TEST (HaltedMeasuring, NoViewWaitsForAMeasurementThatWillNotComeAndEachSaysWhyInItsSubtitle)
{
    const juce::String problem ("Fixture Effect crashed inside Vesperine and was silenced. Remove it and load it again.");

    const struct
    {
        const char* name;
        MeasurementView view;
        int dynamicsMode;
    } views[] = {
        { "response", MeasurementView::response, 0 },
        { "dynamics", MeasurementView::dynamics, 0 },
        { "dynamics ramp", MeasurementView::dynamics, 1 },
        { "levels", MeasurementView::levels, 0 },
        { "hammerstein", MeasurementView::hammerstein, 0 },
        { "reverb", MeasurementView::reverb, 0 },
        { "performance", MeasurementView::performance, 0 },
        { "waveshape", MeasurementView::waveshape, 0 },
    };

    const struct
    {
        const char* name;
        bool pluginProblem, benchProblem;
    } problems[] = { { "all well", false, false }, { "a faulted plug-in", true, false }, { "a stopped bench", false, true } };

    // A record that no pass has reached, as a faulted copy and a stopped bench leave it.
    const auto record = freshRecord();

    for (const auto& v : views)
    {
        for (const auto& p : problems)
        {
            auto state = benchState (v.view, *record, v.dynamicsMode);
            state->hasData = false;
            state->pluginProblem = p.pluginProblem;
            state->benchProblem = p.benchProblem;
            state->status = p.pluginProblem || p.benchProblem ? problem : juce::String ("Measuring the plugin") + palette::ellipsis;

            const auto rendered = renderCard (*state);
            const auto waiting = waitingTexts (rendered.log);

            if (p.pluginProblem || p.benchProblem)
            {
                EXPECT_TRUE (waiting.isEmpty()) << v.name << ", " << p.name << ": " << waiting.joinIntoString (" | ");
                EXPECT_EQ (cardSubtitle (*state, 900.0f), problem) << v.name << ", " << p.name;
            }
            else
            {
                EXPECT_FALSE (waiting.isEmpty()) << v.name << ": while all is well the view waits for its measurement";
            }
        }
    }
}
