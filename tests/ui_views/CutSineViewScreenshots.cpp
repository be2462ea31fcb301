// Renders the Harmonics and Dynamics views of plug-ins measured on the bench
// that cut their test sines into the floor (a steep low-pass, a mute) into PNG
// files under the build tree's screenshots folder, for a person to look at;
// and checks that nothing read against such a sine is drawn.

#include "DynamicsFixtures.h"

#include "engine/inspector/Inspector.h"
#include "fixtures/FixtureProcessors.h"
#include "support/InspectorWaits.h"
#include "ui/controls/Palette.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
std::unique_ptr<BenchResults> measureOnTheBench (std::unique_ptr<juce::AudioProcessor> plugin)
{
    auto record = std::make_unique<BenchResults>();
    Inspector inspector;
    inspector.setProcessor (std::move (plugin), 48000.0, 512);

    EXPECT_TRUE (test::waitForResults (inspector, *record, [&] (const BenchResults& r) {
        return r.measured == 1 && r.preliminary == 0 && r.distortionSweep.count > 0
            && r.distortionSweep.done == r.distortionSweep.count && r.levelMap.count > 0
            && r.levelMap.done == r.levelMap.count && ! inspector.isBusy();
    }));

    return record;
}

/** How many pixels of the colour an area of the image holds. */
int pixelsOf (const juce::Image& image, juce::Rectangle<float> area, juce::Colour colour, float scale)
{
    const auto box = (area * scale).toNearestInt().getIntersection (image.getBounds());
    int count = 0;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (image.getPixelAt (x, y).withAlpha (1.0f) == colour.withAlpha (1.0f))
                ++count;

    return count;
}
} // namespace

TEST (Screenshots, ViewsOfPluginsThatCutTheirSinesIntoTheFloor)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioProcessor>()> make;
    };

    const Case rows[] {
        { "low-pass", [] { return std::make_unique<fixtures::LowPassFixture> (1000.0, 4); } },
        { "mute", [] { return std::make_unique<fixtures::MuteFixture>(); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto record = measureOnTheBench (row.make());
        const auto prefix = juce::String ("views-cut-sine-") + row.name;

        {
            auto state = benchState (MeasurementView::harmonics, *record);
            renderCard (*state);

            // The pointer at 14.3 kHz, where the low-pass leaves only the floor.
            const auto plot = state->distortionSweepPlotArea;
            state->pointerOverEditor = true;
            state->pointer = { plot.getX() + (float) (std::log (14300.0 / 20.0) / std::log (1000.0)) * plot.getWidth(),
                               plot.getY() + plot.getHeight() / 3.0f };
            const auto rendered = renderCard (*state, { 12, 12, 900, 520 }, 2.0f);
            expectScreenshot (rendered.image, (prefix + "-harmonics.png").toRawUTF8());

            // No aliasing curve where no sine held: the pink line stays off the
            // plot's upper half, where the floor over a removed sine would put it.
            const auto upperHalf = plot.withHeight (plot.getHeight() / 2.0f).withTrimmedTop (20.0f);
            EXPECT_EQ (pixelsOf (rendered.image, upperHalf, palette::pink, 2.0f), 0);
        }

        for (int mode : { 0, 1 })
        {
            auto state = benchState (MeasurementView::dynamics, *record, mode);
            const auto rendered = renderCard (*state, { 12, 12, 900, 520 }, 2.0f);
            expectScreenshot (rendered.image, (prefix + (mode == 0 ? "-dynamics-step.png" : "-dynamics-ramp.png")).toRawUTF8());
        }
    }
}
