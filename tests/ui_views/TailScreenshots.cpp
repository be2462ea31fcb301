// The Harmonics and Dynamics views of a real reverb (Dragonfly Hall from
// Debian's dragonfly-reverb-vst, at its defaults) as the bench measured it,
// into PNG files for a person to look at: an output that is mostly its tail
// has no aliasing or THD+N curve and no attack or release marked.

#include "MeasuredFixtures.h"

#include "engine/inspector/Inspector.h"
#include "support/InspectorWaits.h"
#include "support/Vst2Plugins.h"

using namespace vesperine;
using namespace vesperine::view_test;

TEST (Screenshots, AReverbsHarmonicsAndDynamics)
{
    auto plugin = test::loadInstalledVst2 (juce::File ("/usr/lib/lxvst/DragonflyHallReverb-vst.so"));

    if (plugin == nullptr)
        GTEST_SKIP() << "Dragonfly Hall is not installed (scripts/setup.sh installs dragonfly-reverb-vst)";

    auto record = std::make_unique<BenchResults>();
    Inspector inspector;
    inspector.setProcessor (std::move (plugin), 48000.0, 512);

    ASSERT_TRUE (test::waitForResults (inspector, *record, [&] (const BenchResults& r) {
        return r.measured == 1 && r.preliminary == 0 && r.distortionSweep.count > 0
            && r.distortionSweep.done == r.distortionSweep.count && ! inspector.isBusy();
    }));

    ASSERT_TRUE (outputIsItsTail (*record));

    for (const auto view : { MeasurementView::harmonics, MeasurementView::dynamics })
    {
        auto state = benchState (view, *record);
        const auto rendered = renderCard (*state, { 12, 12, 900, 520 }, 2.0f);
        writeScreenshot (rendered.image, view == MeasurementView::harmonics ? "views-harmonics-reverb.png"
                                                                            : "views-dynamics-reverb.png");
    }
}
