// Renders the Hammerstein, reverb, performance and waveshape views into PNG
// files under the build tree's screenshots folder, at twice the size, for a
// person to look at, some with the pointer over a plot.

#include "BenchViewFixtures.h"

using namespace vesperine;
using namespace vesperine::view_test;

namespace
{
// Renders one state and hands the picture to expectScreenshot under the given name. Leaving the
// pointer out means no hover: the default point is the origin, which is read as "not over the
// editor", so a hover at exactly (0, 0) can't be asked for.
void shoot (ViewState& state, const char* fileName, juce::Point<float> pointer = {})
{
    // Both pointer fields are written on every call, so a state that is shot twice, such as the
    // order 4 and order 7 pictures, doesn't carry the first hover into the second.
    state.pointer = pointer;
    state.pointerOverEditor = ! pointer.isOrigin();
    const auto rendered = renderCard (state, { 12, 12, 900, 520 }, 2.0f);
    expectScreenshot (rendered.image, fileName);
}
} // namespace

TEST (Screenshots, HammersteinView)
{
    auto state = benchState (MeasurementView::hammerstein, *softClipperModel());
    state->hammersteinOrder = 4;
    shoot (*state, "views-hammerstein-soft-clipper-order-4.png", { 470.0f, 200.0f });
    state->hammersteinOrder = 7;
    shoot (*state, "views-hammerstein-soft-clipper-order-7.png");

    auto waiting = benchState (MeasurementView::hammerstein, *freshRecord());
    shoot (*waiting, "views-hammerstein-waiting.png");
}

TEST (Screenshots, ReverbView)
{
    auto plate = benchState (MeasurementView::reverb, *plateReverb());
    shoot (*plate, "views-reverb-plate.png", { 300.0f, 180.0f });
    // Only the pointer differs from the picture before. It must stay inside the card, which spans
    // x 12 to 912 and y 12 to 532.
    shoot (*plate, "views-reverb-plate-bands.png", { 640.0f, 400.0f });

    auto dry = benchState (MeasurementView::reverb, *dryImpulse());
    shoot (*dry, "views-reverb-dry-plugin.png", { 300.0f, 180.0f });
}

TEST (Screenshots, PerformanceView)
{
    auto state = benchState (MeasurementView::performance, *timedPlugin());
    shoot (*state, "views-performance-timing.png", { 520.0f, 380.0f });
}

TEST (Screenshots, WaveshapeView)
{
    auto clean = benchState (MeasurementView::waveshape, *testSineThrough (1.0, 100.0));
    shoot (*clean, "views-waveshape-clean.png", { 600.0f, 250.0f });

    auto clipped = benchState (MeasurementView::waveshape, *testSineThrough (2.5, 0.3));
    shoot (*clipped, "views-waveshape-clipped.png", { 200.0f, 200.0f });
}
